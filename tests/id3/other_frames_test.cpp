// The bodies of the frames that are neither text nor raw bytes: pictures,
// comments, objects, ownership, counters, popularity, user texts, terms of
// use, links and audio encryption.
#include "id3/other_frames.h"

#include <gtest/gtest.h>

#include <string>

#include "id3/tag_error.h"
#include "id3/text_frames.h"
#include "platform/date_time.h"
#include "tag_read_fixture.h"

namespace id3_test {
namespace {

using namespace id3;
using support::BuildFrame;
using support::Bytes;
using support::Concat;
using support::EncodeTerminated;
using support::Filled;
using support::FrameSpec;
using support::Raw;
using support::TextEncoding;
using support::TextFrame;

// Wraps an id and a body into a FrameSpec and leaves its other fields at their defaults, so tests
// can hand BuildFrame any body, including bodies that end early or break the frame's layout.
FrameSpec Frame(std::string id, Bytes body) {
  FrameSpec spec;
  spec.id = std::move(id);
  spec.body = std::move(body);
  return spec;
}

// Fills the bytes with i*7 kept to its low eight bits (i = 37 gives 259, stored as 3), so the data
// has no long runs and a lost, extra or shifted byte shows when it is compared with a fresh
// Picture(size).
Bytes Picture(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

using OtherFramesTest = TagReadFixture;

// --------------------------------------------------------------- pictures

TEST_F(OtherFramesTest, PictureHasTypeDescriptionAndData) {
  // Body: encoding byte 0, the MIME type ended by a zero byte, picture type 0x03, a
  // zero-terminated description, then 1000 bytes of data that take the rest of the body.
  ReadBody(3, "APIC", Concat({Bytes{0}, Raw("image/jpeg\0"), Bytes{0x03}, Raw("Cover\0"), Picture(1000)}));
  auto& picture = FrameAs<TID3PictureFrame>(0);
  EXPECT_EQ(picture.MIMEType(), "image/jpeg");
  EXPECT_EQ(picture.PictureType(), TID3PictureType::ptCoverFront);
  EXPECT_EQ(picture.Description(), "Cover");
  EXPECT_EQ(picture.Data(), Picture(1000));
  // With a real MIME type the link stays empty; only the "-->" type in the link test turns the
  // tail of the body into URL.
  EXPECT_EQ(picture.URL(), "");
}

TEST_F(OtherFramesTest, PictureDescriptionInUtf16) {
  // Encoding 1 is UTF-16, so the description ends at a UTF-16 terminator while the MIME type
  // before it stays single zero-terminated bytes; picture type 20 is expected as the publisher
  // logotype.
  ReadBody(4, "APIC",
           Concat({Bytes{1}, Raw("image/png\0"), Bytes{20}, EncodeTerminated(TextEncoding::Utf16, u"Logo"),
                   Bytes{0x89, 'P', 'N', 'G'}}));
  auto& picture = FrameAs<TID3PictureFrame>(0);
  EXPECT_EQ(picture.PictureType(), TID3PictureType::ptPublisherLogotype);
  EXPECT_EQ(picture.Description(), "Logo");
  EXPECT_EQ(picture.DescriptionW(), u"Logo");
  EXPECT_EQ(picture.Data(), (Bytes{0x89, 'P', 'N', 'G'}));
}

TEST_F(OtherFramesTest, PictureTypeAbove20IsOther) {
  // Type byte 0x30 is 48, above the largest type 20, and is expected as ptOther; the empty
  // description "\0" still lets the two data bytes be found after it.
  ReadBody(3, "APIC", Concat({Bytes{0}, Raw("image/jpeg\0"), Bytes{0x30}, Raw("\0"), Bytes{1, 2}}));
  EXPECT_EQ(FrameAs<TID3PictureFrame>(0).PictureType(), TID3PictureType::ptOther);
  EXPECT_EQ(FrameAs<TID3PictureFrame>(0).Data(), (Bytes{1, 2}));
}

TEST_F(OtherFramesTest, PictureGivenByALink) {
  // With a MIME type of "-->" the bytes after the description become URL, without terminator, and
  // DataSize stays 0.
  ReadBody(3, "APIC", Concat({Bytes{0}, Raw("-->\0"), Bytes{3}, Raw("Cover\0"), Raw("http://x/c.jpg")}));
  auto& picture = FrameAs<TID3PictureFrame>(0);
  EXPECT_EQ(picture.MIMEType(), "-->");
  EXPECT_EQ(picture.URL(), "http://x/c.jpg");
  EXPECT_EQ(picture.DataSize(), 0u);
}

TEST_F(OtherFramesTest, PictureBodyEndingAfterTheMimeTypeKeepsTheRestEmpty) {
  // The body stops right after the MIME type's zero byte; type, description and data are expected
  // to keep their empty values instead of the read failing.
  ReadBody(3, "APIC", Concat({Bytes{0}, Raw("image/jpeg\0")}));
  auto& picture = FrameAs<TID3PictureFrame>(0);
  EXPECT_EQ(picture.MIMEType(), "image/jpeg");
  EXPECT_EQ(picture.PictureType(), TID3PictureType::ptOther);
  EXPECT_EQ(picture.Description(), "");
  EXPECT_EQ(picture.DataSize(), 0u);
}

TEST_F(OtherFramesTest, Version22PictureHasAFixedThreeCharacterFormat) {
  // In a version 2 tag the frame is "PIC", with a three-byte format and no terminator, and is
  // expected under the name APIC; the TT2 frame after the two pictures checks that each picture
  // body's end was found.
  ReadFrames(2, {BuildFrame(2, Frame("PIC", Concat({Bytes{0}, Raw("JPG"), Bytes{3}, Raw("Front\0"), Picture(50)}))),
                 BuildFrame(2, Frame("PIC", Concat({Bytes{0}, Raw("-->"), Bytes{4}, Raw("\0"), Raw("http://b")}))),
                 BuildFrame(2, Frame("TT2", Concat({Bytes{0}, Raw("Title")})))});
  ASSERT_EQ(FrameCount(), 3u);
  auto& picture = FrameAs<TID3PictureFrame>(0);
  EXPECT_EQ(picture.FrameName(), "APIC");
  EXPECT_EQ(picture.MIMEType(), "JPG");
  EXPECT_EQ(picture.PictureType(), TID3PictureType::ptCoverFront);
  EXPECT_EQ(picture.Description(), "Front");
  EXPECT_EQ(picture.Data(), Picture(50));
  auto& link = FrameAs<TID3PictureFrame>(1);
  EXPECT_EQ(link.MIMEType(), "-->");
  EXPECT_EQ(link.PictureType(), TID3PictureType::ptCoverBack);
  EXPECT_EQ(link.URL(), "http://b");
  EXPECT_EQ(FrameAs<TID3TextFrame>(2).Text(), "Title");
}

TEST_F(OtherFramesTest, Version22PictureShorterThanItsFormat) {
  // Only two format bytes: MIMEType takes the two that are there and the data stays empty.
  ReadFrames(2, {BuildFrame(2, Frame("PIC", Concat({Bytes{0}, Raw("JP")})))});
  auto& picture = FrameAs<TID3PictureFrame>(0);
  EXPECT_EQ(picture.MIMEType(), "JP");
  EXPECT_EQ(picture.DataSize(), 0u);
}

// ---------------------------------------------- comments and similar texts

TEST_F(OtherFramesTest, CommentHasLanguageDescriptionAndText) {
  // Comment body: encoding, three language bytes without terminator, a zero-terminated description
  // (here empty), then the text to the end of the body.
  ReadBody(3, "COMM", Concat({Bytes{0}, Raw("eng"), Raw("\0"), Raw("Nice")}));
  auto& comment = FrameAs<TID3ContentFrame>(0);
  EXPECT_EQ(comment.FrameID(), TID3FrameID::fiComment);
  EXPECT_EQ(comment.Language(), "eng");
  EXPECT_EQ(comment.Description(), "");
  EXPECT_EQ(comment.Text(), "Nice");
}

TEST_F(OtherFramesTest, LyricsInUtf16AndAShortLanguage) {
  // The lyrics description is UTF-16 with a terminator and the text after it has none; the second
  // body ends after just two language bytes, "en".
  ReadFrames(3, {BuildFrame(3, Frame("USLT", Concat({Bytes{1}, Raw("deu"), EncodeTerminated(TextEncoding::Utf16, u"Lied"),
                                                     support::EncodeText(TextEncoding::Utf16, u"La la")}))),
                 BuildFrame(3, Frame("COMM", Concat({Bytes{0}, Raw("en")})))});
  auto& lyrics = FrameAs<TID3ContentFrame>(0);
  EXPECT_EQ(lyrics.FrameID(), TID3FrameID::fiUnsyncedLyrics);
  EXPECT_EQ(lyrics.Language(), "deu");
  EXPECT_EQ(lyrics.Description(), "Lied");
  EXPECT_EQ(lyrics.Text(), "La la");
  EXPECT_EQ(lyrics.TextW(), u"La la");
  auto& comment = FrameAs<TID3ContentFrame>(1);
  // A language shorter than three bytes is expected as empty rather than kept as "en", and there
  // is no text.
  EXPECT_EQ(comment.Language(), "");
  EXPECT_EQ(comment.Text(), "");
}

TEST_F(OtherFramesTest, TermsOfUseHaveLanguageAndText) {
  // Terms of use hold the encoding, three language bytes and the text to the end, with no
  // description in between.
  ReadBody(3, "USER", Concat({Bytes{0}, Raw("eng"), Raw("Use freely")}));
  auto& terms = FrameAs<TID3TermsOfUseFrame>(0);
  EXPECT_EQ(terms.Language(), "eng");
  EXPECT_EQ(terms.Text(), "Use freely");
}

TEST_F(OtherFramesTest, UserTextHasDescriptionThenValue) {
  // The second body ends right after the description's zero byte, so its value is expected to be
  // empty.
  ReadFrames(3, {BuildFrame(3, Frame("TXXX", Concat({Bytes{0}, Raw("MOOD\0"), Raw("calm")}))),
                 BuildFrame(3, Frame("TXXX", Concat({Bytes{0}, Raw("ONLY\0")})))});
  auto& mood = FrameAs<TID3UserFrame>(0);
  EXPECT_EQ(mood.Description(), "MOOD");
  EXPECT_EQ(mood.Value(), "calm");
  auto& only = FrameAs<TID3UserFrame>(1);
  EXPECT_EQ(only.Description(), "ONLY");
  EXPECT_EQ(only.Value(), "");
  // The second frame with the id TXXX is expected to be named "TXXX2".
  EXPECT_EQ(only.Name(), "TXXX2");
}

TEST_F(OtherFramesTest, GeneralObjectHasMimeTypeFileNameDescriptionAndData) {
  // Three zero-terminated strings (MIME type, file name, description) come before the data, which
  // runs to the end.
  ReadBody(3, "GEOB", Concat({Bytes{0}, Raw("text/plain\0"), Raw("notes.txt\0"), Raw("Notes\0"), Raw("hello")}));
  auto& object = FrameAs<TID3GeneralObjFrame>(0);
  EXPECT_EQ(object.MIMEType(), "text/plain");
  EXPECT_EQ(object.FileName(), "notes.txt");
  EXPECT_EQ(object.ContentDescription(), "Notes");
  EXPECT_EQ(object.Data(), Raw("hello"));
}

// ------------------------------------------------- ownership and counters

TEST_F(OtherFramesTest, OwnershipHasPriceDateAndSeller) {
  // The price ends at a zero byte, the date is eight digits YYYYMMDD with no terminator, and the
  // seller runs to the end; "20040506" must equal 6 May 2004 as built by TryEncodeDate.
  ReadBody(3, "OWNE", Concat({Bytes{0}, Raw("USD1.00\0"), Raw("20040506"), Raw("Shop")}));
  auto& owner = FrameAs<TID3OwnershipFrame>(0);
  platform::TDateTime may_6 = 0;
  ASSERT_TRUE(platform::TryEncodeDate(2004, 5, 6, may_6));
  EXPECT_EQ(owner.PricePayed(), "USD1.00");
  EXPECT_DOUBLE_EQ(owner.DateOfPurch(), may_6);
  EXPECT_EQ(owner.Seller(), "Shop");
}

TEST_F(OtherFramesTest, OwnershipWithSevenDigitsHasNoDateAndTheSellerStartsAtTheDigits) {
  // With only seven digits the date stays 0 and the seller starts where the date would have, so
  // the digits "2004050" stay in front of "Shop".
  ReadBody(3, "OWNE", Concat({Bytes{0}, Raw("EUR2\0"), Raw("2004050Shop")}));
  auto& owner = FrameAs<TID3OwnershipFrame>(0);
  EXPECT_DOUBLE_EQ(owner.DateOfPurch(), 0);
  EXPECT_EQ(owner.Seller(), "2004050Shop");
}

struct CounterCase {
  const char* name;
  Bytes body;
  std::uint32_t counter;
};

class PlayCounterBodies : public TagReadFixture, public ::testing::WithParamInterface<CounterCase> {};

// Each case puts its bytes as the whole PCNT body and checks Counter against the expected value.
TEST_P(PlayCounterBodies, ReadOnlyAFourByteCounter) {
  ReadBody(3, "PCNT", GetParam().body);
  EXPECT_EQ(FrameAs<TID3PlayCounterFrame>(0).Counter(), GetParam().counter);
}

// Four bytes {0,0,1,0} are read big-endian as 256; five bytes of the same value and three bytes
// both give 0, as does an empty body.
const CounterCase kCounterCases[] = {
    {"FourBytes", {0, 0, 1, 0}, 256},
    {"FiveBytes", {0, 0, 0, 1, 0}, 0},
    {"ThreeBytes", {0, 1, 0}, 0},
    {"Empty", {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Other, PlayCounterBodies, ::testing::ValuesIn(kCounterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OtherFramesTest, PopularimeterHasAddressRatingAndCounter) {
  // POPM body: a zero-terminated address, one rating byte, then a four-byte counter, so
  // {0xFF,0,0,0,7} gives rating 255 and counter 7; the second frame has only the rating byte 0x80
  // and its counter is 0.
  ReadFrames(3, {BuildFrame(3, Frame("POPM", Concat({Raw("me@x.org\0"), Bytes{0xFF, 0, 0, 0, 7}}))),
                 BuildFrame(3, Frame("POPM", Concat({Raw("you@x.org\0"), Bytes{0x80}})))});
  auto& first = FrameAs<TID3PopularimeterFrame>(0);
  EXPECT_EQ(first.EMailAddress(), "me@x.org");
  EXPECT_EQ(first.Rating(), 255);
  EXPECT_EQ(first.Counter(), 7u);
  auto& second = FrameAs<TID3PopularimeterFrame>(1);
  EXPECT_EQ(second.Rating(), 0x80);
  EXPECT_EQ(second.Counter(), 0u);
}

TEST_F(OtherFramesTest, PopularimeterWithoutRatingByteDoesNotTakeTheNextFramesByte) {
  // The body ends at the address's zero byte: rating must be 0 and the next frame must still read
  // as "T", so no byte past this frame's body is taken.
  ReadFrames(3, {BuildFrame(3, Frame("POPM", Raw("me@x.org\0"))), TextFrame(3, "TIT2", TextEncoding::Latin1, u"T")});
  ASSERT_EQ(FrameCount(), 2u);
  EXPECT_EQ(FrameAs<TID3PopularimeterFrame>(0).Rating(), 0);
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "T");
}

// ------------------------------------------------------------------ links

TEST_F(OtherFramesTest, LinkIsTheWholeBodyWithoutTerminator) {
  // A link is the whole body without terminator; the WCOM link ends at its zero byte and "junk" is
  // dropped.
  ReadFrames(3, {BuildFrame(3, Frame("WOAR", Raw("http://artist.example"))),
                 BuildFrame(3, Frame("WCOM", Raw("http://shop\0junk"))),
                 // A 2.2 frame in a 2.3 tag: "WAF" and a zero byte name the 2.2
                 // frame, whose size read as 2.3 runs past the tag: it has no
                 // body and the reading stops.
                 BuildFrame(2, Frame("WAF", Raw("ignored")))});
  ASSERT_EQ(FrameCount(), 3u);
  EXPECT_EQ(FrameAs<TID3URLFrame>(0).URL(), "http://artist.example");
  EXPECT_EQ(FrameAs<TID3URLFrame>(1).URL(), "http://shop");
  // The third frame still counts, under the id made from "WAF", with an empty URL.
  EXPECT_EQ(FrameAt(2)->FrameID(), FrameIDFromText("WAF"));
  EXPECT_EQ(FrameAs<TID3URLFrame>(2).URL(), "");
}

TEST_F(OtherFramesTest, UserLinkHasDescriptionAndLink) {
  // Encoding 3 is UTF-8: Description keeps the two bytes 0xC3 0xBC as they are, and DescriptionW
  // gives them as the single character U+00FC.
  ReadBody(4, "WXXX", Concat({Bytes{3}, Raw("M\xC3\xBCnchen\0"), Raw("http://m")}));
  auto& link = FrameAs<TID3URLUserFrame>(0);
  EXPECT_EQ(link.Description(), "M\xC3\xBCnchen");
  EXPECT_EQ(link.DescriptionW(), u"M\u00FCnchen");
  EXPECT_EQ(link.URL(), "http://m");
}

// ------------------------------------------------------- audio encryption

TEST_F(OtherFramesTest, AudioEncryptionHasOwnerPreviewAndData) {
  // After the zero-terminated owner come two big-endian 16-bit values, preview start 0x0102 (258)
  // and length 0x0020 (32), then the data to the end.
  ReadBody(3, "AENC", Concat({Raw("owner\0"), Bytes{0x01, 0x02, 0x00, 0x20}, Bytes{7, 8, 9}}));
  auto& crypto = FrameAs<TID3AudioEncryptionFrame>(0);
  EXPECT_EQ(crypto.OwnerID(), "owner");
  EXPECT_EQ(crypto.PreviewStart(), 0x0102);
  EXPECT_EQ(crypto.PreviewLength(), 0x20);
  EXPECT_EQ(crypto.Data(), (Bytes{7, 8, 9}));
}

TEST_F(OtherFramesTest, AudioEncryptionWithOnlyAnOwner) {
  // The first body is an owner with no terminator, and the second has three bytes after the owner,
  // one short of the four preview bytes; both must give zero preview values and no data.
  ReadFrames(3, {BuildFrame(3, Frame("AENC", Raw("owner"))),
                 BuildFrame(3, Frame("AENC", Concat({Raw("other\0"), Bytes{0, 5, 0}})))});
  for (std::size_t i = 0; i < 2; ++i) {
    auto& crypto = FrameAs<TID3AudioEncryptionFrame>(i);
    EXPECT_EQ(crypto.PreviewStart(), 0);
    EXPECT_EQ(crypto.PreviewLength(), 0);
    EXPECT_EQ(crypto.DataSize(), 0u);
  }
  EXPECT_EQ(FrameAs<TID3AudioEncryptionFrame>(0).OwnerID(), "owner");
}

// ------------------------------------------------------- unknown encodings

class OtherUnknownEncoding : public TagReadFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(OtherUnknownEncoding, PassesOverTheFrame) {
  // Encoding byte 5 is unknown for every id in the list: that frame is dropped and the TIT2 after
  // it becomes frame 0.
  ReadFrames(3, {BuildFrame(3, Frame(GetParam(), Concat({Bytes{0x05}, Raw("eng\0text\0")}))),
                 TextFrame(3, "TIT2", TextEncoding::Latin1, u"After")});
  ASSERT_EQ(FrameCount(), 1u);
  EXPECT_EQ(FrameAt(0)->FrameName(), "TIT2");
  // The controller keeps one record per frame that is passed over, with the frame's name and the
  // reason.
  ASSERT_EQ(controller.PassedOverFrames().size(), 1u);
  EXPECT_EQ(controller.PassedOverFrames()[0].Name, GetParam());
  EXPECT_EQ(controller.PassedOverFrames()[0].Reason, "Unknown encoding");
}

INSTANTIATE_TEST_SUITE_P(Other, OtherUnknownEncoding,
                         ::testing::Values("APIC", "COMM", "USLT", "GEOB", "OWNE", "TXXX", "USER", "WXXX"),
                         [](const auto& info) { return std::string(info.param); });

// The frames without an encoding byte read a first byte above 3 as text.
TEST_F(OtherFramesTest, FramesWithoutEncodingByteTakeAnyFirstByte) {
  // WOAF and POPM have no encoding byte, so 0x05 stays as the first character of the URL and of
  // the address; the POPM rating is the 9 after the address's zero byte.
  ReadFrames(3, {BuildFrame(3, Frame("WOAF", Raw("\x05http"))), BuildFrame(3, Frame("POPM", Raw("\x05" "a\0\x09")))});
  EXPECT_EQ(FrameAs<TID3URLFrame>(0).URL(), "\x05http");
  EXPECT_EQ(FrameAs<TID3PopularimeterFrame>(1).Rating(), 9);
}

}  // namespace
}  // namespace id3_test
