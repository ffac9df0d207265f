#include "support/run_program.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

namespace support {

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// One argument of a command line, quoted so that the C runtime reads it back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote is escaped.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, L'\\');
  line.push_back(L'"');
}

std::string ReadAll(HANDLE pipe) {
  std::string text;
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  return text;
}

class Handle {
 public:
  Handle() = default;
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE* Out() { return &handle_; }
  HANDLE Get() const { return handle_; }
  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// A pipe whose writing end the child inherits.
void MakePipe(Handle& read_end, Handle& write_end) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!::CreatePipe(read_end.Out(), write_end.Out(), &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  ::SetHandleInformation(read_end.Get(), HANDLE_FLAG_INHERIT, 0);
}

// The environment of this process with `changes` ("NAME=VALUE") applied, as the
// block CreateProcessW takes: sorted, each entry ended by a zero, one more at the end.
std::wstring EnvironmentBlock(const std::vector<std::string>& changes) {
  std::map<std::wstring, std::wstring, bool (*)(const std::wstring&, const std::wstring&)> variables(
      [](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                      TRUE) == CSTR_LESS_THAN;
      });
  const auto add = [&](const std::wstring& entry) {
    const std::size_t equals = entry.find(L'=', 1);
    if (equals != std::wstring::npos) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
  };
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) add(entry);
    ::FreeEnvironmentStringsW(block);
  }
  for (const std::string& change : changes) add(Wide(change));
  std::wstring result;
  for (const auto& [name, value] : variables) result += name + L"=" + value + L'\0';
  result.push_back(L'\0');
  return result;
}

}  // namespace

ProgramResult RunProgram(const std::string& executable, const std::vector<std::string>& arguments,
                         const RunOptions& options) {
  if (options.FileSizeLimit >= 0 || options.RunAsUser >= 0 || options.ErrorsToTerminal)
    throw std::runtime_error("Windows has no file size limit, user switch or pseudo-terminal for a child");
  const std::wstring program =
      std::filesystem::absolute(std::filesystem::path(Wide(executable))).make_preferred().wstring();
  std::wstring line;
  AppendQuoted(line, program);
  for (const std::string& argument : arguments) {
    line.push_back(L' ');
    AppendQuoted(line, Wide(argument));
  }

  Handle out_read, out_write, err_read, err_write;
  MakePipe(out_read, out_write);
  MakePipe(err_read, err_write);
  // Standard input at its end.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle null_input;
  *null_input.Out() = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                     OPEN_EXISTING, 0, nullptr);
  // A pipe that nobody reads: the child's writes fail.
  if (options.BrokenPipe) out_read.Close();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_input.Get();
  startup.hStdOutput = options.CloseOutput ? nullptr : out_write.Get();
  startup.hStdError = err_write.Get();
  PROCESS_INFORMATION process{};
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (options.OwnConsole ? CREATE_NEW_CONSOLE : 0);
  std::wstring environment = EnvironmentBlock(options.Environment);
  // Under Wine a start now and then fails while the server is busy with other
  // test programs; a few tries with a pause keep that noise out of the results,
  // and a program that truly cannot start still fails with the system's reason.
  constexpr int kStartAttempts = 5;
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, environment.data(), nullptr,
                         &startup, &process))
      break;
    const DWORD error = ::GetLastError();
    if (attempt == kStartAttempts)
      throw std::runtime_error("cannot start " + executable + " (error " + std::to_string(error) + ", " +
                               std::to_string(kStartAttempts) + " tries)");
    ::Sleep(static_cast<DWORD>(200 * attempt));
  }
  ::CloseHandle(process.hThread);
  out_write.Close();
  err_write.Close();

  ProgramResult result;
  std::thread errors([&] { result.Errors = ReadAll(err_read.Get()); });
  if (out_read.Get() != nullptr) result.Output = ReadAll(out_read.Get());
  errors.join();
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  result.ExitStatus = ::GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
  ::CloseHandle(process.hProcess);
  return result;
}

}  // namespace support
