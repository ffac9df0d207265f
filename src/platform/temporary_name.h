#pragma once
// Names of the temporary file that stands beside a file while it is replaced:
// "<name>.tmp-" and ten characters of [0-9a-z]. Only names of exactly this form
// are ever removed as leftovers of an interrupted run.
#include <string>
#include <string_view>

namespace platform {

// A fresh temporary name beside `path` (in the same folder).
std::string TemporaryNameBeside(const std::string& path);
// Whether `name` (without folder) is a temporary name of the file named `target_name`.
bool IsTemporaryNameOf(std::string_view name, std::string_view target_name);

}  // namespace platform
