/*
 * Implements the cursor's reads. Every read calls Require before touching the bytes, so a failed
 * read leaves the position unchanged and raises EMp4Error naming the box through BoxTypeText.
 */
#include "mp4/byte_cursor.h"

#include "mp4/mp4_error.h"
#include "platform/endian.h"

namespace mp4 {

std::string BoxTypeText(std::uint32_t type) {
  std::string text;
  // Starting at shift 24 yields the bytes in big-endian order, as FourCC packs them, so
  // FourCC("moov") prints as "moov".
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<std::uint8_t>(type >> shift);
    if (byte >= 0x20 && byte < 0x7F)
      text += static_cast<char>(byte);
    else if (byte == 0xA9)
      text += "\xC2\xA9";
    else
      text += '?';
  }
  return text;
}

void TByteCursor::Require(std::size_t count) const {
  // Comparing against Remaining(), rather than adding count to the position, cannot overflow even
  // for a huge count passed to Skip or Take.
  if (count > Remaining()) throw EMp4Error("box '" + BoxTypeText(box_type_) + "' too short");
}

std::uint8_t TByteCursor::U8() {
  Require(1);
  return bytes_[position_++];
}

std::uint16_t TByteCursor::U16() {
  Require(2);
  const std::uint16_t value = platform::GetBigEndian16(bytes_.data() + position_);
  position_ += 2;
  return value;
}

std::uint32_t TByteCursor::U24() {
  Require(3);
  const std::uint32_t value = platform::GetBigEndian24(bytes_.data() + position_);
  position_ += 3;
  return value;
}

std::uint32_t TByteCursor::U32() {
  Require(4);
  const std::uint32_t value = platform::GetBigEndian32(bytes_.data() + position_);
  position_ += 4;
  return value;
}

std::uint64_t TByteCursor::U64() {
  Require(8);
  const std::uint64_t value = platform::GetBigEndian64(bytes_.data() + position_);
  position_ += 8;
  return value;
}

void TByteCursor::Skip(std::size_t count) {
  Require(count);
  position_ += count;
}

std::span<const std::uint8_t> TByteCursor::Take(std::size_t count) {
  Require(count);
  const auto bytes = bytes_.subspan(position_, count);
  position_ += count;
  return bytes;
}

}  // namespace mp4
