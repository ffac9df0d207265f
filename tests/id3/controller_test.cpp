#include "id3/controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "id3/frame.h"
#include "id3/frames.h"
#include "id3/other_frames.h"
#include "id3/tag_error.h"
#include "id3/text_frames.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "support/mpeg_builder.h"
#include "support/system.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"

// --- The largest single allocation, so that a test can show that a size a
// file merely declares never decides how much memory is taken.

namespace {

std::atomic<std::size_t> largest_allocation{0};

void* Allocate(std::size_t size) {
  std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace id3 {
namespace {

using support::Bytes;
using support::Concat;
using support::Raw;

// Three frames of MPEG-1 Layer III, 128 kbit/s, 44100 Hz (417 bytes each).
Bytes Audio() { return support::BuildFrames(support::MpegHeaderFields{}, 3); }

Bytes Tag(std::uint8_t major, const Bytes& frames, std::uint8_t flags = 0, bool unsynchronise = false,
          std::size_t padding = 0) {
  support::TagSpec tag;
  tag.major_version = major;
  tag.flags = flags;
  tag.frames = frames;
  tag.unsynchronise = unsynchronise;
  tag.padding = padding;
  return support::BuildTag(tag);
}

Bytes TitleFrame(int major, const std::u16string& title) {
  return support::TextFrame(major, major == 2 ? "TT2" : "TIT2", support::TextEncoding::Latin1, title);
}

// A frame kept as raw bytes (the CD identifier).
Bytes RawFrame(int major, const Bytes& body, std::uint8_t format_flags = 0) {
  support::FrameSpec frame;
  frame.id = major == 2 ? "MCI" : "MCDI";
  frame.body = body;
  frame.format_flags = format_flags;
  return support::BuildFrame(major, frame);
}

// Records the calls that a controller makes to NotifyChange.
class RecordingController : public TID3Controller {
 public:
  using TID3Controller::TID3Controller;
  void NotifyChange(TID3ChangeKind kind, TID3Frame* subject) override {
    Kinds.push_back(kind);
    Subjects.push_back(subject);
    TID3Controller::NotifyChange(kind, subject);
  }
  std::vector<TID3ChangeKind> Kinds;
  std::vector<TID3Frame*> Subjects;
};

class ControllerTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = folder_ / name;
    support::WriteFile(path, bytes);
    return path;
  }
  // Sets the file name to a file holding the bytes and activates.
  void Read(const Bytes& bytes, const std::string& name = "track.mp3") {
    controller_.SetFileName(Write(name, bytes));
    controller_.Activate();
  }
  std::string FirstTitle() {
    auto* frame = dynamic_cast<TID3TextFrame*>(controller_.FirstFrameWithID(TID3FrameID::fiTitle));
    return frame == nullptr ? "<no title frame>" : frame->Text();
  }
  const Bytes& RawData(std::size_t index) {
    auto* frame = dynamic_cast<TID3BinaryFrame*>(controller_.Frames().FrameAt(index));
    if (frame == nullptr) throw std::runtime_error("not a raw frame");
    return frame->Data();
  }

  support::TempFolder folder_;
  // Listener calls; declared before the controller, whose destruction may still add some.
  std::vector<std::string> calls_;
  RecordingController controller_;
};

TEST_F(ControllerTest, ActivationReadsTheTagAndMeasuresTheAudioBehindIt) {
  // A frame sync inside the tag must not be taken for the audio.
  const Bytes fake_audio = support::BuildMpegHeader(support::MpegHeaderFields{});
  const Bytes tag = Tag(3, Concat({TitleFrame(3, u"Song"), RawFrame(3, Concat({fake_audio, Bytes(60, 0)}))}), 0,
                        false, 20);
  const Bytes file = Concat({tag, Audio()});
  const int open_before = support::OpenFileCount();
  Read(file);

  EXPECT_TRUE(controller_.Active());
  EXPECT_TRUE(controller_.Header().HasTag());
  EXPECT_EQ(controller_.Header().MajorVersion(), 3);
  EXPECT_EQ(controller_.Header().Size(), tag.size() - 10);
  ASSERT_EQ(controller_.Frames().Count(), 2u);
  EXPECT_EQ(FirstTitle(), "Song");
  EXPECT_EQ(controller_.FileInfo().HeaderPosition(), static_cast<std::int64_t>(tag.size()));
  EXPECT_EQ(controller_.FileInfo().Bitrate(), 128);
  EXPECT_EQ(controller_.FileInfo().SampleRate(), 44100);
  EXPECT_EQ(controller_.FileInfo().FileSize(), static_cast<std::int64_t>(file.size()));
  EXPECT_FALSE(controller_.Modified());
  EXPECT_FALSE(controller_.IsReading());
  EXPECT_EQ(controller_.TagStream(), nullptr);
  EXPECT_EQ(support::OpenFileCount(), open_before);
}

TEST_F(ControllerTest, EndOfReadingIsReportedOnceWithoutSubject) {
  Read(Tag(3, TitleFrame(3, u"Song")));
  ASSERT_FALSE(controller_.Kinds.empty());
  EXPECT_EQ(controller_.Kinds.back(), TID3ChangeKind::UpdateFinished);
  EXPECT_EQ(controller_.Subjects.back(), nullptr);
  EXPECT_EQ(std::count(controller_.Kinds.begin(), controller_.Kinds.end(), TID3ChangeKind::UpdateFinished), 1);
}

TEST_F(ControllerTest, SameFileNameAgainReadsNothing) {
  const std::string path = Write("a.mp3", Tag(3, TitleFrame(3, u"First")));
  controller_.SetFileName(path);
  controller_.Activate();
  Write("a.mp3", Tag(3, TitleFrame(3, u"Changed")));
  controller_.SetFileName(path);
  EXPECT_TRUE(controller_.Active());
  EXPECT_EQ(FirstTitle(), "First");
}

TEST_F(ControllerTest, AnotherFileNameWhileActiveReadsTheNewFileAtOnce) {
  Read(Tag(3, TitleFrame(3, u"First")), "a.mp3");
  const std::string second = Write("b.mp3", Tag(3, TitleFrame(3, u"Second")));
  controller_.SetFileName(second);
  EXPECT_TRUE(controller_.Active());
  EXPECT_EQ(controller_.FileName(), second);
  EXPECT_EQ(controller_.Frames().Count(), 1u);
  EXPECT_EQ(FirstTitle(), "Second");

  // Already active: a following Activate reads nothing more.
  Write("b.mp3", Tag(3, TitleFrame(3, u"Changed")));
  controller_.Activate();
  EXPECT_EQ(FirstTitle(), "Second");
}

TEST_F(ControllerTest, FileNameWhileInactiveOnlyStoresThePath) {
  const std::string path = Write("a.mp3", Tag(3, TitleFrame(3, u"First")));
  controller_.SetFileName(path);
  EXPECT_FALSE(controller_.Active());
  EXPECT_EQ(controller_.Frames().Count(), 0u);
  EXPECT_FALSE(controller_.Header().HasTag());
}

TEST_F(ControllerTest, MissingFileRaisesTheOpenErrorAndLeavesTheControllerInactive) {
  const std::string missing = folder_ / "missing.mp3";
  controller_.SetFileName(missing);
  try {
    controller_.Activate();
    FAIL() << "no error";
  } catch (const platform::EFOpenError& error) {
    EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
  }
  EXPECT_FALSE(controller_.Active());
  EXPECT_FALSE(controller_.IsReading());

  Read(Tag(3, TitleFrame(3, u"Found")));
  EXPECT_TRUE(controller_.Active());
  EXPECT_EQ(FirstTitle(), "Found");
}

TEST_F(ControllerTest, DeactivateKeepsTheHeaderAndDropsFramesAndAudioFigures) {
  Read(Concat({Tag(4, TitleFrame(4, u"Song")), Audio()}));
  const std::uint32_t size = controller_.Header().Size();
  controller_.Deactivate();
  EXPECT_FALSE(controller_.Active());
  EXPECT_TRUE(controller_.Header().HasTag());
  EXPECT_EQ(controller_.Header().MajorVersion(), 4);
  EXPECT_EQ(controller_.Header().Size(), size);
  EXPECT_EQ(controller_.Frames().Count(), 0u);
  EXPECT_EQ(controller_.FileInfo().HeaderPosition(), -1);
  EXPECT_EQ(controller_.FileInfo().Bitrate(), 0);
  EXPECT_EQ(controller_.FileInfo().FileSize(), 0);
  EXPECT_FALSE(controller_.Modified());
}

TEST_F(ControllerTest, FileShorterThanAHeaderHasNoTagAndIsNotMeasured) {
  // A new file information object holds 0 everywhere; an analysis, even one
  // that finds nothing, would leave HeaderPosition at -1.
  Read(Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0});
  EXPECT_TRUE(controller_.Active());
  EXPECT_FALSE(controller_.Header().HasTag());
  EXPECT_EQ(controller_.Frames().Count(), 0u);
  EXPECT_EQ(controller_.FileInfo().HeaderPosition(), 0);
}

TEST_F(ControllerTest, FileWithoutTagIsMeasuredFromItsStart) {
  Read(Concat({Bytes(25, 'x'), Audio()}));
  EXPECT_TRUE(controller_.Active());
  EXPECT_FALSE(controller_.Header().HasTag());
  EXPECT_EQ(controller_.Frames().Count(), 0u);
  EXPECT_EQ(controller_.FileInfo().HeaderPosition(), 25);
  EXPECT_EQ(controller_.FileInfo().Bitrate(), 128);
}

TEST_F(ControllerTest, TagOfAnUnknownVersionHasNoFramesAndTheAudioFollowsIt) {
  for (const std::uint8_t major : {0, 1, 5, 255}) {
    SCOPED_TRACE(major);
    // The body holds a frame and an MPEG frame, neither of which may be read.
    const Bytes body = Concat({TitleFrame(3, u"Hidden"), support::BuildFirstFrame(support::MpegHeaderFields{})});
    const Bytes tag = Concat({support::TagHeader(major, 0, static_cast<std::uint32_t>(body.size())), body});
    Read(Concat({tag, Audio()}), "v" + std::to_string(major) + ".mp3");
    EXPECT_TRUE(controller_.Active());
    EXPECT_TRUE(controller_.Header().HasTag());
    EXPECT_EQ(controller_.Header().MajorVersion(), major);
    EXPECT_EQ(controller_.Frames().Count(), 0u);
    EXPECT_EQ(controller_.FileInfo().HeaderPosition(), static_cast<std::int64_t>(tag.size()));
  }
}

TEST_F(ControllerTest, TagWideUnsynchronisationIsUndoneInVersions22And23) {
  for (const int major : {2, 3}) {
    SCOPED_TRACE(major);
    const Bytes tag = Tag(static_cast<std::uint8_t>(major), RawFrame(major, {0xFF, 0xE0, 0x01}), 0, true);
    // The fixture holds what the case is about: header flag 0x80, FF 00 E0 in the body.
    ASSERT_EQ(tag[5], 0x80);
    const Bytes stored = {0xFF, 0x00, 0xE0};
    ASSERT_NE(std::search(tag.begin(), tag.end(), stored.begin(), stored.end()), tag.end());
    Read(Concat({tag, Audio()}), "u" + std::to_string(major) + ".mp3");
    ASSERT_EQ(controller_.Frames().Count(), 1u);
    EXPECT_EQ(RawData(0), (Bytes{0xFF, 0xE0, 0x01}));
    // The audio starts after the tag as it is stored, unsynchronised.
    EXPECT_EQ(controller_.FileInfo().HeaderPosition(), static_cast<std::int64_t>(tag.size()));
  }
}

TEST_F(ControllerTest, Version24TagLeavesUnsynchronisationToItsFrames) {
  // Header flag 0x80 set; the first frame says it is unsynchronised itself,
  // the second does not. The bytes are stored as given.
  const Bytes tag = Tag(4, Concat({RawFrame(4, {0xFF, 0x00, 0x00}, 0x02), RawFrame(4, {0xFF, 0x00, 0x01})}), 0x80);
  Read(tag);
  ASSERT_EQ(controller_.Frames().Count(), 2u);
  EXPECT_EQ(RawData(0), (Bytes{0xFF, 0x00}));
  EXPECT_EQ(RawData(1), (Bytes{0xFF, 0x00, 0x01}));
}

TEST_F(ControllerTest, UnsynchronisedBodyShorterThanTheHeaderLeavesNoHeaderBytesBehind) {
  // Four body bytes "TT2" 00: header bytes left after them would complete a
  // 2.2 frame header (the size bytes 00 80 00 ...).
  Read(Concat({support::TagHeader(2, 0x80, 4), Raw("TT2\0")}));
  EXPECT_TRUE(controller_.Active());
  EXPECT_EQ(controller_.Frames().Count(), 0u);
}

// 256 MB declared, 1 KB present.
Bytes OversizedTagFile(std::uint8_t flags) {
  Bytes file = Concat({support::TagHeader(3, flags, 0x0FFFFFFF), TitleFrame(3, u"Song")});
  file.resize(1024, 0);
  return file;
}

TEST_F(ControllerTest, ATagLongerThanItsFileKeepsTheFramesItHoldsWhole) {
  controller_.SetFileName(Write("big.mp3", OversizedTagFile(0)));
  const int open_before = support::OpenFileCount();
  largest_allocation = 0;
  controller_.Activate();
  EXPECT_LT(largest_allocation.load(), std::size_t{1} << 20);
  EXPECT_TRUE(controller_.Active());
  EXPECT_TRUE(controller_.TagRunsPastFile());
  EXPECT_EQ(controller_.Frames().Count(), 1u);
  EXPECT_EQ(FirstTitle(), "Song");
  EXPECT_EQ(support::OpenFileCount(), open_before);
  // The next tag read is whole again.
  controller_.SetFileName(Write("whole.mp3", Tag(3, TitleFrame(3, u"Whole"))));
  controller_.Activate();
  EXPECT_FALSE(controller_.TagRunsPastFile());
  EXPECT_EQ(FirstTitle(), "Whole");
}

TEST_F(ControllerTest, AnUnsynchronisedTagLongerThanItsFileFailsWithoutReservingTheDeclaredSize) {
  controller_.SetFileName(Write("big.mp3", OversizedTagFile(0x80)));
  const int open_before = support::OpenFileCount();
  largest_allocation = 0;
  try {
    controller_.Activate();
    FAIL() << "no error";
  } catch (const platform::Exception& error) {
    EXPECT_STREQ(error.what(), "Could not read data from stream");
  }
  EXPECT_LT(largest_allocation.load(), std::size_t{1} << 20);
  EXPECT_FALSE(controller_.Active());
  EXPECT_FALSE(controller_.IsReading());
  EXPECT_EQ(controller_.TagStream(), nullptr);
  EXPECT_EQ(support::OpenFileCount(), open_before);
}

TEST_F(ControllerTest, AFrameThatCannotBeReadIsPassedOverUntilTheNextRead) {
  // Encoding byte 9 does not exist.
  const Bytes bad_album = support::TextFrame(3, "TALB", support::TextEncoding::Latin1, u"Album");
  Bytes frames = Concat({TitleFrame(3, u"Song"), bad_album});
  frames[frames.size() - 6] = 9;
  controller_.SetFileName(Write("bad.mp3", Tag(3, frames)));
  controller_.Activate();
  EXPECT_TRUE(controller_.Active());
  EXPECT_FALSE(controller_.IsReading());
  // The title; the album frame whose body failed is gone and named.
  EXPECT_EQ(controller_.Frames().Count(), 1u);
  EXPECT_EQ(FirstTitle(), "Song");
  ASSERT_EQ(controller_.PassedOverFrames().size(), 1u);
  EXPECT_EQ(controller_.PassedOverFrames()[0].ID, TID3FrameID::fiAlbum);
  EXPECT_EQ(controller_.PassedOverFrames()[0].Name, "TALB");
  // The stream raises it, without frame or controller in front.
  EXPECT_EQ(controller_.PassedOverFrames()[0].Reason, "Unknown encoding");
  controller_.Deactivate();
  EXPECT_TRUE(controller_.PassedOverFrames().empty());

  Read(Tag(3, TitleFrame(3, u"Other")), "good.mp3");
  ASSERT_EQ(controller_.Frames().Count(), 1u);
  EXPECT_EQ(FirstTitle(), "Other");
  EXPECT_TRUE(controller_.PassedOverFrames().empty());
}

TEST_F(ControllerTest, ActivationWhileReadingRaisesWithTheControllersName) {
  controller_.SetName("Reader");
  controller_.SetFileName(Write("a.mp3", Tag(3, TitleFrame(3, u"Song"))));
  controller_.BeginTagRead();
  try {
    controller_.Activate();
    FAIL() << "no error";
  } catch (const EID3Error& error) {
    EXPECT_STREQ(error.what(), "Reader: Already reading or writing");
  }
  // The reading state that was there stays.
  EXPECT_TRUE(controller_.IsReading());
  EXPECT_FALSE(controller_.Active());
  controller_.EndTagRead();
}

// --- Listeners.

TEST_F(ControllerTest, ListenersHearEveryChangeOfActiveInRegistrationOrder) {
  static int first = 1, silent = 2, second = 3;
  auto handler = [this](const char* name) {
    return [this, name](void* data, TID3Controller& controller, bool active) {
      calls_.push_back(std::string(name) + (active ? ":on" : ":off") + ":" + std::to_string(*static_cast<int*>(data)) +
                          (controller.Active() == active ? "" : ":stale"));
    };
  };
  controller_.AddListener(&first, handler("A"));
  controller_.AddListener(&silent, nullptr);
  controller_.AddListener(&second, handler("B"));
  EXPECT_EQ(controller_.ListenerCount(), 3u);

  Read(Tag(3, TitleFrame(3, u"Song")));
  controller_.Activate();  // no change, no call
  controller_.Deactivate();
  controller_.Deactivate();
  EXPECT_EQ(calls_, (std::vector<std::string>{"A:on:1", "B:on:3", "A:off:1", "B:off:3"}));

  // A failed activation calls nobody.
  calls_.clear();
  controller_.SetFileName(folder_ / "missing.mp3");
  EXPECT_THROW(controller_.Activate(), platform::EFOpenError);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ControllerTest, RemoveListenerTakesTheFirstEntryWithTheData) {
  static int data = 0, other = 0;
  auto record = [this](const char* name) {
    return [this, name](void*, TID3Controller&, bool) { calls_.push_back(name); };
  };
  controller_.AddListener(&data, record("first"));
  controller_.AddListener(&data, record("second"));
  controller_.RemoveListener(&data);
  controller_.RemoveListener(&other);  // never registered: no effect
  EXPECT_EQ(controller_.ListenerCount(), 1u);
  Read(Tag(3, TitleFrame(3, u"Song")));
  EXPECT_EQ(calls_, (std::vector<std::string>{"second"}));
}

TEST_F(ControllerTest, DestructionDeactivates) {
  {
    TID3Controller controller;
    controller.AddListener(&calls_, [](void* data, TID3Controller&, bool active) {
      static_cast<std::vector<std::string>*>(data)->push_back(active ? "on" : "off");
    });
    controller.SetFileName(Write("a.mp3", Tag(3, TitleFrame(3, u"Song"))));
    controller.Activate();
  }
  EXPECT_EQ(calls_, (std::vector<std::string>{"on", "off"}));
}

// A memory stream that counts how often each byte was delivered by a read or
// handed out to be read in place.
class CountingStream : public platform::TMemoryStream {
 public:
  explicit CountingStream(const Bytes& bytes) : Reads(bytes.size(), 0) {
    WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    SetPosition(0);
  }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t start = Pos();
    const std::int64_t got = TMemoryStream::Read(buffer, count);
    Count(start, got);
    return got;
  }
  std::span<const std::uint8_t> BytesInMemory(std::int64_t count) override {
    const std::span<const std::uint8_t> held = TMemoryStream::BytesInMemory(count);
    Count(Pos(), static_cast<std::int64_t>(held.size()));
    return held;
  }
  std::vector<int> Reads;

