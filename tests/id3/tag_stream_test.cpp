/*
 * Tests the tag stream: the syncsafe and big-endian integer readers, the read windows that bound
 * how far a frame reader may go, copying while undoing unsynchronisation, loading a source at once
 * or on demand, and the readers for 8-bit, UTF-8 and UTF-16 text. It also tests the encoding rules
 * that pick the allowed and target encodings, and the encoded-text, language-code and date
 * readers. TagStreamTest keeps one TID3Stream that Load refills and rewinds. Most reader tests
 * open a window at the loaded position, then check the returned byte count, the value and the
 * position. SetEncodingRules comes before SetStoredEncoding or ReadEncodingByte, because the
 * target encoding is chosen from the set those rules allow.
 */
#include "id3/tag_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "id3/tag_error.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/exceptions.h"
#include "support/tag_errors.h"

namespace id3 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using E = TID3Encoding;

// Restores the process's code page on destruction, so a test that changes it does not change how
// later tests convert text.
class CodePageScope {
 public:
  explicit CodePageScope(platform::TCodePage code_page) : saved_(platform::SystemCodePage()) {
    platform::SetSystemCodePage(code_page);
  }
  ~CodePageScope() { platform::SetSystemCodePage(saved_); }

 private:
  platform::TCodePage saved_;
};

// A tag stream holding `bytes`, positioned at 0.
void Fill(platform::TMemoryStream& stream, const Bytes& bytes) {
  // The size is cut to 0 first so that a shorter fill leaves none of the old bytes behind.
  stream.SetSize(0);
  stream.SetPosition(0);
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
}

