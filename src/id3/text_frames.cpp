/*
 * Converts ID3 text information frames between their stored values and the encoded text of a frame
 * body. TID3CustomTextFrame::ReadBody reads the encoding byte and one text, then hands the text to
 * TakeReadText, which by default passes it to the subclass's SetTextPair. BodySize and
 * HasNoContent work the other way, through GetTextPair. Number, list and timestamp frames parse
 * and format that text. The content-type list frame and the name/value list frame instead read a
 * sequence of terminated texts themselves. Template helpers look up a controller's frame of a
 * given class by ID, or create one.
 */
#include "id3/text_frames.h"

#include <cmath>
#include <cstdio>

#include "id3/controller.h"
#include "id3/tag_error.h"
#include "id3/tag_stream.h"
#include "platform/code_page.h"
#include "platform/str_to_int.h"

namespace id3 {

namespace {

using F = TID3FrameID;
using V = TID3Version;

// Finds the first frame with the ID, but only when it is of class Frame.
template <class Frame>
Frame* FindFrameOfClass(TID3Controller* controller, TID3FrameID id) {
  // Without a controller, or while it is not active, nothing is found.
  if (controller == nullptr || !controller->Active()) return nullptr;
  // dynamic_cast yields null when the frame with this ID belongs to another class, so callers get
  // null rather than a wrongly typed pointer.
  return dynamic_cast<Frame*>(controller->FirstFrameWithID(id));
}

// Returns the existing frame of class Frame with this ID, or else a new one made by the
// controller.
template <class Frame>
Frame* FindOrCreateFrameOfClass(TID3Controller* controller, TID3FrameID id) {
  if (controller == nullptr) RaiseTagError("No controller specified");
  if (Frame* frame = FindFrameOfClass<Frame>(controller, id)) return frame;
  // The class check runs before NewFrame, so an ID that belongs to another frame class is refused
  // before any frame is added to the tag.
  controller->CheckFrameClass(&Frame::ClassType(), id);
  return dynamic_cast<Frame*>(controller->NewFrame(id));
}

// Bytes of the text in `target` plus its terminator.
std::uint32_t TerminatedSize(const TID3StringPair& pair, TID3Encoding held, TID3Encoding target) {
  // Unlike BodySize of a one-text frame, each text here carries its terminator, because the texts
  // follow one another in the body.
  return static_cast<std::uint32_t>(StringPairByteCount(pair, held, target) + TerminatorByteCount(target));
}

// The smallest number of bytes a sequence text needs beyond which the list and
// pair readers go on: one character and a terminator.
std::int64_t SequenceThreshold(TID3Encoding encoding) {
  // The single-byte encodings need 2 bytes (character plus 1-byte terminator); the UTF-16 ones
  // need 4. The readers go on only while more than this many bytes remain.
  return encoding == TID3Encoding::ienISO_8859_1 || encoding == TID3Encoding::ienUTF_8 ? 2 : 4;
}

// Formats one int with a printf format. 32 bytes hold any int, so "%.4d" of 7 gives "0007".
std::string FormatNumber(const char* format, int value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

// ------------------------------------------------------- TID3CustomTextFrame

TID3CustomTextFrame::TID3CustomTextFrame(TID3Controller* owner, TID3FrameID id, const TID3FrameClass& frame_class)
    : TID3Frame(owner, id, frame_class) {}

// Body of a one-text frame:
//   OFFSET  SIZE  CONTENT
//   0       1     text encoding (0 ISO-8859-1, 1 UTF-16 with mark, 2 UTF-16BE, 3 UTF-8)
//   1       ...   the text, up to its terminator or the end of the body
void TID3CustomTextFrame::ReadBody() {
  // The encoding byte comes first, so Encoding() is known before the text is read. The text then
  // runs up to its terminator or the end of the body.
  ReadFrameEncoding();
  TID3StringPair pair;
  CurrentStream().ReadEncodedText(pair);
  // Subclasses decide here whether to copy the text or take it over.
  TakeReadText(pair);
}

bool TID3CustomTextFrame::IsValidForVersion(TID3Version version) const {
  switch (FrameID()) {
    case F::fiDate:
    case F::fiTime:
    case F::fiOrigYear:
    case F::fiRecordingDates:
    case F::fiSize:
    case F::fiYear:
      // These date and size frames exist only in 2.2 and 2.3.
      return version == V::ive2_2 || version == V::ive2_3;
    case F::fiFileOwner:
    case F::fiEncoderSettings:
      // These two frames exist only in 2.3 and 2.4.
      return version == V::ive2_3 || version == V::ive2_4;
    case F::fiEncodingTime:
    case F::fiOrigReleaseTime:
    case F::fiRecordingTime:
    case F::fiReleaseTime:
    case F::fiTaggingTime:
    case F::fiMood:
    case F::fiProducedNotice:
    case F::fiAlbumSortOrder:
    case F::fiPerformerSortOrder:
    case F::fiTitleSortOrder:
    case F::fiSetSubTitle:
      // These timestamp, mood, sort-order and similar frames exist only in 2.4.
      return version == V::ive2_4;
    default:
      return TID3Frame::IsValidForVersion(version);
  }
}

// BodySize counts 1 for the encoding byte, so a size below 2 means the text itself takes no bytes.
bool TID3CustomTextFrame::HasNoContent() const { return BodySize(Encoding()) < 2; }

bool TID3CustomTextFrame::IsSameKeyAs(const TID3Frame& other) const { return other.FrameID() == FrameID(); }

// No terminator is counted, because a one-text body simply ends with the text.
std::uint32_t TID3CustomTextFrame::BodySize(TID3Encoding encoding) const {
  TID3StringPair pair;
  GetTextPair(pair);
  // The text is measured as held in the frame's own Encoding(), but in the target encoding.
  return 1 + static_cast<std::uint32_t>(StringPairByteCount(pair, Encoding(), encoding));
}

bool TID3CustomTextFrame::AllowsAnother(TID3Controller* controller, TID3FrameID id) {
  // Allows at most one frame per ID in a tag.
  return controller != nullptr && !controller->HasFrameWithID(id);
}

void TID3CustomTextFrame::CheckFrameEncoding() const {
  if (!IsValidEncoding(Encoding())) RaiseFrameError("Unknown encoding");
}

// ------------------------------------------------------------- TID3TextFrame

TID3TextFrame::TID3TextFrame(TID3Controller* owner, TID3FrameID id) : TID3CustomTextFrame(owner, id, ClassType()) {}

// The base state is cleared first, then both members of the text pair.
void TID3TextFrame::ClearForReuse() {
  TID3CustomTextFrame::ClearForReuse();
  FText.AnsiText.clear();
  FText.WideText.clear();
}

const TID3FrameClass& TID3TextFrame::ClassType() { return FrameClassOfKind(TID3FrameClassKind::TextFrame); }

TID3TextFrame* TID3TextFrame::FindFrame(TID3Controller* controller, TID3FrameID id) {
  return FindFrameOfClass<TID3TextFrame>(controller, id);
}

TID3TextFrame* TID3TextFrame::FindOrCreateFrame(TID3Controller* controller, TID3FrameID id) {
  return FindOrCreateFrameOfClass<TID3TextFrame>(controller, id);
}

void TID3TextFrame::SetText(const std::string& text) {
  // Only the 8-bit member is set; WideText is left as it was. Setting an equal text reports no
  // change.
  if (text == FText.AnsiText) return;
  FText.AnsiText = text;
  ContentChanged();
}

void TID3TextFrame::SetTextW(const std::u16string& text) {
  if (text == FText.WideText) return;
  FText.WideText = text;
  ContentChanged();
}

void TID3TextFrame::GetTextPair(TID3StringPair& pair) const { pair = FText; }

void TID3TextFrame::SetTextPair(const TID3StringPair& pair) { FText = pair; }

// ----------------------------------------------------------- TID3NumberFrame

TID3NumberFrame::TID3NumberFrame(TID3Controller* owner, TID3FrameID id)
    : TID3CustomTextFrame(owner, id, ClassType()) {}

// Resets the value to 0 after the base state is cleared.
void TID3NumberFrame::ClearForReuse() {
  TID3CustomTextFrame::ClearForReuse();
  FValue = 0;
}

const TID3FrameClass& TID3NumberFrame::ClassType() { return FrameClassOfKind(TID3FrameClassKind::NumberFrame); }

TID3NumberFrame* TID3NumberFrame::FindFrame(TID3Controller* controller, TID3FrameID id) {
  return FindFrameOfClass<TID3NumberFrame>(controller, id);
}

TID3NumberFrame* TID3NumberFrame::FindOrCreateFrame(TID3Controller* controller, TID3FrameID id) {
  return FindOrCreateFrameOfClass<TID3NumberFrame>(controller, id);
}

// An equal value reports no change.
void TID3NumberFrame::SetValue(std::uint32_t value) {
  if (value == FValue) return;
  FValue = value;
  ContentChanged();
}

bool TID3NumberFrame::HasNoContent() const {
  // A year of 0 would format as "0000", four bytes of text, so it is treated as empty here. Other
  // numbers use the base check, so a value of 0 gives "0" and counts as content.
  if (FrameID() == F::fiOrigYear || FrameID() == F::fiYear) return FValue == 0;
  return TID3CustomTextFrame::HasNoContent();
}

void TID3NumberFrame::GetTextPair(TID3StringPair& pair) const {
  // The encoding is checked first; an encoding outside 0..3 raises a frame error.
  CheckFrameEncoding();
  const bool year = FrameID() == F::fiOrigYear || FrameID() == F::fiYear;
  // The value is formatted as a signed 32-bit int: 795 becomes "0795" for a year and "795"
  // otherwise. Values above 2147483647 print as negative.
  pair.AnsiText = FormatNumber(year ? "%.4d" : "%d", static_cast<std::int32_t>(FValue));
  // The wide member is filled only for the Unicode encodings, whose member the contract uses.
  if (Encoding() != TID3Encoding::ienISO_8859_1) pair.WideText = platform::WideFromBytes(pair.AnsiText);
}

void TID3NumberFrame::SetTextPair(const TID3StringPair& pair) {
  CheckFrameEncoding();
  // A text that is not a number gives 0. "-1" becomes 4294967295 after the cast to unsigned.
  FValue = static_cast<std::uint32_t>(platform::StrToIntDef(StringPairToAnsi(pair, Encoding()), 0));
  // The declared size is recomputed here; no ContentChanged is reported, unlike SetValue.
  RecomputeDeclaredSize();
}

// ------------------------------------------------------- TID3SimpleListFrame

namespace {

// How a list frame's text is cut into items.
enum class ListLayout { Separated, ThreeCharacterItems, Sequence };

// The language frame uses three-character items, the content-type frame a sequence of texts, and
// every other ID the "/" separator.
ListLayout LayoutOf(TID3FrameID id) {
  if (id == F::fiLanguage) return ListLayout::ThreeCharacterItems;
  if (id == F::fiContentType) return ListLayout::Sequence;
  return ListLayout::Separated;
}

// Whether the tag being read may have one more list item (always outside reading).
bool MayAddItem(TID3Controller* controller) { return controller == nullptr || controller->TakeListItem(); }

// The text without the spaces (U+0020) at its start and its end.
template <class Text>
Text TrimSpaces(const Text& text) {
  // The space is converted to the text's character type, so one template serves both 8-bit and
  // UTF-16 texts.
  const auto space = static_cast<typename Text::value_type>(' ');
  const std::size_t first = text.find_first_not_of(space);
  // A text of spaces only, or an empty one, gives an empty text.
  if (first == Text::npos) return Text();
  // For "  a b ", first is 2 and the last non-space is at 4, giving "a b".
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Adds the items of `text` by the layout: cut into 3-character items (a
// shorter rest is dropped), the whole text as one item, or split at every "/"
// (so empty items remain and an empty text gives none), each item without the
// spaces around it. A 2.4 tag separates values with zero bytes, not "/": its
// text is one item as it stands. Once the tag's items run out, the 3-character
// items stop and the rest of a split text stays one item.
template <class Text>
void AddItems(TID3TextList<Text>& list, const Text& text, ListLayout layout, TID3Controller* controller) {
  // Without a controller, the version is unknown and the "/" layout stays.
  if (layout == ListLayout::Separated && controller != nullptr && controller->Version() == V::ive2_4)
    layout = ListLayout::Sequence;
  // Every Add below is reported as one change, at EndUpdate.
  list.BeginUpdate();
  switch (layout) {
    case ListLayout::ThreeCharacterItems:
      // "engde" gives only "eng". MayAddItem is asked only while three characters remain, so a
      // short rest uses up no item.
      for (std::size_t start = 0; start + 3 <= text.size() && MayAddItem(controller); start += 3)
        list.Add(text.substr(start, 3));
      break;
    case ListLayout::Sequence:
      // The text is added even when empty.
      list.Add(text);
      break;
    case ListLayout::Separated:
      if (text.empty()) break;
      for (std::size_t start = 0;;) {
        const std::size_t slash = text.find(static_cast<typename Text::value_type>('/'), start);
        // MayAddItem is asked only when another slash is found, so the last item never uses up a
        // tag item.
        if (slash == Text::npos || !MayAddItem(controller)) {
          // A text with no slash at all is kept as it stands, spaces included. A rest after a
          // slash is trimmed.
          list.Add(start == 0 ? text.substr(start) : TrimSpaces(text.substr(start)));
          break;
        }
        // For "A / B/": "A" is added at the first slash, "B" at the second, and then the empty
        // rest after the final slash.
        list.Add(TrimSpaces(text.substr(start, slash - start)));
        start = slash + 1;
      }
      break;
  }
  list.EndUpdate();
}

}  // namespace

TID3SimpleListFrame::TID3SimpleListFrame(TID3Controller* owner, TID3FrameID id)
    : TID3CustomTextFrame(owner, id, ClassType()) {
  // Both lists report to ListChanged, so a change in either counts as a content change of this
  // frame.
  FList.SetOnChange([this] { ListChanged(); });
  FListW.SetOnChange([this] { ListChanged(); });
}

const TID3FrameClass& TID3SimpleListFrame::ClassType() {
  return FrameClassOfKind(TID3FrameClassKind::SimpleListFrame);
}

TID3SimpleListFrame* TID3SimpleListFrame::FindFrame(TID3Controller* controller, TID3FrameID id) {
  return FindFrameOfClass<TID3SimpleListFrame>(controller, id);
}

TID3SimpleListFrame* TID3SimpleListFrame::FindOrCreateFrame(TID3Controller* controller, TID3FrameID id) {
  return FindOrCreateFrameOfClass<TID3SimpleListFrame>(controller, id);
}

void TID3SimpleListFrame::ClearForReuse() {
  TID3CustomTextFrame::ClearForReuse();
  // Both lists are emptied without a change report, and their handlers stay.
  FList.ResetQuietly();
  FListW.ResetQuietly();
}

void TID3SimpleListFrame::ListChanged() {
  // Items added while the tag is being read are part of the read, not edits, so they are not
  // reported.
  if (Controller() != nullptr && Controller()->IsReading()) return;
  ContentChanged();
}

// Body of the content-type frame: the encoding byte, then texts one after the
// other, each with its terminator (and, in UTF-16, its own byte-order mark).
// A rest of 2 bytes or fewer (4 for the UTF-16 encodings held) is not read.
void TID3SimpleListFrame::ReadBody() {
  // Frames other than content type read their one text through the base ReadBody and then
  // SetTextPair and AddItems.
  if (LayoutOf(FrameID()) != ListLayout::Sequence) {
    TID3CustomTextFrame::ReadBody();
    return;
  }
  ReadFrameEncoding();
  TID3Stream& stream = CurrentStream();
  // The threshold depends on the encoding byte just read.
  const std::int64_t threshold = SequenceThreshold(Encoding());
  FList.BeginUpdate();
  try {
    // The loop stops at a rest too small for one character and terminator, or once the tag allows
    // no more items.
    while (stream.BytesLeftInWindow() > threshold && MayAddItem(Controller())) {
      TID3StringPair pair;
      // A read that takes no bytes ends the loop, which otherwise could repeat forever on the same
      // position.
      if (stream.ReadEncodedText(pair) == 0) break;
      // Every item goes to FList. A text read in a Unicode encoding is stored as UTF-8 made from
      // its wide member.
      FList.Add(Encoding() == TID3Encoding::ienISO_8859_1 ? pair.AnsiText : platform::WideToUtf8(pair.WideText));
    }
  } catch (...) {
    FList.EndUpdate();
    throw;
  }
  FList.EndUpdate();
}

std::uint32_t TID3SimpleListFrame::BodySize(TID3Encoding encoding) const {
  // Only the content-type frame is a sequence; the others measure their joined text.
  if (LayoutOf(FrameID()) != ListLayout::Sequence) return TID3CustomTextFrame::BodySize(encoding);
  CheckFrameEncoding();
  std::uint32_t size = 1;
  const bool ansi = Encoding() == TID3Encoding::ienISO_8859_1;
  // Items are taken from FList for ISO-8859-1 and from FListW otherwise, the same choice
  // GetTextPair makes.
  const std::size_t count = ansi ? FList.Count() : FListW.Count();
  for (std::size_t i = 0; i < count; ++i) {
    TID3StringPair item;
    if (ansi)
      item.AnsiText = FList[i];
    else
      item.WideText = FListW[i];
    // Each item is counted with its own terminator. If "Rock" and "Pop" take one byte per
    // character and one-byte terminators, the size is 1 + 5 + 4 = 10.
    size += TerminatedSize(item, Encoding(), encoding);
  }
  return size;
}

void TID3SimpleListFrame::GetTextPair(TID3StringPair& pair) const {
  CheckFrameEncoding();
  // Only the "/" layout gets a separator, so the language items "eng" and "deu" join as "engdeu".
  const bool separated = LayoutOf(FrameID()) == ListLayout::Separated;
  if (Encoding() == TID3Encoding::ienISO_8859_1)
    pair.AnsiText = FList.Join(separated ? "/" : "");
  else
    pair.WideText = FListW.Join(separated ? u"/" : u"");
}

void TID3SimpleListFrame::SetTextPair(const TID3StringPair& pair) {
  CheckFrameEncoding();
  const ListLayout layout = LayoutOf(FrameID());
  // Items are appended to the list of the frame's encoding, so reading into a frame that already
  // has items keeps the old ones.
  if (Encoding() == TID3Encoding::ienISO_8859_1)
    AddItems(FList, pair.AnsiText, layout, Controller());
  else
    AddItems(FListW, pair.WideText, layout, Controller());
}

// -------------------------------------------------------- TID3TimestampFrame

TID3TimestampFrame::TID3TimestampFrame(TID3Controller* owner, TID3FrameID id)
    : TID3CustomTextFrame(owner, id, ClassType()) {}

// Resets the value to 0 after the base state is cleared.
void TID3TimestampFrame::ClearForReuse() {
  TID3CustomTextFrame::ClearForReuse();
  FValue = 0;
}

const TID3FrameClass& TID3TimestampFrame::ClassType() {
  return FrameClassOfKind(TID3FrameClassKind::TimestampFrame);
}

TID3TimestampFrame* TID3TimestampFrame::FindFrame(TID3Controller* controller, TID3FrameID id) {
  return FindFrameOfClass<TID3TimestampFrame>(controller, id);
}

TID3TimestampFrame* TID3TimestampFrame::FindOrCreateFrame(TID3Controller* controller, TID3FrameID id) {
  return FindOrCreateFrameOfClass<TID3TimestampFrame>(controller, id);
}

// An equal value reports no change.
void TID3TimestampFrame::SetValue(platform::TDateTime value) {
  if (value == FValue) return;
  FValue = value;
  ContentChanged();
}

void TID3TimestampFrame::GetTextPair(TID3StringPair& pair) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  platform::DecodeDate(FValue, year, month, day);
  platform::DecodeTime(FValue, hour, minute, second, millisecond);
  // Years are capped at 9999 so the year field stays four digits.
  if (year > 9999) year = 9999;
  char buffer[64];
  // The time part appears only when hour, minute or second is not zero. Milliseconds are always
  // dropped.
  if (hour != 0 || minute != 0 || second != 0)
    std::snprintf(buffer, sizeof buffer, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", year, month, day, hour, minute, second);
  else
    std::snprintf(buffer, sizeof buffer, "%.4d-%.2d-%.2d", year, month, day);
  pair.AnsiText = buffer;
  // Both members are filled, whatever the frame's encoding.
  pair.WideText = platform::WideFromBytes(pair.AnsiText);
}

void TID3TimestampFrame::SetTextPair(const TID3StringPair& pair) {
  // The text is taken from the member of the frame's encoding as 8-bit text; an unparsable date
  // gives 0.
  FValue = TimestampFromText(StringPairToAnsi(pair, Encoding()));
}

platform::TDateTime TimestampFromText(std::string_view text) {
  // Anything past the 19 characters of "yyyy-MM-ddTHH:mm:ss" is ignored.
  text = text.substr(0, 19);
  // year, month, day, hour, minute, second; each field ends at a fixed
  // 1-based position, whose character is the separator.
  int fields[6] = {0, 1, 1, 0, 0, 0};
  // Position 20 lies past the 19-character limit, so the seconds field is stored only by the check
  // after the loop.
  static constexpr std::size_t kFieldEnds[6] = {5, 8, 11, 14, 17, 20};
  // At most four digits build up before a field end, so 9999 fits in 16 bits.
  std::uint16_t accumulator = 0;
  std::size_t field = 0;
  std::size_t i = 1;
  for (; i <= text.size(); ++i) {
    // At a field end, the number built so far is stored and the separator character is skipped,
    // whatever it is.
    if (field < 6 && i == kFieldEnds[field]) {
      fields[field++] = accumulator;
      accumulator = 0;
      continue;
    }
    const char c = text[i - 1];
    // A non-digit anywhere else ends the parsing. The fields after it keep their defaults: month
    // 1, day 1, zero time.
    if (c < '0' || c > '9') break;
    accumulator = static_cast<std::uint16_t>(accumulator * 10 + (c - '0'));
  }
  // Parsing that stops exactly at a field end still stores that field. "yyyy" alone ends at 5 and
  // gives the year with January 1. A year cut short, such as "20", ends at 3 and leaves year 0.
  if (field < 6 && i == kFieldEnds[field]) fields[field] = accumulator;
  const int year = fields[0], month = fields[1], day = fields[2];

  platform::TDateTime value = 0;
  // Month and day are not range-checked in this branch.
  if (year == 0) {
    // No calendar for year 0: months of an average length from 1 January of year 1.
    const double month_start = std::nearbyint((month - 1) * 30.436853783333333);
    // For month 3 and day 15: round(2 * 30.4368...) is 61, so the result is 61 - 693593 + 14 =
    // -693518.
    value = month_start - 693593 + day - 1;
  } else if (!platform::TryEncodeDate(year, month, day, value)) {
    // Any impossible date makes the whole result 0.
    return 0;
  }
  // A value of i past 11 means the text went beyond the day's separator position, so the time
  // fields count, each defaulting to 0.
  if (i > 11) {
    platform::TDateTime time = 0;
    // An impossible time, such as hour 25, also gives 0.
    if (!platform::TryEncodeTime(fields[3], fields[4], fields[5], 0, time)) return 0;
    value += time;
  }
  return value;
}

// ------------------------------------------------------- TID3DoubleListFrame

TID3DoubleListFrame::TID3DoubleListFrame(TID3Controller* owner, TID3FrameID id)
    : TID3Frame(owner, id, ClassType()) {
  // Unlike the simple list, changes are reported even while the tag is being read, except within
  // update brackets.
  FList.SetOnChange([this] { ContentChanged(); });
  FListW.SetOnChange([this] { ContentChanged(); });
}

const TID3FrameClass& TID3DoubleListFrame::ClassType() {
  return FrameClassOfKind(TID3FrameClassKind::DoubleListFrame);
}

TID3DoubleListFrame* TID3DoubleListFrame::FindFrame(TID3Controller* controller, TID3FrameID id) {
  return FindFrameOfClass<TID3DoubleListFrame>(controller, id);
}

TID3DoubleListFrame* TID3DoubleListFrame::FindOrCreateFrame(TID3Controller* controller, TID3FrameID id) {
  return FindOrCreateFrameOfClass<TID3DoubleListFrame>(controller, id);
}

// Body of an involved-people frame:
//   OFFSET  SIZE  CONTENT
//   0       1     text encoding
//   1       ...   pairs of terminated texts: name, value, name, value, ...
// A rest of 2 bytes or fewer (4 for the UTF-16 encodings held) is not read.
void TID3DoubleListFrame::ReadBody() {
  ReadFrameEncoding();
  TID3Stream& stream = CurrentStream();
  const std::int64_t threshold = SequenceThreshold(Encoding());
  const bool ansi = Encoding() == TID3Encoding::ienISO_8859_1;
  // One change report for the whole body, not one per pair.
  FList.BeginUpdate();
  // Both lists are bracketed, because the encoding decides which list gets the items.
  FListW.BeginUpdate();
  try {
    while (stream.BytesLeftInWindow() > threshold && MayAddItem(Controller())) {
      TID3StringPair name, value;
      // A pair is name then value. The loop ends only when both reads together take no bytes.
      const std::int64_t consumed = stream.ReadEncodedText(name) + stream.ReadEncodedText(value);
      if (consumed == 0) break;
      // Each pair is stored as "name=value": in FList for ISO-8859-1, in FListW otherwise.
      if (ansi)
        FList.Add(name.AnsiText + "=" + value.AnsiText);
      else
        FListW.Add(name.WideText + u"=" + value.WideText);
    }
  } catch (...) {
    // The updates are ended in reverse order before the error goes on, so each list reports at
    // most once.
    FListW.EndUpdate();
    FList.EndUpdate();
    throw;
  }
  FListW.EndUpdate();
  FList.EndUpdate();
}

bool TID3DoubleListFrame::IsValidForVersion(TID3Version version) const {
  switch (FrameID()) {
    case F::fiInvolvedPeople:
      // IPLS exists only in 2.2 and 2.3.
      return version == V::ive2_2 || version == V::ive2_3;
    case F::fiInvolvedPeople2:
    case F::fiMusicianCreditList:
      // TIPL and TMCL exist only in 2.4.
      return version == V::ive2_4;
    default:
      return TID3Frame::IsValidForVersion(version);
  }
}

bool TID3DoubleListFrame::HasNoContent() const {
  // The list of the frame's encoding is checked. A single empty item counts as no content, but an
  // item "=" does not.
  if (Encoding() == TID3Encoding::ienISO_8859_1) return FList.Empty() || (FList.Count() == 1 && FList[0].empty());
  return FListW.Empty() || (FListW.Count() == 1 && FListW[0].empty());
}

bool TID3DoubleListFrame::IsSameKeyAs(const TID3Frame& other) const { return other.FrameID() == FrameID(); }

std::uint32_t TID3DoubleListFrame::BodySize(TID3Encoding encoding) const {
  std::uint32_t size = 1;
  const bool ansi = Encoding() == TID3Encoding::ienISO_8859_1;
  const std::size_t count = ansi ? FList.Count() : FListW.Count();
  for (std::size_t i = 0; i < count; ++i) {
    TID3StringPair name, value;
    if (ansi) {
      const std::string& item = FList[i];
      // The item splits at its first "=": "a=b=c" gives the name "a" and the value "b=c". An item
      // without "=" is all name, with an empty value.
      const std::size_t equals = item.find('=');
      name.AnsiText = item.substr(0, equals);
      if (equals != std::string::npos) value.AnsiText = item.substr(equals + 1);
    } else {
      const std::u16string& item = FListW[i];
      const std::size_t equals = item.find(u'=');
      name.WideText = item.substr(0, equals);
      if (equals != std::u16string::npos) value.WideText = item.substr(equals + 1);
    }
    // Name and value each count their own terminator, matching the pairs ReadBody reads.
    size += TerminatedSize(name, Encoding(), encoding) + TerminatedSize(value, Encoding(), encoding);
  }
  return size;
}

bool TID3DoubleListFrame::AllowsAnother(TID3Controller* controller, TID3FrameID id) {
  // Only the three involved-people IDs may use this class; any other ID is refused.
  if (id != F::fiInvolvedPeople && id != F::fiInvolvedPeople2 && id != F::fiMusicianCreditList) return false;
  // Allows at most one frame per ID in a tag.
  return controller != nullptr && !controller->HasFrameWithID(id);
}

}  // namespace id3
