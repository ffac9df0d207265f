// The floor of a run: the least file-system work any program must do to build the
// database of a card. It lists the same folders and, for every MP3 file, opens it
// and reads exactly the bytes the database needs: the first 10 bytes, the tag,
// 52 bytes at the first frame and the last 128 bytes; for an M4A file it asks
// for the size only. It prints the number of files and the bytes read.
//   bench-floor CARD-ROOT
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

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

void ReadMp3(const std::string& path) {
  ++files;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  struct stat info {};
  ::fstat(fd, &info);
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

void Visit(const std::string& path) {
  if (HasExtension(path, ".mp3")) {
    ReadMp3(path);
  } else if (HasExtension(path, ".m4a")) {
    ++files;
    struct stat info {};
    ::stat(path.c_str(), &info);
  }
}

void Walk(const std::string& folder, bool recurse) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.emplace_back(folder + "/" + name, entry->d_type == DT_DIR);
  }
  ::closedir(dir);
  for (const auto& [path, is_folder] : entries) {
    if (is_folder) {
      if (recurse) Walk(path, true);
    } else {
      Visit(path);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench-floor CARD-ROOT\n");
    return 2;
  }
  const std::string root = argv[1];
  Walk(root + "/iTunes", true);
  Walk(root + "/mobile", true);
  Walk(root, false);
  std::printf("%llu files, %llu bytes read\n", static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(bytes_read));
  return 0;
}
