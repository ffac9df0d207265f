// Entry point: sonivar-zazi [CARD-ROOT]
#include <csignal>
#include <exception>
#include <string>

#include "app/driver.h"
#include "platform/card_root.h"
#include "platform/console.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

std::string CardRootOfExecutable() {
  const std::string executable = platform::ExecutablePath();
  return executable.empty() ? std::string() : platform::MountPointPrefixOf(executable);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe must surface as a failing write, not end the process silently.
  std::signal(SIGPIPE, SIG_IGN);

  std::string drive_prefix;
  if (argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0') {
    drive_prefix = platform::NormaliseCardRoot(argv[1]);
  } else if (argc == 1) {
    drive_prefix = CardRootOfExecutable();
  } else {
    platform::ConsoleWriteError("usage: sonivar-zazi [CARD-ROOT]");
    return kExitUsage;
  }

  app::TProgram program(drive_prefix);
  try {
    program.Run();
  } catch (const std::exception& error) {
    platform::ConsoleWriteError(error.what());
    if (!program.FileBeingRead().empty())
      platform::ConsoleWriteError("while reading \"" + program.FileBeingRead() + "\"");
    return kExitError;
  }
  return 0;
}
