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
  // A run writes a line per file: the text and its CR LF go out in one write,
  // from a buffer kept for the run.
  static std::string line;
  if (IsShownAsIs(text))
    line.assign(text);
  else
    line = EncodeForConsole(TextForConsole(text), ConsoleEncoding());
  line += "\r\n";
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) RaiseStreamWriteError();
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
