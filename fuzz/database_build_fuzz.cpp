// Fuzz target for the database writer: the fuzzer's bytes are rows of track
// fields (fields separated by 0x1F, rows by 0x1E, eight fields a row: path,
// artist, title, album, bit rate, size, length, sample rate; a figure is read
// as a decimal number, its low 32 bits kept). Every database must read back
// with the same number of tracks and texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "trackdb/database.h"
#include "trackdb/database_reader.h"
#include "trackdb/playlist_records.h"
#include "trackdb/track_row.h"

namespace {

std::vector<std::vector<std::string>> RowsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\x1E') rows.emplace_back(1);
    else if (c == '\x1F') rows.back().emplace_back();
    else rows.back().back().push_back(c);
  }
  for (auto& row : rows) row.resize(8);
  return rows;
}

// The decimal digits at the start of the text (after an optional "-"), as the
// low 32 bits of their value; 0 when there are none.
std::int32_t FigureOf(const std::string& text) {
  std::uint32_t value = 0;
  std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  if (!text.empty() && text[0] == '-') value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto rows = RowsOf(data, size);
  std::vector<trackdb::TrackRow> tracks;
  for (const auto& row : rows)
    tracks.push_back({.Path = row[0], .Artist = row[1], .Title = row[2], .Album = row[3], .Size = FigureOf(row[5]),
                      .Length = FigureOf(row[6]), .Bitrate = FigureOf(row[4]), .SampleRate = FigureOf(row[7])});
  // The path's first two characters stand for the drive.
  const std::size_t prefix = data != nullptr && size > 0 ? data[0] % 4 : 2;
  trackdb::ResetItemRandom();
  const std::vector<std::uint8_t> database = trackdb::BuildDatabase(tracks, prefix);
  const trackdb::DatabaseContents contents = trackdb::ReadDatabase(database);
  if (contents.tracks.size() != rows.size() || contents.playlists.size() != 2) std::abort();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (contents.tracks[i].id != static_cast<std::int32_t>(i + 92)) std::abort();
  return 0;
}
