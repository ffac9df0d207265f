#pragma once
// Whole databases built by the writer, for the tests that read them back.
// Header-only: the test executables that use it link the trackdb library.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "trackdb/database.h"
#include "trackdb/playlist_records.h"
#include "trackdb/track_records.h"
#include "trackdb/track_row.h"

namespace support {

// The tracks of a database, one row per track.
struct TrackTable {
  std::vector<trackdb::TrackRow> rows;

  // The figures in the order the database stores them.
  void Add(std::string file, std::string artist, std::string title, std::string album, std::int32_t bitrate,
           std::int32_t size, std::int32_t length, std::int32_t sampleRate) {
    rows.push_back({.Path = std::move(file), .Artist = std::move(artist), .Title = std::move(title),
                    .Album = std::move(album), .Size = size, .Length = length, .Bitrate = bitrate,
                    .SampleRate = sampleRate});
  }
  std::size_t size() const { return rows.size(); }

  // The database of these rows; the item generator goes on from where it is.
  std::vector<std::uint8_t> Build(std::size_t drivePrefixLength = 2) const {
    return trackdb::BuildDatabase(rows, drivePrefixLength);
  }
  // The database of these rows, with the item generator from its starting state.
  std::vector<std::uint8_t> BuildFresh() const {
    trackdb::ResetItemRandom();
    return Build();
  }
};

// The worked example: one track, E:\mobile\Band - Song.mp3 (3762 bytes).
inline TrackTable WorkedExampleTable() {
  TrackTable table;
  table.Add("E:\\mobile\\Band - Song.mp3", "Band", "Song", "", 128, 3441234, 215, 44100);
  return table;
}

inline std::vector<std::uint8_t> WorkedExampleDatabase() { return WorkedExampleTable().BuildFresh(); }

// No tracks (3082 bytes).
inline std::vector<std::uint8_t> EmptyDatabase() { return TrackTable{}.BuildFresh(); }

}  // namespace support