// Copies the whole buffer, whatever the current position.
Bytes Contents(platform::TMemoryStream& stream) {
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

using support::TagErrorOf;

// Exposes the write-window flag, which only the write side sets.
class WritingStream : public TID3Stream {
 public:
  using TID3Stream::SetWriteWindowOpen;
};

// Counts asked of a source that holds 10 bytes.
struct BeyondSourceCase {
  // Used in SCOPED_TRACE.
  const char* name;
  std::int64_t count;
};
// 11 is one byte past a ten-byte source, and 0x7FFFFFFF is far past it. Both must fail in the same
// way.
constexpr BeyondSourceCase kBeyondASourceOfTen[] = {{"one byte short", 11}, {"far beyond the source", 0x7FFFFFFF}};

class TagStreamTest : public testing::Test {
 protected:
  // Refills the stream and leaves it at position 0 with no window.
  void Load(const Bytes& bytes) { Fill(stream_, bytes); }
  TID3Stream stream_;
};

// ---------------------------------------------------------------- syncsafe integers

TEST(DecodeSyncsafe, IgnoresTheTopBitOfEveryByte) {
  // Each byte gives 7 bits, most significant byte first, in a 32-bit result. For example,
  // {0,0,2,1} is 2*128+1 = 257, and the five bytes {0,0,0,2,3} are 2*128+3 = 259. In
  // {0x70,0,0,0,1} the first byte lands in bits 28 to 34, and its set bits are all above bit 31,
  // so only the 1 is left.
  const struct {
    Bytes bytes;
    std::uint32_t value;
  } cases[] = {
      {{0x00, 0x00, 0x02, 0x01}, 257},
      {{0x7F, 0x7F, 0x7F, 0x7F}, 268435455},
      {{0x80, 0x80, 0x80, 0x81}, 1},
      {{0x80, 0x80, 0x80, 0x80}, 0},
      {{0x00, 0x00, 0x00, 0x02, 0x03}, 259},
      // Five bytes make 35 bits: the top three bits of the first byte are lost.
      {{0x7F, 0x7F, 0x7F, 0x7F, 0x7F}, 0xFFFFFFFFu},
      {{0x70, 0x00, 0x00, 0x00, 0x01}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeSyncsafe(c.bytes.data(), static_cast<int>(c.bytes.size())), c.value);
}

// Each reader returns how many bytes it actually got and fills the missing low-order bytes with
// zero, so {0x12,0x34} read as 32 bits gives 0x12340000.
TEST_F(TagStreamTest, IntegerReadersCountMissingBytesAsZero) {
  std::uint32_t value = 0;
  Load({0x12, 0x34, 0x56, 0x78, 0x9A});
  EXPECT_EQ(stream_.ReadBigEndian32(value), 4);
  EXPECT_EQ(value, 0x12345678u);
  Load({0x12, 0x34, 0x56});
  EXPECT_EQ(stream_.ReadBigEndian24(value), 3);
  EXPECT_EQ(value, 0x123456u);
  Load({0x12, 0x34});
  EXPECT_EQ(stream_.ReadBigEndian32(value), 2);
  EXPECT_EQ(value, 0x12340000u);
  Load({0x12});
  EXPECT_EQ(stream_.ReadBigEndian24(value), 1);
  EXPECT_EQ(value, 0x120000u);
  Load({0x00, 0x00, 0x02, 0x01, 0x7F});
  EXPECT_EQ(stream_.ReadSyncsafe(value, 4), 4);
  EXPECT_EQ(value, 257u);
  // After four bytes have been read only 0x7F is left; it is shifted by 4*7 = 28 bits, and its
  // bits above bit 31 are lost.
  EXPECT_EQ(stream_.ReadSyncsafe(value, 5), 1);
  EXPECT_EQ(value, 0x7Fu << 28);
  // At the end of the stream nothing is read and the value is set to 0.
  EXPECT_EQ(stream_.ReadBigEndian32(value), 0);
  EXPECT_EQ(value, 0u);
}

// ReadExact32 raises without a window. With five bytes left in the window it reads nothing, sets
// the value to 0 and leaves the position alone.
TEST_F(TagStreamTest, ReadExact32NeedsExactlyFourBytesInTheWindow) {
  std::uint32_t value = 99;
  Load({0, 0, 1, 2, 3});
  EXPECT_EQ(TagErrorOf([&] { stream_.ReadExact32(value); }), "Not reading frame");

  stream_.OpenReadWindow(5);
  EXPECT_EQ(stream_.ReadExact32(value), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(stream_.Pos(), 0);
  stream_.CloseReadWindow();

  stream_.SetPosition(0);
  stream_.OpenReadWindow(4);
  EXPECT_EQ(stream_.ReadExact32(value), 4);
  // With exactly four bytes left it reads {0,0,1,2}, which is 0x102.
  EXPECT_EQ(value, 0x102u);
  stream_.CloseReadWindow();
}

// ---------------------------------------------------------------- windows

TEST_F(TagStreamTest, WindowReportsWhatIsLeft) {
  // Without a window, CanReadBytes is bounded by the 20-5 = 15 bytes left in the stream, but
  // InsideWindow bounds nothing.
  Load(Bytes(20, 0x41));
  stream_.SetPosition(5);
  EXPECT_EQ(stream_.BytesLeftInStream(), 15);
  EXPECT_TRUE(stream_.CanReadBytes(15));
  EXPECT_FALSE(stream_.CanReadBytes(16));
  EXPECT_TRUE(stream_.InsideWindow(1000));

  stream_.OpenReadWindow(4);
  // The window covers positions 5 up to but not including 9, so InsideWindow(8) is true and
  // InsideWindow(9) is false.
  EXPECT_EQ(stream_.WindowStart(), 5);
  EXPECT_EQ(stream_.BytesLeftInWindow(), 4);
  EXPECT_TRUE(stream_.CanReadBytes(4));
  EXPECT_FALSE(stream_.CanReadBytes(5));
  EXPECT_TRUE(stream_.InsideWindow(8));
  EXPECT_FALSE(stream_.InsideWindow(9));

  stream_.SetPosition(11);  // a reader that went past the window end
  // The window ends at 9 and the position is 11, so the count is 9-11 = -2. Even reading zero
  // bytes is then refused.
  EXPECT_EQ(stream_.BytesLeftInWindow(), -2);
  EXPECT_FALSE(stream_.CanReadBytes(0));
  stream_.CloseReadWindow();
  // Closing sets the position to the window end, which here moves it back from 11 to 9.
  EXPECT_EQ(stream_.Pos(), 9);
  EXPECT_FALSE(stream_.ReadWindowOpen());
}

// One byte is read inside the window at 2, and closing moves the position forward from 3 to the
// window end at 2+10 = 12.
TEST_F(TagStreamTest, CloseMovesForwardToTheWindowEnd) {
  Load(Bytes(20, 0x41));
  stream_.SetPosition(2);
  stream_.OpenReadWindow(10);
  std::uint8_t byte = 0;
  stream_.Read(&byte, 1);
  stream_.CloseReadWindow();
  EXPECT_EQ(stream_.Pos(), 12);
}

// Both misuses raise tag errors. A second open is refused and leaves the first window's size
// unchanged.
TEST_F(TagStreamTest, WindowMisuseRaises) {
  Load(Bytes(4, 0));
  EXPECT_EQ(TagErrorOf([&] { stream_.CloseReadWindow(); }), "Not reading frame");
  stream_.OpenReadWindow(2);
  EXPECT_EQ(TagErrorOf([&] { stream_.OpenReadWindow(1); }), "Already reading/writing frame");
  EXPECT_EQ(stream_.WindowSize(), 2u);  // the first window is unchanged
}

// The window end is computed in 64 bits: 4+0xFFFFFFFF = 4294967299, with no wrap. Inside a window
// CanReadBytes is bounded only by the window, so it is true even though the stream holds 8 bytes.
TEST_F(TagStreamTest, HugeWindowEndDoesNotOverflow) {
  Load(Bytes(8, 0x41));
  stream_.SetPosition(4);
  stream_.OpenReadWindow(0xFFFFFFFFu);
  EXPECT_EQ(stream_.WindowEnd(), 4 + std::int64_t{0xFFFFFFFF});
  EXPECT_TRUE(stream_.CanReadBytes(0xFFFFFFFFu));
  EXPECT_TRUE(stream_.InsideWindow(0xFFFFFFFF));
  EXPECT_FALSE(stream_.InsideWindow(4 + std::int64_t{0xFFFFFFFF}));
}

// CanReadBytes with a write window open raises a programming error, not a tag error. Opening a
// read window then raises the usual tag error.
TEST(TagStreamAssertions, WriteWindowAndEmptyEncodingSetAreProgrammingErrors) {
  WritingStream stream;
  stream.SetWriteWindowOpen(true);
  try {
    stream.CanReadBytes(1);
    ADD_FAILURE() << "no assertion";
  } catch (const platform::EProgrammingError& error) {
    EXPECT_STREQ(error.what(), "Cannot call CanRead while writing");
  }
  EXPECT_EQ(TagErrorOf([&] { stream.OpenReadWindow(1); }), "Already reading/writing frame");

  // A fresh stream allows no encodings until SetEncodingRules is called, so choosing a target
  // raises.
  TID3Stream fresh;
  try {
    fresh.ChooseTargetEncoding();
    ADD_FAILURE() << "no assertion";
  } catch (const platform::EProgrammingError& error) {
    EXPECT_STREQ(error.what(), "FAllowedEncodings is empty");
  }
}

// ---------------------------------------------------------------- unsynchronisation

struct UnsyncCase {
  const char* name;
  Bytes input;
  Bytes output;
};

class CopyUndoingUnsyncTest : public testing::TestWithParam<UnsyncCase> {};

// Copies the given count of source bytes and drops each 00 that directly follows an FF. The source
// advances by the full count.
TEST_P(CopyUndoingUnsyncTest, DropsTheZeroAfterEachFF) {
  platform::TMemoryStream source, target;
  Fill(source, GetParam().input);
  CopyUndoingUnsync(source, target, static_cast<std::int64_t>(GetParam().input.size()));
  EXPECT_EQ(Contents(target), GetParam().output);
  EXPECT_EQ(source.Pos(), static_cast<std::int64_t>(GetParam().input.size()));
}

// Only one 00 goes after each FF: FF 00 00 gives FF 00. An FF followed by anything but 00 is kept
// along with that byte. A 00 that follows no FF is kept.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CopyUndoingUnsyncTest,
    testing::Values(UnsyncCase{"FF00", {0xFF, 0x00}, {0xFF}},
                    UnsyncCase{"FF0000", {0xFF, 0x00, 0x00}, {0xFF, 0x00}},
                    UnsyncCase{"FFFF00", {0xFF, 0xFF, 0x00}, {0xFF, 0xFF}},
                    UnsyncCase{"FF00FF00", {0xFF, 0x00, 0xFF, 0x00}, {0xFF, 0xFF}},
                    UnsyncCase{"FFE0", {0xFF, 0x00, 0xE0}, {0xFF, 0xE0}},
                    UnsyncCase{"ZeroWithoutFF", {0x00, 0x41, 0x00}, {0x00, 0x41, 0x00}},
                    UnsyncCase{"TrailingFF", {0x41, 0xFF}, {0x41, 0xFF}},
                    UnsyncCase{"FFOtherByte", {0xFF, 0x01, 0x00}, {0xFF, 0x01, 0x00}}),
    [](const testing::TestParamInfo<UnsyncCase>& info) { return std::string(info.param.name); });

// 61439 bytes plus the FF make 61440, so the FF is the last byte of the first chunk. The dropped
// 00 is the first byte of the next chunk, which shows the FF state carries across chunks.
TEST(CopyUndoingUnsync, FlagCarriesAcrossTheChunkBoundary) {
  // 61440 bytes make one chunk: the FF ends the first, the 00 starts the second.
  Bytes input(61439, 0x11);
  input.push_back(0xFF);
  input.push_back(0x00);
  input.push_back(0x22);
  input.push_back(0xFF);  // an FF whose 00 lies beyond the count stays
  input.push_back(0x00);
  platform::TMemoryStream source, target;
  Fill(source, input);
  // The count leaves out the final 00, so the FF before it has no following 00 within the copy and
  // stays.
  CopyUndoingUnsync(source, target, static_cast<std::int64_t>(input.size()) - 1);
  Bytes expected(61439, 0x11);
  expected.push_back(0xFF);
  expected.push_back(0x22);
  expected.push_back(0xFF);
  EXPECT_EQ(Contents(target), expected);
}

// The copy overwrites the target from its position 1 and keeps the target's size at 6. The
// position ends after the two bytes written, at 3.
TEST(CopyUndoingUnsync, WritesAtTheTargetPositionAndNeverShrinksIt) {
  platform::TMemoryStream source, target;
  Fill(source, {0xFF, 0x00, 0x41});
  Fill(target, {1, 2, 3, 4, 5, 6});
  target.SetPosition(1);
  CopyUndoingUnsync(source, target, 3);
  EXPECT_EQ(Contents(target), (Bytes{1, 0xFF, 0x41, 4, 5, 6}));
  EXPECT_EQ(target.Pos(), 3);
}

// Ten source bytes with one dropped 00 give nine output bytes before the error. This is the same
// for one missing byte and for a huge count.
TEST(CopyUndoingUnsync, ShortSourceCopiesWhatExistsThenRaises) {
  for (const BeyondSourceCase& c : kBeyondASourceOfTen) {
    SCOPED_TRACE(c.name);
    platform::TMemoryStream source, target;
    Fill(source, {0x41, 0xFF, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48});
    EXPECT_EQ(TagErrorOf([&] { CopyUndoingUnsync(source, target, c.count); }),
              "Could not read data from stream");
    EXPECT_EQ(Contents(target), (Bytes{0x41, 0xFF, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}));
  }
}

TEST(CopyUndoingUnsync, EmptySourceRaises) {
  platform::TMemoryStream source, target;
  EXPECT_EQ(TagErrorOf([&] { CopyUndoingUnsync(source, target, 1); }), "Could not read data from stream");
  // A count of 0 needs no source bytes and does not raise.
  CopyUndoingUnsync(source, target, 0);  // nothing asked, nothing missing
  EXPECT_EQ(target.Size(), 0);
}

// ---------------------------------------------------------------- loading

TEST_F(TagStreamTest, LoadBytesReadsExactlyCountFromTheSourcePosition) {
  // The four bytes are read from the source's position 2 and replace the whole stream, and the
  // stream's earlier position 5 is dropped. The source ends at 2+4 = 6.
  platform::TMemoryStream source;
  Fill(source, {1, 2, 3, 4, 5, 6, 7, 8});
  source.SetPosition(2);
  stream_.SetPosition(5);
  stream_.LoadBytes(source, 4);
  EXPECT_EQ(Contents(stream_), (Bytes{3, 4, 5, 6}));
  EXPECT_EQ(stream_.Pos(), 0);  // filled in place: the position stays at the start
  EXPECT_EQ(source.Pos(), 6);

  // A count of 0 empties the stream.
  stream_.LoadBytes(source, 0);
  EXPECT_EQ(stream_.Size(), 0);
}

// The check happens before any read or allocation: the stream stays empty and the source position
// stays at 0.
TEST_F(TagStreamTest, LoadBytesBeyondTheSourceFailsWithoutSizingTheBuffer) {
  for (const BeyondSourceCase& c : kBeyondASourceOfTen) {
    SCOPED_TRACE(c.name);
    platform::TMemoryStream source;
    Fill(source, Bytes(10, 0x41));
    try {
      stream_.LoadBytes(source, c.count);
      ADD_FAILURE() << "no error";
    } catch (const EID3Error& error) {
      // An error of the bytes read, not of the source: the tag machinery's.
      EXPECT_STREQ(error.what(), "Stream read error");
    }
    EXPECT_EQ(stream_.Size(), 0);
    EXPECT_EQ(source.Pos(), 0);
  }
}

// A source that records which of its bytes were read.
class RecordingSource : public platform::TMemoryStream {
 public:
  // Fetched has one flag per source byte and starts all false. Only reads through Read are
  // recorded.
  explicit RecordingSource(const Bytes& bytes) : Fetched(bytes.size(), false) { Fill(*this, bytes); }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t start = Pos();
    const std::int64_t got = TMemoryStream::Read(buffer, count);
    // Marks only the bytes actually returned, so a short read at the end marks no more than were
    // there.
    for (std::int64_t i = start; i < start + got; ++i) Fetched[static_cast<std::size_t>(i)] = true;
    return got;
  }
  // Counts fetched bytes in the half-open range from `from` up to but not including `to`.
  std::int64_t FetchedIn(std::size_t from, std::size_t to) const {
    return std::count(Fetched.begin() + static_cast<std::ptrdiff_t>(from),
                      Fetched.begin() + static_cast<std::ptrdiff_t>(to), true);
  }
  std::vector<bool> Fetched;
};

// The stream reports the full 40000-10 = 39990 bytes without fetching any of them. Stream position
// 19990 is source offset 20000, where "Title" starts. The call returns 6, for five letters and the
// terminator.
TEST_F(TagStreamTest, LoadingOnDemandFetchesWhatIsReadAndNothingElse) {
  Bytes bytes(40000, 0x41);
  const Bytes title = TextBytes(std::string("Title") + '\0');
  std::copy(title.begin(), title.end(), bytes.begin() + 20000);
  RecordingSource source(bytes);
  source.SetPosition(10);
  stream_.LoadBytesOnDemand(source, 39990);
  EXPECT_EQ(stream_.Size(), 39990);
  EXPECT_EQ(stream_.Pos(), 0);
  EXPECT_EQ(source.FetchedIn(0, bytes.size()), 0);
  // A text in the middle: its block and the rest of one request are fetched.
  stream_.SetPosition(19990);
  std::string text;
  EXPECT_EQ(stream_.ReadTextAnsi(text), 6);
  EXPECT_EQ(text, "Title");
  // No source bytes below 19500 are fetched, and at most one minimum fetch plus one load block
  // from 19500 onward.
  EXPECT_EQ(source.FetchedIn(0, 19500), 0);
  EXPECT_LE(source.FetchedIn(19500, bytes.size()), TID3Stream::kMinFetchBytes + TID3Stream::kLoadBlockBytes);
  // A write first loads everything: the stream then holds the source's bytes.
  stream_.SetPosition(stream_.Size());
  // Writing forces the whole rest of the source in, so the contents are the source from offset 10
  // plus the new byte.
  stream_.WriteBuffer("!", 1);
  EXPECT_EQ(Contents(stream_), [&] {
    Bytes expected(bytes.begin() + 10, bytes.end());
    expected.push_back('!');
    return expected;
  }());
}

// The on-demand load checks the count against the source the same way: it raises the same error,
// leaves the size at 0 and fetches nothing.
TEST_F(TagStreamTest, LoadingOnDemandBeyondTheSourceFailsAsLoadBytes) {
  for (const BeyondSourceCase& c : kBeyondASourceOfTen) {
    SCOPED_TRACE(c.name);
    RecordingSource source(Bytes(10, 0x41));
    EXPECT_EQ(TagErrorOf([&] { stream_.LoadBytesOnDemand(source, c.count); }), "Stream read error");
    EXPECT_EQ(stream_.Size(), 0);
    EXPECT_EQ(source.FetchedIn(0, 10), 0);
  }
}

// The stream is given on-demand loading, encoding rules, a stored encoding, a code page and an
// open window. Recycle must undo all of them, matching a freshly built stream, whose allowed set
// is empty.
TEST_F(TagStreamTest, ARecycledStreamIsAsNew) {
  RecordingSource source(Bytes(100, 0x41));
  stream_.SetEncodingRules(TID3Version::ive2_4, 0);
  stream_.SetStoredEncoding(E::ienUTF_8);
  stream_.SetCodePage(platform::TCodePage::cpWindows1251);
  stream_.LoadBytesOnDemand(source, 100);
  stream_.OpenReadWindow(10);
  stream_.Recycle();
  const TID3Stream fresh;
  EXPECT_EQ(stream_.Size(), 0);
  EXPECT_EQ(stream_.Pos(), 0);
  EXPECT_FALSE(stream_.ReadWindowOpen());
  EXPECT_FALSE(stream_.LoadsOnDemand());
  EXPECT_EQ(stream_.StoredEncoding(), fresh.StoredEncoding());
  EXPECT_EQ(stream_.TargetEncoding(), fresh.TargetEncoding());
  EXPECT_TRUE(stream_.AllowedEncodings().Empty());
  EXPECT_EQ(stream_.CodePage(), fresh.CodePage());
}

// ---------------------------------------------------------------- 8-bit and UTF-8 texts

struct AnsiCase {
  const char* name;
  Bytes bytes;
  // A table value of 0 means no window is opened, whereas an open window of size 0 reads nothing.
  std::uint32_t window;  // 0: no window
  std::string text;
  // Includes the terminator when there is one inside the window.
  std::int64_t consumed;
};

class ReadTextAnsiTest : public TagStreamTest, public testing::WithParamInterface<AnsiCase> {};

TEST_P(ReadTextAnsiTest, StopsAtTerminatorOrWindowEnd) {
  const AnsiCase& c = GetParam();
  Load(c.bytes);
  if (c.window != 0) stream_.OpenReadWindow(c.window);
  std::string text = "old";
  EXPECT_EQ(stream_.ReadTextAnsi(text), c.consumed);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(stream_.Pos(), c.consumed);
}

// "AB\0C" in a window of 4 gives "AB" and consumes 3, counting the terminator. Without a
// terminator in a window of 2 it gives "AB" and consumes 2. Bytes go into the string unconverted,
// and a leading terminator gives "" with 1 byte consumed.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadTextAnsiTest,
    testing::Values(
        AnsiCase{"Terminated", TextBytes(std::string("AB\0C", 4)), 4, "AB", 3},
        AnsiCase{"TerminatorIsLastWindowByte", TextBytes(std::string("AB\0C", 4)), 3, "AB", 3},
        AnsiCase{"NoTerminatorInWindow", TextBytes("ABC"), 2, "AB", 2},
        AnsiCase{"BytesKeptAsTheyAre", {0xE9, 0x74, 0xE9, 0x00}, 4, "\xE9t\xE9", 4},
        AnsiCase{"EmptyText", {0x00, 0x41}, 2, "", 1},
        AnsiCase{"WindowLargerThanStream", TextBytes("AB"), 100, "AB", 2},
        AnsiCase{"NoWindowStopsAtStreamEnd", TextBytes("ABC"), 0, "ABC", 3}),
    [](const testing::TestParamInfo<AnsiCase>& info) { return std::string(info.param.name); });

