// Time to build the whole track database for cards of 1,000 and 10,000
// tracks with realistic texts; the complexity report shows the growth.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "trackdb/database.h"
#include "trackdb/playlist_records.h"
#include "trackdb/track_row.h"

namespace {

// Makes trackCount rows cycling six artists and albums by i % 6; album 3 is empty, so every sixth
// path holds two backslashes in a row.
std::vector<trackdb::TrackRow> MakeCard(int trackCount) {
  static const char* const kArtists[] = {"The Rolling Stones", "Björk", "Massive Attack",
                                         "Ludovico Einaudi", "Daft Punk", "Nina Simone"};
  static const char* const kAlbums[] = {"Sticky Fingers", "Homogenic", "Mezzanine", "", "Discovery",
                                        "Pastel Blues"};
  std::vector<trackdb::TrackRow> card;
  for (int i = 0; i < trackCount; ++i) {
    const std::string artist = kArtists[i % 6];
    const std::string title = "Track number " + std::to_string(i) + " (Remastered)";
    // Each field varies with i; for example, i = 4 gives Size 3031676, Length 124, 320 kbit/s (4 %
    // 4 == 0) and 44100 Hz (4 % 5 != 0).
    card.push_back({.Path = "E:\\mobile\\" + artist + "\\" + kAlbums[i % 6] + "\\" + artist + " - " + title + ".mp3",
                    .Artist = artist,
                    .Title = title,
                    .Album = kAlbums[i % 6],
                    .Size = 3000000 + 7919 * i,
                    .Length = 120 + i % 400,
                    .Bitrate = i % 4 == 0 ? 320 : 192,
                    .SampleRate = i % 5 == 0 ? 48000 : 44100});
  }
  return card;
}

void BM_BuildDatabase(benchmark::State& state) {
  // The card is built before the timed loop, so only the reset and the build are measured.
  const std::vector<trackdb::TrackRow> card = MakeCard(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Called before every build inside the timed loop, so each build starts after the same reset
    // and its cost is timed too.
    trackdb::ResetItemRandom();
    const auto database = trackdb::BuildDatabase(card);
    // Keeps the last build's size for the counters below.
    bytes = database.size();
    benchmark::DoNotOptimize(database.data());
  }
  // N is the track count, fitted against linear growth.
  state.SetComplexityN(state.range(0));
  state.counters["db_bytes"] = static_cast<double>(bytes);
  // Throughput counts the last database's size once per iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_BuildDatabase)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
