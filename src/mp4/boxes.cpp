/*
 * Splits MP4 bytes held in memory into boxes. ReadBoxHeader decodes a header's size and type.
 * TChildWalk steps through a parent's body one child at a time, advancing by each child's size.
 * FindChild and MetaChildren start such walks for common cases. A bad size raises EMp4Error, while
 * running out of children yields nothing.
 */
#include "mp4/boxes.h"

#include <algorithm>
#include <string>

#include "mp4/mp4_error.h"
#include "platform/endian.h"

namespace mp4 {

TChildWalk::TChildWalk(const TBox& parent, std::size_t children_offset)
    : children_(parent.body.subspan(std::min(children_offset, parent.body.size()))), parent_type_(parent.type) {}

std::optional<TBoxHeader> ReadBoxHeader(std::span<const std::uint8_t> bytes, std::uint64_t room) {
  if (bytes.size() < 8) return std::nullopt;
  TBoxHeader header;
  header.type = platform::GetBigEndian32(bytes.data() + 4);
  header.size = platform::GetBigEndian32(bytes.data());
  // A size of 1 means the real 64-bit size follows the type, so the header grows to 16 bytes.
  if (header.size == 1) {
    if (bytes.size() < 16) return std::nullopt;
    header.size = platform::GetBigEndian64(bytes.data() + 8);
    header.header_size = 16;
  } else if (header.size == 0) {
    // A size of 0 takes all the room, so the box ends exactly where its parent does.
    header.size = room;
  }
  // For example, a 32-bit size of 4 with an 8-byte header, or a 64-bit size of 12 with a 16-byte
  // header, raises here.
  if (header.size < header.header_size)
    throw EMp4Error("box '" + BoxTypeText(header.type) + "' is shorter than its header");
  return header;
}

std::optional<TBox> TChildWalk::Next() {
  if (offset_ >= children_.size()) return std::nullopt;
  const std::size_t left = children_.size() - offset_;
  const auto runs_past = [&](std::uint32_t type) {
    return EMp4Error("box '" + BoxTypeText(type) + "' runs past the end of '" + BoxTypeText(parent_type_) + "'");
  };
  const auto header = ReadBoxHeader(children_.subspan(offset_), left);
  if (!header) {
    // With fewer than 8 bytes there is no type to name; with 8 to 15 bytes and a size of 1, the
    // type is readable.
    if (left < 8) throw EMp4Error("a box runs past the end of '" + BoxTypeText(parent_type_) + "'");
    throw runs_past(platform::GetBigEndian32(children_.data() + offset_ + 4));
  }
  if (header->size > left) throw runs_past(header->type);
  TBox box;
  box.type = header->type;
  box.body = children_.subspan(offset_ + header->header_size, static_cast<std::size_t>(header->size) - header->header_size);
  // Advancing by the whole size means a box that took all its room ends the walk at the next call.
  offset_ += static_cast<std::size_t>(header->size);
  return box;
}

std::optional<TBox> TChildWalk::NextOfType(std::uint32_t type) {
  while (auto child = Next())
    if (child->type == type) return child;
  return std::nullopt;
}

std::optional<TBox> FindChild(const TBox& parent, std::uint32_t type) { return TChildWalk(parent).NextOfType(type); }

TFullBoxHeader ReadFullBoxHeader(TByteCursor& cursor) {
  TFullBoxHeader header;
  header.version = cursor.U8();
  header.flags = cursor.U24();
  return header;
}

TChildWalk MetaChildren(const TBox& meta) {
  if (meta.body.size() < 4) return TChildWalk(std::span<const std::uint8_t>(), meta.type);
  // Zero is read as a full box's version and flags. Any other value is taken as the first child's
  // size, so no bytes are skipped.
  const bool full_box = platform::GetBigEndian32(meta.body.data()) == 0;
  return TChildWalk(meta, full_box ? 4 : 0);
}

}  // namespace mp4
