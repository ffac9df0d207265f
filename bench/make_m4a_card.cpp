// Writes a deterministic card of .m4a files for the --read-m4a benchmark:
//   make-m4a-card DIR [FILES]
//   make-m4a-card DIR large|hostile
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
  support::M4aTrackLayout track;
  track.duration = std::uint64_t{kFrames} * 1024;
  track.sample_table = support::Stsz(0, kFrames, sizes);
  support::M4aLayout layout;
  layout.tracks = {support::Trak(track)};
  const std::string n = std::to_string(index);
  layout.udta = support::TextItems("Artist " + n, "Title " + n, "Album " + std::to_string(index / 10));
  layout.movie_at_end = index % 2 == 1;
  layout.audio_bytes = audio_bytes;
  return support::BuildM4a(layout);
}

// A movie of 60 MB (a `free` box of that size inside it), which the reader reads whole.
Bytes LargeMovieFile() {
  support::M4aLayout layout;
  layout.udta = support::TextItems("Large", "Movie", "");
  layout.moov_extra = support::Mp4Box("free", Bytes(60u << 20, 'x'));
  return support::BuildM4a(layout);
}

// Sizes and counts that claim far more than the file holds: a movie of 4 GB, a
// sample table and a track run of 2^32 - 1 entries, a 64-bit box of 2^63 bytes.
Bytes HostileFile(int kind) {
  using namespace support;
  switch (kind) {
    case 0: return Concat({Ftyp(), Be32(0xFFFFFFF0u), BytesOf("moov"), Bytes(1000, 0)});
    case 1: {
      M4aTrackLayout track;
      track.sample_table = Mp4FullBox("stsz", 0, 0, Concat({Be32(0), Be32(0xFFFFFFFFu)}));
      M4aLayout layout;
      layout.tracks = {Trak(track)};
      return BuildM4a(layout);
    }
    case 2: {
      M4aLayout layout;
      layout.mvex = Mp4Box("mvex", Trex(1, 1024, 100));
      layout.after = {Moof({Traf({Tfhd(1), Trun(0, 0xFFFFFFFFu)})}), Moof({Traf({Tfhd(1), Trun(0x300, 0xFFFFFFFFu)})})};
      return BuildM4a(layout);
    }
    default: return Concat({Ftyp(), Be32(1), BytesOf("mdat"), Be64(1ull << 63), BuildM4a({})});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make-m4a-card DIR [FILES]\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string mode = argc == 3 ? argv[2] : "";
  if (mode == "large") {
    support::WriteFile(root + "/Large - Movie.m4a", LargeMovieFile());
    return 0;
  }
  if (mode == "hostile") {
    for (int kind = 0; kind < 4; ++kind) support::WriteFile(root + "/Hostile - " + std::to_string(kind) + ".m4a", HostileFile(kind));
    return 0;
  }
  const std::size_t files = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 500;
  for (std::size_t i = 0; i < files; ++i) {
    const std::string folder = i % 2 == 0 ? "/iTunes/Music/" : "/mobile/";
    support::WriteFile(root + folder + "Artist " + std::to_string(i) + " - Song " + std::to_string(i) + ".m4a", M4aFile(i));
  }
  return 0;
}
