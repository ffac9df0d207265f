#include "platform/console.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "platform/console_text.h"
#include "platform/exceptions.h"

namespace platform {

namespace {
// Characters of the progress line now on standard error; 0 when there is none.
std::size_t progress_width = 0;
}  // namespace

void PrepareConsole() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

void ConsoleWriteLine(std::string_view text) {
  std::string converted;
  const std::string_view line =
      IsShownAsIs(text) ? text : (converted = EncodeForConsole(TextForConsole(text), ConsoleEncoding()));
  // A run writes a line per file: the stream is locked once for the text and
  // its CR LF, which then go in without a lock of their own.
  ::flockfile(stdout);
  const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
                       ::putc_unlocked('\r', stdout) != EOF && ::putc_unlocked('\n', stdout) != EOF;
  ::funlockfile(stdout);
  if (!written) RaiseStreamWriteError();
}

void ConsoleFlush() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) RaiseStreamWriteError();
}

void ConsoleWriteError(const std::string& text) {
  ConsoleClearProgress();
  std::fflush(stdout);
  const std::string line = EncodeForConsole(TextForConsole(text), ConsoleEncoding());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fwrite("\r\n", 1, 2, stderr);
  std::fflush(stderr);
}

bool ConsoleIsOwnWindow() { return false; }

bool ConsoleErrorIsTerminal() { return ::isatty(2) == 1; }

void ConsoleShowProgress(const std::string& text) {
  std::string line = "\r" + text;
  if (text.size() < progress_width) line.append(progress_width - text.size(), ' ');
  progress_width = text.size();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void ConsoleClearProgress() {
  if (progress_width == 0) return;
  const std::string line = "\r" + std::string(progress_width, ' ') + "\r";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  progress_width = 0;
}

}  // namespace platform
