#include "app/rows.h"

#include "platform/utf8.h"

namespace app {

trackdb::TrackRow NewRow(std::string path, std::string_view artist, std::string_view title, std::string_view album) {
  trackdb::TrackRow row;
  row.Path = std::move(path);
  row.Artist = CutText(artist, trackdb::TrackRow::kMaxTextBytes);
  row.Title = CutText(title, trackdb::TrackRow::kMaxTextBytes);
  row.Album = CutText(album, trackdb::TrackRow::kMaxTextBytes);
  return row;
}

namespace {

void SetTextOfBytes(std::string& field, std::string_view bytes, platform::TCodePage code_page) {
  // Valid UTF-8, the usual case, is taken as it is: no converted copy.
  if (platform::IsValidUtf8(bytes)) {
    field.assign(CutText(bytes, trackdb::TrackRow::kMaxTextBytes));
    return;
  }
  const std::string text = platform::TextFromBytes(bytes, code_page);
  field.assign(CutText(text, trackdb::TrackRow::kMaxTextBytes));
}

}  // namespace

trackdb::TrackRow NewRowOfBytes(std::string path, std::string_view artist, std::string_view title,
                                std::string_view album, platform::TCodePage code_page) {
  trackdb::TrackRow row;
  row.Path = std::move(path);
  SetTextOfBytes(row.Artist, artist, code_page);
  SetTextOfBytes(row.Title, title, code_page);
  SetTextOfBytes(row.Album, album, code_page);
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
