#pragma once
// The texts of the item list (`moov/udta/meta/ilst`): artist, title, album.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "mp4/boxes.h"
#include "platform/code_page.h"

namespace mp4 {

struct TMp4Texts {
  std::string Artist;  // UTF-8; empty when the item is missing
  std::string Title;
  std::string Album;
};

// The texts of the movie box's item list; all empty when it has none. A UTF-8
// value that is not well-formed UTF-8 is read whole in `code_page`, as an
// 8-bit text. A broken box on the way raises EMp4Error.
TMp4Texts ReadItemTexts(const TBox& moov, platform::TCodePage code_page);

// An item's value keeps at most its first kMaxItemTextBytes bytes, cut before a
// UTF-8 continuation byte or between the units of a surrogate pair, as the tag
// reader of MP3 files cuts its texts; only the kept bytes are converted. No real
// title comes near it, and a file cannot make a text, or its conversion, as
// large as its movie box.
constexpr std::size_t kMaxItemTextBytes = 64 * 1024;

// The bytes of a UTF-8 (or 8-bit) value that are kept: all of them up to
// kMaxItemTextBytes, else that many less the continuation bytes (at most three)
// that would begin the rest.
std::span<const std::uint8_t> KeptUtf8Bytes(std::span<const std::uint8_t> bytes);
// The bytes of a UTF-16 value that are kept: all of them up to kMaxItemTextBytes,
// else that many less a high surrogate that would end them.
std::span<const std::uint8_t> KeptUtf16Bytes(std::span<const std::uint8_t> bytes);

// UTF-16 big-endian to UTF-8; an unpaired surrogate, and an odd last byte,
// become U+FFFD.
std::string Utf8FromUtf16BigEndian(std::span<const std::uint8_t> bytes);

}  // namespace mp4
