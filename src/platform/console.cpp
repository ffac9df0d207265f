#include "platform/console.h"

#include <cstdio>

namespace platform {

// The same on every system: the C runtime's standard input ends a line at LF
// (the CR of a Windows console line comes before it and is skipped with the rest).
void ConsoleWaitForLine() {
  int c;
  do {
    c = std::getchar();
  } while (c != EOF && c != '\n');
}

}  // namespace platform
