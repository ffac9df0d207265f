/*
 * Implements TID3Stream, a memory stream over one tag's bytes that frame parsers read through one
 * bounded window at a time, and the free helpers for syncsafe integers, UTF-16 byte-order guessing
 * and undoing unsynchronisation. Bytes reach the buffer through LoadBytes (copied),
 * LoadBytesInPlace (borrowed from the source's memory) or LoadBytesOnDemand, where FSource,
 * FLoadedBlocks and FLoadedPrefix record what has been fetched; the readers here go through
 * EnsureLoaded or LoadForScan before they touch Data(). A frame reader opens a window, reads the
 * encoding byte, reads texts and integers bounded by ScanLimit, then closes the window, which
 * moves the position to the window end whatever was read. The encoding byte sets the stored
 * encoding, and the allowed set from SetEncodingRules decides the target encoding that texts are
 * converted to. Recycle returns the stream to its initial state between tags.
 */
#include "id3/tag_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "id3/tag_error.h"
#include "platform/endian.h"
#include "platform/exceptions.h"

namespace id3 {

namespace {

using platform::TSeekOrigin;

// Size of the one chunk buffer CopyUndoingUnsync reuses; each source read asks for at most this
// many bytes.
constexpr std::int64_t kUnsyncChunkSize = 61440;

// Preference order when the stored encoding is not allowed.
constexpr TID3Encoding kTargetPreference[] = {TID3Encoding::ienUTF_16, TID3Encoding::ienUTF_16BE,
                                              TID3Encoding::ienUTF_8, TID3Encoding::ienISO_8859_1};

bool IsDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// No check of the bytes: ReadDigitDate tests them with IsDigit first. For the digits "07" the
// value goes 0, then 0*10+0, then 0*10+7 = 7.
int DigitsValue(const std::uint8_t* digits, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (digits[i] - '0');
  return value;
}

}  // namespace

// ---------------------------------------------------------------- windows

void TID3Stream::OpenReadWindow(std::uint32_t size) {
  // Only one window exists at a time; it starts at the current position, so the caller must be at
  // the first byte of the frame body.
  if (FReadWindowOpen || FWriteWindowOpen) RaiseTagError("Already reading/writing frame");
  FWindowStart = Pos();
  FWindowSize = size;
  FReadWindowOpen = true;
}

void TID3Stream::CloseReadWindow() {
  if (!FReadWindowOpen) RaiseTagError("Not reading frame");
  // BytesLeftInWindow is negative when a reader went past the window end, so this Seek moves back
  // as well as forward. Either way the next frame starts exactly at the window end.
  Seek(BytesLeftInWindow(), TSeekOrigin::soCurrent);
  FReadWindowOpen = false;
}

bool TID3Stream::CanReadBytes(std::uint32_t count) {
  platform::Assert(!FWriteWindowOpen, "Cannot call CanRead while writing");
  const std::int64_t left = FReadWindowOpen ? BytesLeftInWindow() : BytesLeftInStream();
  // A negative count of bytes left (position past the end) gives false even for a count of 0. For
  // example, with the window end at 100, position 98 and count 4, left is 2 and the result is
  // false.
  return left >= 0 && static_cast<std::int64_t>(count) <= left;
}

std::int64_t TID3Stream::BytesLeftInWindow() const { return WindowEnd() - Pos(); }

std::int64_t TID3Stream::BytesLeftInStream() { return Size() - Pos(); }

bool TID3Stream::InsideWindow(std::int64_t position) const {
  // With no window open, every position counts as inside.
  return !FReadWindowOpen || position < WindowEnd();
}

std::int64_t TID3Stream::ScanLimit() {
  const std::int64_t size = Size();
  // A window may declare more bytes than the stream holds, so a scan stops at whichever end comes
  // first.
  return FReadWindowOpen ? std::min(WindowEnd(), size) : size;
}

// The step grows so long texts cost few source requests. For example, with from 0, limit 10000 and
// step 4096, the first call returns 4096 and sets step to 8192; the next call, from 4096, returns
// 10000 because only 5904 bytes remain.
std::int64_t TID3Stream::LoadForScan(std::int64_t from, std::int64_t limit, std::int64_t& step) {
  // A stream loaded otherwise already holds every byte, so the whole range is scanned in one pass.
  if (FSource == nullptr) return limit;
  const std::int64_t to = limit - from > step ? from + step : limit;
  step = std::min<std::int64_t>(step * 2, 1024 * 1024);
  EnsureLoaded(from, to - from);
  return to;
}

// ---------------------------------------------------------------- reading

std::int64_t TID3Stream::Read(void* buffer, std::int64_t count) {
  // LoadRange itself keeps to the stream's end.
  EnsureLoaded(Pos(), count);
  return TMemoryStream::Read(buffer, count);
}

std::int64_t TID3Stream::Write(const void* buffer, std::int64_t count) {
  if (FSource != nullptr) {
    // The load must come before ForgetSource: the on-demand buffer is not zero-filled, so
    // unfetched bytes would otherwise stay as whatever the allocation held. Afterwards
    // EnsureLoaded does nothing for this stream.
    EnsureLoaded(0, Size());
    ForgetSource();
  }
  return TMemoryStream::Write(buffer, count);
}

std::span<const std::uint8_t> TID3Stream::BytesInMemory(std::int64_t count) {
  // The count is cut to the bytes before the stream end, so the load request never reaches past
  // the buffer.
  EnsureLoaded(Pos(), std::min(count, Size() - Pos()));
  return TMemoryStream::BytesInMemory(count);
}

// ---------------------------------------------------------------- integers

std::uint32_t DecodeSyncsafe(const std::uint8_t* bytes, int n) {
  std::uint32_t value = 0;
  // Only the low 7 bits of each byte count. For example, the bytes 00 00 02 01 give (2 << 7) | 1 =
  // 257.
  for (int i = 0; i < n; ++i) value = (value << 7) | (bytes[i] & 0x7Fu);
  return value;
}

int TID3Stream::ReadBigEndian32(std::uint32_t& value) {
  // The buffer is zeroed, so bytes missing at the stream end read as zero. For example, if only AB
  // CD remain, the value is 0xABCD0000 and the call returns 2.
  std::uint8_t bytes[4] = {};
  const auto read = static_cast<int>(Read(bytes, 4));
  value = platform::GetBigEndian32(bytes);
  return read;
}

int TID3Stream::ReadBigEndian24(std::uint32_t& value) {
  std::uint8_t bytes[3] = {};
  const auto read = static_cast<int>(Read(bytes, 3));
  value = platform::GetBigEndian24(bytes);
  return read;
}

int TID3Stream::ReadSyncsafe(std::uint32_t& value, int n) {
  std::uint8_t bytes[5] = {};
  // The clamp keeps the read inside the 5-byte buffer; n of 0 reads nothing and gives value 0.
  n = std::clamp(n, 0, 5);
  const auto read = static_cast<int>(Read(bytes, n));
  value = DecodeSyncsafe(bytes, n);
  return read;
}

int TID3Stream::ReadExact32(std::uint32_t& value) {
  if (!FReadWindowOpen) RaiseTagError("Not reading frame");
  value = 0;
  // Any other size fails, for example 3 or 5 bytes left; both give value 0 and 0 read without
  // moving the position.
  if (BytesLeftInWindow() != 4) return 0;
  return ReadBigEndian32(value);
}

void TID3Stream::ReadBytes(std::vector<std::uint8_t>& bytes, std::int64_t count) {
  const std::int64_t start = Pos();
  // If the position lies past the end, the upper bound becomes 0. For example, with size 100,
  // position 90 and count 20, the count is cut to 10.
  const std::int64_t n = std::clamp<std::int64_t>(count, 0, std::max<std::int64_t>(Size() - start, 0));
  if (n == 0 || start < 0) {
    bytes.clear();
    return;
  }
  EnsureLoaded(start, n);
  const std::uint8_t* from = Data() + start;
  bytes.assign(from, from + n);
  Seek(n, TSeekOrigin::soCurrent);
}

// ---------------------------------------------------------------- texts

std::int64_t TID3Stream::ReadTextAnsi(std::string& text) {
  text.clear();
  const std::int64_t start = Pos();
  const std::int64_t limit = ScanLimit();
  if (start < 0 || start >= limit) return 0;
  // The pointer is taken once: LoadRange fills the existing buffer without resizing it, so the
  // pointer stays valid through the loads in the loop.
  const std::uint8_t* base = Data();
  const std::uint8_t* terminator = nullptr;
  std::int64_t step = kMinFetchBytes;
  for (std::int64_t from = start; from < limit && terminator == nullptr;) {
    const std::int64_t to = LoadForScan(from, limit, step);
    terminator = static_cast<const std::uint8_t*>(std::memchr(base + from, 0, static_cast<std::size_t>(to - from)));
    from = to;
  }
  // Without a terminator, the text runs to the scan limit and no terminator byte is consumed.
  const std::int64_t end = terminator != nullptr ? terminator - base : limit;
  std::int64_t kept = end - start;
  if (kept > kMaxTextBytes) {
    kept = kMaxTextBytes;
    // A character of a UTF-8 text is not split: at most three continuation bytes go.
    for (int i = 0; i < 3 && (base[start + kept] & 0xC0) == 0x80; ++i) --kept;
  }
  text.assign(reinterpret_cast<const char*>(base + start), static_cast<std::size_t>(kept));
  // The count consumed includes any bytes dropped by the cap and the terminator. For example, a
  // 70000-byte text with its zero returns 70001 and keeps 65536 bytes, or up to 3 fewer.
  const std::int64_t consumed = end - start + (terminator != nullptr ? 1 : 0);
  Seek(consumed, TSeekOrigin::soCurrent);
  return consumed;
}

std::int64_t TID3Stream::ReadTextUTF16(std::u16string& text) {
  text.clear();
  std::int64_t consumed = 0;
  // A UTF-16BE text has no mark and keeps this default; a mark FE FF also leaves it big-endian.
  bool big_endian = true;
  if (FStoredEncoding == TID3Encoding::ienUTF_16) {
    if (!CanReadBytes(2)) return 0;
    std::uint8_t mark[2] = {};
    // The mark's two bytes are counted in the value returned, which is added to the text's bytes
    // at the end.
    consumed = Read(mark, 2);
    if (consumed < 2) return consumed;  // the window reaches past the stream end
    if (mark[0] == 0xFF && mark[1] == 0xFE) {
      big_endian = false;
    } else if (!(mark[0] == 0xFE && mark[1] == 0xFF)) {
      // No mark: the two bytes are the first unit of the text.
      Seek(-2, TSeekOrigin::soCurrent);
      consumed = 0;
      const std::int64_t start = Pos();
      const std::int64_t limit = ScanLimit();
      if (start < 0 || start >= limit) return 0;
      std::int64_t end = start;
      std::int64_t ready = start;
      std::int64_t step = kMinFetchBytes;
      // The scan looks for a zero unit at even offsets from the start; it finds only the text's
      // extent for guessing the byte order, and the position does not move.
      while (end + 2 <= limit) {
        if (end + 2 > ready) ready = LoadForScan(end, limit, step);
        if (Data()[end] == 0 && Data()[end + 1] == 0) break;
        end += 2;
      }
      big_endian = UTF16ByteOrderIsBigEndian(Data() + start, end - start);
    }
  }
  const std::int64_t start = Pos();
  const std::int64_t limit = ScanLimit();
  // When the mark was the last thing in the window, the call still reports the 2 mark bytes it
  // consumed.
  if (start < 0 || start >= limit) return consumed;
  const std::uint8_t* base = Data();
  std::int64_t p = start;
  bool terminated = false;
  constexpr std::size_t kMaxUnits = kMaxTextBytes / 2;
  std::int64_t ready = start;
  std::int64_t step = kMinFetchBytes;
  while (p + 2 <= limit) {
    if (p + 2 > ready) ready = LoadForScan(p, limit, step);
    // The units at hand up to a terminator, then taken into the text at once.
    const std::int64_t run = p;
    while (p + 2 <= ready && (base[p] != 0 || base[p + 1] != 0)) p += 2;
    // Once the text holds kMaxUnits units, room is 0. The units that follow are still scanned and
    // consumed but not stored.
    const std::size_t room = kMaxUnits - std::min(text.size(), kMaxUnits);
    const std::size_t units = std::min(static_cast<std::size_t>((p - run) / 2), room);
    if (units > 0) {
      const std::size_t old_size = text.size();
      text.resize(old_size + units);
      const std::uint8_t* bytes = base + run;
      char16_t* out = text.data() + old_size;
      for (std::size_t i = 0; i < units; ++i, bytes += 2)
        out[i] = big_endian ? static_cast<char16_t>((bytes[0] << 8) | bytes[1])
                            : static_cast<char16_t>((bytes[1] << 8) | bytes[0]);
    }
    // The inner loop stopped before `ready` only at a zero unit. Otherwise it ran out of loaded
    // bytes, and the outer loop loads more or ends at the limit.
    if (p + 2 <= ready) {
      terminated = true;
      break;
    }
  }
  // A text cut short does not end in the first half of a surrogate pair.
  if (p - start > static_cast<std::int64_t>(2 * kMaxUnits) && !text.empty() && text.back() >= 0xD800 &&
      text.back() <= 0xDBFF)
    text.pop_back();
  // A terminator adds its 2 bytes to the count consumed; a text ended by the limit adds none.
  const std::int64_t scanned = p - start + (terminated ? 2 : 0);
  Seek(scanned, TSeekOrigin::soCurrent);
  return consumed + scanned;
}

std::int64_t TID3Stream::ReadTextUTF8(std::u16string& text) {
  std::string bytes;
  // The UTF-8 bytes are scanned and capped exactly as an 8-bit text, so a cut never splits a UTF-8
  // character before decoding.
  const std::int64_t consumed = ReadTextAnsi(bytes);
  text = DecodeUtf8(bytes, FCodePage);
  return consumed;
}

bool UTF16ByteOrderIsBigEndian(const std::uint8_t* bytes, std::int64_t count) {
  std::int64_t first_zero = 0;
  std::int64_t second_zero = 0;
  // A unit with both halves zero counts on neither side. For example, the bytes 00 41 00 42 give
  // first_zero 2 and second_zero 0, so the order is big-endian; 41 00 42 00 gives little-endian.
  for (std::int64_t i = 0; i + 2 <= count; i += 2) {
    if (bytes[i] == 0 && bytes[i + 1] != 0) ++first_zero;
    if (bytes[i] != 0 && bytes[i + 1] == 0) ++second_zero;
  }
  return first_zero > second_zero;
}

// ---------------------------------------------------------------- encodings

void TID3Stream::SetEncodingRules(TID3Version version, std::uint8_t forced) {
  using E = TID3Encoding;
  // Versions 2.2 and 2.3 allow only ISO-8859-1 and UTF-16; 2.4 adds UTF-16BE and UTF-8.
  const bool old_version = version == TID3Version::ive2_2 || version == TID3Version::ive2_3;
  TID3Encodings allowed;
  if (forced == 0) {
    if (old_version)
      allowed = {E::ienISO_8859_1, E::ienUTF_16};
    else if (version == TID3Version::ive2_4)
      allowed = {E::ienISO_8859_1, E::ienUTF_16, E::ienUTF_16BE, E::ienUTF_8};
    else
      RaiseTagError("Unknown version");
  } else if (forced <= 4) {
    // A forced value n selects the encoding whose value is n - 1; for example, forced 3 gives
    // static_cast of 2.
    const auto encoding = static_cast<E>(forced - 1);
    allowed = {encoding};
    // For 2.2 and 2.3, a forced UTF-16BE or UTF-8 is replaced by UTF-16.
    if (old_version && (encoding == E::ienUTF_16BE || encoding == E::ienUTF_8)) allowed = {E::ienUTF_16};
  } else {
    RaiseTagError("Unknown encoding");
  }
  FAllowedEncodings = allowed;
  ChooseTargetEncoding();
}

void TID3Stream::SetStoredEncoding(TID3Encoding encoding) {
  if (encoding == FStoredEncoding) return;
  FStoredEncoding = encoding;
  ChooseTargetEncoding();
}

void TID3Stream::ChooseTargetEncoding() {
  platform::Assert(!FAllowedEncodings.Empty(), "FAllowedEncodings is empty");
  // The stored encoding is kept when the rules allow it, so no conversion happens on read.
  if (IsValidEncoding(FStoredEncoding) && FAllowedEncodings.Contains(FStoredEncoding)) {
    FTargetEncoding = FStoredEncoding;
    return;
  }
  for (TID3Encoding candidate : kTargetPreference) {
    if (FAllowedEncodings.Contains(candidate)) {
      FTargetEncoding = candidate;
      return;
    }
  }
  // The target is left equal to the stored encoding before the error is raised.
  FTargetEncoding = FStoredEncoding;
  RaiseTagError("Could not find allowable encoding");
}

int TID3Stream::ReadEncodingByte(TID3Encoding& encoding) {
  // The target is set first, so a caller gets a usable encoding even when no byte is read and 0 is
  // returned.
  encoding = FTargetEncoding;
  if (!CanReadBytes(1)) return 0;
  const std::int64_t at = Pos();
  // CanReadBytes checks only the window, which may reach past the stream end, so the stream end is
  // checked as well.
  if (at < 0 || at >= Size()) return 0;  // the window reaches past the stream end
  EnsureLoaded(at, 1);
  const std::uint8_t byte = Data()[at];
  // The position moves past the byte before it is validated, so an unknown encoding raises with
  // the byte already consumed.
  SetPosition(at + 1);
  if (!IsValidEncoding(static_cast<TID3Encoding>(byte))) RaiseTagError("Unknown encoding");
  // For example, in a 2.3 tag (allowed ISO-8859-1 and UTF-16) a byte naming UTF-8 makes UTF-8 the
  // stored encoding and UTF-16, first in the preference order, the target.
  SetStoredEncoding(static_cast<TID3Encoding>(byte));
  encoding = FTargetEncoding;
  return 1;
}

namespace {

// Reads one text in the stored encoding into the pair's member of that encoding.
std::int64_t ReadStoredText(TID3Stream& stream, TID3StringPair& pair) {
  switch (stream.StoredEncoding()) {
    case TID3Encoding::ienISO_8859_1: return stream.ReadTextAnsi(pair.AnsiText);
    case TID3Encoding::ienUTF_16:
    case TID3Encoding::ienUTF_16BE: return stream.ReadTextUTF16(pair.WideText);
    case TID3Encoding::ienUTF_8: return stream.ReadTextUTF8(pair.WideText);
  }
  // Only reached for a stored value outside the four cases of the switch.
  RaiseTagError("Unknown encoding");
}

}  // namespace

std::int64_t TID3Stream::ReadEncodedText(TID3StringPair& pair) {
  const std::int64_t consumed = ReadStoredText(*this, pair);
  // The conversion runs only when the rules moved the target away from the stored encoding, so the
  // pair ends in the member of the target encoding.
  if (FTargetEncoding != FStoredEncoding) StringPairMoveToEncoding(pair, FStoredEncoding, FTargetEncoding);
  return consumed;
}

std::int64_t TID3Stream::ReadEncodedTextPair(TID3StringPair& first, TID3StringPair& second) {
  std::int64_t consumed = ReadStoredText(*this, first);
  const bool two_byte =
      FStoredEncoding == TID3Encoding::ienUTF_16 || FStoredEncoding == TID3Encoding::ienUTF_16BE;
  // Room for a terminator is required (2 bytes for UTF-16, 1 otherwise); a missing second text is
  // cleared rather than left from an earlier read.
  if (CanReadBytes(two_byte ? 2 : 1))
    consumed += ReadStoredText(*this, second);
  else
    StringPairClear(second);
  // Both texts are converted by the same rule, so the pair stays in one encoding.
  if (FTargetEncoding != FStoredEncoding) {
    StringPairMoveToEncoding(first, FStoredEncoding, FTargetEncoding);
    StringPairMoveToEncoding(second, FStoredEncoding, FTargetEncoding);
  }
  return consumed;
}

int TID3Stream::ReadLanguageCode(std::string& code) {
  code.clear();
  if (!CanReadBytes(3)) return 0;
  char bytes[3] = {};
  const auto read = static_cast<int>(Read(bytes, 3));
  // If the window reaches past the stream end, fewer than 3 bytes are read; the code stays empty,
  // but the short count is still returned.
  if (read == 3) code.assign(bytes, 3);
  return read;
}

int TID3Stream::ReadDigitDate(platform::TDateTime& date) {
  date = 0;
  const std::int64_t start = Pos();
  // Both the window check and the scan limit must allow 8 bytes, because the window may reach past
  // the stream end.
  if (!CanReadBytes(8) || start < 0 || ScanLimit() - start < 8) return 0;
  EnsureLoaded(start, 8);
  const std::uint8_t* digits = Data() + start;
  if (!std::all_of(digits, digits + 8, IsDigit)) return 0;
  const int year = DigitsValue(digits, 4);
  const int month = DigitsValue(digits + 4, 2);
  const int day = DigitsValue(digits + 6, 2);
  Seek(8, TSeekOrigin::soCurrent);
  platform::TDateTime encoded = 0;
  // A date that does not exist still consumes the 8 digits. For example, a month of 13 gives date
  // 0 and returns 8.
  if (platform::TryEncodeDate(year, month, day, encoded)) date = encoded;
  return 8;
}

void TID3Stream::CopyEncodingsFrom(const TID3Stream& other) {
  FStoredEncoding = other.FStoredEncoding;
  FTargetEncoding = other.FTargetEncoding;
  FAllowedEncodings = other.FAllowedEncodings;
  FCodePage = other.FCodePage;
}

// ---------------------------------------------------------------- loading

bool TID3Stream::StartLoad(platform::TStream& source, std::int64_t count) {
  // Any earlier on-demand source is dropped first, so no earlier block flags survive into the new
  // load.
  ForgetSource();
  SetPosition(0);
  if (count <= 0) {
    SetSize(0);
    return false;
  }
  // A count that the source cannot satisfy fails before the buffer is sized,
  // so a size declared by a file never decides how much memory is taken. It is
  // an error of the bytes read (a tag declaring more than its file holds), so
  // it is the tag machinery's error, with the text of a short read.
  if (count > source.Size() - source.Position()) {
    SetSize(0);
    RaiseTagError("Stream read error");
  }
  return true;
}

void TID3Stream::LoadBytes(platform::TStream& source, std::int64_t count) {
  if (!StartLoad(source, count)) return;
  // Every byte is read over at once: the buffer is not zero-filled first.
  std::uint8_t* bytes = SetSizeForOverwrite(count);
  try {
    source.ReadBuffer(bytes, count);
  } catch (...) {
    // A failed read empties the stream instead of leaving a buffer of unfilled bytes behind.
    SetSize(0);
    throw;
  }
}

void TID3Stream::LoadBytesInPlace(platform::TStream& source, std::int64_t count) {
  ForgetSource();
  if (count > 0 && count <= source.Size() - source.Position()) {
    const std::span<const std::uint8_t> bytes = source.BytesInMemory(count);
    // The bytes are borrowed only when the source gives all `count` of them in one piece.
    // Otherwise, and for a count of 0 or less, the copying load runs.
    if (static_cast<std::int64_t>(bytes.size()) == count) {
      Borrow(bytes.data(), count);
      // The source moves past the bytes as a read would, so the caller finds it at the same
      // position either way.
      source.Seek(count, platform::TSeekOrigin::soCurrent);
      return;
    }
  }
  LoadBytes(source, count);
}

void TID3Stream::LoadBytesOnDemand(platform::TStream& source, std::int64_t count) {
  if (!StartLoad(source, count)) return;
  // Not filled: no byte is looked at before it is loaded.
  SetSizeForOverwrite(count);
  // There is one flag per 512-byte block, rounded up; for example, a count of 1300 gives 3 flags,
  // all cleared.
  FLoadedBlocks.assign(static_cast<std::size_t>((count + kLoadBlockBytes - 1) / kLoadBlockBytes), 0);
  FLoadedPrefix = 0;
  // Stream byte 0 maps to the source's current position; LoadRange seeks relative to it.
  FSourceStart = source.Position();
  FSource = &source;
}

void TID3Stream::LoadRange(std::int64_t position, std::int64_t count) {
  const std::int64_t size = Size();
  const std::int64_t from = std::max<std::int64_t>(position, 0);
  if (count <= 0 || from >= size) return;
  // Small requests are rounded up: frame headers and short texts close
  // together cost one request, not one each.
  const std::int64_t want = std::max(count - (from - position), kMinFetchBytes);
  const std::int64_t to = size - from > want ? from + want : size;
  if (to <= from) return;
  auto block = static_cast<std::size_t>(from / kLoadBlockBytes);
  const auto last = static_cast<std::size_t>((to - 1) / kLoadBlockBytes);
  std::uint8_t* bytes = Memory();
  while (block <= last) {
    if (FLoadedBlocks[block] != 0) {
      ++block;
      continue;
    }
    // Runs of consecutive unloaded blocks up to `last` are read in one source request; blocks
    // already held are skipped, so no byte is fetched twice.
    std::size_t run_end = block;
    while (run_end < last && FLoadedBlocks[run_end + 1] == 0) ++run_end;
    const auto start = static_cast<std::int64_t>(block) * kLoadBlockBytes;
    // Only the final block may be shorter than kLoadBlockBytes, so the read stops at the stream
    // size.
    const std::int64_t end = std::min(size, static_cast<std::int64_t>(run_end + 1) * kLoadBlockBytes);
    FSource->SetPosition(FSourceStart + start);
    FSource->ReadBuffer(bytes + start, end - start);
    std::fill(FLoadedBlocks.begin() + static_cast<std::ptrdiff_t>(block),
              FLoadedBlocks.begin() + static_cast<std::ptrdiff_t>(run_end + 1), std::uint8_t{1});
    block = run_end + 1;
  }
  // The prefix grows over every leading block now held; EnsureLoaded skips any request that ends
  // within it without looking at the flags.
  while (FLoadedPrefix < size && FLoadedBlocks[static_cast<std::size_t>(FLoadedPrefix / kLoadBlockBytes)] != 0)
    FLoadedPrefix = std::min(size, (FLoadedPrefix / kLoadBlockBytes + 1) * kLoadBlockBytes);
}

void TID3Stream::ForgetSource() {
  // Bytes already fetched stay in the buffer; only the record of the source and of what was
  // fetched is dropped.
  FSource = nullptr;
  FSourceStart = 0;
  FLoadedBlocks.clear();
  FLoadedPrefix = 0;
}

void TID3Stream::Recycle() {
  // The source is dropped first so that no later EnsureLoaded reads from the last tag's source.
  ForgetSource();
  FReadWindowOpen = false;
  FWriteWindowOpen = false;
  FStoredEncoding = TID3Encoding::ienISO_8859_1;
  FTargetEncoding = TID3Encoding::ienISO_8859_1;
  FAllowedEncodings = TID3Encodings();
  FCodePage = platform::TCodePage::cpWindows1252;
  FWindowStart = 0;
  FWindowSize = 0;
  // The size reached is the most this buffer grew to: a larger one is freed.
  if (Size() > kKeptBufferBytes)
    Clear();
  else
    Borrow(nullptr, 0);
}

void CopyUndoingUnsync(platform::TStream& source, platform::TStream& target, std::int64_t count) {
  if (count <= 0) return;
  // The shortfall is noted before copying, so the bytes the source does have are copied before the
  // error is raised.
  const std::int64_t available = std::max<std::int64_t>(source.Size() - source.Position(), 0);
  std::int64_t left = std::min(count, available);
  const bool source_too_short = count > available;
  if (left > 0) {
    // One chunk buffer, not zero-filled (each read fills what is used); the
    // kept bytes move down in place, never ahead of the byte being looked at.
    // The chunk buffer is kept for the run: tags and frames with
    // unsynchronisation do not each allocate one.
    static thread_local std::unique_ptr<std::uint8_t[]> chunk;
    if (!chunk) chunk.reset(new std::uint8_t[static_cast<std::size_t>(kUnsyncChunkSize)]);
    // The flag follows every byte read, dropped or kept. For example, FF 00 00 becomes FF 00, and
    // FF 00 FF 00 becomes FF FF.
    bool after_ff = false;  // the previous byte was 0xFF, also across chunks
    while (left > 0) {
      const std::int64_t read = source.Read(chunk.get(), std::min(kUnsyncChunkSize, left));
      if (read <= 0) break;
      std::size_t kept = 0;
      for (std::int64_t i = 0; i < read; ++i) {
        const std::uint8_t byte = chunk[static_cast<std::size_t>(i)];
        // Compacting in place is possible because `kept` never passes `i`; bytes only move down.
        if (!(after_ff && byte == 0x00)) chunk[kept++] = byte;
        after_ff = byte == 0xFF;
      }
      target.WriteBuffer(chunk.get(), static_cast<std::int64_t>(kept));
      // The remaining count falls by the bytes read, not the bytes written.
      left -= read;
    }
  }
  // A source read that returned nothing leaves `left` above 0, which raises the same error as a
  // source that was too short.
  if (source_too_short || left > 0) RaiseTagError("Could not read data from stream");
}

}  // namespace id3
