#pragma once
// The frame kinds of ID3v2, their ID texts in both forms (3 characters for
// version 2.2, 4 for 2.3 and 2.4) and the frame class that represents each.
#include <cstdint>
#include <string>
#include <string_view>

#include "id3/tag_header.h"
#include "platform/component.h"

namespace id3 {

enum class TID3FrameID : std::uint8_t {
  fiErrorFrame = 0,    // the text is not a valid frame ID
  fiPaddingFrame = 1,  // empty or all zero bytes: the padding after the last frame
  fiUnknownFrame = 2,  // a valid ID that the table does not know
  fiAudioCrypto = 3,
  fiPicture = 4,
  fiAudioSeekPoint = 5,
  fiComment = 6,
  fiCommercial = 7,
  fiCryptoReg = 8,
  fiEqualization2 = 9,
  fiEqualization = 10,
  fiEventTiming = 11,
  fiGeneralObject = 12,
  fiGroupingReg = 13,
  fiInvolvedPeople = 14,
  fiLinkedInfo = 15,
  fiCDID = 16,
  fiMPEGLookup = 17,
  fiOwnership = 18,
  fiPrivate = 19,
  fiPlayCounter = 20,
  fiPopularimeter = 21,
  fiPositionsync = 22,
  fiBufferSize = 23,
  fiVolumeAdj2 = 24,
  fiVolumeAdj = 25,
  fiReverb = 26,
  fiSeekFrame = 27,
  fiSignature = 28,
  fiSyncedLyrics = 29,
  fiSyncedTempo = 30,
  fiAlbum = 31,
  fiBPM = 32,
  fiComposer = 33,
  fiContentType = 34,
  fiCopyright = 35,
  fiDate = 36,
  fiEncodingTime = 37,
  fiPlaylistDelay = 38,
  fiOrigReleaseTime = 39,
  fiRecordingTime = 40,
  fiReleaseTime = 41,
  fiTaggingTime = 42,
  fiInvolvedPeople2 = 43,
  fiEncodedBy = 44,
  fiLyricist = 45,
  fiFileType = 46,
  fiTime = 47,
  fiContentGroup = 48,
  fiTitle = 49,
  fiSubTitle = 50,
  fiInitialKey = 51,
  fiLanguage = 52,
  fiSongLen = 53,
  fiMusicianCreditList = 54,
  fiMediaType = 55,
  fiMood = 56,
  fiOrigAlbum = 57,
  fiOrigFileName = 58,
  fiOrigLyricist = 59,
  fiOrigArtist = 60,
  fiOrigYear = 61,
  fiFileOwner = 62,
  fiLeadArtist = 63,
  fiBand = 64,
  fiConductor = 65,
  fiMixArtist = 66,
  fiPartInSet = 67,
  fiProducedNotice = 68,
  fiPublisher = 69,
  fiTrackNum = 70,
  fiRecordingDates = 71,
  fiNetRadioStation = 72,
  fiNetRadioOwner = 73,
  fiSize = 74,
  fiAlbumSortOrder = 75,
  fiPerformerSortOrder = 76,
  fiTitleSortOrder = 77,
  fiISRC = 78,
  fiEncoderSettings = 79,
  fiSetSubTitle = 80,
  fiUserText = 81,
  fiYear = 82,
  fiUniqueFileID = 83,
  fiTermsOfUse = 84,
  fiUnsyncedLyrics = 85,
  fiWWWCommercialInfo = 86,
  fiWWWCopyright = 87,
  fiWWWAudioFile = 88,
  fiWWWArtist = 89,
  fiWWWAudioSource = 90,
  fiWWWRadioPage = 91,
  fiWWWPayment = 92,
  fiWWWPublisher = 93,
  fiWWWUser = 94,
  fiMetaCrypto = 95,
  fiMetaCompression = 96,
};
inline constexpr int kFrameIDCount = 97;

// The frame classes. Each kind has exactly one descriptor object, so classes
// compare by address (or by Kind) and are named in messages by Name.
enum class TID3FrameClassKind : std::uint8_t {
  SkipFrame, BinaryFrame, TextFrame, NumberFrame, SimpleListFrame, TimestampFrame, DoubleListFrame,
  PictureFrame, ContentFrame, GeneralObjFrame, OwnershipFrame, PlayCounterFrame, PopularimeterFrame,
  UserFrame, TermsOfUseFrame, URLFrame, URLUserFrame, AudioEncryptionFrame };
struct TID3FrameClass {
  const char* Name;  // "TID3TextFrame", ...
  TID3FrameClassKind Kind;
};
const TID3FrameClass& FrameClassOfKind(TID3FrameClassKind kind);
// The class of the table entry; TID3SkipFrame's for an entry without one.
const TID3FrameClass& FrameClassForID(TID3FrameID id);

// The entry's ID text of width 3 or 4 (empty where that form does not exist).
// Any other width raises platform::EComponentError "Frame ID size can only be 3 or 4".
std::string FrameIDText(TID3FrameID id, int width);
// The same text as a view of the table (width 3 or 4, not checked).
std::string_view FrameIDTextView(TID3FrameID id, int width);
// Empty or all-zero text: fiPaddingFrame; a 3- or 4-character text of digits
// and upper-case letters: its entry or fiUnknownFrame; anything else: fiErrorFrame.
TID3FrameID FrameIDFromText(std::string_view text);
// ive2_2: 3; ive2_3, ive2_4: 4; other versions raise "Unknown version".
int FrameIDLength(TID3Version version);
// Raises "Frame class '<name>' cannot be used to represent frame ID '<ID>'"
// (prefixed with the component's name) when `frame_class` is not the class of
// `id`; a null class has the empty name.
void CheckFrameClass(const platform::TComponent* component, const TID3FrameClass* frame_class, TID3FrameID id);

}  // namespace id3
