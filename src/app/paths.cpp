/*
 * String helpers for card paths: file name, extension and music-file tests, joining, separator
 * conversion, and the text of a warning.
 */
#include "app/paths.h"

#include <cctype>

#include "platform/code_page.h"
#include "platform/file_system.h"

namespace app {

namespace {

bool IsNameSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace

// A plain suffix test is enough because `extension` holds a single dot and no separator. For
// example, "Song.MP3" with ".mp3" has the tail ".MP3", which lowers to ".mp3" and matches.
bool HasExtension(std::string_view path, std::string_view extension) {
  if (path.size() < extension.size()) return false;
  const std::string_view tail = path.substr(path.size() - extension.size());
  // ASCII letters only: no other byte lowers to one in any locale.
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) != extension[i]) return false;
  }
  return true;
}

// The scan runs back to the nearest separator: "E:song.mp3" gives "song.mp3", and a path with no
// separator is returned whole.
std::string_view FileNameOf(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && !IsNameSeparator(path[start - 1])) --start;
  return path.substr(start);
}

std::string ExtensionOf(std::string_view path) {
  const std::string_view name = FileNameOf(path);
  // The dot is searched for in the name only, so "a.b/c" has no extension.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool IsMusicFile(std::string_view path) {
  return HasExtension(path, ".mp3") || HasExtension(path, ".m4a");
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  // Made at its size and filled in place: the listing joins a path for every
  // entry it keeps.
  const bool separated = !folder.empty() && folder.back() == platform::kPathSeparator;
  // The string starts filled with separators. The folder goes to the front and the name to the
  // end, so a gap of one byte stays a separator. For example, "E:\Music" and "a.mp3" give 8 + 1 +
  // 5 = 14 bytes. An empty folder gives a separator followed by the name.
  std::string path(folder.size() + (separated ? 0 : 1) + name.size(), platform::kPathSeparator);
  folder.copy(path.data(), folder.size());
  name.copy(path.data() + path.size() - name.size(), name.size());
  return path;
}

std::string SystemPath(std::string_view path) {
  std::string result(path);
  for (char& c : result)
    if (c == '/') c = platform::kPathSeparator;
  return result;
}

std::string FileWarning(std::string_view path, std::string_view reason, std::string_view outcome) {
  std::string line = "warning: \"" + platform::PathToText(path) + "\": ";
  line += reason;
  line += "; ";
  line += outcome;
  return line;
}

}  // namespace app