 private:
  void Count(std::int64_t start, std::int64_t count) {
    for (std::int64_t i = start; i < start + count; ++i) ++Reads[static_cast<std::size_t>(i)];
  }
};

TEST_F(ControllerTest, EveryByteOfTheTagIsReadOnce) {
  // A body larger than one unsynchronisation chunk, with bytes to undo in it.
  Bytes big(100000, 0);
  for (std::size_t i = 0; i < big.size(); i += 1000) big[i] = 0xFF;
  for (const bool unsynchronise : {false, true}) {
    SCOPED_TRACE(unsynchronise);
    const Bytes tag = Tag(3, Concat({TitleFrame(3, u"Song"), RawFrame(3, big)}), 0, unsynchronise);
    CountingStream stream(Concat({tag, Audio()}));
    controller_.ReadTagFrom(stream);
    ASSERT_EQ(controller_.Frames().Count(), 2u);
    EXPECT_EQ(RawData(1), big);
    EXPECT_EQ(std::count(stream.Reads.begin(), stream.Reads.begin() + static_cast<std::ptrdiff_t>(tag.size()), 1),
              static_cast<std::ptrdiff_t>(tag.size()));
  }
}

TEST_F(ControllerTest, AGivenFileStreamIsReadInsteadOfTheFileOfItsName) {
  // The stream's audio is at 48,000 Hz, the file's at 44,100 Hz: the figures
  // must follow the source of the tag through every change.
  support::MpegHeaderFields at_48000;
  at_48000.SampleRateIndex = 1;
  const Bytes in_memory = Concat({Tag(3, TitleFrame(3, u"Memory")), support::BuildFrames(at_48000, 3)});
  const std::string on_disk = Write("disk.mp3", Concat({Tag(3, TitleFrame(3, u"Disk")), Audio()}));
  auto memory_stream = [&](const std::string& path) {
    return std::make_shared<platform::TFileStream>(path, in_memory.data(), static_cast<std::int64_t>(in_memory.size()));
  };
  // A path where no file exists: only the stream can give the tag.
  controller_.SetFileStream(memory_stream(folder_ / "nowhere.mp3"));
  EXPECT_EQ(controller_.FileName(), folder_ / "nowhere.mp3");
  controller_.Activate();
  EXPECT_EQ(FirstTitle(), "Memory");
  EXPECT_EQ(controller_.FileInfo().FileSize(), static_cast<std::int64_t>(in_memory.size()));
  EXPECT_EQ(controller_.FileInfo().SampleRate(), 48000);
  // A new name while active: the stream is let go and the file is read at once.
  controller_.SetFileName(on_disk);
  EXPECT_EQ(FirstTitle(), "Disk");
  EXPECT_EQ(controller_.FileInfo().SampleRate(), 44100);
  // A stream under the current name is taken without reading anything...
  controller_.SetFileStream(memory_stream(on_disk));
  EXPECT_EQ(FirstTitle(), "Disk");
  // ...and serves the next activation.
  controller_.Deactivate();
  controller_.Activate();
  EXPECT_EQ(FirstTitle(), "Memory");
  EXPECT_EQ(controller_.FileInfo().SampleRate(), 48000);
  // Let go of, the file of that name is read again.
  controller_.ReleaseFileStream();
  controller_.Deactivate();
  controller_.Activate();
  EXPECT_EQ(FirstTitle(), "Disk");
  EXPECT_EQ(controller_.FileInfo().SampleRate(), 44100);
  // Another stream of the same name with other audio: searched afresh.
  controller_.SetFileStream(memory_stream(on_disk));
  controller_.Deactivate();
  controller_.Activate();
  EXPECT_EQ(controller_.FileInfo().SampleRate(), 48000);
  const Bytes at_44100 = Concat({Tag(3, TitleFrame(3, u"Memory")), Audio()});
  controller_.SetFileStream(std::make_shared<platform::TFileStream>(on_disk, at_44100.data(),
                                                                    static_cast<std::int64_t>(at_44100.size())));
  controller_.Deactivate();
  controller_.Activate();
  EXPECT_EQ(controller_.FileInfo().SampleRate(), 44100);
}

