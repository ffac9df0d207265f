#include "app/console_text.h"

namespace app {

std::string ToConsoleText(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xC0 && byte <= 0xEF) c = static_cast<char>(byte - 0x40);
    else if (byte >= 0xF0) c = static_cast<char>(byte - 0x10);
  }
  return result;
}

}  // namespace app
