/*
 * Tests the TID3v2 facade end to end. Each test builds ID3v2 tag bytes with the support builders,
 * writes them to a new file in a temporary folder, points the facade at that file and activates
 * it. It then checks what the text, web, user-defined, people, owner, popularimeter and picture
 * getters return. The fixture pins the code page to Windows-1252 for every test and restores it
 * afterwards. SetFileName comes before Activate, and Deactivate empties every getter; several
 * tests follow the frames that getters add and the Modified flag across activations.
 */
#include "id3/tag_facade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "id3/frames.h"
#include "id3/tag_error.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "support/mpeg_builder.h"
#include "support/system.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"

namespace id3 {
namespace {

using support::ByteOrder;
using support::Bytes;
using support::Concat;
using support::Raw;
using support::TextEncoding;

// Wraps frame bytes that are already built in a tag header of the given major version; other
// header fields keep TagSpec's defaults.
Bytes Tag(std::uint8_t major, const Bytes& frames) {
  support::TagSpec tag;
  tag.major_version = major;
  tag.frames = frames;
  return support::BuildTag(tag);
}

Bytes Frame(int major, const std::string& id, const Bytes& body) {
  support::FrameSpec frame;
  frame.id = id;
  frame.body = body;
  return support::BuildFrame(major, frame);
}

Bytes Latin1Frame(int major, const std::string& id, const std::u16string& text) {
  return support::TextFrame(major, id, TextEncoding::Latin1, text);
}

// Writes little-endian values into bytes that already exist; neither writer grows the vector, so
// the offset plus the field size must lie inside it.
void PutLe16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A bitmap file of `width` x 1 pixels, 24 bits per pixel, little-endian fields:
//   OFFSET  SIZE  CONTENT
//   0       2     "BM"
//   2       4     file size
//   6       4     reserved, 0
//   10      4     offset of the pixels: 54
//   14      4     size of the info header: 40
//   18      4     width
//   22      4     height: 1
//   26      2     planes: 1
//   28      2     bits per pixel: 24
//   30      4     compression: 0 (none)
//   34      20    image size, resolutions, colour counts: 0
//   54      n     the one row: 3 bytes per pixel, padded to a multiple of 4
Bytes Bitmap(std::uint32_t width) {
  // Each bitmap row is padded to a multiple of 4 bytes. Width 2 gives (6 + 3) / 4 × 4 = 8, and
  // width 5 gives (15 + 3) / 4 × 4 = 16.
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  // Every byte starts as 0x7F, so the pixel row is non-zero; the next line zeroes the header from
  // offset 2 to 54, and the writers then fill in its fields.
  Bytes bytes(54 + row, 0x7F);
  std::fill(bytes.begin() + 2, bytes.begin() + 54, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  // The total is 54 + row, for example 62 bytes for width 2.
  PutLe32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  PutLe32(bytes, 10, 54);
  PutLe32(bytes, 14, 40);
  PutLe32(bytes, 18, width);
  PutLe32(bytes, 22, 1);
  PutLe16(bytes, 26, 1);
  PutLe16(bytes, 28, 24);
  return bytes;
}

// The start of a JPEG file (start-of-image and an APP0 marker); no decoder exists for it.
Bytes JpegStart() { return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01}; }

// An APIC body: encoding 0, MIME type, picture type, description, then the data.
Bytes PictureBody(const std::string& mime, std::uint8_t type, const std::string& description, const Bytes& data) {
  // The zero after the MIME type is its terminator, and the type byte follows it. After the
  // description's terminator the picture bytes are appended unchanged.
  return Concat({Bytes{0}, Raw(mime), Bytes{0, type}, Raw(description), Bytes{0}, data});
}

// Three frames of MPEG-1 Layer III, 128 kbit/s, 44100 Hz.
Bytes Audio() { return support::BuildFrames(support::MpegHeaderFields{}, 3); }

// Adds a date and a time of day into one value. EXPECT_TRUE records a failed encoding without
// stopping, so the helper still returns.
platform::TDateTime DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  platform::TDateTime date = 0, time = 0;
  EXPECT_TRUE(platform::TryEncodeDate(year, month, day, date));
  EXPECT_TRUE(platform::TryEncodeTime(hour, minute, second, 0, time));
  return date + time;
}

std::vector<std::string> Items(const TID3StringList& list) { return list.Items(); }

// The error_code overloads make a missing or unreadable folder end the count instead of throwing.
// Only the folder's direct entries are counted.
std::size_t EntriesIn(const std::string& folder) {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it(support::FileSystemPath(folder), error), end; !error && it != end;
       it.increment(error))
    ++count;
  return count;
}