TEST_F(ControllerTest, ReadTagFromTakesAnyStream) {
  const Bytes bytes = Concat({Tag(2, TitleFrame(2, u"Memory")), Audio()});
  platform::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  controller_.ReadTagFrom(stream);
  EXPECT_FALSE(controller_.Active());
  EXPECT_EQ(controller_.Frames().Count(), 1u);
  EXPECT_EQ(controller_.Header().MajorVersion(), 2);
  EXPECT_EQ(controller_.FileInfo().SampleRate(), 44100);
}


// --- Frame data stepped over: a reader of texts (KeepsFrameData off) gets
// every text, field and error that a full read gives, without the data bytes.

Bytes TextFrameOf(int major, const std::string& id, const std::u16string& text) {
  return support::TextFrame(major, id, support::TextEncoding::Latin1, text);
}

// Data that no text or header is made of (no zero byte, no frame ID).
Bytes FrameData(std::size_t size) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(0x80 + i % 97);
  return data;
}

// A picture frame: encoding, MIME type (2.2: three letters), type, description, data.
Bytes PictureFrame(int major, const Bytes& description, const Bytes& data, std::uint8_t encoding = 0,
                   std::optional<std::uint32_t> declared_size = std::nullopt, bool syncsafe = true,
                   bool unsynchronise = false) {
  support::FrameSpec frame;
  frame.id = major == 2 ? "PIC" : "APIC";
  frame.body = Concat({Bytes{encoding}, major == 2 ? Raw("JPG") : Raw("image/jpeg\0"), Bytes{3}, description, data});
  frame.declared_size = declared_size;
  if (major == 4 && !syncsafe) frame.syncsafe_size = false;
  if (unsynchronise) {
    frame.unsynchronise = true;
    frame.format_flags = 0x02;
  }
  return support::BuildFrame(major, frame);
}