// An empty window makes both text readers return 0, clear the output and leave the position at 1.
TEST_F(TagStreamTest, TextReadersAtTheWindowEndReadNothing) {
  Load({0x41, 0x00, 0x42, 0x00});
  stream_.SetPosition(1);
  stream_.OpenReadWindow(0);
  std::string ansi = "x";
  std::u16string wide = u"x";
  EXPECT_EQ(stream_.ReadTextAnsi(ansi), 0);
  EXPECT_EQ(stream_.ReadTextUTF8(wide), 0);
  EXPECT_EQ(ansi, "");
  EXPECT_EQ(wide, u"");
  EXPECT_EQ(stream_.Pos(), 1);
}

TEST_F(TagStreamTest, Utf8TextIsDecodedAndCutShortAtTheWindowEnd) {
  // 'c', then C3 A9 for é, then the terminator, so the first read consumes 1+2+1 = 4 bytes.
  Load({0x63, 0xC3, 0xA9, 0x00, 0xE2, 0x82, 0xAC});
  stream_.OpenReadWindow(6);
  std::u16string text;
  EXPECT_EQ(stream_.ReadTextUTF8(text), 4);
  EXPECT_EQ(text, u"c\u00E9");
  // The euro sign's last byte lies beyond the window: what is left is no valid
  // UTF-8 and is read in the code page (Windows-1252 by default).
  EXPECT_EQ(stream_.ReadTextUTF8(text), 2);
  // Only E2 82 are left in the window, which is not valid UTF-8, so each byte becomes one
  // Windows-1252 character.
  EXPECT_EQ(text, u"\u00E2\u201A");
  EXPECT_EQ(stream_.Pos(), 6);
}

