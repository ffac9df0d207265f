#pragma once
// Names of parameterised test cases made from a case's text: letters and digits
// stay, every other character becomes "_", an empty text is "Empty". Such names
// are readable in test output and selectable with `ctest -R`.
#include <cctype>
#include <string>
#include <string_view>

namespace support {

inline std::string TestNameOf(std::string_view text) {
  if (text.empty()) return "Empty";
  std::string name;
  for (char c : text) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
}

}  // namespace support
