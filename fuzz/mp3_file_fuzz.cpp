// Fuzz target for the whole MP3 read path: the fuzzer's bytes are one MP3 file,
// read as the driver reads every ".mp3" file (ID3v2 tag with its frames and
// pictures, the MPEG figures, the ID3v1 trailer, the file name as last resort).
// A clear error of the program is fine; a crash, a sanitizer report, a
// programming-error exception or a hang is a finding.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "app/mp3_metadata.h"
#include "id3/id3v1.h"
#include "id3/tag_facade.h"
#include "platform/exceptions.h"

namespace {

// One file per process, rewritten for every input; in memory where the system offers it.
const std::string& FuzzFilePath() {
  static const std::string path = [] {
    std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/sonivar-fuzz-XXXXXX" : "/tmp/sonivar-fuzz-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    std::string mp3 = pattern + " - Song.mp3";
    ::rename(pattern.c_str(), mp3.c_str());
    return mp3;
  }();
  static const bool removed_at_exit = std::atexit([] { ::unlink(path.c_str()); }) == 0;
  (void)removed_at_exit;
  return path;
}

void WriteFuzzFile(const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(FuzzFilePath().c_str(), "wb");
  if (file == nullptr) abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteFuzzFile(data, size);
  id3::TID3v1 id3v1(nullptr);
  id3::TID3v2 id3v2(nullptr);
  app::TTrackFieldLists lists;
  try {
    app::ReadMp3TrackInfo(FuzzFilePath(), id3v2, id3v1, lists);
    if (lists.RowCount() != 1 || lists.SampleRateList.size() != 1) abort();
  } catch (const platform::Exception&) {
  }
  // Every text the facade offers, on whatever the activation left.
  try {
    id3v2.Activate();
  } catch (const platform::Exception&) {
  }
  auto& texts = id3v2.Texts();
  (void)texts.Title();
  (void)texts.Album();
  (void)texts.LeadArtist();
  (void)texts.ContentType();
  (void)texts.Year();
  (void)texts.RecordingTime();
  (void)id3v2.PlayCounter();
  return 0;
}