class TagFacadeTest : public testing::Test {
 protected:
  // Pins Windows-1252 so that 8-bit results do not depend on the machine; TearDown puts back the
  // page saved here.
  void SetUp() override {
    saved_code_page_ = platform::SystemCodePage();
    platform::SetSystemCodePage(platform::TCodePage::cpWindows1252);
  }
  void TearDown() override { platform::SetSystemCodePage(saved_code_page_); }

  // Writes the bytes to a new file of the folder and reads it.
  void Read(const Bytes& bytes) {
    // The counter gives each call its own file, track1.mp3, track2.mp3 and so on, so reading a
    // second tag never writes over the file the facade points at.
    const std::string path = folder_ / ("track" + std::to_string(++file_count_) + ".mp3");
    support::WriteFile(path, bytes);
    tag_.SetFileName(path);
    // Activate can throw EID3Error on an unreadable tag; the exception passes out of Read, which
    // EveryGetterIsEmptyAfterAFailedActivation relies on.
    tag_.Activate();
  }

  platform::TCodePage saved_code_page_ = platform::TCodePage::cpWindows1252;
  support::TempFolder folder_;
  int file_count_ = 0;
  // Constructed before SetUp runs, so construction happens under the code page that was current
  // before the test.
  TID3v2 tag_;
};

TEST_F(TagFacadeTest, ConstructionRegistersOneListenerAndForcesEightBitText) {
  // The one listener present right after construction is the facade's own.
  EXPECT_EQ(tag_.ListenerCount(), 1u);
  EXPECT_EQ(tag_.ReadEncodingOption(), 1);
  EXPECT_EQ(tag_.WriteEncodingOption(), 1);
  EXPECT_FALSE(tag_.Active());
}

// --- Texts.

struct TextCase {
  const char* name;
  int major;
  TextEncoding encoding;
  ByteOrder order;
  std::string expected;  // the text "Grüße" as the facade gives it
};
// Lets gtest name a failing case by its name rather than printing its raw fields.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class TagFacadeTexts : public TagFacadeTest, public testing::WithParamInterface<TextCase> {};

TEST_P(TagFacadeTexts, GiveTitleAlbumAndArtistAsEightBitText) {
  const TextCase& c = GetParam();
  const bool v22 = c.major == 2;
  // Builds a text frame in the case's encoding and byte order, using the three-letter 2.2
  // identifier or the four-letter one.
  auto frame = [&](const char* id22, const char* id, const std::u16string& text) {
    return Frame(c.major, v22 ? id22 : id, support::TextBody(c.encoding, text, c.order));
  };
  Read(Tag(static_cast<std::uint8_t>(c.major), Concat({frame("TT2", "TIT2", u"Gr\u00FC\u00DFe"),
                                                        frame("TAL", "TALB", u"Album \u00FC"),
                                                        frame("TP1", "TPE1", u"Artist")})));
  EXPECT_EQ(tag_.Texts().Title(), c.expected);
  // Latin-1 text arrives as its stored byte 0xFC; every Unicode encoding gives the UTF-8 form of
  // U+00FC.
  const std::string u_umlaut = c.encoding == TextEncoding::Latin1 ? "\xFC" : "\xC3\xBC";
  EXPECT_EQ(tag_.Texts().Album(), "Album " + u_umlaut);
  EXPECT_EQ(Items(tag_.Texts().LeadArtist()), (std::vector<std::string>{"Artist"}));
}

