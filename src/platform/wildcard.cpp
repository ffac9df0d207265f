/*
 * Tests whether a name ends in a dot and then the extension, comparing letters without regard to
 * case. "A.MP3" matches "mp3" but "mp3" alone does not, and an empty extension matches any name
 * ending in a dot.
 */
#include "platform/file_system.h"

#include <cctype>

namespace platform {

bool MatchesExtensionWildcard(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size() + 1) return false;
  const std::string_view tail = name.substr(name.size() - extension.size());
  if (name[name.size() - extension.size() - 1] != '.') return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) !=
        std::tolower(static_cast<unsigned char>(extension[i])))
      return false;
  }
  return true;
}

}  // namespace platform
