// The file stream's kept head and tail, and the file in memory: the same on every
// system. Opening, closing and the reads that reach the file are the system's part.
#include <algorithm>
#include <cstring>

#include "platform/stream.h"

namespace platform {

TFileStream::TFileStream(const std::string& path, const std::uint8_t* bytes, std::int64_t size)
    : path_(path), size_(std::max<std::int64_t>(size, 0)), in_memory_(true) {
  head_.start = 0;
  head_.length = size_;
  head_.bytes = bytes;
}

TFileStream::TFileStream(const std::string& path, TAdoptedFile file)
    : path_(path), fd_(file.Descriptor), size_(std::max<std::int64_t>(file.Size, 0)) {}

void TFileStream::Keep(TKeptRange& range, std::int64_t start, std::int64_t length) {
  // Not zero-filled: the read overwrites it, and only what it delivered is used.
  range.owned.reset(new std::uint8_t[static_cast<std::size_t>(length)]);
  range.bytes = range.owned.get();
  range.start = start;
  range.length = ReadFromFile(range.owned.get(), start, length);
}

const TFileStream::TKeptRange* TFileStream::KeptRangeAt(std::int64_t at, std::int64_t want, bool any_start) {
  // In memory the head is the whole file.
  const std::int64_t head_end = in_memory_ ? size_ : std::min(size_, kHeadSize);
  const std::int64_t tail_start = std::max<std::int64_t>(size_ - kTailSize, 0);
  TKeptRange* range = nullptr;
  if (at < head_end && (head_.length >= 0 || any_start || at + want <= head_end)) {
    if (head_.length < 0) Keep(head_, 0, head_end);
    range = &head_;
  } else if (at >= tail_start && !in_memory_) {
    if (tail_.length < 0) Keep(tail_, tail_start, size_ - tail_start);
    range = &tail_;
  }
  // A kept range may have come out short when the file shrank meanwhile.
  if (range != nullptr && at >= range->start && at < range->start + range->length) return range;
  return nullptr;
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  const std::int64_t n = std::min(count, size_ - position_);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < n) {
    const std::int64_t at = position_ + done;
    const std::int64_t want = n - done;
    if (const TKeptRange* range = KeptRangeAt(at, want, false)) {
      const std::int64_t k = std::min(want, range->start + range->length - at);
      std::memcpy(out + done, range->bytes + (at - range->start), static_cast<std::size_t>(k));
      done += k;
      continue;
    }
    // No kept range holds it: straight from the file.
    done += ReadFromFile(out + done, at, want);
    break;
  }
  position_ += done;
  return done;
}

std::span<const std::uint8_t> TFileStream::BytesInMemory(std::int64_t count) {
  if (count <= 0 || position_ >= size_) return {};
  const std::int64_t want = std::min(count, size_ - position_);
  const TKeptRange* range = KeptRangeAt(position_, want, true);
  if (range == nullptr) return {};
  const std::int64_t k = std::min(want, range->start + range->length - position_);
  return {range->bytes + (position_ - range->start), static_cast<std::size_t>(k)};
}

}  // namespace platform