TEST_F(TagStreamTest, Utf8TextThatIsNotValidIsReadWholeInTheStreamsCodePage) {
  // Windows-1251 bytes in a text labelled UTF-8; the process's code page is another.
  const CodePageScope process(platform::TCodePage::cpWindows1252);
  Load({0xCF, 0xF0, 0xE8, 0x00, 0xD0, 0x9F, 0x00});
  // The stream's own code page, not the process's, is used for text that is not valid UTF-8. The
  // three bytes and the terminator consume 4.
  stream_.SetCodePage(platform::TCodePage::cpWindows1251);
  std::u16string text;
  EXPECT_EQ(stream_.ReadTextUTF8(text), 4);
  EXPECT_EQ(text, u"\u041F\u0440\u0438");
  // Valid UTF-8 is read as such whatever the code page.
  EXPECT_EQ(stream_.ReadTextUTF8(text), 3);
  // D0 9F is valid UTF-8 for U+041F, so it is decoded as UTF-8; with its terminator it consumes 3.
  EXPECT_EQ(text, u"\u041F");
}

// A text longer than kMaxTextBytes keeps its first bytes, never half a
// character, and is consumed whole: the next text starts where it should.
TEST_F(TagStreamTest, ALongTextKeepsItsFirstCharactersAndIsConsumedWhole) {
  // The limit on how many bytes of a text are kept.
  constexpr auto kMax = static_cast<std::size_t>(TID3Stream::kMaxTextBytes);
  struct Case {
    const char* name;
    std::string text;
    std::size_t kept;
  };
  // "é" is two bytes, "€" three: the limit falls inside a character of the second and third.
  std::string euros;
  while (euros.size() < kMax + 100) euros += "\xE2\x82\xAC";
  // The leading "x" puts each two-byte é at an odd offset, so its character boundaries differ from
  // the euro string's.
  std::string accents = "x";
  while (accents.size() < kMax + 100) accents += "\xC3\xA9";
  for (const Case& c : {Case{"Latin", std::string(kMax + 5, 'a'), kMax}, Case{"Euros", euros, kMax - 1},
                        Case{"Accents", accents, kMax - 1}}) {
    Bytes bytes = TextBytes(c.text);
    bytes.push_back(0);
    bytes.push_back('Z');
    Load(bytes);
    std::string text;
    // The count covers every byte of the text plus the terminator, even though only the first
    // bytes are kept.
    EXPECT_EQ(stream_.ReadTextAnsi(text), static_cast<std::int64_t>(c.text.size() + 1)) << c.name;
    EXPECT_EQ(text, c.text.substr(0, c.kept)) << c.name;
    std::u16string wide;
    stream_.SetPosition(0);
    stream_.ReadTextUTF8(wide);
    // Reading the same bytes as UTF-8 must not cut a character, which would show as U+FFFD.
    EXPECT_EQ(wide.find(u'\uFFFD'), std::u16string::npos) << c.name;
    // The next text read is "Z", which proves the long text was consumed up to and past its
    // terminator.
    EXPECT_EQ(stream_.ReadTextAnsi(text), 1);
    EXPECT_EQ(text, "Z");
  }
}

