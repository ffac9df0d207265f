// Entry point. See Usage() for the command line.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/console_text.h"
#include "app/driver.h"
#include "app/dump.h"
#include "platform/card_root.h"
#include "platform/console.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

const char* const kUsageLine = "usage: sonivar-zazi [CARD-ROOT] | --dump FILE | --help | --version";

const char* const kHelp =
    "usage: sonivar-zazi [CARD-ROOT]\n"
    "       sonivar-zazi --dump FILE\n"
    "       sonivar-zazi --help | --version\n"
    "\n"
    "Builds the track database of a portable music player from the music files on\n"
    "its memory card. It reads the .mp3 and .m4a files under CARD-ROOT/iTunes/,\n"
    "CARD-ROOT/mobile/ and CARD-ROOT itself (MP3 texts from the ID3v2 tag, else the\n"
    "ID3v1 trailer, else the file name \"Artist - Title.mp3\"; audio figures from\n"
    "the first MPEG frame), and writes CARD-ROOT/iTunes/iTunes_Control/iTunes/iTunesDB,\n"
    "replacing the previous database only once the new one is complete on the card.\n"
    "Music files are never changed. At the end it waits for ENTER.\n"
    "\n"
    "--dump FILE prints what a database file holds: its records, its tracks and\n"
    "its playlist, as UTF-8 text.\n"
    "\n"
    "Without CARD-ROOT the card is the file system that holds the program itself,\n"
    "so the program can be copied to the card and started there.\n"
    "\n"
    "Exit status: 0 after a run, 1 when an error ended it (the message is on\n"
    "standard error), 2 for a wrong command line.\n";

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

int RunOnCard(const std::string& drive_prefix) {
  app::TProgram program(drive_prefix);
  program.SetShowProgress(platform::ConsoleErrorIsTerminal());
  try {
    program.Run();
  } catch (const std::exception& error) {
    // The report is converted to the console's code page like the listing.
    platform::ConsoleWriteError(app::ForConsole(error.what()));
    if (!program.FileBeingRead().empty())
      platform::ConsoleWriteError(app::ForConsole("while reading \"" + program.FileBeingRead() + "\""));
    HoldOwnWindow();
    return kExitError;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareConsole();
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);

  if (arguments.empty()) return RunOnCard(CardRootOfExecutable());
  const std::size_t count = arguments.size() + 1;
  const std::string& first = arguments[0];
  if (count == 2 && (first == "--help" || first == "-h")) {
    std::cout << kHelp;
    return std::cout.flush() ? 0 : kExitError;
  }
  if (count == 2 && first == "--version") {
    std::cout << "sonivar-zazi " << SONIVAR_VERSION << "\n";
    return std::cout.flush() ? 0 : kExitError;
  }
  if (count == 3 && first == "--dump") return app::RunDump(arguments[1], std::cout, std::cerr);
  // "--" lets a card root begin with "-".
  if (count == 3 && first == "--" && !arguments[1].empty())
    return RunOnCard(platform::NormaliseCardRoot(arguments[1]));
  if (count == 2 && !first.empty() && first[0] != '-') return RunOnCard(platform::NormaliseCardRoot(first));
  return UsageError();
}
