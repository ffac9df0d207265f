// The floor of a run: the least file-system work any program must do to build the
// database of a card. It lists the same folders and, for every MP3 file, opens it
// as the program must (in its folder, through no link, then one fstat: the checks
// the program makes on every file; then the advice that its reads are random,
// which the program gives so that a card's read-ahead does not multiply the bytes,
// left out when FLOOR_NO_ADVICE is set) and reads exactly the bytes the database
// needs: the first 10 bytes, the tag, 52 bytes at the first frame and the last
// 128 bytes; for an M4A file it asks for the entry's type and size only. Then it
// writes a database as large as the program's the way the program does: a
// temporary file beside it, one write, fsync, rename over the previous file,
// fsync of the folder. It prints the number of files, the bytes read and the
// bytes written.
//   bench-floor [--kept] CARD-ROOT [DATABASE-BYTES [CACHE-BYTES]]
// DATABASE-BYTES is the size of the database to write (bench/card_bench.sh passes
// the size of the program's own); without it, 3082 bytes plus 800 a file. The
// file is iTunes/iTunes_Control/iTunes/iTunesDB.floor, so the card's own
// database stays as the program wrote it. With CACHE-BYTES it also writes a file
// of that size the same way after the database (cache.floor beside it), as the
// program writes its kept rows on every run.
//
// --kept is the floor of a re-run that takes every row from the kept rows: it
// lists the same folders, looks at each music file's entry once (fstatat in its
// folder, no link followed: its size and time say whether it changed), reads the
// program's kept rows and the database on the card whole (the one is checked
// against the other), then writes both as above.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool kept_mode = false;
const bool advise_random = std::getenv("FLOOR_NO_ADVICE") == nullptr;
std::uint64_t files = 0;
std::uint64_t bytes_read = 0;
std::vector<std::uint8_t> buffer(1 << 20);

bool HasExtension(const std::string& name, const char* extension) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == extension;
}

void ReadAt(int fd, std::size_t count, off_t offset) {
  if (buffer.size() < count) buffer.resize(count);
  const ssize_t n = ::pread(fd, buffer.data(), count, offset);
  if (n > 0) bytes_read += static_cast<std::uint64_t>(n);
}

// Every file is opened relative to its folder's descriptor and through no link,
// as the program opens it to stay on the card; the open cannot block or take a
// terminal; an fstat of the handle tells a regular file and its size, and a
// file over the 2 GB a track can have is not read.
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr off_t kLargestTrack = 0x7FFFFFFF;

void ReadMp3(int folder, const char* name) {
  ++files;
  const int fd = ::openat(folder, name, kFileFlags);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestTrack) {
    ::close(fd);
    return;
  }
  if (advise_random) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  ReadAt(fd, 10, 0);
  std::uint32_t tag = 0;
  if (buffer[0] == 'I' && buffer[1] == 'D' && buffer[2] == '3') {
    tag = (buffer[6] & 0x7Fu) << 21 | (buffer[7] & 0x7Fu) << 14 | (buffer[8] & 0x7Fu) << 7 | (buffer[9] & 0x7Fu);
    ReadAt(fd, tag, 10);
    tag += 10;
  }
  ReadAt(fd, 52, tag);
  if (info.st_size >= 128) ReadAt(fd, 128, info.st_size - 128);
  ::close(fd);
}

// The look at an entry that tells whether its file changed since its row was kept.
void LookAt(int folder, const char* name) {
  ++files;
  struct stat info {};
  ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW);
}

// Reads a whole file, in pieces, as the program checks its database and cache.
void ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), kFileFlags);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    constexpr std::size_t kPiece = 256 * 1024;
    for (off_t at = 0; at < info.st_size; at += kPiece)
      ReadAt(fd, std::min<std::size_t>(kPiece, static_cast<std::size_t>(info.st_size - at)), at);
  }
  ::close(fd);
}

void Visit(int folder, const std::string& name) {
  if (kept_mode && (HasExtension(name, ".mp3") || HasExtension(name, ".m4a"))) {
    LookAt(folder, name.c_str());
  } else if (HasExtension(name, ".mp3")) {
    ReadMp3(folder, name.c_str());
  } else if (HasExtension(name, ".m4a")) {
    ++files;
    // The look at the entry itself that tells a regular file and gives its size.
    struct stat info {};
    ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
  }
}

void Walk(const std::string& folder, bool recurse) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(::dup(fd));
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Some file systems (FUSE mounts, some network ones) leave the entry type
    // unknown; a link may name a folder. Those take a stat, as in the program.
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat info {};
      is_folder = ::fstatat(fd, name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    entries.emplace_back(name, is_folder);
  }
  ::closedir(dir);
  for (const auto& [name, is_folder] : entries) {
    if (is_folder) {
      if (recurse) Walk(folder + "/" + name, true);
    } else {
      Visit(fd, name);
    }
  }
  ::close(fd);
}

// Writes `size` bytes to `path` as the program replaces its database: a new
// temporary file, one write, fsync, close, rename, fsync of the folder.
bool WriteDatabase(const std::string& folder, const std::string& path, std::size_t size) {
  const std::vector<std::uint8_t> database(size, 0x5A);
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, database.data() + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool ok = written == size && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok || ::rename(temporary.c_str(), path.c_str()) != 0) return false;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--kept") {
    kept_mode = true;
    ++first;
  }
  const int given = argc - first;
  if (given < 1 || given > 3) {
    std::fprintf(stderr, "usage: bench-floor [--kept] CARD-ROOT [DATABASE-BYTES [CACHE-BYTES]]\n");
    return 2;
  }
  const std::string root = argv[first];
  const std::string folder = root + "/iTunes/iTunes_Control/iTunes";
  if (kept_mode) {
    ReadWhole(folder + "/sonivar-zazi.cache");
    ReadWhole(folder + "/iTunesDB");
  }
  Walk(root + "/iTunes", true);
  Walk(root + "/mobile", true);
  Walk(root, false);
  const std::size_t database_bytes =
      given >= 2 ? static_cast<std::size_t>(std::strtoull(argv[first + 1], nullptr, 10)) : 3082 + 800 * files;
  for (const std::string& created : {root + "/iTunes", root + "/iTunes/iTunes_Control", folder})
    ::mkdir(created.c_str(), 0777);  // only where missing, as the program does
  if (!WriteDatabase(folder, folder + "/iTunesDB.floor", database_bytes)) {
    std::perror("bench-floor: writing the database");
    return 1;
  }
  std::size_t written = database_bytes;
  if (given == 3) {
    const std::size_t cache_bytes = static_cast<std::size_t>(std::strtoull(argv[first + 2], nullptr, 10));
    if (!WriteDatabase(folder, folder + "/cache.floor", cache_bytes)) {
      std::perror("bench-floor: writing the cache");
      return 1;
    }
    written += cache_bytes;
  }
  std::printf("%llu files, %llu bytes read, %llu bytes written\n", static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(bytes_read), static_cast<unsigned long long>(written));
  return 0;
}
