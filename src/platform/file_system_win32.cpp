#include "platform/file_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>

#include "platform/exceptions.h"
#include "platform/windows_api.h"

namespace platform {

const char kPathSeparator = '\\';

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(win32::SystemPathOf(path).c_str()); }

bool IsFolderAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Closes a handle on every way out.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    bool closed = true;
    if (handle_ != INVALID_HANDLE_VALUE) closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, data, chunk, &written, nullptr)) return false;
    if (written == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

std::string TemporaryNameBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  static std::mt19937_64 generator(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      static_cast<std::uint64_t>(::GetCurrentProcessId()));
  const std::uint64_t salt = generator() ^ counter.fetch_add(1);
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix.push_back(kDigits[(salt >> (i * 5)) % 36]);
  return path + ".tmp-" + suffix;
}

}  // namespace

std::vector<TDirEntry> EnumerateFolder(const std::string& folder) {
  std::vector<TDirEntry> entries;
  std::wstring pattern = win32::SystemPathOf(folder.empty() ? "\\" : folder);
  if (pattern.back() != L'\\') pattern.push_back(L'\\');
  pattern.push_back(L'*');
  WIN32_FIND_DATAW data{};
  const HANDLE find =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    TDirEntry item;
    item.Name = win32::Utf8Of(data.cFileName);
    item.IsFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries.push_back(std::move(item));
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return entries;
}

bool FolderExists(const std::string& path) { return IsFolderAttributes(AttributesOf(path.empty() ? "\\" : path)); }

bool CreateFolder(const std::string& path) { return ::CreateDirectoryW(win32::SystemPathOf(path).c_str(), nullptr) != 0; }

std::optional<TFolderId> FolderIdentity(const std::string& path) {
  // Opening a folder needs the backup flag; no access right is asked for.
  Handle folder(::CreateFileW(win32::SystemPathOf(path.empty() ? "\\" : path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.Valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(folder.Get(), &info) || !IsFolderAttributes(info.dwFileAttributes))
    return std::nullopt;
  return TFolderId{info.dwVolumeSerialNumber,
                   (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::int64_t FileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(win32::SystemPathOf(path).c_str(), GetFileExInfoStandard, &data))
    throw EFOpenError(path, win32::ErrorText(::GetLastError()));
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::string ParentFolder(const std::string& path) {
  std::size_t separator = path.size();
  while (separator > 0 && !IsSeparator(path[separator - 1])) --separator;
  if (separator == 0) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  --separator;
  // The root keeps its separator: "\" and "E:\".
  if (separator == 0 || path[separator - 1] == ':') return path.substr(0, separator + 1);
  return path.substr(0, separator);
}

void ReplaceFileContents(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string temporary;
  std::wstring wide_temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryNameBeside(path);
    wide_temporary = win32::SystemPathOf(temporary);
    // No other process may open the file while it is being written.
    created = ::CreateFileW(wide_temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE) throw EFCreateError(path, win32::ErrorText(::GetLastError()));

  Handle file(created);
  const auto fail = [&](auto&& raise) {
    file.Close();
    ::DeleteFileW(wide_temporary.c_str());
    raise();
  };
  if (!WriteAll(file.Get(), bytes.data(), bytes.size()) || !::FlushFileBuffers(file.Get()) || !file.Close())
    fail([] { RaiseStreamWriteError(); });
  // The new file takes the old one's place in one step, on the disk before the call returns.
  if (!::MoveFileExW(wide_temporary.c_str(), win32::SystemPathOf(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    fail([&] { throw EFCreateError(path, win32::ErrorText(error)); });
  }
}

}  // namespace platform
