// Entry point. See Usage() for the command line.
#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/card_choice.h"
#include "app/driver.h"
#include "app/dump.h"
#include "platform/card_root.h"
#include "platform/card_search.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

const char* const kUsageLine =
    "usage: sonivar-zazi [--codepage 1251|1252] [--read-m4a] [CARD-ROOT] | --dump FILE | --help | --version";

const char* const kHelp =
    "usage: sonivar-zazi [--codepage 1251|1252] [--read-m4a] [CARD-ROOT]\n"
    "       sonivar-zazi --dump FILE\n"
    "       sonivar-zazi --help | --version\n"
    "\n"
    "Builds the track database of a portable music player from the music files on\n"
    "its memory card. It reads the .mp3 and .m4a files under CARD-ROOT/iTunes/,\n"
    "CARD-ROOT/mobile/ and CARD-ROOT itself (MP3 texts from the ID3v2 tag, else the\n"
    "ID3v1 trailer, else the file name \"Artist - Title.mp3\"; audio figures from\n"
    "the first MPEG frame; .m4a texts from the file name unless --read-m4a),\n"
    "and writes CARD-ROOT/iTunes/iTunes_Control/iTunes/iTunesDB,\n"
    "replacing the previous database only once the new one is complete on the card.\n"
    "Music files are never changed. At the end it waits for ENTER (not when its\n"
    "input is at its end). Only CARD-ROOT/iTunes/, CARD-ROOT/mobile/ and the files\n"
    "directly in CARD-ROOT are searched.\n"
    "\n"
    "--codepage 1251|1252 reads the texts of old tags (ID3v1, ISO-8859-1 frames)\n"
    "and file names that are not UTF-8 as Windows-1251 (Cyrillic) or Windows-1252\n"
    "(Western) for this run. Without it the locale decides: Windows-1251 under a\n"
    "Windows-1251 locale, Windows-1252 under any other. Texts stored as Unicode\n"
    "and file names in UTF-8 are always read as they are.\n"
    "\n"
    "--read-m4a reads the tags and the audio track of every .m4a file: artist,\n"
    "title and album from its tags (else from its name), length, bit rate and\n"
    "sample rate from its audio track. Without it an .m4a file is not opened: its\n"
    "texts come from its name, with a length of 10:00 and no bit or sample rate.\n"
    "A file that cannot be read as MP4 gets that row and a warning.\n"
    "\n"
    "--dump FILE prints what a database file holds: its records, its tracks and\n"
    "its playlist, as UTF-8 text.\n"
    "\n"
    "Without CARD-ROOT the card is the file system that holds the program itself\n"
    "when that looks like a card (FAT or exFAT, or a root that holds\n"
    "iTunes/iTunes_Control), so the program can be copied to the card and started\n"
    "there. Started from anywhere else, it looks for the card among the mounted\n"
    "FAT and exFAT file systems whose root holds an iTunes or mobile folder: it\n"
    "runs on the only one (\"Card: ROOT\" first), lists several, and refuses to run\n"
    "when there is none.\n"
    "\n"
    "Exit status: 0 after a run, 1 when an error ended it (the message is on\n"
    "standard error; a card that fails while its folders are listed ends the run\n"
    "so, the database left as it was), 2 for a wrong command line or a program\n"
    "that is not on a card.\n";

std::string CardRootOfExecutable() {
  const std::string executable = platform::ExecutablePath();
  return executable.empty() ? std::string() : platform::MountPointPrefixOf(executable);
}

// A console window of the program's own closes when it ends: the user gets the
// time to read the error report first.
void HoldOwnWindow() {
  if (!platform::ConsoleIsOwnWindow()) return;
  try {
    platform::ConsoleWriteLine("Press ENTER to exit.");
    platform::ConsoleFlush();
  } catch (const std::exception&) {
  }
  platform::ConsoleWaitForLine();
}

int UsageError() {
  platform::ConsoleWriteError(kUsageLine);
  return kExitUsage;
}

// Without an argument the card is the file system the program is on; on the
// system's own disk that would put a database into the system. The card search
// has written why no card was taken.
int NotOnACard() {
  HoldOwnWindow();
  return kExitUsage;
}

int CodePageError() {
  platform::ConsoleWriteError("sonivar-zazi: --codepage takes 1251 or 1252");
  return kExitUsage;
}

// What the options of a run on a card ask for.
struct TRunSettings {
  bool read_m4a = false;
};

