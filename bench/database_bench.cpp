// Time to build the whole track database for cards of 1,000 and 10,000
// tracks with realistic texts; the complexity report shows the growth.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "trackdb/database.h"
#include "trackdb/playlist_records.h"

namespace {

struct Card {
  std::vector<std::string> files, artists, titles, albums, bitrates, sizes, lengths, sampleRates;
};

Card MakeCard(int trackCount) {
  static const char* const kArtists[] = {"The Rolling Stones", "Björk", "Massive Attack",
                                         "Ludovico Einaudi", "Daft Punk", "Nina Simone"};
  static const char* const kAlbums[] = {"Sticky Fingers", "Homogenic", "Mezzanine", "", "Discovery",
                                        "Pastel Blues"};
  Card card;
  for (int i = 0; i < trackCount; ++i) {
    const std::string artist = kArtists[i % 6];
    const std::string title = "Track number " + std::to_string(i) + " (Remastered)";
    card.files.push_back("E:\\mobile\\" + artist + "\\" + kAlbums[i % 6] + "\\" + artist + " - " +
                         title + ".mp3");
    card.artists.push_back(artist);
    card.titles.push_back(title);
    card.albums.push_back(kAlbums[i % 6]);
    card.bitrates.push_back(i % 4 == 0 ? "320" : "192");
    card.sizes.push_back(std::to_string(3000000 + 7919 * i));
    card.lengths.push_back(std::to_string(120 + i % 400));
    card.sampleRates.push_back(i % 5 == 0 ? "48000" : "44100");
  }
  return card;
}

void BM_BuildDatabase(benchmark::State& state) {
  const Card card = MakeCard(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    trackdb::ResetItemRandom();
    const auto database =
        trackdb::BuildDatabase(card.files, card.artists, card.titles, card.albums, card.bitrates,
                               card.sizes, card.lengths, card.sampleRates);
    bytes = database.size();
    benchmark::DoNotOptimize(database.data());
  }
  state.SetComplexityN(state.range(0));
  state.counters["db_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_BuildDatabase)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
