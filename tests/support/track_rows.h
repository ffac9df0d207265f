#pragma once
// One row of the seven track field lists as a test expects it, and the database
// that a card's expected rows give.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/card_builder.h"
#include "trackdb/database.h"
#include "trackdb/playlist_records.h"

namespace support {

struct TrackRow {
  std::string artist, title, album, length, size, bitrate, sample_rate;
  friend bool operator==(const TrackRow&, const TrackRow&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TrackRow& r) {
    return out << '{' << r.artist << '|' << r.title << '|' << r.album << '|' << r.length << '|' << r.size << '|'
               << r.bitrate << '|' << r.sample_rate << '}';
  }
};

// The database of `files` (in the order of the listing) with the rows expected
// of them; a file without an expected row fails the test.
inline Bytes DatabaseOfRows(const TempCard& card, const std::vector<std::string>& files,
                            const std::map<std::string, TrackRow>& expected) {
  std::vector<std::string> lists[7];
  for (const std::string& file : files) {
    EXPECT_EQ(expected.count(file), 1u) << file;
    if (expected.count(file) == 0) continue;
    const TrackRow& row = expected.at(file);
    for (auto [list, value] : {std::pair{0, row.artist}, {1, row.title}, {2, row.album}, {3, row.bitrate},
                               {4, row.size}, {5, row.length}, {6, row.sample_rate}})
      lists[list].push_back(value);
  }
  trackdb::ResetItemRandom();
  return trackdb::BuildDatabase(files, lists[0], lists[1], lists[2], lists[3], lists[4], lists[5], lists[6],
                                card.Root().size());
}

}  // namespace support
