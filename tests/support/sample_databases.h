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

namespace support {

// The found file list and the seven track field lists, one row per track.
struct TrackTable {
  std::vector<std::string> files, artists, titles, albums, bitrates, sizes, lengths, sampleRates;

  void Add(std::string file, std::string artist, std::string title, std::string album,
           std::string bitrate, std::string size, std::string length, std::string sampleRate) {
    files.push_back(std::move(file));
    artists.push_back(std::move(artist));
    titles.push_back(std::move(title));
    albums.push_back(std::move(album));
    bitrates.push_back(std::move(bitrate));
    sizes.push_back(std::move(size));
    lengths.push_back(std::move(length));
    sampleRates.push_back(std::move(sampleRate));
  }
  std::size_t size() const { return files.size(); }
  // The rows as the track records read them.
  trackdb::TrackLists Lists() const {
    return {files, artists, titles, albums, bitrates, sizes, lengths, sampleRates};
  }

  // The database of these rows; the item generator goes on from where it is.
  std::vector<std::uint8_t> Build(std::size_t drivePrefixLength = 2) const {
    return trackdb::BuildDatabase(files, artists, titles, albums, bitrates, sizes, lengths, sampleRates,
                                  drivePrefixLength);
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
  table.Add("E:\\mobile\\Band - Song.mp3", "Band", "Song", "", "128", "3441234", "215", "44100");
  return table;
}

inline std::vector<std::uint8_t> WorkedExampleDatabase() { return WorkedExampleTable().BuildFresh(); }

// No tracks (3082 bytes).
inline std::vector<std::uint8_t> EmptyDatabase() { return TrackTable{}.BuildFresh(); }

}  // namespace support
