#pragma once
// The text information frames: plain texts, numbers, lists, timestamps and
// lists of name/value pairs, each read from an encoding byte and encoded text.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "id3/frame.h"
#include "id3/strings.h"
#include "platform/date_time.h"

namespace id3 {

// A list of texts that tells its owner when its content changes. Changes made
// between BeginUpdate and EndUpdate are told once, at EndUpdate.
template <class Text>
class TID3TextList {
 public:
  using TextView = std::basic_string_view<typename Text::value_type>;

  TID3TextList() = default;
  TID3TextList(const TID3TextList&) = delete;
  TID3TextList& operator=(const TID3TextList&) = delete;

  std::size_t Count() const { return FItems.size(); }
  bool Empty() const { return FItems.empty(); }
  const Text& operator[](std::size_t index) const { return FItems.at(index); }
  const std::vector<Text>& Items() const { return FItems; }

  void Add(Text item) {
    FItems.push_back(std::move(item));
    Changed();
  }
  void SetItem(std::size_t index, Text item) {
    FItems.at(index) = std::move(item);
    Changed();
  }
  // Raises std::out_of_range for an index past the end.
  void Delete(std::size_t index) {
    if (index >= FItems.size()) throw std::out_of_range("TID3TextList::Delete: index out of range");
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    Changed();
  }
  void Clear() {
    if (FItems.empty()) return;
    FItems.clear();
    Changed();
  }
  // Replaces the items with those of `items`.
  void Assign(const std::vector<Text>& items) {
    FItems = items;
    Changed();
  }
  void Assign(const TID3TextList& other) { Assign(other.FItems); }

  // The items joined with the separator between them.
  Text Join(TextView separator) const {
    Text joined;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
      if (i > 0) joined.append(separator);
      joined.append(FItems[i]);
    }
    return joined;
  }

  void BeginUpdate() { ++FUpdateDepth; }
  void EndUpdate() {
    if (FUpdateDepth > 0 && --FUpdateDepth == 0 && FChangedInUpdate) {
      FChangedInUpdate = false;
      if (FOnChange) FOnChange();
    }
  }
  void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }
  // Empty and outside any update, as a new list, without telling anyone; the
  // change handler stays.
  void ResetQuietly() {
    FItems.clear();
    FUpdateDepth = 0;
    FChangedInUpdate = false;
  }

 private:
  void Changed() {
    if (FUpdateDepth > 0) {
      FChangedInUpdate = true;
      return;
    }
    if (FOnChange) FOnChange();
  }

  std::vector<Text> FItems;
  std::function<void()> FOnChange;
  int FUpdateDepth = 0;
  bool FChangedInUpdate = false;
};

// A list of 8-bit texts and a list of UTF-16 texts.
using TID3StringList = TID3TextList<std::string>;
using TID3WideStringList = TID3TextList<std::u16string>;

// The base of the frames whose value is one text (or is read from one): the
// body is the encoding byte and one text up to its terminator.
class TID3CustomTextFrame : public TID3Frame {
 public:
  // The frame's value as text, in its Encoding's member of the pair.
  virtual void GetTextPair(TID3StringPair& pair) const = 0;
  // Sets the frame's value from the text that the pair holds in Encoding's member.
  virtual void SetTextPair(const TID3StringPair& pair) = 0;

  // The encoding byte, then one text; what follows its terminator is not read.
  void ReadBody() override;
  // Date and other frames that only some versions define; the rest: 2.2 to 2.4.
  bool IsValidForVersion(TID3Version version) const override;
  // Nothing but the encoding byte.
  bool HasNoContent() const override;
  // Another frame with the same ID.
  bool IsSameKeyAs(const TID3Frame& other) const override;
  // 1 for the encoding byte + the bytes of the text in `encoding`.
  std::uint32_t BodySize(TID3Encoding encoding) const override;
  // True when the controller holds no frame with the ID.
  static bool AllowsAnother(TID3Controller* controller, TID3FrameID id);

 protected:
  TID3CustomTextFrame(TID3Controller* owner, TID3FrameID id, const TID3FrameClass& frame_class);
  // Raises "Unknown encoding" (as a frame error) unless Encoding is 0..3.
  void CheckFrameEncoding() const;
  // The text ReadBody read, which the frame may take over: SetTextPair.
  virtual void TakeReadText(TID3StringPair& pair) { SetTextPair(pair); }
};

// The frames whose value is one text: album, title, ...
class TID3TextFrame : public TID3CustomTextFrame {
 public:
  TID3TextFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();
  // The first frame with the ID while the controller is active, when it is of this class.
  static TID3TextFrame* FindFrame(TID3Controller* controller, TID3FrameID id);
  // FindFrame, else a new frame added to the tag ("No controller specified" without a
  // controller; "Frame class ... cannot be used ..." when the ID belongs to another class).
  static TID3TextFrame* FindOrCreateFrame(TID3Controller* controller, TID3FrameID id);

  const std::string& Text() const { return FText.AnsiText; }
  const std::u16string& TextW() const { return FText.WideText; }
  void SetText(const std::string& text);
  void SetTextW(const std::u16string& text);

  void GetTextPair(TID3StringPair& pair) const override;
  // Both members of the pair, as they are.
  void SetTextPair(const TID3StringPair& pair) override;

 protected:
  // As SetTextPair, taking the texts over instead of copying them.
  void TakeReadText(TID3StringPair& pair) override { FText = std::move(pair); }
  void ClearForReuse() override;

