#include "id3/file_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>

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
constexpr std::uint8_t kLayerIII = 1;
constexpr std::uint8_t kLayerI = 3;
constexpr std::uint8_t kChannelModeSingle = 3;

bool IsVbrTag(const std::uint8_t* bytes) {
  return std::memcmp(bytes, "Xing", 4) == 0 || std::memcmp(bytes, "Info", 4) == 0;
}

// A VBR header's audio byte count. One of 2 GB or more, negative as the signed
// 32-bit number it is, would give a negative length: it counts as absent (0),
// and the audio is measured from the file instead.
std::int64_t VbrByteCount(const std::uint8_t* field) {
  const std::uint32_t count = platform::GetBigEndian32(field);
  return count <= std::uint32_t{std::numeric_limits<std::int32_t>::max()} ? count : 0;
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

namespace {

// The longest frame a table bit rate gives: MPEG-2.5 Layer II at 160 kbit/s
// and 8000 Hz, padded.
constexpr std::int64_t kLongestFrame = 2881;
// A free-format frame may be no longer than that either (960 kbit/s for MPEG-1
// Layer III at 48000 Hz), which bounds how far its next headers are looked for.
constexpr std::int64_t kLongestFreeFormatFrame = kLongestFrame;
// The largest padding slot: 4 bytes, Layer I.
constexpr std::int64_t kLargestSlot = 4;
// Farthest byte after a candidate's 0xFF that judging it may need: the first
// bytes of the third free-format header after it, each up to the longest frame
// and a slot after the one before (3,922 bytes for a 400 kbit/s Layer II
// stream); a frame of a table bit rate needs its next header only.
constexpr std::int64_t kLongestLook = 3 * (kLongestFreeFormatFrame + kLargestSlot) + 4;
static_assert(kLongestFrame + 3 <= kLongestLook && std::int64_t{TID3FileInfo::kCaptureSize} <= kLongestLook);

// Bytes of the buffer of a TSyncWindow for blocks of `block` bytes.
constexpr std::size_t SyncWindowBufferSize(std::int64_t block) { return static_cast<std::size_t>(kLongestLook + block); }
// The buffer of the search's window, on the stack.
using TSearchBuffer = std::array<std::uint8_t, SyncWindowBufferSize(TID3FileInfo::kBlockSize)>;

// The bytes of a stream from a start position on, read in order in blocks and
// kept from a position the caller names, so that every byte is read once and a
// header near a block's end is seen whole. The owner lends the buffer: a block
// and kLongestLook bytes beside it (the search's lies on the stack). A whole
// block that the stream holds in memory (the head a file stream keeps) is
// looked at where it lies instead of being copied; the stream is asked for the
// same blocks either way. The stream is positioned before each block, so
// others may read it in between.
class TSyncWindow {
 public:
  TSyncWindow(platform::TStream& stream, std::int64_t start, std::span<std::uint8_t> buffer)
      : stream_(stream),
        block_(static_cast<std::int64_t>(buffer.size()) - kLongestLook),
        capacity_(static_cast<std::int64_t>(buffer.size())),
        bytes_(buffer.data()),
        data_(bytes_),
        start_(start) {}

  // Makes the bytes up to `end` (exclusive) available, reading further blocks
  // as needed; the bytes before `keepFrom` may be dropped. False when the
  // stream ends first. `end - keepFrom` must not exceed kLongestLook.
  // Most calls find the bytes at hand: that check stays inline.
  bool Reach(std::int64_t end, std::int64_t keepFrom) { return end <= start_ + length_ || Fill(end, keepFrom); }

  // Position one past the last byte available.
  std::int64_t End() const { return start_ + length_; }
  // The available byte at `position`, and the available bytes from there on.
  const std::uint8_t* At(std::int64_t position) const { return data_ + (position - start_); }

 private:
  // Reach, once the bytes at hand end before `end`.
  bool Fill(std::int64_t end, std::int64_t keepFrom) {
    while (start_ + length_ < end) {
      if (atEnd_) return false;
      if (data_ != bytes_) {
        // The block in place is left for the buffer: what is kept of it (less
        // than kLongestLook) goes there, and the next block is read after it.
        const std::int64_t drop = std::clamp<std::int64_t>(keepFrom - start_, 0, length_);
        std::memcpy(bytes_, data_ + drop, static_cast<std::size_t>(length_ - drop));
        data_ = bytes_;
        start_ += drop;
        length_ -= drop;
      } else if (length_ + block_ > capacity_) {
        const std::int64_t drop = std::clamp<std::int64_t>(keepFrom - start_, 0, length_);
        std::memmove(bytes_, bytes_ + drop, static_cast<std::size_t>(length_ - drop));
        start_ += drop;
        length_ -= drop;
      }
      stream_.SetPosition(start_ + length_);
      std::int64_t want = block_;
      if (length_ == 0) {
        const std::span<const std::uint8_t> held = stream_.BytesInMemory(block_);
        const auto count = static_cast<std::int64_t>(held.size());
        stream_.Seek(count, platform::TSeekOrigin::soCurrent);
        if (count == block_) {
          data_ = held.data();
          length_ = block_;
          continue;
        }
        // Part of a block: it goes to the buffer, and the rest of the block
        // is read after it, as one read of the block would have done.
        // (Nothing held at all: no copy, as memcpy may not be given a null source.)
        if (count > 0) std::memcpy(bytes_, held.data(), held.size());
        length_ = count;
        want -= count;
      }
      const std::int64_t got = stream_.Read(bytes_ + length_, want);
      if (got > 0) {
        length_ += got;
      } else if (want == block_) {
        atEnd_ = true;
        return false;
      }
    }
    return true;
  }

  platform::TStream& stream_;
  const std::int64_t block_;
  // A block beside the bytes still kept (fewer than kLongestLook, see Reach).
  const std::int64_t capacity_;
  std::uint8_t* bytes_;
  // bytes_, or a block in place in the stream's memory.
  const std::uint8_t* data_;
  std::int64_t start_;  // position of data_[0]
  std::int64_t length_ = 0;
  bool atEnd_ = false;
};

bool IsSync(std::uint8_t first, std::uint8_t second) { return first == 0xFF && (second & 0xE0) == 0xE0; }

// Whether `header` is a sync with the version, layer and sample rate of
// `first`: a header of the same stream (bit rate, padding, channel mode and
// flags may change from frame to frame).
bool IsSameStream(const std::uint8_t* first, const std::uint8_t* header) {
  return IsSync(header[0], header[1]) && (header[1] & 0x1E) == (first[1] & 0x1E) &&
         (header[2] & 0x0C) == (first[2] & 0x0C);
}

std::uint8_t BitrateIndexOf(const std::uint8_t* header) { return static_cast<std::uint8_t>(header[2] >> 4); }
std::uint8_t LayerCodeOf(const std::uint8_t* header) { return static_cast<std::uint8_t>((header[1] >> 1) & 3); }

// Samples a frame holds: 384 for Layer I, 576 for Layer III of MPEG-2 and
// MPEG-2.5, 1152 for the others. A frame of n bytes at r Hz thus carries
// n × 8 × r ÷ samples bits a second.
std::int32_t SamplesPerFrame(std::uint8_t versionCode, std::uint8_t layerCode) {
  if (layerCode == kLayerI) return 384;
  return layerCode == kLayerIII && versionCode != kVersionMpeg1 ? 576 : 1152;
}

// The frame length d of the free-format stream whose header lies at
// `candidate`: the same header (version, layer, sample rate, bit-rate index 0)
// follows three times, each d after the one before, or d + one padding slot
// when the one before has its padding bit set, as a decoder takes them; d is
// at most kLongestFreeFormatFrame. One following header is not enough: bytes
// before the audio would pass, and so would the gaps of bytes in which such
// headers abound if the padding bits were not heeded. 0 when the headers do
// not follow so.
std::int64_t FreeFormatFrameLength(TSyncWindow& window, std::int64_t candidate) {
  const std::int64_t slot = LayerCodeOf(window.At(candidate)) == kLayerI ? 4 : 1;
  // The header at `position` follows the candidate's.
  auto follows = [&](std::int64_t position) {
    if (!window.Reach(position + 4, candidate)) return false;
    const std::uint8_t* header = window.At(position);
    return IsSameStream(window.At(candidate), header) && BitrateIndexOf(header) == 0;
  };
  auto slotOf = [&](std::int64_t position) { return (window.At(position)[2] & 0x02) != 0 ? slot : 0; };
  // The first such header gives d.
  std::int64_t position = 0;
  for (std::int64_t gap = 4; gap <= kLongestFreeFormatFrame + slot && position == 0; ++gap) {
    if (follows(candidate + gap)) position = candidate + gap;
  }
  if (position == 0) return 0;
  const std::int64_t length = position - candidate - slotOf(candidate);
  if (length <= 0 || length > kLongestFreeFormatFrame) return 0;
  for (int header = 0; header < 2; ++header) {
    const std::int64_t next = position + length + slotOf(position);
    if (!follows(next)) return 0;
    position = next;
  }
  return length;
}

// The first frame the search found: its position (-1 for none) and, for a
// free-format stream, its frame length d (0 when not confirmed).
struct TFoundFrame {
  std::int64_t position = -1;
  std::int64_t freeFormatLength = 0;
};

TFoundFrame SearchFirstFrame(TSyncWindow& window, std::int64_t startOffset, TID3FileInfo::TCapture& capture,
                             std::size_t& captured, TSyncAcceptance acceptance);

}  // namespace

bool TID3FileInfo::IsUsableHeader(const std::uint8_t* header) {
  const std::uint8_t b1 = header[1];
  const std::uint8_t b2 = header[2];
  return ((b1 >> 3) & 3) != kVersionReserved && ((b1 >> 1) & 3) != kLayerReserved && (b2 >> 4) != 15 &&
         ((b2 >> 2) & 3) != 3;
}

std::int64_t TID3FileInfo::FrameLength(const std::uint8_t* header) {
  if (!IsUsableHeader(header)) return 0;
  const auto versionCode = static_cast<std::uint8_t>((header[1] >> 3) & 3);
  const auto layerCode = static_cast<std::uint8_t>((header[1] >> 1) & 3);
  const std::int64_t kbps = BitrateFor(versionCode, layerCode, static_cast<std::uint8_t>(header[2] >> 4));
  if (kbps <= 0) return 0;  // free format
  const std::int64_t bitsPerSecond = kbps * 1000;
  const std::int64_t hz = SampleRateFor(versionCode, static_cast<std::uint8_t>((header[2] >> 2) & 3));
  const std::int64_t padding = (header[2] >> 1) & 1;
  if (layerCode == kLayerI) return (12 * bitsPerSecond / hz + padding) * 4;
  const std::int64_t factor = (layerCode == kLayerIII && versionCode != kVersionMpeg1) ? 72 : 144;
  return factor * bitsPerSecond / hz + padding;
}

std::int64_t TID3FileInfo::FindFrameSync(platform::TStream& stream, std::int64_t startOffset, TCapture& capture,
                                         std::size_t& captured, TSyncAcceptance acceptance) {
  TSearchBuffer buffer;
  TSyncWindow window(stream, std::max<std::int64_t>(startOffset, 0), buffer);
  return SearchFirstFrame(window, startOffset, capture, captured, acceptance).position;
}

namespace {

TFoundFrame SearchFirstFrame(TSyncWindow& window, std::int64_t startOffset, TID3FileInfo::TCapture& capture,
                             std::size_t& captured, TSyncAcceptance acceptance) {
  constexpr auto kMinimum = static_cast<std::int64_t>(TID3FileInfo::kMinimumCapture);
  constexpr auto kWanted = static_cast<std::int64_t>(TID3FileInfo::kCaptureSize);
  const bool confirmedOnly = acceptance == TSyncAcceptance::ConfirmedOnly;
  TFoundFrame firstUnconfirmed;
  captured = 0;

  // Copies the bytes of the candidate at `position` into the capture.
  auto take = [&](std::int64_t position) {
    window.Reach(position + kWanted, position);
    captured = static_cast<std::size_t>(std::min(kWanted, window.End() - position));
    std::copy_n(window.At(position), captured, capture.begin());
  };

  std::int64_t scan = std::max<std::int64_t>(startOffset, 0);          // next byte to look at
  const std::int64_t searchEnd = scan + TID3FileInfo::kMaxSearchDistance;  // no candidate from here on
  for (;;) {
    if (scan >= searchEnd || !window.Reach(scan + 1, scan)) break;
    // memchr finds the next 0xFF among the bytes at hand; the byte after it decides.
    const std::int64_t lookEnd = std::min(window.End(), searchEnd);
    const auto* found = static_cast<const std::uint8_t*>(
        std::memchr(window.At(scan), 0xFF, static_cast<std::size_t>(lookEnd - scan)));
    if (found == nullptr) {
      scan = lookEnd;
      continue;
    }
    const std::int64_t candidate = scan + (found - window.At(scan));
    scan = candidate + 1;
    if (!window.Reach(candidate + 2, candidate)) break;
    if (!IsSync(window.At(candidate)[0], window.At(candidate)[1])) continue;

    // Too close to the end: no later candidate can do better.
    if (!window.Reach(candidate + kMinimum, candidate)) break;
    if (!TID3FileInfo::IsUsableHeader(window.At(candidate))) continue;

    const std::int64_t length = TID3FileInfo::FrameLength(window.At(candidate));
    TFoundFrame frame{candidate, 0};
    bool confirmed = false;
    if (length > 0) {
      const std::int64_t next = candidate + length;
      // The stream ends before a next header could: the candidate stands,
      // unless only a next header found may confirm it.
      const bool nextInStream = window.Reach(next + 4, candidate);
      confirmed = nextInStream ? IsSameStream(window.At(candidate), window.At(next)) : !confirmedOnly;
    } else {
      // Free format: the frame length is known from the headers that follow.
      frame.freeFormatLength = FreeFormatFrameLength(window, candidate);
      confirmed = frame.freeFormatLength > 0;
    }
    if (confirmed) {
      take(candidate);
      return frame;
    }
    if (firstUnconfirmed.position < 0 && !confirmedOnly) {
      firstUnconfirmed = frame;
      take(candidate);
    }
  }
  if (firstUnconfirmed.position < 0) captured = 0;
  return firstUnconfirmed;
}

}  // namespace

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
//
// Without it, the encoder's other VBR header, always at offset 36 from the 0xFF
// byte (32 bytes after the 4-byte frame header):
//   OFFSET  SIZE  CONTENT
//   0       4     "VBRI"
//   4       2     version
//   6       2     delay
//   8       2     quality
//   10      4     audio byte count, big-endian
//   14      4     frame count, big-endian
//   18      ...   table of contents, not read
void TID3FileInfo::ReadVbrHeader(const TCapture& header, std::size_t captured) {
  const std::size_t offset = VbrHeaderOffset(FVersionCode, FChannelModeCode);
  static_assert(36 + 16 <= kMinimumCapture, "the farthest Xing header lies inside the captured bytes");
  const std::uint8_t* field = header.data() + offset;
  if (IsVbrTag(field)) {
    FHasVbrHeader = true;
    const std::uint32_t flags = platform::GetBigEndian32(field + 4);
    field += 8;
    if ((flags & 1) != 0) {
      FFrameCount = static_cast<std::int32_t>(platform::GetBigEndian32(field));
      field += 4;
    }
    if ((flags & 2) != 0) {
      FAudioByteCount = VbrByteCount(field);
    }
    return;
  }

  constexpr std::size_t kVbriOffset = 36;
  static_assert(kVbriOffset + 18 == kCaptureSize, "the VBRI counts end with the captured bytes");
  const std::uint8_t* vbri = header.data() + kVbriOffset;
  if (captured < kVbriOffset + 18 || std::memcmp(vbri, "VBRI", 4) != 0) return;
  FHasVbrHeader = true;
  FAudioByteCount = VbrByteCount(vbri + 10);
  FFrameCount = static_cast<std::int32_t>(platform::GetBigEndian32(vbri + 14));
}

void TID3FileInfo::ComputeFigures() {
  if (FAudioByteCount == 0) {
    FAudioByteCount = FFileSize - FHeaderPosition - (FHasTrailerTag ? kTrailerSize : 0) - FApeTagBytes;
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

namespace {

// The frames of a stream counted header by header, each where the one before
// ends.
struct TFrameTally {
  std::int64_t frames = 0;
  std::int64_t bytes = 0;   // of the counted frames
  std::int64_t next = 0;    // where the next frame's header should lie
  bool otherRate = false;   // a counted frame's bit-rate index is not the first frame's
  bool ended = false;       // the end of the audio is reached
  bool missed = false;      // no header where a frame should start, before the last frame
};

// The longest frame of the version, layer and sample rate of `first`: bit-rate
// index 14, padded.
std::int64_t LongestFrameOf(const std::uint8_t* first) {
  const std::uint8_t header[4] = {first[0], first[1], static_cast<std::uint8_t>(0xE2 | (first[2] & 0x0C)), first[3]};
  return TID3FileInfo::FrameLength(header);
}

// Counts the frames of the stream of `first` from `tally.next` on, while their
// headers lie before `until`. A frame that the end of the audio cuts is not
// counted. Where no header follows, the walk has reached the last frame when
// fewer bytes remain than the longest frame holds (a cut frame or a few stray
// bytes); else it missed.
void WalkFrames(TSyncWindow& window, const std::uint8_t* first, std::int64_t audioEnd, std::int64_t until,
                TFrameTally& tally) {
  const std::int64_t longest = LongestFrameOf(first);
  while (tally.next < until) {
    const std::int64_t at = tally.next;
    if (at + 4 > audioEnd || !window.Reach(at + 4, at)) {
      tally.ended = true;
      return;
    }
    const std::uint8_t* header = window.At(at);
    const std::int64_t length = IsSameStream(first, header) ? TID3FileInfo::FrameLength(header) : 0;
    if (length == 0) {
      if (audioEnd - at < longest) {
        tally.ended = true;
      } else {
        tally.missed = true;
      }
      return;
    }
    if (at + length > audioEnd) {
      tally.ended = true;
      return;
    }
    if (BitrateIndexOf(header) != BitrateIndexOf(first)) tally.otherRate = true;
    ++tally.frames;
    tally.bytes += length;
    tally.next = at + length;
  }
}

// Whether the first header at or after `spot` (one small request) that the
// next one follows at its length has a bit rate other than `first`'s.
bool OtherRateAt(platform::TStream& stream, std::int64_t spot, std::int64_t audioEnd, const std::uint8_t* first) {
  std::array<std::uint8_t, TID3FileInfo::kSpotRequestSize> bytes;
  stream.SetPosition(spot);
  const std::int64_t got =
      stream.Read(bytes.data(), std::min<std::int64_t>(TID3FileInfo::kSpotRequestSize, audioEnd - spot));
  for (std::int64_t at = 0; at + 4 <= got; ++at) {
    const std::uint8_t* header = bytes.data() + at;
    if (!IsSameStream(first, header)) continue;
    const std::int64_t length = TID3FileInfo::FrameLength(header);
    if (length == 0 || at + length + 4 > got || !IsSameStream(first, header + length)) continue;
    return BitrateIndexOf(header) != BitrateIndexOf(first);
  }
  return false;
}

// The frames of the audio (from the first frame at `firstPosition` up to
// `audioEnd`) of a stream without a VBR header, when their bit rates differ.
// The frames in the kLookAfterFirstFrame bytes after the first frame are
// looked at, and, unless those reach the end or show another rate, a header at
// half and at three quarters of the audio, so that a stream whose rate changes
// only after a start at one rate (a silent intro) is caught. Another rate:
// every frame to the end of the audio is counted, read in blocks of
// kWalkBlockSize. Nothing when the rates are the same, or when the walk finds
// no header where a frame should start before the last frame.
std::optional<TFrameTally> CountFramesOfVariableRate(platform::TStream& stream, TSyncWindow& window,
                                                     const std::uint8_t* first, std::int64_t firstPosition,
                                                     std::int64_t audioEnd) {
  TFrameTally tally;
  tally.frames = 1;
  tally.bytes = TID3FileInfo::FrameLength(first);
  tally.next = firstPosition + tally.bytes;
  if (tally.bytes == 0 || tally.next > audioEnd) return std::nullopt;
  WalkFrames(window, first, audioEnd, tally.next + TID3FileInfo::kLookAfterFirstFrame, tally);
  for (const std::int64_t quarters : {2, 3}) {
    if (tally.missed || tally.ended || tally.otherRate) break;
    // The request begins at a multiple of its size, so that it takes one page
    // of the system's cache (and of a card's read-ahead), not two.
    std::int64_t spot = firstPosition + (audioEnd - firstPosition) * quarters / 4;
    spot -= spot % TID3FileInfo::kSpotRequestSize;
    if (spot >= tally.next) tally.otherRate = OtherRateAt(stream, spot, audioEnd, first);
  }
  if (tally.missed || !tally.otherRate) return std::nullopt;
  if (!tally.ended) {
    constexpr std::size_t kBufferSize = SyncWindowBufferSize(TID3FileInfo::kWalkBlockSize);
    const auto buffer = std::make_unique<std::uint8_t[]>(kBufferSize);
    TSyncWindow walk(stream, tally.next, {buffer.get(), kBufferSize});
    WalkFrames(walk, first, audioEnd, audioEnd, tally);
    if (tally.missed) return std::nullopt;
  }
  return tally;
}

}  // namespace

void TID3FileInfo::AnalyseStream(platform::TStream& stream, std::int64_t startOffset,
                                 TSyncAcceptance acceptance) {
  ResetInfo();
  TCapture header{};
  std::size_t captured = 0;
  // The search's window goes on to the frames after the first one.
  TSearchBuffer buffer;
  TSyncWindow window(stream, std::max<std::int64_t>(startOffset, 0), buffer);
  const TFoundFrame found = SearchFirstFrame(window, startOffset, header, captured, acceptance);
  FHeaderPosition = found.position;
  if (FHeaderPosition < 0) return;

  DecodeFrameHeader(header);
  if (FBitrate == -2) {
    // Free format: the rate is that of the frame length found, or unknown.
    FBitrate = found.freeFormatLength > 0 ? RoundHalfEvenToInt32(static_cast<double>(found.freeFormatLength) *
                                                                 FSampleRate /
                                                                 (SamplesPerFrame(FVersionCode, FLayerCode) * 125.0))
                                          : 0;
  }
  ReadVbrHeader(header, captured);
  FFileSize = stream.Size();
  if (FAudioByteCount == 0) ReadTrailers(stream);
  ComputeFigures();
  if (FHasVbrHeader || FBitrate <= 0 || FAudioByteCount <= 0) return;

  // Without a VBR header the first frame's rate may not be the stream's.
  const std::optional<TFrameTally> tally =
      CountFramesOfVariableRate(stream, window, header.data(), FHeaderPosition, FHeaderPosition + FAudioByteCount);
  if (!tally) return;
  const double seconds = static_cast<double>(tally->frames) * SamplesPerFrame(FVersionCode, FLayerCode) / FSampleRate;
  FLengthSeconds = RoundHalfEvenToInt32(seconds);
  FBitrate = RoundHalfEvenToInt32(static_cast<double>(tally->bytes) * 8 / (seconds * 1000));
  FFrameCount = static_cast<std::int32_t>(std::min<std::int64_t>(tally->frames, std::numeric_limits<std::int32_t>::max()));
  FAverageFrameSize = RoundHalfEvenToInt32(static_cast<double>(tally->bytes) / static_cast<double>(tally->frames));
}

namespace {

// Size of the APEv2 tag's footer and of its optional header.
constexpr std::int64_t kApeFooterSize = 32;

// The APEv2 footer, little-endian numbers:
//   OFFSET  SIZE  CONTENT
//   0       8     "APETAGEX"
//   8       4     version
//   12      4     tag size: the items and this footer, not the header
//   16      4     item count
//   20      4     flags; bit 31 set when a 32-byte header precedes the items
//   24      8     reserved
// The bytes of the APEv2 tag whose footer is `footer`, header included; 0 when
// it is no footer.
std::int64_t ApeTagBytesOfFooter(const std::uint8_t* footer) {
  if (std::memcmp(footer, "APETAGEX", 8) != 0) return 0;
  const std::int64_t size = platform::GetLittleEndian32(footer + 12);
  if (size < kApeFooterSize) return 0;
  const bool has_header = (platform::GetLittleEndian32(footer + 20) & 0x80000000u) != 0;
  return size + (has_header ? kApeFooterSize : 0);
}

}  // namespace

// The end of a file may hold, after the audio, an APEv2 tag and a "TAG" trailer
// in either order:
//   ... audio | APEv2 tag | TAG trailer (128)
//   ... audio | TAG trailer (128) | APEv2 tag
// Both are left out of the audio. The last kTrailerSize + kApeFooterSize bytes
// hold the trailer and a footer before it, in one read; only a trailer before
// an APEv2 tag at the very end needs a read of its own.
void TID3FileInfo::ReadTrailers(platform::TStream& stream) {
  constexpr std::int64_t kTailBytes = kTrailerSize + kApeFooterSize;
  std::array<std::uint8_t, kTailBytes> tail{};
  const std::int64_t count = std::min(FFileSize, kTailBytes);
  const std::int64_t tail_start = FFileSize - count;
  stream.SetPosition(tail_start);
  if (stream.Read(tail.data(), count) != count) return;
  // The byte at `position` of the file inside the tail.
  auto at = [&](std::int64_t position) { return tail.data() + (position - tail_start); };
  FHasTrailerTag = FFileSize >= kTrailerSize && std::memcmp(at(FFileSize - kTrailerSize), "TAG", 3) == 0;
  const std::int64_t ape_end = FFileSize - (FHasTrailerTag ? kTrailerSize : 0);
  if (ape_end - kApeFooterSize < tail_start) return;
  const std::int64_t ape_bytes = ApeTagBytesOfFooter(at(ape_end - kApeFooterSize));
  // A tag that would reach back to the first frame is no tag of this file's end.
  if (ape_bytes == 0 || ape_end - ape_bytes <= FHeaderPosition) return;
  FApeTagBytes = ape_bytes;
  if (FHasTrailerTag) return;
  const std::int64_t trailer = ape_end - ape_bytes - kTrailerSize;
  if (trailer <= FHeaderPosition) return;
  std::uint8_t tag[3];
  stream.SetPosition(trailer);
  FHasTrailerTag = stream.Read(tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0;
}

}  // namespace id3
