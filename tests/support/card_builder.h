#pragma once
// A temporary memory card: files and folders under a fresh folder that stands
// in for the card's root, and runs of the built program on it.
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_files.h"

namespace support {

class TempCard {
 public:
  const std::string& Root() const { return folder_.Path(); }
  // Root() + "/" + relative, in the system's separators.
  std::string Path(const std::string& relative) const { return folder_ / relative; }
  void AddFile(const std::string& relative, const Bytes& bytes) const { WriteFile(Path(relative), bytes); }
  void AddFolder(const std::string& relative) const { MakeFolders(Path(relative)); }

  std::string DatabasePath() const { return Path("iTunes/iTunes_Control/iTunes/iTunesDB"); }
  Bytes Database() const { return ReadFile(DatabasePath()); }
  // The names in the database folder, sorted (to see that no temporary file is left).
  std::vector<std::string> DatabaseFolderEntries() const;

  // Runs the program with this card as its root and standard input at its end.
  ProgramResult Run(const RunOptions& options = {}) const;

 private:
  TempFolder folder_;
};

// The path of the built program.
std::string ProgramPath();

}  // namespace support