Bytes DataFrame(int major, const std::string& id, const Bytes& head, const Bytes& data) {
  support::FrameSpec frame;
  frame.id = id;
  frame.body = Concat({head, data});
  return support::BuildFrame(major, frame);
}

// What a read gave: each frame's name and content, the frames passed over,
// the error, the audio figures. Data is shown by its size.
std::string Summary(TID3Controller& controller, const std::string& error) {
  std::ostringstream out;
  for (std::size_t i = 0; i < controller.Frames().Count(); ++i) {
    TID3Frame* frame = controller.Frames().FrameAt(i);
    out << frame->FrameName() << "{";
    if (auto* text = dynamic_cast<TID3CustomTextFrame*>(frame)) {
      TID3StringPair pair;
      text->GetTextPair(pair);
      out << pair.AnsiText;
    } else if (auto* picture = dynamic_cast<TID3PictureFrame*>(frame)) {
      out << picture->MIMEType() << "|" << static_cast<int>(picture->PictureType()) << "|"
          << picture->Description().size() << "|" << picture->Description().substr(0, 8) << "|"
          << picture->Data().size();
    } else if (auto* object = dynamic_cast<TID3BinaryFrame*>(frame)) {
      out << object->Data().size();
    }
    out << "} ";
  }
  for (const auto& passed : controller.PassedOverFrames()) out << "passed " << passed.Name << ": " << passed.Reason << " ";
  // A read that fails measures nothing (the figures of the last read stay).
  if (!error.empty())
    out << "error: " << error;
  else
    out << controller.FileInfo().SampleRate() << " Hz " << controller.FileInfo().Bitrate() << " kbit/s";
  return out.str();
}

