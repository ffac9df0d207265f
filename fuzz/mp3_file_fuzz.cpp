// Fuzz target for the whole MP3 read path: the fuzzer's bytes are one MP3 file,
// read as the driver reads every ".mp3" file (ID3v2 tag with its frames and
// pictures, the MPEG figures, the ID3v1 trailer, the file name as last resort).
// The file stays in memory: the readers take their bytes from the same stream
// that serves a file on the card, and nothing touches the disk.
// Every input must give its one row: no error of a file's content may leave
// the read. A crash, a sanitizer report, an exception or a hang is a finding.
// So is a row that breaks the rules of rows (app/rows.h), and a tag that the
// plain-tag reader takes and reads otherwise than the frame reader does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/mp3_metadata.h"
#include "app/rows.h"
#include "id3/id3v1.h"
#include "id3/plain_tag.h"
#include "id3/tag_error.h"
#include "id3/tag_facade.h"
#include "platform/stream.h"

namespace {
constexpr platform::TCodePage kCodePage = platform::TCodePage::cpWindows1252;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = std::make_shared<platform::TFileStream>("fuzz/Artist - Song.mp3", data,
                                                      static_cast<std::int64_t>(size));
  id3::TID3v1 id3v1(nullptr);
  id3::TID3v2 id3v2(nullptr);
  std::vector<std::string> warnings;
  const trackdb::TrackRow row =
      app::ReadMp3TrackInfo(file, id3v2, id3v1, kCodePage, warnings);
  // The row is one the rules allow for an ".mp3" file of this size.
  if (app::BrokenRowRule(row, app::TRowKind::rkMp3, static_cast<std::int64_t>(size), {.CodePage = kCodePage}) != nullptr)
    abort();

  // Every text the facade offers, on whatever an activation on the same bytes gives.
  bool activated = true;
  id3v2.SetCodePage(kCodePage);
  try {
    id3v2.SetFileStream(file);
    id3v2.Activate();
  } catch (const id3::EID3Error&) {
    activated = false;
  }
  auto& texts = id3v2.Texts();
  if (const auto plain = id3::ReadPlainTag({data, size}, static_cast<std::int64_t>(size), kCodePage)) {
    const auto& artists = texts.LeadArtist();
    const std::string artist = artists.Count() == 0 ? std::string() : artists[0];
    if (!activated || plain->HasTag != id3v2.Header().HasTag() || plain->LeadArtist != artist ||
        plain->Title != texts.Title() || plain->Album != texts.Album())
      abort();
  }
  (void)texts.Title();
  (void)texts.Album();
  (void)texts.LeadArtist();
  (void)texts.ContentType();
  (void)texts.Year();
  (void)texts.RecordingTime();
  (void)id3v2.PlayCounter();
  return 0;
}
