/*
 * Locates the program under test and gives TempCard a sorted listing of its database folder and a
 * run of that program with the card's root as its only argument.
 */
#include "support/card_builder.h"

#include <algorithm>
#include <filesystem>

namespace support {

std::string ProgramPath() {
#ifdef SONIVAR_EXECUTABLE
  return SONIVAR_EXECUTABLE;
#else
  return "sonivar-zazi";
#endif
}

std::vector<std::string> TempCard::DatabaseFolderEntries() const {
  std::vector<std::string> names;
  // Passing an error code means a missing or unreadable folder yields an empty list instead of
  // throwing.
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(Path("iTunes/iTunes_Control/iTunes"), ignored))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ProgramResult TempCard::Run(const RunOptions& options) const { return RunProgram(ProgramPath(), {Root()}, options); }

}  // namespace support
