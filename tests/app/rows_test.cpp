/*
 * Checks the rules a track row must keep before it is written. RowKindOf picks a row's kind from
 * its path's extension. BrokenRowRule checks a row against that kind, the file's listed size and
 * the run's settings, and gives null when the row is allowed or a non-null reason when it is not.
 * NewRowOfBytes and NewRow build rows from texts, and the last test checks that those rows pass
 * the same rules. The table of cases puts each rule at its edge.
 */
#include "app/rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace app {
namespace {

// The listed size of the file on the card, which a row's Size is compared with.
constexpr std::int64_t kFileSize = 95'710;
const TRowSettings kPlain{};
// Settings of a run with --read-m4a; kPlain above leaves every setting at its default.
const TRowSettings kReadM4a{.ReadM4a = true};

// The row the MP3 reader would make for a file of kFileSize bytes. Path is left empty, since no
// rule here reads it.
trackdb::TrackRow Mp3Row() {
  return {.Artist = "Band", .Title = "Song", .Album = "", .Size = kFileSize, .Length = 215, .Bitrate = 128,
          .SampleRate = 44100};
}

// The row of an .m4a file whose content is not read: length 600 and both rates 0.
trackdb::TrackRow UnreadM4aRow() {
  return {.Artist = "Band", .Title = "Clip", .Album = "", .Size = kFileSize, .Length = 600, .Bitrate = 0,
          .SampleRate = 0};
}

// Only the last extension counts, and its case is ignored: "a.mp3.m4a" is an .m4a row and "A.MP3"
// is an MP3 row.
TEST(RowRulesTest, TheKindOfARowIsTheExtensionOfItsPath) {
  EXPECT_EQ(RowKindOf("/mobile/a.mp3"), TRowKind::rkMp3);
  EXPECT_EQ(RowKindOf("/mobile/A.MP3"), TRowKind::rkMp3);
  EXPECT_EQ(RowKindOf("/mobile/a.m4a"), TRowKind::rkM4a);
  EXPECT_EQ(RowKindOf("/mobile/a.mp3.m4a"), TRowKind::rkM4a);
}

// listed_size is the size of the file as its folder lists it. allowed says whether BrokenRowRule
// must return null for this row, kind, size and settings.
struct RuleCase {
  const char* what;
  trackdb::TrackRow row;
  TRowKind kind;
  std::int64_t listed_size;
  TRowSettings settings;
  bool allowed;
};

// Takes the row by value, so each table entry is a base row with one change applied and the base
// builders stay untouched.
trackdb::TrackRow With(trackdb::TrackRow row, void (*change)(trackdb::TrackRow&)) {
  change(row);
  return row;
}

// Each rule at its edge: the last value allowed and the first one refused.
const RuleCase kRuleCases[] = {
    {"an MP3 row as read", Mp3Row(), TRowKind::rkMp3, kFileSize, kPlain, true},
    {"an unread .m4a row", UnreadM4aRow(), TRowKind::rkM4a, kFileSize, kPlain, true},
    {"an unread .m4a row in a --read-m4a run (its content broken)", UnreadM4aRow(), TRowKind::rkM4a, kFileSize,
     kReadM4a, true},
    {"control characters and any code point",
     With(Mp3Row(), [](trackdb::TrackRow& r) { r.Title = "\t\x01\x7F\xC2\x85\xF0\x9F\x8E\xB5\xEF\xBF\xBF"; }),
     TRowKind::rkMp3, kFileSize, kPlain, true},
    {"a text of the cap", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Album.assign(4096, 'a'); }), TRowKind::rkMp3,
     kFileSize, kPlain, true},
    {"a text over the cap", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Album.assign(4097, 'a'); }), TRowKind::rkMp3,
     kFileSize, kPlain, false},
    {"an artist not UTF-8", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Artist = "\xFF\xFE\x80" "bad"; }),
     TRowKind::rkMp3, kFileSize, kPlain, false},
    {"a title ending inside a character", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Title = "Caf\xC3"; }),
     TRowKind::rkMp3, kFileSize, kPlain, false},
    {"an album holding a surrogate", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Album = "\xED\xA0\x80"; }),
     TRowKind::rkMp3, kFileSize, kPlain, false},
    {"a size other than the file's", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Size = 12345; }), TRowKind::rkMp3,
     kFileSize, kPlain, false},
    {"an MP3 without audio: size and figures 0",
     With(Mp3Row(), [](trackdb::TrackRow& r) { r.Size = r.Length = r.Bitrate = r.SampleRate = 0; }), TRowKind::rkMp3,
     kFileSize, kPlain, true},
    {"size 0 with a figure that is not", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Size = r.Length = r.Bitrate = 0; }),
     TRowKind::rkMp3, kFileSize, kPlain, false},
    {"an .m4a row of size 0 with its figures 0",
     With(UnreadM4aRow(), [](trackdb::TrackRow& r) { r.Size = r.Length = 0; }), TRowKind::rkM4a, kFileSize, kReadM4a,
     false},
    {"a file of the largest track size",
     With(Mp3Row(), [](trackdb::TrackRow& r) { r.Size = std::numeric_limits<std::int32_t>::max(); }), TRowKind::rkMp3,
     kLargestTrackSize, kPlain, true},
    {"a file larger than a track can be", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Size = 0; }), TRowKind::rkMp3,
     kLargestTrackSize + 1, kPlain, false},
    {"a negative listed size", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Size = -1; }), TRowKind::rkMp3, -1, kPlain,
     false},
    {"length 0", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Length = 0; }), TRowKind::rkMp3, kFileSize, kPlain, true},
    {"length -5", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Length = -5; }), TRowKind::rkMp3, kFileSize, kPlain,
     false},
    {"the longest length", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Length = INT32_MAX; }), TRowKind::rkMp3,
     kFileSize, kPlain, true},
    {"an MP3's bit rate -2, the free-format mark the reader replaces",
     With(Mp3Row(), [](trackdb::TrackRow& r) { r.Bitrate = -2; }), TRowKind::rkMp3, kFileSize, kPlain, false},
    {"bit rate -1", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Bitrate = -1; }), TRowKind::rkMp3, kFileSize, kPlain,
     false},
    {"bit rate -3", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Bitrate = -3; }), TRowKind::rkMp3, kFileSize, kPlain,
     false},
    {"an .m4a row's bit rate -2",
     With(UnreadM4aRow(), [](trackdb::TrackRow& r) { r.Bitrate = -2; }), TRowKind::rkM4a, kFileSize, kReadM4a, false},
    {"the highest bit rate", With(Mp3Row(), [](trackdb::TrackRow& r) { r.Bitrate = INT32_MAX; }), TRowKind::rkMp3,
     kFileSize, kPlain, true},
    {"sample rate 65535", With(Mp3Row(), [](trackdb::TrackRow& r) { r.SampleRate = 65535; }), TRowKind::rkMp3,
     kFileSize, kPlain, true},
    {"sample rate 65536", With(Mp3Row(), [](trackdb::TrackRow& r) { r.SampleRate = 65536; }), TRowKind::rkMp3,
     kFileSize, kPlain, false},
    {"sample rate 2147483647", With(Mp3Row(), [](trackdb::TrackRow& r) { r.SampleRate = INT32_MAX; }),
     TRowKind::rkMp3, kFileSize, kPlain, false},
    {"sample rate -1", With(Mp3Row(), [](trackdb::TrackRow& r) { r.SampleRate = -1; }), TRowKind::rkMp3, kFileSize,
     kPlain, false},
    {"an .m4a row read from its content", With(Mp3Row(), [](trackdb::TrackRow& r) { r.SampleRate = 65535; }),
     TRowKind::rkM4a, kFileSize, kReadM4a, true},
    {"the same without --read-m4a", With(Mp3Row(), [](trackdb::TrackRow& r) { r.SampleRate = 65535; }),
     TRowKind::rkM4a, kFileSize, kPlain, false},
    {"an unread .m4a row of 601 s", With(UnreadM4aRow(), [](trackdb::TrackRow& r) { r.Length = 601; }),
     TRowKind::rkM4a, kFileSize, kPlain, false},
    {"an unread .m4a row with a bit rate", With(UnreadM4aRow(), [](trackdb::TrackRow& r) { r.Bitrate = 1; }),
     TRowKind::rkM4a, kFileSize, kPlain, false},
    {"an unread .m4a row with a sample rate", With(UnreadM4aRow(), [](trackdb::TrackRow& r) { r.SampleRate = 1; }),
     TRowKind::rkM4a, kFileSize, kPlain, false},
};

