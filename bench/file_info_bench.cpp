// Speed of the MPEG audio analysis on files: one whose first frame lies behind
// a 1 MB ID3v2 tag (the search starts right after the tag), a 20 MB file
// without any frame sync (the search reads each byte once, up to its bound of
// TID3FileInfo::kMaxSearchDistance bytes), and two files of 4 MB of frames
// without a VBR header, one at a constant rate and one whose rate changes after
// a quiet start. A file without a VBR header costs the bytes up to 8 KB after
// its first frame and a request at half and at three quarters of its audio;
// one found to be VBR, its whole audio in large requests. Each prints the bytes
// the analysis was given (read, or lent from the file stream's head) and the
// requests that reached the system.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <span>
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

// A file stream that counts the bytes its reads deliver and the bytes of its
// head it lends to be looked at in place.
class CountingFileStream : public platform::TFileStream {
 public:
  using platform::TFileStream::TFileStream;
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t got = platform::TFileStream::Read(buffer, count);
    BytesRead += got;
    return got;
  }
  std::span<const std::uint8_t> BytesInMemory(std::int64_t count) override {
    const std::span<const std::uint8_t> held = platform::TFileStream::BytesInMemory(count);
    BytesRead += static_cast<std::int64_t>(held.size());
    return held;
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

// MPEG-1 Layer III at 44100 Hz and `bitrateIndex`.
support::MpegHeaderFields Layer3At(std::uint8_t bitrateIndex) {
  support::MpegHeaderFields fields;
  fields.BitrateIndex = bitrateIndex;
  return fields;
}

void Append(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

constexpr std::size_t kFramesSize = 4u << 20;

struct Files {
  support::TempFolder folder;
  std::string tagged;
  std::string noSync;
  Bytes noSyncBytes;
  std::string constantRate;
  std::string variableRate;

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

    // 4 MB at 128 kbit/s with a trailer; the same after 20 s at 32 kbit/s.
    Bytes constant = support::BuildFrames(Layer3At(9), kFramesSize / 417);
    Append(constant, trailer);
    constantRate = folder / "constant.mp3";
    support::WriteFile(constantRate, constant);
    Bytes variable = support::BuildFrames(Layer3At(1), 766);
    Append(variable, support::BuildFrames(Layer3At(9), (kFramesSize - variable.size()) / 417));
    Append(variable, trailer);
    variableRate = folder / "variable.mp3";
    support::WriteFile(variableRate, variable);
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

void Report(benchmark::State& state, std::int64_t bytesPerAnalysis, std::int64_t bytesRead, double lengthSeconds,
            std::int64_t requests = -1) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytesPerAnalysis);
  state.counters["bytes_read_per_analysis"] = static_cast<double>(bytesRead);
  state.counters["length_s"] = lengthSeconds;
  if (requests >= 0) state.counters["requests_per_analysis"] = static_cast<double>(requests);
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

// The analysis of a file of frames without a VBR header, from its start.
void AnalyseFramesWithoutHeader(benchmark::State& state, const std::string& path, std::int32_t expectedLength) {
  std::int64_t bytesRead = 0;
  std::int64_t requests = 0;
  double length = 0;
  for (auto _ : state) {
    CountingFileStream stream(path);
    id3::TID3FileInfo info;
    info.AnalyseStream(stream, 0);
    benchmark::DoNotOptimize(info.LengthSeconds());
    bytesRead = stream.BytesRead;
    requests = stream.ReadCalls();
    length = info.LengthSeconds();
    if (info.LengthSeconds() != expectedLength) state.SkipWithError("unexpected length");
  }
  Report(state, bytesRead, bytesRead, length, requests);
}

// 262 s at 128 kbit/s: the first frame's rate stands, after the look at the
// frames that follow it and at half and three quarters of the audio.
void BM_ConstantRateWithoutHeader(benchmark::State& state) {
  AnalyseFramesWithoutHeader(state, TheFiles().constantRate, 262);
}
BENCHMARK(BM_ConstantRateWithoutHeader)->Unit(benchmark::kMicrosecond);

// 20 s at 32 kbit/s, then 128 kbit/s: 278 s, found by the look at half the
// audio; every frame is counted (the first frame's rate would give 1,049 s).
void BM_VariableRateWithoutHeader(benchmark::State& state) {
  AnalyseFramesWithoutHeader(state, TheFiles().variableRate, 278);
}
BENCHMARK(BM_VariableRateWithoutHeader)->Unit(benchmark::kMillisecond);

}  // namespace
