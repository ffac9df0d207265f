#pragma once
// Byte streams: an abstract base with a position, a growable memory stream and a
// read-only file stream.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class TSeekOrigin : std::uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Copies at most `count` bytes from the position; returns the count copied
  // (0 at or past the end, never an error for a short read).
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Writes `count` bytes at the position; returns the count written.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Moves the position and returns the new one; may move past the end.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t Size() = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // Exact read: fewer bytes than asked raises "Stream read error".
  void ReadBuffer(void* buffer, std::int64_t count);
  // Exact write: fewer bytes than asked raises "Stream write error".
  void WriteBuffer(const void* buffer, std::int64_t count);
};

// A contiguous buffer with a size and a position. Writing past the end extends
// the size, never shrinks it; the bytes are addressable directly.
class TMemoryStream : public TStream {
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }

  void SetSize(std::int64_t size);
  void Clear();
  std::uint8_t* Memory() { return bytes_.data(); }
  const std::uint8_t* Memory() const { return bytes_.data(); }
  // The position without the virtual call; the position may lie past the end.
  std::int64_t Pos() const { return position_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
};

// A file opened for reading only. Others may read it meanwhile. Errors of the
// open raise EFOpenError naming the file; a failing read raises "Stream read error".
// The size is taken once, when the file is opened: the program only reads.
class TFileStream : public TStream {
 public:
  explicit TFileStream(const std::string& path);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Read-only: writing raises "Stream write error".
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;

  const std::string& Path() const { return path_; }
  // Number of read calls that reached the system; for benchmarks and tests.
  std::int64_t ReadCalls() const { return read_calls_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
  std::int64_t read_calls_ = 0;
};

}  // namespace platform
