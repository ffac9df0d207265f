#pragma once
// Temporary folders and files for tests: each TempFolder is a fresh private
// folder that is removed with everything in it when the object goes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace support {

using Bytes = std::vector<std::uint8_t>;

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Path() + "/" + relative, every "/" written as the system's separator.
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

// A path of UTF-8 text as the standard library's path (on Windows a narrow path
// would be read in the ANSI code page).
std::filesystem::path FileSystemPath(const std::string& path);

// Writes the bytes to the file, creating missing parent folders.
void WriteFile(const std::string& path, const Bytes& bytes);
void WriteFile(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);
// Creates the folder and its missing parents.
void MakeFolders(const std::string& path);
// The bytes of a text, for building fixtures.
Bytes BytesOf(const std::string& text);

}  // namespace support