// Reads the file from a counting stream; returns the summary.
std::string ReadCounted(TID3Controller& controller, CountingStream& stream) {
  controller.SetReadEncodingOption(1);
  std::string error;
  try {
    controller.ReadTagFrom(stream);
  } catch (const EID3Error& e) {
    error = e.what();
  }
  return Summary(controller, error);
}

struct DataFrameCase {
  const char* name;
  int major;
  Bytes frame;         // the frame holding the data
  std::size_t data;    // the data's offset in the frame
  int fetches = 1;     // requests that may reach into the data
};

std::ostream& operator<<(std::ostream& out, const DataFrameCase& c) { return out << c.name; }

class FrameDataTest : public ControllerTest, public testing::WithParamInterface<DataFrameCase> {};

constexpr std::size_t kCoverBytes = 120 * 1024;
// Picture data that makes the body 0x20000 bytes long.
constexpr std::size_t kPlainSizedData = 0x20000 - (1 + 11 + 1 + 6);

TEST_P(FrameDataTest, IsNeitherReadNorCopiedWhenOnlyTextsAreKept) {
  const DataFrameCase& c = GetParam();
  const int major = c.major;
  const Bytes before = Concat({TextFrameOf(major, major == 2 ? "TP1" : "TPE1", u"Band"), TitleFrame(major, u"Song")});
  // The album comes after the data: the frames behind it are still read.
  const Bytes tag = Tag(static_cast<std::uint8_t>(major),
                        Concat({before, c.frame, TextFrameOf(major, major == 2 ? "TAL" : "TALB", u"Album")}), 0, false, 1024);
  const Bytes file = Concat({tag, Audio()});
  const std::size_t data_start = 10 + before.size() + c.data;
  const std::size_t data_end = 10 + before.size() + c.frame.size();

  CountingStream kept_stream(file);
  TID3Controller kept(nullptr);
  const std::string full = ReadCounted(kept, kept_stream);

  CountingStream stream(file);
  TID3Controller texts_only(nullptr);
  texts_only.SetKeepFrameData(false);
  const std::string summary = ReadCounted(texts_only, stream);

  // The same frames, texts and figures; only the data is gone.
  const std::string size_text = std::to_string(data_end - data_start);
  std::string expected = full;
  const std::size_t at = expected.find(size_text + "}");
  ASSERT_NE(at, std::string::npos) << full;
  expected.replace(at, size_text.size(), "0");
  EXPECT_EQ(summary, expected);
  EXPECT_NE(summary.find("TALB{Album}"), std::string::npos) << summary;
  EXPECT_NE(summary.find("44100 Hz 128 kbit/s"), std::string::npos) << summary;

  // Of the data, at most the rest of one request (rounded up to a block)
  // after the frame's header was fetched, and one more where the rules look
  // at a byte inside it; of the whole tag, a few KB.
  const auto read = [&](std::size_t from, std::size_t to) {
    return std::count_if(stream.Reads.begin() + static_cast<std::ptrdiff_t>(from),
                         stream.Reads.begin() + static_cast<std::ptrdiff_t>(to), [](int n) { return n > 0; });
  };
  EXPECT_LE(read(data_start, data_end), c.fetches * (TID3Stream::kMinFetchBytes + TID3Stream::kLoadBlockBytes));
  EXPECT_LE(read(0, tag.size()), 4 * TID3Stream::kMinFetchBytes);
  // No byte is fetched twice.
  EXPECT_EQ(std::count_if(stream.Reads.begin(), stream.Reads.begin() + static_cast<std::ptrdiff_t>(tag.size()),
                          [](int n) { return n > 1; }),
            0);
  // The full read still reads every byte of the data.
  EXPECT_EQ(std::count(kept_stream.Reads.begin() + static_cast<std::ptrdiff_t>(data_start),
                       kept_stream.Reads.begin() + static_cast<std::ptrdiff_t>(data_end), 1),
            static_cast<std::ptrdiff_t>(data_end - data_start));
}

