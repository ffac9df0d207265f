#pragma once
// Texts and the 8-bit code page.
//
// Texts are UTF-8 inside the program, from reading to the database. Only raw
// 8-bit bytes (ID3v1 fields, the stored bytes of ISO-8859-1 frames, file names
// that are not valid UTF-8) are decoded with the 8-bit code page: a byte string
// that is valid UTF-8 as a whole is taken as UTF-8, any other is decoded byte by
// byte with the code page. Decoding the whole string one way or the other keeps
// Windows-1251 text whose letter pairs happen to form UTF-8 ("\xD1\xB8") intact.
// Decoding a text that is already UTF-8 returns it unchanged.
//
// The code page is Windows-1251 or Windows-1252: the system's (the locale's code
// set on POSIX, the active ANSI code page on Windows; anything other than
// Windows-1251 means Windows-1252), or the one the command line names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace platform {

enum class TCodePage : std::uint8_t { cpWindows1251, cpWindows1252 };

// The code page in use: the one set by SetSystemCodePage, else the system's,
// worked out once.
TCodePage SystemCodePage();
// Sets the code page for the rest of the run (--codepage, tests).
void SetSystemCodePage(TCodePage code_page);
// The system's own 8-bit code page. Each system provides this one.
TCodePage DetectSystemCodePage();

// The code page a character set name stands for: "CP1251" and "WINDOWS-1251"
// (letter case, "-" and "_" ignored) give Windows-1251, every other Windows-1252.
TCodePage CodePageFromCharsetName(std::string_view charset);
// The code page of a --codepage value: "1251" or "1252"; nothing for any other.
std::optional<TCodePage> CodePageFromNumber(std::string_view number);

// Raw bytes as text (UTF-8): unchanged when valid UTF-8, else every byte decoded
// with the code page.
std::string TextFromBytes(std::string_view bytes, TCodePage code_page);
std::string TextFromBytes(std::string_view bytes);  // with SystemCodePage()
// A path as text: each name between separators ("/" or "\") decoded by itself
// with TextFromBytes, so one file name in a legacy code page does not change how
// the names of its folders are read.
std::string PathToText(std::string_view path);
// The same without a copy when the path is UTF-8 already (most are): the path
// itself, else its conversion, kept in `converted`.
std::string_view PathAsText(std::string_view path, std::string& converted);
// Raw bytes as UTF-16, by the rule of TextFromBytes.
std::u16string WideFromBytes(std::string_view bytes);

// Well-formed UTF-8 to UTF-16; a byte that does not begin a well-formed sequence
// becomes U+FFFD. Never reads past the text.
std::u16string Utf8ToWide(std::string_view text);
// UTF-16 to UTF-8, surrogate pairs joined; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);
// The same for `units` UTF-16 units stored as bytes in the given order, into `out`.
void Utf16BytesToUtf8(const std::uint8_t* bytes, std::size_t units, bool big_endian, std::string& out);
// Text (UTF-8) to bytes of an 8-bit code page; a character the page lacks
// becomes "?". Bytes that are not valid UTF-8 are first decoded as raw bytes
// with the system code page.
std::string TextToCodePage(std::string_view text, TCodePage code_page);

}  // namespace platform
