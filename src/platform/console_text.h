#pragma once
// Texts (UTF-8) as the bytes the console shows: UTF-8, or the bytes of an 8-bit
// code page with "?" for a character the page lacks.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class TConsoleEncoding : std::uint8_t {
  ceUtf8,
  ceWindows1251,
  ceWindows1252,
  // Windows-1251 bytes with the Cyrillic letters moved by ToConsoleText: what a
  // console in code page 866 shows right.
  ceWindows1251AsCodePage866,
};

// The encoding of the console's output, worked out once. Each system provides this one.
TConsoleEncoding ConsoleEncoding();

// The console encoding of a locale's character set name: Windows-1251 for
// "CP1251" or "WINDOWS-1251"; Windows-1252 for "CP1252", "WINDOWS-1252",
// "ISO-8859-1" and "ISO-8859-15" (letter case, "-" and "_" ignored); UTF-8
// for every other, "ANSI_X3.4-1968" of the C locale among them.
TConsoleEncoding ConsoleEncodingFromCharsetName(std::string_view charset);

// The text in the encoding. Bytes that are not valid UTF-8 are decoded as raw
// bytes with the system code page first.
std::string EncodeForConsole(std::string_view text, TConsoleEncoding encoding);

// The text as the console may show it: bytes that are not valid UTF-8 decoded
// as raw bytes with the system code page, then every control character (C0 but
// tab, DEL, C1) written as "\x" and two hex digits ("\x1B"), so that no name or
// text from a card can drive the terminal.
std::string TextForConsole(std::string_view text);

// True when the text reaches the console as it is in every encoding: printable
// ASCII and tabs only (nothing to decode, escape or convert).
bool IsShownAsIs(std::string_view text);

// Moves the 64 Cyrillic letters of Windows-1251 (0xC0..0xFF) to their places in
// code page 866: 0xC0..0xEF go down by 0x40, 0xF0..0xFF by 0x10. Every other
// byte is copied unchanged.
std::string ToConsoleText(const std::string& text);

}  // namespace platform