// The header of a frame (and for a picture its fields) before the data.
constexpr std::size_t kV2Header = 6;
constexpr std::size_t kHeader = 10;

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameDataTest,
    testing::Values(
        DataFrameCase{"picture_v22", 2, PictureFrame(2, Raw("Cover\0"), FrameData(kCoverBytes)), kV2Header + 1 + 3 + 1 + 6},
        DataFrameCase{"picture_v23", 3, PictureFrame(3, Raw("Cover\0"), FrameData(kCoverBytes)),
                      kHeader + 1 + 11 + 1 + 6},
        DataFrameCase{"picture_v24", 4, PictureFrame(4, Raw("Cover\0"), FrameData(kCoverBytes)),
                      kHeader + 1 + 11 + 1 + 6},
        // A 2.4 size written as a plain integer that is also a valid
        // syncsafe one (00 02 00 00): the check of the size looks inside the
        // data for a frame boundary.
        DataFrameCase{"picture_v24_plain_size", 4,
                      PictureFrame(4, Raw("Cover\0"), FrameData(kPlainSizedData), 0, std::nullopt, false),
                      kHeader + 1 + 11 + 1 + 6, 2},
        DataFrameCase{"object_v23", 3,
                      DataFrame(3, "GEOB", Concat({Bytes{0}, Raw("application/pdf\0"), Raw("a.pdf\0"), Raw("Sheet\0")}),
                                FrameData(kCoverBytes)),
                      kHeader + 1 + 16 + 6 + 6},
        DataFrameCase{"private_v24", 4, DataFrame(4, "PRIV", {}, FrameData(kCoverBytes)), kHeader},
        DataFrameCase{"cd_identifier_v23", 3, DataFrame(3, "MCDI", {}, FrameData(kCoverBytes)), kHeader}),
    [](const testing::TestParamInfo<DataFrameCase>& info) { return std::string(info.param.name); });

