#pragma once
// The command line and the card's settings file: what their words ask for,
// worked out without acting on it. Both take the options of a run by the same
// rules (see TakeRunOption in command_line.cpp).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace app {

// Every line that ends a run or refuses a command line starts with this.
extern const char* const kErrorPrefix;
// The last line after a wrong command line.
extern const char* const kTryHelpLine;
extern const char* const kHelp;  // --help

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
  // ckUsageError: the word that could not be taken and why, without kErrorPrefix
  // (kTryHelpLine follows it).
  std::string Error;
};

// "--help" (or "-h"), "--version" and "--dump FILE" stand alone. A run takes
// its options first, each at most once and in any order, then at most one card
// root; "--" lets a card root begin with "-". An unknown or repeated option,
// an option without its value, a wrong value, an option after the card root,
// an empty card root or a second one is a usage error that names the word.
TCommand ParseCommandLine(const std::vector<std::string>& arguments);

// The settings file at the card's root: options as they are typed on the
// command line, one a line, its words split at spaces and tabs (the value of
// --codepage on the option's line). A line whose first word begins with "#" is
// a comment; blank lines count for nothing. The text is UTF-8, with or without
// a byte-order mark, its lines ending in LF or CR LF.
extern const char* const kSettingsFileName;
// A larger settings file is refused with its size, before it is read.
inline constexpr std::int64_t kSettingsFileMaxBytes = 64 * 1024;

// What a settings file's text sets, or the first line it cannot take: an
// option that is not one of a run's (--codepage, --read-m4a, --rescan), one
// given twice, a value missing or wrong, a card folder, or more than one option
// (or a comment) on a line.
struct TSettingsText {
  TRunSettings Settings;  // never a CardRoot
  std::size_t BadLineNumber = 0;  // counted from 1; 0 when every line is taken
  std::string BadLine;            // that line as it stands, without its line end
  std::string Error;              // why it cannot be taken
};
TSettingsText ParseSettingsText(std::string_view text);

// What the settings file set, for the transcript: its options as they are
// typed ("--codepage 1251 --read-m4a"), a code page that `command_line` gives
// too noted as overruled by it, and --rescan noted as holding on every run.
// Empty when the file sets nothing.
std::string DescribeFileSettings(const TRunSettings& file, const TRunSettings& command_line);

}  // namespace app
