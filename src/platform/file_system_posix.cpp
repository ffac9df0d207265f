#include "platform/file_system.h"
#include "platform/temporary_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <utility>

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
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  friend void swap(FileDescriptor& a, FileDescriptor& b) noexcept { std::swap(a.fd_, b.fd_); }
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

// The temporary file being written, for the signal handler: its folder's
// descriptor and its name in a fixed buffer, with a flag, which the handler
// reads without allocating or locking.
char temporary_in_progress[NAME_MAX + 1];
int temporary_folder = -1;
volatile std::sig_atomic_t has_temporary_in_progress = 0;

void RegisterTemporary(int folder, const std::string& name) {
  if (name.size() >= sizeof temporary_in_progress) return;  // too long to hold: left to the next run
  std::memcpy(temporary_in_progress, name.c_str(), name.size() + 1);
  temporary_folder = folder;
  has_temporary_in_progress = 1;
}

void UnregisterTemporary() { has_temporary_in_progress = 0; }

// Removes the temporary file, then ends the process by the signal's default
// action, so that the exit status still tells which signal it was.
extern "C" void RemoveTemporaryAndDie(int signal_number) {
  if (has_temporary_in_progress) ::unlinkat(temporary_folder, temporary_in_progress, 0);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// "<path>" is a link: the error that ends the run before anything is written.
[[noreturn]] void RaiseLinkOnTheWay(const std::string& path) {
  throw Exception("\"" + path + "\" is a link; the database is written only inside the card");
}

// Whether `name` in the folder is a symbolic link itself.
bool IsLinkAt(int folder, const char* name) {
  struct stat info {};
  return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

int OpenFolderAt(int folder, const char* name) {
  int fd;
  do {
    fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int FsyncRetried(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

std::vector<TDirEntry> EnumerateFolder(const std::string& folder, int* error) {
  std::vector<TDirEntry> entries;
  entries.resize(EnumerateFolder(folder, entries, error));
  return entries;
}

std::size_t EnumerateFolder(const std::string& folder, std::vector<TDirEntry>& entries, int* error,
                            std::size_t max_entries) {
  std::size_t count = 0;
  if (error != nullptr) *error = 0;
  if (max_entries == 0) return count;
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) {
    if (error != nullptr) *error = errno;
    return count;
  }
  while (count < max_entries) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      // The end of the listing leaves errno alone; a failed read of the
      // folder sets it, and what was listed so far is not the whole folder.
      if (errno != 0 && error != nullptr) {
        const int failure = errno;
        *error = FolderErrorKindOf(failure) == TFolderErrorKind::fekCard ? failure : EIO;
      }
      break;
    }
    if (count == entries.size()) entries.emplace_back();
    TDirEntry& item = entries[count++];
    item.Name.assign(entry->d_name);  // into the storage of the entry listed here before
    item.IsFolder = false;
    item.IsLink = false;
    if (entry->d_type == DT_DIR) {
      item.IsFolder = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // One look at the entry itself; a link's target needs a second.
      const std::string path = JoinPath(folder, item.Name);
      struct stat info {};
      const bool known = entry->d_type == DT_UNKNOWN && ::lstat(path.c_str(), &info) == 0;
      item.IsLink = entry->d_type == DT_LNK || (known && S_ISLNK(info.st_mode));
      item.IsFolder = item.IsLink ? IsFolderPath(path) : known && S_ISDIR(info.st_mode);
    }
  }
  ::closedir(dir);
  return count;
}

bool IsLinkPath(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::optional<std::string> RealPathOf(const std::string& path, int& error) {
  error = 0;
  char* resolved = ::realpath(path.empty() ? "/" : path.c_str(), nullptr);
  if (resolved == nullptr) {
    error = errno;
    return std::nullopt;
  }
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool IsWithinFolder(const std::string& path, const std::string& folder) {
  if (folder.empty() || !path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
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
  int error = 0;
  return FolderIdentity(path, error);
}

std::optional<TFolderId> FolderIdentity(const std::string& path, int& error) {
  struct stat info {};
  error = 0;
  if (::stat(path.empty() ? "/" : path.c_str(), &info) != 0) {
    error = errno;
    return std::nullopt;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = ENOTDIR;
    return std::nullopt;
  }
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

TCardFile::TCardFile(const std::string& root, const std::vector<std::string>& folders, const std::string& name)
    : name_(name) {
  path_ = root;
  for (const std::string& folder : folders) path_ = JoinPath(path_, folder);
  path_ = JoinPath(path_, name);

  std::string opened = root.empty() ? "/" : root;
  FileDescriptor current(::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const auto keep = [this](bool is_flush) {
    pending_error_ = errno;
    pending_error_is_flush_ = is_flush;
  };
  if (current.Get() < 0) {
    keep(false);
    return;
  }
  for (const std::string& folder : folders) {
    const std::string next = JoinPath(opened, folder);
    int child = OpenFolderAt(current.Get(), folder.c_str());
    if (child < 0 && errno == ENOENT) {
      if (::mkdirat(current.Get(), folder.c_str(), 0777) != 0 && errno != EEXIST) {
        keep(false);
        return;
      }
      // The new folder is a name in its parent: flush it there, or a power cut may take it back.
      if (FsyncRetried(current.Get()) != 0) {
        keep(true);
        return;
      }
      child = OpenFolderAt(current.Get(), folder.c_str());
    }
    if (child < 0) {
      if (IsLinkAt(current.Get(), folder.c_str())) RaiseLinkOnTheWay(next);
      keep(false);
      return;
    }
    FileDescriptor opened_child(child);
    swap(current, opened_child);
    opened = next;
  }
  if (IsLinkAt(current.Get(), name.c_str())) RaiseLinkOnTheWay(path_);
  folders_.push_back(current.Release());
  opened_ = true;
}

TCardFile::~TCardFile() {
  for (const std::intptr_t folder : folders_) ::close(static_cast<int>(folder));
}

int TCardFile::RemoveLeftoverTemporaryFiles(std::chrono::seconds age) {
  if (!opened_) return 0;
  const int folder = static_cast<int>(folders_.back());
  // The listing reads through a descriptor of its own, of the same folder.
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return 0;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir))
    if (IsTemporaryNameOf(entry->d_name, name_)) candidates.emplace_back(entry->d_name);
  ::closedir(dir);

  const auto now = std::chrono::system_clock::now();
  int removed = 0;
  for (const std::string& candidate : candidates) {
    struct stat info {};
    // Only a regular file of the folder itself: a link is never followed nor removed.
    if (::fstatat(folder, candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtime);
    if (now - changed > age && ::unlinkat(folder, candidate.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

void TCardFile::ReplaceContents(const std::vector<std::uint8_t>& bytes) {
  if (!opened_) {
    const int error = static_cast<int>(pending_error_);
    if (pending_error_is_flush_) RaiseWriteError(EStreamError("Stream write error"), path_, error);
    RaiseWriteError(EFCreateError(path_, SystemErrorText(error)), path_, error);
  }
  const int folder = static_cast<int>(folders_.back());
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryNameBeside(name_);
    do {
      fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    RaiseWriteError(EFCreateError(path_, SystemErrorText(error)), path_, error);
  }
  RegisterTemporary(folder, temporary);

  FileDescriptor file(fd);
  const auto remove_temporary = [&] {
    const int error = errno;
    file.Close();
    ::unlinkat(folder, temporary.c_str(), 0);
    UnregisterTemporary();
    return error;
  };
  if (!WriteAll(file.Get(), bytes.data(), bytes.size()) || FsyncRetried(file.Get()) != 0 || file.Close() != 0) {
    const int error = remove_temporary();
    RaiseWriteError(EStreamError("Stream write error"), path_, error);
  }
  if (::renameat(folder, temporary.c_str(), folder, name_.c_str()) != 0) {
    const int error = remove_temporary();
    RaiseWriteError(EFCreateError(path_, SystemErrorText(error)), path_, error);
  }
  UnregisterTemporary();
  // The rename lives in the folder: until the folder is flushed a power cut may
  // bring back the previous file, so a failed flush is a failed write.
  if (FsyncRetried(folder) != 0) RaiseWriteError(EStreamError("Stream write error"), path_, errno);
}

void ReplaceFileContents(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  TCardFile(ParentFolder(path), {}, path.substr(path.find_last_of('/') + 1)).ReplaceContents(bytes);
}

int RemoveLeftoverTemporaryFiles(const std::string& path, std::chrono::seconds age) {
  return TCardFile(ParentFolder(path), {}, path.substr(path.find_last_of('/') + 1)).RemoveLeftoverTemporaryFiles(age);
}

}  // namespace platform
