#include "platform/console.h"

#include <cstdio>

#include "platform/exceptions.h"

namespace platform {

void ConsoleWriteLine(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fwrite("\r\n", 1, 2, stdout) != 2 || std::fflush(stdout) != 0)
    RaiseStreamWriteError();
}

void ConsoleWriteError(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fwrite("\r\n", 1, 2, stderr);
  std::fflush(stderr);
}

void ConsoleWaitForLine() {
  int c;
  do {
    c = std::getchar();
  } while (c != EOF && c != '\n');
}

}  // namespace platform
