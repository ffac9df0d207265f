// The frame list: the reading loop, the three frame-header layouts, frame
// windows, per-frame unsynchronisation, frame creation and naming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <random>
#include <string>
#include <vector>

#include "id3/frame_ids.h"
#include "id3/other_frames.h"
#include "id3/tag_error.h"
#include "id3/text_frames.h"
#include "tag_read_fixture.h"

namespace id3_test {
namespace {

using namespace id3;
using support::BigEndian32;
using support::BuildFrame;
using support::Bytes;
using support::Concat;
using support::FrameSpec;
using support::Raw;
using support::TextEncoding;
using support::TextFrame;
using Flag = TID3FrameHeaderFlag;
using Strings = std::vector<std::string>;

Bytes Latin1Body(const std::string& text) { return Concat({Bytes{0}, Raw(text)}); }

FrameSpec Frame(std::string id, Bytes body) {
  FrameSpec spec;
  spec.id = std::move(id);
  spec.body = std::move(body);
  return spec;
}

using FramesTest = TagReadFixture;

// ------------------------------------------------------------ reading loop

TEST_F(FramesTest, ReadsVersion23FrameAndStopsAtPadding) {
  ReadFrames(3, {BuildFrame(3, Frame("TIT2", Latin1Body("Hello")))}, 10);
  ASSERT_EQ(FrameCount(), 1u);
  auto& title = FrameAs<TID3TextFrame>(0);
  EXPECT_EQ(title.FrameID(), TID3FrameID::fiTitle);
  EXPECT_EQ(title.FrameName(), "TIT2");
  EXPECT_EQ(title.DeclaredSize(), 6u);
  EXPECT_TRUE(title.Flags().Empty());
  EXPECT_EQ(title.Text(), "Hello");
  EXPECT_EQ(title.Index(), 0);
}

TEST_F(FramesTest, KeepsUnknownFrameAsRawBytesBeforeKnownOne) {
  ReadFrames(3, {BuildFrame(3, Frame("XYZW", Bytes{1, 2, 3})), TextFrame(3, "TIT2", TextEncoding::Latin1, u"Hi")});
  ASSERT_EQ(FrameCount(), 2u);
  auto& unknown = FrameAs<TID3SkipFrame>(0);
  EXPECT_EQ(unknown.FrameID(), TID3FrameID::fiUnknownFrame);
  EXPECT_EQ(unknown.FrameName(), "XYZW");
  EXPECT_EQ(unknown.Data(), (Bytes{1, 2, 3}));
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "Hi");
}

TEST_F(FramesTest, KnownFrameWithoutClassOfItsOwnIsSkipFrame) {
  ReadFrames(4, {BuildFrame(4, Frame("PRIV", Raw("owner\0data")))});
  auto& frame = FrameAs<TID3SkipFrame>(0);
  EXPECT_EQ(frame.FrameID(), TID3FrameID::fiPrivate);
  EXPECT_EQ(frame.FrameName(), "PRIV");
  EXPECT_EQ(frame.Data(), Raw("owner\0data"));
}

TEST_F(FramesTest, CdIdentifierIsBinaryFrame) {
  ReadFrames(3, {BuildFrame(3, Frame("MCDI", Bytes{9, 8, 7, 6}))});
  auto& frame = FrameAs<TID3BinaryFrame>(0);
  EXPECT_EQ(&frame.FrameClass(), &TID3BinaryFrame::ClassType());
  EXPECT_EQ(frame.Data(), (Bytes{9, 8, 7, 6}));
}

TEST_F(FramesTest, ReadsVersion22FramesWithThreeCharacterIDs) {
  ReadFrames(2, {BuildFrame(2, Frame("TT2", Latin1Body("Song"))), BuildFrame(2, Frame("ZZZ", Bytes{5})),
                 BuildFrame(2, Frame("TP1", Latin1Body("Band")))});
  ASSERT_EQ(FrameCount(), 3u);
  auto& title = FrameAs<TID3TextFrame>(0);
  EXPECT_EQ(title.FrameID(), TID3FrameID::fiTitle);
  EXPECT_EQ(title.FrameName(), "TIT2");
  EXPECT_EQ(title.DeclaredSize(), 5u);
  EXPECT_EQ(title.Text(), "Song");
  EXPECT_EQ(FrameAs<TID3SkipFrame>(1).FrameName(), "ZZZ");
  EXPECT_EQ(FrameAs<TID3SimpleListFrame>(2).List().Items(), std::vector<std::string>{"Band"});
}

TEST_F(FramesTest, KeepsEveryFrameOfOneIDInTagOrder) {
  ReadFrames(3, {TextFrame(3, "TPE1", TextEncoding::Latin1, u"First"),
                 TextFrame(3, "TIT2", TextEncoding::Latin1, u"Title"),
                 TextFrame(3, "TPE1", TextEncoding::Latin1, u"Second")});
  ASSERT_EQ(FrameCount(), 3u);
  TID3Frame* first = controller.FirstFrameWithID(TID3FrameID::fiLeadArtist);
  EXPECT_EQ(first, FrameAt(0));
  EXPECT_EQ(controller.CountFramesWithID(TID3FrameID::fiLeadArtist), 2u);
  EXPECT_TRUE(controller.HasFrameWithID(TID3FrameID::fiTitle));
  EXPECT_FALSE(controller.HasFrameWithID(TID3FrameID::fiAlbum));
  EXPECT_EQ(FrameAt(0)->Name(), "TPE1");
  EXPECT_EQ(FrameAt(1)->Name(), "TIT2");
  EXPECT_EQ(FrameAt(2)->Name(), "TPE12");

  std::vector<TID3Frame*> seen;
  TID3Frame* frame = nullptr;
  while (controller.NextFrameWithID(TID3FrameID::fiLeadArtist, frame)) seen.push_back(frame);
  EXPECT_EQ(seen, (std::vector<TID3Frame*>{FrameAt(0), FrameAt(2)}));
  EXPECT_EQ(frame, nullptr);
}

TEST_F(FramesTest, ComponentNamesStartWithTheControllerName) {
  controller.SetName("Tag");
  ReadFrames(3, {TextFrame(3, "TPE1", TextEncoding::Latin1, u"A"), TextFrame(3, "TPE1", TextEncoding::Latin1, u"B"),
                 BuildFrame(3, Frame("XYZW", Bytes{1})), BuildFrame(3, Frame("QQQQ", Bytes{2}))});
  ASSERT_EQ(FrameCount(), 4u);
  EXPECT_EQ(FrameAt(0)->Name(), "TagTPE1");
  EXPECT_EQ(FrameAt(1)->Name(), "TagTPE12");
  // Unknown frames are named before their ID text is known: after their class.
  EXPECT_EQ(FrameAt(2)->Name(), "TagID3SkipFrame");
  EXPECT_EQ(FrameAt(3)->Name(), "TagID3SkipFrame2");
}

TEST_F(FramesTest, ManyFramesOfOneIDGetConsecutiveNames) {
  support::TagSpec spec;
  for (int i = 0; i < 1200; ++i) support::Append(spec.frames, TextFrame(3, "TPE1", TextEncoding::Latin1, u"A"));
  ReadTag(support::BuildTag(spec));
  ASSERT_EQ(FrameCount(), 1200u);
  EXPECT_EQ(FrameAt(0)->Name(), "TPE1");
  for (std::size_t i = 1; i < FrameCount(); ++i) ASSERT_EQ(FrameAt(i)->Name(), "TPE1" + std::to_string(i + 1));
}

// A tag of ever so many frames is read up to the limit; what follows is
// skipped like padding, and the frames before it stay whole.
TEST_F(FramesTest, ReadingStopsAtTheFrameLimit) {
  support::TagSpec spec;
  const Bytes empty = BuildFrame(3, Frame("XYZW", {}));
  spec.frames.reserve(TID3Frames::kMaxFramesPerTag * empty.size() + 64);
  for (std::size_t i = 0; i + 1 < TID3Frames::kMaxFramesPerTag; ++i) support::Append(spec.frames, empty);
  support::Append(spec.frames, TextFrame(3, "TIT2", TextEncoding::Latin1, u"Last read"));
  support::Append(spec.frames, TextFrame(3, "TALB", TextEncoding::Latin1, u"Skipped"));
  ReadTag(support::BuildTag(spec));
  ASSERT_EQ(FrameCount(), TID3Frames::kMaxFramesPerTag);
  EXPECT_EQ(FrameAs<TID3TextFrame>(FrameCount() - 1).Text(), "Last read");
  EXPECT_EQ(controller.FirstFrameWithID(TID3FrameID::fiAlbum), nullptr);

  // The next tag is read from the start of the limit again.
  ReadFrames(3, {TextFrame(3, "TALB", TextEncoding::Latin1, u"Album")});
  ASSERT_EQ(FrameCount(), 1u);
  EXPECT_EQ(FrameAt(0)->Name(), "TALB");
}

TEST_F(FramesTest, DeclaredSizeBeyondTheBodyListsTheFrameWithoutBodyAndEndsReading) {
  FrameSpec album = Frame("TALB", Latin1Body("Album"));
  album.declared_size = 100;
  ReadFrames(3, {TextFrame(3, "TIT2", TextEncoding::Latin1, u"Title"), BuildFrame(3, album),
                 TextFrame(3, "TPE1", TextEncoding::Latin1, u"Hidden")});
  ASSERT_EQ(FrameCount(), 2u);
  auto& frame = FrameAs<TID3TextFrame>(1);
  EXPECT_EQ(frame.FrameID(), TID3FrameID::fiAlbum);
  EXPECT_EQ(frame.DeclaredSize(), 100u);
  EXPECT_EQ(frame.Text(), "");
}

TEST_F(FramesTest, HugeDeclaredSizeOfRawFrameAllocatesNothing) {
  FrameSpec frame = Frame("PRIV", Bytes{1, 2, 3});
  frame.declared_size = 0xFFFFFFFF;
  frame.syncsafe_size = false;
  ReadFrames(3, {BuildFrame(3, frame)});
  ASSERT_EQ(FrameCount(), 1u);
  EXPECT_EQ(FrameAs<TID3SkipFrame>(0).DataSize(), 0u);
}

// Bytes after a title frame and before an album frame: the walk steps over a
// frame whose ID is not A-Z0-9 when its size fits in the tag, and ends at
// padding or at a size that does not fit.
struct NoFrameIDCase {
  const char* name;
  Bytes tail;
  Strings texts;  // of the frames read
};

class BytesThatNameNoFrame : public TagReadFixture, public ::testing::WithParamInterface<NoFrameIDCase> {};

TEST_P(BytesThatNameNoFrame, AreSteppedOverOrEndTheWalk) {
  const Bytes title = TextFrame(3, "TIT2", TextEncoding::Latin1, u"Title");
  const Bytes album = TextFrame(3, "TALB", TextEncoding::Latin1, u"Album");
  support::TagSpec spec;
  spec.frames = Concat({title, GetParam().tail, album});
  ASSERT_NO_THROW(ReadTag(support::BuildTag(spec)));
  Strings texts;
  for (std::size_t i = 0; i < FrameCount(); ++i) texts.push_back(FrameAs<TID3TextFrame>(i).Text());
  EXPECT_EQ(texts, GetParam().texts);
  EXPECT_TRUE(controller.PassedOverFrames().empty());
}

FrameSpec UnfittingFrame(std::string id) {
  FrameSpec frame = Frame(std::move(id), Latin1Body("x"));
  frame.declared_size = 1000;
  return frame;
}

const NoFrameIDCase kNoFrameIDCases[] = {
    {"LowerCaseID", BuildFrame(3, Frame("tpe1", Latin1Body("x"))), {"Title", "Album"}},
    {"IDWithSpace", BuildFrame(3, Frame("TIT ", Latin1Body("x"))), {"Title", "Album"}},
    {"MixedCaseWord", BuildFrame(3, Frame("Date", Latin1Body("2010"))), {"Title", "Album"}},
    {"IDPartlyZero", BuildFrame(3, Frame(std::string("TI\0\0", 4), Latin1Body("x"))), {"Title", "Album"}},
    {"IDWithHighByte", BuildFrame(3, Frame("TI\xC9" "2", Latin1Body("x"))), {"Title", "Album"}},
    {"TwoInARow", Concat({BuildFrame(3, Frame("Date", {})), BuildFrame(3, Frame("x y!", Latin1Body("x")))}),
     {"Title", "Album"}},
    {"SizeBeyondTheTag", BuildFrame(3, UnfittingFrame("Date")), {"Title"}},
    {"IDAllZero", Bytes(10, 0), {"Title"}},
    {"ZeroFirstByte", BuildFrame(3, Frame(std::string("\0IT2", 4), Latin1Body("x"))), {"Title"}},
};

INSTANTIATE_TEST_SUITE_P(Frames, BytesThatNameNoFrame, ::testing::ValuesIn(kNoFrameIDCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writers that put 2.2 IDs into 2.3 and 2.4 tags padded them with a zero byte:
// such a frame is the 2.2 frame.
TEST_F(FramesTest, Version22IDPaddedWithAZeroByteIsThatFrame) {
  for (const int version : {3, 4}) {
    SCOPED_TRACE(version);
    ReadFrames(version, {TextFrame(version, std::string("TP1\0", 4), TextEncoding::Latin1, u"Tacocat"),
                         TextFrame(version, std::string("TAL\0", 4), TextEncoding::Latin1, u"Lost Time"),
                         BuildFrame(version, Frame(std::string("XYZ\0", 4), Bytes{1, 2})),
                         TextFrame(version, "TIT2", TextEncoding::Latin1, u"FDP")});
    ASSERT_EQ(FrameCount(), 4u);
    EXPECT_EQ(FrameAt(0)->FrameID(), TID3FrameID::fiLeadArtist);
    EXPECT_EQ(FrameAs<TID3SimpleListFrame>(0).List().Items(), Strings{"Tacocat"});
    EXPECT_EQ(FrameAt(1)->FrameID(), TID3FrameID::fiAlbum);
    EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "Lost Time");
    // An unknown three-character ID is kept as an unknown frame.
    EXPECT_EQ(FrameAt(2)->FrameID(), TID3FrameID::fiUnknownFrame);
    EXPECT_EQ(FrameAs<TID3TextFrame>(3).Text(), "FDP");
  }
}

// A 2.4 frame size is syncsafe; older writers wrote plain integers. Each
// frame's size is read plain when it is no syncsafe number, or when read as
// syncsafe it leads to no frame header, padding or the end of the tag while
// read plain it does. Padding is zero bytes up to the tag's end: zeros with
// data after them are a frame's body.
struct Size24Case {
  const char* name;
  Bytes frames;    // the frames of the tag
  std::size_t padding;
  Strings frames_read;  // "<name>:<declared size>"
};

void PrintTo(const Size24Case& c, std::ostream* out) { *out << c.name; }

class Version24FrameSize : public TagReadFixture, public ::testing::WithParamInterface<Size24Case> {};

TEST_P(Version24FrameSize, IsDecidedFrameByFrame) {
  ReadFrames(4, {GetParam().frames}, GetParam().padding);
  Strings frames_read;
  for (std::size_t i = 0; i < FrameCount(); ++i)
    frames_read.push_back(FrameAt(i)->FrameName() + ":" + std::to_string(FrameAt(i)->DeclaredSize()));
  EXPECT_EQ(frames_read, GetParam().frames_read);
}

// A private frame of `size` bytes (no ID characters among them) with a plain
// (not syncsafe) size field.
Bytes PlainSizedFrame(std::size_t size) {
  FrameSpec frame = Frame("PRIV", Bytes(size, 'l'));
  frame.syncsafe_size = false;
  return BuildFrame(4, frame);
}

// A CD identifier frame of `size` bytes with a plain size field, whose body
// holds `zeros` zero bytes (20 by default) from `zeros_at` on and 0x96 (no ID
// character) elsewhere.
Bytes PlainSizedMcdi(std::size_t size, std::size_t zeros_at, std::size_t zeros = 20) {
  Bytes body(size, 0x96);
  std::fill_n(body.begin() + static_cast<std::ptrdiff_t>(zeros_at), zeros, 0);
  FrameSpec frame = Frame("MCDI", body);
  frame.syncsafe_size = false;
  return BuildFrame(4, frame);
}

Bytes Text24(const std::string& id, std::u16string_view text) {
  return TextFrame(4, id, TextEncoding::Latin1, text);
}

const Size24Case kSize24Cases[] = {
    // 442 = 00 00 01 BA: a byte with its top bit set.
    {"NoSyncsafeNumber", Concat({PlainSizedFrame(442), Text24("TIT2", u"Title")}), 0, {"PRIV:442", "TIT2:6"}},
    // 300 = 00 00 01 2C, which as syncsafe is 172: inside the body.
    {"SyncsafeLeadsIntoTheBody", Concat({PlainSizedFrame(300), Text24("TIT2", u"Title")}), 0,
     {"PRIV:300", "TIT2:6"}},
    {"PlainLeadsToPadding", PlainSizedFrame(300), 10, {"PRIV:300"}},
    {"PlainLeadsToTheEndOfTheTag", Concat({Text24("TIT2", u"Title"), PlainSizedFrame(300)}), 0,
     {"TIT2:6", "PRIV:300"}},
    {"EveryFrameDecidesForItself",
     Concat({PlainSizedFrame(300), Text24("TPE1", u"Artist"), PlainSizedFrame(160), Text24("TIT2", u"Title")}), 0,
     {"PRIV:300", "TPE1:7", "PRIV:160", "TIT2:6"}},
    // 256 as syncsafe is 00 00 02 00, which read plain is 512: both readings
    // lead to a place where a frame may end, and a valid tag reads as before.
    {"ValidSizesThatLookPlain",
     Concat({Text24("TIT3", std::u16string(255, u'a')), Text24("TIT2", u"Title"), Bytes(256, 0),
             Text24("TALB", u"Album")}),
     0, {"TIT3:256", "TIT2:6"}},
    {"NeitherReadingLeadsAnywhere", Concat({PlainSizedFrame(300), Raw("junk junk junk")}), 0, {"PRIV:172"}},
    // A CD identifier of plain size 300, whose syncsafe reading (172) lands in
    // a run of zero bytes inside it, and the texts after it.
    {"ZerosInsideABodyAreNoPadding",
     Concat({PlainSizedMcdi(300, 172), Text24("TIT2", u"Title"), Text24("TPE1", u"Artist")}), 0,
     {"MCDI:300", "TIT2:6", "TPE1:7"}},
    {"ZerosInsideABodyBeforePadding", Concat({PlainSizedMcdi(300, 172), Text24("TIT2", u"Title")}), 40,
     {"MCDI:300", "TIT2:6"}},
    // Zeros from the syncsafe reading to the end of the tag are padding, also
    // when the plain reading ends the tag too.
    {"ZerosToTheEndOfTheTagArePadding",
     Concat({Text24("TIT2", u"Title"), PlainSizedMcdi(300, 172, 300 - 172)}), 0, {"TIT2:6", "MCDI:172"}},
};

INSTANTIATE_TEST_SUITE_P(Frames, Version24FrameSize, ::testing::ValuesIn(kSize24Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramesTest, LowerCaseFirstIDGivesNoFramesAndNoError) {
  ReadFrames(3, {BuildFrame(3, Frame("tit2", Latin1Body("x")))});
  EXPECT_EQ(FrameCount(), 0u);
}

TEST_F(FramesTest, FewerBytesThanAFrameHeaderAfterTheLastFrameAreNotLookedAt) {
  // Nine bytes that would be a frame ID and most of a header.
  support::TagSpec spec;
  spec.frames = Concat({TextFrame(3, "TIT2", TextEncoding::Latin1, u"Title"), Raw("TALB\0\0\0\x01\0")});
  ReadTag(support::BuildTag(spec));
  EXPECT_EQ(FrameCount(), 1u);
  // The same in version 2.2, whose headers have 6 bytes: five bytes are left alone.
  spec.major_version = 2;
  spec.frames = Concat({BuildFrame(2, Frame("TT2", Latin1Body("Title"))), Raw("TAL\0\0")});
  ReadTag(support::BuildTag(spec));
  EXPECT_EQ(FrameCount(), 1u);
}

TEST_F(FramesTest, ANewReadStartsFromAnEmptyList) {
  ReadFrames(3, {TextFrame(3, "TIT2", TextEncoding::Latin1, u"One"), TextFrame(3, "TALB", TextEncoding::Latin1, u"A")});
  ASSERT_EQ(FrameCount(), 2u);
  ReadFrames(3, {TextFrame(3, "TIT2", TextEncoding::Latin1, u"Two")});
  ASSERT_EQ(FrameCount(), 1u);
  EXPECT_EQ(FrameAs<TID3TextFrame>(0).Text(), "Two");
  // The names of the first read were given back.
  EXPECT_EQ(FrameAt(0)->Name(), "TIT2");
}

TEST_F(FramesTest, ReadsAfterExtendedHeaderAndTagWideUnsynchronisation) {
  support::TagSpec spec;
  spec.extended_header = support::ExtendedHeaderV23(4);
  spec.frames = Concat({BuildFrame(3, Frame("PRIV", Bytes{0xFF, 0x00, 0xE0, 0xFF})),
                        TextFrame(3, "TIT2", TextEncoding::Latin1, u"T")});
  spec.padding = 4;
  spec.unsynchronise = true;
  ReadTag(support::BuildTag(spec));
  ASSERT_EQ(FrameCount(), 2u);
  EXPECT_EQ(FrameAs<TID3SkipFrame>(0).Data(), (Bytes{0xFF, 0x00, 0xE0, 0xFF}));
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "T");
}

// -------------------------------------------------------- header flag bytes

struct FlagCase {
  int version;
  std::uint8_t status;
  std::uint8_t format;
  Bytes extra;
  std::uint8_t expected_bits;  // TID3FrameHeaderFlags
};

class FrameHeaderFlags : public TagReadFixture, public ::testing::WithParamInterface<FlagCase> {};

constexpr std::uint8_t Bit(Flag flag) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(flag)); }

