#pragma once
#include <string>

namespace app {

// Moves the 64 Cyrillic letters of Windows-1251 (0xC0..0xFF) to their places in
// code page 866, the console's: 0xC0..0xEF go down by 0x40, 0xF0..0xFF by 0x10.
// Every other byte is copied unchanged.
std::string ToConsoleText(const std::string& text);

// A text as the console shows it: through ToConsoleText where the 8-bit code
// page is Windows-1251, the one that mapping is made for; else unchanged.
std::string ForConsole(const std::string& text);

}  // namespace app
