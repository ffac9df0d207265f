/*
 * Provides the Windows forms of the system helpers. The POSIX-only ones return false or do
 * nothing. The folder helpers work on the "\\?\" form of the absolute path so that trees deeper
 * than the usual limit can be made and removed.
 */
#include "support/system.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <filesystem>

namespace support {

int OpenFileCount() {
  DWORD count = 0;
  // This counts every kind of handle the process holds, not only files.
  return ::GetProcessHandleCount(::GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
}

bool MakeLink(const std::string&, const std::string&) { return false; }

bool MakeFifo(const std::string&) { return false; }
bool MakeSocket(const std::string&) { return false; }
bool RunsAsRoot() { return false; }

bool RemoveFolderContents(const std::string& folder) {
  // The prefixed form of a full path has no length limit.
  const std::filesystem::path root(L"\\\\?\\" + std::filesystem::absolute(std::filesystem::path(folder)).make_preferred().wstring());
  std::error_code error;
  // The folder itself stays; only its entries go, each with everything below it.
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) std::filesystem::remove_all(entry.path(), error);
  return !error;
}

bool MakeFolderChain(const std::string& folder, int levels, const std::map<int, std::string>& files) {
  // The prefixed form of a full path has no length limit.
  std::wstring path = L"\\\\?\\" + std::filesystem::absolute(std::filesystem::path(folder)).make_preferred().wstring();
  for (int level = 0; level < levels; ++level) {
    path += L"\\d";
    if (!::CreateDirectoryW(path.c_str(), nullptr)) return false;
    const auto file = files.find(level);
    if (file == files.end()) continue;
    // Going through std::filesystem::path gives the UTF-16 name that the wide call needs.
    // CREATE_NEW fails when the file already exists.
    const std::wstring name = std::filesystem::path(file->second).wstring();
    const HANDLE created = ::CreateFileW((path + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(created);
  }
  return true;
}

void SetEnvironment(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }

// An empty value removes the variable.
void UnsetEnvironment(const std::string& name) { ::_putenv_s(name.c_str(), ""); }

void SetMode(const std::string&, unsigned) {}

}  // namespace support
