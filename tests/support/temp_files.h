#pragma once
// Temporary folders and files for tests: each TempFolder is a fresh private
// folder that is removed with everything in it when the object goes.
#include <cstdint>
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
  // Path() + "/" + relative.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Writes the bytes to the file, creating missing parent folders.
void WriteFile(const std::string& path, const Bytes& bytes);
void WriteFile(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);
// Creates the folder and its missing parents.
void MakeFolders(const std::string& path);
// The bytes of a text, for building fixtures.
Bytes BytesOf(const std::string& text);

}  // namespace support
