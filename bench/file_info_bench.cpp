// Speed of the MPEG audio analysis on files: one whose first frame lies behind
// a 1 MB ID3v2 tag (the search starts right after the tag), and a 20 MB file
// without any frame sync (the search reads each byte once, up to its bound of
// TID3FileInfo::kMaxSearchDistance bytes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "id3/file_info.h"
#include "platform/stream.h"
#include "support/mpeg_builder.h"
#include "support/temp_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kTagBodySize = 1 << 20;
constexpr std::int64_t kTaggedStart = kTagBodySize + 10;
constexpr std::size_t kNoSyncSize = 20u << 20;

// A file stream that counts the bytes its reads deliver.
class CountingFileStream : public platform::TFileStream {
 public:
  using platform::TFileStream::TFileStream;
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t got = platform::TFileStream::Read(buffer, count);
    BytesRead += got;
    return got;
  }
  std::int64_t BytesRead = 0;
};

// Bytes that look like compressed data (0xFF included) but never hold a sync:
// a byte after 0xFF always has one of its three highest bits clear.
Bytes NoSyncBytes(std::size_t size) {
  std::mt19937 random(20240501);
  Bytes bytes(size);
  std::uint8_t previous = 0;
  for (auto& byte : bytes) {
    auto value = static_cast<std::uint8_t>(random());
    if (previous == 0xFF) value &= 0xDF;
    byte = value;
    previous = value;
  }
  return bytes;
}

struct Files {
  support::TempFolder folder;
  std::string tagged;
  std::string noSync;
  Bytes noSyncBytes;

  Files() {
    // 10-byte tag header and a 1 MB tag body that holds no sync, then 4 MB of
    // 128 kbit/s frames and a trailer.
    Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    const Bytes body = NoSyncBytes(kTagBodySize);
    tagged.insert(tagged.end(), body.begin(), body.end());
    const Bytes frames = support::BuildFrames(support::MpegHeaderFields{}, (4u << 20) / 417);
    tagged.insert(tagged.end(), frames.begin(), frames.end());
    const Bytes trailer = support::BuildId3v1Trailer({});
    tagged.insert(tagged.end(), trailer.begin(), trailer.end());
    this->tagged = folder / "tagged.mp3";
    support::WriteFile(this->tagged, tagged);

    noSyncBytes = NoSyncBytes(kNoSyncSize);
    noSync = folder / "nosync.mp3";
    support::WriteFile(noSync, noSyncBytes);
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

void Report(benchmark::State& state, std::int64_t bytesPerAnalysis, std::int64_t bytesRead, double lengthSeconds) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytesPerAnalysis);
  state.counters["bytes_read_per_analysis"] = static_cast<double>(bytesRead);
  state.counters["length_s"] = lengthSeconds;
}

// Bytes processed = the bytes the analysis examined (one block and the trailer
// check), so MB/s here is the rate of those few bytes, with the open included.
void BM_FrameBehindOneMegabyteTag(benchmark::State& state) {
  const std::string& path = TheFiles().tagged;
  std::int64_t bytesRead = 0;
  double length = 0;
  for (auto _ : state) {
    CountingFileStream stream(path);
    id3::TID3FileInfo info;
    info.AnalyseStream(stream, kTaggedStart);
    benchmark::DoNotOptimize(info.LengthSeconds());
    bytesRead = stream.BytesRead;
    length = info.LengthSeconds();
    if (info.HeaderPosition() != kTaggedStart) state.SkipWithError("frame not found behind the tag");
  }
  Report(state, bytesRead, bytesRead, length);
}
BENCHMARK(BM_FrameBehindOneMegabyteTag)->Unit(benchmark::kMicrosecond);

void BM_TwentyMegabytesWithoutSync_File(benchmark::State& state) {
  const std::string& path = TheFiles().noSync;
  std::int64_t bytesRead = 0;
  for (auto _ : state) {
    CountingFileStream stream(path);
    id3::TID3FileInfo info;
    info.AnalyseStream(stream, 0);
    benchmark::DoNotOptimize(info.HeaderPosition());
    bytesRead = stream.BytesRead;
    if (info.HeaderPosition() != -1) state.SkipWithError("a sync was found");
  }
  Report(state, static_cast<std::int64_t>(kNoSyncSize), bytesRead, 0);
}
BENCHMARK(BM_TwentyMegabytesWithoutSync_File)->Unit(benchmark::kMillisecond);

// The same bytes from memory: the search alone, without the file system.
void BM_TwentyMegabytesWithoutSync_Memory(benchmark::State& state) {
  platform::TMemoryStream stream;
  stream.WriteBuffer(TheFiles().noSyncBytes.data(), static_cast<std::int64_t>(kNoSyncSize));
  for (auto _ : state) {
    id3::TID3FileInfo info;
    info.AnalyseStream(stream, 0);
    benchmark::DoNotOptimize(info.HeaderPosition());
  }
  Report(state, static_cast<std::int64_t>(kNoSyncSize), id3::TID3FileInfo::kMaxSearchDistance, 0);
}
BENCHMARK(BM_TwentyMegabytesWithoutSync_Memory)->Unit(benchmark::kMillisecond);

}  // namespace
