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

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < count) {
    ++read_calls_;
    const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(count - done),
                              static_cast<off_t>(position_ + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseStreamReadError();
    }
    done += n;
    // A regular file reads short only at its end.
    if (n == 0 || done < count) break;
  }
  position_ += done;
  return done;
}

std::int64_t TFileStream::Write(const void*, std::int64_t) { RaiseStreamWriteError(); }

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning: position_ = offset; break;
    case TSeekOrigin::soCurrent: position_ += offset; break;
    case TSeekOrigin::soEnd: position_ = Size() + offset; break;
  }
  if (position_ < 0) position_ = 0;
  return position_;
}

std::int64_t TFileStream::Size() { return size_; }

}  // namespace platform
