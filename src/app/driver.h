#pragma once
// The stages of a run: find the music files, list them, gather one row of track
// metadata per file, write the database, report the count and wait for ENTER.
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/row_reader.h"
#include "platform/file_system.h"
#include "trackdb/track_row.h"

namespace app {

extern const char* const kBanner;

struct TProgramSettings {
  // The command line's options (the card's settings file adds to them); the
  // code page the run starts with is the system's.
  TRunSettings Options;
  // Shows "files done of files found" on standard error while the files are read.
  bool ShowProgress = false;
};

class TProgram {
 public:
  // `drive_prefix` is the card's root as a prefix of every path ("" for "/").
  TProgram(std::string drive_prefix, const TProgramSettings& settings)
      : drive_prefix_(std::move(drive_prefix)), settings_(settings) {}

  // The whole run. Errors are not caught: they end the run at once.
  void Run();

  // The music file being read when an error came, else empty.
  const std::string& FileBeingRead() const { return file_being_read_; }

 private:
  // Raises "Card folder "<root>" does not exist" (or "is not a folder").
  void CheckCardFolder() const;
  // The options of the run: the command line's and the card's settings file's
  // (shown in one line), the file's code page made the run's. Raises
  // ESettingsFileError for a file the run cannot take.
  TRunSettings TakeCardSettings();
  // After a run that found no music file: where it looked, and a folder of
  // the card's root that holds music, if one is found.
  void ExplainNoMusic();
  // Opens (and creates) the database's folders below the card root.
  void OpenDatabaseFolder();
  // The rows of the listed files, in their order; each warning is shown as it
  // comes. Files whose rows an earlier run kept are not opened.
  std::vector<trackdb::TrackRow> ReadRows(const std::vector<std::string>& files, TRowReader& reader);
  // Writes the database of the rows in place of the old one; returns its bytes.
  std::vector<std::uint8_t> WriteDatabase(const std::vector<trackdb::TrackRow>& tracks);
  // Keeps the rows read for the next run beside the database. The database is
  // complete by now: a cache that cannot be written costs a warning, and the
  // next run reads every file.
  void WriteKeptRows(const TRowReader& reader, std::int64_t listed_at, const std::vector<std::uint8_t>& database);

  std::string drive_prefix_;
  TProgramSettings settings_;
  std::string file_being_read_;
  std::unique_ptr<platform::TCardFile> database_;
  std::unique_ptr<platform::TCardFile> kept_rows_;
};

}  // namespace app