// Tags where the bytes around the data decide a result: stepping over the
// data gives what a full read gives, also after another tag left its bytes in
// the reader's recycled buffers.
struct BrokenCase {
  const char* name;
  Bytes file;
  const char* expected;  // the summary of a read that keeps no frame data
};

std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.name; }

class SteppedOverDataTest : public ControllerTest, public testing::WithParamInterface<BrokenCase> {};

TEST_P(SteppedOverDataTest, GivesTheResultsOfAFullRead) {
  const BrokenCase& c = GetParam();
  CountingStream kept_stream(c.file);
  TID3Controller kept(nullptr);
  const std::string full = ReadCounted(kept, kept_stream);

  TID3Controller texts_only(nullptr);
  texts_only.SetKeepFrameData(false);
  // Tags read before leave their bytes in the recycled buffers: nothing of
  // them may show through, neither letters nor letters between zero bytes.
  for (const Bytes& stale_data : {Bytes(200000, 'A'), [] {
                                    Bytes alternating(200000, 0);
                                    for (std::size_t i = 0; i < alternating.size(); i += 2) alternating[i] = 'A';
                                    return alternating;
                                  }()}) {
    CountingStream stale(Concat({Tag(3, RawFrame(3, stale_data), 0, false, 5000), Audio()}));
    texts_only.SetKeepFrameData(true);
    ReadCounted(texts_only, stale);
    texts_only.SetKeepFrameData(false);
    CountingStream stream(c.file);
    EXPECT_EQ(ReadCounted(texts_only, stream), c.expected) << "full read: " << full;
  }
  // The full read differs only by the data sizes it shows.
  const TID3PictureFrame* picture = nullptr;
  for (std::size_t i = 0; i < kept.Frames().Count() && picture == nullptr; ++i)
    picture = dynamic_cast<const TID3PictureFrame*>(kept.Frames().FrameAt(i));
  std::string expected_full = c.expected;
  if (picture != nullptr && !picture->Data().empty()) {
    const std::string size_text = std::to_string(picture->Data().size());
    const std::size_t at = full.find(size_text + "}");
    ASSERT_NE(at, std::string::npos);
    expected_full.replace(expected_full.find("|0}"), 3, "|" + size_text + "}");
  }
  EXPECT_EQ(full, expected_full);
}

Bytes LongDescription(support::TextEncoding encoding, std::size_t characters, bool terminated = true,
                      bool with_mark = false) {
  std::u16string text(characters, u'd');
  text[0] = u'L';
  if (encoding == support::TextEncoding::Utf16 && !with_mark)
    return Concat({support::EncodeUtf16Units(text, support::ByteOrder::BigEndian), terminated ? Bytes{0, 0} : Bytes{}});
  return terminated ? support::EncodeTerminated(encoding, text) : support::EncodeText(encoding, text);
}

BrokenCase Broken(const char* name, int major, const Bytes& picture, const char* expected, std::uint8_t flags = 0,
                  bool unsynchronise = false) {
  const Bytes frames = Concat({TitleFrame(major, u"Song"), picture, TextFrameOf(major, major == 2 ? "TAL" : "TALB", u"Album")});
  return {name, Concat({Tag(static_cast<std::uint8_t>(major), frames, flags, unsynchronise, 64), Audio()}), expected};
}

