/*
 * Maps Windows-1251 Cyrillic bytes onto code page 866 for console output, and does so only when
 * the system code page is Windows-1251.
 */
#include "app/console_text.h"

#include "platform/code_page.h"

namespace app {

std::string ToConsoleText(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    const auto byte = static_cast<unsigned char>(c);
    // For example, 0xC0 becomes 0x80, and 0xF5 becomes 0xE5.
    if (byte >= 0xC0 && byte <= 0xEF) c = static_cast<char>(byte - 0x40);
    else if (byte >= 0xF0) c = static_cast<char>(byte - 0x10);
  }
  return result;
}

std::string ForConsole(const std::string& text) {
  return platform::SystemCodePage() == platform::TCodePage::cpWindows1251 ? ToConsoleText(text) : text;
}

}  // namespace app
