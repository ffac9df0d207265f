// Writes a deterministic card of .m4a files for the --read-m4a benchmark:
//   make-m4a-card DIR [FILES]
// FILES (default 500) AAC files of about 200 KB with a tagged movie whose sample
// size table is about 12 KB; half keep the movie before the audio (as written
// for streaming), half after it (as many rippers write it).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/mp4_builder.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"

namespace {

using support::Bytes;

Bytes M4aFile(std::size_t index) {
  // 3000 AAC frames of 1024 samples at 44100 Hz: 69.7 s; about 66 bytes each.
  constexpr std::uint32_t kFrames = 3000;
  std::vector<std::uint32_t> sizes(kFrames);
  std::size_t audio_bytes = 0;
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    sizes[i] = 40 + (i * 37 + static_cast<std::uint32_t>(index)) % 53;
    audio_bytes += sizes[i];
  }
  support::M4aTrackSpec track;
  track.duration = std::uint64_t{kFrames} * 1024;
  track.sample_table = support::Stsz(0, kFrames, sizes);
  support::M4aSpec spec;
  spec.tracks = {support::Trak(track)};
  const std::string n = std::to_string(index);
  spec.udta = support::TextItems("Artist " + n, "Title " + n, "Album " + std::to_string(index / 10));
  spec.movie_at_end = index % 2 == 1;
  spec.audio_bytes = audio_bytes;
  return support::BuildM4a(spec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make-m4a-card DIR [FILES]\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::size_t files = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 500;
  for (std::size_t i = 0; i < files; ++i) {
    const std::string folder = i % 2 == 0 ? "/iTunes/Music/" : "/mobile/";
    support::WriteFile(root + folder + "Artist " + std::to_string(i) + " - Song " + std::to_string(i) + ".m4a", M4aFile(i));
  }
  return 0;
}