TEST_F(TagStreamTest, ALongUtf16TextEndsBeforeAHalfSurrogatePair) {
  // The limit counted in 16-bit units.
  constexpr auto kUnits = static_cast<std::size_t>(TID3Stream::kMaxTextBytes / 2);
  // At kUnits-2 the pair fills the last two units allowed. At kUnits-1 its second unit would be
  // past the limit.
  for (const std::size_t pair_at : {kUnits - 2, kUnits - 1}) {
    // Big-endian units: "a" up to the pair (U+1F600, D83D DE00), then more "a".
    Bytes bytes;
    for (std::size_t unit = 0; unit < kUnits + 10; ++unit) {
      if (unit == pair_at) {
        bytes.insert(bytes.end(), {0xD8, 0x3D, 0xDE, 0x00});
        // The pair takes two units, so the loop skips one extra.
        ++unit;
      } else {
        bytes.insert(bytes.end(), {0x00, 'a'});
      }
    }
    // The text's length in bytes, taken before the two-byte terminator is added.
    const auto length = static_cast<std::int64_t>(bytes.size());
    bytes.insert(bytes.end(), {0x00, 0x00});
    Load(bytes);
    // The rules must be set before the stored encoding.
    stream_.SetEncodingRules(TID3Version::ive2_4, 0);
    stream_.SetStoredEncoding(E::ienUTF_16BE);
    std::u16string text;
    EXPECT_EQ(stream_.ReadTextUTF16(text), length + 2);
    // A pair that fits stays whole; one cut by the limit goes entirely.
    EXPECT_EQ(text.size(), pair_at == kUnits - 2 ? kUnits : kUnits - 1) << pair_at;
    EXPECT_EQ(text.substr(pair_at, 2), pair_at == kUnits - 2 ? u"\U0001F600" : u"") << pair_at;
  }
}

// ---------------------------------------------------------------- UTF-16 texts

struct Utf16Case {
  const char* name;
  E stored;
  Bytes bytes;
  // A window is always opened here, so 0 would mean an empty one.
  std::uint32_t window;
  std::u16string text;
  std::int64_t consumed;
};

class ReadTextUtf16Test : public TagStreamTest, public testing::WithParamInterface<Utf16Case> {};

TEST_P(ReadTextUtf16Test, ReadsUnitsInTheMarkedOrder) {
  const Utf16Case& c = GetParam();
  Load(c.bytes);
  stream_.SetEncodingRules(TID3Version::ive2_4, 0);
  stream_.SetStoredEncoding(c.stored);
  // Some cases open a window larger than the stream or with an odd byte count.
  stream_.OpenReadWindow(c.window);
  std::u16string text = u"old";
  EXPECT_EQ(stream_.ReadTextUTF16(text), c.consumed);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(stream_.Pos(), c.consumed);
}

