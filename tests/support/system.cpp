/*
 * Compares a system error message with an expected prefix and reason: exactly on POSIX, loosely on
 * Windows. A mismatch is explained in the failure message.
 */
#include "support/system.h"

namespace support {

testing::AssertionResult IsReportWithReason(const std::string& message, const std::string& prefix,
                                            const std::string& posix_reason) {
  const bool matches = kWindows ? message.size() > prefix.size() && message.starts_with(prefix)
                                : message == prefix + posix_reason;
  if (matches) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << message << "\" is not \"" << prefix
                                     << (kWindows ? "<reason>" : posix_reason) << "\"";
}

}  // namespace support
