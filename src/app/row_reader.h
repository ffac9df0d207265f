#pragma once
// The reader of rows: what reading a listed music file needs for the whole run
// (the MP3 path's two tag readers, the settings that shape rows, the card's
// real root), answering per file its row or its skip, each with its warnings.
#include <optional>
#include <string>
#include <vector>

#include "app/row_cache.h"
#include "app/rows.h"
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
  //
  // A file whose path below the card's root, size and modification time match
  // a row of the kept rows (UseKeptRows) takes that row without being opened.
  TFileOutcome Read(const std::string& path);

  const TRowSettings& Settings() const { return settings_; }
  // The card root with every link resolved; empty when it has none.
  const std::string& CardRealRoot() const { return card_files_.RealRoot(); }

  // The rows an earlier run kept, for the files that did not change since.
  void UseKeptRows(TKeptRows kept) { kept_ = std::move(kept); }
  // Room for the rows of `count` files, to be read next.
  void ExpectFiles(std::size_t count) { to_keep_.reserve(count); }
  // The row of every file Read gave one, with the size and time it was read
  // at and whether it gave a warning: what the next run may keep.
  const std::vector<TKeptRow>& RowsToKeep() const { return to_keep_; }

 private:
  // `stamp` gets the size and time the file is read at; when `stamp_known`,
  // it holds them already from a look at the entry.
  std::optional<trackdb::TrackRow> ReadRow(const std::string& path, platform::TFileStamp& stamp, bool stamp_known,
                                           std::vector<std::string>& warnings);

  TRowSettings settings_;
  std::size_t card_root_length_;
  platform::TCardFiles card_files_;
  TKeptRows kept_;
  std::vector<TKeptRow> to_keep_;
  // The two readers serve every MP3 file in turn.
  id3::TID3v1 id3v1_{nullptr};
  id3::TID3v2 id3v2_{nullptr};
};

}  // namespace app
