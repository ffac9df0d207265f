// Time to read the frames of a tag that holds many frames of one ID (every
// frame needs a fresh component name: TPE1, TPE12, TPE13, ...). The
// complexity report shows that the reading grows linearly with the frame count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "id3/controller.h"
#include "id3/frames.h"
#include "id3/tag_stream.h"
#include "platform/stream.h"

namespace {

// A version 2.3 tag body of `count` frames of the ID, each with a 2-byte body:
//   OFFSET  SIZE  CONTENT
//   0       4     frame ID
//   4       4     size 2, big-endian
//   8       2     flags 0
//   10      2     encoding byte 0 and the text "A"
std::vector<std::uint8_t> TagBody(const std::string& id, std::int64_t count) {
  std::vector<std::uint8_t> body;
  body.reserve(static_cast<std::size_t>(count) * 12);
  for (std::int64_t i = 0; i < count; ++i) {
    body.insert(body.end(), id.begin(), id.end());
    for (int byte : {0, 0, 0, 2, 0, 0, 0, int{'A'}}) body.push_back(static_cast<std::uint8_t>(byte));
  }
  return body;
}

// The 10-byte header of a version 2.3 tag (the frame reader needs its version).
std::vector<std::uint8_t> Header() { return {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}; }

void ReadFrames(benchmark::State& state, const std::string& id) {
  const std::int64_t count = state.range(0);
  platform::TMemoryStream header, body;
  const std::vector<std::uint8_t> header_bytes = Header();
  const std::vector<std::uint8_t> body_bytes = TagBody(id, count);
  header.Write(header_bytes.data(), static_cast<std::int64_t>(header_bytes.size()));
  body.Write(body_bytes.data(), static_cast<std::int64_t>(body_bytes.size()));
  id3::TID3Controller controller;
  for (auto _ : state) {
    controller.BeginTagRead();
    header.SetPosition(0);
    body.SetPosition(0);
    controller.TagStream()->LoadBytes(header, 10);
    controller.Header().ReadSection();
    controller.TagStream()->SetEncodingRules(controller.ReadVersionInEffect(), 1);
    controller.TagStream()->LoadBytes(body, body.Size());
    controller.TagStream()->SetPosition(0);
    controller.Frames().ReadSection();
    controller.EndTagRead();
    if (controller.Frames().Count() != static_cast<std::size_t>(count)) state.SkipWithError("frames lost");
    state.PauseTiming();
    controller.Frames().RemoveAllFrames();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

void BM_ReadFramesOfOneID(benchmark::State& state) { ReadFrames(state, "TPE1"); }
void BM_ReadUnknownFrames(benchmark::State& state) { ReadFrames(state, "XYZW"); }

BENCHMARK(BM_ReadFramesOfOneID)
    ->RangeMultiplier(5)
    ->Range(4000, 500000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ReadUnknownFrames)
    ->RangeMultiplier(5)
    ->Range(4000, 500000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
