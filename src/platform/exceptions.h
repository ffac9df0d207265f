#pragma once
// Error types of the platform layer. Every failure is an exception whose what()
// is the exact message the user sees.
#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

  // A second line of the report that says what was being done and why it
  // failed ("while writing "<path>": No space left on device"); empty when none.
  const std::string& Detail() const { return detail_; }
  void SetDetail(std::string detail) { detail_ = std::move(detail); }

 private:
  std::string detail_;
};

// "Stream read error" / "Stream write error".
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
[[noreturn]] void RaiseStreamReadError();
// "The file changed while it was read": a file that ends before the size it had.
[[noreturn]] void RaiseFileChangedError();
[[noreturn]] void RaiseStreamWriteError();

// "Cannot create file "<path>". <reason>"
class EFCreateError : public Exception {
 public:
  EFCreateError(const std::string& path, const std::string& reason);
};

// "Cannot open file "<path>". <reason>"
class EFOpenError : public Exception {
 public:
  EFOpenError(const std::string& path, const std::string& reason);
  // The reason alone, without the file.
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// "'<text>' is not a valid integer value"
class EConvertError : public Exception {
 public:
  explicit EConvertError(const std::string& text);
};

// A general error of the component machinery (duplicate names, bad arguments).
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// A broken internal consistency check: a programming error, never bad input.
class EProgrammingError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Throws EProgrammingError with the message when the condition does not hold.
inline void Assert(bool condition, const char* message) {
  if (!condition) throw EProgrammingError(message);
}

// The system's description of errno value `error` ("No such file or directory").
std::string SystemErrorText(int error);

}  // namespace platform
