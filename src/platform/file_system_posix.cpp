#include "platform/file_system.h"
#include "platform/temporary_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cctype>
#include <cerrno>
#include <chrono>

#include "platform/exceptions.h"

namespace platform {

const char kPathSeparator = '/';

namespace {

bool IsFolderPath(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Closes a descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }
  int Close() {
    int result = 0;
    if (fd_ >= 0) result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The temporary file being written, for the signal handler: a fixed buffer and
// a flag, which the handler reads without allocating or locking.
char temporary_in_progress[4096];
volatile std::sig_atomic_t has_temporary_in_progress = 0;

void RegisterTemporary(const std::string& path) {
  if (path.size() >= sizeof temporary_in_progress) return;  // too long to hold: left to the next run
  std::memcpy(temporary_in_progress, path.c_str(), path.size() + 1);
  has_temporary_in_progress = 1;
}

void UnregisterTemporary() { has_temporary_in_progress = 0; }

// Removes the temporary file, then ends the process by the signal's default
// action, so that the exit status still tells which signal it was.
extern "C" void RemoveTemporaryAndDie(int signal_number) {
  if (has_temporary_in_progress) ::unlink(temporary_in_progress);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

std::vector<TDirEntry> EnumerateFolder(const std::string& folder, int* error) {
  std::vector<TDirEntry> entries;
  if (error != nullptr) *error = 0;
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) {
    if (error != nullptr) *error = errno;
    return entries;
  }
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    TDirEntry item;
    item.Name = entry->d_name;
    if (entry->d_type == DT_DIR) {
      item.IsFolder = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      item.IsFolder = IsFolderPath(JoinPath(folder, item.Name));
    }
    entries.push_back(std::move(item));
  }
  ::closedir(dir);
  return entries;
}

bool FolderExists(const std::string& path) { return IsFolderPath(path.empty() ? "/" : path); }

TPathKind PathKindOf(const std::string& path, int& error) {
  struct stat info {};
  error = 0;
  if (::stat(path.empty() ? "/" : path.c_str(), &info) != 0) {
    error = errno;
    return error == ENOENT || error == ENOTDIR ? TPathKind::pkMissing : TPathKind::pkUnknown;
  }
  return S_ISDIR(info.st_mode) ? TPathKind::pkFolder : TPathKind::pkOther;
}

bool CreateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

std::optional<TFolderId> FolderIdentity(const std::string& path) {
  struct stat info {};
  if (::stat(path.empty() ? "/" : path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return TFolderId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::int64_t FileSizeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw EFOpenError(path, SystemErrorText(errno));
  return static_cast<std::int64_t>(info.st_size);
}

std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

// Raises `error` with the second line that names the file and the system's reason.
template <class Error>
[[noreturn]] void RaiseWriteError(Error error, const std::string& path, int reason) {
  error.SetDetail("while writing \"" + path + "\": " + SystemErrorText(reason));
  throw error;
}

}  // namespace

void RemoveTemporaryFileOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryAndDie;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    // A signal the program was started to ignore (nohup) stays ignored.
    if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

int RemoveLeftoverTemporaryFiles(const std::string& path, std::chrono::seconds age) {
  const std::string folder = ParentFolder(path);
  const std::string target_name = path.substr(path.find_last_of('/') + 1);
  const auto now = std::chrono::system_clock::now();
  int removed = 0;
  for (const TDirEntry& entry : EnumerateFolder(folder)) {
    const std::string_view name = entry.Name;
    if (!IsTemporaryNameOf(name, target_name)) continue;
    const std::string leftover = JoinPath(folder, entry.Name);
    struct stat info {};
    if (::lstat(leftover.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtime);
    if (now - changed > age && ::unlink(leftover.c_str()) == 0) ++removed;
  }
  return removed;
}

void ReplaceFileContents(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryNameBeside(path);
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    RaiseWriteError(EFCreateError(path, SystemErrorText(error)), path, error);
  }
  RegisterTemporary(temporary);

  FileDescriptor file(fd);
  const auto remove_temporary = [&] {
    const int error = errno;
    file.Close();
    ::unlink(temporary.c_str());
    UnregisterTemporary();
    return error;
  };
  if (!WriteAll(file.Get(), bytes.data(), bytes.size()) || ::fsync(file.Get()) != 0 || file.Close() != 0) {
    const int error = remove_temporary();
    RaiseWriteError(EStreamError("Stream write error"), path, error);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = remove_temporary();
    RaiseWriteError(EFCreateError(path, SystemErrorText(error)), path, error);
  }
  UnregisterTemporary();
  // The rename lives in the folder: flush it so that a card pulled now holds the new file.
  FileDescriptor folder(::open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() >= 0) ::fsync(folder.Get());
}

}  // namespace platform
