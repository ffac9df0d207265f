/*
 * Answers whether a folder holds a player folder, listing it with EnumerateFolder and comparing
 * names with ASCII letters folded; the nested check lists each matching folder once more for its
 * control folder.
 */
#include "platform/card_search.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

namespace {

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast to unsigned char keeps bytes of 0x80 and up valid arguments for tolower.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool HoldsPlayerFolder(const std::string& root) {
  for (const TDirEntry& entry : EnumerateFolder(root)) {
    if (entry.IsFolder && (EqualIgnoringAsciiCase(entry.Name, "iTunes") || EqualIgnoringAsciiCase(entry.Name, "mobile")))
      return true;
  }
  return false;
}

bool HoldsPlayerControlFolder(const std::string& root) {
  for (const TDirEntry& entry : EnumerateFolder(root)) {
    if (!entry.IsFolder || !EqualIgnoringAsciiCase(entry.Name, "iTunes")) continue;
    // An empty root or one ending in the separator takes the name directly, so no separator is
    // doubled.
    const std::string itunes = root.empty() || root.back() == kPathSeparator
                                   ? root + entry.Name
                                   : root + kPathSeparator + entry.Name;
    for (const TDirEntry& inner : EnumerateFolder(itunes))
      if (inner.IsFolder && EqualIgnoringAsciiCase(inner.Name, "iTunes_Control")) return true;
  }
  return false;
}

}  // namespace platform
