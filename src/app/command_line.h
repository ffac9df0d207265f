#pragma once
// The command line: what the arguments ask for, worked out without acting on it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/code_page.h"

namespace app {

extern const char* const kUsageLine;  // shown after a wrong command line
extern const char* const kHelp;       // --help

// The settings of a run on a card.
struct TRunSettings {
  std::optional<platform::TCodePage> CodePage;  // --codepage; none: the system's
  bool ReadM4a = false;                         // --read-m4a
  bool Rescan = false;                          // --rescan
  std::optional<std::string> CardRoot;          // as given; none: the card is found
};

enum class TCommandKind : std::uint8_t { ckRun, ckDump, ckHelp, ckVersion, ckUsageError };

struct TCommand {
  TCommandKind Kind = TCommandKind::ckUsageError;
  TRunSettings Run;      // ckRun
  std::string DumpFile;  // ckDump
  std::string Error;     // ckUsageError: the line to show
};

// "--help" (or "-h"), "--version" and "--dump FILE" stand alone. A run takes
// its options first, each at most once and in any order, then at most one card
// root; "--" lets a card root begin with "-". An unknown or repeated option,
// an option without its value, a wrong value, an empty card root or anything
// more is a usage error.
TCommand ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace app
