/*
 * Tests that the ten-byte tag header and the extended header are parsed from the controller's tag
 * stream, that a second read resets what the first one found, and that flag setters, Assign, the
 * read state and the version and encoding options raise the expected tag errors. Most tests use
 * HeaderTest, whose constructor starts a tag read so the controller owns a tag stream; Load
 * refills that stream before each ReadSection. The parameterised suites feed byte tables and
 * compare every parsed field and the stream position afterwards. The extended header tests read
 * the header first, because the extended reader follows the tag version the header sets, as the
 * version-2.2 case shows.
 */
#include "id3/tag_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "id3/controller.h"
#include "id3/tag_error.h"
#include "id3/tag_stream.h"
#include "platform/exceptions.h"
#include "support/tag_errors.h"

namespace id3 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using HF = TID3HeaderFlag;
using XF = TID3HeaderExtendedFlag;

using support::TagErrorOf;

// A controller in the reading state whose tag stream holds the given bytes.
class HeaderTest : public testing::Test {
 protected:
  // Starting the read here is what makes TagStream() non-null; before BeginTagRead the controller
  // has no tag stream.
  HeaderTest() { controller_.BeginTagRead(); }
  ~HeaderTest() override {
    // A test may already have ended the read, and EndTagRead on a controller that is not reading
    // raises "Not reading", so the destructor checks first.
    if (controller_.IsReading()) controller_.EndTagRead();
  }

  // The size is cut to 0 before writing so that no tail of an earlier, longer load is left after
  // the new bytes. The final rewind puts ReadSection at the first header byte.
  TID3Stream& Load(const Bytes& bytes) {
    TID3Stream& stream = *controller_.TagStream();
    stream.SetSize(0);
    stream.SetPosition(0);
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream.SetPosition(0);
    return stream;
  }
  // The ten header bytes: "ID3", major, revision, flags and the syncsafe size.
  static Bytes HeaderBytes(std::uint8_t major, std::uint8_t flags, Bytes size = {0, 0, 0, 0}) {
    // The revision byte is always 0 here. The default size is four zero bytes, which decode to 0.
    Bytes bytes = {'I', 'D', '3', major, 0, flags};
    bytes.insert(bytes.end(), size.begin(), size.end());
    return bytes;
  }

  // Each test's header, extended header and tag stream all belong to this one controller.
  TID3Controller controller_;
};

// Majors 0 and 1 map below 2.2, majors 2 to 4 map to their own version, and every major from 5 up
// to 255 maps above 2.4.
TEST(VersionFromMajor, MapsEveryByte) {
  const struct {
    int major;
    TID3Version version;
  } cases[] = {{0, TID3Version::iveLowerThan2_2}, {1, TID3Version::iveLowerThan2_2}, {2, TID3Version::ive2_2},
               {3, TID3Version::ive2_3},          {4, TID3Version::ive2_4},          {5, TID3Version::iveHigherThan2_4},
               {255, TID3Version::iveHigherThan2_4}};
  // The cases hold int, so the cast back to a byte is needed for the call.
  for (const auto& c : cases)
    EXPECT_EQ(VersionFromMajor(static_cast<std::uint8_t>(c.major)), c.version) << c.major;
}

// ---------------------------------------------------------------- header

struct HeaderCase {
  // Used as the generated test name.
  const char* name;
  Bytes bytes;
  // When this is false, every other field is expected to be zero.
  bool has_tag;
  // These are bits of Flags().Bits(), not of the header's flag byte.
  std::uint8_t major, revision, flags;  // flags as set bits
  // The decoded syncsafe size.
  std::uint32_t size;
};

class HeaderReadTest : public HeaderTest, public testing::WithParamInterface<HeaderCase> {};

// Every case, including the empty and nine-byte streams and the non-ID3 markers, expects the
// position at 10 and no read window left open.
TEST_P(HeaderReadTest, ParsesTheTenBytes) {
  const HeaderCase& c = GetParam();
  TID3Stream& stream = Load(c.bytes);
  TID3Header& header = controller_.Header();
  header.ReadSection();
  EXPECT_EQ(header.HasTag(), c.has_tag);
  EXPECT_EQ(header.MajorVersion(), c.major);
  EXPECT_EQ(header.RevisionNumber(), c.revision);
  EXPECT_EQ(header.Flags().Bits(), c.flags);
  EXPECT_EQ(header.Size(), c.size);
  EXPECT_EQ(stream.Pos(), 10);
  EXPECT_FALSE(stream.ReadWindowOpen());
}

