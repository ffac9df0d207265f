/*
 * Gives the C runtime's text for an error number, or "Unknown error N" when strerror_s fails.
 */
#include "platform/exceptions.h"

#include <cstring>

namespace platform {

std::string SystemErrorText(int error) {
  char buffer[256] = {};
  if (::strerror_s(buffer, sizeof buffer, error) != 0) return "Unknown error " + std::to_string(error);
  return buffer;
}

}  // namespace platform
