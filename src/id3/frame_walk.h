#pragma once
// How the frame walk finds its way through a tag body as writers really made
// it: which bytes name a frame, how many bytes a frame's size field gives, and
// where the frames that a tag body holds whole end. The walk of a loaded tag
// (TID3Frames) and the search for audio behind a tag that is cut short both
// use these rules.
#include <cstdint>
#include <functional>
#include <string>

#include "id3/tag_header.h"
#include "platform/stream.h"

namespace id3 {

// Copies `count` bytes at `position` of a tag's bytes into `out`; false when
// they are not all there.
using TID3BytePeek = std::function<bool(std::int64_t position, std::uint8_t* out, std::size_t count)>;

// A byte that may stand in a frame ID: A-Z or 0-9.
constexpr bool IsFrameIDByte(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

// The frame ID that the header bytes at `id` (3 bytes in 2.2, else 4) name:
// the ID itself when every byte is A-Z0-9; in 2.3 and 2.4 also the 2.2 ID of
// three such bytes and a zero byte (writers that padded 2.2 IDs). Empty when
// the bytes are neither.
std::string FrameIDTextAt(const std::uint8_t* id, TID3Version version);
// The length of the text FrameIDTextAt gives (3 or 4), without making it; 0
// when the bytes name no frame.
inline int FrameIDTextLengthAt(const std::uint8_t* id, TID3Version version) {
  const bool three = IsFrameIDByte(id[0]) && IsFrameIDByte(id[1]) && IsFrameIDByte(id[2]);
  if (version == TID3Version::ive2_2) return three ? 3 : 0;
  if (!three) return 0;
  if (IsFrameIDByte(id[3])) return 4;
  return id[3] == 0 ? 3 : 0;
}

// The size field of a frame header.
struct TID3FrameSize {
  std::uint32_t Value = 0;
  // A 2.4 size taken as a plain big-endian integer instead of syncsafe.
  bool Plain = false;
};

// The size field of the frame whose header starts at `start`: 24 bits (2.2)
// or 32 bits big-endian (2.3). In 2.4 it is syncsafe, unless it is no valid
// syncsafe number (a byte with its top bit set), or reading it as syncsafe
// leads to no frame boundary while reading it plain does: older writers wrote
// plain integers. A boundary is the end of the body `end`, the header of a
// frame whose ID is A-Z0-9, or padding: zero bytes that run to `end` (zeros
// with data after them belong to a frame's body). False when the header is not
// all there.
bool ReadFrameSize(const TID3BytePeek& peek, std::int64_t start, std::int64_t end, TID3Version version,
                   TID3FrameSize& size);
// The same for a frame header whose bytes are at hand (`header`, the whole
// header from its ID on); `peek` is asked only for the bytes after the frame
// that decide how a 2.4 size is read.
TID3FrameSize FrameSizeOfHeader(const std::uint8_t* header, const TID3BytePeek& peek, std::int64_t start,
                                std::int64_t end, TID3Version version);

// Bytes of a frame header: 6 in 2.2, else 10.
constexpr std::int64_t FrameHeaderSize(TID3Version version) { return version == TID3Version::ive2_2 ? 6 : 10; }

// Where the frames that a tag body holds whole end, walking from `start` of
// the stream as long as there is a frame header with an ID by FrameIDTextAt
// and a size that fits before `end`: the first place that is anything else,
// padding included; `end` itself when a frame with such an ID runs past it
// (its body takes the rest). Never a place inside a frame's body. Reads only
// the frame headers.
std::int64_t EndOfWholeFrames(platform::TStream& stream, std::int64_t start, std::int64_t end,
                              TID3Version version);

}  // namespace id3
