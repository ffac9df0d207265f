/*
 * Builds the seven parallel field lists one row at a time, cutting the three texts to
 * kMaxTextBytes, and trims every list back to a row count.
 */
#include "app/track_lists.h"

namespace app {

void TTrackFieldLists::AppendRow(const std::string& artist, const std::string& title,
                                 const std::string& album, const std::string& length,
                                 const std::string& size, const std::string& bitrate,
                                 const std::string& sample_rate) {
  ArtistList.emplace_back(CutText(artist, kMaxTextBytes));
  TitleList.emplace_back(CutText(title, kMaxTextBytes));
  AlbumList.emplace_back(CutText(album, kMaxTextBytes));
  LengthList.push_back(length);
  SizeList.push_back(size);
  BitrateList.push_back(bitrate);
  SampleRateList.push_back(sample_rate);
}

void TTrackFieldLists::DropRowsFrom(std::size_t count) {
  // Each list is trimmed on its own; one already at or under `count` stays as it is.
  for (TStringList* list : {&ArtistList, &TitleList, &AlbumList, &LengthList, &SizeList, &BitrateList, &SampleRateList})
    if (list->size() > count) list->resize(count);
}

std::string_view CutText(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // For "abcdéf" and max_bytes 5, byte 5 continues "é", so the cut steps back to 4 and "abcd" is
  // returned.
  std::size_t cut = max_bytes;
  // The bytes 10xxxxxx continue a character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace app