 private:
  TID3StringPair FText;
};

// The frames whose value is a number (BPM, length, year, ...).
class TID3NumberFrame : public TID3CustomTextFrame {
 public:
  TID3NumberFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();
  static TID3NumberFrame* FindFrame(TID3Controller* controller, TID3FrameID id);
  static TID3NumberFrame* FindOrCreateFrame(TID3Controller* controller, TID3FrameID id);

  std::uint32_t Value() const { return FValue; }
  void SetValue(std::uint32_t value);

  // Years and original years: also true when the value is 0.
  bool HasNoContent() const override;
  // The value in decimal ("%.4d" for years); the wide member too for Unicode encodings.
  void GetTextPair(TID3StringPair& pair) const override;
  // The text read leniently as a signed 32-bit integer, 0 when it is none; a
  // negative number keeps its two's-complement bits. The declared size is recomputed.
  void SetTextPair(const TID3StringPair& pair) override;

 protected:
  void ClearForReuse() override;

 private:
  std::uint32_t FValue = 0;
};

// The frames whose value is a list of texts: "/" between items, except the
// language frame (3-character items) and the content-type frame (one text per item).
class TID3SimpleListFrame : public TID3CustomTextFrame {
 public:
  TID3SimpleListFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();
  static TID3SimpleListFrame* FindFrame(TID3Controller* controller, TID3FrameID id);
  static TID3SimpleListFrame* FindOrCreateFrame(TID3Controller* controller, TID3FrameID id);

  // The items; a change outside reading reports a content change.
  TID3StringList& List() { return FList; }
  const TID3StringList& List() const { return FList; }
  TID3WideStringList& ListW() { return FListW; }
  const TID3WideStringList& ListW() const { return FListW; }
  void SetList(const TID3StringList& list) { FList.Assign(list); }
  void SetListW(const TID3WideStringList& list) { FListW.Assign(list); }

  // The content-type frame reads a sequence of texts; the others one text.
  void ReadBody() override;
  std::uint32_t BodySize(TID3Encoding encoding) const override;
  // The items joined with the separator of the ID (List for ISO-8859-1, else ListW).
  void GetTextPair(TID3StringPair& pair) const override;
  // Adds the items of the text to List (ISO-8859-1) or ListW, which are not emptied first.
  void SetTextPair(const TID3StringPair& pair) override;

 protected:
  void ClearForReuse() override;

 private:
  void ListChanged();

  TID3StringList FList;
  TID3WideStringList FListW;
};

// The frames whose value is a date and time (2.4 timestamps, yyyy-MM-ddTHH:mm:ss).
class TID3TimestampFrame : public TID3CustomTextFrame {
 public:
  TID3TimestampFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();
  static TID3TimestampFrame* FindFrame(TID3Controller* controller, TID3FrameID id);
  static TID3TimestampFrame* FindOrCreateFrame(TID3Controller* controller, TID3FrameID id);

  platform::TDateTime Value() const { return FValue; }
  void SetValue(platform::TDateTime value);

  // "yyyy-MM-dd", with "THH:mm:ss" when the time is not midnight; both members.
  void GetTextPair(TID3StringPair& pair) const override;
  // Parses the first 19 characters; see TimestampFromText.
  void SetTextPair(const TID3StringPair& pair) override;

 protected:
  void ClearForReuse() override;

 private:
  platform::TDateTime FValue = 0;
};

// The day count of a timestamp text "yyyy-MM-ddTHH:mm:ss" or a leading part of
// it (only the first 19 characters count). The character after each field is
// skipped unexamined; any other non-digit ends the parsing. The time is added
// when the text reaches past the day. Year 0 (fewer than four year digits, or
// 0000) gives an approximate count for any month and day; an impossible date
// or time gives 0.
platform::TDateTime TimestampFromText(std::string_view text);

// The involved-people frames: a sequence of name/value text pairs, held as
// "name=value" items.
class TID3DoubleListFrame : public TID3Frame {
 public:
  TID3DoubleListFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();
  static TID3DoubleListFrame* FindFrame(TID3Controller* controller, TID3FrameID id);
  static TID3DoubleListFrame* FindOrCreateFrame(TID3Controller* controller, TID3FrameID id);

  // The items; every change reports a content change.
  TID3StringList& List() { return FList; }
  const TID3StringList& List() const { return FList; }
  TID3WideStringList& ListW() { return FListW; }
  const TID3WideStringList& ListW() const { return FListW; }
  void SetList(const TID3StringList& list) { FList.Assign(list); }
  void SetListW(const TID3WideStringList& list) { FListW.Assign(list); }

  void ReadBody() override;
  // IPLS: 2.2 and 2.3; TIPL, TMCL: 2.4.
  bool IsValidForVersion(TID3Version version) const override;
  // No item, or one empty item.
  bool HasNoContent() const override;
  bool IsSameKeyAs(const TID3Frame& other) const override;
  // 1 + for each item its name and value in `encoding`, each with a terminator.
  std::uint32_t BodySize(TID3Encoding encoding) const override;
  // True for IPLS, TIPL and TMCL when the controller holds no frame with the ID.
  static bool AllowsAnother(TID3Controller* controller, TID3FrameID id);

 private:
  TID3StringList FList;
  TID3WideStringList FListW;
};

}  // namespace id3