TEST_P(FrameHeaderFlags, MapToTheFlagSet) {
  const FlagCase& c = GetParam();
  FrameSpec frame = Frame("PRIV", Bytes{1, 2});
  frame.status_flags = c.status;
  frame.format_flags = c.format;
  frame.extra = c.extra;
  ReadFrames(c.version, {BuildFrame(c.version, frame)});
  // A compressed or encrypted body cannot be read: the frame is passed over.
  const bool compressed = (c.expected_bits & Bit(Flag::fhfIsCompressed)) != 0;
  if (compressed || (c.expected_bits & Bit(Flag::fhfIsEncrypted)) != 0) {
    EXPECT_EQ(FrameCount(), 0u);
    ASSERT_EQ(controller.PassedOverFrames().size(), 1u);
    EXPECT_EQ(controller.PassedOverFrames()[0].Reason, compressed ? "compressed" : "encrypted");
    return;
  }
  ASSERT_EQ(FrameCount(), 1u);
  EXPECT_EQ(FrameAt(0)->Flags().Bits(), c.expected_bits);
  EXPECT_EQ(FrameAs<TID3SkipFrame>(0).Data(), (Bytes{1, 2}));
}

const FlagCase kFlagCases[] = {
    {3, 0x80, 0, {}, Bit(Flag::fhfOnTagAlterDiscardFrame)},
    {3, 0x40, 0, {}, Bit(Flag::fhfOnFileAlterDiscardFrame)},
    {3, 0x20, 0, {}, Bit(Flag::fhfReadOnly)},
    {3, 0x1F, 0x1F, {}, 0},
    {3, 0, 0x80, {0, 0, 0, 9}, Bit(Flag::fhfIsCompressed)},
    {3, 0, 0x40, {7}, Bit(Flag::fhfIsEncrypted)},
    {3, 0, 0x20, {5}, Bit(Flag::fhfContainsGroupInformation)},
    {4, 0x40, 0, {}, Bit(Flag::fhfOnTagAlterDiscardFrame)},
    {4, 0x20, 0, {}, Bit(Flag::fhfOnFileAlterDiscardFrame)},
    {4, 0x10, 0, {}, Bit(Flag::fhfReadOnly)},
    {4, 0x8F, 0xB0, {}, 0},
    {4, 0, 0x40, {5}, Bit(Flag::fhfContainsGroupInformation)},
    {4, 0, 0x08, {}, Bit(Flag::fhfIsCompressed)},
    {4, 0, 0x04, {7}, Bit(Flag::fhfIsEncrypted)},
    {4, 0, 0x01, {0, 0, 0, 2}, Bit(Flag::fhfDataLengthIndicator)},
};

