#pragma once
// The row a test expects of a file (its texts and typed figures, in the order
// length, size, bit rate, sample rate), and the database that a card's
// expected rows give.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/card_builder.h"
#include "trackdb/database.h"
#include "trackdb/playlist_records.h"
#include "trackdb/track_row.h"

namespace support {

struct TrackRow {
  std::string artist, title, album;
  std::int64_t length = 0, size = 0, bitrate = 0, sample_rate = 0;
  friend bool operator==(const TrackRow&, const TrackRow&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TrackRow& r) {
    return out << '{' << r.artist << '|' << r.title << '|' << r.album << '|' << r.length << '|' << r.size << '|'
               << r.bitrate << '|' << r.sample_rate << '}';
  }

  // The writer's row of the file at `path` with these texts and figures.
  trackdb::TrackRow Of(const std::string& path) const {
    return {.Path = path, .Artist = artist, .Title = title, .Album = album,
            .Size = static_cast<std::int32_t>(size), .Length = static_cast<std::int32_t>(length),
            .Bitrate = static_cast<std::int32_t>(bitrate), .SampleRate = static_cast<std::int32_t>(sample_rate)};
  }
};

// The expected row of what a row builder returned, its path aside.
inline TrackRow ExpectedOf(const trackdb::TrackRow& row) {
  return {row.Artist, row.Title, row.Album, row.Length, row.Size, row.Bitrate, row.SampleRate};
}

// The database of `files` (in the order of the listing) with the rows expected
// of them; a file without an expected row fails the test.
inline Bytes DatabaseOfRows(const TempCard& card, const std::vector<std::string>& files,
                            const std::map<std::string, TrackRow>& expected) {
  std::vector<trackdb::TrackRow> rows;
  for (const std::string& file : files) {
    EXPECT_EQ(expected.count(file), 1u) << file;
    if (expected.count(file) != 0) rows.push_back(expected.at(file).Of(file));
  }
  trackdb::ResetItemRandom();
  return trackdb::BuildDatabase(rows, card.Root().size());
}

}  // namespace support
