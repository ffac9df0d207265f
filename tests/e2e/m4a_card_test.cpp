// Runs on a card of .m4a files: with --read-m4a their rows come from their
// content; without it the files are not read and the database is what it
// always was. The Windows build runs this under Wine as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/card_builder.h"
#include "support/mp4_builder.h"
#include "support/tag_builder.h"
#include "trackdb/database.h"
#include "trackdb/database_reader.h"
#include "trackdb/playlist_records.h"
#include "support/track_rows.h"

namespace {

using support::Bytes;
using namespace support;

using Row = support::TrackRow;

// The files in the order of the database's tracks, as paths on the card: the
// listing cannot give them on a Windows console whose code page lacks a letter.
std::vector<std::string> FilesOfDatabase(const TempCard& card) {
  std::vector<std::string> files;
  for (const trackdb::TrackInfo& track : trackdb::ReadDatabase(card.Database()).tracks) {
    std::string relative = track.path.substr(1);
    std::replace(relative.begin(), relative.end(), ':', '/');
    files.push_back(card.Path(relative));
  }
  return files;
}

class M4aCardTest : public testing::Test {
 protected:
  M4aCardTest() {
    // Tags in UTF-8 and UTF-16 beyond every ANSI code page; the movie after the audio.
    M4aLayout tagged;
    tagged.udta = UdtaWithItems({IlstItem("\xA9" "ART", {DataAtom(1, BytesOf("\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE"))}),
                                 IlstItem("\xA9nam", {DataAtom(2, Bytes{0x65, 0xE5, 0x67, 0x2C})}),
                                 IlstItem("\xA9" "alb", {DataAtom(1, BytesOf("Album"))})});
    tagged.movie_at_end = true;
    tagged.audio_bytes = 100000;
    Add("iTunes/Music/tagged.m4a", BuildM4a(tagged), {"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", "\xE6\x97\xA5\xE6\x9C\xAC", "Album", 10, 0, 32, 44100});

    // No tag: the name gives the texts; HE-AAC is heard at 48000 Hz.
    M4aTrackLayout he_aac;
    he_aac.sample_entry = Mp4aEntry(PackBits({{5, 5}, {6, 4}, {2, 4}, {3, 4}, {2, 5}}));
    M4aLayout untagged;
    untagged.tracks = {Trak(he_aac)};
    Add("mobile/\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE - \xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0.m4a", BuildM4a(untagged),
        {"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", "\xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0", "", 10, 0, 32, 48000});

    // ALAC at 96000 Hz: more than the database holds.
    M4aTrackLayout alac;
    alac.sample_entry = AlacEntry(96000);
    M4aLayout hi_res;
    hi_res.tracks = {Trak(alac)};
    hi_res.udta = TextItems("Hi", "Res", "");
    Add("Hi - Res.m4a", BuildM4a(hi_res), {"Hi", "Res", "", 10, 0, 32, 0});

    // A streaming download: the media header gives the whole 2 s that the
    // fragments hold, and the movie holds no sample; counted once.
    M4aTrackLayout stream;
    stream.timescale = 1000;
    stream.duration = 2000;
    stream.sample_table = Stsz(0, 0);
    M4aLayout download;
    download.tracks = {Trak(stream)};
    download.mvex = Mp4Box("mvex", Trex(1, 1000, 5000));
    download.udta = TextItems("Stream", "Download", "");
    download.after = {Moof({Traf({Tfhd(1), Trun(0, 2)})}), Mp4Box("mdat", Bytes(10000, 3))};
    Add("mobile/dash.m4a", BuildM4a(download), {"Stream", "Download", "", 2, 0, 40, 44100});

    // AMR from a phone, narrow and wide band: a time scale of 50 frames a second.
    for (const char* kind : {"samr", "sawb"}) {
      M4aTrackLayout amr;
      amr.sample_entry = AmrEntry(kind);
      amr.timescale = 50;
      amr.duration = 500;
      M4aLayout phone;
      phone.tracks = {Trak(amr)};
      Add(std::string("mobile/Phone - ") + kind + ".m4a", BuildM4a(phone), {"Phone", kind, "", 10, 0, 32, kind == std::string("samr") ? 8000 : 16000});
    }

    // Protected HE-AAC with a 10 MHz time scale: the rate of its esds.
    M4aTrackLayout protected_track;
    protected_track.sample_entry = EncaEntry(Esds(PackBits({{5, 5}, {6, 4}, {2, 4}, {3, 4}, {2, 5}})));
    protected_track.timescale = 10000000;
    protected_track.duration = 100000000;
    M4aLayout store;
    store.tracks = {Trak(protected_track)};
    store.udta = TextItems("Store", "Bought", "");
    Add("iTunes/Music/bought.m4p.m4a", BuildM4a(store), {"Store", "Bought", "", 10, 0, 32, 48000});

    // Not MP4 at all: the row of every .m4a without the option, and a warning.
    Add("Band - Clip.m4a", Bytes(777, 0), {"Band", "Clip", "", 600, 0, 0, 0});
  }

