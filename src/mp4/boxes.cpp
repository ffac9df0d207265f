#include "mp4/boxes.h"

#include <algorithm>
#include <string>

#include "mp4/mp4_error.h"
#include "platform/endian.h"

namespace mp4 {

TChildWalk::TChildWalk(const TBox& parent, std::size_t children_offset)
    : children_(parent.body.subspan(std::min(children_offset, parent.body.size()))), parent_type_(parent.type) {}

std::optional<TBox> TChildWalk::Next() {
  if (offset_ >= children_.size()) return std::nullopt;
  const std::size_t left = children_.size() - offset_;
  const std::uint8_t* header = children_.data() + offset_;
  const auto runs_past = [&](std::uint32_t type) {
    return EMp4Error("box '" + BoxTypeText(type) + "' runs past the end of '" + BoxTypeText(parent_type_) + "'");
  };
  if (left < 8) throw EMp4Error("a box runs past the end of '" + BoxTypeText(parent_type_) + "'");
  const std::uint32_t type = platform::GetBigEndian32(header + 4);
  std::uint64_t size = platform::GetBigEndian32(header);
  std::size_t header_size = 8;
  if (size == 1) {
    if (left < 16) throw runs_past(type);
    size = (std::uint64_t{platform::GetBigEndian32(header + 8)} << 32) | platform::GetBigEndian32(header + 12);
    header_size = 16;
  } else if (size == 0) {
    size = left;
  }
  if (size < header_size) throw EMp4Error("box '" + BoxTypeText(type) + "' is shorter than its header");
  if (size > left) throw runs_past(type);
  TBox box;
  box.type = type;
  box.body = children_.subspan(offset_ + header_size, static_cast<std::size_t>(size) - header_size);
  offset_ += static_cast<std::size_t>(size);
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
  const bool full_box = platform::GetBigEndian32(meta.body.data()) == 0;
  return TChildWalk(meta, full_box ? 4 : 0);
}

}  // namespace mp4
