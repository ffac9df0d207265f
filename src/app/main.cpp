// Entry point. See Usage() for the command line.
#include <cstring>
#include <exception>
#include <iostream>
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
    "usage: sonivar-zazi [--codepage 1251|1252] [CARD-ROOT] | --dump FILE | --help | --version";

const char* const kHelp =
    "usage: sonivar-zazi [--codepage 1251|1252] [CARD-ROOT]\n"
    "       sonivar-zazi --dump FILE\n"
    "       sonivar-zazi --help | --version\n"
    "\n"
    "Builds the track database of a portable music player from the music files on\n"
    "its memory card. It reads the .mp3 and .m4a files under CARD-ROOT/iTunes/,\n"
    "CARD-ROOT/mobile/ and CARD-ROOT itself (MP3 texts from the ID3v2 tag, else the\n"
    "ID3v1 trailer, else the file name \"Artist - Title.mp3\"; audio figures from\n"
    "the first MPEG frame), and writes CARD-ROOT/iTunes/iTunes_Control/iTunes/iTunesDB,\n"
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
    "--dump FILE prints what a database file holds: its records, its tracks and\n"
    "its playlist, as UTF-8 text.\n"
    "\n"
    "Without CARD-ROOT the card is the file system that holds the program itself,\n"
    "so the program can be copied to the card and started there. Started from the\n"
    "computer's own system disk (that of \"/\"), it looks for the card among the\n"
    "mounted FAT and exFAT file systems whose root holds an iTunes or mobile\n"
    "folder: it runs on the only one (\"Card: ROOT\" first), lists several, and\n"
    "refuses to run when there is none.\n"
    "\n"
    "Exit status: 0 after a run, 1 when an error ended it (the message is on\n"
    "standard error), 2 for a wrong command line or a program that is not on a card.\n";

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

int RunOnCard(const std::string& drive_prefix) {
  platform::RemoveTemporaryFileOnSignals();
  app::TProgram program(drive_prefix);
  program.SetShowProgress(platform::ConsoleErrorIsTerminal());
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

  // [--codepage 1251|1252] [CARD-ROOT], where "--" lets a card root begin with "-".
  std::size_t next = 0;
  if (next < count && arguments[next] == "--codepage") {
    if (next + 1 == count) return UsageError();
    const auto code_page = platform::CodePageFromNumber(arguments[next + 1]);
    if (!code_page) return CodePageError();
    platform::SetSystemCodePage(*code_page);
    next += 2;
  }
  if (next == count) {
    const std::string card_root = CardRootOfExecutable();
    if (!platform::IsSystemDisk(card_root)) return RunOnCard(card_root);
    const std::optional<std::string> found = app::ChooseMountedCard(platform::FindMountedCards());
    return found ? RunOnCard(*found) : NotOnACard();
  }
  if (next + 2 == count && arguments[next] == "--" && !arguments[next + 1].empty())
    return RunOnCard(platform::NormaliseCardRoot(arguments[next + 1]));
  if (next + 1 == count && !arguments[next].empty() && arguments[next][0] != '-')
    return RunOnCard(platform::NormaliseCardRoot(arguments[next]));
  return UsageError();
}
