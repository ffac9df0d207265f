// The file stream's kept head and tail, and the file in memory: the same on every
// system. Opening, closing and the reads that reach the file are the system's part.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/stream.h"

namespace platform {

namespace {

// The head buffers of the run: a stream takes one when it first keeps its head
// and gives it back when it goes, so a run that reads one file after another
// allocates one buffer, not one a file, and never shrinks and regrows the heap.
// Each thread keeps its own few (a run reads on one), so taking one and giving
// it back needs no lock. They are never freed: they serve until the process
// ends (a thread that ends leaves its few allocated), which frees them without
// the heap's sweep that freeing a large block sets off. Plain pointers, so that
// nothing of the list is destroyed before a stream that outlives it.
struct TFreeHeadBuffers {
  // A few, for streams open at the same time; more would be memory for nothing.
  std::uint8_t* buffers[4];
  std::size_t count;
};
thread_local TFreeHeadBuffers free_head_buffers{};

}  // namespace

TFileStream::THeadBuffer::~THeadBuffer() {
  if (!bytes_) return;
  TFreeHeadBuffers& free = free_head_buffers;
  if (free.count < std::size(free.buffers)) free.buffers[free.count++] = bytes_.release();
}

std::uint8_t* TFileStream::THeadBuffer::Get() {
  if (!bytes_) {
    TFreeHeadBuffers& free = free_head_buffers;
    // Not zero-filled: each read overwrites what it delivers, and only that is used.
    bytes_.reset(free.count != 0 ? free.buffers[--free.count] : new std::uint8_t[static_cast<std::size_t>(kHeadSize)]);
  }
  return bytes_.get();
}

TFileStream::TFileStream(const std::string& path, const std::uint8_t* bytes, std::int64_t size)
    : path_(path), size_(std::max<std::int64_t>(size, 0)), in_memory_(true) {
  head_.start = 0;
  head_.length = size_;
  head_.bytes = bytes;
  head_limit_ = size_;
}

TFileStream::TFileStream(const std::string& path, TAdoptedFile file)
    : path_(path), fd_(file.Descriptor), size_(std::max<std::int64_t>(file.Size, 0)) {}

std::int64_t TFileStream::FirstRequestSize() const {
  return size_ <= kWholeFileRequestSize ? size_ : kFirstRequestSize;
}

bool TFileStream::GrowHead(std::int64_t needed) {
  const std::int64_t limit = std::min(size_, head_limit_);
  if (head_.length >= needed) return true;
  if (in_memory_ || head_.length >= limit) return false;
  const std::int64_t kept = std::max<std::int64_t>(head_.length, 0);
  // The first request is small (a small file's whole); a larger one is made
  // only for a tag that goes on past it, and then takes a little more, for the
  // audio frame after it.
  const std::int64_t first = std::max(needed, FirstRequestSize());
  const std::int64_t target = std::min(limit, kept == 0 ? first : std::max(needed + kHeadMargin, 2 * kept));
  std::uint8_t* bytes = head_buffer_.Get();
  head_.bytes = bytes;
  head_.start = 0;
  const std::int64_t got = ReadFromFile(bytes + kept, kept, target - kept);
  head_.length = kept + got;
  // The file ended sooner than its size said (it shrank meanwhile): nothing more to keep.
  if (got < target - kept) head_limit_ = head_.length;
  return head_.length >= needed;
}

const TFileStream::TKeptRange* TFileStream::KeptRangeAt(std::int64_t at, std::int64_t want) {
  // In memory the head is the whole file.
  const std::int64_t head_end = in_memory_ ? size_ : std::min(size_, head_limit_);
  const std::int64_t tail_start = std::max<std::int64_t>(size_ - kTailSize, 0);
  const TKeptRange* range = nullptr;
  // The head serves the first read when it begins inside the first request,
  // then every read that begins in the bytes it holds or right after them.
  const bool head_serves = head_.length < 0 ? at < std::min(head_end, FirstRequestSize())
                                            : at <= head_.length && at < head_end;
  if (head_serves) {
    GrowHead(std::min(head_end, at + want));
    range = &head_;
  } else if (at >= tail_start && !in_memory_) {
    if (tail_.length < 0) {
      tail_.bytes = tail_bytes_;
      tail_.start = tail_start;
      tail_.length = ReadFromFile(tail_bytes_, tail_start, size_ - tail_start);
    }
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
    if (const TKeptRange* range = KeptRangeAt(at, want)) {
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
  const TKeptRange* range = KeptRangeAt(position_, want);
  if (range == nullptr) return {};
  const std::int64_t k = std::min(want, range->start + range->length - position_);
  return {range->bytes + (position_ - range->start), static_cast<std::size_t>(k)};
}

std::span<const std::uint8_t> TFileStream::HeadBytes() {
  if (size_ <= 0 || KeptRangeAt(0, 1) != &head_) return {};
  return {head_.bytes, static_cast<std::size_t>(head_.length)};
}

}  // namespace platform
