#pragma once
// A bounds-checked reader of big-endian fields in bytes held in memory: every
// read is checked against the end first, and a read past it raises EMp4Error
// "box '<type>' too short" naming the box the bytes belong to.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mp4 {

class TByteCursor {
 public:
  TByteCursor(std::span<const std::uint8_t> bytes, std::uint32_t box_type) : bytes_(bytes), box_type_(box_type) {}

  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return bytes_.size() - position_; }

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U24();
  std::uint32_t U32();
  std::uint64_t U64();
  void Skip(std::size_t count);
  // The next `count` bytes, read in place.
  std::span<const std::uint8_t> Take(std::size_t count);
  // The bytes from the position to the end, read in place.
  std::span<const std::uint8_t> Rest() { return Take(Remaining()); }

 private:
  // Raises unless `count` bytes remain.
  void Require(std::size_t count) const;

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  std::uint32_t box_type_;
};

// The four-letter type as the number its bytes form, big-endian ("moov").
constexpr std::uint32_t FourCC(const char (&text)[5]) {
  return (std::uint32_t{static_cast<std::uint8_t>(text[0])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(text[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(text[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(text[3])};
}

// A box type for messages: printable ASCII as it is, the byte A9 of the item
// names as "©", any other byte as "?".
std::string BoxTypeText(std::uint32_t type);

}  // namespace mp4