constexpr std::uint8_t kUnsync = 1 << 0, kExtended = 1 << 1, kExperimental = 1 << 2, kFooter = 1 << 3;

// Sizes are syncsafe, 7 bits per byte with the most significant byte first. For example, {0,0,2,1}
// is 2*128+1 = 257, and four 0x7F bytes give 2^28-1 = 268435455. The top bit of each byte is
// ignored, so four 0x80 bytes give 0. Only upper-case "ID3" counts as a tag, and nine bytes are
// not enough. Majors 1 and 5 are still read as tags.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderReadTest,
    testing::Values(
        HeaderCase{"Version23", {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1}, true, 3, 0, 0, 257},
        HeaderCase{"Revision", {'I', 'D', '3', 4, 7, 0, 0, 0, 0, 9}, true, 4, 7, 0, 9},
        HeaderCase{"LowerCaseId3", {'i', 'd', '3', 3, 0, 0, 0, 0, 2, 1}, false, 0, 0, 0, 0},
        HeaderCase{"Id3v1Marker", {'T', 'A', 'G', 3, 0, 0, 0, 0, 2, 1}, false, 0, 0, 0, 0},
        HeaderCase{"NineBytes", {'I', 'D', '3', 3, 0, 0, 0, 0, 2}, false, 0, 0, 0, 0},
        HeaderCase{"Empty", {}, false, 0, 0, 0, 0},
        HeaderCase{"Version22IgnoresExtendedBit", {'I', 'D', '3', 2, 0, 0x40, 0, 0, 0, 0}, true, 2, 0, 0, 0},
        HeaderCase{"Version23ExtendedBit", {'I', 'D', '3', 3, 0, 0x40, 0, 0, 0, 0}, true, 3, 0, kExtended, 0},
        HeaderCase{"Version24ExtendedBit", {'I', 'D', '3', 4, 0, 0x40, 0, 0, 0, 0}, true, 4, 0, kExtended, 0},
        HeaderCase{"AllFlags", {'I', 'D', '3', 4, 0, 0xF0, 0, 0, 0, 0}, true, 4, 0,
                   kUnsync | kExtended | kExperimental | kFooter, 0},
        HeaderCase{"LowFlagBitsIgnored", {'I', 'D', '3', 4, 0, 0x0F, 0, 0, 0, 0}, true, 4, 0, 0, 0},
        HeaderCase{"Version22OtherFlags", {'I', 'D', '3', 2, 0, 0xF0, 0, 0, 0, 0}, true, 2, 0,
                   kUnsync | kExperimental | kFooter, 0},
        HeaderCase{"LargestSize", {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, true, 3, 0, 0, 268435455},
        HeaderCase{"SizeTopBitsIgnored", {'I', 'D', '3', 3, 0, 0, 0x80, 0x80, 0x80, 0x80}, true, 3, 0, 0, 0},
        HeaderCase{"Version5", {'I', 'D', '3', 5, 0, 0x40, 0, 0, 0, 1}, true, 5, 0, kExtended, 1},
        HeaderCase{"Version1", {'I', 'D', '3', 1, 0, 0, 0, 0, 0, 1}, true, 1, 0, 0, 1}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// The same controller reads three headers in turn, and its Version() follows the major of the
// latest one each time.
TEST_F(HeaderTest, ControllerVersionFollowsTheHeader) {
  const struct {
    std::uint8_t major;
    TID3Version version;
  } cases[] = {{5, TID3Version::iveHigherThan2_4}, {1, TID3Version::iveLowerThan2_2}, {3, TID3Version::ive2_3}};
  for (const auto& c : cases) {
    Load(HeaderBytes(c.major, 0));
    controller_.Header().ReadSection();
    EXPECT_TRUE(controller_.Header().HasTag());
    EXPECT_EQ(controller_.Version(), c.version);
  }
}

// The size bytes {0,0,1,0} give 1*128 = 128. The second read finds no tag, and every field goes
// back to zero instead of keeping the first tag's values.
TEST_F(HeaderTest, ReadingAgainResetsEverything) {
  Load(HeaderBytes(4, 0xF0, {0, 0, 1, 0}));
  controller_.Header().ReadSection();
  ASSERT_EQ(controller_.Header().Size(), 128u);
  Load({'T', 'A', 'G', 4, 1, 0xF0, 0, 0, 1, 0});
  controller_.Header().ReadSection();
  EXPECT_FALSE(controller_.Header().HasTag());
  EXPECT_EQ(controller_.Header().MajorVersion(), 0);
  EXPECT_EQ(controller_.Header().RevisionNumber(), 0);
  EXPECT_TRUE(controller_.Header().Flags().Empty());
  EXPECT_EQ(controller_.Header().Size(), 0u);
}

// The header is read from wherever the stream stands rather than from 0: it starts at 2 and ends
// at 2+10 = 12.
TEST_F(HeaderTest, HeaderReadsAtTheStreamPosition) {
  Bytes bytes = {0xAA, 0xBB};
  const Bytes header = HeaderBytes(3, 0x80, {0, 0, 0, 5});
  bytes.insert(bytes.end(), header.begin(), header.end());
  TID3Stream& stream = Load(bytes);
  stream.SetPosition(2);
  controller_.Header().ReadSection();
  EXPECT_TRUE(controller_.Header().HasTag());
  EXPECT_TRUE(controller_.Header().Flags().Contains(HF::hfUnsynchronisation));
  EXPECT_EQ(controller_.Header().Size(), 5u);
  EXPECT_EQ(stream.Pos(), 12);
}

// A read window that is already open makes ReadSection raise. The window keeps its size of 3
// because the header reader does not close it.
TEST_F(HeaderTest, OpenWindowIsLeftToItsOwner) {
  TID3Stream& stream = Load(HeaderBytes(3, 0));
  stream.OpenReadWindow(3);
  EXPECT_EQ(TagErrorOf([&] { controller_.Header().ReadSection(); }), "Already reading/writing frame");
  EXPECT_TRUE(stream.ReadWindowOpen());
  EXPECT_EQ(stream.WindowSize(), 3u);
}

// A header of either kind that was built without a controller raises on ReadSection.
TEST(Header, WithoutControllerRaises) {
  TID3Header header(nullptr);
  EXPECT_EQ(TagErrorOf([&] { header.ReadSection(); }), "No controller specified");
  TID3ExtendedHeader extended(nullptr);
  EXPECT_EQ(TagErrorOf([&] { extended.ReadSection(); }), "No controller specified");
}

// Setting the footer flag is refused, and the flags set before it stay unchanged. Once the
// controller has a name, the message is prefixed with that name and ": ".
TEST(Header, FooterFlagIsRefusedWithTheControllerName) {
  TID3Controller controller;
  TID3Header& header = controller.Header();
  header.SetFlags({HF::hfUnsynchronisation, HF::hfExperimentalIndicator});
  EXPECT_EQ(header.Flags(), (TID3HeaderFlags{HF::hfUnsynchronisation, HF::hfExperimentalIndicator}));
  EXPECT_EQ(TagErrorOf([&] { header.SetFlags({HF::hfFooterPresent}); }), "Controller does not support footer");
  controller.SetName("Tag");
  EXPECT_EQ(TagErrorOf([&] { header.SetFlags({HF::hfFooterPresent}); }),
            "Tag: Controller does not support footer");
  EXPECT_EQ(header.Flags(), (TID3HeaderFlags{HF::hfUnsynchronisation, HF::hfExperimentalIndicator}));
}

// Assign copies HasTag, the major, the size and the flags, and the target controller's version
// follows. Assign(nullptr) resets the header to its empty state.
TEST_F(HeaderTest, AssignCopiesHeaderFieldsAndResetsFromNothing) {
  Load(HeaderBytes(4, 0x80, {0, 0, 0, 7}));
  controller_.Header().ReadSection();
  TID3Controller other;
  other.Header().Assign(&controller_.Header());
  EXPECT_TRUE(other.Header().HasTag());
  EXPECT_EQ(other.Header().MajorVersion(), 4);
  EXPECT_EQ(other.Header().Size(), 7u);
  EXPECT_EQ(other.Header().Flags(), TID3HeaderFlags{HF::hfUnsynchronisation});
  EXPECT_EQ(other.Version(), TID3Version::ive2_4);

  other.Header().Assign(nullptr);
  EXPECT_FALSE(other.Header().HasTag());
  EXPECT_EQ(other.Header().Size(), 0u);

  // Assigning the other section type raises a platform EComponentError rather than a tag error, so
  // the test catches that type itself.
  try {
    other.Header().Assign(&controller_.ExtendedHeader());
    ADD_FAILURE() << "no error";
  } catch (const platform::EComponentError& error) {
    EXPECT_STREQ(error.what(), "Cannot assign a TID3ExtendedHeader to a TID3Header");
  }
}

// ---------------------------------------------------------------- extended header

struct ExtendedCase {
  const char* name;
  std::uint8_t major;
  // The bytes that follow the ten-byte header.
  Bytes body;  // the tag body, which starts with the extended header
  // Bits of Flags().Bits(), using the k* constants below.
  std::uint8_t flags;
  std::uint32_t padding, crc;
  // The test adds the 10 header bytes before comparing with Pos().
  std::int64_t end;  // position in the body afterwards
};

class ExtendedHeaderReadTest : public HeaderTest, public testing::WithParamInterface<ExtendedCase> {};

// Header flag byte 0x40 marks an extended header. ReadSection on the header comes first, so the
// extended reader knows the tag version.
TEST_P(ExtendedHeaderReadTest, ReadsByTheTagVersion) {
  const ExtendedCase& c = GetParam();
  Bytes bytes = HeaderBytes(c.major, 0x40);
  bytes.insert(bytes.end(), c.body.begin(), c.body.end());
  TID3Stream& stream = Load(bytes);
  controller_.Header().ReadSection();
  TID3ExtendedHeader& extended = controller_.ExtendedHeader();
  extended.ReadSection();
  EXPECT_EQ(extended.Flags().Bits(), c.flags);
  EXPECT_EQ(extended.SizeOfPadding(), c.padding);
  EXPECT_EQ(extended.TotalFrameCRC(), c.crc);
  EXPECT_EQ(stream.Pos(), 10 + c.end);
  EXPECT_FALSE(stream.ReadWindowOpen());
}

// In version 2.4 the flag byte 0x40 is the update flag, 0x20 the CRC flag and 0x10 the
// restrictions flag. In version 2.3 only the top bit of the first flag byte counts as CRC; 0x7F
// 0xFF gives no flags.
constexpr std::uint8_t kUpdate = 1 << 0, kCrc = 1 << 1, kRestrictions = 1 << 2;

// A version-2.3 trace, V23WithCrc: the size is 10, flags 0x80 give kCrc, padding {0,0,1,0} is 256
// and CRC {0,0,1,2} is 258, so the reader ends at 4+10 = 14. In version 2.4 the size includes its
// own four bytes, so a size of 12 ends at 12. V24Crc's five-byte syncsafe CRC {0,0,0,2,3} is
// 2*128+3 = 259. A size below 6 reads nothing after the size.
INSTANTIATE_TEST_SUITE_P(
    ExtendedHeaders, ExtendedHeaderReadTest,
    testing::Values(
        ExtendedCase{"V23WithCrc", 3, {0, 0, 0, 0x0A, 0x80, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0xEE}, kCrc, 256, 258, 14},
        ExtendedCase{"V23WithoutCrc", 3, {0, 0, 0, 6, 0x7F, 0xFF, 0, 0, 0, 0x10, 0, 0, 0, 1}, 0, 16, 0, 10},
        // Trailing bytes the size covers are skipped.
        ExtendedCase{"V23SkipsUndescribedBytes", 3, {0, 0, 0, 8, 0, 0, 0, 0, 0, 3, 9, 9, 0xEE}, 0, 3, 0, 12},
        // A size shorter than what was read takes the position back.
        ExtendedCase{"V23ShortSizeGoesBack", 3, {0, 0, 0, 2, 0x80, 0, 0, 0, 1, 0, 0, 0, 1, 2}, kCrc, 256, 258, 6},
        ExtendedCase{"V24NoFlags", 4, {0, 0, 0, 6, 1, 0, 0xEE}, 0, 0, 0, 6},
        ExtendedCase{"V24SizeBelowSixReadsNothingMore", 4, {0, 0, 0, 4, 1, 0x20, 5, 0, 0, 0, 0, 1}, 0, 0, 0, 4},
        ExtendedCase{"V24Crc", 4, {0, 0, 0, 0x0C, 1, 0x20, 5, 0, 0, 0, 2, 3, 0xEE}, kCrc, 0, 259, 12},
        ExtendedCase{"V24CrcTopBitsLost", 4, {0, 0, 0, 0x0C, 1, 0x20, 5, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}, kCrc, 0,
                     0xFFFFFFFFu, 12},
        ExtendedCase{"V24AllFlags", 4, {0, 0, 0, 0x0F, 1, 0x70, 0, 5, 0, 0, 0, 2, 3, 1, 0xAE, 0xEE},
                     kUpdate | kCrc | kRestrictions, 0, 259, 15},
        ExtendedCase{"V24OtherFlagBitsIgnored", 4, {0, 0, 0, 6, 1, 0x8F}, 0, 0, 0, 6},
        ExtendedCase{"V22ReadsNothing", 2, {0, 0, 0, 6, 1, 0x20}, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<ExtendedCase>& info) { return std::string(info.param.name); });

// An extended header that the end of the tag body cuts inside an integer: the
// integer's missing bytes count as zero, the fields after it read as zero, and
// nothing is left for the frames.
TEST_F(HeaderTest, ExtendedHeaderCutShortCountsMissingBytesAsZero) {
  // Each case cuts the body inside one integer. The restrictions field shows whether a
  // restrictions byte was read or the value was left from the earlier tag.
  const struct {
    const char* name;
    std::uint8_t major;
    Bytes body;
    std::uint8_t flags;
    std::uint32_t padding, crc;
    // An expected 3 means the field is untouched. An expected 0 means a restrictions byte was read
    // as zero.
    std::uint8_t restrictions;  // the tag-size restriction, as a witness of the byte
  } cases[] = {
      {"V23InsideTheSize", 3, {0, 0, 1}, 0, 0, 0, 3},
      {"V23InsideThePadding", 3, {0, 0, 0, 0x0A, 0x80, 0, 0, 1}, kCrc, 0x00010000, 0, 3},
      {"V23InsideTheCrc", 3, {0, 0, 0, 0x0A, 0x80, 0, 0, 0, 1, 0, 0, 2}, kCrc, 256, 0x00020000, 3},
      {"V24InsideTheSize", 4, {0, 0, 0x7F}, 0, 0, 0, 3},
      {"V24InsideTheCrcBeforeRestrictions", 4, {0, 0, 0, 0x0F, 1, 0x30, 5, 0, 0, 1}, kCrc | kRestrictions, 0,
       1u << 14, 0},
  };
  // SCOPED_TRACE names the failing case, because all the cases share one controller.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TID3ExtendedHeader& extended = controller_.ExtendedHeader();
    // A first tag sets every restriction field to 3.
    Bytes earlier = HeaderBytes(4, 0x40);
    // Size 8, one flag byte, flag 0x10 for restrictions, data length 1 and restriction byte 0xFF.
    // Its top two bits give the tag-size value of 3.
    for (std::uint8_t b : {0, 0, 0, 8, 1, 0x10, 1, 0xFF}) earlier.push_back(b);
    Load(earlier);
    controller_.Header().ReadSection();
    extended.ReadSection();
    ASSERT_EQ(extended.TagSizeRestriction(), 3);

    Bytes bytes = HeaderBytes(c.major, 0x40);
    bytes.insert(bytes.end(), c.body.begin(), c.body.end());
    TID3Stream& stream = Load(bytes);
    controller_.Header().ReadSection();
    // Traces: V23InsideThePadding reads padding bytes {0,0,1} plus one missing zero, giving
    // 0x00010000. V24InsideTheCrcBeforeRestrictions reads CRC bytes {0,0,1} plus two missing zeros
    // as syncsafe, giving 1*128^2 = 1<<14, and its restrictions byte reads as zero.
    extended.ReadSection();
    EXPECT_EQ(extended.Flags().Bits(), c.flags);
    EXPECT_EQ(extended.SizeOfPadding(), c.padding);
    EXPECT_EQ(extended.TotalFrameCRC(), c.crc);
    EXPECT_EQ(extended.TagSizeRestriction(), c.restrictions);
    EXPECT_EQ(extended.ImageSizeRestriction(), c.restrictions);
    // The reader has reached or passed the end of the loaded bytes, so no frame bytes are left.
    EXPECT_LE(stream.BytesLeftInStream(), 0);
    EXPECT_FALSE(stream.ReadWindowOpen());
  }
}

TEST_F(HeaderTest, Version24RestrictionsAreSplitIntoTheirFields) {
  Bytes bytes = HeaderBytes(4, 0x40);
  // size 8, one flag byte, restrictions only: length 1, then 10 1 01 1 10.
  const Bytes body = {0, 0, 0, 8, 1, 0x10, 1, 0xAE};
  bytes.insert(bytes.end(), body.begin(), body.end());
  Load(bytes);
  controller_.Header().ReadSection();
  TID3ExtendedHeader& extended = controller_.ExtendedHeader();
  // The restriction byte is split from its top bit down into fields of 2, 1, 2, 1 and 2 bits.
  extended.ReadSection();
  EXPECT_EQ(extended.Flags(), TID3HeaderExtendedFlags{XF::hefTagRestrictions});
  EXPECT_EQ(extended.TagSizeRestriction(), 2);
  EXPECT_EQ(extended.TextEncodingRestriction(), 1);
  EXPECT_EQ(extended.TextFieldSizeRestriction(), 1);
  EXPECT_EQ(extended.ImageEncodingRestriction(), 1);
  EXPECT_EQ(extended.ImageSizeRestriction(), 2);

  // A reset leaves the restrictions as they are.
  extended.ResetSection();
  // ResetSection clears only the flags, so the restriction values from the last read stay until
  // another restrictions byte is read.
  EXPECT_TRUE(extended.Flags().Empty());
  EXPECT_EQ(extended.TagSizeRestriction(), 2);
}

// The CRC flag is refused with the named prefix, and the flags set before it stay unchanged.
TEST(ExtendedHeader, CrcFlagIsRefusedAndAssignCopiesItsFields) {
  TID3Controller controller;
  controller.SetName("Tag");
  TID3ExtendedHeader& extended = controller.ExtendedHeader();
  extended.SetFlags({XF::hefTagIsAnUpdate, XF::hefTagRestrictions});
  EXPECT_EQ(TagErrorOf([&] { extended.SetFlags({XF::hefCRCDataPresent}); }),
            "Tag: Controller does not support CRC");
  EXPECT_EQ(extended.Flags(), (TID3HeaderExtendedFlags{XF::hefTagIsAnUpdate, XF::hefTagRestrictions}));

  // The CRC value can be set directly even though the CRC flag cannot be.
  extended.SetTotalFrameCRC(77);
  TID3Controller other;
  // Assign copies the CRC value and the flags. Assign(nullptr) then zeroes both.
  other.ExtendedHeader().Assign(&extended);
  EXPECT_EQ(other.ExtendedHeader().TotalFrameCRC(), 77u);
  EXPECT_EQ(other.ExtendedHeader().Flags(), extended.Flags());
  other.ExtendedHeader().Assign(nullptr);
  EXPECT_EQ(other.ExtendedHeader().TotalFrameCRC(), 0u);
  EXPECT_TRUE(other.ExtendedHeader().Flags().Empty());
}

// ---------------------------------------------------------------- controller

TEST(Controller, ReadingStateOwnsTheTagStream) {
  // A fresh controller has no tag stream, and both CurrentStream and EndTagRead raise "Not
  // reading".
  TID3Controller controller;
  EXPECT_EQ(controller.TagStream(), nullptr);
  EXPECT_EQ(TagErrorOf([&] { controller.CurrentStream(); }), "Not reading");
  EXPECT_EQ(TagErrorOf([&] { controller.EndTagRead(); }), "Not reading");

  controller.BeginTagRead();
  ASSERT_NE(controller.TagStream(), nullptr);
  EXPECT_TRUE(controller.IsReading());
  EXPECT_EQ(&controller.CurrentStream(), controller.TagStream());
  // A second BeginTagRead is refused while a read is in progress.
  EXPECT_EQ(TagErrorOf([&] { controller.BeginTagRead(); }), "Already reading or writing");

  controller.EndTagRead();
  EXPECT_FALSE(controller.IsReading());
  EXPECT_EQ(controller.TagStream(), nullptr);
  // After EndTagRead the stream is gone again and the controller is not active.
  EXPECT_FALSE(controller.Active());
}

// Errors raised by the controller itself also carry the name prefix.
TEST(Controller, MessagesCarryTheComponentName) {
  TID3Controller controller;
  controller.SetName("ID3v2");
  EXPECT_EQ(TagErrorOf([&] { controller.EndTagRead(); }), "ID3v2: Not reading");
}

// Option 0 follows the header's major, clamped into the 2.2 to 2.4 range, so major 1 gives 2.2 and
// major 9 gives 2.4. Options 1, 2 and 3 force 2.2, 2.3 and 2.4 whatever the header says. Option 4
// is refused.
TEST(Controller, ReadVersionInEffectByOption) {
  const struct {
    std::uint8_t option, major;
    TID3Version version;
  } cases[] = {
      {0, 1, TID3Version::ive2_2}, {0, 2, TID3Version::ive2_2}, {0, 3, TID3Version::ive2_3},
      {0, 4, TID3Version::ive2_4}, {0, 9, TID3Version::ive2_4}, {1, 4, TID3Version::ive2_2},
      {2, 4, TID3Version::ive2_3}, {3, 2, TID3Version::ive2_4},
  };
  for (const auto& c : cases) {
    TID3Controller controller;
    controller.BeginTagRead();
    const Bytes header = {'I', 'D', '3', c.major, 0, 0, 0, 0, 0, 0};
    // The header is written straight into the stream, because this controller does not belong to
    // the fixture.
    controller.TagStream()->WriteBuffer(header.data(), 10);
    controller.TagStream()->SetPosition(0);
    controller.Header().ReadSection();
    // The option is set after the header is read and still takes effect, so the version in effect
    // is worked out each time it is asked for.
    controller.SetReadVersionOption(c.option);
    EXPECT_EQ(controller.ReadVersionInEffect(), c.version) << int{c.option} << "/" << int{c.major};
    controller.EndTagRead();
  }
  TID3Controller controller;
  controller.SetReadVersionOption(4);
  // Option 4 raises even on a controller that never read a tag.
  EXPECT_EQ(TagErrorOf([&] { controller.ReadVersionInEffect(); }), "Unknown version");
}

// With version options 0 or 3, every encoding option from 0 to 4 is accepted in both directions.
// With options 1 or 2, encodings 3 and 4 are refused, and each direction is checked only against
// its own version option.
TEST(Controller, EncodingOptionsAreCheckedAgainstTheVersionOption) {
  TID3Controller controller;
  for (std::uint8_t version : {0, 3}) {
    controller.SetReadVersionOption(version);
    controller.SetWriteVersionOption(version);
    for (std::uint8_t encoding = 0; encoding <= 4; ++encoding) {
      controller.SetReadEncodingOption(encoding);
      controller.SetWriteEncodingOption(encoding);
      EXPECT_EQ(controller.ReadEncodingOption(), encoding);
      EXPECT_EQ(controller.WriteEncodingOption(), encoding);
    }
  }
  for (std::uint8_t version : {1, 2}) {
    controller.SetReadEncodingOption(0);
    controller.SetReadVersionOption(version);
    controller.SetWriteVersionOption(0);
    controller.SetReadEncodingOption(2);
    for (std::uint8_t encoding : {3, 4}) {
      EXPECT_EQ(TagErrorOf([&] { controller.SetReadEncodingOption(encoding); }),
                "Encoding not supported in this version");
      // The write version option is 0 at this point, so 3 and 4 are accepted for writing.
      controller.SetWriteEncodingOption(encoding);  // the write direction has its own version option
    }
    // A refused value leaves the earlier option, 2, in place.
    EXPECT_EQ(controller.ReadEncodingOption(), 2);
    controller.SetWriteVersionOption(version);
    controller.SetWriteEncodingOption(1);
    EXPECT_EQ(TagErrorOf([&] { controller.SetWriteEncodingOption(3); }),
              "Encoding not supported in this version");
    // The refused 3 leaves the write option at 1.
    EXPECT_EQ(controller.WriteEncodingOption(), 1);
  }
}

}  // namespace
}  // namespace id3
