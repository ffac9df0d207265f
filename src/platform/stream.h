#pragma once
// Byte streams: an abstract base with a position, a growable memory stream and a
// read-only file stream.
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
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
  // Up to `count` bytes from the position, where the stream holds them in
  // memory, for reading in place; the position does not move. Empty when the
  // stream holds none of them. Valid until the stream changes or goes.
  virtual std::span<const std::uint8_t> BytesInMemory(std::int64_t count);
  // Exact write: fewer bytes than asked raises "Stream write error".
  void WriteBuffer(const void* buffer, std::int64_t count);
};

// An allocator whose elements start out uninitialised where the standard one
// would zero them: a buffer that is overwritten at once is not filled first.
template <typename T>
struct TNoFillAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = TNoFillAllocator<U>;
  };
  TNoFillAllocator() = default;
  template <typename U>
  TNoFillAllocator(const TNoFillAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

// A contiguous buffer with a size and a position. Writing past the end extends
// the size, never shrinks it; the bytes are addressable directly.
class TMemoryStream : public TStream {
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Bytes between the old end and a position beyond it become zero.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override {
    return borrowed_ != nullptr ? borrowed_size_ : static_cast<std::int64_t>(bytes_.size());
  }
  std::span<const std::uint8_t> BytesInMemory(std::int64_t count) override;

  // Takes the `size` bytes at `bytes` as the content, position 0, without
  // copying them: they must stay alive and unchanged while the stream holds
  // them. The first change (a write, a new size, the writable Memory) copies
  // them into the stream's own buffer.
  void Borrow(const std::uint8_t* bytes, std::int64_t size);

  // Bytes added by a larger size are zero.
  void SetSize(std::int64_t size);
  // Sets the size for a caller that overwrites every byte at once: the bytes
  // added are not filled. Returns Memory().
  std::uint8_t* SetSizeForOverwrite(std::int64_t size);
  void Clear();
  std::uint8_t* Memory() {
    Own();
    return bytes_.data();
  }
  const std::uint8_t* Memory() const { return Data(); }
  // The bytes for reading, borrowed or not.
  const std::uint8_t* Data() const { return borrowed_ != nullptr ? borrowed_ : bytes_.data(); }
  // The position without the virtual call; the position may lie past the end.
  std::int64_t Pos() const { return position_; }

 private:
  // Copies borrowed bytes into the own buffer and stops borrowing.
  void Own();

  std::vector<std::uint8_t, TNoFillAllocator<std::uint8_t>> bytes_;
  std::int64_t position_ = 0;
  const std::uint8_t* borrowed_ = nullptr;
  std::int64_t borrowed_size_ = 0;
};

// A file opened for reading only. Others may read it meanwhile. Errors of the
// open raise EFOpenError naming the file; a failing read raises "Stream read error",
// and a file that turns out shorter than it was when opened raises "The file
// changed while it was read". The size is taken once, when the file is opened:
// the program only reads.
//
// Only a regular file is opened: the path is looked at first without following
// a link, so a FIFO, a socket, a device or a folder is refused before any open
// (opening some devices has effects, a FIFO can block). A link is resolved and
// its target must be a regular file (inside the card's real root, when one is
// given); the open itself follows no final link and cannot block or take a
// terminal, and the opened file must be the regular file that was looked at.
// On Windows the name is opened as it is listed (a file "COM1.mp3" or
// "NUL.mp3" is a file, not a device) and links are refused: cards there are
// FAT or exFAT, which have none.
//
// The readers of one music file share one such stream, so the file is opened
// once and its two busy places are read once each: the head (the first bytes,
// where the tag and the first audio frame of almost every file lie) and the
// tail (the last kTailSize bytes: the ID3v1 trailer and the footer of an APEv2
// tag that may stand before it). The head's first request is
// kFirstRequestSize bytes (a file of at most kWholeFileRequestSize: all of
// it); it grows, by later requests for the bytes after those it holds, only
// as far as reads go on past them, to kHeadSize at most.
// The tail is read in one request the first time a read falls wholly inside
// it. Both are kept; any other read goes to the file as it is asked for. The
// head's buffer is taken from those of the run, not allocated for each file.
//
// The same stream can stand for a file whose bytes are already in memory: the
// readers then take their bytes from there and nothing touches the disk.
class TFileStream : public TStream {
 public:
  // The most the head keeps.
  static constexpr std::int64_t kHeadSize = 64 * 1024;
  // The head's first request: a typical tag without a picture and the first
  // audio frame after it. Of the tags of real files without a picture, half end
  // (with the first frame) within 2.6 KB and 95 % within 6.3 KB; ripped files
  // keep 1 or 2 KB of padding.
  static constexpr std::int64_t kFirstRequestSize = 8 * 1024;
  // A file no larger than this is read whole by its first request: a second
  // request (for the trailer) costs a card about a millisecond, the time of
  // some 25 KB at 25 MB/s, more than the bytes between head and tail.
  static constexpr std::int64_t kWholeFileRequestSize = 32 * 1024;
  // When the head grows for a read, it takes this much more besides: the audio
  // frame after a tag.
  static constexpr std::int64_t kHeadMargin = 4 * 1024;
  static constexpr std::int64_t kTailSize = 128 + 32;

  explicit TFileStream(const std::string& path);
  // The same for a file of the card whose root, with every link resolved, is
  // `card_real_root` (see platform::RealPathOf): a link whose target lies outside it is
  // refused. An empty root allows any target.
  TFileStream(const std::string& path, const std::string& card_real_root);
  // A file named `path` whose bytes are `bytes`; they are not copied and must
  // outlive the stream. Every read is served from them.
  TFileStream(const std::string& path, const std::uint8_t* bytes, std::int64_t size);
  // A file already opened for reading (see TCardFiles): the stream owns the
  // descriptor (on Windows one of the C runtime) and closes it; `Size` is the
  // file's size when it was opened.
  struct TAdoptedFile {
    int Descriptor = -1;
    std::int64_t Size = 0;
  };
  TFileStream(const std::string& path, TAdoptedFile file);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Read-only: writing raises "Stream write error".
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  // From the file in memory, or from the head or the tail (read and kept
  // first when the position lies inside it); empty elsewhere.
  std::span<const std::uint8_t> BytesInMemory(std::int64_t count) override;
  // The bytes the head holds from the start of the file, after the first
  // request when nothing was read yet; of a file in memory, all of them.
  std::span<const std::uint8_t> HeadBytes();

  const std::string& Path() const { return path_; }
  // Number of read calls that reached the system; for benchmarks and tests.
  std::int64_t ReadCalls() const { return read_calls_; }

 private:
  // Reads `count` bytes at `offset` from the file itself; returns the count
  // read, short only at the end of the file. A failing read raises.
  std::int64_t ReadFromFile(std::uint8_t* out, std::int64_t offset, std::int64_t count);
  // Bytes of the file from `start` on, read once and kept.
  struct TKeptRange {
    std::int64_t start = 0;
    std::int64_t length = -1;  // -1: not read yet
    const std::uint8_t* bytes = nullptr;
  };
  // A head buffer of kHeadSize bytes, taken from the run's free ones on first
  // use and given back when it goes.
  class THeadBuffer {
   public:
    THeadBuffer() = default;
    ~THeadBuffer();
    THeadBuffer(const THeadBuffer&) = delete;
    THeadBuffer& operator=(const THeadBuffer&) = delete;
    std::uint8_t* Get();

   private:
    std::unique_ptr<std::uint8_t[]> bytes_;
  };
  // Makes the head hold the file's first `needed` bytes, reading what it lacks
  // (and a little more) in one request; false when the file or the head's
  // limit ends first. The kept bytes never move.
  bool GrowHead(std::int64_t needed);
  // kFirstRequestSize, or the whole of a file of at most kWholeFileRequestSize.
  std::int64_t FirstRequestSize() const;
  // The kept range that holds the byte at `at`, read first when needed (the
  // head grown to hold `want` bytes from there, as far as its limit allows).
  // The head serves a first read that begins inside its first request, then
  // any read that begins in the bytes it holds or right after them; the tail,
  // any read that begins in it. nullptr when no kept range holds that byte.
  const TKeptRange* KeptRangeAt(std::int64_t at, std::int64_t want);

  std::string path_;
  int fd_ = -1;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
  std::int64_t read_calls_ = 0;
  bool in_memory_ = false;
  TKeptRange head_;
  THeadBuffer head_buffer_;
  // How far the head may grow: kHeadSize, less when the file turned out shorter.
  std::int64_t head_limit_ = kHeadSize;
  TKeptRange tail_;
  std::uint8_t tail_bytes_[kTailSize] = {};
};

}  // namespace platform
