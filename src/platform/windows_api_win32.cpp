#include "platform/windows_api.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

namespace platform::win32 {

namespace {

TFileInformationQuery file_information_query = ::GetFileInformationByHandleEx;

// The longest path the system has: 32,767 UTF-16 units.
constexpr DWORD kLongestPathBytes = 32767 * sizeof(wchar_t);

}  // namespace

TFileInformationQuery ReplaceFileInformationQuery(TFileInformationQuery query) {
  return std::exchange(file_information_query, query);
}

bool LocationOf(HANDLE handle, DWORD volume_serial, std::string& location, DWORD& error) {
  // Room for a path of MAX_PATH first; a longer one says how much it needs.
  // The name may grow between the two calls (a folder renamed meanwhile), so
  // each try takes what the last one said, up to the longest path there is.
  DWORD name_bytes = MAX_PATH * sizeof(wchar_t);
  std::vector<DWORD> buffer;  // DWORDs: FILE_NAME_INFO's alignment
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD buffer_bytes = static_cast<DWORD>(offsetof(FILE_NAME_INFO, FileName)) + name_bytes;
    buffer.assign(buffer_bytes / sizeof(DWORD) + 1, 0);
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (file_information_query(handle, FileNameInfo, info, buffer_bytes)) {
      if (info->FileNameLength > name_bytes) break;  // a length it cannot have
      char serial[16];
      std::snprintf(serial, sizeof serial, "%08lX:", static_cast<unsigned long>(volume_serial));
      location = serial;
      location += Utf8Of(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)));
      if (location.back() == ':') location += '\\';  // the root, should a system name it ""
      return true;
    }
    error = ::GetLastError();
    if (error != ERROR_MORE_DATA) return false;
    if (info->FileNameLength <= name_bytes || info->FileNameLength > kLongestPathBytes) break;
    name_bytes = info->FileNameLength;
  }
  error = ERROR_FILENAME_EXCED_RANGE;
  return false;
}

bool LocationOfPath(const std::string& path, std::string& location, DWORD& error) {
  // No access right is asked for; a folder needs the backup flag to be opened.
  const HANDLE object = ::CreateFileW(SystemPathOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (object == INVALID_HANDLE_VALUE) {
    error = ::GetLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  bool located = false;
  if (!::GetFileInformationByHandle(object, &info)) error = ::GetLastError();
  else located = LocationOf(object, info.dwVolumeSerialNumber, location, error);
  ::CloseHandle(object);
  return located;
}

std::wstring WideOf(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring SystemPathOf(const std::string& path) {
  std::wstring wide = WideOf(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  // Paths that already name an object of the system's own name space stay as they are.
  if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  if (wide.size() == 2 && wide[1] == L':') wide.push_back(L'\\');
  if (wide.empty()) wide = L".";
  // Only the folder part is resolved: the last name is kept as listed, so that
  // "NUL.mp3" or "COM1.mp3" on the card stays a file name (the full form would
  // make it the device "\\.\NUL"), and so do trailing dots and spaces.
  std::wstring last_name;
  const std::size_t separator = wide.find_last_of(L'\\');
  const std::wstring name = separator == std::wstring::npos ? wide : wide.substr(separator + 1);
  // Not split: a drive-relative "E:name", and the share "\\server\share" itself.
  const bool drive_relative = separator == std::wstring::npos && name.find(L':') != std::wstring::npos;
  const bool share_root = wide.rfind(L"\\\\", 0) == 0 && std::count(wide.begin(), wide.end(), L'\\') <= 3;
  if (!name.empty() && name != L"." && name != L".." && !drive_relative && !share_root) {
    last_name = name;
    wide = separator == std::wstring::npos ? std::wstring(L".\\") : wide.substr(0, separator + 1);
  }
  // The full form resolves "." and "..", which the prefixed form would take literally.
  DWORD capacity = 512;
  std::vector<wchar_t> full;
  for (;;) {
    full.assign(capacity, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), capacity, full.data(), nullptr);
    if (length == 0) return last_name.empty() ? wide : wide + last_name;
    if (length < capacity) {
      full.resize(length);
      break;
    }
    capacity = length + 1;
  }
  std::wstring absolute(full.begin(), full.end());
  if (!last_name.empty()) {
    if (absolute.empty() || absolute.back() != L'\\') absolute.push_back(L'\\');
    absolute += last_name;
  }
  // A device ("NUL" alone becomes "\\.\NUL") keeps its form.
  if (absolute.rfind(L"\\\\.\\", 0) == 0 || absolute.rfind(L"\\\\?\\", 0) == 0) return absolute;
  if (absolute.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}

std::string ErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "System error " + std::to_string(error);
  std::wstring text(buffer, length);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return Utf8Of(text);
}

std::string DrivePartOf(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // "\\server\share": up to the separator after the share's name.
    std::size_t separators = 0;
    for (std::size_t i = 2; i < path.size(); ++i) {
      if (is_separator(path[i]) && ++separators == 2) return path.substr(0, i);
    }
    return path;
  }
  return {};
}

}  // namespace platform::win32
