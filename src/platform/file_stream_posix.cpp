#include "platform/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/exceptions.h"
#include "platform/file_kind_posix.h"
#include "platform/file_system.h"

namespace platform {

std::string NotARegularFileReason(mode_t mode) {
  if (S_ISDIR(mode)) return SystemErrorText(EISDIR);
  if (S_ISFIFO(mode)) return "Not a regular file (a FIFO)";
  if (S_ISSOCK(mode)) return "Not a regular file (a socket)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Not a regular file (a device)";
  return "Not a regular file";
}

TFileStream::TFileStream(const std::string& path) : TFileStream(path, std::string()) {}

TFileStream::TFileStream(const std::string& path, const std::string& card_real_root) : path_(path) {
  // A look that follows no link decides what is opened: only a regular file.
  struct stat looked {};
  if (::lstat(path.c_str(), &looked) != 0) throw EFOpenError(path, SystemErrorText(errno));
  std::string target = path;
  if (S_ISLNK(looked.st_mode)) {
    int error = 0;
    const auto resolved = RealPathOf(path, error);
    if (!resolved) throw EFOpenError(path, error == ENOENT ? "Link to a missing file" : SystemErrorText(error));
    target = *resolved;
    if (!card_real_root.empty() && !IsWithinFolder(target, card_real_root))
      throw EFOpenError(path, "Link to a file outside the card");
    if (::lstat(target.c_str(), &looked) != 0) throw EFOpenError(path, SystemErrorText(errno));
  }
  if (!S_ISREG(looked.st_mode)) throw EFOpenError(path, NotARegularFileReason(looked.st_mode));

  // The target has no link left to follow: one put there since is not followed.
  // Without blocking and without taking a terminal, should the file have been
  // replaced by a FIFO or a device meanwhile.
  do {
    fd_ = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw EFOpenError(path, errno == ELOOP ? "The file changed while it was opened" : SystemErrorText(errno));
  struct stat opened {};
  std::string error;
  if (::fstat(fd_, &opened) != 0) error = SystemErrorText(errno);
  else if (!S_ISREG(opened.st_mode)) error = NotARegularFileReason(opened.st_mode);
  else if (opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino)
    error = "The file changed while it was opened";
  if (!error.empty()) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError(path, error);
  }
  size_ = static_cast<std::int64_t>(opened.st_size);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::ReadFromFile(std::uint8_t* out, std::int64_t offset, std::int64_t count) {
  if (fd_ < 0) return 0;
  std::int64_t done = 0;
  while (done < count) {
    ++read_calls_;
    // One request returns at most about 2 GB (Linux stops at 0x7FFFF000
    // bytes): a larger read goes in pieces of 1 GB.
    const std::int64_t chunk = std::min<std::int64_t>(count - done, std::int64_t{1} << 30);
    const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(chunk), static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseStreamReadError();
    }
    done += n;
    // A regular file reads short only at its end.
    if (n == 0 || n < chunk) break;
  }
  if (done < count && offset + done < size_) RaiseFileChangedError();
  return done;
}

}  // namespace platform
