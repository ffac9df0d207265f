#pragma once
// Runs the built program as a child process, standard input at end of file, and
// captures what it prints. The child's locale is C.UTF-8 unless the test says otherwise.
#include <string>
#include <vector>

namespace support {

struct ProgramResult {
  int ExitStatus = -1;  // the exit code, or -1 when the process did not exit normally
  int Signal = 0;       // the signal that ended the process, else 0
  std::string Output;   // standard output
  std::string Errors;   // standard error
};

struct RunOptions {
  bool CloseOutput = false;        // the child starts with standard output closed
  long long FileSizeLimit = -1;    // a limit on the size of files the child writes (a card that fills up)
  bool BrokenPipe = false;         // standard output is a pipe whose reading end is already closed
  int RunAsUser = -1;              // when running as root: the user (and group) id the child takes
  bool ErrorsToTerminal = false;   // standard error is a terminal (a pseudo-terminal read by the test)
  bool OwnConsole = false;         // Windows: the child has a console window of its own, as when double-clicked
  // The child runs under LANG=C.UTF-8 (LC_ALL and LC_CTYPE unset); these
  // "NAME=VALUE" entries are set on top (LANG=ru_RU.CP1251, LOCPATH=...). On
  // Windows the child keeps this process's environment, with the entries on top.
  std::vector<std::string> Environment;
};

// Runs `executable` with `arguments`. An option the system cannot give the child
// raises std::runtime_error.
ProgramResult RunProgram(const std::string& executable, const std::vector<std::string>& arguments,
                         const RunOptions& options = {});

// The transcript lines of an output whose lines end with CR LF; a line without
// CR LF at the end is returned as it is.
std::vector<std::string> TranscriptLines(const std::string& output);

}  // namespace support