  void Add(const std::string& relative, const Bytes& bytes, Row row) {
    card_.AddFile(relative, bytes);
    row.size = std::int64_t(bytes.size());
    read_[card_.Path(relative)] = row;
    const std::string name = relative.substr(relative.rfind('/') + 1);
    const std::size_t dash = name.find(" - ");
    const std::string artist = dash == std::string::npos ? "Unknown Artist" : name.substr(0, dash);
    const std::string title = dash == std::string::npos ? name.substr(0, name.size() - 4) : name.substr(dash + 3, name.size() - dash - 7);
    by_name_[card_.Path(relative)] = {artist, title, "", 600, row.size, 0, 0};
  }

  TempCard card_;
  std::map<std::string, Row> read_;     // with --read-m4a
  std::map<std::string, Row> by_name_;  // without
};

TEST_F(M4aCardTest, WithTheOptionTheRowsComeFromTheFilesAndABrokenOneGetsAWarning) {
  const auto result = RunProgram(ProgramPath(), {"--read-m4a", card_.Root()});
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Errors, "warning: \"" + card_.Path("Band - Clip.m4a") + "\": no movie box; texts from the file name\r\n");
  const auto files = FilesOfDatabase(card_);
  ASSERT_EQ(files.size(), read_.size()) << result.Output;
  EXPECT_EQ(card_.Database(), DatabaseOfRows(card_, files, read_));
}

TEST_F(M4aCardTest, WithoutTheOptionNoFileIsReadAndTheDatabaseIsAsBefore) {
  const auto result = RunProgram(ProgramPath(), {card_.Root()});
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Errors, "");
  const auto files = FilesOfDatabase(card_);
  ASSERT_EQ(files.size(), by_name_.size()) << result.Output;
  EXPECT_EQ(card_.Database(), DatabaseOfRows(card_, files, by_name_));
}

TEST_F(M4aCardTest, AnItemThatIsNotUtf8IsReadInTheCodePageOfTheRun) {
  // An old tagger's title "MØ" in Windows-1252 bytes, in an item meant for UTF-8.
  M4aLayout old_tagger;
  old_tagger.udta = UdtaWithItems({IlstItem("\xA9" "ART", {DataAtom(1, BytesOf("Band"))}), IlstItem("\xA9nam", {DataAtom(1, Bytes{'M', 0xD8})})});
  for (const auto& [code_page, title] : {std::pair<std::string, std::string>{"1252", "M\xC3\x98"}, {"1251", "M\xD0\xA8"}}) {
    Add("mobile/old tagger.m4a", BuildM4a(old_tagger), {"Band", title, "", 10, 0, 32, 44100});
    const auto result = RunProgram(ProgramPath(), {"--codepage", code_page, "--read-m4a", card_.Root()});
    ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
    const auto files = FilesOfDatabase(card_);
    ASSERT_EQ(files.size(), read_.size()) << result.Output;
    EXPECT_EQ(card_.Database(), DatabaseOfRows(card_, files, read_)) << code_page;
  }
}

TEST_F(M4aCardTest, OptionsComeInAnyOrderEachOnce) {
  const auto both = RunProgram(ProgramPath(), {"--read-m4a", "--codepage", "1251", "--", card_.Root()});
  ASSERT_EQ(both.ExitStatus, 0) << both.Errors;
  const auto files = FilesOfDatabase(card_);
  EXPECT_EQ(card_.Database(), DatabaseOfRows(card_, files, read_));
  const auto reversed = RunProgram(ProgramPath(), {"--codepage", "1252", "--read-m4a", card_.Root()});
  ASSERT_EQ(reversed.ExitStatus, 0) << reversed.Errors;
  EXPECT_EQ(card_.Database(), DatabaseOfRows(card_, files, read_));

  const struct {
    std::vector<std::string> arguments;
    std::string fault;
  } wrong[] = {
      {{"--read-m4a", "--read-m4a", card_.Root()}, "\"--read-m4a\" is given twice"},
      {{"--codepage", "1251", "--read-m4a", "--codepage", "1252", card_.Root()}, "\"--codepage\" is given twice"},
      {{card_.Root(), "--read-m4a"},
       "option \"--read-m4a\" after the card folder \"" + card_.Root() + "\": options come before it"},
      {{"--read-m4a=yes", card_.Root()}, "unknown option \"--read-m4a=yes\""}};
  for (const auto& w : wrong) {
    const auto result = RunProgram(ProgramPath(), w.arguments);
    EXPECT_EQ(result.ExitStatus, 2) << w.fault;
    EXPECT_EQ(result.Errors, "sonivar-zazi: " + w.fault + "\r\nTry \"sonivar-zazi --help\".\r\n");
  }
}

}  // namespace
