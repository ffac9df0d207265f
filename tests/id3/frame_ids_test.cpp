/*
 * Checks how frame IDs map to and from their 3- and 4-character texts, which class descriptor each
 * ID is tied to, how long an ID is in each tag version, and what error a class mismatch raises.
 * Text lookup is checked case by case and then as a full round trip over every enum value below
 * kFrameIDCount. Class lookups are compared by address, so a shared kind must yield one descriptor
 * object. Errors are read back either as EComponentError text or as tag error messages through
 * TagErrorOf.
 */
#include "id3/frame_ids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "id3/controller.h"
#include "id3/tag_error.h"
#include "platform/component.h"
#include "platform/exceptions.h"
#include "support/tag_errors.h"

namespace id3 {
namespace {

using F = TID3FrameID;
using K = TID3FrameClassKind;

using support::TagErrorOf;

// One lookup case: name becomes the test-name suffix through the lambda at the end of the
// instantiation, text is the input and id the expected result.
struct FromTextCase {
  const char* name;
  std::string text;
  F id;
};

class FrameIDFromTextTest : public testing::TestWithParam<FromTextCase> {};

TEST_P(FrameIDFromTextTest, LooksUpTheColumnOfTheTextWidth) {
  // Both sides are cast to int so a failure reports the numeric enum values.
  EXPECT_EQ(static_cast<int>(FrameIDFromText(GetParam().text)), static_cast<int>(GetParam().id));
}

// The cases show four outcomes. A known text of width 3 or 4 gives its ID. Well-formed unknown
// text gives fiUnknownFrame. Empty input or three or four zero bytes give fiPaddingFrame.
// Lowercase letters, a space, a high byte, zero bytes mixed with letters, or any other length give
// fiErrorFrame; for example five zero bytes are an error, not padding.
INSTANTIATE_TEST_SUITE_P(
    Texts, FrameIDFromTextTest,
    testing::Values(FromTextCase{"TIT2", "TIT2", F::fiTitle}, FromTextCase{"TT2", "TT2", F::fiTitle},
                    FromTextCase{"TPE1", "TPE1", F::fiLeadArtist}, FromTextCase{"TP1", "TP1", F::fiLeadArtist},
                    FromTextCase{"TALB", "TALB", F::fiAlbum}, FromTextCase{"TDRC", "TDRC", F::fiRecordingTime},
                    FromTextCase{"CRM", "CRM", F::fiMetaCrypto}, FromTextCase{"WXXX", "WXXX", F::fiWWWUser},
                    FromTextCase{"EQU2", "EQU2", F::fiEqualization2},
                    FromTextCase{"UnknownLong", "XYZW", F::fiUnknownFrame},
                    FromTextCase{"UnknownShort", "ZZZ", F::fiUnknownFrame},
                    FromTextCase{"DigitsOnly", "1234", F::fiUnknownFrame},
                    // A 4-character ID in the 3-character column is not known, and vice versa.
                    FromTextCase{"ShortFormOfLongOnlyID", "TDR", F::fiUnknownFrame},
                    FromTextCase{"LowerCase", "tit2", F::fiErrorFrame},
                    FromTextCase{"TrailingSpace", "TIT ", F::fiErrorFrame},
                    FromTextCase{"PartlyZero", std::string("TI\0\0", 4), F::fiErrorFrame},
                    FromTextCase{"ZeroInShort", std::string("T\0\0", 3), F::fiErrorFrame},
                    FromTextCase{"HighByte", "TIT\xC9", F::fiErrorFrame},
                    FromTextCase{"FourZeroBytes", std::string(4, '\0'), F::fiPaddingFrame},
                    FromTextCase{"ThreeZeroBytes", std::string(3, '\0'), F::fiPaddingFrame},
                    FromTextCase{"Empty", "", F::fiPaddingFrame},
                    FromTextCase{"FiveCharacters", "TIT2X", F::fiErrorFrame},
                    FromTextCase{"TwoCharacters", "TI", F::fiErrorFrame},
                    FromTextCase{"FiveZeroBytes", std::string(5, '\0'), F::fiErrorFrame}),
    [](const testing::TestParamInfo<FromTextCase>& info) { return std::string(info.param.name); });

// An ID lacking a form at a width yields the empty string for it: fiAudioSeekPoint has only
// "ASPI", fiMetaCrypto only "CRM", and the three special IDs have neither.
TEST(FrameIDText, GivesEachFormOrEmpty) {
  const struct {
    F id;
    const char* three;
    const char* four;
  } cases[] = {
      {F::fiErrorFrame, "", ""},          {F::fiPaddingFrame, "", ""},        {F::fiUnknownFrame, "", ""},
      {F::fiAudioCrypto, "CRA", "AENC"},  {F::fiAudioSeekPoint, "", "ASPI"},  {F::fiCDID, "MCI", "MCDI"},
      {F::fiTitle, "TT2", "TIT2"},        {F::fiLeadArtist, "TP1", "TPE1"},   {F::fiOrigArtist, "TOA", "TOPE"},
      {F::fiISRC, "TRC", "TSRC"},         {F::fiYear, "TYE", "TYER"},         {F::fiWWWRadioPage, "WRA", "WORS"},
      {F::fiWWWUser, "WXX", "WXXX"},      {F::fiMetaCrypto, "CRM", ""},       {F::fiMetaCompression, "CDM", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameIDText(c.id, 3), c.three) << static_cast<int>(c.id);
    EXPECT_EQ(FrameIDText(c.id, 4), c.four) << static_cast<int>(c.id);
  }
}

TEST(FrameIDText, OtherWidthsAreAComponentError) {
  // Only 3 and 4 are valid widths, so zero, negative and neighbouring values must all throw this
  // exact message.
  for (int width : {0, 2, 5, -3}) {
    try {
      FrameIDText(F::fiTitle, width);
      // Reached only when the call returned without throwing.
      ADD_FAILURE() << "no error for width " << width;
    } catch (const platform::EComponentError& error) {
      EXPECT_STREQ(error.what(), "Frame ID size can only be 3 or 4");
    }
  }
}

// For every ID and width, a non-empty text must have exactly that width, be new within its width
// and map back to the same ID through FrameIDFromText.
TEST(FrameIDTable, EveryFormLeadsBackToItsIDAndNoTextRepeats) {
  // seen[0] holds 3-character texts and seen[1] holds 4-character ones, indexed by width minus 3.
  std::set<std::string> seen[2];
  int forms = 0;
  for (int value = 0; value < kFrameIDCount; ++value) {
    const auto id = static_cast<F>(value);
    for (int width : {3, 4}) {
      const std::string text = FrameIDText(id, width);
      if (text.empty()) continue;
      ++forms;
      EXPECT_EQ(text.size(), static_cast<std::size_t>(width));
      EXPECT_TRUE(seen[width - 3].insert(text).second) << text;
      EXPECT_EQ(static_cast<int>(FrameIDFromText(text)), value) << text;
    }
  }
  // 68 IDs have a 3-character form, 92 a 4-character one.
  EXPECT_EQ(seen[0].size(), 68u);
  EXPECT_EQ(seen[1].size(), 92u);
  // The sets drop repeats, so forms equal to 68 + 92 = 160 also confirms that no text was inserted
  // twice.
  EXPECT_EQ(forms, 160);
}

// Different IDs of the same kind must return the same descriptor, and the controller's
// FrameClassFor must hand back that very object rather than a copy.
TEST(FrameClassForID, NamesTheClassOfEachEntry) {
  const struct {
    F id;
    K kind;
    const char* name;
  } cases[] = {
      {F::fiErrorFrame, K::SkipFrame, "TID3SkipFrame"},
      {F::fiUnknownFrame, K::SkipFrame, "TID3SkipFrame"},
      {F::fiPrivate, K::SkipFrame, "TID3SkipFrame"},
      {F::fiAudioCrypto, K::AudioEncryptionFrame, "TID3AudioEncryptionFrame"},
      {F::fiPicture, K::PictureFrame, "TID3PictureFrame"},
      {F::fiComment, K::ContentFrame, "TID3ContentFrame"},
      {F::fiGeneralObject, K::GeneralObjFrame, "TID3GeneralObjFrame"},
      {F::fiInvolvedPeople, K::DoubleListFrame, "TID3DoubleListFrame"},
      {F::fiCDID, K::BinaryFrame, "TID3BinaryFrame"},
      {F::fiOwnership, K::OwnershipFrame, "TID3OwnershipFrame"},
      {F::fiPlayCounter, K::PlayCounterFrame, "TID3PlayCounterFrame"},
      {F::fiPopularimeter, K::PopularimeterFrame, "TID3PopularimeterFrame"},
      {F::fiAlbum, K::TextFrame, "TID3TextFrame"},
      {F::fiBPM, K::NumberFrame, "TID3NumberFrame"},
      {F::fiTitle, K::TextFrame, "TID3TextFrame"},
      {F::fiLeadArtist, K::SimpleListFrame, "TID3SimpleListFrame"},
      {F::fiRecordingTime, K::TimestampFrame, "TID3TimestampFrame"},
      {F::fiMusicianCreditList, K::DoubleListFrame, "TID3DoubleListFrame"},
      {F::fiUserText, K::UserFrame, "TID3UserFrame"},
      {F::fiYear, K::NumberFrame, "TID3NumberFrame"},
      {F::fiUniqueFileID, K::SkipFrame, "TID3SkipFrame"},
      {F::fiTermsOfUse, K::TermsOfUseFrame, "TID3TermsOfUseFrame"},
      {F::fiUnsyncedLyrics, K::ContentFrame, "TID3ContentFrame"},
      {F::fiWWWPublisher, K::URLFrame, "TID3URLFrame"},
      {F::fiWWWUser, K::URLUserFrame, "TID3URLUserFrame"},
      {F::fiMetaCompression, K::SkipFrame, "TID3SkipFrame"},
  };
  for (const auto& c : cases) {
    const TID3FrameClass& frame_class = FrameClassForID(c.id);
    EXPECT_EQ(frame_class.Kind, c.kind) << static_cast<int>(c.id);
    EXPECT_STREQ(frame_class.Name, c.name);
    EXPECT_EQ(&frame_class, &FrameClassOfKind(c.kind));  // one descriptor per class
    EXPECT_EQ(&TID3Controller::FrameClassFor(c.id), &frame_class);
  }
}

// Version 2.2 uses 3-character IDs and 2.3 and 2.4 use 4-character ones; versions outside that
// range raise a tag error.
TEST(FrameIDLength, ByVersion) {
  EXPECT_EQ(FrameIDLength(TID3Version::ive2_2), 3);
  EXPECT_EQ(FrameIDLength(TID3Version::ive2_3), 4);
  EXPECT_EQ(FrameIDLength(TID3Version::ive2_4), 4);
  EXPECT_EQ(TagErrorOf([] { FrameIDLength(TID3Version::iveLowerThan2_2); }), "Unknown version");
  EXPECT_EQ(TagErrorOf([] { FrameIDLength(TID3Version::iveHigherThan2_4); }), "Unknown version");
}

// A matching class passes without error, even when no owner component is given.
TEST(CheckFrameClass, RaisesForAnotherClassWithTheComponentName) {
  platform::TComponent unnamed;
  platform::TComponent named;
  named.SetName("ID3v2");
  // These two calls must not throw; a throw here fails the test.
  CheckFrameClass(&named, &FrameClassOfKind(K::TextFrame), F::fiTitle);
  CheckFrameClass(nullptr, &FrameClassOfKind(K::SkipFrame), F::fiPrivate);

  // The message names the ID by its 4-character text, so fiLeadArtist shows as 'TPE1'. The "Name:
  // " prefix appears only when the component has a name.
  EXPECT_EQ(TagErrorOf([&] { CheckFrameClass(&unnamed, &FrameClassOfKind(K::TextFrame), F::fiLeadArtist); }),
            "Frame class 'TID3TextFrame' cannot be used to represent frame ID 'TPE1'");
  EXPECT_EQ(TagErrorOf([&] { CheckFrameClass(&named, &FrameClassOfKind(K::URLFrame), F::fiTitle); }),
            "ID3v2: Frame class 'TID3URLFrame' cannot be used to represent frame ID 'TIT2'");
  // A null class is reported with an empty class name.
  EXPECT_EQ(TagErrorOf([&] { CheckFrameClass(&named, nullptr, F::fiTitle); }),
            "ID3v2: Frame class '' cannot be used to represent frame ID 'TIT2'");
  // An ID without a 4-character form is named by the empty text.
  EXPECT_EQ(TagErrorOf([&] { CheckFrameClass(nullptr, &FrameClassOfKind(K::TextFrame), F::fiMetaCrypto); }),
            "Frame class 'TID3TextFrame' cannot be used to represent frame ID ''");

  // The controller's own CheckFrameClass uses the controller's name as the message prefix.
  TID3Controller controller;
  controller.SetName("Tag");
  EXPECT_EQ(TagErrorOf([&] { controller.CheckFrameClass(&FrameClassOfKind(K::BinaryFrame), F::fiAlbum); }),
            "Tag: Frame class 'TID3BinaryFrame' cannot be used to represent frame ID 'TALB'");
}

}  // namespace
}  // namespace id3
