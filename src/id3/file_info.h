#pragma once
// Figures of the MPEG audio stream of a file: where its first frame header lies,
// what that header says, an optional "Xing"/"Info" or "VBRI" header in the first
// frame, the 128-byte "TAG" trailer, and from these the audio byte count, bit
// rate and play length.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/enum_set.h"
#include "platform/stream.h"

namespace id3 {

// Single-bit fields of an MPEG audio frame header.
enum class TID3FileInfoHeaderFlag : std::uint8_t { CrcProtected, PrivateBit, CopyrightBit, OriginalBit };
using TID3FileInfoHeaderFlags = platform::EnumSet<TID3FileInfoHeaderFlag>;

// Which frame the sync search may take as the first. AnyCandidate: the first
// confirmed candidate, else the first unconfirmed one. ConfirmedOnly: a
// candidate whose next header is found where its frame ends, and nothing
// else; for audio behind bytes that may look like frames, such as a tag that
// runs past the end of the file.
enum class TSyncAcceptance : std::uint8_t { AnyCandidate, ConfirmedOnly };

class TID3FileInfo {
 public:
  // The sync search reads the stream in blocks of this many bytes.
  static constexpr std::int64_t kBlockSize = 3840;
  // The search gives up on candidates this far after its start offset (the
  // end of the tag, so pictures inside the tag do not count). In real files
  // the first frame follows the tag at once or after a little padding or junk
  // (a few KB; a damaged or doubled tag some hundred KB); 4 MiB of bytes
  // without a frame means a file that holds no audio, and a search to its end
  // could take minutes on a huge or sparse file.
  static constexpr std::int64_t kMaxSearchDistance = 4 * 1024 * 1024;
  // Bytes captured from the first frame header on: the header and, at its
  // farthest, a "VBRI" header's byte and frame counts (offsets 46 to 53).
  static constexpr std::size_t kCaptureSize = 54;
  // Fewer bytes than this from a header on, and it is too close to the end
  // of the stream to be the first frame: the "Xing" header at its farthest
  // (offset 36) with its flags, frame count and byte count.
  static constexpr std::size_t kMinimumCapture = 52;
  using TCapture = std::array<std::uint8_t, kCaptureSize>;

  // A first frame without a VBR header: the bytes after it whose frame headers
  // are looked at for another bit rate, ...
  static constexpr std::int64_t kLookAfterFirstFrame = 8 * 1024;
  // ... the one request each at about half and three quarters of the audio
  // (from a multiple of its size), ...
  static constexpr std::int64_t kSpotRequestSize = 4 * 1024;
  // ... and, when the rate differs, the blocks in which every frame is counted.
  static constexpr std::int64_t kWalkBlockSize = 64 * 1024;

  // Every field empty: HeaderPosition -1, numbers 0, Booleans false, no flags.
  void ResetInfo();

  // The whole analysis of `stream` from `startOffset` (the byte after the ID3v2
  // tag, or 0), taking the first frame as `acceptance` allows. Finds no frame:
  // HeaderPosition -1 and every other field reset. A free-format stream gets
  // the bit rate of its frame length, or 0 when that is not confirmed. Without
  // a VBR header, the frames after the first are looked at (see
  // kLookAfterFirstFrame): when their bit rates differ, the frames of the
  // whole audio are counted and give the length and bit rate. Errors of the
  // stream itself are not caught.
  void AnalyseStream(platform::TStream& stream, std::int64_t startOffset,
                     TSyncAcceptance acceptance = TSyncAcceptance::AnyCandidate);

  // Searches for the first frame header at or after `startOffset` (a negative
  // offset counts as 0) and captures up to kCaptureSize bytes from its 0xFF
  // byte on; `captured` tells how many (at least kMinimumCapture). Returns the
  // header's position, or -1 when there is none.
  //
  // A candidate is an 11-bit sync (0xFF, then a byte with its three highest
  // bits set) whose version, layer, bit-rate index and sample-rate index are
  // not reserved or forbidden. A candidate with a bit-rate index of 1 to 14 is
  // confirmed by the header of the next frame at the candidate's frame length
  // (same version, layer and sample-rate index), or by the stream ending less
  // than 4 bytes after that point; the first confirmed candidate is the
  // result. With ConfirmedOnly the stream's end confirms nothing: only a next
  // header found in the stream does. A free-format candidate (bit-rate index 0)
  // is confirmed when the same header follows three times, each d after the
  // one before, or d + one padding slot after a padded one, d being at most
  // 2881 bytes. A rejected or unconfirmed candidate lets the search go on at
  // the byte after its 0xFF. A candidate with
  // fewer than kMinimumCapture bytes before the end ends the search, and so
  // does a candidate kMaxSearchDistance bytes or more after the start offset.
  // Without a confirmed candidate the first unconfirmed one is the result
  // (AnyCandidate), or -1 (ConfirmedOnly).
  //
  // The stream is read once from the start offset on, in blocks of
  // kBlockSize bytes, and only as far as the search needs: at most about
  // kMaxSearchDistance bytes and a block.
  static std::int64_t FindFrameSync(platform::TStream& stream, std::int64_t startOffset, TCapture& capture,
                                    std::size_t& captured,
                                    TSyncAcceptance acceptance = TSyncAcceptance::AnyCandidate);