// The table's edges: a text may hold 4096 bytes but not 4097. Sample rate may reach 65535 but not
// 65536. Length and bit rate may reach INT32_MAX, but negatives are refused, -2 included. A listed
// size of kLargestTrackSize passes, one byte more does not. An MP3 may have size and every figure
// 0. An unread .m4a row must keep length 600 and rates 0, and a row with read figures passes as
// .m4a only with --read-m4a.
TEST(RowRulesTest, ARowIsAllowedOnlyWhenTheReadersCouldHaveMadeIt) {
  for (const RuleCase& c : kRuleCases) {
    // A null pointer means the row is allowed; any other value is the reason it is refused,
    // printed when a case fails.
    const char* broken = BrokenRowRule(c.row, c.kind, c.listed_size, c.settings);
    if (c.allowed)
      EXPECT_EQ(broken, nullptr) << c.what << ": " << broken;
    else
      EXPECT_NE(broken, nullptr) << c.what;
  }
}

TEST(RowRulesTest, RowsTheBuildersMakeFollowTheRules) {
  // Texts of bytes that are not UTF-8 are read in the code page, and every
  // text is cut before a character.
  const std::string long_text = std::string(4095, 'a') + "\xC3\xA9";
  // The artist and album bytes are not UTF-8, so they are read in Windows-1252, and the row must
  // still pass the UTF-8 rules.
  trackdb::TrackRow row = NewRowOfBytes("/a.mp3", "\xFF\xFE\x80" "bad", long_text, "\x81\x8D\x8F\x90\x9D",
                                        platform::TCodePage::cpWindows1252);
  // Size is set to kFileSize because the rule compares it with the listed size.
  row.Size = kFileSize;
  EXPECT_EQ(BrokenRowRule(row, TRowKind::rkMp3, kFileSize, kPlain), nullptr);
  EXPECT_EQ(row.Title.size(), 4095u);
  // NewRow takes texts that are already UTF-8. The same long title goes through it, and only the
  // path's extension makes this an .m4a row.
  row = NewRow("/a.m4a", long_text, "", "");
  row.Size = kFileSize;
  // A plain run allows an unread .m4a row only with this length.
  row.Length = kUnreadM4aLength;
  EXPECT_EQ(BrokenRowRule(row, TRowKind::rkM4a, kFileSize, kPlain), nullptr);
}

}  // namespace
}  // namespace app
