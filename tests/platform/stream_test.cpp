#include "platform/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "platform/exceptions.h"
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

TEST(FileStreamTest, BytesInMemoryComeFromTheKeptRangesOnly) {
  support::TempFolder folder;
  const Bytes bytes = Pattern(kFileSize);
  support::WriteFile(folder / "a.mp3", bytes);
  TFileStream stream(folder / "a.mp3");
  // Inside the head: up to its end, read in one request; the position stays.
  stream.SetPosition(kHead - 100);
  const auto head = stream.BytesInMemory(3840);
  EXPECT_EQ(Bytes(head.begin(), head.end()), Slice(bytes, kHead - 100, 100));
  EXPECT_EQ(stream.Position(), kHead - 100);
  // Between head and tail: none.
  stream.SetPosition(kHead + 10);
  EXPECT_TRUE(stream.BytesInMemory(10).empty());
  // The tail.
  stream.SetPosition(kFileSize - 3);
  const auto tail = stream.BytesInMemory(3840);
  EXPECT_EQ(Bytes(tail.begin(), tail.end()), Slice(bytes, kFileSize - 3, 3));
  stream.SetPosition(kFileSize);
  EXPECT_TRUE(stream.BytesInMemory(1).empty());
  EXPECT_EQ(stream.ReadCalls(), 2);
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
