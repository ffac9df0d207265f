#pragma once
// The stages of a run: find the music files, list them, gather one row of track
// metadata per file, write the database, report the count and wait for ENTER.
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace app {

extern const char* const kBanner;

class TProgram {
 public:
  // `drive_prefix` is the card's root as a prefix of every path ("" for "/").
  explicit TProgram(std::string drive_prefix) : drive_prefix_(std::move(drive_prefix)) {}

  // Shows "files done of files found" on standard error while the files are read.
  void SetShowProgress(bool show) { show_progress_ = show; }
  // Reads the tags and the audio track of ".m4a" files instead of taking
  // their texts from the file name (--read-m4a).
  void SetReadM4a(bool read) { read_m4a_ = read; }

  // The whole run. Errors are not caught: they end the run at once.
  void Run();

  // The music file being read when an error came, else empty.
  const std::string& FileBeingRead() const { return file_being_read_; }

 private:
  // Raises "Card folder "<root>" does not exist" (or "is not a folder").
  void CheckCardFolder() const;
  // Opens (and creates) the database's folders below the card root.
  void OpenDatabaseFolder();

  std::string drive_prefix_;
  std::string file_being_read_;
  std::unique_ptr<platform::TCardFile> database_;
  bool show_progress_ = false;
  bool read_m4a_ = false;
};

}  // namespace app
