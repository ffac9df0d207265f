#include "mp4/item_texts.h"

#include <optional>

#include "mp4/byte_cursor.h"
#include "platform/code_page.h"
#include "platform/endian.h"

namespace mp4 {

namespace {

const char* const kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::uint32_t kDataTypeUtf8 = 1;
constexpr std::uint32_t kDataTypeUtf16 = 2;

// An item's value: its first `data` child of a text type; the others are passed over.
// OFFSET  SIZE  CONTENT (data atom, after its header)
// 0       1     version
// 1       3     type: 1 UTF-8, 2 UTF-16 big-endian, others not text
// 4       4     locale
// 8             the value, to the end of the atom
std::optional<std::string> ItemText(const TBox& item) {
  TChildWalk children(item);
  while (const auto data = children.NextOfType(FourCC("data"))) {
    TByteCursor cursor(data->body, data->type);
    const std::uint32_t type = cursor.U32() & 0xFFFFFFu;
    cursor.Skip(4);
    if (type == kDataTypeUtf8) return Utf8WithReplacement(cursor.Rest());
    if (type == kDataTypeUtf16) return Utf8FromUtf16BigEndian(cursor.Rest());
  }
  return std::nullopt;
}

std::string ItemTextOf(const TBox& ilst, std::uint32_t item_type) {
  const auto item = FindChild(ilst, item_type);
  if (!item) return {};
  return ItemText(*item).value_or(std::string());
}

}  // namespace

std::string Utf8WithReplacement(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      ++i;
      continue;
    }
    // The continuation bytes a lead byte takes, and the range of the first of them.
    std::size_t needed = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) low = 0xA0;   // no overlong form
      if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) low = 0x90;   // no overlong form
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      text += kReplacementCharacter;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    std::size_t taken = 0;
    while (taken < needed && end < bytes.size()) {
      const std::uint8_t byte = bytes[end];
      if (byte < (taken == 0 ? low : 0x80) || byte > (taken == 0 ? high : 0xBF)) break;
      ++end;
      ++taken;
    }
    if (taken == needed)
      text.append(reinterpret_cast<const char*>(bytes.data() + i), end - i);
    else
      text += kReplacementCharacter;
    i = end;
  }
  return text;
}

std::string Utf8FromUtf16BigEndian(std::span<const std::uint8_t> bytes) {
  std::u16string wide;
  wide.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    wide += static_cast<char16_t>(platform::GetBigEndian16(bytes.data() + i));
  std::string text = platform::WideToUtf8(wide);
  if (bytes.size() % 2 != 0) text += kReplacementCharacter;
  return text;
}

TMp4Texts ReadItemTexts(const TBox& moov) {
  TMp4Texts texts;
  const auto udta = FindChild(moov, FourCC("udta"));
  if (!udta) return texts;
  const auto meta = FindChild(*udta, FourCC("meta"));
  if (!meta) return texts;
  const auto ilst = MetaChildren(*meta).NextOfType(FourCC("ilst"));
  if (!ilst) return texts;
  texts.Artist = ItemTextOf(*ilst, FourCC("\xA9" "ART"));
  texts.Title = ItemTextOf(*ilst, FourCC("\xA9" "nam"));
  texts.Album = ItemTextOf(*ilst, FourCC("\xA9" "alb"));
  return texts;
}

}  // namespace mp4
