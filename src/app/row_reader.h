#pragma once
// The reader of rows: what reading a listed music file needs for the whole run
// (the MP3 path's two tag readers, the settings that shape rows, the card's
// real root), answering per file its row or its skip, each with its warnings.
#include <optional>
#include <string>
#include <vector>

#include "id3/id3v1.h"
#include "id3/tag_facade.h"
#include "platform/card_files.h"
#include "platform/code_page.h"
#include "trackdb/track_row.h"

namespace app {

// What reading one listed file gave.
struct TFileOutcome {
  std::optional<trackdb::TrackRow> Row;  // none: the file is left out
  std::vector<std::string> Warnings;     // the lines to show, in order
};

// The settings of a run that shape its rows.
struct TRowSettings {
  platform::TCodePage CodePage = platform::TCodePage::cpWindows1252;
  bool ReadM4a = false;  // read the tags and the audio track of ".m4a" files
};

class TRowReader {
 public:
  // `card_root`: the card's root prefix ("" for "/"); no file outside the card
  // is read, even through a folder swapped for a link after the listing.
  TRowReader(const TRowSettings& settings, const std::string& card_root);

  // The row of the music file at `path`. A file that cannot be opened or read
  // (gone, not a regular file, a link that leads outside the card), or that is
  // larger than a track can be, is left out with a warning, before any byte of
  // it is read where that is what decides; its tag is not what failed. A broken
  // tag is not such an error: its file gets a row and the warning. Other errors
  // end the run and are raised.
  TFileOutcome Read(const std::string& path);

  const TRowSettings& Settings() const { return settings_; }

 private:
  std::optional<trackdb::TrackRow> ReadRow(const std::string& path, std::vector<std::string>& warnings);

  TRowSettings settings_;
  platform::TCardFiles card_files_;
  // The two readers serve every MP3 file in turn.
  id3::TID3v1 id3v1_{nullptr};
  id3::TID3v2 id3v2_{nullptr};
};

}  // namespace app
