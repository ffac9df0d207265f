#include "id3/id3v1.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "support/mpeg_builder.h"
#include "support/system.h"
#include "support/temp_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using id3::TID3v1;
using support::Id3v1Fields;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Some audio bytes, then the trailer.
Bytes FileWithTrailer(const Id3v1Fields& fields) {
  return support::BuildFrames(support::MpegHeaderFields{}, 3) + support::BuildId3v1Trailer(fields);
}

class ID3v1Test : public testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = folder_ / name;
    support::WriteFile(path, bytes);
    return path;
  }

  // A reader activated on `path`.
  std::unique_ptr<TID3v1> ReaderOn(const std::string& path) {
    auto reader = std::make_unique<TID3v1>(nullptr);
    reader->SetFileName(path);
    reader->SetActive(true);
    return reader;
  }

  support::TempFolder folder_;
};

void ExpectNoTagFields(const TID3v1& reader) {
  EXPECT_EQ(reader.SongName(), "");
  EXPECT_EQ(reader.Artist(), "");
  EXPECT_EQ(reader.Album(), "");
  EXPECT_EQ(reader.Year(), "");
  EXPECT_EQ(reader.Comment(), "");
  EXPECT_EQ(reader.Genre(), 255);
}

// ---------------------------------------------------------------------------
// Fields of a trailer

struct FieldCase {
  const char* name;
  Id3v1Fields trailer;
  // The comment slot's bytes 125 and 126 when set (after the builder ran).
  int byte125 = -1;
  int byte126 = -1;
  std::string songName, artist, album, year, comment;
  std::uint8_t albumTrack;
  std::uint8_t genre;
};

const std::string k30(30, 'x');
const std::string k30Spaces(30, ' ');

Id3v1Fields Fields(std::string song, std::string artist, std::string album, std::string year, std::string comment,
                   std::optional<std::uint8_t> track, std::uint8_t genre, char padding = '\0') {
  Id3v1Fields f;
  f.SongName = std::move(song);
  f.Artist = std::move(artist);
  f.Album = std::move(album);
  f.Year = std::move(year);
  f.Comment = std::move(comment);
  f.AlbumTrack = track;
  f.Genre = genre;
  f.Padding = padding;
  return f;
}

class ID3v1Fields : public ID3v1Test, public testing::WithParamInterface<FieldCase> {};

TEST_P(ID3v1Fields, SlotsGiveTheirBytesUpToTheFirstZero) {
  const FieldCase& c = GetParam();
  Bytes file = FileWithTrailer(c.trailer);
  if (c.byte125 >= 0) file[file.size() - 3] = static_cast<std::uint8_t>(c.byte125);
  if (c.byte126 >= 0) file[file.size() - 2] = static_cast<std::uint8_t>(c.byte126);
  const auto reader = ReaderOn(Write("song.mp3", file));

  EXPECT_TRUE(reader->Active());
  EXPECT_TRUE(reader->HasTag());
  EXPECT_EQ(reader->SongName(), c.songName);
  EXPECT_EQ(reader->Artist(), c.artist);
  EXPECT_EQ(reader->Album(), c.album);
  EXPECT_EQ(reader->Year(), c.year);
  EXPECT_EQ(reader->Comment(), c.comment);
  EXPECT_EQ(reader->AlbumTrack(), c.albumTrack);
  EXPECT_EQ(reader->Genre(), c.genre);
}

