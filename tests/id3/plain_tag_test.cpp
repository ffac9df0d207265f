/*
 * Checks ReadPlainTag, which reads lead artist, title, album, tag presence and audio start from
 * ID3v2 bytes, against the full frame reader TID3v2. Each tag the plain reader accepts must give
 * exactly the frame reader's values, and the frame reader must not have passed over any of those
 * three frames. Tags the plain reader cannot treat plainly, such as unsynchronised,
 * extended-header, compressed or truncated ones, must yield an empty optional. Tags are built with
 * the support builders, from fixed cases, long texts and seeded random pieces.
 */
#include "id3/plain_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "id3/tag_error.h"
#include "id3/tag_facade.h"
#include "platform/code_page.h"
#include "platform/stream.h"
#include "support/tag_builder.h"

namespace id3 {
namespace {

using support::Bytes;
using support::ByteOrder;
using support::FrameSpec;
using support::TagSpec;
using support::TextEncoding;

// Both readers get the same code page, so bytes that are not valid in their declared encoding fall
// back to the same characters.
constexpr platform::TCodePage kCodePage = platform::TCodePage::cpWindows1251;

// What the frame reader makes of a file: the texts the row would take, where
// the audio is looked for, and the frames of those texts it passed over.
struct TReaderTexts {
  bool Error = false;
  bool HasTag = false;
  std::int64_t AudioStart = 0;
  std::string LeadArtist, Title, Album;
  // How many lead-artist, title or album frames the frame reader listed as passed over.
  std::size_t PassedOverRowFrames = 0;
};

// Runs the frame reader over an in-memory stream of the whole file and copies out what the plain
// reader is compared with.
TReaderTexts ReadWithFrameReader(const Bytes& file_bytes) {
  TReaderTexts result;
  auto file = std::make_shared<platform::TFileStream>("t.mp3", file_bytes.data(),
                                                      static_cast<std::int64_t>(file_bytes.size()));
  TID3v2 reader(nullptr);
  reader.SetCodePage(kCodePage);
  reader.SetKeepFrameData(false);
  // An EID3Error thrown while attaching or activating only sets Error; every other field keeps its
  // default.
  try {
    reader.SetFileStream(file);
    reader.Activate();
  } catch (const EID3Error&) {
    result.Error = true;
    return result;
  }
  result.HasTag = reader.Header().HasTag();
  // The audio follows the 10-byte header plus the size the header declares, so a declared size of
  // 100 puts it at 110; without a tag it is 0.
  result.AudioStart = result.HasTag ? std::int64_t{reader.Header().Size()} + 10 : 0;
  const auto& artists = reader.Texts().LeadArtist();
  // Only the first lead artist is compared, and an empty string stands for none.
  result.LeadArtist = artists.Count() == 0 ? std::string() : artists[0];
  result.Title = reader.Texts().Title();
  result.Album = reader.Texts().Album();
  for (const auto& frame : reader.PassedOverFrames()) {
    if (frame.ID == TID3FrameID::fiLeadArtist || frame.ID == TID3FrameID::fiTitle || frame.ID == TID3FrameID::fiAlbum)
      ++result.PassedOverRowFrames;
  }
  return result;
}

std::optional<TPlainTag> ReadPlain(const Bytes& file_bytes) {
  // The whole file is given both as the bytes at hand and as the file size.
  return ReadPlainTag(file_bytes, static_cast<std::int64_t>(file_bytes.size()), kCodePage);
}

// A plain tag must give what the frame reader gives, with no warning.
void ExpectSameAsFrameReader(const Bytes& file_bytes, const std::string& label) {
  // The ASSERTs end only this helper, so a caller's loop goes on with its next case; the label
  // names the failing one.
  const std::optional<TPlainTag> plain = ReadPlain(file_bytes);
  ASSERT_TRUE(plain.has_value()) << label;
  const TReaderTexts reader = ReadWithFrameReader(file_bytes);
  ASSERT_FALSE(reader.Error) << label;
  EXPECT_EQ(plain->HasTag, reader.HasTag) << label;
  EXPECT_EQ(plain->AudioStart, reader.AudioStart) << label;
  EXPECT_EQ(plain->LeadArtist, reader.LeadArtist) << label;
  EXPECT_EQ(plain->Title, reader.Title) << label;
  EXPECT_EQ(plain->Album, reader.Album) << label;
  // Requiring zero passed-over row frames keeps a match from coming from both readers dropping the
  // same frame.
  EXPECT_EQ(reader.PassedOverRowFrames, 0u) << label;
}

Bytes Frame(int version, const std::string& id, const Bytes& body, std::uint8_t status = 0, std::uint8_t format = 0) {
  FrameSpec frame;
  frame.id = id;
  frame.body = body;
  frame.status_flags = status;
  frame.format_flags = format;
  return support::BuildFrame(version, frame);
}

Bytes Text(int version, const char* id, TextEncoding encoding, std::u16string_view text) {
  return support::TextFrame(version, id, encoding, text);
}

// A file: the tag of the frames, then some bytes of audio.
Bytes FileOf(int version, const Bytes& frames, std::size_t padding = 16, std::uint8_t flags = 0) {
  TagSpec tag;
  tag.major_version = static_cast<std::uint8_t>(version);
  tag.frames = frames;
  tag.padding = padding;
  tag.flags = flags;
  Bytes file = support::BuildTag(tag);
  support::Append(file, support::Filled(600, 0x55));
  return file;
}

// Version 2.2 uses three-character ids; 2.3 and 2.4 use four.
const char* ArtistID(int version) { return version == 2 ? "TP1" : "TPE1"; }
const char* TitleID(int version) { return version == 2 ? "TT2" : "TIT2"; }
const char* AlbumID(int version) { return version == 2 ? "TAL" : "TALB"; }

TEST(PlainTagTest, TextsOfEveryVersionAndEncodingAreTheFrameReaders) {
  struct Case {
    const char* label;
    TextEncoding encoding;
    ByteOrder order;
  };
  // "utf16 be mark" writes UTF-16 with a byte-order mark in big-endian order; the plain UTF-16BE
  // case carries no mark.
  const Case cases[] = {{"latin1", TextEncoding::Latin1, ByteOrder::LittleEndian},
                        {"utf16 le", TextEncoding::Utf16, ByteOrder::LittleEndian},
                        {"utf16 be mark", TextEncoding::Utf16, ByteOrder::BigEndian},
                        {"utf16be", TextEncoding::Utf16BE, ByteOrder::BigEndian},
                        {"utf8", TextEncoding::Utf8, ByteOrder::LittleEndian}};
  for (int version : {2, 3, 4}) {
    for (const Case& c : cases) {
      const bool latin1 = c.encoding == TextEncoding::Latin1;
      // The texts have leading and trailing spaces and a slash. Latin-1 cases stay within U+00FF,
      // and the others add Cyrillic and, in the title, U+1F3B5, a surrogate pair in UTF-16 and
      // four bytes in UTF-8.
      const std::u16string artist = latin1 ? u"  Caf\u00e9 / Other" : u" \u041a\u0438\u043d\u043e/B ";
      const std::u16string title = latin1 ? u"Song \u00ff" : u"Song\U0001F3B5";
      const Bytes frames = support::Concat(
          {Frame(version, ArtistID(version), support::TextBody(c.encoding, artist, c.order)),
           Frame(version, TitleID(version), support::TextBody(c.encoding, title, c.order)),
           Frame(version, AlbumID(version), support::TextBody(c.encoding, u"Disc", c.order))});
      ExpectSameAsFrameReader(FileOf(version, frames), std::to_string(version) + " " + c.label);
    }
  }
}

// Tags as writers make them, and the odd ones the frame reader still reads
// without a warning: every one of them is read here the same way.
TEST(PlainTagTest, TagShapesReadLikeTheFrameReader) {
  // A picture body over 3000 bytes, so the readers must step over a large frame between texts.
  const Bytes picture_body = support::Concat({support::Raw("\0image/jpeg\0\x03\0"), support::Filled(3000, 0xFF)});
  // Encoding byte 1 (UTF-16) without a byte-order mark, in each byte order.
  const Bytes no_mark_be = support::TextBody(1, support::EncodeUtf16Units(u"Plain", ByteOrder::BigEndian));
  const Bytes no_mark_le = support::TextBody(1, support::EncodeUtf16Units(u"Plain", ByteOrder::LittleEndian));
  FrameSpec itunes_size;  // a 2.4 frame whose size is written plain, not syncsafe
  itunes_size.id = "TIT2";
  itunes_size.body = support::TextBody(TextEncoding::Latin1, std::u16string(200, u'x'));
  itunes_size.syncsafe_size = false;
  FrameSpec cd_identifier;  // a 2.4 frame of plain size 300 whose syncsafe reading, 172, lands on zeros
  cd_identifier.id = "MCDI";
  cd_identifier.body = support::Filled(300, 0x96);
  // Bytes 172 to 191 are zeroed, so reading the plain size 300 as syncsafe (172) lands the next
  // frame header on zeros.
  std::fill_n(cd_identifier.body.begin() + 172, 20, 0);
  cd_identifier.syncsafe_size = false;
  FrameSpec cut_title;  // runs past the end of the tag
  cut_title.id = "TIT2";
  cut_title.body = support::TextBody(TextEncoding::Latin1, u"Cut");
  // The declared size of 500 exceeds the bytes left in the tag.
  cut_title.declared_size = 500;
  struct Case {
    const char* label;
    Bytes file;
  };
  // The cases cover the first of duplicate titles winning even when it is empty, bodies holding
  // only an encoding byte, text after a terminator, odd UTF-16 lengths, unpaired surrogates, a 2.2
  // id inside a 2.3 tag, unknown or invalid ids, and tag header flags. A bad encoding byte counts
  // here only on a frame the row does not use.
  const Case cases[] = {
      {"no tag", support::Filled(700, 0x55)},
      {"cover and comment between the texts",
       FileOf(3, support::Concat({Text(3, "TPE1", TextEncoding::Utf16, u"Band"),
                                  Frame(3, "APIC", picture_body),
                                  Frame(3, "COMM", support::Raw("\0eng\0A comment")),
                                  Text(3, "TIT2", TextEncoding::Utf16, u"Song")}))},
      {"2.2 picture", FileOf(2, support::Concat({Frame(2, "PIC", picture_body), Text(2, "TT2", TextEncoding::Latin1, u"T")}))},
      {"first of two titles", FileOf(3, support::Concat({Text(3, "TIT2", TextEncoding::Latin1, u"One"),
                                                           Text(3, "TIT2", TextEncoding::Latin1, u"Two")}))},
      {"empty first title wins", FileOf(4, support::Concat({Frame(4, "TIT2", {}), Text(4, "TIT2", TextEncoding::Utf8, u"Two")}))},
      {"encoding byte only", FileOf(3, Frame(3, "TALB", {0x01}))},
      {"no texts", FileOf(3, Frame(3, "TCON", support::TextBody(TextEncoding::Latin1, u"Rock")))},
      {"only slashes and spaces", FileOf(3, Text(3, "TPE1", TextEncoding::Latin1, u"  / / "))},
      {"text after its terminator",
       FileOf(3, Frame(3, "TIT2", support::Concat({support::Raw("\0First\0Second")})))},
      {"utf16 without mark, big-endian", FileOf(3, Frame(3, "TIT2", no_mark_be))},
      {"utf16 without mark, little-endian", FileOf(3, Frame(3, "TIT2", no_mark_le))},
      {"odd utf16 length", FileOf(3, Frame(3, "TIT2", support::Raw("\x01\xFF\xFEH\0i\0!")))},
      {"unpaired surrogate", FileOf(4, Frame(4, "TIT2", support::Raw("\x02\xD8\x00\x00\x41")))},
      {"invalid utf8 read in the code page", FileOf(4, Frame(4, "TIT2", support::Raw("\x03\xCF\xF0\xE8")))},
      {"2.2 id in a 2.3 tag", FileOf(3, Frame(3, std::string("TT2\0", 4), support::Raw("\0Old id")))},
      {"status flags", FileOf(3, Frame(3, "TIT2", support::Raw("\0Kept"), 0xE0))},
      {"unknown and lowercase-free odd ids",
       FileOf(3, support::Concat({Frame(3, "XYZ1", support::Filled(40, 7)), Text(3, "TIT2", TextEncoding::Latin1, u"T")}))},
      {"bytes that name no frame", FileOf(3, support::Concat({Frame(3, "ab!c", support::Filled(8, 1)),
                                                               Text(3, "TIT2", TextEncoding::Latin1, u"After")}))},
      {"plain 2.4 size", FileOf(4, support::Concat({support::BuildFrame(4, itunes_size),
                                                     Text(4, "TPE1", TextEncoding::Latin1, u"Next")}), 0)},
      {"zeros inside a plain-sized body", FileOf(4, support::Concat({support::BuildFrame(4, cd_identifier),
                                                                     Text(4, "TIT2", TextEncoding::Latin1, u"After")}))},
      {"title cut by the tag's end", FileOf(3, support::BuildFrame(3, cut_title), 0)},
      {"bad encoding of another frame", FileOf(3, support::Concat({Frame(3, "TCON", support::Raw("\x09Rock")),
                                                                    Text(3, "TIT2", TextEncoding::Latin1, u"Fine")}))},
      {"2.4 unsynchronisation flag alone", FileOf(4, Text(4, "TIT2", TextEncoding::Latin1, u"Flag"), 16, 0x80)},
      {"2.2 flag 0x40", FileOf(2, Text(2, "TT2", TextEncoding::Latin1, u"Flag"), 16, 0x40)},
      {"footer and experimental flags", FileOf(4, Text(4, "TIT2", TextEncoding::Latin1, u"Flag"), 16, 0x30)},
  };
  // Each case is checked on its own, since a failed ASSERT in the helper returns only from the
  // helper.
  for (const Case& c : cases) ExpectSameAsFrameReader(c.file, c.label);
}

TEST(PlainTagTest, LongTextsAreCutAsTheFrameReaderCutsThem) {
  // Four-byte and two-byte characters after a lead of 0 to 3 letters: the cut
  // falls on every place of a character, a surrogate pair's first half included.
  std::u16string long_text;
  // 40000 characters, every third one U+1F3B5: 53334 UTF-16 units, 106668 bytes in either UTF-16
  // or UTF-8 before the lead letters.
  for (int i = 0; i < 40000; ++i) long_text += (i % 3 == 0) ? u"\U0001F3B5" : u"\u00e9";
  for (std::size_t lead = 0; lead < 4; ++lead) {
    const std::u16string text = std::u16string(lead, u'a') + long_text;
    // Latin-1 is left out, since its one-byte characters give no place inside a character for a
    // cut to fall on.
    for (const TextEncoding encoding : {TextEncoding::Utf16, TextEncoding::Utf16BE, TextEncoding::Utf8}) {
      TagSpec tag;
      tag.major_version = 4;
      tag.frames = Text(4, "TPE1", encoding, text);
      // Held whole, as a file's head would hold it.
      ExpectSameAsFrameReader(support::BuildTag(tag), std::to_string(lead) + " " + std::to_string(int(encoding)));
    }
  }
}

// Whatever the plain reader would get wrong is left to the frame reader.
TEST(PlainTagTest, TagsThatAreNotPlainAreLeftToTheFrameReader) {
  const Bytes title = Text(3, "TIT2", TextEncoding::Latin1, u"Song");
  TagSpec unsynchronised;
  unsynchronised.frames = title;
  // Unsynchronisation of the whole tag, unlike the 2.4 flag with nothing to undo, must be refused.
  unsynchronised.unsynchronise = true;
  TagSpec extended;
  extended.frames = title;
  extended.extended_header = support::ExtendedHeaderV23(0);
  const Bytes whole = FileOf(3, title);
  struct Case {
    const char* label;
    Bytes file;
    std::size_t held;  // bytes at hand, 0: all
  };
  // A bad encoding byte on a row frame is refused, even on a second artist after a good first one,
  // while the earlier test shows one on TCON is read. Compression, grouping on any frame, a 2.4
  // data length indicator or frame unsynchronisation also refuse the tag. So do version 5, 200 KiB
  // of padding, and a 5-byte file.
  const Case cases[] = {
      {"tag-wide unsynchronisation", support::BuildTag(unsynchronised), 0},
      {"extended header", support::BuildTag(extended), 0},
      {"version 5", FileOf(5, title), 0},
      {"compressed frame", FileOf(3, Frame(3, "TIT2", support::Filled(8, 1), 0, 0x80)), 0},
      {"grouped frame elsewhere", FileOf(3, support::Concat({Frame(3, "PRIV", support::Filled(8, 1), 0, 0x20), title})), 0},
      {"2.4 data length indicator", FileOf(4, Frame(4, "TALB", support::Raw("\0\0\0\x05\0Disc"), 0, 0x01)), 0},
      {"2.4 unsynchronised frame", FileOf(4, Frame(4, "TIT2", support::Raw("\0Song"), 0, 0x02)), 0},
      {"bad encoding of the title", FileOf(3, Frame(3, "TIT2", support::Raw("\x07Song"))), 0},
      {"bad encoding of a second artist",
       FileOf(3, support::Concat({Text(3, "TPE1", TextEncoding::Latin1, u"A"), Frame(3, "TPE1", support::Raw("\x05" "B"))})), 0},
      {"tag beyond the bytes at hand", whole, 20},
      {"tag larger than any file's head", FileOf(3, title, 200 * 1024), 0},
      {"a file shorter than a header", Bytes{'I', 'D', '3', 3, 0}, 0},
  };
  for (const Case& c : cases) {
    // A held count of 0 means the whole file; "tag beyond the bytes at hand" gives only 20 bytes
    // while passing the full file size.
    const std::size_t held = c.held == 0 ? c.file.size() : c.held;
    // The optional must be empty: these tags are refused, not read with a guess.
    EXPECT_FALSE(ReadPlainTag(std::span(c.file.data(), held), static_cast<std::int64_t>(c.file.size()), kCodePage))
        << c.label;
  }
}

// Tags made of random pieces: every one the plain reader takes, it reads as the
// frame reader does.
TEST(PlainTagTest, RandomTagsReadLikeTheFrameReader) {
  // A fixed seed makes the 3000 tags the same on every run, so a failure can be reproduced by its
  // number.
  std::mt19937 random(20261217);
  // Returns a value in [0, n), by modulo of the generator's output.
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // The alphabet holds the two halves of a surrogate pair as separate units, so random texts get
  // both paired and lone surrogates, plus NUL.
  const char16_t alphabet[] = {u'a', u'Z', u' ', u'/', u'\u00e9', u'\u041a', u'\u20ac', 0xD83C, 0xDFB5, u'\0', u'7'};
  auto random_text = [&] {
    std::u16string text;
    const std::size_t length = pick(12);
    for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(std::size(alphabet))];
    return text;
  };
  auto random_body = [&]() -> Bytes {
    // One body in six is empty, one holds random bytes after an encoding byte of 0 to 4, and four
    // hold encoded text.
    switch (pick(6)) {
      case 0: return {};
      case 1: {  // raw bytes after an encoding byte, often invalid text
        Bytes body{static_cast<std::uint8_t>(pick(5))};
        for (std::size_t i = pick(10); i > 0; --i) body.push_back(static_cast<std::uint8_t>(random()));
        return body;
      }
      default: {
        std::u16string text = random_text();
        // Picks one of the first four encodings by value.
        const auto encoding = static_cast<TextEncoding>(pick(4));
        if (encoding == TextEncoding::Latin1 || encoding == TextEncoding::Utf8) {
          // Latin-1 and UTF-8 bodies get no surrogate units, and Latin-1 also nothing above
          // U+00FF, so the text is encodable in each.
          for (char16_t& unit : text)
            if (unit >= 0xD800 && unit <= 0xDFFF) unit = u'?';
        }
        if (encoding == TextEncoding::Latin1) {
          for (char16_t& unit : text)
            if (unit > 0xFF) unit = u'#';
        }
        Bytes body = support::TextBody(encoding, text, pick(2) == 0 ? ByteOrder::LittleEndian : ByteOrder::BigEndian);
        // One text body in three also ends with the encoding's terminator.
        if (pick(3) == 0) support::Append(body, support::Terminator(encoding));
        return body;
      }
    }
  };
  // Each row pairs the 2.2 id with its 2.3/2.4 id; besides the three row frames it has genre,
  // picture, comment, user text and an unknown id.
  const char* const ids[][2] = {{"TP1", "TPE1"}, {"TT2", "TIT2"}, {"TAL", "TALB"}, {"TCO", "TCON"},
                                {"PIC", "APIC"}, {"COM", "COMM"}, {"TXX", "TXXX"}, {"XY1", "XYZ1"}};
  std::size_t taken = 0;
  constexpr int kTags = 3000;
  for (int n = 0; n < kTags; ++n) {
    const int version = 2 + static_cast<int>(pick(3));
    Bytes frames;
    for (std::size_t count = pick(6); count > 0; --count) {
      FrameSpec frame;
      frame.id = ids[pick(std::size(ids))][version == 2 ? 0 : 1];
      frame.body = random_body();
      // One frame in eight, outside 2.2, declares a size from 0 to 299 that need not match its
      // body; in 2.4 one in eight also writes its size plain.
      if (version != 2 && pick(8) == 0) frame.declared_size = static_cast<std::uint32_t>(pick(300));
      if (version == 4 && pick(8) == 0) frame.syncsafe_size = false;
      support::Append(frames, support::BuildFrame(version, frame));
    }
    // Padding is 0 in a third of the tags, otherwise 0 to 39 bytes.
    const Bytes file = FileOf(version, frames, pick(3) == 0 ? 0 : pick(40));
    // Only tags the plain reader accepts are compared; refused ones are left to the frame reader.
    if (!ReadPlain(file)) continue;
    ++taken;
    ExpectSameAsFrameReader(file, "random tag " + std::to_string(n));
    // The first mismatch stops the loop, so one fault does not repeat through thousands of tags.
    if (HasFailure()) break;
  }
  // Most random tags are plain: the comparison above was made on them.
  EXPECT_GT(taken, kTags / 2);
}

}  // namespace
}  // namespace id3
