#include "platform/file_system.h"
#include "platform/temporary_name.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/windows_api.h"

namespace platform {

const char kPathSeparator = '\\';

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && IsSeparator(folder.back())) return folder + name;
  return folder + "\\" + name;
}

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
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  bool Close() {
    bool closed = true;
    if (handle_ != INVALID_HANDLE_VALUE) closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

// Whether a link's target is a folder: the attributes of the link itself may say
// "folder" for a link whose target is gone; a handle opened through it tells.
bool TargetIsFolder(const std::string& path) {
  Handle target(::CreateFileW(win32::SystemPathOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  return target.Valid() && ::GetFileInformationByHandle(target.Get(), &info) &&
         IsFolderAttributes(info.dwFileAttributes);
}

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

std::string LastComponentOf(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

// The temporary file being written, for the console control handler: a fixed
// buffer and a flag, so that the handler needs no allocation and no lock.
wchar_t temporary_in_progress[32768];
std::atomic<bool> has_temporary_in_progress{false};

void RegisterTemporary(const std::wstring& path) {
  if (path.size() >= sizeof temporary_in_progress / sizeof temporary_in_progress[0]) return;
  std::memcpy(temporary_in_progress, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  has_temporary_in_progress = true;
}

void UnregisterTemporary() { has_temporary_in_progress = false; }

// Runs on a thread of its own when the user presses Ctrl-C or Ctrl-Break or
// closes the console window. The temporary file is deleted (it goes when the
// writer's handle closes, at the latest when the process ends); the default
// handler then ends the process.
BOOL WINAPI RemoveTemporaryOnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (has_temporary_in_progress) ::DeleteFileW(temporary_in_progress);
      break;
    default:
      break;
  }
  return FALSE;
}

// The C runtime's error number closest to a system error code, for callers
// that report errno values.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DIRECTORY:  // a file where a folder was named
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENODEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:  // ERROR_CRC, ERROR_IO_DEVICE, ERROR_GEN_FAILURE ...
      return EIO;
  }
}

}  // namespace

// The listing of EnumerateFolder, ended after `max_entries` entries.
static std::vector<TDirEntry> ListFolder(const std::string& folder, int* error, std::size_t max_entries) {
  std::vector<TDirEntry> entries;
  if (error != nullptr) *error = 0;
  if (max_entries == 0) return entries;
  std::wstring pattern = win32::SystemPathOf(folder.empty() ? "\\" : folder);
  if (pattern.back() != L'\\') pattern.push_back(L'\\');
  pattern.push_back(L'*');
  WIN32_FIND_DATAW data{};
  const HANDLE find =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = ErrnoOf(::GetLastError());
    return entries;
  }
  do {
    TDirEntry item;
    item.Name = win32::Utf8Of(data.cFileName);
    item.IsFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.IsLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (item.IsLink) item.IsFolder = TargetIsFolder(JoinPath(folder, item.Name));
    entries.push_back(std::move(item));
  } while (entries.size() < max_entries && ::FindNextFileW(find, &data));
  // Only ERROR_NO_MORE_FILES ends a listing; any other failure leaves the
  // folder listed in part, which is the card's error whatever its code.
  const DWORD end = entries.size() < max_entries ? ::GetLastError() : ERROR_NO_MORE_FILES;
  if (end != ERROR_NO_MORE_FILES && error != nullptr) {
    const int failure = ErrnoOf(end);
    *error = FolderErrorKindOf(failure) == TFolderErrorKind::fekCard ? failure : EIO;
  }
  ::FindClose(find);
  return entries;
}

std::vector<TDirEntry> EnumerateFolder(const std::string& folder, int* error) {
  return ListFolder(folder, error, std::numeric_limits<std::size_t>::max());
}

std::size_t EnumerateFolder(const std::string& folder, std::vector<TDirEntry>& entries, int* error,
                            std::size_t max_entries) {
  entries = ListFolder(folder, error, max_entries);
  return entries.size();
}

bool FolderExists(const std::string& path) { return IsFolderAttributes(AttributesOf(path.empty() ? "\\" : path)); }

