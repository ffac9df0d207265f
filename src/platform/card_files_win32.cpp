#include "platform/card_files.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "platform/stream.h"
#include "platform/windows_api.h"

namespace platform {

namespace {

// The reason a file is skipped when the system cannot say where it lies.
std::string CannotTell(DWORD error) {
  return "cannot tell whether the file lies on the card: " + win32::ErrorText(error);
}

// Why the opened handle is not a regular file of the card; empty when it is one.
// Its size and modification time go to `stamp`.
// `real_root`: the card root's location (see win32::LocationOf), or empty with
// the system's reason in `root_error`.
std::string CheckOpenedFile(HANDLE handle, const std::string& real_root, DWORD root_error, TFileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION opened{};
  LARGE_INTEGER bytes{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) return "Not a regular file (a device)";
  if (!::GetFileInformationByHandle(handle, &opened)) return win32::ErrorText(::GetLastError());
  if ((opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return win32::ErrorText(ERROR_ACCESS_DENIED);
  if ((opened.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "Not a regular file (a link)";
  // Where the handle itself lies: a folder on the way swapped for a link or a
  // junction to elsewhere shows here, whatever the path said.
  if (real_root.empty()) return CannotTell(root_error);
  std::string location;
  DWORD location_error = 0;
  if (!win32::LocationOf(handle, opened.dwVolumeSerialNumber, location, location_error))
    return CannotTell(location_error);
  if (!IsWithinFolder(location, real_root)) return "the link leads outside the card";
  if (!::GetFileSizeEx(handle, &bytes)) return win32::ErrorText(::GetLastError());
  stamp.Size = static_cast<std::int64_t>(bytes.QuadPart);
  // FILETIME counts 100 ns from 1601-01-01.
  const std::int64_t ticks = (static_cast<std::int64_t>(opened.ftLastWriteTime.dwHighDateTime) << 32) |
                             static_cast<std::int64_t>(opened.ftLastWriteTime.dwLowDateTime);
  stamp.Modified = (ticks - 116444736000000000LL) * 100;
  return {};
}

}  // namespace

TCardFiles::TCardFiles(const std::string& card_root) : root_(card_root) {
  DWORD error = 0;
  if (!win32::LocationOfPath(card_root.empty() ? "\\" : card_root, real_root_, error)) {
    real_root_.clear();
    real_root_error_ = static_cast<int>(error);
  }
}

TCardFiles::~TCardFiles() = default;

std::shared_ptr<TFileStream> TCardFiles::Open(const std::string& path, TFileStamp& stamp) {
  // Others may read the file meanwhile, but nobody may write to it. A link put
  // there since is opened as itself, not followed, and refused.
  const HANDLE handle = ::CreateFileW(
      win32::SystemPathOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw EFOpenError(path, win32::ErrorText(::GetLastError()));
  std::string error = CheckOpenedFile(handle, real_root_, static_cast<DWORD>(real_root_error_), stamp);
  int fd = -1;
  // The descriptor owns the handle from here on.
  if (error.empty()) fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    if (error.empty()) error = SystemErrorText(errno);
    ::CloseHandle(handle);
    throw EFOpenError(path, error);
  }
  return std::make_shared<TFileStream>(path, TFileStream::TAdoptedFile{fd, stamp.Size});
}

TFileStamp TCardFiles::LookAt(const std::string& path) {
  // No access right is asked for: the file's type, size and time are all that is read.
  const HANDLE handle = ::CreateFileW(
      win32::SystemPathOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw EFOpenError(path, win32::ErrorText(::GetLastError()));
  TFileStamp stamp;
  const std::string error = CheckOpenedFile(handle, real_root_, static_cast<DWORD>(real_root_error_), stamp);
  ::CloseHandle(handle);
  if (!error.empty()) throw EFOpenError(path, error);
  return stamp;
}

}  // namespace platform
