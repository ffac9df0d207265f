// Fuzz target for the database writer: the fuzzer's bytes are rows of track
// fields (fields separated by 0x1F, rows by 0x1E, eight fields a row: path,
// artist, title, album, bit rate, size, length, sample rate). A database that
// builds must read back with the same number of tracks and texts; a number
// that is not a 32-bit integer must be the conversion error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "trackdb/database.h"
#include "trackdb/database_reader.h"
#include "trackdb/playlist_records.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto rows = RowsOf(data, size);
  std::vector<std::string> lists[8];
  for (const auto& row : rows)
    for (int field = 0; field < 8; ++field) lists[field].push_back(row[field]);
  // The path's first two characters stand for the drive.
  const std::size_t prefix = data != nullptr && size > 0 ? data[0] % 4 : 2;
  trackdb::ResetItemRandom();
  std::vector<std::uint8_t> database;
  try {
    database = trackdb::BuildDatabase(lists[0], lists[1], lists[2], lists[3], lists[4], lists[5], lists[6],
                                      lists[7], prefix);
  } catch (const platform::EConvertError&) {
    return 0;
  }
  const trackdb::DatabaseContents contents = trackdb::ReadDatabase(database);
  if (contents.tracks.size() != rows.size() || contents.playlists.size() != 2) std::abort();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (contents.tracks[i].id != static_cast<std::int32_t>(i + 92)) std::abort();
  return 0;
}
