/*
 * Holds the static tables that tie each frame ID to its 3-character (2.2) and 4-character
 * (2.3/2.4) text and to the class descriptor that represents it, and answers lookups in both
 * directions. ID-to-text and ID-to-class index the table directly by enumeration value, which the
 * static_asserts keep valid. Text-to-ID goes through two hash tables, one per width, built once on
 * first use from the same table. The version-width and class-check helpers raise tag errors on
 * input they cannot map.
 */
#include "id3/frame_ids.h"

#include <algorithm>
#include <array>
#include <vector>

#include "id3/tag_error.h"
#include "platform/exceptions.h"

namespace id3 {

namespace {

using K = TID3FrameClassKind;
using F = TID3FrameID;

// Assumes the kinds start at 0 with no gaps and AudioEncryptionFrame last; ClassesFollowKinds
// fails the build if the array below does not match.
constexpr int kFrameClassKindCount = static_cast<int>(K::AudioEncryptionFrame) + 1;

// FrameClassOfKind indexes this by kind, so element order must equal enumeration order; each
// descriptor exists once here, which lets CheckFrameClass compare descriptors by address.
constexpr std::array<TID3FrameClass, kFrameClassKindCount> kFrameClasses = {{
    {"TID3SkipFrame", K::SkipFrame},
    {"TID3BinaryFrame", K::BinaryFrame},
    {"TID3TextFrame", K::TextFrame},
    {"TID3NumberFrame", K::NumberFrame},
    {"TID3SimpleListFrame", K::SimpleListFrame},
    {"TID3TimestampFrame", K::TimestampFrame},
    {"TID3DoubleListFrame", K::DoubleListFrame},
    {"TID3PictureFrame", K::PictureFrame},
    {"TID3ContentFrame", K::ContentFrame},
    {"TID3GeneralObjFrame", K::GeneralObjFrame},
    {"TID3OwnershipFrame", K::OwnershipFrame},
    {"TID3PlayCounterFrame", K::PlayCounterFrame},
    {"TID3PopularimeterFrame", K::PopularimeterFrame},
    {"TID3UserFrame", K::UserFrame},
    {"TID3TermsOfUseFrame", K::TermsOfUseFrame},
    {"TID3URLFrame", K::URLFrame},
    {"TID3URLUserFrame", K::URLUserFrame},
    {"TID3AudioEncryptionFrame", K::AudioEncryptionFrame},
}};

// One entry per frame ID, in the order of the enumeration:
//   OFFSET  SIZE  CONTENT
//   0       3     version 2.2 ID, or three zero bytes where that form does not exist
//   3       4     version 2.3/2.4 ID, or four zero bytes
// followed by the class that represents the frame (SkipFrame where the table
// names none: the body is kept as raw bytes).
struct TFrameIDEntry {
  F ID;
  char Text[8];  // 7 bytes of IDs and the literal's closing zero
  K Class;
};

// Adjacent literals concatenate, so "CRA" "AENC" fills the seven ID bytes; NO3 and NO4 fill an
// absent form with zero bytes, which FormOf reads as an empty form.
#define NO3 "\0\0\0"
#define NO4 "\0\0\0\0"

// The error, padding and unknown rows have no text in either width, so the hash tables never
// return them for a match; FrameIDFromText reaches them through its own checks.
constexpr std::array<TFrameIDEntry, kFrameIDCount> kFrameIDTable = {{
    {F::fiErrorFrame, NO3 NO4, K::SkipFrame},
    {F::fiPaddingFrame, NO3 NO4, K::SkipFrame},
    {F::fiUnknownFrame, NO3 NO4, K::SkipFrame},
    {F::fiAudioCrypto, "CRA" "AENC", K::AudioEncryptionFrame},
    {F::fiPicture, "PIC" "APIC", K::PictureFrame},
    {F::fiAudioSeekPoint, NO3 "ASPI", K::SkipFrame},
    {F::fiComment, "COM" "COMM", K::ContentFrame},
    {F::fiCommercial, NO3 "COMR", K::SkipFrame},
    {F::fiCryptoReg, NO3 "ENCR", K::SkipFrame},
    {F::fiEqualization2, NO3 "EQU2", K::SkipFrame},
    {F::fiEqualization, "EQU" "EQUA", K::SkipFrame},
    {F::fiEventTiming, "ETC" "ETCO", K::SkipFrame},
    {F::fiGeneralObject, "GEO" "GEOB", K::GeneralObjFrame},
    {F::fiGroupingReg, NO3 "GRID", K::SkipFrame},
    {F::fiInvolvedPeople, "IPL" "IPLS", K::DoubleListFrame},
    {F::fiLinkedInfo, "LNK" "LINK", K::SkipFrame},
    {F::fiCDID, "MCI" "MCDI", K::BinaryFrame},
    {F::fiMPEGLookup, "MLL" "MLLT", K::SkipFrame},
    {F::fiOwnership, NO3 "OWNE", K::OwnershipFrame},
    {F::fiPrivate, NO3 "PRIV", K::SkipFrame},
    {F::fiPlayCounter, "CNT" "PCNT", K::PlayCounterFrame},
    {F::fiPopularimeter, "POP" "POPM", K::PopularimeterFrame},
    {F::fiPositionsync, NO3 "POSS", K::SkipFrame},
    {F::fiBufferSize, "BUF" "RBUF", K::SkipFrame},
    {F::fiVolumeAdj2, NO3 "RVA2", K::SkipFrame},
    {F::fiVolumeAdj, "RVA" "RVAD", K::SkipFrame},
    {F::fiReverb, "REV" "RVRB", K::SkipFrame},
    {F::fiSeekFrame, NO3 "SEEK", K::SkipFrame},
    {F::fiSignature, NO3 "SIGN", K::SkipFrame},
    {F::fiSyncedLyrics, "SLT" "SYLT", K::SkipFrame},
    {F::fiSyncedTempo, "STC" "SYTC", K::SkipFrame},
    {F::fiAlbum, "TAL" "TALB", K::TextFrame},
    {F::fiBPM, "TBP" "TBPM", K::NumberFrame},
    {F::fiComposer, "TCM" "TCOM", K::SimpleListFrame},
    {F::fiContentType, "TCO" "TCON", K::SimpleListFrame},
    {F::fiCopyright, "TCR" "TCOP", K::TextFrame},
    {F::fiDate, "TDA" "TDAT", K::TextFrame},
    {F::fiEncodingTime, NO3 "TDEN", K::TimestampFrame},
    {F::fiPlaylistDelay, "TDY" "TDLY", K::NumberFrame},
    {F::fiOrigReleaseTime, NO3 "TDOR", K::TimestampFrame},
    {F::fiRecordingTime, NO3 "TDRC", K::TimestampFrame},
    {F::fiReleaseTime, NO3 "TDRL", K::TimestampFrame},
    {F::fiTaggingTime, NO3 "TDTG", K::TimestampFrame},
    {F::fiInvolvedPeople2, NO3 "TIPL", K::DoubleListFrame},
    {F::fiEncodedBy, "TEN" "TENC", K::TextFrame},
    {F::fiLyricist, "TXT" "TEXT", K::SimpleListFrame},
    {F::fiFileType, "TFT" "TFLT", K::TextFrame},
    {F::fiTime, "TIM" "TIME", K::TextFrame},
    {F::fiContentGroup, "TT1" "TIT1", K::TextFrame},
    {F::fiTitle, "TT2" "TIT2", K::TextFrame},
    {F::fiSubTitle, "TT3" "TIT3", K::TextFrame},
    {F::fiInitialKey, "TKE" "TKEY", K::TextFrame},
    {F::fiLanguage, "TLA" "TLAN", K::SimpleListFrame},
    {F::fiSongLen, "TLE" "TLEN", K::NumberFrame},
    {F::fiMusicianCreditList, NO3 "TMCL", K::DoubleListFrame},
    {F::fiMediaType, "TMT" "TMED", K::TextFrame},
    {F::fiMood, NO3 "TMOO", K::TextFrame},
    {F::fiOrigAlbum, "TOT" "TOAL", K::TextFrame},
    {F::fiOrigFileName, "TOF" "TOFN", K::TextFrame},
    {F::fiOrigLyricist, "TOL" "TOLY", K::SimpleListFrame},
    {F::fiOrigArtist, "TOA" "TOPE", K::SimpleListFrame},
    {F::fiOrigYear, "TOR" "TORY", K::NumberFrame},
    {F::fiFileOwner, NO3 "TOWN", K::TextFrame},
    {F::fiLeadArtist, "TP1" "TPE1", K::SimpleListFrame},
    {F::fiBand, "TP2" "TPE2", K::TextFrame},
    {F::fiConductor, "TP3" "TPE3", K::TextFrame},
    {F::fiMixArtist, "TP4" "TPE4", K::TextFrame},
    {F::fiPartInSet, "TPA" "TPOS", K::TextFrame},
    {F::fiProducedNotice, NO3 "TPRO", K::TextFrame},
    {F::fiPublisher, "TPB" "TPUB", K::TextFrame},
    {F::fiTrackNum, "TRK" "TRCK", K::TextFrame},
    {F::fiRecordingDates, "TRD" "TRDA", K::TextFrame},
    {F::fiNetRadioStation, "TRN" "TRSN", K::TextFrame},
    {F::fiNetRadioOwner, "TRO" "TRSO", K::TextFrame},
    {F::fiSize, "TSI" "TSIZ", K::NumberFrame},
    {F::fiAlbumSortOrder, NO3 "TSOA", K::TextFrame},
    {F::fiPerformerSortOrder, NO3 "TSOP", K::TextFrame},
    {F::fiTitleSortOrder, NO3 "TSOT", K::TextFrame},
    {F::fiISRC, "TRC" "TSRC", K::TextFrame},
    {F::fiEncoderSettings, NO3 "TSSE", K::TextFrame},
    {F::fiSetSubTitle, "TSS" "TSST", K::TextFrame},
    {F::fiUserText, "TXX" "TXXX", K::UserFrame},
    {F::fiYear, "TYE" "TYER", K::NumberFrame},
    {F::fiUniqueFileID, "UFI" "UFID", K::SkipFrame},
    {F::fiTermsOfUse, NO3 "USER", K::TermsOfUseFrame},
    {F::fiUnsyncedLyrics, "ULT" "USLT", K::ContentFrame},
    {F::fiWWWCommercialInfo, "WCM" "WCOM", K::URLFrame},
    {F::fiWWWCopyright, "WCP" "WCOP", K::URLFrame},
    {F::fiWWWAudioFile, "WAF" "WOAF", K::URLFrame},
    {F::fiWWWArtist, "WAR" "WOAR", K::URLFrame},
    {F::fiWWWAudioSource, "WAS" "WOAS", K::URLFrame},
    {F::fiWWWRadioPage, "WRA" "WORS", K::URLFrame},
    {F::fiWWWPayment, "WPY" "WPAY", K::URLFrame},
    {F::fiWWWPublisher, "WPB" "WPUB", K::URLFrame},
    {F::fiWWWUser, "WXX" "WXXX", K::URLUserFrame},
    {F::fiMetaCrypto, "CRM" NO4, K::SkipFrame},
    {F::fiMetaCompression, "CDM" NO4, K::SkipFrame},
}};

#undef NO3
#undef NO4

// EntryOf indexes the table by enum value, so a misplaced row would silently give another ID's
// text and class; this compile-time scan fails the build instead.
constexpr bool TableFollowsEnumeration() {
  for (int i = 0; i < kFrameIDCount; ++i)
    if (static_cast<int>(kFrameIDTable[static_cast<std::size_t>(i)].ID) != i) return false;
  return true;
}
static_assert(TableFollowsEnumeration(), "the frame-ID table must list the IDs in enumeration order");

constexpr bool ClassesFollowKinds() {
  for (int i = 0; i < kFrameClassKindCount; ++i)
    if (static_cast<int>(kFrameClasses[static_cast<std::size_t>(i)].Kind) != i) return false;
  return true;
}
static_assert(ClassesFollowKinds(), "the frame classes must follow their kinds");

// An ID outside the table falls back to row 0, the error frame, which has no text in either width
// and the skip-frame class.
const TFrameIDEntry& EntryOf(TID3FrameID id) {
  const auto index = static_cast<std::size_t>(id);
  return kFrameIDTable[index < kFrameIDTable.size() ? index : 0];
}

// The form of width 3 (offset 0) or 4 (offset 3), up to its first zero byte.
std::string_view FormOf(const TFrameIDEntry& entry, int width) {
  // Example: the comment row gives "COM" for width 3 and "COMM" for width 4; fiAudioSeekPoint's
  // width-3 form stops at its first byte and is empty.
  const char* form = entry.Text + (width == 3 ? 0 : 3);
  std::size_t length = 0;
  while (length < static_cast<std::size_t>(width) && form[length] != '\0') ++length;
  return {form, length};
}

// The IDs of one width by their bytes packed into an integer (first byte
// highest), in a small open-addressed hash table: one multiplication and
// usually one probe find an ID, and no text is hashed or copied to look it up.
constexpr std::uint32_t PackID(std::string_view text) {
  // Example: "COM" packs to 0x434F4D and "TIT2" to 0x54495432; since each character of an ID is
  // nonzero, so is its key.
  std::uint32_t key = 0;
  for (char c : text) key = (key << 8) | static_cast<std::uint8_t>(c);
  return key;
}

class TPackedIDs {
 public:
  // Inserts each full-width form by linear probing, stepping to the next slot (wrapping at 256)
  // while the slot holds a key.
  explicit TPackedIDs(int width) {
    for (const TFrameIDEntry& entry : kFrameIDTable) {
      const std::string_view form = FormOf(entry, width);
      // Only full-width forms can match a text of that width.
      if (form.size() != static_cast<std::size_t>(width)) continue;
      std::size_t slot = SlotOf(PackID(form));
      while (slots_[slot].Key != 0) slot = (slot + 1) % kSlots;
      slots_[slot] = {PackID(form), entry.ID};
    }
  }
  // The ID of the packed text, fiUnknownFrame when the table has none. A key
  // of ID characters is never 0, the mark of an empty slot.
  TID3FrameID Find(std::uint32_t key) const {
    // Probing ends at the matching key or the first empty slot; with at most half the slots filled
    // an empty slot exists, so the loop always ends.
    for (std::size_t slot = SlotOf(key);; slot = (slot + 1) % kSlots) {
      if (slots_[slot].Key == key) return slots_[slot].ID;
      if (slots_[slot].Key == 0) return TID3FrameID::fiUnknownFrame;
    }
  }

