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

// The real path of an open handle, as RealPathOf gives it; empty when the system does not say.
std::string FinalPathOf(HANDLE handle) {
  std::wstring real(512, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, real.data(), static_cast<DWORD>(real.size()), 0);
  if (length >= real.size()) {
    real.assign(length + 1, L'\0');
    length = ::GetFinalPathNameByHandleW(handle, real.data(), static_cast<DWORD>(real.size()), 0);
  }
  if (length == 0 || length >= real.size()) return {};
  real.resize(length);
  return win32::Utf8Of(real);
}

// Why the opened handle is not a regular file of the card; empty when it is one.
// Its size and modification time go to `stamp`.
std::string CheckOpenedFile(HANDLE handle, const std::string& real_root, TFileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION opened{};
  LARGE_INTEGER bytes{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) return "Not a regular file (a device)";
  if (!::GetFileInformationByHandle(handle, &opened)) return win32::ErrorText(::GetLastError());
  if ((opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return win32::ErrorText(ERROR_ACCESS_DENIED);
  if ((opened.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "Not a regular file (a link)";
  // The handle's own path: a folder on the way swapped for a junction to
  // elsewhere shows here, whatever the path said.
  const std::string real = FinalPathOf(handle);
  if (real_root.empty() || real.empty() || !IsWithinFolder(real, real_root)) return "the link leads outside the card";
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
  if (const auto real = RealPathOf(card_root, real_root_error_)) real_root_ = *real;
}

TCardFiles::~TCardFiles() = default;

std::shared_ptr<TFileStream> TCardFiles::Open(const std::string& path, TFileStamp& stamp) {
  // Others may read the file meanwhile, but nobody may write to it. A link put
  // there since is opened as itself, not followed, and refused.
  const HANDLE handle = ::CreateFileW(
      win32::SystemPathOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw EFOpenError(path, win32::ErrorText(::GetLastError()));
  std::string error = CheckOpenedFile(handle, real_root_, stamp);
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
  const std::string error = CheckOpenedFile(handle, real_root_, stamp);
  ::CloseHandle(handle);
  if (!error.empty()) throw EFOpenError(path, error);
  return stamp;
}

}  // namespace platform
