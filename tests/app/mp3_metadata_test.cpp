#include "app/mp3_metadata.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "id3/id3v1.h"
#include "id3/tag_facade.h"
#include "platform/code_page.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "support/mpeg_builder.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"
#include "support/track_rows.h"

namespace app {
namespace {

using support::Bytes;
using support::TextEncoding;

using Row = support::TrackRow;
using Lines = std::vector<std::string>;

constexpr platform::TCodePage kCodePage = platform::TCodePage::cpWindows1252;

// 128 kbit/s MPEG-1 Layer III at 44100 Hz: 300 frames of 417 bytes, about 8 seconds.
Bytes Audio() { return support::BuildFrames(support::MpegHeaderFields{}, 300); }

Bytes Tag(int version, std::initializer_list<std::pair<const char*, std::u16string>> frames,
          TextEncoding encoding = TextEncoding::Latin1) {
  support::TagSpec tag;
  tag.major_version = static_cast<std::uint8_t>(version);
  for (const auto& [id, text] : frames) support::Append(tag.frames, support::TextFrame(version, id, encoding, text));
  tag.padding = 20;
  return support::BuildTag(tag);
}

// A 2.3 tag with an extended header: the frame reader reads it.
Bytes TagNotPlain(std::u16string_view title) {
  support::TagSpec tag;
  tag.extended_header = support::ExtendedHeaderV23(20);
  tag.frames = support::TextFrame(3, "TIT2", TextEncoding::Latin1, title);
  tag.padding = 20;
  return support::BuildTag(tag);
}

Bytes Trailer(const std::string& artist, const std::string& title, const std::string& album) {
  support::Id3v1Fields fields;
  fields.Artist = artist;
  fields.SongName = title;
  fields.Album = album;
  return support::BuildId3v1Trailer(fields);
}

// The figures a CBR file of these parts gets: the audio runs from the end of the
// tag to the end of the file, less a trailer.
Row Figures(std::string artist, std::string title, std::string album, std::size_t tag_size, std::size_t file_size,
            bool trailer) {
  const double audio = static_cast<double>(file_size - tag_size - (trailer ? 128 : 0));
  const auto seconds = static_cast<long>(std::nearbyint(audio * 8 / 128000));
  return {artist, title, album, seconds, std::int64_t(file_size), 128, 44100};
}

class ReadMp3TrackInfoTest : public testing::Test {
 protected:
  ReadMp3TrackInfoTest() { platform::SetSystemCodePage(kCodePage); }

  // Writes the file from its parts and reads its row.
  Row Read(const std::string& name, const Bytes& tag, const Bytes& trailer = {}) {
    Bytes file = tag;
    support::Append(file, Audio());
    support::Append(file, trailer);
    const std::string path = folder_ / name;
    support::WriteFile(path, file);
    std::vector<std::string> warnings;
    const trackdb::TrackRow row = ReadMp3TrackInfo(path, id3v2_, id3v1_, code_page_, warnings);
    EXPECT_EQ(row.Path, path);
    EXPECT_EQ(warnings, std::vector<std::string>{});
    return support::ExpectedOf(row);
  }
  static std::size_t FileSize(const Bytes& tag, const Bytes& trailer = {}) {
    return tag.size() + Audio().size() + trailer.size();
  }

  // Reads the row of `bytes` through a file stream of its own, which the test
  // keeps to count its reads. The warnings go to `warnings`; without it the
  // row must have none.
  Row ReadThrough(const std::shared_ptr<platform::TFileStream>& file, Lines* warnings = nullptr) {
    Lines lines;
    const trackdb::TrackRow row = ReadMp3TrackInfo(file, id3v2_, id3v1_, code_page_, lines);
    if (warnings != nullptr) *warnings = lines;
    else EXPECT_EQ(lines, Lines{});
    return support::ExpectedOf(row);
  }