// "LittleEndianWithoutMarkTerminated": 41 00 is "A" and the 00 00 unit ends the text, so 4 bytes
// are consumed. A lone byte left in the window is never read, so a window of 3 over 00 41 00 00
// consumes 2. In big-endian, 41 00 is the unit U+4100, not a terminator. A window of 1 cannot hold
// the two-byte mark, so nothing is read.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadTextUtf16Test,
    testing::Values(
        Utf16Case{"BigEndianMark", E::ienUTF_16, {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x00}, 6, u"A", 6},
        Utf16Case{"LittleEndianMark", E::ienUTF_16, {0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00}, 6, u"A", 6},
        // Without a mark the units are read in the order their zero halves show.
        Utf16Case{"LittleEndianWithoutMark", E::ienUTF_16, {0x41, 0x00, 0x42, 0x00}, 4, u"AB", 4},
        Utf16Case{"LittleEndianWithoutMarkTerminated", E::ienUTF_16, {0x41, 0x00, 0x00, 0x00, 0x00, 0x42}, 6,
                  u"A", 4},
        Utf16Case{"BigEndianWithoutMarkInEncoding1", E::ienUTF_16, {0x00, 0x41, 0x00, 0x42, 0x00, 0x00}, 6, u"AB",
                  6},
        // Most units decide: one CJK unit among Latin letters.
        Utf16Case{"MostUnitsDecide", E::ienUTF_16, {0x00, 0x41, 0x4E, 0x2D, 0x00, 0x42}, 6, u"A中B", 6},
        // Units without a zero half show nothing: little-endian.
        Utf16Case{"NoZeroHalvesAreLittleEndian", E::ienUTF_16, {0x1F, 0x04, 0x40, 0x04}, 4, u"Пр", 4},
        // The order is judged on the text itself, not on what follows its terminator.
        Utf16Case{"BytesAfterTheTerminatorDoNotCount", E::ienUTF_16,
                  {0x1F, 0x04, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00, 0x43}, 10, u"П", 4},
        Utf16Case{"EmptyWithoutMark", E::ienUTF_16, {0x00, 0x00, 0x41, 0x00}, 4, u"", 2},
        Utf16Case{"OneByteLeftForTheMark", E::ienUTF_16, {0xFF, 0xFE}, 1, u"", 0},
        Utf16Case{"MarkOnly", E::ienUTF_16, {0xFF, 0xFE, 0x41}, 2, u"", 2},
        Utf16Case{"NonAsciiLittleEndian", E::ienUTF_16, {0xFF, 0xFE, 0x1F, 0x04, 0x3C, 0xD8, 0xB5, 0xDF}, 8,
                  u"\u041F\xD83C\xDFB5", 8},
        Utf16Case{"BigEndianWithoutMark", E::ienUTF_16BE, {0x00, 0x41, 0x00, 0x42, 0x00, 0x00}, 6, u"AB", 6},
        Utf16Case{"OddByteAtWindowEndIsNotRead", E::ienUTF_16BE, {0x00, 0x41, 0x00, 0x00}, 3, u"A", 2},
        Utf16Case{"OddByteAfterMark", E::ienUTF_16, {0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, 5, u"A", 4},
        Utf16Case{"ZeroByteHalfUnitIsNoTerminator", E::ienUTF_16BE, {0x00, 0x41, 0x41, 0x00, 0x00, 0x00}, 6,
                  u"A\u4100", 6},
        Utf16Case{"WindowLargerThanStream", E::ienUTF_16BE, {0x00, 0x41, 0x00}, 50, u"A", 2}),
    [](const testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- encoding rules

struct RulesCase {
  TID3Version version;
  std::uint8_t forced;
  // An empty set means the rules raise "Unknown version".
  TID3Encodings allowed;  // empty: "Unknown version"
};

class EncodingRulesTest : public testing::TestWithParam<RulesCase> {};

TEST_P(EncodingRulesTest, AllowedEncodingsByVersionAndForcedOption) {
  const RulesCase& c = GetParam();
  TID3Stream stream;
  // The stream starts from a known allowed set, so a refused call can be shown to leave it
  // unchanged.
  stream.SetEncodingRules(TID3Version::ive2_4, 1);  // a known state before
  if (c.allowed.Empty()) {
    EXPECT_EQ(TagErrorOf([&] { stream.SetEncodingRules(c.version, c.forced); }), "Unknown version");
    EXPECT_EQ(stream.AllowedEncodings(), TID3Encodings{E::ienISO_8859_1});
    return;
  }
  stream.SetEncodingRules(c.version, c.forced);
  EXPECT_EQ(stream.AllowedEncodings().Bits(), c.allowed.Bits());
  // Whatever the rules allow, the chosen target is one of them.
  EXPECT_TRUE(stream.AllowedEncodings().Contains(stream.TargetEncoding()));
}

constexpr TID3Encodings kAll = {E::ienISO_8859_1, E::ienUTF_16, E::ienUTF_16BE, E::ienUTF_8};
constexpr TID3Encodings kIsoAndUtf16 = {E::ienISO_8859_1, E::ienUTF_16};
constexpr TID3Encodings kIso = {E::ienISO_8859_1};
constexpr TID3Encodings kUtf16 = {E::ienUTF_16};
constexpr TID3Encodings kUtf16BE = {E::ienUTF_16BE};
constexpr TID3Encodings kUtf8 = {E::ienUTF_8};
constexpr TID3Encodings kUnknownVersion = {};

// The names are indexed by the enumerator's integer value, so their order must match TID3Version.
std::string RulesCaseName(const RulesCase& c) {
  static const char* const kVersions[] = {"LowerThan2_2", "V2_2", "V2_3", "V2_4", "HigherThan2_4"};
  return kVersions[static_cast<int>(c.version)] + std::string("Forced") + std::to_string(c.forced);
}

// Forced 0 gives each version's own set: ISO plus UTF-16 for 2.2 and 2.3, all four for 2.4, and an
// error otherwise. Forced values 1 to 4 allow ISO, UTF-16, UTF-16BE or UTF-8 alone. For 2.2 and
// 2.3, forced 3 and 4 allow UTF-16 instead.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodingRulesTest,
    testing::Values(RulesCase{TID3Version::iveLowerThan2_2, 0, kUnknownVersion},
                    RulesCase{TID3Version::iveLowerThan2_2, 1, kIso},
                    RulesCase{TID3Version::iveLowerThan2_2, 2, kUtf16},
                    RulesCase{TID3Version::iveLowerThan2_2, 3, kUtf16BE},
                    RulesCase{TID3Version::iveLowerThan2_2, 4, kUtf8},
                    RulesCase{TID3Version::ive2_2, 0, kIsoAndUtf16}, RulesCase{TID3Version::ive2_2, 1, kIso},
                    RulesCase{TID3Version::ive2_2, 2, kUtf16}, RulesCase{TID3Version::ive2_2, 3, kUtf16},
                    RulesCase{TID3Version::ive2_2, 4, kUtf16}, RulesCase{TID3Version::ive2_3, 0, kIsoAndUtf16},
                    RulesCase{TID3Version::ive2_3, 1, kIso}, RulesCase{TID3Version::ive2_3, 2, kUtf16},
                    RulesCase{TID3Version::ive2_3, 3, kUtf16}, RulesCase{TID3Version::ive2_3, 4, kUtf16},
                    RulesCase{TID3Version::ive2_4, 0, kAll}, RulesCase{TID3Version::ive2_4, 1, kIso},
                    RulesCase{TID3Version::ive2_4, 2, kUtf16}, RulesCase{TID3Version::ive2_4, 3, kUtf16BE},
                    RulesCase{TID3Version::ive2_4, 4, kUtf8},
                    RulesCase{TID3Version::iveHigherThan2_4, 0, kUnknownVersion},
                    RulesCase{TID3Version::iveHigherThan2_4, 1, kIso},
                    RulesCase{TID3Version::iveHigherThan2_4, 2, kUtf16},
                    RulesCase{TID3Version::iveHigherThan2_4, 3, kUtf16BE},
                    RulesCase{TID3Version::iveHigherThan2_4, 4, kUtf8}),
    [](const testing::TestParamInfo<RulesCase>& info) { return RulesCaseName(info.param); });

// On a fresh stream the refused call leaves the allowed set empty.
TEST(EncodingRules, ForcedOptionAboveFourRaisesUnknownEncoding) {
  TID3Stream stream;
  EXPECT_EQ(TagErrorOf([&] { stream.SetEncodingRules(TID3Version::ive2_4, 5); }), "Unknown encoding");
  EXPECT_TRUE(stream.AllowedEncodings().Empty());
}

// The target is the stored encoding if the rules allow it. Otherwise it is the one the rules
// prefer: UTF-16 for version 2.3, or the forced encoding.
TEST(EncodingRules, TargetIsTheStoredEncodingWhenAllowedElseThePreferredOne) {
  const struct {
    TID3Version version;
    std::uint8_t forced;
    E stored, target;
  } cases[] = {
      {TID3Version::ive2_3, 0, E::ienISO_8859_1, E::ienISO_8859_1},
      {TID3Version::ive2_3, 0, E::ienUTF_8, E::ienUTF_16},
      {TID3Version::ive2_3, 0, E::ienUTF_16BE, E::ienUTF_16},
      {TID3Version::ive2_4, 0, E::ienUTF_16BE, E::ienUTF_16BE},
      {TID3Version::ive2_4, 1, E::ienUTF_8, E::ienISO_8859_1},
      {TID3Version::ive2_4, 4, E::ienISO_8859_1, E::ienUTF_8},
      {TID3Version::ive2_2, 2, E::ienISO_8859_1, E::ienUTF_16},
  };
  for (const auto& c : cases) {
    TID3Stream stream;
    stream.SetEncodingRules(c.version, c.forced);
    stream.SetStoredEncoding(c.stored);
    EXPECT_EQ(stream.StoredEncoding(), c.stored);
    EXPECT_EQ(stream.TargetEncoding(), c.target)
        << static_cast<int>(c.version) << "/" << int{c.forced} << "/" << static_cast<int>(c.stored);
  }
}

// ---------------------------------------------------------------- encoding byte and encoded texts

TEST_F(TagStreamTest, EncodingByteInAnEmptyWindowReadsNothing) {
  // An empty window reads no encoding byte and sets both the returned and the stored encoding to
  // ISO-8859-1. A text read after it returns 0 and an empty pair.
  Load({0x01, 0xFF, 0xFE});
  stream_.SetEncodingRules(TID3Version::ive2_3, 0);
  stream_.OpenReadWindow(0);
  TID3Encoding encoding = E::ienUTF_8;
  EXPECT_EQ(stream_.ReadEncodingByte(encoding), 0);
  EXPECT_EQ(encoding, E::ienISO_8859_1);
  EXPECT_EQ(stream_.StoredEncoding(), E::ienISO_8859_1);
  EXPECT_EQ(stream_.Pos(), 0);
  TID3StringPair pair;
  EXPECT_EQ(stream_.ReadEncodedText(pair), 0);
  EXPECT_EQ(pair, TID3StringPair{});
}

// Byte 01 is stored as UTF-16, but forced option 1 makes the returned target ISO-8859-1.
TEST_F(TagStreamTest, EncodingByteGivesTheTargetEncoding) {
  Load({0x01, 0x04});
  stream_.SetEncodingRules(TID3Version::ive2_3, 1);
  stream_.OpenReadWindow(2);
  TID3Encoding encoding = E::ienUTF_8;
  EXPECT_EQ(stream_.ReadEncodingByte(encoding), 1);
  EXPECT_EQ(encoding, E::ienISO_8859_1);
  EXPECT_EQ(stream_.StoredEncoding(), E::ienUTF_16);
  EXPECT_EQ(TagErrorOf([&] { stream_.ReadEncodingByte(encoding); }), "Unknown encoding");
  // Byte 04 is unknown and raises after it has been consumed. The stored encoding stays UTF-16.
  EXPECT_EQ(stream_.Pos(), 2);  // the bad byte stays consumed
  EXPECT_EQ(stream_.StoredEncoding(), E::ienUTF_16);
}

struct EncodedTextCase {
  const char* name;
  TID3Version version;
  std::uint8_t forced;
  // The encoding byte, then the text.
  Bytes body;  // encoding byte, then the text
  // The expected ANSI and wide results.
  TID3StringPair pair;
  E encoding;  // what ReadEncodingByte gives
};

class ReadEncodedTextTest : public TagStreamTest, public testing::WithParamInterface<EncodedTextCase> {};

TEST_P(ReadEncodedTextTest, ConvertsToTheTargetEncoding) {
  // ANSI text produced from Unicode uses the process code page, set here to Windows-1251.
  CodePageScope code_page(platform::TCodePage::cpWindows1251);
  const EncodedTextCase& c = GetParam();
  Load(c.body);
  stream_.SetEncodingRules(c.version, c.forced);
  stream_.OpenReadWindow(static_cast<std::uint32_t>(c.body.size()));
  TID3Encoding encoding{};
  stream_.ReadEncodingByte(encoding);
  TID3StringPair pair;
  // The returned count covers everything after the encoding byte, which is the body size minus 1.
  EXPECT_EQ(stream_.ReadEncodedText(pair), static_cast<std::int64_t>(c.body.size()) - 1);
  EXPECT_EQ(encoding, c.encoding);
  EXPECT_EQ(pair.AnsiText, c.pair.AnsiText);
  EXPECT_EQ(pair.WideText, c.pair.WideText);
}

// ISO text kept as ISO fills only AnsiText, unconverted. Unicode text forced to ISO fills both
// fields. A Unicode target fills only WideText. ISO text forced to UTF-16 fills both fields,
// converting through the code page.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadEncodedTextTest,
    testing::Values(
        EncodedTextCase{"IsoBytesStayUnconverted", TID3Version::ive2_3, 1, {0x00, 0xE9, 0xCF, 0x00}, {"\xE9\xCF", u""},
                        E::ienISO_8859_1},
        EncodedTextCase{"Utf16ForcedToIso", TID3Version::ive2_3, 1, {0x01, 0xFF, 0xFE, 0x1F, 0x04, 0x41, 0x00},
                        {"\xD0\x9F" "A", u"\u041F" "A"}, E::ienISO_8859_1},
        EncodedTextCase{"Utf16BEForcedToIso", TID3Version::ive2_4, 1, {0x02, 0x04, 0x1F, 0x00, 0x00},
                        {"\xD0\x9F", u"\u041F"}, E::ienISO_8859_1},
        EncodedTextCase{"Utf8ForcedToIso", TID3Version::ive2_2, 1, {0x03, 0xD0, 0x9F, 0x00},
                        {"\xD0\x9F", u"\u041F"}, E::ienISO_8859_1},
        EncodedTextCase{"Utf8InVersion23HeldAsUtf16", TID3Version::ive2_3, 0, {0x03, 0xD0, 0x9F, 0x00},
                        {"", u"\u041F"}, E::ienUTF_16},
        EncodedTextCase{"Utf8InVersion24StaysUtf8", TID3Version::ive2_4, 0, {0x03, 0x41, 0x00}, {"", u"A"},
                        E::ienUTF_8},
        EncodedTextCase{"IsoForcedToUtf16", TID3Version::ive2_4, 2, {0x00, 0xCF, 0x00}, {"\xCF", u"\u041F"},
                        E::ienUTF_16}),
    [](const testing::TestParamInfo<EncodedTextCase>& info) { return std::string(info.param.name); });

