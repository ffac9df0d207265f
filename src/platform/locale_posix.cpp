// The 8-bit code page and the console's encoding on POSIX: both follow the
// character set of the user's locale, as the C library reports it.
#include <langinfo.h>

#include <clocale>
#include <string>

#include "platform/code_page.h"
#include "platform/console_text.h"

namespace platform {

namespace {

// The character set of the locale the environment selects for LC_CTYPE
// ("UTF-8", "CP1251", "ANSI_X3.4-1968" ...); empty when that locale is not
// installed. The program's own locale is left as it was, so the rest of the
// program does not depend on the user's locale.
std::string LocaleCharset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::string charset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* name = ::nl_langinfo(CODESET);
    if (name != nullptr) charset = name;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return charset;
}

}  // namespace

TCodePage DetectSystemCodePage() { return CodePageFromCharsetName(LocaleCharset()); }

TConsoleEncoding ConsoleEncoding() {
  static const TConsoleEncoding encoding = ConsoleEncodingFromCharsetName(LocaleCharset());
  return encoding;
}

}  // namespace platform