  support::TempFolder folder_;
  id3::TID3v1 id3v1_{nullptr};
  id3::TID3v2 id3v2_{nullptr};
  std::vector<std::string> warnings_;
  platform::TCodePage code_page_ = kCodePage;  // the run's
};

TEST_F(ReadMp3TrackInfoTest, TakesArtistTitleAndAlbumOfTheId3v2Tag) {
  const Bytes tag = Tag(3, {{"TPE1", u"Band"}, {"TIT2", u"Song"}, {"TALB", u"Record"}});
  EXPECT_EQ(Read("x - y.mp3", tag), Figures("Band", "Song", "Record", tag.size(), FileSize(tag), false));
}

TEST_F(ReadMp3TrackInfoTest, TakesOnlyTheFirstOfSeveralLeadArtists) {
  const Bytes tag = Tag(3, {{"TPE1", u"A/B"}, {"TIT2", u"Song"}});
  EXPECT_EQ(Read("x.mp3", tag).artist, "A");
}

TEST_F(ReadMp3TrackInfoTest, ATitleWithoutArtistGivesAnEmptyArtist) {
  const Bytes tag = Tag(4, {{"TIT2", u"Alone"}}, TextEncoding::Utf8);
  const Row row = Read("Name - Here.mp3", tag);
  EXPECT_EQ(row.artist, "");
  EXPECT_EQ(row.title, "Alone");
}

TEST_F(ReadMp3TrackInfoTest, AnAlbumOnlyTagFallsBackToTheTrailerWithoutItsAlbum) {
  const Bytes tag = Tag(3, {{"TALB", u"Unused"}});
  const Bytes trailer = Trailer("Old", "Tune", "Disc");
  EXPECT_EQ(Read("x.mp3", tag, trailer),
            Figures("Old", "Tune", "Disc", tag.size(), FileSize(tag, trailer), true));
}

TEST_F(ReadMp3TrackInfoTest, AnAlbumOnlyTagWithoutTrailerFallsBackToTheFileName) {
  const Bytes tag = Tag(3, {{"TALB", u"Unused"}});
  EXPECT_EQ(Read("Band - Song.mp3", tag), Figures("Band", "Song", "", tag.size(), FileSize(tag), false));
}

const std::string k30Spaces(30, ' ');

TEST_F(ReadMp3TrackInfoTest, ATrailerOfSpacesGivesWayToTheFileName) {
  const Bytes trailer = Trailer(k30Spaces, k30Spaces, "Disc  ");
  EXPECT_EQ(Read("Band - Song.mp3", {}, trailer), Figures("Band", "Song", "", 0, FileSize({}, trailer), true));
}

TEST_F(ReadMp3TrackInfoTest, SpacePaddedTrailerTextsLoseTheirPadding) {
  support::Id3v1Fields fields;
  fields.Artist = "AFI";
  fields.SongName = "Miseria Cantare";
  fields.Album = "Sing the Sorrow";
  fields.Padding = ' ';
  const Bytes trailer = support::BuildId3v1Trailer(fields);
  EXPECT_EQ(Read("x.mp3", {}, trailer),
            Figures("AFI", "Miseria Cantare", "Sing the Sorrow", 0, FileSize({}, trailer), true));
}

// An APEv2 tag at the end of the file gives the texts when neither the ID3v2
// tag nor the ID3v1 trailer does, before the file name.
struct ApeRowCase {
  const char* name;
  Bytes tag;  // at the start of the file
  Bytes end;  // after the audio
  std::array<std::string, 3> texts;  // artist, title, album
};

void PrintTo(const ApeRowCase& c, std::ostream* out) { *out << c.name; }

class ApeRowTest : public ReadMp3TrackInfoTest, public testing::WithParamInterface<ApeRowCase> {};

TEST_P(ApeRowTest, ComesAfterTheId3TagsAndBeforeTheFileName) {
  const ApeRowCase& c = GetParam();
  const Row row = Read("Band - Song.mp3", c.tag, c.end);
  EXPECT_EQ((std::array<std::string, 3>{row.artist, row.title, row.album}), c.texts);
}

Bytes ApeTexts(const char* artist, const char* title, const char* album) {
  return support::ApeTag(support::Concat({support::ApeItem("Artist", support::Raw(artist)),
                                          support::ApeItem("Title", support::Raw(title)),
                                          support::ApeItem("Album", support::Raw(album))}),
                         true, std::nullopt, 3);
}

// A 2.3 tag with an extended header and an album only: the frame reader reads it.
Bytes AlbumOnlyTagNotPlain() {
  support::TagSpec tag;
  tag.extended_header = support::ExtendedHeaderV23(20);
  tag.frames = support::TextFrame(3, "TALB", TextEncoding::Latin1, u"Unused");
  tag.padding = 20;
  return support::BuildTag(tag);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ApeRowTest,
    testing::Values(
        ApeRowCase{"ApeOnly", {}, ApeTexts("Ape Band", "Ape Song", "Ape Album"), {"Ape Band", "Ape Song", "Ape Album"}},
        // UTF-8 as the format has it; a value in another code page is read in the run's.
        ApeRowCase{"EightBitTexts", {}, ApeTexts("Caf\xC3\xA9", "Caf\xE9", ""), {"Caf\xC3\xA9", "Caf\xC3\xA9", ""}},
        ApeRowCase{"BeforeATrailerOfSpaces", {},
                   support::Concat({ApeTexts("Ape Band", "Ape Song", ""), Trailer(k30Spaces, k30Spaces, "Disc")}),
                   {"Ape Band", "Ape Song", ""}},
        ApeRowCase{"AfterATagOfAnAlbumOnly", Tag(3, {{"TALB", u"Unused"}}), ApeTexts("Ape Band", "", "Ape Album"),
                   {"Ape Band", "", "Ape Album"}},
        ApeRowCase{"AfterATagOfAnAlbumOnlyReadByTheFrameReader", AlbumOnlyTagNotPlain(),
                   ApeTexts("", "Ape Song", ""), {"", "Ape Song", ""}},
        ApeRowCase{"TheTrailerFirst", {}, support::Concat({ApeTexts("Ape Band", "Ape Song", ""), Trailer("Old", "Tune", "")}),
                   {"Old", "Tune", ""}},
        ApeRowCase{"TheId3v2TagFirst", Tag(3, {{"TIT2", u"Tagged"}}), ApeTexts("Ape Band", "Ape Song", ""),
                   {"", "Tagged", ""}},
        // An album alone does not count; a damaged tag counts as none, without a warning.
        ApeRowCase{"AnAlbumOnly", {}, ApeTexts("", "", "Ape Album"), {"Band", "Song", ""}},
        ApeRowCase{"Damaged", {},
                   support::ApeTag(support::ApeItem("Title", support::Raw("Ape Song")), false, 0x7FFFFFFF),
                   {"Band", "Song", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadMp3TrackInfoTest, AnUntaggedFileTakesItsNameAndItsOwnFigures) {
  EXPECT_EQ(Read("Artist - Title.mp3", {}), Figures("Artist", "Title", "", 0, FileSize({}), false));
}

TEST_F(ReadMp3TrackInfoTest, NothingOfOneFileReachesTheRowOfTheNext) {
  const Bytes tag = Tag(3, {{"TPE1", u"First"}, {"TIT2", u"One"}, {"TALB", u"Album"}});
  const Bytes trailer = Trailer("Second", "Two", "");
  EXPECT_EQ(Read("a.mp3", tag).artist, "First");
  EXPECT_EQ(Read("b.mp3", {}, trailer), Figures("Second", "Two", "", 0, FileSize({}, trailer), true));
  EXPECT_EQ(Read("C - Three.mp3", {}), Figures("C", "Three", "", 0, FileSize({}), false));
  EXPECT_EQ(Read("d.mp3", tag).title, "One");
}

TEST_F(ReadMp3TrackInfoTest, TagsOfEveryVersionAndEncodingGiveUtf8Text) {
  struct Case {
    int version;
    const char* artist_id;
    const char* title_id;
    TextEncoding encoding;
  };
  int file = 0;
  for (const Case& c : {Case{2, "TP1", "TT2", TextEncoding::Utf16}, Case{3, "TPE1", "TIT2", TextEncoding::Utf16},
                        Case{4, "TPE1", "TIT2", TextEncoding::Utf16BE}, Case{4, "TPE1", "TIT2", TextEncoding::Utf8},
                        Case{3, "TPE1", "TIT2", TextEncoding::Latin1}}) {
    const Bytes tag = Tag(c.version, {{c.artist_id, u"Caf\u00e9"}, {c.title_id, u"Tea"}}, c.encoding);
    const Row row = Read("file" + std::to_string(++file) + ".mp3", tag);
    // Unicode texts arrive as UTF-8; stored Latin-1 bytes are read in the code page.
    EXPECT_EQ(row.artist, "Caf\xC3\xA9") << c.version << " " << static_cast<int>(c.encoding);
    EXPECT_EQ(row.title, "Tea");
    EXPECT_EQ(row.size, std::int64_t(FileSize(tag)));
  }
}

// Texts labelled UTF-8 that are not valid UTF-8 (Latin-1 or Windows-1251 bytes
// in them, or a lead byte without its sequence) are read whole in the run's
// code page, as file names are; no byte is lost or swallowed.
TEST_F(ReadMp3TrackInfoTest, InvalidUtf8TextsAreReadInTheCodePage) {
  struct Case {
    platform::TCodePage code_page;
    std::string bytes;
    std::string row;
  };
  int file = 0;
  for (const Case& c : {Case{platform::TCodePage::cpWindows1252, "Mot\xF6rhead", "Mot\xC3\xB6rhead"},
                        Case{platform::TCodePage::cpWindows1252, "\xFFran d\xC3\xAD" "a",
                             "\xC3\xBFran d\xC3\x83\xC2\xAD" "a"},
                        Case{platform::TCodePage::cpWindows1251, "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
                        Case{platform::TCodePage::cpWindows1251, "Caf\xC3\xA9", "Caf\xC3\xA9"}}) {
    code_page_ = c.code_page;
    support::FrameSpec title;
    title.id = "TIT2";
    title.body = support::TextBody(3, support::Raw(c.bytes));
    support::TagSpec tag;
    tag.major_version = 4;
    tag.frames = support::BuildFrame(4, title);
    const Row row = Read("file" + std::to_string(++file) + ".mp3", support::BuildTag(tag));
    EXPECT_EQ(row.title, c.row) << c.bytes;
  }
}

// A text of any length reaches the row as at most 4096 bytes of UTF-8, cut
// before a character: "€" is three bytes in UTF-8, so 1365 of them fit.
TEST_F(ReadMp3TrackInfoTest, LongTextsAreCutBeforeACharacter) {
  const std::u16string euros(100000, u'\u20AC');
  const std::string cut_euros = [] {
    std::string text;
    for (int i = 0; i < 1365; ++i) text += "\xE2\x82\xAC";
    return text;
  }();
  int file = 0;
  for (const TextEncoding encoding : {TextEncoding::Utf16, TextEncoding::Utf16BE, TextEncoding::Utf8}) {
    const Bytes tag = Tag(4, {{"TPE1", euros}, {"TIT2", u"Tea"}, {"TALB", euros}}, encoding);
    const Row row = Read("long" + std::to_string(++file) + ".mp3", tag);
    EXPECT_EQ(row.artist, cut_euros) << static_cast<int>(encoding);
    EXPECT_EQ(row.title, "Tea");
    EXPECT_EQ(row.album, cut_euros);
    EXPECT_EQ(row.size, std::int64_t(FileSize(tag)));
  }
  static_assert(trackdb::TrackRow::kMaxTextBytes == 4096);
}

TEST_F(ReadMp3TrackInfoTest, AFileWithoutSyncGetsZeroFigures) {
  const std::string path = folder_ / "Band - Noise.mp3";
  support::WriteFile(path, Bytes(5000, 0x11));
  EXPECT_EQ(support::ExpectedOf(ReadMp3TrackInfo(path, id3v2_, id3v1_, kCodePage, warnings_)),
            (Row{"Band", "Noise", "", 0, 0, 0, 0}));
}

TEST_F(ReadMp3TrackInfoTest, AMissingFileIsAnErrorNamingIt) {
  const std::string path = folder_ / "gone.mp3";
  try {
    ReadMp3TrackInfo(path, id3v2_, id3v1_, kCodePage, warnings_);
    FAIL() << "expected an error";
  } catch (const platform::EFOpenError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
  }
  // The readers go on with the next file.
  EXPECT_EQ(Read("Next - File.mp3", {}).title, "File");
}

// The kinds of file whose row comes from each source, large enough that the
// trailer lies beyond the head the file stream keeps.
struct FileKind {
  const char* name;
  Bytes tag;
  Bytes trailer;
};

void PrintTo(const FileKind& kind, std::ostream* out) { *out << kind.name; }

std::vector<FileKind> FileKinds() {
  return {
      {"Id3v2Tag", Tag(3, {{"TPE1", u"Band"}, {"TIT2", u"Song"}, {"TALB", u"Record"}}), {}},
      {"Id3v2TagAndTrailer", Tag(4, {{"TIT2", u"Song"}}, TextEncoding::Utf8), Trailer("Old", "Tune", "")},
      {"EmptyId3v2TagAndTrailer", Tag(3, {{"TALB", u"Unused"}}), Trailer("Old", "Tune", "Disc")},
      {"TrailerOnly", {}, Trailer("Old", "Tune", "Disc")},
      // The footer of an APEv2 tag before the trailer comes with the trailer's read.
      {"ApeTagAndTrailer", Tag(3, {{"TIT2", u"Song"}}),
       support::Concat({support::ApeTag(Bytes(1000, 'a'), true), Trailer("Old", "Tune", "Disc")})},
      {"NoTag", {}, {}},
  };
}

class ReadMp3FileKindTest : public ReadMp3TrackInfoTest, public testing::WithParamInterface<FileKind> {
 protected:
  Bytes File() const { return support::Concat({GetParam().tag, Audio(), GetParam().trailer}); }
};

TEST_P(ReadMp3FileKindTest, ReadsTheHeadAndTheTrailerOnceEach) {
  const std::string path = folder_ / "Band - Song.mp3";
  const Bytes file = File();
  ASSERT_GT(file.size(), std::size_t{platform::TFileStream::kHeadSize});
  support::WriteFile(path, file);
  const auto stream = std::make_shared<platform::TFileStream>(path);
  const Row row = ReadThrough(stream);
  EXPECT_EQ(row.size, std::int64_t(file.size()));
  // The head, grown once for the frames in the 8 KB after the first (the audio
  // has no VBR header), a request at about half and three quarters of the
  // audio, and the trailer (or the three bytes that tell there is none).
  constexpr std::int64_t kReads = 5;
  EXPECT_EQ(stream->ReadCalls(), kReads);
  // No more for the next file, whichever reader the row left active.
  const std::string next_path = folder_ / "Band - Next.mp3";
  support::WriteFile(next_path, file);
  const auto next = std::make_shared<platform::TFileStream>(next_path);
  ReadThrough(next);
  EXPECT_EQ(next->ReadCalls(), kReads);
}

TEST_P(ReadMp3FileKindTest, AudioBeyondTheHeadIsSearchedOnce) {
  // No frame anywhere: the search reads the whole file after the head. Before
  // the texts of a trailer or of the name, the row's figures were searched for
  // a second time.
  const std::string path = folder_ / "Band - Noise.mp3";
  const Bytes noise(3 * platform::TFileStream::kHeadSize, 0x11);
  const Bytes file = support::Concat({GetParam().tag, noise, GetParam().trailer});
  support::WriteFile(path, file);
  const auto stream = std::make_shared<platform::TFileStream>(path);
  const Row row = ReadThrough(stream);
  EXPECT_EQ(row.bitrate, 0);
  const std::int64_t blocks_after_head =
      (static_cast<std::int64_t>(file.size()) - platform::TFileStream::kHeadSize) / id3::TID3FileInfo::kBlockSize + 1;
  // The head (its first request, then growing by doubling up to its limit),
  // the trailer, each block after the head once, and one read that finds the end.
  std::int64_t head_requests = 1;
  for (std::int64_t kept = platform::TFileStream::kFirstRequestSize; kept < platform::TFileStream::kHeadSize; kept *= 2)
    ++head_requests;
  EXPECT_LE(stream->ReadCalls(), head_requests + 1 + blocks_after_head + 1);
}

TEST_P(ReadMp3FileKindTest, AFileWithinTheFirstRequestIsReadInOneRequest) {
  const std::string path = folder_ / "Band - Song.mp3";
  Bytes file = support::Concat({GetParam().tag, support::BuildFrames(support::MpegHeaderFields{}, 10),
                                GetParam().trailer});
  ASSERT_LT(file.size(), std::size_t{platform::TFileStream::kFirstRequestSize});
  support::WriteFile(path, file);
  const auto stream = std::make_shared<platform::TFileStream>(path);
  ReadThrough(stream);
  EXPECT_EQ(stream->ReadCalls(), 1);
}

TEST_P(ReadMp3FileKindTest, AFileInMemoryGivesTheRowOfTheSameFileOnDisk) {
  const Bytes file = File();
  const Row on_disk = Read("Band - Song.mp3", GetParam().tag, GetParam().trailer);
  // The same name in another folder, where no such file exists: neither
  // reader may open anything by name.
  const std::string missing = folder_ / "nowhere/Band - Song.mp3";
  const auto in_memory =
      std::make_shared<platform::TFileStream>(missing, file.data(), static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(ReadThrough(in_memory), on_disk);
  EXPECT_EQ(in_memory->ReadCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadMp3FileKindTest, testing::ValuesIn(FileKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadMp3TrackInfoTest, TheReadersLetGoOfTheFileWhenTheRowIsDone) {
  // A plain tag is read without the frame reader; the other is read by it.
  for (const bool plain : {true, false}) {
    const std::string path = folder_ / (plain ? "Band - Song.mp3" : "Band - Other.mp3");
    support::WriteFile(path, support::Concat({plain ? Tag(3, {{"TIT2", u"Song"}}) : TagNotPlain(u"Song"), Audio()}));
    const auto stream = std::make_shared<platform::TFileStream>(path);
    EXPECT_EQ(ReadThrough(stream).title, "Song");
    EXPECT_EQ(stream.use_count(), 1);
  }
  // The ID3v2 reader stayed active on the file it read and still answers.
  EXPECT_TRUE(id3v2_.Active());
  EXPECT_EQ(id3v2_.Texts().Title(), "Song");
}

struct UnreadableTagCase {
  const char* name;
  Bytes tag;
  Bytes trailer;
  const char* message;
  const char* source;
};

void PrintTo(const UnreadableTagCase& c, std::ostream* out) { *out << c.name; }

class UnreadableTagTest : public ReadMp3TrackInfoTest, public testing::WithParamInterface<UnreadableTagCase> {};

TEST_P(UnreadableTagTest, GivesTheRowFromTheOtherSourcesAndAWarning) {
  const UnreadableTagCase& c = GetParam();
  const std::string path = folder_ / "Band - Song.mp3";
  const Bytes file = support::Concat({c.tag, Audio(), c.trailer});
  support::WriteFile(path, file);
  Lines warnings;
  const Row row = ReadThrough(std::make_shared<platform::TFileStream>(path), &warnings);
  EXPECT_EQ(warnings, Lines{"warning: \"" + path + "\": " + c.message + "; texts from the " + c.source});
  // The audio is found where it starts: after the declared tag when the file
  // holds it all, else by a search from the end of the frames it holds whole.
  const bool from_trailer = !c.trailer.empty();
  EXPECT_EQ(row, Figures(from_trailer ? "Old" : "Band", from_trailer ? "Tune" : "Song", from_trailer ? "Disc" : "",
                         c.tag.size(), file.size(), from_trailer));
  EXPECT_FALSE(id3v2_.Active());
  // The readers go on with the next file as with any other.
  const Bytes good = Tag(3, {{"TPE1", u"Next"}, {"TIT2", u"One"}});
  EXPECT_EQ(Read("next.mp3", good), Figures("Next", "One", "", good.size(), FileSize(good), false));
  EXPECT_EQ(Read("Name - Only.mp3", {}).title, "Only");
}

// A header declaring 16 MB: the file holds far less.
Bytes OversizedTag(std::uint8_t flags) {
  return support::Concat({support::TagHeader(3, flags, 0x00FFFFFF), Tag(3, {{"TIT2", u"Lost"}})});
}

// A header declaring 16 MB before frames that end where the audio begins (a
// tag whose size field is wrong); a title holds what reads as a frame header.
Bytes OversizedTagOfWholeFrames() {
  support::TagSpec tag;
  tag.frames = support::Concat({support::TextFrame(3, "TIT2", TextEncoding::Utf16, u"\u00FF\u00FB\u0050"),
                                support::TextFrame(3, "TPE1", TextEncoding::Latin1, u"Lost")});
  tag.declared_size = 0x00FFFFFF;
  return support::BuildTag(tag);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableTagTest,
    testing::Values(UnreadableTagCase{"UnsynchronisedLongerThanTheFile", OversizedTag(0x80),
                                      Trailer("Old", "Tune", "Disc"), "Could not read data from stream", "ID3v1 tag"},
                    UnreadableTagCase{"UnsynchronisedLongerThanTheFileWithoutTrailer", OversizedTag(0x80), {},
                                      "Could not read data from stream", "file name"}),
    [](const auto& info) { return std::string(info.param.name); });

// A tag that declares more bytes than its file holds (an interrupted copy):
// the frames the file holds whole are read as any tag's frames, the row takes
// their texts by the usual rules, and a warning names the cause. The audio is
// looked for after those frames.
struct CutTagCase {
  const char* name;
  Bytes tag;
  Bytes trailer;
  std::array<std::string, 3> texts;  // artist, title, album
  const char* outcome;
  bool audio_found = true;
};

void PrintTo(const CutTagCase& c, std::ostream* out) { *out << c.name; }

class CutTagTest : public ReadMp3TrackInfoTest, public testing::WithParamInterface<CutTagCase> {};

TEST_P(CutTagTest, GivesTheTextsOfTheWholeFrames) {
  const CutTagCase& c = GetParam();
  const std::string path = folder_ / "Band - Song.mp3";
  const Bytes file = support::Concat({c.tag, Audio(), c.trailer});
  support::WriteFile(path, file);
  Lines warnings;
  const Row row = ReadThrough(std::make_shared<platform::TFileStream>(path), &warnings);
  EXPECT_EQ(warnings, Lines{"warning: \"" + path + "\": the tag runs past the end of the file; " + c.outcome});
  const auto& [artist, title, album] = c.texts;
  const Row expected = c.audio_found ? Figures(artist, title, album, c.tag.size(), file.size(), !c.trailer.empty())
                                     : Row{artist, title, album, 0, 0, 0, 0};
  EXPECT_EQ(row, expected);
  // The readers go on with the next file as with any other.
  const Bytes good = Tag(3, {{"TPE1", u"Next"}, {"TIT2", u"One"}});
  EXPECT_EQ(Read("next.mp3", good), Figures("Next", "One", "", good.size(), FileSize(good), false));
}

// A tag of these frames whose header declares 16 MB.
Bytes CutTag(const Bytes& frames, int version = 3) {
  support::TagSpec tag;
  tag.major_version = static_cast<std::uint8_t>(version);
  tag.frames = frames;
  tag.declared_size = 0x00FFFFFF;
  return support::BuildTag(tag);
}

// A text frame of ISO-8859-1 text.
Bytes Text(int version, const char* id, std::u16string_view text) {
  return support::TextFrame(version, id, TextEncoding::Latin1, text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CutTagTest,
    testing::Values(
        CutTagCase{"TitleAndArtistWhole",
                   CutTag(support::Concat({Text(3, "TIT2", u"Song"), Text(3, "TPE1", u"Band"),
                                           Text(3, "TALB", u"Record")})),
                   Trailer("Old", "Tune", "Disc"), {"Band", "Song", "Record"}, "texts from its whole frames"},
        CutTagCase{"Version24", CutTag(support::Concat({Text(4, "TPE1", u"Band"), Text(4, "TIT2", u"Song")}), 4),
                   {}, {"Band", "Song", ""}, "texts from its whole frames"},
        // A title of UTF-16 text whose bytes read as a frame header (FF FB 50):
        // the audio is looked for after the frames, not in them.
        CutTagCase{"TextThatLooksLikeAudio", OversizedTagOfWholeFrames(), Trailer("Old", "Tune", "Disc"),
                   {"Lost", "\xC3\xBF\xC3\xBBP", ""}, "texts from its whole frames"},
        // The album frame runs past the end of the file: it has no text, and
        // what follows its header is its body, not audio.
        CutTagCase{"TheLastFrameCutShort",
                   support::Concat({CutTag(Text(3, "TIT2", u"Song")),
                                    support::BuildFrame(3, {"TALB", {}, 0, 0, {}, false, 0x00100000u, {}})}),
                   {}, {"", "Song", ""}, "texts from its whole frames", false},
        // The file holds no text frame whole: the other sources as for any
        // tag without texts.
        CutTagCase{"NoWholeTextsTakesTheTrailer", CutTag(Text(3, "TCON", u"Rock")), Trailer("Old", "Tune", "Disc"),
                   {"Old", "Tune", "Disc"}, "texts from the ID3v1 tag"},
        CutTagCase{"NoWholeTextsTakesTheFileName", CutTag(Text(3, "TCON", u"Rock")), {}, {"Band", "Song", ""},
                   "texts from the file name"},
        CutTagCase{"AlbumOnlyTakesTheFileName", CutTag(Text(3, "TALB", u"Record")), {}, {"Band", "Song", ""},
                   "texts from the file name"}),
    [](const auto& info) { return std::string(info.param.name); });

// Behind a tag cut short only a frame that the next frame's header confirms
// is audio: not a lone frame header among other bytes, nor a frame that ends
// the file.
TEST_F(ReadMp3TrackInfoTest, BehindACutTagOnlyAConfirmedFrameIsAudio) {
  const Bytes tag = CutTag(support::Concat({Text(3, "TIT2", u"Song"), Text(3, "TPE1", u"Band")}));
  const Bytes lone_frame = support::BuildFrames(support::MpegHeaderFields{}, 1);
  const Bytes behind[] = {support::Concat({Bytes(16, 0), lone_frame, Bytes(600, 0x20)}),
                          support::Concat({Bytes(16, 0), lone_frame})};
  for (std::size_t i = 0; i < std::size(behind); ++i) {
    // Each file a name of its own: a reader set to the name it holds keeps its tag.
    const std::string name = "Cut " + std::to_string(i) + ".mp3";
    const Bytes file = support::Concat({tag, behind[i]});
    Lines warnings;
    EXPECT_EQ(ReadThrough(std::make_shared<platform::TFileStream>(name, file.data(),
                                                                  static_cast<std::int64_t>(file.size())),
                          &warnings),
              (Row{"Band", "Song", "", 0, 0, 0, 0}))
        << name;
    EXPECT_EQ(warnings, Lines{"warning: \"" + name +
                              "\": the tag runs past the end of the file; texts from its whole frames"});
  }
}

// A tag that declares more than the file holds and has no audio after its
// frames: the search for audio does not look inside the frames the file holds
// whole, where UTF-16 text (FF FE) and a picture's bytes read as frame headers.
struct TagWithoutAudioCase {
  const char* name;
  Bytes frames;  // what follows the tag header, to the end of the file
  std::string title;  // of the title frame, which the file holds whole
};

void PrintTo(const TagWithoutAudioCase& c, std::ostream* out) { *out << c.name; }

class TagWithoutAudioTest : public ReadMp3TrackInfoTest, public testing::WithParamInterface<TagWithoutAudioCase> {};

TEST_P(TagWithoutAudioTest, HasNoFigures) {
  const std::string path = folder_ / "Band - Song.mp3";
  support::WriteFile(path, support::Concat({support::TagHeader(3, 0, 0x00FFFFFF), GetParam().frames}));
  Lines warnings;
  EXPECT_EQ(ReadThrough(std::make_shared<platform::TFileStream>(path), &warnings),
            (Row{"", GetParam().title, "", 0, 0, 0, 0}));
  EXPECT_EQ(warnings, Lines{"warning: \"" + path +
                            "\": the tag runs past the end of the file; texts from its whole frames"});
}

Bytes PictureFrame(const Bytes& data) {
  support::FrameSpec picture;
  picture.id = "APIC";
  picture.body = support::Concat({support::Raw("\0image/jpeg\0\3\0"), data});
  return support::BuildFrame(3, picture);
}

// Bytes that begin MPEG frames of 128 kbit/s at 44100 Hz.
Bytes FalseAudio() { return support::BuildFrames(support::MpegHeaderFields{}, 3); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, TagWithoutAudioTest,
    testing::Values(
        TagWithoutAudioCase{"FramesRunToTheEnd",
                            support::Concat({support::TextFrame(3, "TIT2", TextEncoding::Utf16, u"\u0100\u0100"),
                                             PictureFrame(FalseAudio())}),
                            "\xC4\x80\xC4\x80"},
        // A picture cut short by the end of the file: the bytes after its
        // header are its own, not audio.
        TagWithoutAudioCase{"AFrameCutShortByTheEnd",
                            support::Concat({support::TextFrame(3, "TIT2", TextEncoding::Latin1, u"Title"),
                                             [] {
                                               Bytes cut = PictureFrame(support::Concat({FalseAudio(), FalseAudio()}));
                                               cut.resize(cut.size() - 500);
                                               return cut;
                                             }()}),
                            "Title"},
        TagWithoutAudioCase{"FramesThenPadding",
                            support::Concat({support::TextFrame(3, "TIT2", TextEncoding::Utf16, u"Title"),
                                             Bytes(64, 0)}),
                            "Title"}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame that cannot be read is passed over: the tag's texts come from the
// frames that could be read, and an unreadable lead artist, title or album
// frame brings a warning naming it.
struct PassedOverCase {
  const char* name;
  Bytes tag;
  Bytes trailer;
  std::array<std::string, 3> texts;  // artist, title and album of the row
  Lines reasons;  // "<frame>: <reason>" of each warning
};

void PrintTo(const PassedOverCase& c, std::ostream* out) { *out << c.name; }

class PassedOverFrameTest : public ReadMp3TrackInfoTest, public testing::WithParamInterface<PassedOverCase> {};

TEST_P(PassedOverFrameTest, CostsOnlyItself) {
  const PassedOverCase& c = GetParam();
  const std::string path = folder_ / "Band - Song.mp3";
  const Bytes file = support::Concat({c.tag, Audio(), c.trailer});
  support::WriteFile(path, file);
  Lines warnings;
  const Row row = ReadThrough(std::make_shared<platform::TFileStream>(path), &warnings);
  Lines expected;
  for (const std::string& reason : c.reasons)
    expected.push_back("warning: \"" + path + "\": " + reason + "; frame passed over");
  EXPECT_EQ(warnings, expected);
  EXPECT_EQ(row, Figures(c.texts[0], c.texts[1], c.texts[2], c.tag.size(), file.size(), !c.trailer.empty()));
}

Bytes FlaggedFrame(int version, const char* id, std::uint8_t format_flags, const Bytes& extra, const Bytes& body) {
  support::FrameSpec frame;
  frame.id = id;
  frame.format_flags = format_flags;
  frame.extra = extra;
  frame.body = body;
  return support::BuildFrame(version, frame);
}

Bytes TagOfFrames(int version, std::initializer_list<Bytes> frames) {
  support::TagSpec tag;
  tag.major_version = static_cast<std::uint8_t>(version);
  tag.frames = support::Concat(frames);
  tag.padding = 20;
  return support::BuildTag(tag);
}

// A text frame whose encoding byte is `encoding`.
Bytes BadEncodingFrame(int version, const char* id, std::uint8_t encoding) {
  support::FrameSpec frame;
  frame.id = id;
  frame.body = support::TextBody(encoding, support::Raw("Text"));
  return support::BuildFrame(version, frame);
}

// Bytes that a compressed body might hold.
Bytes Deflated() { return {0x78, 0x9C, 0x0B, 0xC9, 0xC8, 0x2C, 0x56, 0x00, 0x02, 0x00}; }

// A cover of `size` bytes of picture data (none of them zero); `encoding` is
// the frame's encoding byte, `declared_size` replaces the frame's size.
constexpr std::size_t kCoverBytes = 120 * 1024;
Bytes Cover(std::uint8_t encoding = 0, std::optional<std::uint32_t> declared_size = std::nullopt) {
  support::FrameSpec frame;
  frame.id = "APIC";
  Bytes data(kCoverBytes);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x80 + i % 97);
  frame.body = support::Concat({Bytes{encoding}, support::Raw("image/jpeg\0"), Bytes{3}, support::Raw("Front\0"), data});
  frame.declared_size = declared_size;
  return support::BuildFrame(3, frame);
}

std::vector<PassedOverCase> PassedOverCases() {
  const Bytes old = Trailer("Old", "Tune", "Disc");
  support::TagSpec unsynchronised;
  unsynchronised.frames = support::Concat({Text(3, "TPE1", u"Band"), Cover(), Text(3, "TIT2", u"Song")});
  unsynchronised.unsynchronise = true;
  return {
      // A cover is stepped over: the frames around it are read as ever.
      {"UnknownEncodingOfTheTitleAfterACover",
       TagOfFrames(3, {Text(3, "TPE1", u"Band"), Cover(), BadEncodingFrame(3, "TIT2", 9), Text(3, "TALB", u"Record")}),
       {},
       {"Band", "", "Record"},
       {"TIT2: Unknown encoding"}},
      {"CoverOfAnUnknownEncoding",
       TagOfFrames(3, {Text(3, "TPE1", u"Band"), Cover(7), Text(3, "TIT2", u"Song"), Text(3, "TALB", u"Record")}),
       {},
       {"Band", "Song", "Record"},
       {}},
      // The cover declares more than the tag holds: it takes the rest of the tag.
      {"CoverRunningPastTheTag",
       TagOfFrames(3, {Text(3, "TPE1", u"Band"), Text(3, "TIT2", u"Song"), Cover(0, 0x7FFFFFF0u),
                       Text(3, "TALB", u"Record")}),
       {},
       {"Band", "Song", ""},
       {}},
      {"CoverInAnUnsynchronisedTag", support::BuildTag(unsynchronised), {}, {"Band", "Song", ""}, {}},
      {"UnknownEncodingOfTheAlbum",
       TagOfFrames(3, {Text(3, "TPE1", u"Band"), Text(3, "TIT2", u"Song"), BadEncodingFrame(3, "TALB", 9)}),
       {},
       {"Band", "Song", ""},
       {"TALB: Unknown encoding"}},
      {"CompressedTitle2_3",
       TagOfFrames(3, {Text(3, "TPE1", u"Band"), FlaggedFrame(3, "TIT2", 0x80, support::BigEndian32(40), Deflated()),
                       Text(3, "TALB", u"Record")}),
       {},
       {"Band", "", "Record"},
       {"TIT2: compressed"}},
      {"EncryptedArtist2_4",
       TagOfFrames(4, {FlaggedFrame(4, "TPE1", 0x04, {0x80}, Deflated()), Text(4, "TIT2", u"Song")}),
       {},
       {"", "Song", ""},
       {"TPE1: encrypted"}},
      // A picture compressed with a data length: nothing to say about it.
      {"CompressedPicture2_4",
       TagOfFrames(4, {FlaggedFrame(4, "APIC", 0x09, support::Syncsafe32(3000), Deflated()), Text(4, "TPE1", u"Band"),
                       Text(4, "TIT2", u"Song")}),
       {},
       {"Band", "Song", ""},
       {}},
      {"CompressedPictureOfMusicMatch2_3",
       TagOfFrames(3, {FlaggedFrame(3, "APIC", 0x80, support::BigEndian32(3000), Deflated()), Text(3, "TPE1", u"Band"),
                       Text(3, "TIT2", u"Song")}),
       {},
       {"Band", "Song", ""},
       {}},
      {"EncryptedEncodedBy",
       TagOfFrames(3, {FlaggedFrame(3, "TENC", 0x40, {0x22}, support::Raw("BJCubsfan")), Text(3, "TPE1", u"Band"),
                       Text(3, "TIT2", u"Song")}),
       {},
       {"Band", "Song", ""},
       {}},
      {"CommentOfEncoding8",
       TagOfFrames(3, {BadEncodingFrame(3, "COMM", 8), Text(3, "TPE1", u"Band"), Text(3, "TIT2", u"Song")}),
       {},
       {"Band", "Song", ""},
       {}},
      // Nothing usable is left of the tag: the trailer gives the texts.
      {"UnreadableTitleOfAVersion2_2Tag", TagOfFrames(2, {BadEncodingFrame(2, "TT2", 5)}), old,
       {"Old", "Tune", "Disc"}, {"TT2: Unknown encoding"}},
      {"EveryTextUnreadable",
       TagOfFrames(3, {BadEncodingFrame(3, "TIT2", 4), BadEncodingFrame(3, "TPE1", 200),
                       FlaggedFrame(3, "TALB", 0x40, {0x80}, Deflated())}),
       old,
       {"Old", "Tune", "Disc"},
       {"TIT2: Unknown encoding", "TPE1: Unknown encoding", "TALB: encrypted"}},
  };
}

INSTANTIATE_TEST_SUITE_P(Kinds, PassedOverFrameTest, testing::ValuesIn(PassedOverCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A file stream over bytes in memory that counts how often each byte was
// handed to a reader, by a read or to be read in place.
class CountingFileStream : public platform::TFileStream {
 public:
  CountingFileStream(const std::string& path, const Bytes& bytes)
      : platform::TFileStream(path, bytes.data(), static_cast<std::int64_t>(bytes.size())), Reads(bytes.size(), 0) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t start = Position();
    const std::int64_t got = platform::TFileStream::Read(buffer, count);
    Count(start, got);
    return got;
  }
  std::span<const std::uint8_t> BytesInMemory(std::int64_t count) override {
    const std::span<const std::uint8_t> held = platform::TFileStream::BytesInMemory(count);
    Count(Position(), static_cast<std::int64_t>(held.size()));
    return held;
  }
  // Bytes of [from, to) handed out at least once.
  std::int64_t Looked(std::size_t from, std::size_t to) const {
    return std::count_if(Reads.begin() + static_cast<std::ptrdiff_t>(from),
                         Reads.begin() + static_cast<std::ptrdiff_t>(to), [](int n) { return n > 0; });
  }
  std::vector<int> Reads;

 private:
  void Count(std::int64_t start, std::int64_t count) {
    for (std::int64_t i = start; i < start + count; ++i) ++Reads[static_cast<std::size_t>(i)];
  }
};

TEST_F(ReadMp3TrackInfoTest, ACoverIsNotReadForTheRow) {
  const Bytes before = support::Concat({Text(3, "TPE1", u"Band"), Text(3, "TIT2", u"Song")});
  const Bytes cover = Cover();
  const Bytes tag = TagOfFrames(3, {before, cover, Text(3, "TALB", u"Record")});
  const Bytes file = support::Concat({tag, Audio()});
  const auto stream = std::make_shared<CountingFileStream>("Band - Song.mp3", file);
  EXPECT_EQ(ReadThrough(stream), Figures("Band", "Song", "Record", tag.size(), file.size(), false));
  // The cover's header and fields lie in the first request of the tag, its
  // data is stepped over: what is looked at of it is the rest of that request.
  const std::size_t cover_start = 10 + before.size();
  EXPECT_LE(stream->Looked(cover_start, cover_start + cover.size()), std::int64_t{8192});
  EXPECT_LE(stream->Looked(0, tag.size()), std::int64_t{16384});
}

// The file holds the whole tag, but its body is larger than any real tag: it is
// not loaded, and the audio behind it is measured as for any unreadable tag.
TEST_F(ReadMp3TrackInfoTest, ATagLargerThanAnyRealOneIsNotLoaded) {
  for (const std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
    // Each file a name of its own: a reader set to the name it holds keeps its tag.
    const std::string name = "Band - Song " + std::to_string(extra) + ".mp3";
    support::TagSpec huge_tag;
    huge_tag.frames = support::TextFrame(3, "TIT2", support::TextEncoding::Latin1, u"Huge");
    huge_tag.padding = id3::TID3Controller::kMaxTagBodyBytes - huge_tag.frames.size() + extra;
    const Bytes tag = support::BuildTag(huge_tag);
    const Bytes file = support::Concat({tag, Audio(), Trailer("Old", "Tune", "Disc")});
    Lines warnings;
    const Row row = ReadThrough(std::make_shared<platform::TFileStream>(name, file.data(),
                                                                        static_cast<std::int64_t>(file.size())),
                                extra == 0 ? nullptr : &warnings);
    if (extra == 0) {
      EXPECT_EQ(row, Figures("", "Huge", "", tag.size(), file.size(), true));
    } else {
      EXPECT_EQ(warnings, Lines{"warning: \"" + name + "\": Tag too large; texts from the ID3v1 tag"});
      EXPECT_EQ(row, Figures("Old", "Tune", "Disc", tag.size(), file.size(), true));
    }
  }
}

TEST_F(ReadMp3TrackInfoTest, AnUnreadableTagReachedBySwitchingAnActiveReaderStillGivesItsRow) {
  // The first file leaves the ID3v2 reader active, so the second file is read
  // as soon as its name is set.
  EXPECT_EQ(Read("a.mp3", TagNotPlain(u"One")).title, "One");
  ASSERT_TRUE(id3v2_.Active());
  const std::string path = folder_ / "Band - Song.mp3";
  const Bytes bad = OversizedTag(0x80);
  support::WriteFile(path, support::Concat({bad, Audio(), Trailer("Old", "Tune", "Disc")}));
  Lines warnings;
  const Row row = ReadThrough(std::make_shared<platform::TFileStream>(path), &warnings);
  EXPECT_EQ(warnings,
            Lines{"warning: \"" + path + "\": Could not read data from stream; texts from the ID3v1 tag"});
  EXPECT_EQ(row, Figures("Old", "Tune", "Disc", bad.size(), FileSize(bad, Trailer("", "", "")), true));
}

}  // namespace
}  // namespace app
