/*
 * Builds MPEG audio frames and ID3v1 trailers for tests. BuildMpegHeader packs the fields into
 * four header bytes, and MpegFrameSize gets the frame length from the kKbps and kHz tables.
 * BuildFirstFrame makes one zero-filled frame holding that header and an optional Xing/Info
 * header, and BuildFrames and BuildFramesOfLength repeat that frame. WithVbriHeader writes into a
 * frame that is already built, while BuildId3v1Trailer makes its 128-byte tag on its own.
 */
#include "support/mpeg_builder.h"

#include <algorithm>
#include <stdexcept>

namespace support {

namespace {

// kbit/s for the indexes 1 to 14: MPEG-1 Layer I, II, III; MPEG-2/2.5 Layer I; Layers II/III.
constexpr int kKbps[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// Rows follow the 2-bit version code: 0 is MPEG-2.5, 1 is reserved and left zero, 2 is MPEG-2, 3
// is MPEG-1.
constexpr int kHz[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// Overwrites four existing bytes and never grows the vector, so `at + 4` must not exceed its size.
void PutBigEndian(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 24);
  out[at + 1] = static_cast<std::uint8_t>(value >> 16);
  out[at + 2] = static_cast<std::uint8_t>(value >> 8);
  out[at + 3] = static_cast<std::uint8_t>(value);
}

// The whole slot is filled with padding first, then the text is copied over its start. A text of
// exactly `size` bytes leaves no padding, and a longer one throws.
void PutSlot(std::vector<std::uint8_t>& out, std::size_t at, std::size_t size, const std::string& text,
             char padding) {
  if (text.size() > size) throw std::invalid_argument("ID3v1 text longer than its slot: " + text);
  std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), size, static_cast<std::uint8_t>(padding));
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

// The frame header, bit 7 the highest of each byte:
//   OFFSET  SIZE  CONTENT
//   0       1     0xFF
//   1       1     bits 7..5 set (rest of the sync); 4..3 version; 2..1 layer; bit 0 clear for CRC
//   2       1     bits 7..4 bit-rate index; 3..2 sample-rate index; bit 1 padding; bit 0 private
//   3       1     bits 7..6 channel mode; 5..4 mode extension; 3 copyright; 2 original; 1..0 emphasis
std::vector<std::uint8_t> BuildMpegHeader(const MpegHeaderFields& f) {
  // 0xE0 completes the 11-bit sync, and the protection bit is inverted, so 0 means a CRC follows.
  // Version 3, layer 1, no CRC gives 0xFB. The masks keep each value from spilling into its
  // neighbours.
  const auto b1 = static_cast<std::uint8_t>(0xE0 | (f.VersionCode & 3) << 3 | (f.LayerCode & 3) << 1 |
                                            (f.CrcProtected ? 0 : 1));
  const auto b2 = static_cast<std::uint8_t>((f.BitrateIndex & 15) << 4 | (f.SampleRateIndex & 3) << 2 |
                                            (f.Padding ? 2 : 0) | (f.PrivateBit ? 1 : 0));
  const auto b3 = static_cast<std::uint8_t>((f.ChannelMode & 3) << 6 | (f.ModeExtension & 3) << 4 |
                                            (f.CopyrightBit ? 8 : 0) | (f.OriginalBit ? 4 : 0) |
                                            (f.Emphasis & 3));
  return {0xFF, b1, b2, b3};
}

std::size_t MpegFrameSize(const MpegHeaderFields& f) {
  const int version = f.VersionCode & 3;
  const int layer = f.LayerCode & 3;
  // Returns 0 for the reserved version and layer codes, the free (0) and bad (15) bit-rate
  // indexes, and the reserved sample-rate index.
  if (version == 1 || layer == 0 || f.BitrateIndex == 0 || f.BitrateIndex >= 15 || f.SampleRateIndex >= 3) {
    return 0;
  }
  const bool mpeg1 = version == 3;
  const int row = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
  const long bitsPerSecond = kKbps[row][f.BitrateIndex - 1] * 1000L;
  const long hz = kHz[version][f.SampleRateIndex];
  const long pad = f.Padding ? 1 : 0;
  if (layer == 3) return static_cast<std::size_t>((12 * bitsPerSecond / hz + pad) * 4);
  // MPEG-1 Layer III at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417. MPEG-2 Layer III
  // at 64 kbit/s and 22050 Hz gives 72 * 64000 / 22050 = 208.
  const long factor = (layer == 1 && !mpeg1) ? 72 : 144;
  return static_cast<std::size_t>(factor * bitsPerSecond / hz + pad);
}

// Returns the 4 header bytes plus the side information: 32 or 17 bytes for MPEG-1, 17 or 9 for the
// other versions, the smaller size for mono.
std::size_t VbrHeaderOffsetFor(std::uint8_t versionCode, std::uint8_t channelMode) {
  const bool single = channelMode == 3;
  if (versionCode == 3) return single ? 21 : 36;
  return single ? 13 : 21;
}

// The VBR header inside the frame, at VbrHeaderOffsetFor(version, channel mode):
//   OFFSET  SIZE  CONTENT
//   0       4     "Xing" or "Info"
//   4       4     flags, big-endian
//   8       4     frame count, big-endian, when flag bit 0 is set
//   8 / 12  4     byte count, big-endian, when flag bit 1 is set
std::vector<std::uint8_t> BuildFirstFrame(const MpegHeaderFields& fields, const std::optional<VbrHeaderFields>& vbr,
                                          std::size_t frameSize) {
  const std::size_t vbrOffset = VbrHeaderOffsetFor(fields.VersionCode, fields.ChannelMode);
  // An explicit frameSize is used as given unless the VBR header's 16 bytes would not fit. Without
  // one, a computed size of 0 still becomes a 52-byte frame.
  std::size_t size = frameSize != 0 ? frameSize : MpegFrameSize(fields);
  size = std::max<std::size_t>(size, vbr ? vbrOffset + 16 : 4);
  if (frameSize == 0) size = std::max<std::size_t>(size, 52);

  std::vector<std::uint8_t> frame(size, 0);
  const auto header = BuildMpegHeader(fields);
  std::copy(header.begin(), header.end(), frame.begin());
  if (vbr) {
    if (vbr->Tag.size() != 4) throw std::invalid_argument("a VBR tag has four bytes");
    std::copy(vbr->Tag.begin(), vbr->Tag.end(), frame.begin() + static_cast<std::ptrdiff_t>(vbrOffset));
    PutBigEndian(frame, vbrOffset + 4, vbr->Flags);
    // The byte count moves to +8 when there is no frame count. Other flag bits add no data.
    std::size_t next = vbrOffset + 8;
    if ((vbr->Flags & 1) != 0) {
      PutBigEndian(frame, next, vbr->FrameCount);
      next += 4;
    }
    if ((vbr->Flags & 2) != 0) PutBigEndian(frame, next, vbr->ByteCount);
  }
  return frame;
}

namespace {

std::vector<std::uint8_t> Repeated(const std::vector<std::uint8_t>& frame, std::size_t count) {
  std::vector<std::uint8_t> frames;
  frames.reserve(frame.size() * count);
  for (std::size_t i = 0; i < count; ++i) frames.insert(frames.end(), frame.begin(), frame.end());
  return frames;
}

}  // namespace

std::vector<std::uint8_t> BuildFrames(const MpegHeaderFields& fields, std::size_t count) {
  const std::size_t size = MpegFrameSize(fields);
  // Passing the computed size keeps each frame exactly that long, since the 52-byte minimum
  // applies only when no size is given.
  return Repeated(size != 0 ? BuildFirstFrame(fields, std::nullopt, size) : BuildFirstFrame(fields), count);
}

std::vector<std::uint8_t> BuildFramesOfLength(const MpegHeaderFields& fields, std::size_t frameLength,
                                              std::size_t count) {
  if (frameLength < 4) throw std::invalid_argument("a frame holds at least its 4-byte header");
  return Repeated(BuildFirstFrame(fields, std::nullopt, frameLength), count);
}

// The tag always goes at byte 36 whatever the version or channel mode. Its 18 bytes hold the tag,
// three 16-bit fields and two 32-bit counts. The frame is changed in a copy and returned.
std::vector<std::uint8_t> WithVbriHeader(std::vector<std::uint8_t> frame, const VbriHeaderFields& vbri) {
  constexpr std::size_t kAt = 36;
  if (frame.size() < kAt + 18) throw std::invalid_argument("a VBRI header needs a frame of 54 bytes");
  const char tag[] = "VBRI";
  std::copy(tag, tag + 4, frame.begin() + kAt);
  const auto put16 = [&](std::size_t at, std::uint16_t value) {
    frame[at] = static_cast<std::uint8_t>(value >> 8);
    frame[at + 1] = static_cast<std::uint8_t>(value);
  };
  put16(kAt + 4, vbri.Version);
  put16(kAt + 6, vbri.Delay);
  put16(kAt + 8, vbri.Quality);
  PutBigEndian(frame, kAt + 10, vbri.ByteCount);
  PutBigEndian(frame, kAt + 14, vbri.FrameCount);
  return frame;
}

std::vector<std::uint8_t> BuildId3v1Trailer(const Id3v1Fields& fields) {
  std::vector<std::uint8_t> trailer(128, 0);
  trailer[0] = 'T';
  trailer[1] = 'A';
  trailer[2] = 'G';
  PutSlot(trailer, 3, 30, fields.SongName, fields.Padding);
  PutSlot(trailer, 33, 30, fields.Artist, fields.Padding);
  PutSlot(trailer, 63, 30, fields.Album, fields.Padding);
  PutSlot(trailer, 93, 4, fields.Year, fields.Padding);
  // With a track number, the comment shrinks to 28 bytes, and a zero byte at 125 marks the track
  // byte at 126.
  if (fields.AlbumTrack) {
    PutSlot(trailer, 97, 28, fields.Comment, fields.Padding);
    trailer[125] = 0;
    trailer[126] = *fields.AlbumTrack;
  } else {
    PutSlot(trailer, 97, 30, fields.Comment, fields.Padding);
  }
  trailer[127] = fields.Genre;
  return trailer;
}

}  // namespace support
