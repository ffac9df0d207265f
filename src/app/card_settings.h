#pragma once
// The settings file on the card: the options of a run for a program started
// by a double-click (its text: see command_line.h).
#include <string>

#include "app/command_line.h"
#include "platform/exceptions.h"

namespace app {

// A settings file the run cannot take: too large, unreadable, or a line it
// cannot take. The run ends with status 2 before the database folder is touched.
class ESettingsFileError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// What the card's settings file holds.
struct TCardSettings {
  std::string Path;       // <card root>/sonivar-zazi.txt
  bool Found = false;     // false: the card has none, and nothing is set
  TRunSettings Settings;  // what its lines set
};

// Reads the card's settings file as the card's music files are read
// (platform::TCardFiles: no link that leads off the card, never a device or a
// FIFO), at most kSettingsFileMaxBytes of it, and never writes it. Raises
// ESettingsFileError naming the file (and the line, with its number).
TCardSettings ReadCardSettings(const std::string& drive_prefix);

// The settings of the run: the command line's, and the file's for what the
// command line leaves open.
TRunSettings CombineSettings(const TRunSettings& command_line, const TRunSettings& file);

}  // namespace app
