/*
 * Builds the messages of the platform's exceptions by joining the given path, reason or text into
 * fixed wording; each Raise helper throws an EStreamError and never returns.
 */
#include "platform/exceptions.h"

namespace platform {

void RaiseStreamReadError() { throw EStreamError("Stream read error"); }
void RaiseFileChangedError() { throw EStreamError("The file changed while it was read"); }
void RaiseStreamWriteError() { throw EStreamError("Stream write error"); }

EFCreateError::EFCreateError(const std::string& path, const std::string& reason)
    : Exception("Cannot create file \"" + path + "\". " + reason) {}

// The reason is also kept alone, so that Reason() returns it without the path.
EFOpenError::EFOpenError(const std::string& path, const std::string& reason)
    : Exception("Cannot open file \"" + path + "\". " + reason), reason_(reason) {}

EConvertError::EConvertError(const std::string& text)
    : Exception("'" + text + "' is not a valid integer value") {}

}  // namespace platform
