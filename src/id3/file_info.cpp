#include "id3/file_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/endian.h"

namespace id3 {

namespace {

// Size of the "TAG" trailer at the end of a file.
constexpr std::int64_t kTrailerSize = 128;

// Bit rates in kbit/s for the indexes 1 to 14 (0 is free format, 15 forbidden).
// Rows: MPEG-1 Layer I, II, III; MPEG-2/2.5 Layer I; MPEG-2/2.5 Layers II and III.
constexpr std::int16_t kBitrateTable[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

// Sample rates in Hz by version code (0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1)
// and the 2-bit index; index 3 is reserved.
constexpr std::int32_t kSampleRateTable[4][4] = {
    {11025, 12000, 8000, -1},
    {0, 0, 0, 0},
    {22050, 24000, 16000, -1},
    {44100, 48000, 32000, -1},
};

constexpr std::uint8_t kVersionMpeg25 = 0;
constexpr std::uint8_t kVersionReserved = 1;
constexpr std::uint8_t kVersionMpeg2 = 2;
constexpr std::uint8_t kVersionMpeg1 = 3;
constexpr std::uint8_t kLayerReserved = 0;
constexpr std::uint8_t kLayerI = 3;
constexpr std::uint8_t kChannelModeSingle = 3;

bool IsVbrTag(const std::uint8_t* bytes) {
  return std::memcmp(bytes, "Xing", 4) == 0 || std::memcmp(bytes, "Info", 4) == 0;
}

}  // namespace

std::int32_t RoundHalfEvenToInt32(double value) {
  if (std::isnan(value)) return 0;
  double whole = std::floor(value);
  const double fraction = value - whole;  // exact for every finite value
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  if (!(whole < 2147483647.0)) return std::numeric_limits<std::int32_t>::max();
  if (!(whole > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(whole);
}

void TID3FileInfo::ResetInfo() {
  *this = TID3FileInfo();
  FHeaderPosition = -1;
}

std::int32_t TID3FileInfo::BitrateFor(std::uint8_t versionCode, std::uint8_t layerCode, std::uint8_t index) {
  versionCode &= 3;
  layerCode &= 3;
  index &= 15;
  if (versionCode == kVersionReserved || layerCode == kLayerReserved) return 0;
  if (index == 0) return -2;
  if (index == 15) return -1;
  int row;
  if (versionCode == kVersionMpeg1) {
    row = 3 - layerCode;  // Layer I (3) is row 0, Layer III (1) row 2
  } else {
    row = layerCode == kLayerI ? 3 : 4;
  }
  return kBitrateTable[row][index - 1];
}

std::int32_t TID3FileInfo::SampleRateFor(std::uint8_t versionCode, std::uint8_t index) {
  return kSampleRateTable[versionCode & 3][index & 3];
}

std::int32_t TID3FileInfo::FrameSizeCoefficient(std::uint8_t layerCode) {
  constexpr std::int32_t kCoefficients[4] = {1, 144000, 144000, 48000};
  return kCoefficients[layerCode & 3];
}

std::size_t TID3FileInfo::VbrHeaderOffset(std::uint8_t versionCode, std::uint8_t channelModeCode) {
  const bool single = channelModeCode == kChannelModeSingle;
  if (versionCode == kVersionMpeg1) return single ? 21 : 36;
  return single ? 13 : 21;
}

std::int64_t TID3FileInfo::FindFrameSync(platform::TStream& stream, std::int64_t startOffset,
                                         std::span<std::uint8_t> capture) {
  const auto captureSize = static_cast<std::int64_t>(capture.size());
  std::int64_t blockPosition = std::max<std::int64_t>(startOffset, 0);
  stream.SetPosition(blockPosition);

  // Each block is looked at where the stream holds it in memory, else read
  // into `block`.
  std::array<std::uint8_t, kBlockSize> block;
  const std::uint8_t* bytes = block.data();
  auto readBlock = [&]() -> std::int64_t {
    const std::span<const std::uint8_t> held = stream.BytesInMemory(kBlockSize);
    if (held.empty()) {
      bytes = block.data();
      return stream.Read(block.data(), kBlockSize);
    }
    bytes = held.data();
    stream.Seek(static_cast<std::int64_t>(held.size()), platform::TSeekOrigin::soCurrent);
    return static_cast<std::int64_t>(held.size());
  };

  // The captured bytes straight from the block when they lie inside it, else
  // read again from the header's position.
  auto captureAt = [&](std::int64_t headerIndex, std::int64_t blockLength) -> std::int64_t {
    const std::int64_t headerPosition = blockPosition + headerIndex;
    if (headerIndex >= 0 && blockLength - headerIndex >= captureSize) {
      std::copy_n(bytes + headerIndex, captureSize, capture.begin());
      return headerPosition;
    }
    stream.SetPosition(headerPosition);
    if (stream.Read(capture.data(), captureSize) != captureSize) return -1;
    return headerPosition;
  };

  bool previousWasFF = false;  // carried from one block to the next
  for (;;) {
    const std::int64_t length = readBlock();
    if (length <= 0) return -1;
    if (previousWasFF && (bytes[0] & 0xE0) == 0xE0) return captureAt(-1, length);
    // Every byte is looked at once: memchr finds the next 0xFF, then the byte
    // after it decides.
    std::int64_t index = 0;
    previousWasFF = false;
    for (;;) {
      const void* found = std::memchr(bytes + index, 0xFF, static_cast<std::size_t>(length - index));
      if (found == nullptr) break;
      const std::int64_t ff = static_cast<const std::uint8_t*>(found) - bytes;
      if (ff + 1 == length) {
        previousWasFF = true;
        break;
      }
      if ((bytes[ff + 1] & 0xE0) == 0xE0) return captureAt(ff, length);
      index = ff + 1;
    }
    blockPosition += length;
  }
}

// The frame header, bit 7 the highest of each byte:
//   OFFSET  SIZE  CONTENT
//   0       1     0xFF, the first 8 bits of the sync
//   1       1     bits 7..5 the rest of the sync; 4..3 version; 2..1 layer;
//                 bit 0 clear when a CRC follows the header
//   2       1     bits 7..4 bit-rate index; 3..2 sample-rate index;
//                 bit 1 padding; bit 0 private
//   3       1     bits 7..6 channel mode; 5..4 mode extension; bit 3 copyright;
//                 bit 2 original; 1..0 emphasis
void TID3FileInfo::DecodeFrameHeader(const TCapture& header) {
  const std::uint8_t b1 = header[1];
  const std::uint8_t b2 = header[2];
  const std::uint8_t b3 = header[3];

  if ((b1 & 0x01) == 0) FHeaderFlags.Include(TID3FileInfoHeaderFlag::CrcProtected);
  FLayerCode = static_cast<std::uint8_t>((b1 >> 1) & 3);
  FVersionCode = static_cast<std::uint8_t>((b1 >> 3) & 3);
  if (FLayerCode == kLayerReserved || FVersionCode == kVersionReserved) return;

  if ((b2 & 0x01) != 0) FHeaderFlags.Include(TID3FileInfoHeaderFlag::PrivateBit);
  const bool padded = (b2 & 0x02) != 0;
  FSampleRate = SampleRateFor(FVersionCode, static_cast<std::uint8_t>((b2 >> 2) & 3));
  FBitrate = BitrateFor(FVersionCode, FLayerCode, static_cast<std::uint8_t>(b2 >> 4));
  if (FBitrate == -1) return;

  FEmphasisCode = static_cast<std::uint8_t>(b3 & 3);
  if ((b3 & 0x04) != 0) FHeaderFlags.Include(TID3FileInfoHeaderFlag::OriginalBit);
  if ((b3 & 0x08) != 0) FHeaderFlags.Include(TID3FileInfoHeaderFlag::CopyrightBit);
  FModeExtensionCode = static_cast<std::uint8_t>((b3 >> 4) & 3);
  FChannelModeCode = static_cast<std::uint8_t>(b3 >> 6);
  FPaddingBytes = padded ? (FLayerCode == kLayerI ? 4 : 1) : 0;
}

// The VBR header, at VbrHeaderOffset(version, channel mode) from the 0xFF byte
// (36, 21 or 13), its fields present as the flags say:
//   OFFSET  SIZE  CONTENT
//   0       4     "Xing" or "Info"
//   4       4     flags, big-endian; bit 0 frame count present, bit 1 byte count present
//   8       4     frame count, big-endian (when flag bit 0)
//   8 or 12 4     audio byte count, big-endian (when flag bit 1)
//   ...           table of contents and quality, not read
void TID3FileInfo::ReadVbrHeader(const TCapture& header) {
  const std::size_t offset = VbrHeaderOffset(FVersionCode, FChannelModeCode);
  static_assert(36 + 16 <= kCaptureSize, "the farthest VBR header lies inside the captured bytes");
  const std::uint8_t* field = header.data() + offset;
  if (!IsVbrTag(field)) return;

  FHasVbrHeader = true;
  const std::uint32_t flags = platform::GetBigEndian32(field + 4);
  field += 8;
  if ((flags & 1) != 0) {
    FFrameCount = static_cast<std::int32_t>(platform::GetBigEndian32(field));
    field += 4;
  }
  if ((flags & 2) != 0) {
    FAudioByteCount = static_cast<std::int32_t>(platform::GetBigEndian32(field));
  }
}

void TID3FileInfo::ComputeFigures() {
  if (FAudioByteCount == 0) {
    FAudioByteCount = FFileSize - FHeaderPosition - (FHasTrailerTag ? kTrailerSize : 0);
  }
  if (FAudioByteCount > 0 && FFrameCount > 0) {
    const double frameSize = static_cast<double>(FAudioByteCount) / FFrameCount;
    FAverageFrameSize = RoundHalfEvenToInt32(frameSize);
    double rate = frameSize * FSampleRate / FrameSizeCoefficient(FLayerCode);
    if (FVersionCode == kVersionMpeg25 || FVersionCode == kVersionMpeg2) rate *= 2;
    if (rate > 0) {
      FBitrate = RoundHalfEvenToInt32(rate);
      FLengthSeconds = RoundHalfEvenToInt32(static_cast<double>(FAudioByteCount) * 8 / (rate * 1000));
    } else {
      // No usable sample rate (reserved layer, version or sample-rate index):
      // neither a bit rate nor a length can be derived.
      FBitrate = 0;
      FLengthSeconds = 0;
    }
  } else if (FBitrate > 0) {
    FLengthSeconds = RoundHalfEvenToInt32(static_cast<double>(FAudioByteCount) * 8 / (FBitrate * 1000.0));
  }
}

void TID3FileInfo::AnalyseStream(platform::TStream& stream, std::int64_t startOffset) {
  ResetInfo();
  TCapture header{};
  FHeaderPosition = FindFrameSync(stream, startOffset, header);
  if (FHeaderPosition < 0) return;

  DecodeFrameHeader(header);
  ReadVbrHeader(header);
  FFileSize = stream.Size();
  if (FAudioByteCount == 0 && FFileSize >= kTrailerSize) {
    std::uint8_t tag[3];
    stream.SetPosition(FFileSize - kTrailerSize);
    FHasTrailerTag = stream.Read(tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0;
  }
  ComputeFigures();
}

}  // namespace id3