INSTANTIATE_TEST_SUITE_P(Frames, FrameHeaderFlags, ::testing::ValuesIn(kFlagCases), [](const auto& info) {
  char name[32];
  std::snprintf(name, sizeof name, "V%dStatus%02XFormat%02X", info.param.version, info.param.status,
                info.param.format);
  return std::string(name);
});

// -------------------------------------------- extra fields and the window

struct ExtraFieldCase {
  const char* name;
  int version;
  std::uint8_t format;
  Bytes extra;
  std::uint8_t group, encryption;
  std::uint32_t data_length;
  const char* passed_over;  // the reason a compressed or encrypted frame is passed over
};

class ExtraFields : public TagReadFixture, public ::testing::WithParamInterface<ExtraFieldCase> {};

// The frame size counts the extra fields in both versions (the builder writes
// it so); the frame after must be found, also after a frame passed over.
TEST_P(ExtraFields, AreReadAndTheNextFrameFollows) {
  const ExtraFieldCase& c = GetParam();
  FrameSpec frame = Frame("PRIV", Bytes{0xAA, 0xBB, 0xCC});
  frame.format_flags = c.format;
  frame.extra = c.extra;
  ReadFrames(c.version, {BuildFrame(c.version, frame), TextFrame(c.version, "TALB", TextEncoding::Latin1, u"Next")});
  if (c.passed_over[0] != 0) {
    ASSERT_EQ(FrameCount(), 1u);
    EXPECT_EQ(FrameAs<TID3TextFrame>(0).Text(), "Next");
    ASSERT_EQ(controller.PassedOverFrames().size(), 1u);
    EXPECT_EQ(controller.PassedOverFrames()[0].Name, "PRIV");
    EXPECT_EQ(controller.PassedOverFrames()[0].Reason, c.passed_over);
    return;
  }
  ASSERT_EQ(FrameCount(), 2u);
  auto& raw = FrameAs<TID3SkipFrame>(0);
  EXPECT_EQ(raw.Data(), (Bytes{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(raw.GroupID(), c.group);
  EXPECT_EQ(raw.EncryptionID(), c.encryption);
  EXPECT_EQ(raw.DataLength(), c.data_length);
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "Next");
}

const ExtraFieldCase kExtraFieldCases[] = {
    {"V23None", 3, 0x00, {}, 0, 0, 0, ""},
    {"V23Grouped", 3, 0x20, {0x22}, 0x22, 0, 0, ""},
    {"V23Compressed", 3, 0x80, {0, 0, 1, 0}, 0, 0, 0, "compressed"},
    {"V23EncryptedAndGrouped", 3, 0x60, {0x11, 0x22}, 0, 0, 0, "encrypted"},
    {"V23All", 3, 0xE0, {0, 0, 0, 5, 0x11, 0x22}, 0, 0, 0, "compressed"},
    {"V24None", 4, 0x00, {}, 0, 0, 0, ""},
    {"V24Grouped", 4, 0x40, {0x33}, 0x33, 0, 0, ""},
    {"V24DataLength", 4, 0x01, {0, 0, 2, 1}, 0, 0, 257, ""},
    {"V24GroupedWithDataLength", 4, 0x41, {0x33, 0, 0, 0, 3}, 0x33, 0, 3, ""},
    {"V24All", 4, 0x4D, {0x33, 0x44, 0, 0, 0, 3}, 0, 0, 0, "compressed"},
    {"V24EncryptedWithDataLength", 4, 0x05, {0x44, 0, 0, 0, 3}, 0, 0, 0, "encrypted"},
};

INSTANTIATE_TEST_SUITE_P(Frames, ExtraFields, ::testing::ValuesIn(kExtraFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A 2.4 frame's size counts its extra fields. When it is smaller than they
// are, the frame has an empty body, and the next frame header starts where
// the size says, even though the extra fields were read past that point.
TEST_F(FramesTest, Version24SizeSmallerThanItsExtraFieldsGivesAnEmptyBodyAndTheNextFrameWhereTheSizeSays) {
  struct Case {
    const char* name;
    std::uint8_t format;
    Bytes bytes;  // after the 10-byte header, as many as the size declares
  };
  const Case cases[] = {
      {"DataLengthInOneByte", 0x01, {0x05}},
      {"GroupAndDataLengthInThreeBytes", 0x41, {0x33, 0, 0}},
      {"DataLengthInNoByte", 0x01, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameSpec frame = Frame("PRIV", {});
    frame.format_flags = c.format;
    frame.extra = c.bytes;
    frame.declared_size = static_cast<std::uint32_t>(c.bytes.size());
    ReadFrames(4, {BuildFrame(4, frame), TextFrame(4, "TALB", TextEncoding::Latin1, u"Next"),
                   TextFrame(4, "TIT2", TextEncoding::Latin1, u"After")});
    ASSERT_EQ(FrameCount(), 3u);
    EXPECT_EQ(FrameAs<TID3SkipFrame>(0).DataSize(), 0u);
    EXPECT_EQ(FrameAs<TID3SkipFrame>(0).DeclaredSize(), c.bytes.size());
    EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "Next");
    EXPECT_EQ(FrameAs<TID3TextFrame>(2).Text(), "After");
  }
}

// The tag body ends inside a frame's extra fields: the field cut short counts
// its missing bytes as zero, the fields after it read as zero, and the frame is
// the last one, without a body.
TEST_F(FramesTest, ExtraFieldsCutShortByTheTagEndCountMissingBytesAsZero) {
  const struct {
    const char* name;
    int version;
    Bytes header;  // ID, size, flag bytes and what is left of the extra fields
    std::uint8_t group;
    std::uint32_t data_length;
  } cases[] = {
      {"V23InsideTheGroup", 3, Concat({Raw("PRIV"), {0, 0, 0, 9, 0, 0x20}}), 0, 0},
      {"V24InsideTheDataLength", 4, Concat({Raw("PRIV"), {0, 0, 0, 0, 0, 0x41, 0x33, 0, 0, 2}}), 0x33, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadFrames(c.version, {c.header});
    ASSERT_EQ(FrameCount(), 1u);
    auto& raw = FrameAs<TID3SkipFrame>(0);
    EXPECT_EQ(raw.DataSize(), 0u);
    EXPECT_EQ(raw.GroupID(), c.group);
    EXPECT_EQ(raw.DataLength(), c.data_length);
  }
  // A compressed frame cut inside its decompressed size is passed over, and
  // nothing past the tag is read.
  ReadFrames(3, {Concat({Raw("PRIV"), {0, 0, 0, 0, 0, 0xE0, 0, 0, 1}})});
  EXPECT_EQ(FrameCount(), 0u);
  ASSERT_EQ(controller.PassedOverFrames().size(), 1u);
  EXPECT_EQ(controller.PassedOverFrames()[0].Reason, "compressed");
}

TEST_F(FramesTest, Version24UnsynchronisedFrameSmallerThanItsExtraFieldsIsEmptyToo) {
  FrameSpec frame = Frame("PRIV", {});
  frame.format_flags = 0x03;  // unsynchronised, data length
  frame.extra = {0x7F, 0x7F};
  frame.declared_size = 2;
  ReadFrames(4, {BuildFrame(4, frame), TextFrame(4, "TALB", TextEncoding::Latin1, u"Next")});
  ASSERT_EQ(FrameCount(), 2u);
  EXPECT_EQ(FrameAs<TID3SkipFrame>(0).DataSize(), 0u);
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "Next");
}

// The size reaches past the tag once the extra fields are counted back:
// the frame is listed without body and the reading ends.
TEST_F(FramesTest, Version24SizeSmallerThanItsExtraFieldsAtTheEndOfTheTag) {
  FrameSpec frame = Frame("PRIV", {});
  frame.format_flags = 0x01;
  frame.extra = {0x05, 0x06};
  frame.declared_size = 2;
  ReadFrames(4, {TextFrame(4, "TALB", TextEncoding::Latin1, u"First"), BuildFrame(4, frame)});
  ASSERT_EQ(FrameCount(), 2u);
  EXPECT_EQ(FrameAs<TID3TextFrame>(0).Text(), "First");
  EXPECT_EQ(FrameAs<TID3SkipFrame>(1).DataSize(), 0u);
}

TEST_F(FramesTest, AFrameThatCannotBeReadCostsOnlyItself) {
  FrameSpec compressed = Frame("TIT2", Bytes{0x78, 0x9C, 0x01, 0x02});
  compressed.format_flags = 0x80;
  compressed.extra = BigEndian32(40);
  FrameSpec encrypted = Frame("TENC", Raw("secret"));
  encrypted.format_flags = 0x40;
  encrypted.extra = {0x80};
  ReadFrames(3, {TextFrame(3, "TALB", TextEncoding::Latin1, u"Album"), BuildFrame(3, compressed),
                 BuildFrame(3, Frame("COMM", Concat({Bytes{8}, Raw("eng\0text")}))), BuildFrame(3, encrypted),
                 TextFrame(3, "TPE1", TextEncoding::Latin1, u"Read")});
  ASSERT_EQ(FrameCount(), 2u);
  EXPECT_EQ(FrameAs<TID3TextFrame>(0).Text(), "Album");
  EXPECT_EQ(FrameAs<TID3SimpleListFrame>(1).List().Items(), Strings{"Read"});
  const auto& passed = controller.PassedOverFrames();
  ASSERT_EQ(passed.size(), 3u);
  EXPECT_EQ(passed[0].ID, TID3FrameID::fiTitle);
  EXPECT_EQ(passed[0].Name + ": " + passed[0].Reason, "TIT2: compressed");
  EXPECT_EQ(passed[1].Name + ": " + passed[1].Reason, "COMM: Unknown encoding");
  EXPECT_EQ(passed[2].Name + ": " + passed[2].Reason, "TENC: encrypted");
  EXPECT_FALSE(controller.IsReading());
  // The next read starts with an empty list.
  ReadFrames(3, {TextFrame(3, "TALB", TextEncoding::Latin1, u"Album")});
  EXPECT_TRUE(controller.PassedOverFrames().empty());
}

// --------------------------------------------- per-frame unsynchronisation

TEST_F(FramesTest, Version24UnsynchronisedFrameIsReadWithTheZeroBytesDropped) {
  FrameSpec frame = Frame("PRIV", Bytes{0xFF, 0xE0, 0x41, 0xFF, 0x00, 0x42});
  frame.format_flags = 0x02;
  frame.unsynchronise = true;  // FF 00 E0 41 FF 00 00 42
  const Bytes built = BuildFrame(4, frame);
  ASSERT_EQ(built.size(), 10u + 8u);
  ReadFrames(4, {built, TextFrame(4, "TALB", TextEncoding::Latin1, u"Next")});
  ASSERT_EQ(FrameCount(), 2u);
  auto& raw = FrameAs<TID3SkipFrame>(0);
  EXPECT_TRUE(raw.Flags().Contains(Flag::fhfUnsynchronisationApplied));
  EXPECT_EQ(raw.DeclaredSize(), 8u);
  EXPECT_EQ(raw.Data(), (Bytes{0xFF, 0xE0, 0x41, 0xFF, 0x00, 0x42}));
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "Next");
}

TEST_F(FramesTest, ScratchStreamHoldsOnlyTheCurrentFrameBody) {
  FrameSpec first = Frame("PRIV", Bytes{0xFF, 0xE1, 1, 2, 3, 4, 5, 6});
  first.format_flags = 0x02;
  first.unsynchronise = true;
  FrameSpec second = Frame("TIT2", Concat({Bytes{0}, Raw("\xFF"), Bytes{0xF0}, Raw("ab")}));
  second.format_flags = 0x02;
  second.unsynchronise = true;
  FrameSpec third = Frame("PRIV", Bytes{0xFF});
  third.format_flags = 0x02;
  third.unsynchronise = true;
  ReadFrames(4, {BuildFrame(4, first), BuildFrame(4, second), BuildFrame(4, third)});
  ASSERT_EQ(FrameCount(), 3u);
  EXPECT_EQ(FrameAs<TID3SkipFrame>(0).Data(), (Bytes{0xFF, 0xE1, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "\xFF\xF0" "ab");
  EXPECT_EQ(FrameAs<TID3SkipFrame>(2).Data(), (Bytes{0xFF}));
}

TEST_F(FramesTest, UnsynchronisationFlagIsIgnoredInVersion23) {
  // Byte 9 bit 0x02 means nothing in 2.3: the body stays as stored.
  FrameSpec frame = Frame("PRIV", Bytes{0xFF, 0x00, 0xE0});
  frame.format_flags = 0x02;
  ReadFrames(3, {BuildFrame(3, frame)});
  EXPECT_TRUE(FrameAt(0)->Flags().Empty());
  EXPECT_EQ(FrameAs<TID3SkipFrame>(0).Data(), (Bytes{0xFF, 0x00, 0xE0}));
}

// --------------------------------------------------------- robustness

// Random frame headers and bodies of every ID in every version: the read ends
// with the frames or with a tag error, never outside the tag's bytes (the
// sanitizer build checks the memory side).
TEST_F(FramesTest, RandomFramesEndInFramesOrTagErrors) {
  std::mt19937 random(20240501);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 400; ++round) {
    const int version = 2 + round % 3;
    support::TagSpec spec;
    spec.major_version = static_cast<std::uint8_t>(version);
    const int frames = 1 + round % 5;
    for (int f = 0; f < frames; ++f) {
      const auto id = static_cast<TID3FrameID>(3 + byte(random) % (kFrameIDCount - 3));
      std::string text = FrameIDText(id, version == 2 ? 3 : 4);
      if (text.empty()) text = version == 2 ? "XYZ" : "XYZW";
      FrameSpec frame = Frame(text, {});
      const int body_size = byte(random) % 40;
      for (int i = 0; i < body_size; ++i) {
        // Mostly small bytes, so that encoding bytes are often valid.
        frame.body.push_back(static_cast<std::uint8_t>(byte(random) < 200 ? byte(random) % 4 : byte(random)));
      }
      frame.format_flags = static_cast<std::uint8_t>(byte(random) < 128 ? 0 : byte(random));
      if (byte(random) < 40) frame.declared_size = static_cast<std::uint32_t>(byte(random) * 3);
      support::Append(spec.frames, BuildFrame(version, frame));
    }
    if (round % 7 == 0) spec.frames.resize(spec.frames.size() / 2);
    try {
      ReadTag(support::BuildTag(spec));
    } catch (const EID3Error&) {
    }
    ASSERT_FALSE(controller.IsReading());
  }
}

// ------------------------------------------------ creating and naming frames

TEST_F(FramesTest, NewFrameOutsideReadingNeedsAnActiveController) {
  controller.SetName("Tag");
  try {
    controller.NewFrame(TID3FrameID::fiTitle);
    FAIL() << "no error";
  } catch (const EID3Error& error) {
    EXPECT_STREQ(error.what(), "Tag: Controller is not active");
  }
  EXPECT_EQ(controller.ComponentCount(), 0u);
}

TEST_F(FramesTest, NewFrameOfPaddingIDIsRefusedByTheFrame) {
  controller.BeginTagRead();
  EXPECT_THROW(
      {
        try {
          controller.NewFrame(TID3FrameID::fiPaddingFrame);
        } catch (const EID3Error& error) {
          EXPECT_STREQ(error.what(), "Error in frame  (), Frame ID '' not supported by this frame");
          throw;
        }
      },
      EID3Error);
  controller.EndTagRead();
  EXPECT_EQ(FrameCount(), 0u);
  EXPECT_EQ(controller.ComponentCount(), 0u);
}

TEST_F(FramesTest, ActiveControllerRefusesASecondFrameItsClassDoesNotAllow) {
  controller.SetActiveForTest(true);
  TID3Frame* title = controller.NewFrame(TID3FrameID::fiTitle);
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(controller.Modified());
  try {
    controller.NewFrame(TID3FrameID::fiTitle);
    FAIL() << "no error";
  } catch (const EID3Error& error) {
    EXPECT_STREQ(error.what(), "Tag already contains a 'TIT2' frame");
  }
  EXPECT_EQ(FrameCount(), 1u);
  EXPECT_EQ(controller.ComponentCount(), 1u);
  // Frames without a class of their own are never allowed outside reading.
  EXPECT_THROW(controller.NewFrame(TID3FrameID::fiPrivate), EID3Error);
  EXPECT_TRUE(controller.MayAddFrame(TID3FrameID::fiInvolvedPeople));
  EXPECT_FALSE(controller.MayAddFrame(TID3FrameID::fiComment));
  controller.SetActiveForTest(false);
}

TEST_F(FramesTest, ChangesOutsideReadingMarkTheTagModified) {
  ReadFrames(3, {TextFrame(3, "TIT2", TextEncoding::Latin1, u"A"), TextFrame(3, "TALB", TextEncoding::Latin1, u"B")});
  EXPECT_FALSE(controller.Modified());
  FrameAt(1)->SetIndex(0);
  EXPECT_TRUE(controller.Modified());
  EXPECT_EQ(FrameAt(0)->FrameID(), TID3FrameID::fiAlbum);
  EXPECT_EQ(FrameAt(1)->Index(), 1);
}

TEST_F(FramesTest, SetIndexClampsToTheList) {
  ReadFrames(3, {TextFrame(3, "TIT2", TextEncoding::Latin1, u"A"), TextFrame(3, "TALB", TextEncoding::Latin1, u"B"),
                 TextFrame(3, "TPE2", TextEncoding::Latin1, u"C")});
  TID3Frame* title = FrameAt(0);
  title->SetIndex(99);
  EXPECT_EQ(title->Index(), 2);
  title->SetIndex(-5);
  EXPECT_EQ(title->Index(), 0);
  EXPECT_EQ(FrameAt(1)->FrameID(), TID3FrameID::fiAlbum);
  EXPECT_EQ(FrameAt(2)->FrameID(), TID3FrameID::fiBand);
}

TEST_F(FramesTest, FreeingAFrameDetachesItAndGivesItsNameBack) {
  controller.BeginTagRead();
  TID3Frame* first = controller.NewFrame(TID3FrameID::fiLeadArtist);
  TID3Frame* second = controller.NewFrame(TID3FrameID::fiLeadArtist);
  TID3Frame* third = controller.NewFrame(TID3FrameID::fiLeadArtist);
  EXPECT_EQ(second->Name(), "TPE12");
  controller.FreeComponent(second);
  EXPECT_EQ(FrameCount(), 2u);
  EXPECT_EQ(third->Index(), 1);
  // Trying 1, 2, 3, ... finds TPE12 free again, then goes on after TPE13.
  EXPECT_EQ(controller.NewFrame(TID3FrameID::fiLeadArtist)->Name(), "TPE12");
  EXPECT_EQ(controller.NewFrame(TID3FrameID::fiLeadArtist)->Name(), "TPE14");
  // A name that another component holds is skipped.
  auto other = std::make_unique<platform::TComponent>(&controller);
  other->SetName("TPE15");
  controller.Adopt(std::move(other));
  EXPECT_EQ(controller.NewFrame(TID3FrameID::fiLeadArtist)->Name(), "TPE16");
  controller.EndTagRead();
  EXPECT_EQ(first->Name(), "TPE1");
}

TEST_F(FramesTest, DetachedFrameStaysOwnedAndKeepsItsName) {
  ReadFrames(3, {TextFrame(3, "TIT2", TextEncoding::Latin1, u"A"), TextFrame(3, "TALB", TextEncoding::Latin1, u"B")});
  TID3Frame* title = FrameAt(0);
  controller.Frames().DetachFrame(title);
  EXPECT_EQ(FrameCount(), 1u);
  EXPECT_EQ(title->Index(), -1);
  EXPECT_EQ(title->Collection(), nullptr);
  EXPECT_EQ(controller.FindComponent("TIT2"), title);
  controller.Frames().RemoveAllFrames();
  EXPECT_EQ(FrameCount(), 0u);
  EXPECT_EQ(controller.ComponentCount(), 1u);  // the detached one
}

// ---------------------------------------------------- frame names and IDs

TEST_F(FramesTest, FrameNameSetterChecksTheClass) {
  controller.SetName("Tag");
  ReadFrames(3, {TextFrame(3, "TPE1", TextEncoding::Latin1, u"A"), BuildFrame(3, Frame("XYZW", Bytes{1}))});
  TID3Frame* artist = FrameAt(0);
  artist->SetFrameName("tpe1");
  EXPECT_EQ(artist->FrameID(), TID3FrameID::fiLeadArtist);
  try {
    artist->SetFrameName("TALB");
    FAIL() << "no error";
  } catch (const EID3Error& error) {
    EXPECT_STREQ(error.what(), "Tag: Error in frame TPE1 (TagTPE1), Frame ID string 'TALB' not supported by this frame");
  }
  try {
    artist->SetFrameID(TID3FrameID::fiTitle);
    FAIL() << "no error";
  } catch (const EID3Error& error) {
    EXPECT_STREQ(error.what(), "Tag: Error in frame TPE1 (TagTPE1), Frame ID 'TIT2' not supported by this frame");
  }

  TID3Frame* unknown = FrameAt(1);
  unknown->SetFrameName("abcd");
  EXPECT_EQ(unknown->FrameID(), TID3FrameID::fiUnknownFrame);
  EXPECT_EQ(unknown->FrameName(), "ABCD");
  unknown->SetFrameName("PRIV");
  EXPECT_EQ(unknown->FrameID(), TID3FrameID::fiPrivate);
  EXPECT_EQ(unknown->FrameName(), "PRIV");
  EXPECT_THROW(unknown->SetFrameName("TIT2"), EID3Error);
  EXPECT_THROW(unknown->SetFrameName("AB"), EID3Error);
}

TEST_F(FramesTest, FlagsSetterRefusesCompressionAndEncryption) {
  ReadFrames(3, {TextFrame(3, "TIT2", TextEncoding::Latin1, u"A")});
  TID3Frame* frame = FrameAt(0);
  frame->SetFlags({Flag::fhfReadOnly});
  EXPECT_TRUE(frame->Flags().Contains(Flag::fhfReadOnly));
  try {
    frame->SetFlags({Flag::fhfIsCompressed});
    FAIL() << "no error";
  } catch (const EID3Error& error) {
    EXPECT_STREQ(error.what(), "Controller does not support compression");
  }
  EXPECT_THROW(frame->SetFlags({Flag::fhfIsEncrypted}), EID3Error);
  EXPECT_TRUE(frame->Flags().Contains(Flag::fhfReadOnly));
}

TEST_F(FramesTest, FrameWithoutControllerCannotRead) {
  TID3TextFrame frame(nullptr, TID3FrameID::fiTitle);
  EXPECT_EQ(frame.Index(), -1);
  try {
    frame.ReadFromTag();
    FAIL() << "no error";
  } catch (const EID3Error& error) {
    EXPECT_STREQ(error.what(), "Error in frame TIT2 (), No controller specified");
  }
}

// ------------------------------------------------------- scratch stream

TEST_F(FramesTest, ScratchStreamOperationsCheckTheirState) {
  controller.SetName("Tag");
  auto expect_error = [](auto&& call, const char* message) {
    try {
      call();
      ADD_FAILURE() << "no error for " << message;
    } catch (const EID3Error& error) {
      EXPECT_STREQ(error.what(), message);
    }
  };
  controller.BeginTagRead();
  expect_error([&] { controller.ScratchLength(); }, "Tag: No temp stream");
  expect_error([&] { controller.ReleaseScratchStream(); }, "Tag: Not using temp stream");
  const Bytes body{0xFF, 0x00, 0x01, 0x02};
  platform::TMemoryStream source;
  source.Write(body.data(), 4);
  source.SetPosition(0);
  controller.TagStream()->LoadBytes(source, 4);
  controller.TagStream()->SetPosition(0);
  controller.FillScratchStream(4);
  EXPECT_EQ(controller.ScratchLength(), 3);
  controller.UseScratchStream();
  EXPECT_NE(&controller.CurrentStream(), controller.TagStream());
  expect_error([&] { controller.UseScratchStream(); }, "Tag: Already using temp stream");
  expect_error([&] { controller.FillScratchStream(1); }, "Tag: Already using temp stream");
  controller.ReleaseScratchStream();
  EXPECT_EQ(&controller.CurrentStream(), controller.TagStream());
  controller.EndTagRead();
}

// ---------------------------------------------------------------- reuse
//
// Frames of a tag that is let go may serve again for the next one. A frame
// that serves again must read and report exactly as a new one: a controller
// that read tag A and then tag B shows the same frames for B as a controller
// that read only B, field by field.

std::string Utf8Of(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += std::to_string(static_cast<unsigned>(c)) + ",";
  return out;
}

// Every getter of the frame's class and its base classes.
std::string Report(const TID3Frame& frame) {
  std::string out = std::string(frame.FrameClass().Name) + " name=" + frame.Name() +
                    " id=" + std::to_string(static_cast<int>(frame.FrameID())) + " frame=" + frame.FrameName() +
                    " index=" + std::to_string(frame.Index()) + " enc=" +
                    std::to_string(static_cast<int>(frame.Encoding())) +
                    " flags=" + std::to_string(frame.Flags().Bits()) +
                    " encryption=" + std::to_string(frame.EncryptionID()) +
                    " group=" + std::to_string(frame.GroupID()) + " size=" + std::to_string(frame.DeclaredSize()) +
                    " datalength=" + std::to_string(frame.DataLength()) +
                    " unpacked=" + std::to_string(frame.UnpackedSize()) + " passed=" + frame.PassedOverReason() +
                    " empty=" + std::to_string(frame.HasNoContent()) +
                    " body=" + std::to_string(frame.BodySize(frame.Encoding())) +
                    " controller=" + std::to_string(frame.Controller() != nullptr) +
                    " collection=" + std::to_string(frame.Collection() != nullptr);
  if (const auto* f = dynamic_cast<const TID3TextFrame*>(&frame)) out += " text=" + f->Text() + "|" + Utf8Of(f->TextW());
  if (const auto* f = dynamic_cast<const TID3NumberFrame*>(&frame)) out += " value=" + std::to_string(f->Value());
  if (const auto* f = dynamic_cast<const TID3TimestampFrame*>(&frame)) out += " time=" + std::to_string(f->Value());
  if (const auto* f = dynamic_cast<const TID3SimpleListFrame*>(&frame)) {
    for (const auto& item : f->List().Items()) out += " item=" + item;
    for (const auto& item : f->ListW().Items()) out += " itemW=" + Utf8Of(item);
  }
  if (const auto* f = dynamic_cast<const TID3BinaryFrame*>(&frame))
    out += " data=" + std::string(f->Data().begin(), f->Data().end());
  if (const auto* f = dynamic_cast<const TID3PictureFrame*>(&frame))
    out += " mime=" + f->MIMEType() + " type=" + std::to_string(static_cast<int>(f->PictureType())) +
           " description=" + f->Description() + "|" + Utf8Of(f->DescriptionW()) + " url=" + f->URL();
  if (const auto* f = dynamic_cast<const TID3ContentFrame*>(&frame))
    out += " language=" + f->Language() + " text=" + f->Text() + "|" + Utf8Of(f->TextW()) +
           " description=" + f->Description() + "|" + Utf8Of(f->DescriptionW());
  if (const auto* f = dynamic_cast<const TID3UserFrame*>(&frame))
    out += " value=" + f->Value() + "|" + Utf8Of(f->ValueW()) + " description=" + f->Description() + "|" +
           Utf8Of(f->DescriptionW());
  return out;
}

Strings ReportAll(const TID3Controller& reader) {
  Strings lines;
  for (std::size_t i = 0; i < reader.Frames().Count(); ++i) lines.push_back(Report(*reader.Frames().FrameAt(i)));
  lines.push_back("components=" + std::to_string(reader.ComponentCount()));
  for (const auto& passed : reader.PassedOverFrames()) lines.push_back("passed " + passed.Name + " " + passed.Reason);
  return lines;
}

// A 2.3 frame with every header field set: all status flags, grouped, with a
// group byte, so a frame that serves again has something to forget.
Bytes FullFrame23(const std::string& id, const Bytes& body) {
  FrameSpec frame;
  frame.id = id;
  frame.body = body;
  frame.status_flags = 0xE0;
  frame.format_flags = 0x20;
  frame.extra = Bytes{0x7F};
  return BuildFrame(3, frame);
}

// A 2.4 frame whose body is only what is given (often nothing at all).
Bytes BareFrame24(const std::string& id, const Bytes& body) {
  FrameSpec frame;
  frame.id = id;
  frame.body = body;
  return BuildFrame(4, frame);
}

Bytes Utf16Text(std::u16string_view text) { return support::TextBody(TextEncoding::Utf16, text); }

struct ReuseCase {
  const char* name;
  Bytes first;   // the frames of tag A (version 2.3)
  Bytes second;  // the frames of tag B (version 2.4)
};

class FrameReuse : public TagReadFixture, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(FrameReuse, AFrameServingAgainReadsAsANewOne) {
  const ReuseCase& c = GetParam();
  controller.SetKeepFrameData(true);
  ReadFrames(3, {c.first});
  std::vector<const TID3Frame*> first_frames;
  for (std::size_t i = 0; i < FrameCount(); ++i) first_frames.push_back(FrameAt(i));
  ASSERT_FALSE(first_frames.empty());
  ReadFrames(4, {c.second});

  TestController fresh;
  fresh.SetKeepFrameData(true);
  platform::TMemoryStream source;
  support::TagSpec spec;
  spec.major_version = 4;
  spec.frames = c.second;
  const Bytes tag = support::BuildTag(spec);
  source.Write(tag.data(), static_cast<std::int64_t>(tag.size()));
  source.SetPosition(0);
  fresh.SetReadEncodingOption(1);
  fresh.ReadTagFrom(source);

  EXPECT_EQ(ReportAll(controller), ReportAll(fresh));
  // The case is about frames that served again.
  bool served_again = false;
  for (std::size_t i = 0; i < FrameCount(); ++i)
    served_again |= std::find(first_frames.begin(), first_frames.end(), FrameAt(i)) != first_frames.end();
  EXPECT_TRUE(served_again);
}

const Bytes kPictureBody = Concat({Bytes{1}, Raw("image/png\0"), Bytes{0x03}, support::EncodeTerminated(TextEncoding::Utf16, u"Front"), Raw("PIXELS")});
const Bytes kLinkedPictureBody = Concat({Bytes{0}, Raw("-->\0"), Bytes{0x04}, Raw("Back\0"), Raw("http://x/b.png")});

INSTANTIATE_TEST_SUITE_P(
    EachReusedClass, FrameReuse,
    ::testing::Values(
        ReuseCase{"Text", FullFrame23("TIT2", Utf16Text(u"Alpha")), BareFrame24("TIT2", {})},
        ReuseCase{"TextOfAnotherID", Concat({FullFrame23("TALB", Utf16Text(u"Album")), FullFrame23("TIT2", Utf16Text(u"Alpha"))}),
                  Concat({BareFrame24("TIT2", Bytes{0}), BareFrame24("TIT2", Bytes{3})})},
        ReuseCase{"Number", FullFrame23("TBPM", Utf16Text(u"120")), BareFrame24("TLEN", {})},
        ReuseCase{"SimpleList", FullFrame23("TPE1", Utf16Text(u"A/B")), BareFrame24("TPE1", Bytes{0})},
        ReuseCase{"ContentTypeList", FullFrame23("TCON", Utf16Text(u"Rock")), BareFrame24("TPE1", {})},
        ReuseCase{"Timestamp", BareFrame24("TDRC", Raw("\0" "2004-05-06T07:08:09")), BareFrame24("TDRC", {})},
        ReuseCase{"Skip", FullFrame23("PRIV", Raw("owner\0data")), BareFrame24("PRIV", {})},
        ReuseCase{"SkipOfUnknownID", FullFrame23("ZZZ9", Raw("raw")), BareFrame24("PRIV", Raw("x"))},
        ReuseCase{"Binary", FullFrame23("MCDI", Raw("table of contents")), BareFrame24("MCDI", {})},
        ReuseCase{"Picture", FullFrame23("APIC", kPictureBody), BareFrame24("APIC", Bytes{0})},
        ReuseCase{"PictureByLink", FullFrame23("APIC", kLinkedPictureBody), BareFrame24("APIC", {})},
        ReuseCase{"Content", FullFrame23("COMM", Concat({Bytes{1}, Raw("eng"), support::EncodeTerminated(TextEncoding::Utf16, u"Note"), support::EncodeText(TextEncoding::Utf16, u"Nice")})),
                  BareFrame24("COMM", Bytes{0})},
        ReuseCase{"User", FullFrame23("TXXX", Concat({Bytes{0}, Raw("MOOD\0"), Raw("calm")})), BareFrame24("TXXX", {})},
        ReuseCase{"UnsynchronisedAndWithDataLength",
                  [] {
                    FrameSpec frame;
                    frame.id = "TIT2";
                    frame.body = Concat({Bytes{0}, Raw("A\xFF" "B")});
                    frame.format_flags = 0x03;
                    frame.extra = support::Syncsafe32(4);
                    frame.unsynchronise = true;
                    return BuildFrame(4, frame);
                  }(),
                  BareFrame24("TIT2", Bytes{0})}),
    [](const ::testing::TestParamInfo<ReuseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace id3_test
