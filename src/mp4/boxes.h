#pragma once
// Boxes held in memory: a box's header, the walk over a box's children by their
// sizes, and the version and flags of a full box.
//
// Box header
// OFFSET  SIZE  CONTENT
// 0       4     size of the box, header included (big-endian); 1: a 64-bit size
//               follows the type; 0: the box runs to the end of its parent
// 4       4     type ("moov")
// 8       8     the 64-bit size, only when the 32-bit size is 1
//
// Full box: the header, then
// 0       1     version
// 1       3     flags
// A box's offsets below count from the first byte after its header, so a full
// box's version byte is its offset 0.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "mp4/byte_cursor.h"

namespace mp4 {

struct TBox {
  std::uint32_t type = 0;
  std::span<const std::uint8_t> body;  // the bytes after the header
};

struct TBoxHeader {
  std::uint32_t type = 0;
  std::uint64_t size = 0;  // header included; a size of 0 made `room`
  std::size_t header_size = 8;
};
// The header at the start of `bytes` (what is at hand of the box), `room` bytes
// being left for the box where it starts. Nothing when `bytes` is too short for
// the header; a size smaller than the header raises EMp4Error. Whether the box
// fits its room is the caller's to judge.
std::optional<TBoxHeader> ReadBoxHeader(std::span<const std::uint8_t> bytes, std::uint64_t room);

// The children of a box, from `children` (the part of the parent's body where
// they begin) to its end. A child whose size is smaller than its header, or
// that runs past the end of its parent, raises EMp4Error; the walk reads only
// as far as it is asked to go.
class TChildWalk {
 public:
  TChildWalk(std::span<const std::uint8_t> children, std::uint32_t parent_type)
      : children_(children), parent_type_(parent_type) {}
  TChildWalk(const TBox& parent, std::size_t children_offset = 0);

  // The next child; nothing at the end of the parent.
  std::optional<TBox> Next();
  // The next child of the type; nothing when none follows.
  std::optional<TBox> NextOfType(std::uint32_t type);

 private:
  std::span<const std::uint8_t> children_;
  std::uint32_t parent_type_;
  std::size_t offset_ = 0;
};

// The parent's first child of the type.
std::optional<TBox> FindChild(const TBox& parent, std::uint32_t type);

struct TFullBoxHeader {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
};
// Reads the version and the flags: the cursor must be at the start of the body.
TFullBoxHeader ReadFullBoxHeader(TByteCursor& cursor);

// The children of a `meta` box. It is a full box, but some writers store it as
// a plain one: when its first four bytes are not zero they are a child's size.
// A `meta` of fewer than four bytes has no children.
TChildWalk MetaChildren(const TBox& meta);

}  // namespace mp4
