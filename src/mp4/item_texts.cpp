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
std::optional<std::string> ItemText(const TBox& item, platform::TCodePage code_page) {
  TChildWalk children(item);
  while (const auto data = children.NextOfType(FourCC("data"))) {
    TByteCursor cursor(data->body, data->type);
    const std::uint32_t type = cursor.U32() & 0xFFFFFFu;
    cursor.Skip(4);
    if (type == kDataTypeUtf8) {
      const auto kept = KeptUtf8Bytes(cursor.Rest());
      return platform::TextFromBytes({reinterpret_cast<const char*>(kept.data()), kept.size()}, code_page);
    }
    if (type == kDataTypeUtf16) return Utf8FromUtf16BigEndian(KeptUtf16Bytes(cursor.Rest()));
  }
  return std::nullopt;
}

std::string ItemTextOf(const TBox& ilst, std::uint32_t item_type, platform::TCodePage code_page) {
  const auto item = FindChild(ilst, item_type);
  if (!item) return {};
  return ItemText(*item, code_page).value_or(std::string());
}

}  // namespace

std::span<const std::uint8_t> KeptUtf8Bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() <= kMaxItemTextBytes) return bytes;
  std::size_t kept = kMaxItemTextBytes;
  // A character is not split: at most three continuation bytes go with it.
  for (int i = 0; i < 3 && (bytes[kept] & 0xC0u) == 0x80u; ++i) --kept;
  return bytes.first(kept);
}

std::span<const std::uint8_t> KeptUtf16Bytes(std::span<const std::uint8_t> bytes) {
  static_assert(kMaxItemTextBytes % 2 == 0);
  if (bytes.size() <= kMaxItemTextBytes) return bytes;
  std::size_t kept = kMaxItemTextBytes;
  if ((bytes[kept - 2] & 0xFCu) == 0xD8u) kept -= 2;  // the first half of a pair
  return bytes.first(kept);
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

TMp4Texts ReadItemTexts(const TBox& moov, platform::TCodePage code_page) {
  TMp4Texts texts;
  const auto udta = FindChild(moov, FourCC("udta"));
  if (!udta) return texts;
  const auto meta = FindChild(*udta, FourCC("meta"));
  if (!meta) return texts;
  const auto ilst = MetaChildren(*meta).NextOfType(FourCC("ilst"));
  if (!ilst) return texts;
  texts.Artist = ItemTextOf(*ilst, FourCC("\xA9" "ART"), code_page);
  texts.Title = ItemTextOf(*ilst, FourCC("\xA9" "nam"), code_page);
  texts.Album = ItemTextOf(*ilst, FourCC("\xA9" "alb"), code_page);
  return texts;
}

}  // namespace mp4