bool IsLinkPath(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::optional<std::string> RealPathOf(const std::string& path, int& error) {
  error = 0;
  // The handle's own location, not its path by drive letter: the system gives
  // that one only below 260 characters (Wine) and only for a volume that has a
  // letter (Windows).
  std::string location;
  DWORD reason = 0;
  if (win32::LocationOfPath(path.empty() ? "\\" : path, location, reason)) return location;
  error = reason == ERROR_CANT_RESOLVE_FILENAME ? ELOOP : ErrnoOf(reason);
  return std::nullopt;
}

bool IsWithinFolder(const std::string& path, const std::string& folder) {
  // Letter case is ignored as the file system ignores it, by the system's own
  // Unicode table, not by ASCII alone: "É" and "é" name the same folder.
  const std::wstring wide_path = win32::WideOf(path);
  const std::wstring wide_folder = win32::WideOf(folder);
  if (wide_folder.empty() || wide_path.size() < wide_folder.size()) return false;
  const int length = static_cast<int>(wide_folder.size());
  if (::CompareStringOrdinal(wide_path.data(), length, wide_folder.data(), length, TRUE) != CSTR_EQUAL) return false;
  const auto is_separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  return wide_path.size() == wide_folder.size() || is_separator(wide_folder.back()) ||
         is_separator(wide_path[wide_folder.size()]);
}

TPathKind PathKindOf(const std::string& path, int& error) {
  error = 0;
  const DWORD attributes = AttributesOf(path.empty() ? "\\" : path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = ErrnoOf(::GetLastError());
    return error == ENOENT ? TPathKind::pkMissing : TPathKind::pkUnknown;
  }
  return IsFolderAttributes(attributes) ? TPathKind::pkFolder : TPathKind::pkOther;
}

bool CreateFolder(const std::string& path) { return ::CreateDirectoryW(win32::SystemPathOf(path).c_str(), nullptr) != 0; }

std::optional<TFolderId> FolderIdentity(const std::string& path) {
  int error = 0;
  return FolderIdentity(path, error);
}

std::optional<TFolderId> FolderIdentity(const std::string& path, int& error) {
  error = 0;
  // Opening a folder needs the backup flag; no access right is asked for.
  Handle folder(::CreateFileW(win32::SystemPathOf(path.empty() ? "\\" : path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.Valid()) {
    error = ErrnoOf(::GetLastError());
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(folder.Get(), &info)) {
    error = ErrnoOf(::GetLastError());
    return std::nullopt;
  }
  if (!IsFolderAttributes(info.dwFileAttributes)) {
    error = ENOTDIR;
    return std::nullopt;
  }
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

namespace {

// Raises `error` with the second line that names the file and the system's reason.
template <class Error>
[[noreturn]] void RaiseWriteError(Error error, const std::string& path, DWORD reason) {
  error.SetDetail("while writing \"" + path + "\": " + win32::ErrorText(reason));
  throw error;
}

}  // namespace

void RemoveTemporaryFileOnSignals() { ::SetConsoleCtrlHandler(RemoveTemporaryOnControlEvent, TRUE); }

namespace {

// "<path>" is a link: the error that ends the run before anything is written.
[[noreturn]] void RaiseLinkOnTheWay(const std::string& path) {
  throw Exception("\"" + path + "\" is a link; the database is written only inside the card");
}

// Opens a folder itself, never what a reparse point (link, junction) leads to.
// Others may read and write in it, but not rename or delete it while it is held.
HANDLE OpenFolderItself(const std::string& path) {
  return ::CreateFileW(win32::SystemPathOf(path).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

TCardFile::TCardFile(const std::string& root, const std::vector<std::string>& folders, const std::string& name)
    : name_(name) {
  path_ = root;
  for (const std::string& folder : folders) path_ = JoinPath(path_, folder);
  path_ = JoinPath(path_, name);

  const auto keep = [this] { pending_error_ = ::GetLastError(); };
  std::string opened = root.empty() ? "\\" : root;
  // The root itself is the card as named: it is opened as it is, a link included.
  Handle current(::CreateFileW(win32::SystemPathOf(opened).c_str(), FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!current.Valid()) {
    keep();
    return;
  }
  folders_.push_back(reinterpret_cast<std::intptr_t>(current.Release()));
  for (const std::string& folder : folders) {
    const std::string next = JoinPath(opened, folder);
    HANDLE child = OpenFolderItself(next);
    if (child == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
      // Windows has no flush of a folder: the new entry is on the card as NTFS's
      // journal or the write-through of a removable card puts it there.
      if (!::CreateDirectoryW(win32::SystemPathOf(next).c_str(), nullptr) &&
          ::GetLastError() != ERROR_ALREADY_EXISTS) {
        keep();
        return;
      }
      child = OpenFolderItself(next);
    }
    if (child == INVALID_HANDLE_VALUE) {
      keep();
      return;
    }
    folders_.push_back(reinterpret_cast<std::intptr_t>(child));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(child, &info)) {
      keep();
      return;
    }
    // The handle's own attributes, and those the folder lists (Wine shows a POSIX
    // link as a reparse point only there); the held handle keeps the entry in place.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || IsLinkPath(next)) RaiseLinkOnTheWay(next);
    if (!IsFolderAttributes(info.dwFileAttributes)) {
      pending_error_ = ERROR_DIRECTORY;
      return;
    }
    opened = next;
  }
  if (IsLinkPath(path_)) RaiseLinkOnTheWay(path_);
  opened_ = true;
}

TCardFile::~TCardFile() {
  for (const std::intptr_t folder : folders_) ::CloseHandle(reinterpret_cast<HANDLE>(folder));
}

int TCardFile::RemoveLeftoverTemporaryFiles(std::chrono::seconds age) {
  if (!opened_) return 0;
  const std::string folder = ParentFolder(path_);
  std::wstring pattern = win32::SystemPathOf(folder);
  if (pattern.back() != L'\\') pattern.push_back(L'\\');
  const std::wstring wide_folder = pattern;
  pattern += win32::WideOf(name_) + L".tmp-*";

  FILETIME now_time{};
  ::GetSystemTimeAsFileTime(&now_time);
  const auto ticks = [](const FILETIME& time) {  // 100 ns since 1601
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  };
  const std::int64_t now = ticks(now_time);
  const std::int64_t age_ticks = static_cast<std::int64_t>(age.count()) * 10'000'000;

  int removed = 0;
  WIN32_FIND_DATAW data{};
  const HANDLE find =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    // The pattern ignores letter case and may match short names: the exact name decides.
    const std::string name = win32::Utf8Of(data.cFileName);
    if (!IsTemporaryNameOf(name, name_)) continue;
    // Only plain files: no folder, no link (deleting a link would not touch its
    // target, but a link is not a file of ours).
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    if (now - ticks(data.ftLastWriteTime) > age_ticks && ::DeleteFileW((wide_folder + data.cFileName).c_str()))
      ++removed;
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return removed;
}

void TCardFile::ReplaceContents(const std::vector<std::uint8_t>& bytes) {
  if (!opened_) {
    const DWORD error = static_cast<DWORD>(pending_error_);
    RaiseWriteError(EFCreateError(path_, win32::ErrorText(error)), path_, error);
  }
  std::string temporary;
  std::wstring wide_temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryNameBeside(path_);
    wide_temporary = win32::SystemPathOf(temporary);
    // No other process may read or write the file while it is being written;
    // deleting it stays possible, for the console control handler.
    created = ::CreateFileW(wide_temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    RaiseWriteError(EFCreateError(path_, win32::ErrorText(error)), path_, error);
  }
  RegisterTemporary(wide_temporary);

  Handle file(created);
  const auto remove_temporary = [&] {
    const DWORD error = ::GetLastError();
    file.Close();
    ::DeleteFileW(wide_temporary.c_str());
    UnregisterTemporary();
    return error;
  };
  if (!WriteAll(file.Get(), bytes.data(), bytes.size()) || !::FlushFileBuffers(file.Get()) || !file.Close()) {
    const DWORD error = remove_temporary();
    RaiseWriteError(EStreamError("Stream write error"), path_, error);
  }
  // The new file takes the old one's place in one step, on the disk before the
  // call returns; Windows has no separate flush of the folder.
  if (!::MoveFileExW(wide_temporary.c_str(), win32::SystemPathOf(path_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = remove_temporary();
    RaiseWriteError(EFCreateError(path_, win32::ErrorText(error)), path_, error);
  }
  UnregisterTemporary();
}

void ReplaceFileContents(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  TCardFile(ParentFolder(path), {}, LastComponentOf(path)).ReplaceContents(bytes);
}

int RemoveLeftoverTemporaryFiles(const std::string& path, std::chrono::seconds age) {
  return TCardFile(ParentFolder(path), {}, LastComponentOf(path)).RemoveLeftoverTemporaryFiles(age);
}

}  // namespace platform
