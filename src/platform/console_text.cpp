/*
 * Turns texts into console bytes. IsShownAsIs lets printable ASCII skip all work; any other text
 * goes through TextForConsole, which escapes controls, and then through EncodeForConsole for the
 * console's encoding.
 */
#include "platform/console_text.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/code_page.h"
#include "platform/utf8.h"

namespace platform {

TConsoleEncoding ConsoleEncodingFromCharsetName(std::string_view charset) {
  // Normalised to upper case without "-" or "_", so "iso-8859-1" is compared as "ISO88591".
  std::string name;
  for (char c : charset) {
    if (c != '-' && c != '_') name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (name == "CP1251" || name == "WINDOWS1251") return TConsoleEncoding::ceWindows1251;
  if (name == "CP1252" || name == "WINDOWS1252" || name == "ISO88591" || name == "ISO885915")
    return TConsoleEncoding::ceWindows1252;
  return TConsoleEncoding::ceUtf8;
}

std::string EncodeForConsole(std::string_view text, TConsoleEncoding encoding) {
  switch (encoding) {
    // Even for UTF-8, invalid bytes are decoded with the system code page first.
    case TConsoleEncoding::ceUtf8: return TextFromBytes(text);
    case TConsoleEncoding::ceWindows1251: return TextToCodePage(text, TCodePage::cpWindows1251);
    case TConsoleEncoding::ceWindows1252: return TextToCodePage(text, TCodePage::cpWindows1252);
    case TConsoleEncoding::ceWindows1251AsCodePage866:
      // Converted to Windows-1251 first, then shifted into code page 866 positions.
      return ToConsoleText(TextToCodePage(text, TCodePage::cpWindows1251));
  }
  return std::string(text);
}

bool IsShownAsIs(std::string_view text) {
  std::size_t i = 0;
  // Eight bytes at a time while none is below 0x20 or above 0x7E (a word
  // holding one goes to the loop below, which allows the tab).
  for (; text.size() - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    // Bytes below 0x20 borrow when 0x20 is subtracted. Example: 0x1F - 0x20 = 0xFF, and 0xFF &
    // ~0x1F = 0xE0, which has its high bit set.
    const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word;  // high bit set where a byte < 0x20
    // 0x7E + 1 = 0x7F stays clear, while 0x7F + 1 = 0x80 sets the high bit. Bytes of 0x80 and up
    // are caught by `word` itself.
    const std::uint64_t del_or_above = word + kOnes;                  // high bit set where a byte >= 0x7F
    // A zero result proves all eight bytes are in 0x20..0x7E. A flag caused by a tab, or by a
    // borrow or carry between bytes, only sends the word to the exact byte loop.
    if (((below_space | del_or_above | word) & kHigh) != 0) break;
  }
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t') || byte >= 0x7F) return false;
  }
  return true;
}

std::string TextForConsole(std::string_view text) {
  return EscapeControls(TextFromBytes(text), {.KeepTab = true});
}

std::string ToConsoleText(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    const auto byte = static_cast<unsigned char>(c);
    // For example, 0xC0 becomes 0x80 and 0xF0 becomes 0xE0. Bytes below 0xC0 are left as they are.
    if (byte >= 0xC0 && byte <= 0xEF) c = static_cast<char>(byte - 0x40);
    else if (byte >= 0xF0) c = static_cast<char>(byte - 0x10);
  }
  return result;
}

}  // namespace platform
