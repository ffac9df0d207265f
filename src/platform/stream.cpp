/*
 * Implements the position-based byte streams. The base's ReadBuffer and WriteBuffer turn a short
 * Read or Write into an error. The memory stream holds either a borrowed pointer or its own
 * vector, and reading goes through Data(), which picks the borrowed bytes while borrowed_ is set.
 * Writes, resizing and the writable Memory call Own() first, so borrowed bytes are copied once and
 * then dropped. The memory stream's position may lie past the end: reads there get nothing, and a
 * write there zero-fills the gap.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"

namespace platform {

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // A count of zero or less never calls Read, so an empty request never raises.
  if (count > 0 && Read(buffer, count) != count) RaiseStreamReadError();
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) RaiseStreamWriteError();
}

std::span<const std::uint8_t> TStream::BytesInMemory(std::int64_t) { return {}; }

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t size = Size();
  // A negative position, which Seek can produce, or one at or past the end reads nothing: with
  // size 10 and position 10 the result is 0.
  if (count <= 0 || position_ < 0 || position_ >= size) return 0;
  const std::int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, Data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  Own();
  // For example, with size 4, position 6 and count 2, end is 8: the vector grows to 8, bytes 4 and
  // 5 are zeroed, and bytes 6 and 7 take the data.
  const std::int64_t end = position_ + count;
  const std::int64_t old_size = Size();
  if (end > old_size) {
    // Only a gap before the position is filled; the rest is written below.
    bytes_.resize(static_cast<std::size_t>(end));
    if (position_ > old_size)
      std::memset(bytes_.data() + old_size, 0, static_cast<std::size_t>(position_ - old_size));
  }
  std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning: position_ = offset; break;
    case TSeekOrigin::soCurrent: position_ += offset; break;
    case TSeekOrigin::soEnd: position_ = Size() + offset; break;
  }
  return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  const std::int64_t old_size = Size();
  SetSizeForOverwrite(size);
  // SetSizeForOverwrite leaves the added bytes unfilled because of TNoFillAllocator, so they are
  // zeroed here.
  if (size > old_size) std::memset(bytes_.data() + old_size, 0, static_cast<std::size_t>(size - old_size));
}

std::span<const std::uint8_t> TMemoryStream::BytesInMemory(std::int64_t count) {
  const std::int64_t size = Size();
  if (count <= 0 || position_ < 0 || position_ >= size) return {};
  return {Data() + position_, static_cast<std::size_t>(std::min(count, size - position_))};
}

void TMemoryStream::Borrow(const std::uint8_t* bytes, std::int64_t size) {
  bytes_.clear();
  borrowed_ = bytes;
  borrowed_size_ = std::max<std::int64_t>(size, 0);
  position_ = 0;
  // A null pointer would read as "not borrowing": an empty borrow is an empty buffer.
  if (borrowed_ == nullptr || borrowed_size_ == 0) {
    borrowed_ = nullptr;
    borrowed_size_ = 0;
  }
}

void TMemoryStream::Own() {
  if (borrowed_ == nullptr) return;
  const std::uint8_t* bytes = borrowed_;
  borrowed_ = nullptr;
  bytes_.assign(bytes, bytes + borrowed_size_);
  borrowed_size_ = 0;
}

std::uint8_t* TMemoryStream::SetSizeForOverwrite(std::int64_t size) {
  Own();
  bytes_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  if (position_ > size) position_ = size;
  return bytes_.data();
}

void TMemoryStream::Clear() {
  borrowed_ = nullptr;
  borrowed_size_ = 0;
  bytes_.clear();
  // shrink_to_fit gives back the capacity as well, not only the contents.
  bytes_.shrink_to_fit();
  position_ = 0;
}

std::int64_t TFileStream::Write(const void*, std::int64_t) { RaiseStreamWriteError(); }

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning: position_ = offset; break;
    case TSeekOrigin::soCurrent: position_ += offset; break;
    case TSeekOrigin::soEnd: position_ = Size() + offset; break;
  }
  // Unlike the memory stream, the file stream never keeps a negative position.
  if (position_ < 0) position_ = 0;
  return position_;
}

std::int64_t TFileStream::Size() { return size_; }

}  // namespace platform