INSTANTIATE_TEST_SUITE_P(
    VersionsAndEncodings, TagFacadeTexts,
    testing::Values(
        // ISO-8859-1 bytes stay as stored; Unicode texts arrive in the code page (UTF-8 here).
        TextCase{"V22Latin1", 2, TextEncoding::Latin1, ByteOrder::LittleEndian, "Gr\xFC\xDF" "e"},
        TextCase{"V22Utf16", 2, TextEncoding::Utf16, ByteOrder::LittleEndian, "Gr\xC3\xBC\xC3\x9F" "e"},
        TextCase{"V23Latin1", 3, TextEncoding::Latin1, ByteOrder::LittleEndian, "Gr\xFC\xDF" "e"},
        TextCase{"V23Utf16LittleEndianMark", 3, TextEncoding::Utf16, ByteOrder::LittleEndian,
                 "Gr\xC3\xBC\xC3\x9F" "e"},
        TextCase{"V23Utf16BigEndianMark", 3, TextEncoding::Utf16, ByteOrder::BigEndian, "Gr\xC3\xBC\xC3\x9F" "e"},
        TextCase{"V24Latin1", 4, TextEncoding::Latin1, ByteOrder::LittleEndian, "Gr\xFC\xDF" "e"},
        TextCase{"V24Utf16BigEndianMark", 4, TextEncoding::Utf16, ByteOrder::BigEndian, "Gr\xC3\xBC\xC3\x9F" "e"},
        TextCase{"V24Utf16BE", 4, TextEncoding::Utf16BE, ByteOrder::BigEndian, "Gr\xC3\xBC\xC3\x9F" "e"},
        TextCase{"V24Utf8", 4, TextEncoding::Utf8, ByteOrder::BigEndian, "Gr\xC3\xBC\xC3\x9F" "e"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TagFacadeTest, Utf16TitleWithoutAByteOrderMarkIsReadInTheOrderItsBytesShow) {
  // Encoding byte 1 with no byte-order mark: the first text has the low byte first, the second the
  // high byte first, and both read as "Title".
  Read(Tag(3, Frame(3, "TIT2", Concat({Bytes{1}, Raw("T\0i\0t\0l\0e\0")}))));
  EXPECT_EQ(tag_.Texts().Title(), "Title");
  Read(Tag(3, Frame(3, "TIT2", Concat({Bytes{1}, Raw("\0T\0i\0t\0l\0e")}))));
  EXPECT_EQ(tag_.Texts().Title(), "Title");
}

TEST_F(TagFacadeTest, LeadArtistSplitsAtSlashesIn22And23Only) {
  for (const int major : {2, 3, 4}) {
    SCOPED_TRACE(major);
    // In 2.2 and 2.3 "A / B" splits at the slash and loses the spaces around it, giving "A" and
    // "B"; in 2.4 the value stays whole.
    Read(Tag(static_cast<std::uint8_t>(major), Latin1Frame(major, major == 2 ? "TP1" : "TPE1", u"A / B")));
    const std::vector<std::string> expected =
        major == 4 ? std::vector<std::string>{"A / B"} : std::vector<std::string>{"A", "B"};
    EXPECT_EQ(Items(tag_.Texts().LeadArtist()), expected);
  }
}

TEST_F(TagFacadeTest, Version24LeadArtistEndsAtTheFirstZeroByte) {
  Read(Tag(4, Frame(4, "TPE1", Concat({Bytes{0}, Raw("A\0B")}))));
  EXPECT_EQ(Items(tag_.Texts().LeadArtist()), (std::vector<std::string>{"A"}));
}

TEST_F(TagFacadeTest, MissingListFrameIsAddedEmptyAndMarksTheTagModified) {
  Read(Tag(3, Latin1Frame(3, "TIT2", u"Song")));
  // The list getter returns a reference into a frame, and adds an empty lead-artist frame when the
  // tag has none; that addition sets Modified.
  TID3StringList& artists = tag_.Texts().LeadArtist();
  EXPECT_TRUE(artists.Empty());
  EXPECT_EQ(tag_.CountFramesWithID(TID3FrameID::fiLeadArtist), 1u);
  EXPECT_TRUE(tag_.Modified());
  // A second call finds the frame that the first added.
  EXPECT_EQ(&tag_.Texts().LeadArtist(), &artists);
  EXPECT_EQ(tag_.CountFramesWithID(TID3FrameID::fiLeadArtist), 1u);

  // Deactivate clears Modified. The next Activate reads the file again, which still holds only the
  // title frame, so the added artist frame was never written.
  tag_.Deactivate();
  EXPECT_FALSE(tag_.Modified());
  tag_.Activate();
  EXPECT_EQ(tag_.Frames().Count(), 1u);
}

TEST_F(TagFacadeTest, MissingTextFrameIsNotAdded) {
  Read(Tag(3, Latin1Frame(3, "TPE1", u"Artist")));
  // Single-value getters give "", 0 or 0.0 for a missing frame and add nothing, unlike the list
  // getter.
  EXPECT_EQ(tag_.Texts().Title(), "");
  EXPECT_EQ(tag_.Texts().Year(), 0u);
  EXPECT_EQ(tag_.Texts().RecordingTime(), 0.0);
  EXPECT_FALSE(tag_.HasFrameWithID(TID3FrameID::fiTitle));
  EXPECT_FALSE(tag_.HasFrameWithID(TID3FrameID::fiYear));
  EXPECT_FALSE(tag_.Modified());
}

TEST_F(TagFacadeTest, FirstOfTwoTitleFramesWins) {
  // Both frames stay in the tag; the getter reads the first one in file order.
  Read(Tag(3, Concat({Latin1Frame(3, "TIT2", u"First"), Latin1Frame(3, "TIT2", u"Second")})));
  EXPECT_EQ(tag_.CountFramesWithID(TID3FrameID::fiTitle), 2u);
  EXPECT_EQ(tag_.Texts().Title(), "First");
}

TEST_F(TagFacadeTest, NumbersDatesAndTextsOfTheirFrames) {
  // The 2.4 tag also carries TYER and TDAT, and Year and Date still read them.
  Read(Tag(4, Concat({Latin1Frame(4, "TYER", u"2004"), Latin1Frame(4, "TBPM", u"120"),
                      Latin1Frame(4, "TLEN", u"215000"), Latin1Frame(4, "TDRC", u"2004-05-06T07:08:09"),
                      Latin1Frame(4, "TDRL", u"2005-01-02"), Latin1Frame(4, "TDAT", u"0605"),
                      Latin1Frame(4, "TRCK", u"3/12"), Latin1Frame(4, "TCOM", u"Bach/H\u00E4ndel")})));
  EXPECT_EQ(tag_.Texts().Year(), 2004u);
  EXPECT_EQ(tag_.Texts().BPM(), 120u);
  EXPECT_EQ(tag_.Texts().SongLen(), 215000u);
  // TDRC with a date and a time gives both; TDRL with a date only gives midnight.
  EXPECT_EQ(tag_.Texts().RecordingTime(), DateTime(2004, 5, 6, 7, 8, 9));
  EXPECT_EQ(tag_.Texts().ReleaseTime(), DateTime(2005, 1, 2));
  // Date and TrackNum return the frame text without parsing it.
  EXPECT_EQ(tag_.Texts().Date(), "0605");
  EXPECT_EQ(tag_.Texts().TrackNum(), "3/12");
  // A 2.4 tag separates values with zero bytes: "/" is part of the name.
  EXPECT_EQ(Items(tag_.Texts().Composer()), (std::vector<std::string>{"Bach/H\xE4ndel"}));
}

// Every getter's empty value.
void ExpectEmptyValues(TID3v2& tag) {
  // The empty values are "", 0, 0.0, an empty picture, or an item index of -1 for a collection
  // with no items.
  EXPECT_TRUE(tag.Texts().LeadArtist().Empty());
  EXPECT_EQ(tag.Texts().Title(), "");
  EXPECT_EQ(tag.Texts().Album(), "");
  EXPECT_EQ(tag.Texts().Year(), 0u);
  EXPECT_EQ(tag.Texts().RecordingTime(), 0.0);
  EXPECT_EQ(tag.PlayCounter(), 0u);
  EXPECT_EQ(tag.Web().Artist(), "");
  EXPECT_EQ(tag.UserDefinedText().ItemCount(), 0);
  EXPECT_EQ(tag.UserDefinedText().ItemIndex(), -1);
  EXPECT_EQ(tag.UserDefinedText().Value(), "");
  EXPECT_EQ(tag.UserDefinedWeb().ItemIndex(), -1);
  EXPECT_EQ(tag.InvolvedPeople().ItemCount(), 0);
  EXPECT_EQ(tag.InvolvedPeople().Person(), "");
  EXPECT_EQ(tag.Owner().Seller(), "");
  EXPECT_EQ(tag.Popularimeter().Counter(), 0u);
  EXPECT_EQ(tag.Images().Infos().Description(TID3PictureType::ptCoverFront), "");
  EXPECT_TRUE(tag.Images().Pictures().Picture(TID3PictureType::ptCoverFront).Empty());
}

// Frames of every kind the facade reads, each with a value.
Bytes FullFrames(int major) {
  // One frame of each kind that ExpectEmptyValues reads, all Latin-1 or encoding 0, so every value
  // stays ASCII.
  return Concat({Latin1Frame(major, "TIT2", u"Song"), Latin1Frame(major, "TALB", u"Album"),
                 Latin1Frame(major, "TPE1", u"Artist"), Latin1Frame(major, "TYER", u"1999"),
                 Latin1Frame(major, "TDRC", u"1999-01-01"), Frame(major, "PCNT", {0, 0, 1, 0}),
                 Frame(major, "WOAR", Raw("http://artist")), Frame(major, "TXXX", Raw("\0MOOD\0calm")),
                 Frame(major, "WXXX", Raw("\0Home\0http://home")), Frame(major, "IPLS", Raw("\0Ann\0Voice\0")),
                 Frame(major, "OWNE", Raw("\0$1\0" "20040506Shop")), Frame(major, "POPM", Raw("a@b\0\xFF\0\0\0\x07")),
                 Frame(major, "APIC", PictureBody("image/bmp", 3, "Cover", Bitmap(2)))});
}

TEST_F(TagFacadeTest, EveryGetterIsEmptyBeforeActivation) { ExpectEmptyValues(tag_); }

TEST_F(TagFacadeTest, EveryGetterIsEmptyAfterAFailedActivation) {
  // An unsynchronised tag declaring more than its file holds cannot be read.
  support::TagSpec spec;
  spec.frames = FullFrames(3);
  spec.unsynchronise = true;
  spec.declared_size = 0x00FFFFFF;
  EXPECT_THROW(Read(support::BuildTag(spec)), EID3Error);
  // The failure leaves the facade inactive, so every getter takes its empty path.
  EXPECT_FALSE(tag_.Active());
  ExpectEmptyValues(tag_);
  // The list getter hands out the facade's own list, emptied on every call, and adds no frame.
  const std::size_t frames_left = tag_.Frames().Count();
  tag_.Texts().LeadArtist().Add("stale");
  EXPECT_TRUE(tag_.Texts().LeadArtist().Empty());
  EXPECT_EQ(tag_.Frames().Count(), frames_left);
}

TEST_F(TagFacadeTest, SubObjectsDescribeTheirFramesWhileActive) {
  // A second TXXX and a second IPLS frame make the item count and the first-IPLS rule visible.
  const Bytes more = Concat({Frame(3, "TXXX", Raw("\0KEY\0Am")), Frame(3, "IPLS", Raw("\0Bob\0Drums\0"))});
  Read(Tag(3, Concat({FullFrames(3), more})));
  // The PCNT bytes 0, 0, 1, 0 read big-endian give 256.
  EXPECT_EQ(tag_.PlayCounter(), 256u);
  EXPECT_EQ(tag_.Web().Artist(), "http://artist");
  EXPECT_EQ(tag_.Web().Payment(), "");

  TID3UDText& texts = tag_.UserDefinedText();
  EXPECT_EQ(texts.ItemCount(), 2);
  // The collection starts at its first item in frame order, and the MOOD frame comes before KEY.
  EXPECT_EQ(texts.ItemIndex(), 0);
  EXPECT_EQ(texts.Description(), "MOOD");
  EXPECT_EQ(texts.Value(), "calm");
  // The index chooses which frame Description and Value read.
  texts.SetItemIndex(1);
  EXPECT_EQ(texts.Description(), "KEY");
  EXPECT_EQ(texts.Value(), "Am");
  texts.SetItemIndex(7);  // beyond the items: the last
  EXPECT_EQ(texts.ItemIndex(), 1);

  EXPECT_EQ(tag_.UserDefinedWeb().ItemCount(), 1);
  EXPECT_EQ(tag_.UserDefinedWeb().Description(), "Home");
  EXPECT_EQ(tag_.UserDefinedWeb().URL(), "http://home");
  // Only the first IPLS frame counts.
  EXPECT_EQ(tag_.InvolvedPeople().ItemCount(), 1);
  EXPECT_EQ(tag_.InvolvedPeople().Person(), "Ann");
  EXPECT_EQ(tag_.InvolvedPeople().Job(), "Voice");
  EXPECT_EQ(tag_.Owner().Price(), "$1");
  // OWNE body: encoding 0, price "$1" with its terminator, eight digits 20040506 read as the
  // purchase date, and the rest as the seller.
  EXPECT_EQ(tag_.Owner().DatePurchased(), DateTime(2004, 5, 6));
  EXPECT_EQ(tag_.Owner().Seller(), "Shop");
  EXPECT_EQ(tag_.Popularimeter().EMailAddress(), "a@b");
  // POPM body: the address with its terminator, rating byte 0xFF, then counter bytes 0, 0, 0, 7.
  EXPECT_EQ(tag_.Popularimeter().Rating(), 255);
  EXPECT_EQ(tag_.Popularimeter().Counter(), 7u);

  // Deactivate empties every sub-object, so the checks made before activation pass again.
  tag_.Deactivate();
  ExpectEmptyValues(tag_);
}

TEST_F(TagFacadeTest, TextSettersChangeTheTagOnlyWhileActive) {
  // Before activation the setters are dropped and no frame is created.
  tag_.Texts().SetTitle("Ignored");
  tag_.Texts().SetLeadArtist({"X"});
  EXPECT_EQ(tag_.Frames().Count(), 0u);

  Read(Tag(3, Latin1Frame(3, "TIT2", u"Old")));
  // SetTitle replaces the text of the existing title frame rather than adding a second one, as the
  // count of 1 shows.
  tag_.Texts().SetTitle("New");
  tag_.Texts().SetYear(1999);
  tag_.Texts().SetLeadArtist({"X", "Y"});
  tag_.Texts().SetRecordingTime(DateTime(2001, 2, 3));
  EXPECT_EQ(tag_.Texts().Title(), "New");
  EXPECT_EQ(tag_.CountFramesWithID(TID3FrameID::fiTitle), 1u);
  EXPECT_EQ(tag_.Texts().Year(), 1999u);
  EXPECT_EQ(Items(tag_.Texts().LeadArtist()), (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(tag_.Texts().RecordingTime(), DateTime(2001, 2, 3));
  EXPECT_TRUE(tag_.Modified());
}

// --- Pictures.

TEST_F(TagFacadeTest, PictureHoldersTakeTheFirstPictureOfEachTypeInMemory) {
  // TMPDIR points into the test folder during Read, so any temporary file made while reading
  // pictures shows up in the counts below.
  const std::string temp_folder = folder_ / "temp";
  support::MakeFolders(temp_folder);
  const char* saved_tmpdir = std::getenv("TMPDIR");
  const std::string saved = saved_tmpdir != nullptr ? saved_tmpdir : "";
  support::SetEnvironment("TMPDIR", temp_folder);

  // Picture types 3 to 7 are cover front, cover back, leaflet page, media and lead artist. The
  // second type-3 frame, 5 pixels wide, is ignored, and the MIME type "-->" marks a link whose
  // body is a URL.
  Read(Tag(3, Concat({Frame(3, "APIC", PictureBody("image/bmp", 3, "Cover", Bitmap(2))),
                      Frame(3, "APIC", PictureBody("image/bmp", 3, "Later", Bitmap(5))),
                      Frame(3, "APIC", PictureBody("image/jpeg", 4, "Back", JpegStart())),
                      Frame(3, "APIC", Concat({Bytes{0}, Raw("-->\0"), Bytes{5}, Raw("Link\0"), Raw("http://x/a.bmp")})),
                      Frame(3, "APIC", PictureBody("image/x-ms-bmp", 6, "Empty", {})),
                      Frame(3, "APIC", PictureBody("image/bitmap", 7, "Artist", Bitmap(3)))})));
  // TMPDIR is restored before any ASSERT, so an early return cannot leave it changed for later
  // tests.
  if (saved_tmpdir != nullptr)
    support::SetEnvironment("TMPDIR", saved);
  else
    support::UnsetEnvironment("TMPDIR");

  // The holder reference is kept and used again after Deactivate.
  TID3Pictures& pictures = tag_.Images().Pictures();
  const TPicture& cover = pictures.Picture(TID3PictureType::ptCoverFront);
  ASSERT_FALSE(cover.Empty());
  EXPECT_EQ(cover.Format(), TPictureFormat::pfBitmap);
  // Width 2 and height 1 come from the bitmap header written by Bitmap.
  EXPECT_EQ(cover.Width(), 2);
  EXPECT_EQ(cover.Height(), 1);
  // image/bitmap is read as a bitmap as well: the type-7 picture gives width 3.
  EXPECT_EQ(pictures.Picture(TID3PictureType::ptLeadArtist).Width(), 3);
  // No decoder for JPEG; a link; no data; no frame of the type.
  EXPECT_TRUE(pictures.Picture(TID3PictureType::ptCoverBack).Empty());
  EXPECT_TRUE(pictures.Picture(TID3PictureType::ptLeafletPage).Empty());
  EXPECT_TRUE(pictures.Picture(TID3PictureType::ptMedia).Empty());
  EXPECT_TRUE(pictures.Picture(TID3PictureType::ptOther).Empty());
  EXPECT_EQ(tag_.Images().Infos().Description(TID3PictureType::ptCoverFront), "Cover");
  EXPECT_EQ(tag_.Images().Infos().Description(TID3PictureType::ptLeafletPage), "Link");
  // Nothing was written: neither into the temporary folder nor beside the file.
  EXPECT_EQ(EntriesIn(temp_folder), 0u);
  EXPECT_EQ(EntriesIn(folder_.Path()), 2u);  // the track and the temporary folder

  tag_.Deactivate();
  EXPECT_TRUE(pictures.Picture(TID3PictureType::ptCoverFront).Empty());
  EXPECT_TRUE(pictures.Picture(TID3PictureType::ptLeadArtist).Empty());
}

TEST_F(TagFacadeTest, EveryActivationReplacesThePictures) {
  // A 2.2 picture names its format in three characters, without terminator.
  Read(Tag(2, Frame(2, "PIC", Concat({Bytes{0}, Raw("BMP"), Bytes{3}, Raw("Cover\0"), Bitmap(4)}))));
  EXPECT_EQ(tag_.Images().Pictures().Picture(TID3PictureType::ptCoverFront).Width(), 4);
  // Switching the file while active reads the next tag, which has no picture.
  Read(Tag(3, Latin1Frame(3, "TIT2", u"Song")));
  EXPECT_TRUE(tag_.Active());
  EXPECT_TRUE(tag_.Images().Pictures().Picture(TID3PictureType::ptCoverFront).Empty());
}

TEST_F(TagFacadeTest, PicturesAreDecodedWhenFirstAskedForAndKeptUntilDeactivation) {
  Read(Tag(3, Concat({Frame(3, "APIC", PictureBody("image/bmp", 3, "Cover", Bitmap(4))),
                      Frame(3, "APIC", PictureBody("image/bmp", 4, "Back", Bitmap(6)))})));
  TID3Pictures& pictures = tag_.Images().Pictures();
  // Exactly the two frames were read, with nothing added.
  ASSERT_EQ(tag_.Frames().Count(), 2u);
  // The cover is asked for while its frame is there: the holder keeps its own copy.
  EXPECT_EQ(pictures.Picture(TID3PictureType::ptCoverFront).Width(), 4);
  // Both frames go before the back cover is first asked for: it is decoded
  // from the frames as they are then.
  tag_.Frames().RemoveAllFrames();
  EXPECT_EQ(pictures.Picture(TID3PictureType::ptCoverFront).Width(), 4);
  // The kept copy holds the whole bitmap file: 54 + 12 = 66 bytes for width 4.
  EXPECT_EQ(pictures.Picture(TID3PictureType::ptCoverFront).Data().size(), Bitmap(4).size());
  EXPECT_TRUE(pictures.Picture(TID3PictureType::ptCoverBack).Empty());

  // The next activation starts afresh, and so does LoadFromTag.
  tag_.Deactivate();
  EXPECT_TRUE(pictures.Picture(TID3PictureType::ptCoverFront).Empty());
  // Activate reads the file again, so the back-cover frame is present and decodes to width 6.
  tag_.Activate();
  EXPECT_EQ(pictures.Picture(TID3PictureType::ptCoverBack).Width(), 6);
  // Clear empties the holder; LoadFromTag decodes again from the frames now in the tag.
  pictures.Clear();
  EXPECT_TRUE(pictures.Picture(TID3PictureType::ptCoverBack).Empty());
  pictures.LoadFromTag();
  // The const overload returns the same decoded picture.
  EXPECT_EQ(std::as_const(pictures).Picture(TID3PictureType::ptCoverFront).Width(), 4);
  EXPECT_EQ(pictures.Picture(TID3PictureType::ptCoverBack).Width(), 6);
}

// --- What the driver uses.

TEST_F(TagFacadeTest, VersionAndAudioFiguresOfTheFile) {
  // The audio frames follow the tag, so FileSize covers the tag and the audio together.
  const Bytes file = Concat({Tag(4, Latin1Frame(4, "TIT2", u"Song")), Audio()});
  Read(file);
  EXPECT_TRUE(tag_.Header().HasTag());
  EXPECT_EQ(tag_.Version(), TID3Version::ive2_4);
  EXPECT_EQ(tag_.FileInfo().Bitrate(), 128);
  EXPECT_EQ(tag_.FileInfo().SampleRate(), 44100);
  EXPECT_EQ(tag_.FileInfo().FileSize(), static_cast<std::int64_t>(file.size()));
  tag_.Deactivate();
  // Deactivate keeps the version of the last tag but resets the file figures to 0.
  EXPECT_EQ(tag_.Version(), TID3Version::ive2_4);
  EXPECT_EQ(tag_.FileInfo().FileSize(), 0);

  // The next activation replaces the version with that of the new tag.
  Read(Tag(2, Latin1Frame(2, "TT2", u"Old")));
  EXPECT_EQ(tag_.Version(), TID3Version::ive2_2);
}

TEST_F(TagFacadeTest, DestroyingAnActiveFacadeDeactivatesWithoutReachingItsPictures) {
  // Collects each call of the added listener; it outlives the facade, so the call made during
  // destruction can still append to it.
  std::vector<std::string> calls;
  {
    TID3v2 tag;
    const std::string path = folder_ / "own.mp3";
    support::WriteFile(path, Tag(3, Frame(3, "APIC", PictureBody("image/bmp", 3, "Cover", Bitmap(2)))));
    tag.SetFileName(path);
    // The callback gets the data pointer given here and the new active state, and casts the
    // pointer back to the vector.
    tag.AddListener(&calls, [](void* data, TID3Controller&, bool active) {
      static_cast<std::vector<std::string>*>(data)->push_back(active ? "on" : "off");
    });
    tag.Activate();
    EXPECT_FALSE(tag.Images().Pictures().Picture(TID3PictureType::ptCoverFront).Empty());
  }
  // Activation and destruction give one call each, in that order, so destroying the active facade
  // deactivated it.
  EXPECT_EQ(calls, (std::vector<std::string>{"on", "off"}));
}

}  // namespace
}  // namespace id3
