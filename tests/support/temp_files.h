#pragma once
// Temporary folders and files for tests: a fresh folder per test, removed with
// everything in it when the object goes out of scope.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace support {

class TempFolder {
 public:
  // Creates a new empty folder below the system's temporary folder ($TMPDIR or /tmp).
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `relative` inside the folder ("a/b.mp3" gives "<folder>/a/b.mp3").
  std::string PathOf(std::string_view relative) const;

 private:
  std::string path_;
};

// Creates or truncates the file at `path` with exactly `bytes`; missing parent
// folders are created. Throws std::runtime_error when that fails.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteFile(const std::string& path, std::string_view bytes);

// The whole content of a file; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> ReadFile(const std::string& path);

}  // namespace support
