#pragma once
// The in-memory byte stream through which every byte of a tag is parsed: a
// memory stream with one bounded window at a time, big-endian and syncsafe
// integer readers, zero-terminated text readers for the four text encodings,
// and the rules that decide in which encoding texts reach the frames. A tag
// body may also be loaded on demand: the stream then has the body's size, but
// only the bytes that a reader looks at are fetched from the file.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "id3/strings.h"
#include "id3/tag_header.h"
#include "platform/date_time.h"
#include "platform/stream.h"

namespace id3 {

class TID3Stream : public platform::TMemoryStream {
 public:
  TID3Stream() = default;

  // --- Windows. Positions are 64-bit; the window end is computed in 64 bits.

  // Opens a read window of `size` bytes at the position. Raises "Already
  // reading/writing frame" when a window is open. The size is not compared
  // with the stream: callers test with CanReadBytes first.
  void OpenReadWindow(std::uint32_t size);
  // Moves the position to the window end (forward or back) and closes the
  // window; raises "Not reading frame" when none is open.
  void CloseReadWindow();
  // At least `count` bytes left: in the window when one is open, else in the
  // stream. A write window must not be open (assertion).
  bool CanReadBytes(std::uint32_t count);
  // Window end - position; negative past the window end.
  std::int64_t BytesLeftInWindow() const;
  // Stream size - position; negative past the end.
  std::int64_t BytesLeftInStream();
  // True when no read window is open or the position lies before the window end.
  bool InsideWindow(std::int64_t position) const;

  bool ReadWindowOpen() const { return FReadWindowOpen; }
  bool WriteWindowOpen() const { return FWriteWindowOpen; }
  std::int64_t WindowStart() const { return FWindowStart; }
  std::uint32_t WindowSize() const { return FWindowSize; }
  std::int64_t WindowEnd() const { return FWindowStart + static_cast<std::int64_t>(FWindowSize); }

  // --- Integer readers. Each returns the bytes actually read; bytes missing at
  // the end of the stream count as zero. A caller must look at the count: a
  // short read means the stream ended inside the field.

  // 4 bytes, most significant first.
  [[nodiscard]] int ReadBigEndian32(std::uint32_t& value);
  // 3 bytes, most significant first.
  [[nodiscard]] int ReadBigEndian24(std::uint32_t& value);
  // n bytes (4 or 5, at most 5) decoded by DecodeSyncsafe.
  [[nodiscard]] int ReadSyncsafe(std::uint32_t& value, int n);
  // As ReadBigEndian32 when exactly 4 bytes are left in the window; otherwise
  // value 0 and nothing read. Outside a window raises "Not reading frame".
  int ReadExact32(std::uint32_t& value);

  // Replaces `bytes` with the next `count` bytes, copied straight from the
  // stream's buffer (never zero-filled first), and moves past them. The count
  // is cut to the bytes the stream holds; 0 or less empties `bytes`.
  void ReadBytes(std::vector<std::uint8_t>& bytes, std::int64_t count);

  // --- Text readers. They scan the buffer in place from the position, stop at
  // a terminator, at the window end or at the stream end, move the position
  // past what they consumed and return the count consumed.

  //
  // A text keeps at most its first kMaxTextBytes bytes (kMaxTextBytes / 2
  // UTF-16 units), cut before a UTF-8 continuation byte or between the units
  // of a surrogate pair, however long it is in the tag; the rest is consumed
  // all the same. No real text comes near it (lyrics run to a few KB), and a
  // tag cannot make a text, or its conversions, as large as the tag.
  static constexpr std::int64_t kMaxTextBytes = 64 * 1024;

  // Zero-terminated 8-bit text, bytes as they are.
  std::int64_t ReadTextAnsi(std::string& text);
  // Zero-terminated UTF-16 text in FStoredEncoding (ienUTF_16 with a byte-order
  // mark, else big-endian units without one); the result is in machine order.
  // An ienUTF_16 text without a mark is read in the byte order its units show
  // (UTF16ByteOrderIsBigEndian); its first two bytes are then text.
  std::int64_t ReadTextUTF16(std::u16string& text);
  // Zero-terminated UTF-8 text, decoded by DecodeUtf8 with CodePage.
  std::int64_t ReadTextUTF8(std::u16string& text);

  // --- Encodings.

  // Sets the allowed encodings from the tag version and the forced-encoding
  // option (0 none, 1..4 one encoding), then ChooseTargetEncoding. Raises
  // "Unknown version" (no forcing, version not 2.2-2.4) and "Unknown encoding"
  // (option above 4).
  void SetEncodingRules(TID3Version version, std::uint8_t forced);
  // When different from FStoredEncoding: stores it and chooses the target.
  void SetStoredEncoding(TID3Encoding encoding);
  // FTargetEncoding := FStoredEncoding when allowed, else the first allowed in
  // the order UTF-16, UTF-16BE, UTF-8, ISO-8859-1.
  void ChooseTargetEncoding();
  // Reads a frame's encoding byte when the window holds one; returns the bytes
  // read (0 or 1) and gives FTargetEncoding. A byte above 3 raises "Unknown encoding".
  int ReadEncodingByte(TID3Encoding& encoding);
  // One text in FStoredEncoding into the pair, converted to FTargetEncoding.
  std::int64_t ReadEncodedText(TID3StringPair& pair);
  // Two consecutive texts; the second only when the window holds a character of it.
  std::int64_t ReadEncodedTextPair(TID3StringPair& first, TID3StringPair& second);
  // 3 bytes when the window holds 3; else an empty code and nothing read.
  int ReadLanguageCode(std::string& code);
  // 8 ASCII digits YYYYMMDD. Fewer than 8 digits in the window: date 0, 0
  // consumed; an impossible date: date 0, 8 consumed.
  int ReadDigitDate(platform::TDateTime& date);