  // Whether the four header bytes can begin a frame: version, layer, bit-rate
  // index and sample-rate index are none of the reserved or forbidden codes.
  static bool IsUsableHeader(const std::uint8_t* header);
  // Bytes of the frame that the four header bytes begin, padding included:
  // Layer I 4 × (⌊12 × bit rate ÷ sample rate⌋ + padding), Layer III of
  // MPEG-2 and MPEG-2.5 ⌊72 × bit rate ÷ sample rate⌋ + padding, the others
  // ⌊144 × bit rate ÷ sample rate⌋ + padding (bit rate in bit/s). 0 when the
  // header gives no length: free format, or a header that is not usable.
  static std::int64_t FrameLength(const std::uint8_t* header);

  // The header's bit fields (the first four captured bytes) into the fields.
  void DecodeFrameHeader(const TCapture& header);
  // A "Xing" or "Info" header inside the captured bytes, at the offset that the
  // decoded version and channel mode give; without one, a "VBRI" header at
  // offset 36 when `captured` reaches its frame count.
  void ReadVbrHeader(const TCapture& header, std::size_t captured = kCaptureSize);
  // Whether the file ends in a "TAG" trailer, and the bytes of an APEv2 tag
  // at its end (before or after the trailer), from the file's last bytes.
  void ReadTrailers(platform::TStream& stream);
  // Audio byte count, average frame size, bit rate and length from the fields.
  void ComputeFigures();

  // Offset of the VBR header from the 0xFF byte, by version and channel mode.
  static std::size_t VbrHeaderOffset(std::uint8_t versionCode, std::uint8_t channelModeCode);
  // Bit rate in kbit/s by version, layer and 4-bit index; 0 for a reserved
  // version or layer, -2 for the free-format index 0, -1 for the forbidden 15.
  static std::int32_t BitrateFor(std::uint8_t versionCode, std::uint8_t layerCode, std::uint8_t index);
  // Sample rate in Hz by version and 2-bit index; -1 for index 3, 0 for version 1.
  static std::int32_t SampleRateFor(std::uint8_t versionCode, std::uint8_t index);
  // Bytes per frame per (kbit/s ÷ Hz), by layer; 1 for the reserved layer 0.
  static std::int32_t FrameSizeCoefficient(std::uint8_t layerCode);

  std::int64_t AudioByteCount() const { return FAudioByteCount; }
  std::int32_t Bitrate() const { return FBitrate; }
  TID3FileInfoHeaderFlags HeaderFlags() const { return FHeaderFlags; }
  std::uint8_t ChannelModeCode() const { return FChannelModeCode; }
  std::uint8_t EmphasisCode() const { return FEmphasisCode; }
  std::int64_t FileSize() const { return FFileSize; }
  std::int32_t FrameCount() const { return FFrameCount; }
  std::int32_t AverageFrameSize() const { return FAverageFrameSize; }
  bool HasTrailerTag() const { return FHasTrailerTag; }
  // Bytes of the APEv2 tag at the end of the file (header included), 0 for none.
  std::int64_t ApeTagBytes() const { return FApeTagBytes; }
  std::int64_t HeaderPosition() const { return FHeaderPosition; }
  // A "Xing", "Info" or "VBRI" header was found.
  bool HasVbrHeader() const { return FHasVbrHeader; }
  std::uint8_t LayerCode() const { return FLayerCode; }
  std::int32_t LengthSeconds() const { return FLengthSeconds; }
  std::uint8_t ModeExtensionCode() const { return FModeExtensionCode; }
  std::int32_t PaddingBytes() const { return FPaddingBytes; }
  std::int32_t SampleRate() const { return FSampleRate; }
  std::uint8_t VersionCode() const { return FVersionCode; }

 private:
  std::int64_t FAudioByteCount = 0;
  std::int32_t FBitrate = 0;
  TID3FileInfoHeaderFlags FHeaderFlags;
  std::uint8_t FChannelModeCode = 0;
  std::uint8_t FEmphasisCode = 0;
  std::int64_t FFileSize = 0;
  std::int32_t FFrameCount = 0;
  std::int32_t FAverageFrameSize = 0;
  bool FHasTrailerTag = false;
  std::int64_t FApeTagBytes = 0;
  std::int64_t FHeaderPosition = 0;
  bool FHasVbrHeader = false;
  std::uint8_t FLayerCode = 0;
  std::int32_t FLengthSeconds = 0;
  std::uint8_t FModeExtensionCode = 0;
  std::int32_t FPaddingBytes = 0;
  std::int32_t FSampleRate = 0;
  std::uint8_t FVersionCode = 0;
};

// Nearest integer, ties to the even one (2.5 gives 2, 3.5 gives 4), whatever
// the floating-point rounding mode; saturated to the signed 32-bit range, and 0
// for a value that is not a number.
std::int32_t RoundHalfEvenToInt32(double value);

}  // namespace id3
