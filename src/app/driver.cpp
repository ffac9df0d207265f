#include "app/driver.h"

#include <chrono>
#include <memory>
#include <utility>

#include "app/card_settings.h"
#include "app/discovery.h"
#include "app/paths.h"
#include "app/row_cache.h"
#include "app/row_reader.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "trackdb/database.h"

namespace app {

const char* const kBanner = "Sonivar Zazi " SONIVAR_VERSION " - track database builder for portable players";

namespace {

void Print(std::string_view text) { platform::ConsoleWriteLine(text); }

// A line the user must see before the next stage starts: the output so far is sent.
void PrintStage(const std::string& text) {
  platform::ConsoleWriteLine(text);
  platform::ConsoleFlush();
}

// "Reading files: n of m" on standard error: it moves every 25 files, and
// after any file when a quarter of a second has passed, so a slow file never
// looks like a hang.
class TProgressLine {
 public:
  TProgressLine(bool shown, std::size_t total) : shown_(shown), total_(std::to_string(total)) {}
  ~TProgressLine() {
    if (shown_) platform::ConsoleClearProgress();
  }
  TProgressLine(const TProgressLine&) = delete;
  TProgressLine& operator=(const TProgressLine&) = delete;

  // Before the file at `done` (counted from 0) is read.
  void Before(std::size_t done) {
    if (!shown_ || (done % 25 != 0 && Clock::now() - shown_at_ < std::chrono::milliseconds(250))) return;
    platform::ConsoleShowProgress("Reading files: " + std::to_string(done) + " of " + total_);
    shown_at_ = Clock::now();
  }
  // A line for the user: the progress line makes way.
  void Show(const std::string& warning) {
    if (shown_) platform::ConsoleClearProgress();
    platform::ConsoleWriteError(warning);
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  std::string total_;
  Clock::time_point shown_at_{};
};

}  // namespace

void TProgram::OpenDatabaseFolder() {
  // A folder that cannot be made shows up as the error of the database write; a
  // linked folder, database or cache ends the run here, before anything is written.
  database_ = std::make_unique<platform::TCardFile>(
      drive_prefix_, std::vector<std::string>{"iTunes", "iTunes_Control", "iTunes"}, "iTunesDB");
  kept_rows_ = OpenRowCacheFile(drive_prefix_);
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

TRunSettings TProgram::TakeCardSettings() {
  const TCardSettings card = ReadCardSettings(drive_prefix_);
  const std::string described = DescribeFileSettings(card.Settings, settings_.Options);
  if (!described.empty()) Print("Settings from \"" + platform::PathToText(card.Path) + "\": " + described);
  const TRunSettings options = CombineSettings(settings_.Options, card.Settings);
  // The code page also reads the listed names that are not UTF-8.
  if (options.CodePage) platform::SetSystemCodePage(*options.CodePage);
  return options;
}

void TProgram::ExplainNoMusic() {
  // The root as the user names it: "/", "/media/card", "E:\".
  const std::string root = drive_prefix_.empty() || drive_prefix_.back() == ':'
                               ? drive_prefix_ + platform::kPathSeparator
                               : drive_prefix_;
  const auto shown = [](const std::string& path) { return "\"" + platform::PathToText(path) + "\""; };
  Print("Music was looked for in " + shown(drive_prefix_ + SystemPath("/iTunes/")) + " and " +
        shown(drive_prefix_ + SystemPath("/mobile/")) + " with all their folders, and in the files directly in " +
        shown(root) + ".");
  if (const auto folder = FindRootFolderWithMusic(drive_prefix_))
    Print(shown(*folder) + " holds .mp3 or .m4a files: music must be in one of those places.");
}

void TProgram::Run() {
  // A card that is not there is refused before anything is searched or printed.
  CheckCardFolder();
  Print(kBanner);
  // Before the files are listed: the code page reads their names.
  const TRunSettings options = TakeCardSettings();
  const TRowSettings row_settings{.CodePage = platform::SystemCodePage(), .ReadM4a = options.ReadM4a};
  PrintStage("Searching for files...");
  // Kept rows of files changed after this moment are not trusted by the next run.
  const std::int64_t listed_at =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  TStringList warnings;
  const TStringList files = DiscoverMusicFiles(drive_prefix_, &warnings);
  for (const std::string& warning : warnings) platform::ConsoleWriteError(warning);

  Print("");
  Print("Files found:");
  std::string converted;  // a path's text when it is not UTF-8
  for (const std::string& path : files) Print(platform::PathAsText(path, converted));

  OpenDatabaseFolder();

  PrintStage("Reading files' info...");
  TRowReader reader(row_settings, drive_prefix_);
  if (!options.Rescan) {
    std::string cache_warning;
    reader.UseKeptRows(LoadKeptRows(drive_prefix_, reader.CardRealRoot(), row_settings, cache_warning));
    if (!cache_warning.empty()) platform::ConsoleWriteError(cache_warning);
  }
  const std::vector<trackdb::TrackRow> tracks = ReadRows(files, reader);

  // Output that cannot be written ends the run here, before the database.
  PrintStage("Writing iTunesDB...");
  const std::vector<std::uint8_t> database = WriteDatabase(tracks);
  WriteKeptRows(reader, listed_at, database);

  Print("Complete! Total: " + std::to_string(tracks.size()) + " files.");
  if (files.empty()) ExplainNoMusic();
  Print("Thank You for using Sonivar Zazi!");
  PrintStage("Press ENTER to exit.");
  platform::ConsoleWaitForLine();
}

std::vector<trackdb::TrackRow> TProgram::ReadRows(const std::vector<std::string>& files, TRowReader& reader) {
  std::vector<trackdb::TrackRow> tracks;
  tracks.reserve(files.size());
  reader.ExpectFiles(files.size());
  std::size_t database_size = trackdb::EmptyDatabaseSize();
  TProgressLine progress(settings_.ShowProgress, files.size());
  for (std::size_t done = 0; done < files.size(); ++done) {
    progress.Before(done);
    file_being_read_ = files[done];
    TFileOutcome outcome = reader.Read(files[done]);
    for (const std::string& warning : outcome.Warnings) progress.Show(warning);
    file_being_read_.clear();
    if (!outcome.Row) continue;
    // Too large a database is known before the rest of the card is read.
    database_size += trackdb::TrackShareOfDatabase(*outcome.Row, drive_prefix_.size());
    trackdb::CheckDatabaseSize(database_size);
    tracks.push_back(std::move(*outcome.Row));
  }
  return tracks;
}

std::vector<std::uint8_t> TProgram::WriteDatabase(const std::vector<trackdb::TrackRow>& tracks) {
  std::vector<std::uint8_t> database = trackdb::BuildDatabase(tracks, drive_prefix_.size());
  // Temporary files of interrupted runs go first (they may be what fills the
  // card); one younger than an hour may belong to a run still writing.
  database_->RemoveLeftoverTemporaryFiles(std::chrono::hours(1));
  database_->ReplaceContents(database);
  return database;
}

void TProgram::WriteKeptRows(const TRowReader& reader, std::int64_t listed_at,
                             const std::vector<std::uint8_t>& database) {
  try {
    WriteRowCache(*kept_rows_, BuildRowCache(reader.Settings(), listed_at, database, reader.RowsToKeep()));
  } catch (const platform::Exception& error) {
    platform::ConsoleWriteError(FileWarning(kept_rows_->Path(), error.what(), "the next run reads every file"));
  }
}

}  // namespace app
