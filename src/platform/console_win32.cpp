#include "platform/console.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "platform/code_page.h"
#include "platform/console_text.h"
#include "platform/exceptions.h"
#include "platform/windows_api.h"

#include <shellapi.h>

namespace platform {

namespace {

// Characters of the progress line now on standard error; 0 when there is none.
std::size_t progress_width = 0;

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

// Writes UTF-8 text to a console window as UTF-16, so that every letter shows.
bool WriteToConsole(DWORD which, const std::string& text) {
  const std::wstring wide = win32::WideOf(TextFromBytes(text));
  const wchar_t* data = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
    if (!::WriteConsoleW(::GetStdHandle(which), data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    left -= written;
  }
  return true;
}

// Text as bytes of the ANSI code page, "?" for a character the page lacks (never
// a look-alike letter); under Windows-1251 the Cyrillic letters are moved to
// where code page 866, the console's, has them.
std::string AnsiBytesOf(const std::string& text) {
  const TConsoleEncoding encoding = ConsoleEncoding();
  const UINT code_page = ::GetACP();
  if (code_page == 1251 || code_page == 1252 || encoding == TConsoleEncoding::ceUtf8)
    return EncodeForConsole(text, encoding);
  // Another ANSI code page (Windows-1250, 1253 ...): the system's own table.
  const std::u16string utf16 = Utf8ToWide(TextFromBytes(text));
  const std::wstring wide(utf16.begin(), utf16.end());
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, "?", nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length, "?", nullptr);
  return bytes;
}

// Writes the text to a console window, or its bytes to the stream it was redirected to.
bool WriteText(DWORD which, std::FILE* stream, const std::string& text) {
  if (IsConsole(which)) return std::fflush(stream) == 0 && WriteToConsole(which, text);
  const std::string bytes = AnsiBytesOf(text);
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace

void PrepareConsole() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(win32::Utf8Of(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void ConsoleWriteLine(std::string_view text) {
  if (!WriteText(STD_OUTPUT_HANDLE, stdout, TextForConsole(text) + "\r\n")) RaiseStreamWriteError();
}

void ConsoleFlush() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) RaiseStreamWriteError();
}

void ConsoleWriteError(const std::string& text) {
  ConsoleClearProgress();
  std::fflush(stdout);
  WriteText(STD_ERROR_HANDLE, stderr, TextForConsole(text) + "\r\n");
  std::fflush(stderr);
}

bool ConsoleIsOwnWindow() {
  // The processes attached to the console: the program alone when Explorer started it.
  DWORD processes[2] = {};
  return ::GetConsoleProcessList(processes, 2) == 1;
}

bool ConsoleErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

void ConsoleShowProgress(const std::string& text) {
  std::string line = "\r" + text;
  if (text.size() < progress_width) line.append(progress_width - text.size(), ' ');
  progress_width = text.size();
  WriteText(STD_ERROR_HANDLE, stderr, line);
  std::fflush(stderr);
}

void ConsoleClearProgress() {
  if (progress_width == 0) return;
  std::string line(progress_width + 2, ' ');
  line.front() = line.back() = '\r';
  WriteText(STD_ERROR_HANDLE, stderr, line);
  std::fflush(stderr);
  progress_width = 0;
}

}  // namespace platform
