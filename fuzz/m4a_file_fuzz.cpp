// Fuzz target for the whole .m4a read path of a --read-m4a run: the fuzzer's
// bytes are one .m4a file, read as the driver reads it (the top-level walk, the
// movie box, the fragments, the audio track's figures, the item texts, and the
// row from the file name when the content is broken). The file stays in memory:
// the reader takes its bytes from the same stream that serves a file on the card.
// Every input must give its one row: an error of the content becomes a warning,
// and an in-memory file has no card errors, so any exception is a finding, as
// are a crash, a sanitizer report, a hang and a row that breaks the rules of
// rows (app/rows.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/m4a_metadata.h"
#include "app/rows.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const app::TRowSettings settings{.CodePage = platform::TCodePage::cpWindows1252, .ReadM4a = true};
  platform::TFileStream file("fuzz/Artist - Song.m4a", data, static_cast<std::int64_t>(size));
  std::vector<std::string> warnings;
  const trackdb::TrackRow row = app::ReadM4aFileTrackInfo(file, settings.CodePage, warnings);
  // The row is one the rules allow for an ".m4a" file of this size.
  if (app::BrokenRowRule(row, app::TRowKind::rkM4a, static_cast<std::int64_t>(size), settings) != nullptr ||
      warnings.size() > 1)
    abort();
  // A warning always names the file and gives the default row.
  if (!warnings.empty() && row.Length != app::kUnreadM4aLength) abort();
  return 0;
}