TEST_F(TagStreamTest, InvalidStoredEncodingRaisesOnRead) {
  Load({0x41, 0x00});
  stream_.SetEncodingRules(TID3Version::ive2_4, 0);
  // 9 is not a known encoding.
  stream_.SetStoredEncoding(static_cast<TID3Encoding>(9));
  TID3StringPair pair;
  // The bad value is caught only when text is read, by both the single reader and the pair reader.
  EXPECT_EQ(TagErrorOf([&] { stream_.ReadEncodedText(pair); }), "Unknown encoding");
  EXPECT_EQ(TagErrorOf([&] { stream_.ReadEncodedTextPair(pair, pair); }), "Unknown encoding");
}

// The second text is read only if bytes are left in the window after the first; otherwise it is
// reset to empty, dropping its stale value.
TEST_F(TagStreamTest, EncodedTextPairReadsTheSecondOnlyWhenItStartsInTheWindow) {
  CodePageScope code_page(platform::TCodePage::cpWindows1252);
  stream_.SetEncodingRules(TID3Version::ive2_3, 1);

  Load(TextBytes(std::string("desc\0value", 10)));
  stream_.OpenReadWindow(10);
  TID3StringPair first, second{"stale", u"stale"};
  EXPECT_EQ(stream_.ReadEncodedTextPair(first, second), 10);
  EXPECT_EQ(first.AnsiText, "desc");
  EXPECT_EQ(second.AnsiText, "value");
  stream_.CloseReadWindow();

  Load(TextBytes(std::string("desc\0", 5)));
  stream_.OpenReadWindow(5);
  second = {"stale", u"stale"};
  EXPECT_EQ(stream_.ReadEncodedTextPair(first, second), 5);
  EXPECT_EQ(second, TID3StringPair{});
  stream_.CloseReadWindow();

  // UTF-16: one byte after the first text is not enough for a second one.
  Load({0xFF, 0xFE, 0x61, 0x00, 0x00, 0x00, 0xFF});
  stream_.SetStoredEncoding(E::ienUTF_16);
  stream_.OpenReadWindow(7);
  second = {"stale", u"stale"};
  EXPECT_EQ(stream_.ReadEncodedTextPair(first, second), 6);
  EXPECT_EQ(first.AnsiText, "a");
  EXPECT_EQ(second.AnsiText, "");
  stream_.CloseReadWindow();

  // Each text carries its own byte-order mark, little-endian for the first and big-endian for the
  // second.
  Load({0xFF, 0xFE, 0x61, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x00, 0x62, 0x00, 0x00});
  stream_.OpenReadWindow(12);
  EXPECT_EQ(stream_.ReadEncodedTextPair(first, second), 12);
  EXPECT_EQ(first.AnsiText, "a");
  EXPECT_EQ(second.AnsiText, "b");
  EXPECT_EQ(second.WideText, u"b");
}