 private:
  // More than twice the IDs of either width: the probes stay short, and an
  // empty slot always ends them.
  static constexpr std::size_t kSlots = 256;
  static_assert(kSlots >= 2 * kFrameIDCount);
  // Multiplies modulo 2^32 and keeps the top 8 bits, giving a slot in 0..255.
  static std::size_t SlotOf(std::uint32_t key) { return (key * 2654435761u) >> 24; }

  struct TSlot {
    std::uint32_t Key = 0;
    TID3FrameID ID = TID3FrameID::fiUnknownFrame;
  };
  std::array<TSlot, kSlots> slots_{};
};

// Function-local statics: each table is built once on the first lookup (the language makes that
// initialisation thread-safe) and reused; any width other than 3 gets the 4-character table.
const TPackedIDs& IDsOfWidth(int width) {
  static const TPackedIDs short_ids(3);
  static const TPackedIDs long_ids(4);
  return width == 3 ? short_ids : long_ids;
}

bool IsAllZero(std::string_view text) {
  for (char c : text)
    if (c != '\0') return false;
  return true;
}

// Digits and upper-case ASCII letters only, so "tit2" is an error rather than an unknown ID.
bool IsIDCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

}  // namespace

const TID3FrameClass& FrameClassOfKind(TID3FrameClassKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A kind outside the array maps to the first descriptor, the skip frame's.
  return kFrameClasses[index < kFrameClasses.size() ? index : 0];
}

// Example: fiCDID's row names BinaryFrame, so its class is the TID3BinaryFrame descriptor; IDs
// without a class of their own get the skip frame's.
const TID3FrameClass& FrameClassForID(TID3FrameID id) { return FrameClassOfKind(EntryOf(id).Class); }

std::string FrameIDText(TID3FrameID id, int width) {
  // Raises a component error, not a tag error; a width-4 request for a 2.2-only ID such as
  // fiMetaCrypto returns an empty string.
  if (width != 3 && width != 4) throw platform::EComponentError("Frame ID size can only be 3 or 4");
  return std::string(FormOf(EntryOf(id), width));
}

// The same text as FrameIDText, returned as a view into the static table, so it needs no
// allocation and stays valid for the program's life.
std::string_view FrameIDTextView(TID3FrameID id, int width) { return FormOf(EntryOf(id), width); }

TID3FrameID FrameIDFromText(std::string_view text) {
  // The length test precedes the zero test, so empty text and 3 or 4 zero bytes are padding while
  // any other length is an error. Examples: "TIT2" gives fiTitle, "XYZ9" fiUnknownFrame.
  if (text.empty()) return TID3FrameID::fiPaddingFrame;
  if (text.size() != 3 && text.size() != 4) return TID3FrameID::fiErrorFrame;
  if (IsAllZero(text)) return TID3FrameID::fiPaddingFrame;
  for (char c : text)
    if (!IsIDCharacter(c)) return TID3FrameID::fiErrorFrame;
  // The width picks the table, so "COM" finds fiComment only among 3-character IDs and "COMM" only
  // among 4-character ones.
  return IDsOfWidth(static_cast<int>(text.size())).Find(PackID(text));
}

int FrameIDLength(TID3Version version) {
  // 2.2 IDs have three characters, 2.3 and 2.4 IDs four; any other version raises.
  switch (version) {
    case TID3Version::ive2_2: return 3;
    case TID3Version::ive2_3:
    case TID3Version::ive2_4: return 4;
    default: break;
  }
  RaiseTagError("Unknown version");
}

void CheckFrameClass(const platform::TComponent* component, const TID3FrameClass* frame_class, TID3FrameID id) {
  // Address comparison works because every descriptor comes from the single kFrameClasses array;
  // the message names the ID by its 4-character text, which is empty for a 2.2-only ID, and a null
  // class by an empty name.
  if (frame_class == &FrameClassForID(id)) return;
  RaiseTagErrorFormat(component, "Frame class '%s' cannot be used to represent frame ID '%s'",
                      frame_class != nullptr ? frame_class->Name : "", FrameIDText(id, 4).c_str());
}

}  // namespace id3
