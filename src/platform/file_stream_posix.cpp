#include "platform/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exceptions.h"

namespace platform {

TFileStream::TFileStream(const std::string& path) : path_(path) {
  // Without blocking: a FIFO or a device named like a music file must not make
  // the open wait for a writer; anything but a regular file is refused below.
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw EFOpenError(path, SystemErrorText(errno));
  struct stat info {};
  std::string error;
  if (::fstat(fd_, &info) != 0) error = SystemErrorText(errno);
  else if (S_ISDIR(info.st_mode)) error = SystemErrorText(EISDIR);
  else if (!S_ISREG(info.st_mode)) error = "Not a regular file";
  if (!error.empty()) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError(path, error);
  }
  size_ = static_cast<std::int64_t>(info.st_size);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::ReadFromFile(std::uint8_t* out, std::int64_t offset, std::int64_t count) {
  if (fd_ < 0) return 0;
  std::int64_t done = 0;
  while (done < count) {
    ++read_calls_;
    const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(count - done),
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseStreamReadError();
    }
    done += n;
    // A regular file reads short only at its end.
    if (n == 0 || done < count) break;
  }
  return done;
}

}  // namespace platform
