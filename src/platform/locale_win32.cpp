// The 8-bit code page and the console's encoding on Windows: both follow the
// active ANSI code page.
#include "platform/code_page.h"
#include "platform/console_text.h"
#include "platform/windows_api.h"

namespace platform {

TCodePage DetectSystemCodePage() {
  return ::GetACP() == 1251 ? TCodePage::cpWindows1251 : TCodePage::cpWindows1252;
}

// The encoding of output redirected to a file or a pipe; a console window gets
// UTF-16 instead (console_win32.cpp).
TConsoleEncoding ConsoleEncoding() {
  switch (::GetACP()) {
    case 1251: return TConsoleEncoding::ceWindows1251AsCodePage866;
    case CP_UTF8: return TConsoleEncoding::ceUtf8;
    default: return TConsoleEncoding::ceWindows1252;
  }
}

}  // namespace platform
