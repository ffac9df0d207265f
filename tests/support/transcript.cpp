/*
 * Splits program output into lines at each CRLF pair: a lone LF stays inside a line, and a final
 * CRLF adds no empty last line.
 */
#include "support/run_program.h"

namespace support {

std::vector<std::string> TranscriptLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(output.substr(start));
      break;
    }
    lines.push_back(output.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace support