INSTANTIATE_TEST_SUITE_P(
    Tags, SteppedOverDataTest,
    testing::Values(
        // The picture declares more than the tag holds: it keeps its header
        // fields, and the album behind it is not read.
        Broken("size_past_the_tag", 3, PictureFrame(3, Raw("Cover\0"), FrameData(kCoverBytes), 0, 0x7FFFFFF0u),
               "TIT2{Song} APIC{|0|0||0} 44100 Hz 128 kbit/s"),
        Broken("bad_encoding_byte", 3, PictureFrame(3, Raw("Cover\0"), FrameData(kCoverBytes), 7),
               "TIT2{Song} TALB{Album} passed APIC: Unknown encoding 44100 Hz 128 kbit/s"),
        Broken("utf16_description_without_mark_longer_than_a_request", 3,
               PictureFrame(3, LongDescription(support::TextEncoding::Utf16, 3 * TID3Stream::kMinFetchBytes),
                            FrameData(kCoverBytes), 1),
               "TIT2{Song} APIC{image/jpeg|3|12288|Lddddddd|0} TALB{Album} 44100 Hz 128 kbit/s"),
        Broken("utf16_description_with_mark_longer_than_a_request", 3,
               PictureFrame(3, LongDescription(support::TextEncoding::Utf16, 3 * TID3Stream::kMinFetchBytes, true, true),
                            FrameData(kCoverBytes), 1),
               "TIT2{Song} APIC{image/jpeg|3|12288|Lddddddd|0} TALB{Album} 44100 Hz 128 kbit/s"),
        Broken("description_longer_than_a_request", 4,
               PictureFrame(4, LongDescription(support::TextEncoding::Latin1, 5 * TID3Stream::kMinFetchBytes),
                            FrameData(kCoverBytes)),
               "TIT2{Song} APIC{image/jpeg|3|20480|Lddddddd|0} TALB{Album} 44100 Hz 128 kbit/s"),
        Broken("unterminated_description_to_the_end", 3,
               PictureFrame(3, LongDescription(support::TextEncoding::Latin1, 9000, false), {}),
               "TIT2{Song} APIC{image/jpeg|3|9000|Lddddddd|0} TALB{Album} 44100 Hz 128 kbit/s"),
        // The plain 2.4 size whose syncsafe reading points into the data:
        // what lies there decides which size holds.
        Broken("plain_size_checked_inside_the_data", 4,
               PictureFrame(4, Raw("Cover\0"), FrameData(kPlainSizedData), 0, std::nullopt, false),
               "TIT2{Song} APIC{image/jpeg|3|5|Cover|0} TALB{Album} 44100 Hz 128 kbit/s"),
        // Unsynchronised as a whole (2.3) or frame by frame (2.4): read whole.
        Broken("unsynchronised_tag", 3, PictureFrame(3, Raw("Cover\0"), Concat({Bytes{0xFF, 0x00, 0xFF, 0xE0}, FrameData(kCoverBytes)})),
               "TIT2{Song} APIC{image/jpeg|3|5|Cover|0} TALB{Album} 44100 Hz 128 kbit/s", 0, true),
        Broken("unsynchronised_frame", 4,
               PictureFrame(4, Raw("Cover\0"), Concat({Bytes{0xFF, 0x00, 0xFF, 0xE0}, FrameData(kCoverBytes)}), 0,
                            std::nullopt, true, true),
               "TIT2{Song} APIC{image/jpeg|3|5|Cover|0} TALB{Album} 44100 Hz 128 kbit/s"),
        // The frame after the picture is compressed: passed over, by name.
        BrokenCase{"compressed_title_after_a_picture",
                   Concat({Tag(3, Concat({PictureFrame(3, Raw("Cover\0"), FrameData(kCoverBytes)),
                                          [] {
                                            support::FrameSpec title;
                                            title.id = "TIT2";
                                            title.body = support::TextBody(support::TextEncoding::Latin1, u"Song");
                                            title.format_flags = 0x80;
                                            title.extra = support::BigEndian32(4);
                                            return support::BuildFrame(3, title);
                                          }()})),
                           Audio()}),
                   "APIC{image/jpeg|3|5|Cover|0} passed TIT2: compressed 44100 Hz 128 kbit/s"},
        // The tag declares more than the file holds: the frames it holds
        // whole are read, and no audio follows them.
        BrokenCase{"tag_longer_than_the_file",
                   Concat({support::TagHeader(3, 0, 3 * kCoverBytes), TitleFrame(3, u"Song"),
                           PictureFrame(3, Raw("Cover\0"), FrameData(kCoverBytes))}),
                   "TIT2{Song} APIC{image/jpeg|3|5|Cover|0} 0 Hz 0 kbit/s"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, ATagStreamBufferServesTheWholeRun) {
  // The second tag of the same size allocates nothing of its size again.
  const Bytes file = Concat({Tag(3, Concat({TitleFrame(3, u"Song"), RawFrame(3, FrameData(kCoverBytes))})), Audio()});
  controller_.SetKeepFrameData(false);
  CountingStream first(file);
  controller_.ReadTagFrom(first);
  CountingStream second(file);
  largest_allocation.store(0);
  controller_.ReadTagFrom(second);
  EXPECT_EQ(FirstTitle(), "Song");
  EXPECT_LT(largest_allocation.load(), std::size_t{8192});
  EXPECT_EQ(controller_.TagStream(), nullptr);
}

}  // namespace
}  // namespace id3