INSTANTIATE_TEST_SUITE_P(
    Trailers, ID3v1Fields,
    testing::Values(
        FieldCase{"Version11WithTrack", Fields("Song", "Band", "Record", "1999", "Nice", 7, 17), -1, -1, "Song",
                  "Band", "Record", "1999", "Nice", 7, 17},
        // Padding spaces go; a slot of spaces is empty.
        FieldCase{"SpacePadded", Fields("Song", k30Spaces, "Record", "99", "Nice", std::nullopt, 0, ' '), -1, -1,
                  "Song", "", "Record", "99", "Nice", 0, 0},
        // Spaces inside a text and before its zero byte: only the trailing ones
        // go, and only spaces (a tab stays); what follows the zero byte is not
        // looked at.
        FieldCase{"SpacesBeforeTheZero", Fields("Big  Band  ", std::string("A \t \0  x", 8), " ", "", "",
                                                std::nullopt, 0, ' '),
                  -1, -1, "Big  Band", "A \t", "", "", "", 0, 0},
        // No zero byte: the whole slot; byte 125 is not 0, so the comment has 30
        // bytes and there is no track.
        FieldCase{"FullSlotsVersion10", Fields(k30, k30, k30, "2024", std::string(29, 'c') + "\x05", std::nullopt, 80),
                  -1, -1, k30, k30, k30, "2024", std::string(29, 'c') + "\x05", 0, 80},
        // 28 bytes of comment and a track: the comment ends at byte 125.
        FieldCase{"FullCommentVersion11", Fields("a", "b", "c", "d", std::string(28, 'c'), 200, 255), -1, -1, "a",
                  "b", "c", "d", std::string(28, 'c'), 200, 255},
        // Byte 125 is 0 and byte 126 is 0: ID3v1.1 form with no track.
        FieldCase{"ZeroTrack", Fields("a", "b", "c", "d", "e", 0, 1), -1, -1, "a", "b", "c", "d", "e", 0, 1},
        // Byte 125 not 0 but 126 set: no track, the comment runs on.
        FieldCase{"NoZeroBeforeTrackByte", Fields("a", "b", "c", "d", std::string(28, 'c'), 9, 1), 'X', -1, "a", "b",
                  "c", "d", std::string(28, 'c') + "X\x09", 0, 1},
        // The text ends at the first zero byte, whatever follows it.
        FieldCase{"ZeroInsideSlot", Fields(std::string("ab\0cd", 5), "", "", std::string("1\0" "99", 4), "",
                                           std::nullopt, 2),
                  -1, -1, "ab", "", "", "1", "", 0, 2},
        // Bytes are taken as they stand, without conversion.
        FieldCase{"EightBitBytes", Fields("Caf\xE9", "\xC4\xD6", "", "", "", 1, 3), -1, -1, "Caf\xE9", "\xC4\xD6",
                  "", "", "", 1, 3}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Files without a trailer

TEST_F(ID3v1Test, FilesWithoutATrailerGiveEmptyFieldsAndNoError) {
  const Bytes trailer = support::BuildId3v1Trailer(Fields("Song", "Band", "", "", "", 4, 1));
  Bytes shifted = trailer + Bytes{0};  // "TAG" 129 bytes before the end
  Bytes lowerCase = trailer;
  lowerCase[0] = 't';
  Bytes shortFile(trailer.begin(), trailer.end() - 1);  // 127 bytes beginning with "TAG"
  std::filesystem::create_directory(folder_ / "folder.mp3");

  const std::pair<const char*, std::string> cases[] = {
      {"Empty", Write("empty.mp3", {})},
      {"Short", Write("short.mp3", shortFile)},
      {"Shifted", Write("shifted.mp3", shifted)},
      {"LowerCase", Write("lower.mp3", lowerCase)},
      {"Missing", folder_ / "missing.mp3"},
      {"Folder", folder_ / "folder.mp3"},
      {"NoName", ""},
  };
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    std::unique_ptr<TID3v1> reader;
    ASSERT_NO_THROW(reader = ReaderOn(path));
    EXPECT_TRUE(reader->Active());
    EXPECT_FALSE(reader->HasTag());
    ExpectNoTagFields(*reader);
  }
}

TEST_F(ID3v1Test, FileOfExactlyTheTrailerHasATag) {
  const auto reader = ReaderOn(Write("only.mp3", support::BuildId3v1Trailer(Fields("S", "A", "", "", "", 2, 5))));
  EXPECT_TRUE(reader->HasTag());
  EXPECT_EQ(reader->SongName(), "S");
  EXPECT_EQ(reader->AlbumTrack(), 2);
}

TEST_F(ID3v1Test, ReadingLeavesNoFileOpen) {
  auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  const std::string tagged = Write("tagged.mp3", FileWithTrailer(Fields("S", "", "", "", "", 1, 1)));
  const std::string untagged = Write("untagged.mp3", Bytes(500, 0));
  const std::string shortFile = Write("short.mp3", Bytes(5, 0));
  TID3v1 reader(nullptr);
  reader.SetActive(true);
  constexpr int kRounds = 10;
  const auto before = openFiles();
  for (int round = 0; round < kRounds; ++round) {
    for (const std::string& path : {tagged, untagged, shortFile, folder_ / "missing.mp3"}) {
      reader.SetFileName(path);
      reader.SetActive(false);
      reader.SetFileName(path + "x");
      reader.SetFileName(path);
      reader.HasTag();
      reader.SetActive(true);
    }
  }
  if (support::kWindows) {
    // Windows counts every handle of the process, and Wine's own threads open and
    // close some meanwhile (up to one a round seen while other tests ran): a
    // handle kept per read would still add three a round, one per file read.
    EXPECT_LT(openFiles() - before, 2 * kRounds);
  } else {
    EXPECT_EQ(openFiles(), before);
  }
}

// ---------------------------------------------------------------------------
// Active, ReadTag, ClearTag and CheckActive

TEST(ID3v1State, NewReaderIsInactiveWithEmptyFields) {
  platform::TComponent owner;
  TID3v1* reader = owner.Adopt(std::make_unique<TID3v1>(&owner));
  EXPECT_EQ(reader->Owner(), &owner);
  EXPECT_FALSE(reader->Active());
  EXPECT_EQ(reader->FileName(), "");
  EXPECT_EQ(reader->SongName(), "");
  EXPECT_EQ(reader->Comment(), "");
  EXPECT_EQ(reader->Genre(), 0);
  EXPECT_EQ(reader->AlbumTrack(), 0);
  EXPECT_FALSE(reader->HasTag());
}

TEST(ID3v1State, CheckActiveAndReadTagNeedAnActiveReader) {
  TID3v1 reader(nullptr);
  try {
    reader.CheckActive();
    FAIL() << "no error";
  } catch (const platform::Exception& error) {
    EXPECT_STREQ(error.what(), "Not active");
  }
  EXPECT_THROW(reader.ReadTag(), platform::Exception);
  reader.SetActive(true);
  EXPECT_NO_THROW(reader.CheckActive());
}

TEST_F(ID3v1Test, DeactivatingClearsTheTextsAndKeepsTheTrack) {
  const auto reader = ReaderOn(Write("song.mp3", FileWithTrailer(Fields("S", "A", "B", "Y", "C", 7, 9))));
  ASSERT_EQ(reader->AlbumTrack(), 7);
  reader->SetActive(false);
  ExpectNoTagFields(*reader);
  EXPECT_EQ(reader->AlbumTrack(), 7);
  EXPECT_EQ(reader->FileName(), folder_ / "song.mp3");

  // A file without a trailer clears the same way, and leaves the reader active.
  reader->SetFileName(Write("plain.mp3", Bytes(300, 0)));
  reader->SetActive(true);
  EXPECT_TRUE(reader->Active());
  ExpectNoTagFields(*reader);
  EXPECT_EQ(reader->AlbumTrack(), 7);
}

// Records the calls of the two virtual operations.
class RecordingReader : public TID3v1 {
 public:
  RecordingReader() : TID3v1(nullptr) {}
  void ReadTag() override {
    Calls.push_back("read");
    TID3v1::ReadTag();
  }
  void ClearTag() override {
    Calls.push_back("clear");
    TID3v1::ClearTag();
  }
  std::vector<std::string> Calls;
};

TEST_F(ID3v1Test, SettersRunReadTagAndClearTagOnlyOnChanges) {
  using Calls = std::vector<std::string>;
  const std::string first = Write("first.mp3", FileWithTrailer(Fields("First", "", "", "", "", 1, 1)));
  const std::string second = Write("second.mp3", FileWithTrailer(Fields("Second", "", "", "", "", 1, 1)));
  RecordingReader reader;

  reader.SetFileName(first);  // inactive: nothing is read or cleared
  EXPECT_EQ(reader.Calls, Calls{});
  EXPECT_EQ(reader.Genre(), 0);
  reader.SetActive(true);
  EXPECT_EQ(reader.Calls, (Calls{"read"}));
  reader.SetActive(true);
  EXPECT_EQ(reader.Calls, (Calls{"read"}));
  reader.SetFileName(first);
  EXPECT_EQ(reader.Calls, (Calls{"read"}));
  reader.SetFileName(second);  // through inactive and back
  EXPECT_EQ(reader.Calls, (Calls{"read", "clear", "read"}));
  EXPECT_EQ(reader.SongName(), "Second");
  reader.SetActive(false);
  reader.SetActive(false);
  EXPECT_EQ(reader.Calls, (Calls{"read", "clear", "read", "clear"}));
}

// ---------------------------------------------------------------------------
// FileName

TEST_F(ID3v1Test, SameFileNameDoesNotReadAgainButOtherLetterCaseDoes) {
  if (support::kWindows) GTEST_SKIP() << "names that differ in letter case only are one file on Windows";
  const std::string lower = Write("song.mp3", FileWithTrailer(Fields("Lower", "", "", "", "", 1, 1)));
  const std::string upper = Write("SONG.mp3", FileWithTrailer(Fields("Upper", "", "", "", "", 2, 2)));
  const auto reader = ReaderOn(lower);
  ASSERT_EQ(reader->SongName(), "Lower");

  // The file changes, the name does not: the fields stay as read.
  support::WriteFile(lower, FileWithTrailer(Fields("Changed", "", "", "", "", 1, 1)));
  reader->SetFileName(lower);
  EXPECT_EQ(reader->SongName(), "Lower");

  reader->SetFileName(upper);
  EXPECT_EQ(reader->SongName(), "Upper");
  EXPECT_EQ(reader->AlbumTrack(), 2);
  reader->SetFileName(lower);
  EXPECT_EQ(reader->SongName(), "Changed");
}

// ---------------------------------------------------------------------------
// HasTag

TEST_F(ID3v1Test, HasTagGivesTheAnswerOfTheLastReadUntilTheNameChanges) {
  const std::string path = Write("song.mp3", FileWithTrailer(Fields("S", "", "", "", "", 1, 1)));
  const auto reader = ReaderOn(path);
  support::WriteFile(path, Bytes(500, 0));  // the trailer is gone, unseen
  EXPECT_TRUE(reader->HasTag());

  reader->SetActive(false);
  EXPECT_TRUE(reader->HasTag());  // deactivating changes nothing
  reader->SetActive(true);        // a new read
  EXPECT_FALSE(reader->HasTag());
}

TEST_F(ID3v1Test, HasTagLooksAtTheFileOnceAfterANameChange) {
  const std::string tagged = Write("tagged.mp3", FileWithTrailer(Fields("S", "", "", "", "", 1, 1)));
  TID3v1 reader(nullptr);
  reader.SetFileName(tagged);
  EXPECT_TRUE(reader.HasTag());
  EXPECT_EQ(reader.SongName(), "");  // only the answer, no fields
  EXPECT_FALSE(reader.Active());

  support::WriteFile(tagged, Bytes(500, 0));
  EXPECT_TRUE(reader.HasTag());  // kept

  reader.SetFileName(folder_ / "missing.mp3");
  EXPECT_FALSE(reader.HasTag());
  reader.SetFileName(Write("short.mp3", Bytes{'T', 'A', 'G'}));
  EXPECT_FALSE(reader.HasTag());
  reader.SetFileName(tagged);
  EXPECT_FALSE(reader.HasTag());
}

// ---------------------------------------------------------------------------
// Genre names

TEST(ID3v1Genre, NamesOfTheStandardGenres) {
  TID3v1 reader(nullptr);
  const std::pair<std::uint8_t, const char*> names[] = {
      {0, "Blues"},       {12, "Other"}, {17, "Rock"},        {40, "AlternRock"},
      {67, "Psychadelic"}, {79, "Hard Rock"}, {80, ""},       {255, ""}};
  for (const auto& [genre, name] : names) {
    reader.SetGenre(genre);
    EXPECT_EQ(reader.GenreAsString(), name) << int{genre};
  }
  reader.SetGenreAsString("hard ROCK");
  EXPECT_EQ(reader.Genre(), 79);
  reader.SetGenreAsString("Blues");
  EXPECT_EQ(reader.Genre(), 0);
  reader.SetGenreAsString("Blues ");
  EXPECT_EQ(reader.Genre(), 255);
}

}  // namespace
