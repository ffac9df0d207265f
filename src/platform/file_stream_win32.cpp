#include "platform/stream.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "platform/exceptions.h"
#include "platform/windows_api.h"

namespace platform {

namespace {
// The system's handle behind a descriptor of the C runtime.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }
}  // namespace

TFileStream::TFileStream(const std::string& path) : TFileStream(path, std::string()) {}

TFileStream::TFileStream(const std::string& path, const std::string&) : path_(path) {
  const std::wstring system_path = win32::SystemPathOf(path);
  // A look first: a folder or a link (a reparse point) is not opened.
  const DWORD attributes = ::GetFileAttributesW(system_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw EFOpenError(path, win32::ErrorText(::GetLastError()));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw EFOpenError(path, win32::ErrorText(ERROR_ACCESS_DENIED));
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) throw EFOpenError(path, "Not a regular file (a link)");
  // Others may read the file meanwhile, but nobody may write to it. A link put
  // there since is opened as itself, not followed, and refused below.
  const HANDLE handle =
      ::CreateFileW(system_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw EFOpenError(path, win32::ErrorText(::GetLastError()));
  std::string error;
  LARGE_INTEGER size{};
  BY_HANDLE_FILE_INFORMATION opened{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) error = "Not a regular file (a device)";
  else if (!::GetFileInformationByHandle(handle, &opened)) error = win32::ErrorText(::GetLastError());
  else if ((opened.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    error = "The file changed while it was opened";
  else if (!::GetFileSizeEx(handle, &size)) error = win32::ErrorText(::GetLastError());
  // The descriptor owns the handle from here on.
  if (error.empty()) fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd_ < 0) {
    if (error.empty()) error = SystemErrorText(errno);
    ::CloseHandle(handle);
    throw EFOpenError(path, error);
  }
  size_ = static_cast<std::int64_t>(size.QuadPart);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::_close(fd_);
}

std::int64_t TFileStream::ReadFromFile(std::uint8_t* out, std::int64_t offset, std::int64_t count) {
  if (fd_ < 0) return 0;
  std::int64_t done = 0;
  while (done < count) {
    ++read_calls_;
    // A read at a given offset, like pread: the file pointer is not relied upon.
    const std::uint64_t at_offset = static_cast<std::uint64_t>(offset + done);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(at_offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(at_offset >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::int64_t>(count - done, 1 << 30));
    DWORD n = 0;
    if (!::ReadFile(HandleOf(fd_), out + done, chunk, &n, &at) && ::GetLastError() != ERROR_HANDLE_EOF)
      RaiseStreamReadError();
    done += n;
    // A disk file reads short only at its end.
    if (n == 0 || n < chunk) break;
  }
  if (done < count && offset + done < size_) RaiseFileChangedError();
  return done;
}

}  // namespace platform