  // The 8-bit code page of the run, for UTF-8 texts that are not valid UTF-8.
  platform::TCodePage CodePage() const { return FCodePage; }
  void SetCodePage(platform::TCodePage code_page) { FCodePage = code_page; }

  TID3Encoding StoredEncoding() const { return FStoredEncoding; }
  TID3Encoding TargetEncoding() const { return FTargetEncoding; }
  TID3Encodings AllowedEncodings() const { return FAllowedEncodings; }
  // Takes over stored, target and allowed encodings and the code page (the
  // scratch stream's setup).
  void CopyEncodingsFrom(const TID3Stream& other);

  // --- Loading.

  // Position 0, size `count`, then exactly `count` bytes from the source. A
  // source holding fewer bytes (Size - Position) raises EID3Error "Stream read
  // error" before anything of that size is allocated.
  void LoadBytes(platform::TStream& source, std::int64_t count);
  // As LoadBytes, but when the source holds the bytes in memory the stream
  // reads them where they are, without a copy: the source must then stay
  // alive and unchanged while this stream holds them.
  void LoadBytesInPlace(platform::TStream& source, std::int64_t count);
  // As LoadBytes (the same check of the count, the same error), but no byte
  // is read yet: the stream has the size `count`, and the bytes from the
  // source's position on are fetched when a reader of this stream first needs
  // them, in blocks, at least kMinFetchBytes at a time. Bytes no reader looks
  // at (a picture stepped over by Seek) are never read from the source. The
  // source must stay alive, and no one else may need its position, until the
  // stream is loaded otherwise or recycled.
  void LoadBytesOnDemand(platform::TStream& source, std::int64_t count);
  bool LoadsOnDemand() const { return FSource != nullptr; }
  // Makes the bytes [position, position + count) of an on-demand stream
  // readable through Data() (the part inside the stream; nothing outside it).
  // Every reader of this class does so itself; a caller that looks at Data()
  // directly must do it first. Nothing to do for a stream loaded otherwise.
  void EnsureLoaded(std::int64_t position, std::int64_t count) {
    if (FSource != nullptr && (position < 0 || count > FLoadedPrefix - position)) LoadRange(position, count);
  }
  // The smallest request an on-demand stream makes of its source, and the unit
  // in which it keeps track of what it holds.
  static constexpr std::int64_t kMinFetchBytes = 4096;
  static constexpr std::int64_t kLoadBlockBytes = 512;

  // Reads through EnsureLoaded.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  // A write to an on-demand stream first loads all of it: the stream then
  // holds its bytes as any other.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::span<const std::uint8_t> BytesInMemory(std::int64_t count) override;

  // Makes the stream as a new one (no content, no window, the default
  // encodings and code page) while keeping its buffer for the next tag, unless
  // the buffer is larger than kKeptBufferBytes: a run that reads one tag after
  // another then allocates no buffer a tag.
  void Recycle();
  static constexpr std::int64_t kKeptBufferBytes = 1024 * 1024;

 protected:
  // The write side sets this around a write window.
  void SetWriteWindowOpen(bool open) { FWriteWindowOpen = open; }

 private:
  // The part LoadBytes and LoadBytesOnDemand share: no source kept, position 0;
  // false for nothing to load (the stream left empty). A count the source
  // cannot hold raises the tag error "Stream read error" before anything is
  // allocated.
  bool StartLoad(platform::TStream& source, std::int64_t count);
  // One past the last byte a scan from the position may look at: the window
  // end when a read window is open, never beyond the stream end.
  std::int64_t ScanLimit();
  // For a scan from `from` towards `limit`: makes the next bytes readable,
  // `step` of them (which then doubles), and returns where they end; `limit`
  // for a stream loaded otherwise.
  std::int64_t LoadForScan(std::int64_t from, std::int64_t limit, std::int64_t& step);
  // The work of EnsureLoaded for bytes not yet held.
  void LoadRange(std::int64_t position, std::int64_t count);
  // Stops loading on demand.
  void ForgetSource();

  bool FReadWindowOpen = false;
  bool FWriteWindowOpen = false;
  TID3Encoding FStoredEncoding = TID3Encoding::ienISO_8859_1;
  TID3Encoding FTargetEncoding = TID3Encoding::ienISO_8859_1;
  TID3Encodings FAllowedEncodings;
  platform::TCodePage FCodePage = platform::TCodePage::cpWindows1252;
  std::int64_t FWindowStart = 0;
  std::uint32_t FWindowSize = 0;
  // Loading on demand: the source, where the stream's byte 0 lies in it, which
  // blocks of kLoadBlockBytes are held, and how many bytes from 0 on are held.
  platform::TStream* FSource = nullptr;
  std::int64_t FSourceStart = 0;
  std::vector<std::uint8_t> FLoadedBlocks;
  std::int64_t FLoadedPrefix = 0;
};

// Copies `count` source bytes to the target at its position, dropping every
// 0x00 that follows a 0xFF. Works in chunks of at most 61440 bytes; a source
// that ends early raises "Could not read data from stream" after the bytes it
// had were copied.
void CopyUndoingUnsync(platform::TStream& source, platform::TStream& target, std::int64_t count);

// Whether UTF-16 units without a byte-order mark are big-endian, judged from
// the `count` bytes at `bytes` (the text up to its terminator): the half of a
// unit that is zero in more units is the high half. Little-endian when the
// bytes show neither (as many zero halves on both sides).
bool UTF16ByteOrderIsBigEndian(const std::uint8_t* bytes, std::int64_t count);

// value := (value << 7) | (byte & 0x7F) for each of the n bytes; 32 bits wide.
std::uint32_t DecodeSyncsafe(const std::uint8_t* bytes, int n);

}  // namespace id3
