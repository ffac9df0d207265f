#pragma once
// The texts of the item list (`moov/udta/meta/ilst`): artist, title, album.
#include <cstdint>
#include <span>
#include <string>

#include "mp4/boxes.h"

namespace mp4 {

struct TMp4Texts {
  std::string Artist;  // UTF-8; empty when the item is missing
  std::string Title;
  std::string Album;
};

// The texts of the movie box's item list; all empty when it has none. A broken
// box on the way raises EMp4Error.
TMp4Texts ReadItemTexts(const TBox& moov);

// UTF-8 with each maximal invalid subsequence (by the Unicode recommendation)
// replaced by U+FFFD.
std::string Utf8WithReplacement(std::span<const std::uint8_t> bytes);
// UTF-16 big-endian to UTF-8; an unpaired surrogate, and an odd last byte,
// become U+FFFD.
std::string Utf8FromUtf16BigEndian(std::span<const std::uint8_t> bytes);

}  // namespace mp4
