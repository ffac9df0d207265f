#pragma once
// The program's 8-bit code page and the conversions between 8-bit text, UTF-16
// and UTF-8. On POSIX the code page is the locale's character set: UTF-8 on
// current systems, Windows-1251 or Windows-1252 where the locale says so. In
// UTF-8 mode a byte that does not begin a valid UTF-8 sequence is read as its
// Windows-1252 character, so raw ISO-8859-1 bytes survive as the right text.
#include <string>
#include <string_view>

namespace platform {

enum class TCodePage : unsigned char { cpUtf8, cpWindows1251, cpWindows1252 };

// The code page in use, worked out once from LC_ALL, LC_CTYPE and LANG.
TCodePage SystemCodePage();
// Overrides the code page (tests, and a computer whose locale is wrong for the card).
void SetSystemCodePage(TCodePage code_page);
// The code page a locale name ("ru_RU.CP1251", "C.UTF-8") stands for.
TCodePage CodePageFromLocaleName(std::string_view locale);

// 8-bit text in the system code page to UTF-16. Never fails.
std::u16string AnsiToWide(std::string_view text);
// UTF-16 to 8-bit text. Characters the code page lacks become '?' (U+FFFD's
// UTF-8 form in UTF-8 mode, where only unpaired surrogates are unrepresentable).
std::string WideToAnsi(std::u16string_view text);
// UTF-16 to UTF-8, surrogate pairs joined; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);
// 8-bit text in the system code page to UTF-8.
std::string AnsiToUtf8(std::string_view text);

}  // namespace platform
