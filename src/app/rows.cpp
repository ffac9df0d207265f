#include "app/rows.h"

namespace app {

trackdb::TrackRow NewRow(std::string path, std::string_view artist, std::string_view title, std::string_view album) {
  trackdb::TrackRow row;
  row.Path = std::move(path);
  row.Artist = CutText(artist, trackdb::TrackRow::kMaxTextBytes);
  row.Title = CutText(title, trackdb::TrackRow::kMaxTextBytes);
  row.Album = CutText(album, trackdb::TrackRow::kMaxTextBytes);
  return row;
}

std::string_view CutText(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  // The bytes 10xxxxxx continue a character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace app
