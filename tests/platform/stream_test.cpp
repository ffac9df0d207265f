#include "platform/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "support/system.h"
#include "support/temp_files.h"

namespace platform {
namespace {

using support::Bytes;

// Bytes that differ from their neighbours, so a read from the wrong offset shows.
Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

Bytes ReadAt(TStream& stream, std::int64_t position, std::int64_t count) {
  Bytes out(static_cast<std::size_t>(count), 0);
  stream.SetPosition(position);
  out.resize(static_cast<std::size_t>(stream.Read(out.data(), count)));
  return out;
}

Bytes Slice(const Bytes& bytes, std::int64_t position, std::int64_t count) {
  const auto begin = std::min<std::size_t>(static_cast<std::size_t>(position), bytes.size());
  const auto end = std::min<std::size_t>(begin + static_cast<std::size_t>(count), bytes.size());
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

constexpr std::int64_t kHead = TFileStream::kHeadSize;
constexpr std::int64_t kFileSize = kHead + 5000;

struct ReadStep {
  const char* what;
  std::int64_t position;
  std::int64_t count;
  std::int64_t calls_after;  // read requests of the file so far
};

// One file a little larger than the head; the steps run in order.
constexpr ReadStep kSteps[] = {
    {"the tag header: the whole head is read", 0, 10, 1},
    {"a block inside the head", 100, 3840, 1},
    {"the trailer: the tail is read", kFileSize - 128, 128, 2},
    {"the trailer's first three bytes again", kFileSize - 128, 3, 2},
    {"between head and tail: from the file", kHead + 100, 100, 3},
    {"across the head's end: the rest from the file", kHead - 50, 100, 4},
    {"up to the end from before the tail: from the file", kFileSize - 200, 500, 5},
    {"at the end: nothing", kFileSize, 10, 5},
};

TEST(FileStreamTest, ReadsTheHeadAndTheTailOnceEachAndAnythingElseFromTheFile) {
  support::TempFolder folder;
  const Bytes bytes = Pattern(kFileSize);
  support::WriteFile(folder / "a.mp3", bytes);
  TFileStream stream(folder / "a.mp3");
  for (const ReadStep& step : kSteps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(ReadAt(stream, step.position, step.count), Slice(bytes, step.position, step.count));
    EXPECT_EQ(stream.Position(), std::min(step.position + step.count, kFileSize));
    EXPECT_EQ(stream.ReadCalls(), step.calls_after);
  }
}

TEST(FileStreamTest, AFirstReadAcrossTheHeadsEndGoesToTheFileAndKeepsNothing) {
  support::TempFolder folder;
  const Bytes bytes = Pattern(kFileSize);
  support::WriteFile(folder / "a.mp3", bytes);
  TFileStream stream(folder / "a.mp3");
  EXPECT_EQ(ReadAt(stream, kHead - 10, 20), Slice(bytes, kHead - 10, 20));
  EXPECT_EQ(stream.ReadCalls(), 1);
  EXPECT_EQ(ReadAt(stream, 0, 10), Slice(bytes, 0, 10));
  EXPECT_EQ(stream.ReadCalls(), 2);
}

TEST(FileStreamTest, AFileWithinTheHeadIsReadOnceWhateverIsAsked) {
  support::TempFolder folder;
  const Bytes bytes = Pattern(3000);
  support::WriteFile(folder / "a.mp3", bytes);
  TFileStream stream(folder / "a.mp3");
  for (const auto& [position, count] : {std::pair<std::int64_t, std::int64_t>{0, 10}, {2872, 128}, {10, 5000}, {2999, 1}})
    EXPECT_EQ(ReadAt(stream, position, count), Slice(bytes, position, count)) << position;
  EXPECT_EQ(stream.ReadCalls(), 1);
}

TEST(FileStreamTest, ASmallFileIsReadWholeByItsFirstRequest) {
  // Up to kWholeFileRequestSize one request (cheaper on a card than a second
  // one for the trailer); above it, the head's first request and the tail.
  constexpr std::int64_t kWhole = TFileStream::kWholeFileRequestSize;
  static_assert(kWhole > TFileStream::kFirstRequestSize && kWhole < kHead);
  const struct {
    std::int64_t size;
    std::int64_t requests;
  } cases[] = {{TFileStream::kFirstRequestSize + 1, 1}, {kWhole, 1}, {kWhole + 1, 2}};
  for (const auto& c : cases) {
    support::TempFolder folder;
    const Bytes bytes = Pattern(c.size);
    support::WriteFile(folder / "a.mp3", bytes);
    TFileStream stream(folder / "a.mp3");
    // A tag's header, the first frame after a small tag, the trailer.
    EXPECT_EQ(ReadAt(stream, 0, 10), Slice(bytes, 0, 10)) << c.size;
    EXPECT_EQ(ReadAt(stream, 2000, 4), Slice(bytes, 2000, 4)) << c.size;
    EXPECT_EQ(ReadAt(stream, c.size - 128, 128), Slice(bytes, c.size - 128, 128)) << c.size;
    EXPECT_EQ(stream.ReadCalls(), c.requests) << c.size;
  }
}

TEST(FileStreamTest, BytesInMemoryComeFromTheKeptRangesOnly) {
  support::TempFolder folder;
  const Bytes bytes = Pattern(kFileSize);
  support::WriteFile(folder / "a.mp3", bytes);
  TFileStream stream(folder / "a.mp3");
  // From inside the first request: the head grows to hold them, in one
  // request; the position stays.
  constexpr std::int64_t kFirst = TFileStream::kFirstRequestSize;
  stream.SetPosition(kFirst - 100);
  const auto head = stream.BytesInMemory(3840);
  EXPECT_EQ(Bytes(head.begin(), head.end()), Slice(bytes, kFirst - 100, 3840));
  EXPECT_EQ(stream.Position(), kFirst - 100);
  // Up to the head's limit at most.
  stream.SetPosition(kFirst);
  EXPECT_EQ(stream.BytesInMemory(kFileSize).size(), static_cast<std::size_t>(kHead - kFirst));
  // Between head and tail: none.
  stream.SetPosition(kHead + 10);
  EXPECT_TRUE(stream.BytesInMemory(10).empty());
  // The tail.
  stream.SetPosition(kFileSize - 3);
  const auto tail = stream.BytesInMemory(3840);
  EXPECT_EQ(Bytes(tail.begin(), tail.end()), Slice(bytes, kFileSize - 3, 3));
  stream.SetPosition(kFileSize);
  EXPECT_TRUE(stream.BytesInMemory(1).empty());
  EXPECT_EQ(stream.ReadCalls(), 3);
}

TEST(FileStreamTest, TheHeadStartsSmallAndGrowsInPlaceOnlyAsFarAsReadsGo) {
  constexpr std::int64_t kFirst = TFileStream::kFirstRequestSize;
  support::TempFolder folder;
  const Bytes bytes = Pattern(kFileSize);
  support::WriteFile(folder / "a.mp3", bytes);
  TFileStream stream(folder / "a.mp3");
  // A tag header, then a small tag and the frame after it: one request.
  EXPECT_EQ(ReadAt(stream, 0, 10), Slice(bytes, 0, 10));
  stream.SetPosition(0);
  const auto first = stream.BytesInMemory(10);
  EXPECT_EQ(ReadAt(stream, 10, kFirst - 10), Slice(bytes, 10, kFirst - 10));
  EXPECT_EQ(stream.ReadCalls(), 1);
  // A larger tag: the rest of it and a little after it in one more request.
  EXPECT_EQ(ReadAt(stream, kFirst - 5, 3 * kFirst), Slice(bytes, kFirst - 5, 3 * kFirst));
  EXPECT_EQ(ReadAt(stream, 4 * kFirst - 5, 100), Slice(bytes, 4 * kFirst - 5, 100));
  EXPECT_EQ(stream.ReadCalls(), 2);
  // Bytes already handed out stay where they were while the head grows.
  EXPECT_EQ(Bytes(first.begin(), first.end()), Slice(bytes, 0, 10));
  // A read across its limit, after the bytes it holds, goes to the file.
  EXPECT_EQ(ReadAt(stream, kHead - 10, 20), Slice(bytes, kHead - 10, 20));
  EXPECT_EQ(stream.ReadCalls(), 3);
  // It grows to its limit and no further.
  stream.SetPosition(0);
  EXPECT_EQ(stream.BytesInMemory(kFileSize).size(), static_cast<std::size_t>(kHead));
  EXPECT_EQ(stream.ReadCalls(), 4);
  EXPECT_EQ(stream.BytesInMemory(1).data(), first.data());
}

TEST(FileStreamTest, FilesReadOneAfterAnotherShareOneHeadBuffer) {
  support::TempFolder folder;
  support::WriteFile(folder / "a.mp3", Pattern(5000));
  support::WriteFile(folder / "b.mp3", Pattern(6000));
  const std::uint8_t* head_of_a = nullptr;
  {
    TFileStream a(folder / "a.mp3");
    head_of_a = a.BytesInMemory(10).data();
    ASSERT_NE(head_of_a, nullptr);
  }
  TFileStream b(folder / "b.mp3");
  const auto head_of_b = b.BytesInMemory(6000);
  EXPECT_EQ(head_of_b.data(), head_of_a);
  EXPECT_EQ(Bytes(head_of_b.begin(), head_of_b.end()), Pattern(6000));
}

TEST(FileStreamTest, AFileInMemoryIsReadWithoutTheDisk) {
  const Bytes bytes = Pattern(kFileSize);
  TFileStream stream("/nowhere/a.mp3", bytes.data(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(stream.Path(), "/nowhere/a.mp3");
  EXPECT_EQ(stream.Size(), kFileSize);
  for (const ReadStep& step : kSteps)
    EXPECT_EQ(ReadAt(stream, step.position, step.count), Slice(bytes, step.position, step.count)) << step.what;
  stream.SetPosition(kHead + 10);
  EXPECT_EQ(stream.BytesInMemory(kFileSize).size(), static_cast<std::size_t>(kFileSize - kHead - 10));
  EXPECT_EQ(stream.ReadCalls(), 0);
  // Read-only like a file on disk.
  EXPECT_THROW(stream.WriteBuffer(bytes.data(), 1), EStreamError);
}

// What the file stream opens on a card, and why it refuses the rest. Every
// entry is looked at before it is opened: a FIFO, a socket or a device is never
// opened, and a link must lead to a regular file of the card.
struct OpenCase {
  const char* name;
  // Makes the entry in `card` (the card's root) or `outside`; returns its path.
  std::function<std::string(const support::TempFolder& card, const support::TempFolder& outside)> make;
  const char* reason;  // empty: the file opens
};

std::string AFile(const support::TempFolder& folder, const std::string& name) {
  support::WriteFile(folder / name, Bytes(10, 7));
  return folder / name;
}

std::string ALink(const support::TempFolder& card, const std::string& target) {
  const std::string link = card / "Link - Song.mp3";
  return support::MakeLink(target, link) ? link : std::string();
}

const OpenCase kOpenCases[] = {
    {"RegularFile", [](const auto& card, const auto&) { return AFile(card, "A - B.mp3"); }, ""},
    {"LinkToAFileOfTheCard", [](const auto& card, const auto&) { return ALink(card, AFile(card, "A - B.mp3")); }, ""},
    {"LinkToAFileOutsideTheCard",
     [](const auto& card, const auto& outside) { return ALink(card, AFile(outside, "A - B.mp3")); },
     "Link to a file outside the card"},
    {"LinkToDevNull", [](const auto& card, const auto&) { return ALink(card, "/dev/null"); },
     "Link to a file outside the card"},
    {"LinkToDevZero", [](const auto& card, const auto&) { return ALink(card, "/dev/zero"); },
     "Link to a file outside the card"},
    {"DanglingLink", [](const auto& card, const auto&) { return ALink(card, card / "gone.mp3"); },
     "Link to a missing file"},
    {"LinkLoop",
     [](const auto& card, const auto&) {
       support::MakeLink(card / "Link - Song.mp3", card / "loop.mp3");
       return ALink(card, card / "loop.mp3");
     },
     "Too many levels of symbolic links"},
    {"Fifo",
     [](const auto& card, const auto&) {
       return support::MakeFifo(card / "Pipe.mp3") ? card / "Pipe.mp3" : std::string();
     },
     "Not a regular file (a FIFO)"},
    {"LinkToAFifoOfTheCard",
     [](const auto& card, const auto&) {
       return support::MakeFifo(card / "Pipe.mp3") ? ALink(card, card / "Pipe.mp3") : std::string();
     },
     "Not a regular file (a FIFO)"},
    {"Socket",
     [](const auto& card, const auto&) {
       return support::MakeSocket(card / "s.mp3") ? card / "s.mp3" : std::string();
     },
     "Not a regular file (a socket)"},
    {"Folder",
     [](const auto& card, const auto&) {
       support::MakeFolders(card / "Album.mp3");
       return card / "Album.mp3";
     },
     "Is a directory"},
    {"NameTooLong", [](const auto& card, const auto&) { return card / (std::string(300, 'n') + ".mp3"); },
     "File name too long"},
};

class FileStreamOpenTest : public testing::TestWithParam<OpenCase> {};

TEST_P(FileStreamOpenTest, OpensRegularFilesOfTheCardAndRefusesTheRestWithAReason) {
  if (support::kWindows) GTEST_SKIP() << "links, FIFOs, sockets and /dev are POSIX; a FAT card has none";
  const support::TempFolder card;
  const support::TempFolder outside;
  const std::string path = GetParam().make(card, outside);
  ASSERT_FALSE(path.empty()) << "the entry could not be made";
  const std::string reason = GetParam().reason;
  try {
    int error = 0;
    TFileStream stream(path, platform::RealPathOf(card.Path(), error).value_or(std::string()));
    EXPECT_EQ(reason, "") << "opened";
    EXPECT_EQ(stream.Size(), 10);
    EXPECT_EQ(ReadAt(stream, 0, 20), Bytes(10, 7));
  } catch (const EFOpenError& error) {
    EXPECT_EQ(error.Reason(), reason);
    EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + path + "\". " + reason);
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, FileStreamOpenTest, testing::ValuesIn(kOpenCases),
                         [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// Without a card root a link may lead anywhere, but still only to a regular file.
TEST(FileStreamOpenTest, WithoutACardRootALinkMayLeadAnywhereButOnlyToARegularFile) {
  if (support::kWindows) GTEST_SKIP() << "links are POSIX here";
  const support::TempFolder card;
  const support::TempFolder outside;
  const support::TempFolder other_card;
  EXPECT_EQ(TFileStream(ALink(card, AFile(outside, "A - B.mp3"))).Size(), 10);
  try {
    TFileStream stream(ALink(other_card, "/dev/zero"));
    FAIL() << "a device was opened";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(error.Reason(), "Not a regular file (a device)");
  }
}

// Names that are devices in the Win32 name space are plain files on a card.
TEST(FileStreamOpenTest, FilesNamedLikeDosDevicesAreFiles) {
  const support::TempFolder card;
  for (const char* name : {"COM1.mp3", "NUL.mp3", "AUX.mp3", "CON.mp3", "nul.MP3"}) {
    const std::string path = card / name;
    // Written through the program's own writer, which names them the same way.
    ReplaceFileContents(path, Bytes(10, 7));
    TFileStream stream(path);
    EXPECT_EQ(stream.Size(), 10) << name;
    EXPECT_EQ(ReadAt(stream, 0, 20), Bytes(10, 7)) << name;
  }
}

// A file that ends before the size it had when it was opened (cut short by
// another program meanwhile) is an error of its own, not a shorter file.
struct ShrinkCase {
  const char* name;
  std::int64_t cut_to;
  std::int64_t position;
  std::int64_t count;
};

class FileStreamShrinkTest : public testing::TestWithParam<ShrinkCase> {};

TEST_P(FileStreamShrinkTest, AFileCutShortWhileReadIsReported) {
  if (support::kWindows) GTEST_SKIP() << "on Windows the open stream shuts writers out: nobody can cut the file";
  const ShrinkCase& c = GetParam();
  const support::TempFolder folder;
  const std::string path = folder / "A - B.mp3";
  support::WriteFile(path, Pattern(static_cast<std::size_t>(kFileSize)));
  TFileStream stream(path);
  std::filesystem::resize_file(support::FileSystemPath(path), static_cast<std::uintmax_t>(c.cut_to));
  try {
    ReadAt(stream, c.position, c.count);
    FAIL() << "no error";
  } catch (const EStreamError& error) {
    EXPECT_STREQ(error.what(), "The file changed while it was read");
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, FileStreamShrinkTest,
                         testing::Values(ShrinkCase{"InsideTheHead", 100, 0, 10},
                                         ShrinkCase{"BeforeTheTail", kHead + 100, kFileSize - 128, 128},
                                         ShrinkCase{"BetweenHeadAndTail", kHead + 100, kHead + 50, 1000},
                                         ShrinkCase{"ToNothing", 0, kHead + 10, 10}),
                         [](const testing::TestParamInfo<ShrinkCase>& info) { return std::string(info.param.name); });

TEST(MemoryStreamTest, BorrowedBytesAreCopiedBeforeTheFirstChange) {
  const Bytes bytes = Pattern(100);
  TMemoryStream stream;
  stream.Borrow(bytes.data(), 100);
  // Read where they are, not copied.
  EXPECT_EQ(std::as_const(stream).Data(), bytes.data());
  EXPECT_EQ(stream.Size(), 100);
  EXPECT_EQ(ReadAt(stream, 10, 5), Slice(bytes, 10, 5));
  const std::uint8_t changed = 0xAA;
  stream.SetPosition(50);
  stream.WriteBuffer(&changed, 1);
  // The stream changed, the borrowed bytes did not.
  EXPECT_EQ(bytes, Pattern(100));
  Bytes expected = bytes;
  expected[50] = 0xAA;
  EXPECT_EQ(ReadAt(stream, 0, 100), expected);
}

TEST(MemoryStreamTest, OnlyTheOverwritingResizeLeavesNewBytesUnfilled) {
  TMemoryStream stream;
  const Bytes bytes = Pattern(10);
  stream.WriteBuffer(bytes.data(), 10);
  // A larger size adds zeros, and so does a write beyond the end.
  stream.SetSize(20);
  stream.SetPosition(30);
  stream.WriteBuffer(bytes.data(), 10);
  Bytes expected = bytes;
  expected.resize(30, 0);
  support::Bytes tail = bytes;
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadAt(stream, 0, 40), expected);
  // The overwriting resize keeps what lies below the new size.
  std::uint8_t* memory = stream.SetSizeForOverwrite(5);
  EXPECT_EQ(Bytes(memory, memory + 5), Slice(bytes, 0, 5));
  EXPECT_EQ(stream.Size(), 5);
}

}  // namespace
}  // namespace platform
