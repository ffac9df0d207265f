/*
 * Throws EID3Error, putting the component's name in front of the message when it has one. The
 * formatting variant measures the text, then prints it into a buffer of that size.
 */
#include "id3/tag_error.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace id3 {

void RaiseTagError(const std::string& message, const platform::TComponent* component) {
  if (component == nullptr || component->Name().empty()) throw EID3Error(message);
  throw EID3Error(component->Name() + ": " + message);
}

void RaiseTagErrorFormat(const platform::TComponent* component, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // vsnprintf consumes a va_list, so the measuring call works on a copy. A length of 0 or below
  // leaves the message empty.
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string message;
  if (length > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    message.assign(buffer.data(), static_cast<std::size_t>(length));
  }
  va_end(args);
  RaiseTagError(message, component);
}

}  // namespace id3
