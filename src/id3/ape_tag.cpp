#include "id3/ape_tag.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/endian.h"

namespace id3 {

namespace {

constexpr std::int64_t kFooterSize = 32;
constexpr std::int64_t kTrailerSize = 128;
constexpr std::uint32_t kApeVersion = 2000;
// The item list is read in requests of at most this many bytes: a tag holds
// pictures too, and the three texts usually come first.
constexpr std::int64_t kRequestBytes = 8 * 1024;
// The value size and the flags in front of an item's key.
constexpr std::int64_t kItemHeaderSize = 8;
// Item flags bits 1-2: 0 text, 1 binary, 2 external locator.
constexpr std::uint32_t kItemKindBits = 0x6;

bool IsFooter(const std::uint8_t* bytes) {
  return std::memcmp(bytes, "APETAGEX", 8) == 0 && platform::GetLittleEndian32(bytes + 8) == kApeVersion;
}

bool KeyIs(std::string_view key, std::string_view name) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
  return key.size() == name.size() &&
         std::equal(key.begin(), key.end(), name.begin(), [&](char a, char b) { return lower(a) == lower(b); });
}

}  // namespace

// The footer (and the header some writers put before the items), numbers
// little-endian:
//   OFFSET  SIZE  CONTENT
//   0       8     "APETAGEX"
//   8       4     version: 2000
//   12      4     tag size: the items and the footer, not the header
//   16      4     item count
//   20      4     flags; bit 31 set when a header precedes the items
//   24      8     reserved
// Each item of the list, which ends where the footer begins:
//   OFFSET  SIZE  CONTENT
//   0       4     value size, little-endian
//   4       4     flags, little-endian; bits 1-2 the kind (0 text)
//   8       n+1   key of n printable ASCII bytes, then a zero byte
//   9+n     size  value: text in UTF-8, not terminated (may hold a zero byte)
std::optional<TApeTexts> ReadApeTexts(platform::TStream& file) {
  const std::int64_t size = file.Size();
  std::array<std::uint8_t, platform::TFileStream::kTailSize> tail{};
  const std::int64_t tail_length = std::min<std::int64_t>(size, static_cast<std::int64_t>(tail.size()));
  file.SetPosition(size - tail_length);
  if (file.Read(tail.data(), tail_length) != tail_length) return std::nullopt;
  const std::uint8_t* tail_end = tail.data() + tail_length;

  // The footer ends the file, or stands just before the ID3v1 trailer.
  const std::uint8_t* footer = nullptr;
  std::int64_t footer_end = 0;
  if (tail_length >= kFooterSize && IsFooter(tail_end - kFooterSize)) {
    footer = tail_end - kFooterSize;
    footer_end = size;
  } else if (tail_length >= kTrailerSize + kFooterSize && std::memcmp(tail_end - kTrailerSize, "TAG", 3) == 0 &&
             IsFooter(tail_end - kTrailerSize - kFooterSize)) {
    footer = tail_end - kTrailerSize - kFooterSize;
    footer_end = size - kTrailerSize;
  } else {
    return std::nullopt;
  }
  const std::int64_t tag_size = platform::GetLittleEndian32(footer + 12);
  const bool has_header = (platform::GetLittleEndian32(footer + 20) & 0x80000000u) != 0;
  if (tag_size < kFooterSize || tag_size + (has_header ? kFooterSize : 0) > footer_end) return std::nullopt;
  const std::int64_t items_end = footer_end - kFooterSize;
  std::uint32_t items_left = platform::GetLittleEndian32(footer + 16);

  TApeTexts texts;
  constexpr std::string_view kKeys[3] = {"Artist", "Title", "Album"};
  std::string* const values[3] = {&texts.Artist, &texts.Title, &texts.Album};
  bool found[3] = {};
  int found_count = 0;
  std::vector<std::uint8_t> request(static_cast<std::size_t>(std::min(kRequestBytes, tag_size - kFooterSize)));
  // Each request starts at an item; `offset` is the next item's place in it.
  for (std::int64_t at = footer_end - tag_size; at < items_end && items_left > 0 && found_count < 3;) {
    const std::int64_t length = std::min(kRequestBytes, items_end - at);
    file.SetPosition(at);
    if (file.Read(request.data(), length) != length) return std::nullopt;
    std::int64_t offset = 0;
    while (offset < length && items_left > 0 && found_count < 3) {
      const std::uint8_t* item = request.data() + offset;
      const std::int64_t held = length - offset;
      const void* key_end = held > kItemHeaderSize ? std::memchr(item + kItemHeaderSize, 0,
                                                                 static_cast<std::size_t>(held - kItemHeaderSize))
                                                   : nullptr;
      if (key_end == nullptr) {
        // The request ends inside the item's key: the next one starts at the
        // item, unless it did already (a key longer than a request, or one
        // cut by the end of the list).
        if (offset == 0) return std::nullopt;
        break;
      }
      const auto key_length = static_cast<const std::uint8_t*>(key_end) - (item + kItemHeaderSize);
      const std::int64_t value_offset = offset + kItemHeaderSize + key_length + 1;
      const std::uint32_t value_size = platform::GetLittleEndian32(item);
      if (at + value_offset + std::int64_t{value_size} > items_end) return std::nullopt;
      const std::string_view key(reinterpret_cast<const char*>(item + kItemHeaderSize),
                                 static_cast<std::size_t>(key_length));
      const bool is_text = (platform::GetLittleEndian32(item + 4) & kItemKindBits) == 0;
      int wanted = -1;
      for (int i = 0; i < 3 && is_text; ++i)
        if (!found[i] && KeyIs(key, kKeys[i])) wanted = i;
      if (wanted >= 0) {
        const std::int64_t value_held = std::min<std::int64_t>(value_size, length - value_offset);
        // A value that the request holds only in part is read again from its
        // item's start; one longer than a request is cut to what it holds.
        if (value_held < value_size && offset > 0) break;
        const auto* value = reinterpret_cast<const char*>(request.data() + value_offset);
        const std::string_view held_value(value, static_cast<std::size_t>(value_held));
        values[wanted]->assign(held_value.substr(0, held_value.find('\0')));
        found[wanted] = true;
        ++found_count;
      }
      --items_left;
      offset = value_offset + value_size;
    }
    at += offset;
  }
  return texts;
}

}  // namespace id3
