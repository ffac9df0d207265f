#include "app/driver.h"

#include <chrono>
#include <memory>

#include "app/discovery.h"
#include "app/file_name_metadata.h"
#include "app/m4a_metadata.h"
#include "app/mp3_metadata.h"
#include "app/paths.h"
#include "id3/id3v1.h"
#include "id3/tag_facade.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "platform/stream.h"
#include "platform/str_to_int.h"
#include "trackdb/database.h"

namespace app {

const char* const kBanner = "Sonivar Zazi " SONIVAR_VERSION " - track database builder for portable players";

namespace {

void Print(const std::string& text) { platform::ConsoleWriteLine(text); }

// A line the user must see before the next stage starts: the output so far is sent.
void PrintStage(const std::string& text) {
  platform::ConsoleWriteLine(text);
  platform::ConsoleFlush();
}

// One row for the file; the warnings to show, if any. A file whose tag cannot
// be read still gets its row; the user hears why.
std::vector<std::string> ReadTrackInfo(const std::string& path, const std::string& card_real_root, bool read_m4a,
                                       id3::TID3v2& id3v2, id3::TID3v1& id3v1, TTrackFieldLists& lists) {
  const std::string extension = ExtensionOf(path);
  if (extension == ".mp3")
    return ReadMp3TrackInfo(std::make_shared<platform::TFileStream>(path, card_real_root), id3v2, id3v1, lists);
  if (extension == ".m4a" && read_m4a) {
    platform::TFileStream file(path, card_real_root);
    std::string warning = ReadM4aFileTrackInfo(file, lists);
    if (warning.empty()) return {};
    return {std::move(warning)};
  }
  if (extension == ".m4a") ReadM4aTrackInfo(path, lists);
  return {};
}

}  // namespace

void TProgram::OpenDatabaseFolder() {
  // A folder that cannot be made shows up as the error of the database write; a
  // linked folder or database ends the run here, before anything is written.
  database_ = std::make_unique<platform::TCardFile>(
      drive_prefix_, std::vector<std::string>{"iTunes", "iTunes_Control", "iTunes"}, "iTunesDB");
}

void TProgram::CheckCardFolder() const {
  const std::string root = drive_prefix_.empty() ? "/" : drive_prefix_;
  int error = 0;
  switch (platform::PathKindOf(root, error)) {
    case platform::TPathKind::pkFolder: return;
    case platform::TPathKind::pkMissing: throw platform::Exception("Card folder \"" + root + "\" does not exist");
    case platform::TPathKind::pkOther: throw platform::Exception("Card folder \"" + root + "\" is not a folder");
    case platform::TPathKind::pkUnknown:
      throw platform::Exception("Card folder \"" + root + "\": " + platform::SystemErrorText(error));
  }
}

void TProgram::Run() {
  // A card that is not there is refused before anything is searched or printed.
  CheckCardFolder();
  Print(kBanner);
  PrintStage("Searching for files...");
  // The two readers serve every MP3 file in turn, for the whole run.
  id3::TID3v1 id3v1(nullptr);
  id3::TID3v2 id3v2(nullptr);
  TStringList warnings;
  const TStringList file_list = DiscoverMusicFiles(drive_prefix_, &warnings);
  for (const std::string& warning : warnings) platform::ConsoleWriteError(warning);

  Print("");
  Print("Files found:");
  for (const std::string& path : file_list) Print(platform::PathToText(path));

  OpenDatabaseFolder();

  PrintStage("Reading files' info...");
  TTrackFieldLists lists;
  // The files that got a row, parallel to the lists: the database is built from these.
  TStringList read_files;
  read_files.reserve(file_list.size());
  // Links of the card may lead to its files only.
  int unresolved = 0;
  const std::string card_real_root = platform::RealPathOf(drive_prefix_, unresolved).value_or(std::string());
  std::size_t database_size = trackdb::EmptyDatabaseSize();
  const std::string found = std::to_string(file_list.size());
  // The progress line moves every 25 files, and after any file when a quarter
  // of a second has passed, so a slow file never looks like a hang.
  using Clock = std::chrono::steady_clock;
  Clock::time_point progress_shown{};
  std::size_t done = 0;
  for (const std::string& path : file_list) {
    if (show_progress_ && (done % 25 == 0 || Clock::now() - progress_shown >= std::chrono::milliseconds(250))) {
      platform::ConsoleShowProgress("Reading files: " + std::to_string(done) + " of " + found);
      progress_shown = Clock::now();
    }
    ++done;
    file_being_read_ = path;
    const std::size_t rows = lists.RowCount();
    // A file that cannot be opened or read is left out with a warning; its
    // tag is not what failed, so it gets no row.
    std::vector<std::string> file_warnings;
    bool skipped = false;
    try {
      file_warnings = ReadTrackInfo(path, card_real_root, read_m4a_, id3v2, id3v1, lists);
    } catch (const platform::EFOpenError& error) {
      file_warnings = {FileWarning(path, error.Reason(), "skipped")};
      skipped = true;
    } catch (const platform::EStreamError& error) {
      file_warnings = {FileWarning(path, error.what(), "skipped")};
      skipped = true;
    }
    // A track's size is a signed 32-bit field of the database: a larger file (a
    // film named like a song) is left out instead of failing the whole database.
    if (!skipped && lists.RowCount() > rows && !platform::TryStrToInt(lists.SizeList.back())) {
      file_warnings = {FileWarning(path, "larger than the 2 GB a track can have", "skipped")};
      skipped = true;
    }
    if (!file_warnings.empty() && show_progress_) platform::ConsoleClearProgress();
    for (const std::string& warning : file_warnings) platform::ConsoleWriteError(warning);
    file_being_read_.clear();
    if (skipped || lists.RowCount() == rows) {
      lists.DropRowsFrom(rows);
      continue;
    }
    read_files.push_back(path);
    // Too large a database is known before the rest of the card is read.
    database_size += trackdb::TrackShareOfDatabase(lists.ArtistList.back(), lists.TitleList.back(),
                                                   lists.AlbumList.back(), path, drive_prefix_.size());
    trackdb::CheckDatabaseSize(database_size);
  }
  if (show_progress_) platform::ConsoleClearProgress();

  // Output that cannot be written ends the run here, before the database.
  PrintStage("Writing iTunesDB...");
  const auto database = trackdb::BuildDatabase(read_files, lists.ArtistList, lists.TitleList, lists.AlbumList,
                                               lists.BitrateList, lists.SizeList, lists.LengthList,
                                               lists.SampleRateList, drive_prefix_.size());
  // Temporary files of interrupted runs go first (they may be what fills the
  // card); one younger than an hour may belong to a run still writing.
  database_->RemoveLeftoverTemporaryFiles(std::chrono::hours(1));
  database_->ReplaceContents(database);

  Print("Complete! Total: " + std::to_string(read_files.size()) + " files.");
  Print("Thank You for using Sonivar Zazi!");
  PrintStage("Press ENTER to exit.");
  platform::ConsoleWaitForLine();
}

}  // namespace app