// ---------------------------------------------------------------- language code and digit date

TEST_F(TagStreamTest, LanguageCodeNeedsThreeBytesInTheWindow) {
  // A window of 3 reads "eng" and leaves the X.
  std::string code = "old";
  Load(TextBytes("engX"));
  stream_.OpenReadWindow(3);
  EXPECT_EQ(stream_.ReadLanguageCode(code), 3);
  EXPECT_EQ(code, "eng");
  stream_.CloseReadWindow();

  stream_.SetPosition(0);
  stream_.OpenReadWindow(2);
  // With only two bytes in the window the reader reads nothing, clears the code and leaves the
  // position at 0.
  EXPECT_EQ(stream_.ReadLanguageCode(code), 0);
  EXPECT_EQ(code, "");
  EXPECT_EQ(stream_.Pos(), 0);
}

// Eight ASCII digits are read as year, month and day. Dates that do not exist, such as the 29th of
// February 2023 or month 13, still consume 8 bytes but give date 0. Fewer than eight digits in the
// window, or in the stream, or any non-digit consume nothing.
TEST_F(TagStreamTest, DigitDateReadsEightDigits) {
  const struct {
    const char* text;
    std::uint32_t window;
    int year, month, day;  // 0: date 0
    int consumed;
  } cases[] = {
      {"20240229", 8, 2024, 2, 29, 8}, {"19991231x", 9, 1999, 12, 31, 8}, {"20230229", 8, 0, 0, 0, 8},
      {"20231301", 8, 0, 0, 0, 8},     {"2023022", 7, 0, 0, 0, 0},        {"20240229", 7, 0, 0, 0, 0},
      {"2024A229", 8, 0, 0, 0, 0},     {"2024", 8, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Load(TextBytes(c.text));
    stream_.OpenReadWindow(c.window);
    // The date starts at -1 so that a reset to 0 can be seen.
    platform::TDateTime date = -1;
    EXPECT_EQ(stream_.ReadDigitDate(date), c.consumed);
    EXPECT_EQ(stream_.Pos(), c.consumed);
    platform::TDateTime expected = 0;
    if (c.year != 0) {
      ASSERT_TRUE(platform::TryEncodeDate(c.year, c.month, c.day, expected));
    }
    EXPECT_EQ(date, expected);
    stream_.CloseReadWindow();
  }
}

// CopyEncodingsFrom copies the stored encoding, the target encoding and the allowed set.
TEST(TagStream, CopyEncodingsTakesAllThree) {
  TID3Stream tag, scratch;
  tag.SetEncodingRules(TID3Version::ive2_4, 0);
  tag.SetStoredEncoding(E::ienUTF_16BE);
  scratch.CopyEncodingsFrom(tag);
  EXPECT_EQ(scratch.StoredEncoding(), E::ienUTF_16BE);
  EXPECT_EQ(scratch.TargetEncoding(), E::ienUTF_16BE);
  EXPECT_EQ(scratch.AllowedEncodings(), tag.AllowedEncodings());
}

}  // namespace
}  // namespace id3
