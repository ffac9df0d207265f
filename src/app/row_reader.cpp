#include "app/row_reader.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/file_name_metadata.h"
#include "app/m4a_metadata.h"
#include "app/mp3_metadata.h"
#include "app/paths.h"
#include "app/rows.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "platform/stream.h"

namespace app {

namespace {

// A file larger than a track can be is left out before its content is read.
bool TooLargeForATrack(const std::string& path, std::int64_t size, std::vector<std::string>& warnings) {
  if (size <= kLargestTrackSize) return false;
  warnings.push_back(FileWarning(path, "larger than the 2 GB a track can have", "skipped"));
  return true;
}

}  // namespace

TRowReader::TRowReader(const TRowSettings& settings, const std::string& card_root)
    : settings_(settings), card_root_length_(card_root.size()), card_files_(card_root) {}

std::optional<trackdb::TrackRow> TRowReader::ReadRow(const std::string& path, platform::TFileStamp& stamp,
                                                     bool stamp_known, std::vector<std::string>& warnings) {
  if (RowKindOf(path) == TRowKind::rkMp3) {
    const std::shared_ptr<platform::TFileStream> file = card_files_.Open(path, stamp);
    if (TooLargeForATrack(path, file->Size(), warnings)) return std::nullopt;
    return ReadMp3TrackInfo(file, id3v2_, id3v1_, settings_.CodePage, warnings);
  }
  if (settings_.ReadM4a) {
    const std::shared_ptr<platform::TFileStream> file = card_files_.Open(path, stamp);
    if (TooLargeForATrack(path, file->Size(), warnings)) return std::nullopt;
    return ReadM4aFileTrackInfo(*file, settings_.CodePage, warnings);
  }
  // Its content is not read: the file is looked at (once), never opened.
  if (!stamp_known) stamp = card_files_.LookAt(path);
  if (TooLargeForATrack(path, stamp.Size, warnings)) return std::nullopt;
  return ReadM4aTrackInfo(path, stamp.Size, settings_.CodePage);
}

TFileOutcome TRowReader::Read(const std::string& path) {
  TFileOutcome outcome;
  const std::string_view relative = std::string_view(path).substr(std::min(card_root_length_, path.size()));
  try {
    platform::TFileStamp stamp;
    const bool stamp_known = kept_.Count() != 0;
    if (stamp_known) {
      // One look at the entry (no open) decides whether the kept row serves.
      stamp = card_files_.LookAt(path);
      if (const TKeptRow* kept = kept_.Find(relative, stamp)) {
        outcome.Row = kept->Row;
        outcome.Row->Path = path;
        to_keep_.push_back(*kept);
        return outcome;
      }
    }
    outcome.Row = ReadRow(path, stamp, stamp_known, outcome.Warnings);
    if (outcome.Row) {
      // Built in its place. The cache keeps the path below the card's root,
      // not in the row: the row is copied whole (a field added to it later is
      // kept too) while its path is lent out, so the path is not copied.
      trackdb::TrackRow& row = *outcome.Row;
      TKeptRow& kept = to_keep_.emplace_back();
      kept.RelativePath = relative;
      kept.Stamp = stamp;
      std::string path = std::move(row.Path);
      row.Path.clear();
      kept.Row = row;
      row.Path = std::move(path);
      kept.Warned = !outcome.Warnings.empty();
    }
  } catch (const platform::EFOpenError& error) {
    // A skipped file shows why it was skipped, not what its tag said before.
    outcome.Warnings = {FileWarning(path, error.Reason(), "skipped")};
  } catch (const platform::EStreamError& error) {
    outcome.Warnings = {FileWarning(path, error.what(), "skipped")};
  }
  return outcome;
}

}  // namespace app
