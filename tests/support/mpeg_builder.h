#pragma once
// Builders of MPEG audio bytes for tests: frame headers, a first frame with an
// optional "Xing"/"Info" header, and the 128-byte ID3v1 trailer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace support {

// The fields of a frame header, as the bits are stored.
struct MpegHeaderFields {
  std::uint8_t VersionCode = 3;      // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  std::uint8_t LayerCode = 1;        // 1 Layer III, 2 Layer II, 3 Layer I, 0 reserved
  std::uint8_t BitrateIndex = 9;     // 0 free format, 15 forbidden (9: 128 kbit/s for MPEG-1 Layer III)
  std::uint8_t SampleRateIndex = 0;  // 3 reserved
  bool Padding = false;
  std::uint8_t ChannelMode = 0;      // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  std::uint8_t ModeExtension = 0;
  bool CrcProtected = false;         // stored as a clear bit
  bool PrivateBit = false;
  bool CopyrightBit = false;
  bool OriginalBit = false;
  std::uint8_t Emphasis = 0;
};

// The four header bytes.
std::vector<std::uint8_t> BuildMpegHeader(const MpegHeaderFields& fields);

// Size in bytes of a frame with these fields by the standard's rule (Layer I:
// 4 × (12 × bit rate ÷ sample rate + padding); Layer II, and Layer III of MPEG-1:
// 144 × bit rate ÷ sample rate + padding; Layer III of MPEG-2 and 2.5: 72 × ...),
// or 0 when the fields give no size (reserved, free-format or forbidden codes).
std::size_t MpegFrameSize(const MpegHeaderFields& fields);

// A "Xing" or "Info" header. The frame count is written when flag bit 0 is set,
// the byte count when flag bit 1 is set, in that order after the flags.
struct VbrHeaderFields {
  std::string Tag = "Xing";  // four bytes
  std::uint32_t Flags = 3;
  std::uint32_t FrameCount = 0;
  std::uint32_t ByteCount = 0;
};

// Offset of the VBR header from the frame's first byte: 36 for MPEG-1 and 21 for
// the other versions, 21 and 13 when the channel mode is single channel.
std::size_t VbrHeaderOffsetFor(std::uint8_t versionCode, std::uint8_t channelMode);

// One frame: the header, zero bytes, and the VBR header when given. Its size is
// `frameSize` when not 0, else MpegFrameSize; never less than the bytes the VBR
// header needs, nor than 52.
std::vector<std::uint8_t> BuildFirstFrame(const MpegHeaderFields& fields,
                                          const std::optional<VbrHeaderFields>& vbr = std::nullopt,
                                          std::size_t frameSize = 0);

// `count` frames of these fields, one after the other as in a real stream: each
// MpegFrameSize bytes long (BuildFirstFrame's size when that is 0), without a
// VBR header, so that every header is followed by the next at its frame length.
std::vector<std::uint8_t> BuildFrames(const MpegHeaderFields& fields, std::size_t count);

// `count` frames of `frameLength` bytes each, whatever length the header
// gives: the frames of a free-format stream (bit-rate index 0), whose length
// no header states.
std::vector<std::uint8_t> BuildFramesOfLength(const MpegHeaderFields& fields, std::size_t frameLength,
                                              std::size_t count);

// The other encoder's VBR header, written at offset 36 of a frame:
//   OFFSET  SIZE  CONTENT
//   0       4     "VBRI"
//   4       2     version, big-endian
//   6       2     delay, big-endian
//   8       2     quality, big-endian
//   10      4     audio byte count, big-endian
//   14      4     frame count, big-endian
struct VbriHeaderFields {
  std::uint16_t Version = 1;
  std::uint16_t Delay = 576;
  std::uint16_t Quality = 75;
  std::uint32_t ByteCount = 0;
  std::uint32_t FrameCount = 0;
};

// The frame with the VBRI header written at offset 36; a frame shorter than
// its 54 bytes is an error of the test (std::invalid_argument).
std::vector<std::uint8_t> WithVbriHeader(std::vector<std::uint8_t> frame, const VbriHeaderFields& vbri);

// The slots of an ID3v1 trailer. Each text goes into its slot byte for byte (it
// may hold any bytes, zero bytes and spaces included) and the rest of the slot
// is filled with `Padding`; a text as long as its slot leaves no zero byte. A
// text longer than its slot is an error of the test (std::invalid_argument).
struct Id3v1Fields {
  std::string SongName;  // 30
  std::string Artist;    // 30
  std::string Album;     // 30
  std::string Year;      // 4
  std::string Comment;   // 30, or 28 with a track
  std::optional<std::uint8_t> AlbumTrack;  // ID3v1.1: byte 125 is 0, byte 126 the track
  std::uint8_t Genre = 255;
  char Padding = '\0';
};

// The 128 bytes:
//   OFFSET  SIZE  CONTENT
//   0       3     "TAG"
//   3       30    song name
//   33      30    artist
//   63      30    album
//   93      4     year
//   97      30    comment; with a track: 28 bytes of comment, 0 at 125, track at 126
//   127     1     genre
std::vector<std::uint8_t> BuildId3v1Trailer(const Id3v1Fields& fields);

}  // namespace support
