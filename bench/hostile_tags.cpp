// Peak memory and time of reading one file whose ID3v2 tag is hostile: a tag of
// millions of empty frames, or single frames whose bodies split into very many
// items. Each file is read by the tag facade (activation, the three texts the
// program reads, deactivation) in a child process of its own, whose peak
// resident set size is reported beside the bound 64 MB + 4 × the tag's bytes.
//
// usage: hostile-tag-bench [EMPTY-FRAME-COUNT...]   (default: 1000000 10000000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "id3/frames.h"
#include "id3/tag_facade.h"
#include "support/mpeg_builder.h"
#include "support/temp_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Emit = std::function<void(const Bytes&)>;

constexpr std::int64_t kMegabyte = 1 << 20;

// A frame of version 2.3: ID, big-endian size, two flag bytes, body.
Bytes Frame23(const std::string& id, const Bytes& body) {
  Bytes frame(id.begin(), id.end());
  const auto size = static_cast<std::uint32_t>(body.size());
  for (int shift : {24, 16, 8, 0}) frame.push_back(static_cast<std::uint8_t>(size >> shift));
  frame.push_back(0);
  frame.push_back(0);
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

struct Case {
  std::string name;
  std::int64_t tagBodySize;
  // Writes the tag body in pieces, so that the file never sits in memory whole.
  std::function<void(const Emit&)> writeBody;
};

Case EmptyFrames(const std::string& id, std::int64_t count) {
  const Bytes frame = Frame23(id, {});
  return {std::to_string(count) + " empty " + id + " frames", count * static_cast<std::int64_t>(frame.size()),
          [frame, count](const Emit& emit) {
            Bytes chunk;
            for (int i = 0; i < 100000; ++i) chunk.insert(chunk.end(), frame.begin(), frame.end());
            for (std::int64_t left = count; left > 0; left -= 100000) {
              if (left < 100000) chunk.resize(static_cast<std::size_t>(left) * frame.size());
              emit(chunk);
            }
          }};
}

// One frame whose body is the encoding byte and then `size` copies of a byte.
// The bytes are made only while the file is written: the process that forks
// the readers stays small, so that their peak sizes are their own.
Case OneBigFrame(const std::string& name, const std::string& id, std::uint8_t encoding, std::uint8_t fill,
                 std::int64_t size) {
  return {name, 10 + size + 1, [id, encoding, fill, size](const Emit& emit) {
            Bytes body(static_cast<std::size_t>(size) + 1, fill);
            body[0] = encoding;
            emit(Frame23(id, body));
          }};
}

void WriteCaseFile(const std::string& path, const Case& c) {
  std::ofstream out(path, std::ios::binary);
  const auto size = static_cast<std::uint32_t>(c.tagBodySize);
  const Bytes header = {'I',
                        'D',
                        '3',
                        3,
                        0,
                        0,
                        static_cast<std::uint8_t>((size >> 21) & 0x7F),
                        static_cast<std::uint8_t>((size >> 14) & 0x7F),
                        static_cast<std::uint8_t>((size >> 7) & 0x7F),
                        static_cast<std::uint8_t>(size & 0x7F)};
  const Emit emit = [&](const Bytes& bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  emit(header);
  c.writeBody(emit);
  emit(support::BuildFrames(support::MpegHeaderFields{}, 100));
}

struct Figures {
  double seconds = 0;
  double peakMegabytes = 0;
  std::uint64_t frames = 0;
};

// Reads the file in a child process and returns its figures.
Figures MeasureInChild(const std::string& path) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(2);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    {
      id3::TID3v2 tag;
      tag.SetFileName(path);
      tag.Activate();
      figures.frames = tag.Frames().Count();
      const bool any = !tag.Texts().LeadArtist().Items().empty() || !tag.Texts().Title().empty() ||
                       !tag.Texts().Album().empty();
      (void)any;
      tag.Deactivate();
    }
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    figures.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (write(pipeEnds[1], &figures, sizeof figures) != sizeof figures) _exit(3);
    _exit(0);
  }
  close(pipeEnds[1]);
  Figures figures;
  if (read(pipeEnds[0], &figures, sizeof figures) != sizeof figures) figures.seconds = -1;
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::int64_t> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoll(argv[i]));
  if (counts.empty()) counts = {1000000, 10000000};

  std::vector<Case> cases;
  for (std::int64_t count : counts) cases.push_back(EmptyFrames("TXXX", count));
  cases.push_back(EmptyFrames("TPE1", counts.front()));
  cases.push_back(EmptyFrames("XYZW", counts.front()));
  cases.push_back(OneBigFrame("one TPE1 of 10 MB of '/'", "TPE1", 0, '/', 10 * kMegabyte));
  cases.push_back(OneBigFrame("one IPLS of 10 MB of zero bytes", "IPLS", 0, 0, 10 * kMegabyte));
  cases.push_back(OneBigFrame("one TIT2 of 10 MB of UTF-16 units", "TIT2", 1, 0x41, 10 * kMegabyte));

  support::TempFolder folder;
  std::printf("%-36s %12s %10s %10s %12s %12s\n", "tag", "tag bytes", "frames", "seconds", "peak MB",
              "bound MB");
  for (const Case& c : cases) {
    const std::string path = folder / "hostile.mp3";
    WriteCaseFile(path, c);
    const Figures figures = MeasureInChild(path);
    const double bound = 64.0 + 4.0 * static_cast<double>(c.tagBodySize + 10) / static_cast<double>(kMegabyte);
    std::printf("%-36s %12lld %10llu %10.2f %12.1f %12.1f%s\n", c.name.c_str(),
                static_cast<long long>(c.tagBodySize + 10), static_cast<unsigned long long>(figures.frames),
                figures.seconds, figures.peakMegabytes, bound, figures.peakMegabytes > bound ? "  OVER" : "");
    std::fflush(stdout);
    std::remove(path.c_str());
  }
  return 0;
}
