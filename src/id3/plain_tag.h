#pragma once
// The texts a track row takes from an ID3v2 tag (the first lead artist, the
// title, the album), read straight from the tag's bytes when the tag is plain:
// the common tag of ripped and tagged files, without tag-wide
// unsynchronisation, an extended header or frames that are compressed,
// encrypted, unsynchronised or flagged with extra header fields, whose
// artist, title and album frames carry a valid text encoding, and which lies
// whole in the bytes at hand. For such a tag the frame reader (TID3v2) gives
// exactly these texts, without warnings; every other tag is left to it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/code_page.h"

namespace id3 {

struct TPlainTag {
  // False when the bytes do not start with "ID3": there is no tag, and the
  // texts are empty.
  bool HasTag = false;
  // Where the audio is looked for: after the tag as its header declares it, or 0.
  std::int64_t AudioStart = 0;
  // 8-bit texts as TID3v2's Texts() gives them: the bytes of an ISO-8859-1
  // text as stored, UTF-8 for a Unicode one. The artist is the first item of
  // the lead artist list.
  std::string LeadArtist;
  std::string Title;
  std::string Album;
};

// The texts of the tag at the start of a file of `file_size` bytes whose first
// bytes are `head`, or nothing when the tag is not plain or does not lie whole
// in `head`. ISO-8859-1 bytes stay as they are; UTF-8 texts that are not valid
// UTF-8 are read in `code_page`, as the frame reader reads them.
std::optional<TPlainTag> ReadPlainTag(std::span<const std::uint8_t> head, std::int64_t file_size,
                                      platform::TCodePage code_page);

}  // namespace id3