int RunOnCard(const std::string& drive_prefix, const TRunSettings& settings) {
  platform::RemoveTemporaryFileOnSignals();
  app::TProgram program(drive_prefix);
  program.SetShowProgress(platform::ConsoleErrorIsTerminal());
  program.SetReadM4a(settings.read_m4a);
  try {
    program.Run();
  } catch (const std::exception& error) {
    // The report is converted to the console's code page like the listing.
    platform::ConsoleWriteError(error.what());
    const auto* with_detail = dynamic_cast<const platform::Exception*>(&error);
    if (with_detail != nullptr && !with_detail->Detail().empty()) platform::ConsoleWriteError(with_detail->Detail());
    if (!program.FileBeingRead().empty())
      platform::ConsoleWriteError("while reading \"" + platform::PathToText(program.FileBeingRead()) + "\"");
    HoldOwnWindow();
    return kExitError;
  }
  return 0;
}

// The options of a run on a card. Each applies its value to the settings and
// returns 0, or the exit status of a wrong value.
using TOptionHandler = int (*)(const std::string& value, TRunSettings& settings);
struct TRunOption {
  const char* name;
  bool takes_value;
  TOptionHandler apply;
};

int ApplyCodePage(const std::string& value, TRunSettings&) {
  const auto code_page = platform::CodePageFromNumber(value);
  if (!code_page) return CodePageError();
  platform::SetSystemCodePage(*code_page);
  return 0;
}

int ApplyReadM4a(const std::string&, TRunSettings& settings) {
  settings.read_m4a = true;
  return 0;
}

constexpr TRunOption kRunOptions[] = {
    {"--codepage", true, ApplyCodePage},
    {"--read-m4a", false, ApplyReadM4a},
};

// The options from `next` on, each at most once and in any order, up to the
// first argument that is not one ("--" or the card root). An unknown or
// repeated option, or one without its value, is a usage error. Returns 0, or
// the exit status of an error.
int ParseRunOptions(const std::vector<std::string>& arguments, std::size_t& next, TRunSettings& settings) {
  bool seen[std::size(kRunOptions)] = {};
  for (; next < arguments.size() && arguments[next].starts_with("-") && arguments[next] != "--"; ++next) {
    const auto* option = std::find_if(std::begin(kRunOptions), std::end(kRunOptions),
                                      [&](const TRunOption& candidate) { return arguments[next] == candidate.name; });
    if (option == std::end(kRunOptions)) return UsageError();
    bool& option_seen = seen[option - std::begin(kRunOptions)];
    if (option_seen || (option->takes_value && next + 1 == arguments.size())) return UsageError();
    option_seen = true;
    const std::string no_value;
    if (const int status = option->apply(option->takes_value ? arguments[++next] : no_value, settings); status != 0)
      return status;
  }
  return 0;
}

// Without a card root the card is the file system the program is on.
// Off a card, the one card mounted is taken.
int RunWithoutCardRoot(const TRunSettings& settings) {
  const std::string card_root = CardRootOfExecutable();
  if (!platform::IsSystemDisk(card_root) && platform::LooksLikeCard(card_root)) return RunOnCard(card_root, settings);
  const std::optional<std::string> found = app::ChooseMountedCard(platform::FindMountedCards());
  return found ? RunOnCard(*found, settings) : NotOnACard();
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareConsole();
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);

  const std::size_t count = arguments.size();
  if (count == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout << kHelp;
    return std::cout.flush() ? 0 : kExitError;
  }
  if (count == 1 && arguments[0] == "--version") {
    std::cout << "sonivar-zazi " << SONIVAR_VERSION << "\n";
    return std::cout.flush() ? 0 : kExitError;
  }
  if (count == 2 && arguments[0] == "--dump") return app::RunDump(arguments[1], std::cout, std::cerr);

  // The options of a run, then the card root; "--" lets a card root begin with "-".
  TRunSettings settings;
  std::size_t next = 0;
  if (const int status = ParseRunOptions(arguments, next, settings); status != 0) return status;
  if (next == count) return RunWithoutCardRoot(settings);
  if (next + 2 == count && arguments[next] == "--" && !arguments[next + 1].empty())
    return RunOnCard(platform::NormaliseCardRoot(arguments[next + 1]), settings);
  if (next + 1 == count && !arguments[next].empty() && arguments[next] != "--")
    return RunOnCard(platform::NormaliseCardRoot(arguments[next]), settings);
  return UsageError();
}
