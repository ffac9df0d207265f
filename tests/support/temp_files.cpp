/*
 * Creates a private, uniquely named folder under the system temporary directory for each
 * TempFolder, builds paths inside it, and deletes the whole tree in the destructor. The destructor
 * first gives directory permissions back where tests may have taken them away. The file helpers
 * all turn UTF-8 path text into library paths through FileSystemPath, so writes, reads and folder
 * creation see the same path. WriteFile creates missing parent folders before it truncates the
 * target.
 */
#include "support/temp_files.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/file_system.h"
#include "support/system.h"

namespace support {

TempFolder::TempFolder() {
  // Static, so it is seeded once per process from random_device mixed with the clock and shared by
  // every TempFolder; consecutive folders therefore draw different names.
  static std::mt19937_64 generator{std::random_device{}() ^
                                   static_cast<std::uint64_t>(
                                       std::chrono::steady_clock::now().time_since_epoch().count())};
  // The array holds 36 characters plus the terminating zero, so indexing with `% 36` never reaches
  // the zero.
  static const char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const std::u8string temp = std::filesystem::temp_directory_path().u8string();
  // The UTF-8 bytes go into a std::string so that path_ stays UTF-8 text; trailing separators are
  // stripped so the join below puts exactly one separator between base and name.
  std::string base(temp.begin(), temp.end());
  while (!base.empty() && (base.back() == '/' || base.back() == platform::kPathSeparator)) base.pop_back();
  // A fresh name: creating the folder fails when it exists already.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "sonivar-test-";
    for (int i = 0; i < 8; ++i) name.push_back(kLetters[generator() % 36]);
    std::error_code error;
    const std::string path = base + platform::kPathSeparator + name;
    // create_directory returns false when the name exists already, and the error code keeps
    // failures from throwing, so a taken name just leads to the next of at most 100 attempts.
    if (std::filesystem::create_directory(FileSystemPath(path), error)) {
      // Replaces the mode with owner-only access; a failure here is ignored and the folder is
      // kept.
      std::filesystem::permissions(FileSystemPath(path), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
      path_ = path;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

// Every '/' is converted, including any in path_ itself; where the separator is '/', the text is
// unchanged.
std::string TempFolder::operator/(const std::string& relative) const {
  std::string path = path_ + platform::kPathSeparator + relative;
  for (char& c : path)
    if (c == '/') c = platform::kPathSeparator;
  return path;
}

TempFolder::~TempFolder() {
  // Errors are collected here and never thrown, so a destructor that cannot remove something still
  // returns normally.
  std::error_code ignored;
  const std::filesystem::path root = FileSystemPath(path_);
#ifdef _WIN32
  // Through prefixed paths: a plain path of a file named "CON.mp3" or "COM1.mp3"
  // would reach the device of that name. Windows tests take no permissions away.
  RemoveFolderContents(path_);
#else
  // Tests may take permissions away; give them back so that removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Symlinked directories are skipped because permissions follows links and would change modes
    // outside the folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  // The iterator visits only the contents, so the root's own permissions are restored separately.
  std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  // Level by level first: a tree deeper than the path limit goes too.
  RemoveFolderContents(path_);
#endif
  // Removes the root itself and anything the level-by-level pass left.
  std::filesystem::remove_all(root, ignored);
}

// Building from u8string makes the library take the bytes as UTF-8 rather than in the narrow
// system encoding.
std::filesystem::path FileSystemPath(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

void MakeFolders(const std::string& path) { std::filesystem::create_directories(FileSystemPath(path)); }

void WriteFile(const std::string& path, const Bytes& bytes) {
  const auto parent = FileSystemPath(path).parent_path();
  // A bare file name has an empty parent, and nothing is created for it.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(FileSystemPath(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream state covers both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text) { WriteFile(path, BytesOf(text)); }

Bytes ReadFile(const std::string& path) {
  std::ifstream in(FileSystemPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Reads every byte up to the end of the file, with no newline translation because of the binary
  // mode.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace support
