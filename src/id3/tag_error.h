#pragma once
// The exception of the tag machinery and the one routine that raises it.
#include <string>

#include "platform/component.h"
#include "platform/exceptions.h"

namespace id3 {

class EID3Error : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// Raises EID3Error with the message; when the component has a name the
// message becomes "<name>: <message>".
[[noreturn]] void RaiseTagError(const std::string& message, const platform::TComponent* component = nullptr);

// printf-style variant: formats first, then raises as RaiseTagError.
[[noreturn]] void RaiseTagErrorFormat(const platform::TComponent* component, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace id3
