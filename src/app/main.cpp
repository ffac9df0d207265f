// Entry point: the command line (app/command_line.h) decides what runs.
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/card_choice.h"
#include "app/card_settings.h"
#include "app/command_line.h"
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

// A line of a report that ends the run or refuses the command line.
void WriteErrorLine(const std::string& text) { platform::ConsoleWriteError(app::kErrorPrefix + text); }

int UsageError(const std::string& why) {
  WriteErrorLine(why);
  platform::ConsoleWriteError(app::kTryHelpLine);
  return kExitUsage;
}

// Without an argument the card is the file system the program is on; on the
// system's own disk that would put a database into the system. The card search
// has written why no card was taken.
int NotOnACard() {
  HoldOwnWindow();
  return kExitUsage;
}

int RunOnCard(const std::string& drive_prefix, const app::TRunSettings& settings) {
  platform::RemoveTemporaryFileOnSignals();
  app::TProgramSettings program_settings;
  program_settings.Options = settings;
  program_settings.ShowProgress = platform::ConsoleErrorIsTerminal();
  app::TProgram program(drive_prefix, program_settings);
  try {
    program.Run();
  } catch (const std::exception& error) {
    // The report is converted to the console's code page like the listing.
    WriteErrorLine(error.what());
    const auto* with_detail = dynamic_cast<const platform::Exception*>(&error);
    if (with_detail != nullptr && !with_detail->Detail().empty()) WriteErrorLine(with_detail->Detail());
    if (!program.FileBeingRead().empty())
      WriteErrorLine("while reading \"" + platform::PathToText(program.FileBeingRead()) + "\"");
    HoldOwnWindow();
    // Settings the run cannot take are the user's to correct, like a wrong command line.
    return dynamic_cast<const app::ESettingsFileError*>(&error) != nullptr ? kExitUsage : kExitError;
  }
  return 0;
}

// Without a card root the card is the file system the program is on.
// Off a card, the one card mounted is taken.
int RunWithoutCardRoot(const app::TRunSettings& settings) {
  const std::string card_root = CardRootOfExecutable();
  if (!platform::IsSystemDisk(card_root) && platform::LooksLikeCard(card_root)) return RunOnCard(card_root, settings);
  const std::optional<std::string> found = app::ChooseMountedCard(platform::FindMountedCards());
  return found ? RunOnCard(*found, settings) : NotOnACard();
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareConsole();
  const app::TCommand command = app::ParseCommandLine(platform::ProgramArguments(argc, argv));
  switch (command.Kind) {
    case app::TCommandKind::ckHelp:
      std::cout << app::kHelp;
      return std::cout.flush() ? 0 : kExitError;
    case app::TCommandKind::ckVersion:
      std::cout << "sonivar-zazi " << SONIVAR_VERSION << "\n";
      return std::cout.flush() ? 0 : kExitError;
    case app::TCommandKind::ckDump: return app::RunDump(command.DumpFile, std::cout, std::cerr);
    case app::TCommandKind::ckUsageError: return UsageError(command.Error);
    case app::TCommandKind::ckRun: break;
  }
  // The run's code page also reads what the console shows and the database
  // stores of paths that are not UTF-8, from the card search on.
  if (command.Run.CodePage) platform::SetSystemCodePage(*command.Run.CodePage);
  if (!command.Run.CardRoot) return RunWithoutCardRoot(command.Run);
  return RunOnCard(platform::NormaliseCardRoot(*command.Run.CardRoot), command.Run);
}
