#pragma once
// The base class of every frame object, with the fields of the frame header,
// the reading of the three frame-header layouts, the window around each body
// and per-frame unsynchronisation; and the raw-byte frames that keep a body
// as it is.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "id3/frame_ids.h"
#include "id3/strings.h"
#include "id3/tag_header.h"
#include "platform/component.h"
#include "platform/enum_set.h"

namespace id3 {

class TID3Controller;
class TID3Frames;
class TID3Stream;

enum class TID3FrameHeaderFlag : std::uint8_t {
  fhfOnTagAlterDiscardFrame = 0,
  fhfOnFileAlterDiscardFrame = 1,
  fhfReadOnly = 2,
  fhfIsCompressed = 3,
  fhfIsEncrypted = 4,
  fhfContainsGroupInformation = 5,
  fhfUnsynchronisationApplied = 6,
  fhfDataLengthIndicator = 7,
};
using TID3FrameHeaderFlags = platform::EnumSet<TID3FrameHeaderFlag>;

// A frame of a tag. The controller owns it (as its owner component) and its
// collection lists it; its component name is chosen by the controller's
// NewFrame, which is the only way frames are created.
class TID3Frame : public platform::TComponent {
 public:
  ~TID3Frame() override;

  // The class descriptor of this object (one per frame class).
  virtual const TID3FrameClass& FrameClass() const { return *FClass; }

  TID3Controller* Controller() const { return FController; }
  TID3Frames* Collection() const { return FCollection; }

  TID3FrameID FrameID() const { return FFrameID; }
  // Raises "Frame ID '<ID>' not supported by this frame" (inside the frame
  // error) for an ID below 2 or one that another class represents; clears the raw name.
  void SetFrameID(TID3FrameID id);
  // The ID text as found in the tag for an unknown frame, else the 4-character ID text.
  std::string FrameName() const;
  // Empty: clears the raw name only. Else the upper-cased text must name an
  // ID of this class ("Frame ID string '<text>' not supported by this frame"
  // otherwise); the frame takes that ID, and keeps the text when it is unknown.
  void SetFrameName(const std::string& text);

  TID3Encoding Encoding() const { return FEncoding; }
  // When different: stores the encoding and reports the change (ContentChanged).
  void SetEncoding(TID3Encoding encoding);
  TID3FrameHeaderFlags Flags() const { return FFlags; }
  // Turning fhfIsCompressed or fhfIsEncrypted on raises "Controller does not
  // support compression" / "... encryption" (with the controller).
  void SetFlags(TID3FrameHeaderFlags flags);
  std::uint8_t EncryptionID() const { return FEncryptionID; }
  std::uint8_t GroupID() const { return FGroupID; }
  // Size from the frame header (or the computed body size after ContentChanged).
  std::uint32_t DeclaredSize() const { return FDeclaredSize; }
  // Data length indicator of a 2.4 frame.
  std::uint32_t DataLength() const { return FDataLength; }
  // Decompressed size of a compressed 2.3 frame.
  std::uint32_t UnpackedSize() const { return FUnpackedSize; }

  // Position in the collection, -1 when in none.
  int Index() const;
  // Moves the frame to `index` (clamped to 0 .. count - 1) and reports a list change.
  void SetIndex(int index);

  // Reads the frame header after its ID, then the body inside its window.
  // The stream is left at the end of the window whatever the body reader consumed.
  // The body of a compressed or encrypted frame cannot be read: it is stepped
  // over, and PassedOverReason says why.
  void ReadFromTag();
  // Why the last ReadFromTag read no body although the tag holds it
  // ("compressed", "encrypted"); empty when it read the body.
  const std::string& PassedOverReason() const { return FPassedOverReason; }

  // --- Operations of the frame classes.

  // Reads the body inside the window that ReadFromTag opened.
  virtual void ReadBody() = 0;
  // Base: the version is 2.2, 2.3 or 2.4.
  virtual bool IsValidForVersion(TID3Version version) const;
  // Base: true.
  virtual bool HasNoContent() const;
  // Base: false.
  virtual bool IsSameKeyAs(const TID3Frame& other) const;
  // Size of the body when written in `encoding`.
  virtual std::uint32_t BodySize(TID3Encoding encoding) const = 0;
  // The declared size becomes BodySize(Encoding()); then the controller hears
  // of the change (NotifyChange with this frame).
  virtual void ContentChanged();
  // May another frame of this ID be added outside reading? Base: no.
  static bool AllowsAnother(TID3Controller* controller, TID3FrameID id);

  // Raises EID3Error "Error in frame <FrameName> (<component name>), <message>",
  // prefixed with the controller's name when it has one.
  [[noreturn]] void RaiseFrameError(const std::string& message) const;

 protected:
  TID3Frame(TID3Controller* owner, TID3FrameID id, const TID3FrameClass& frame_class);

  // The controller's current stream; raises "No controller specified" (as a
  // frame error) without a controller.
  TID3Stream& CurrentStream() const;
  // Reads the text-encoding byte of the body into Encoding (no change report).
  void ReadFrameEncoding();
  // The version of the tag being read (the controller's header decides).
  TID3Version TagVersion() const;
  // Reads size, flag bytes and extra fields of the header for `version`;
  // returns the number of extra-field bytes the flags announce.
  std::uint32_t ReadHeaderFields(TID3Version version);
  // The declared size becomes BodySize(Encoding()), without a change report.
  void RecomputeDeclaredSize() { FDeclaredSize = BodySize(FEncoding); }
  // Puts every field of the class back to its value in a new frame, keeping
  // the buffers of its texts and lists. A class whose frames the controller
  // keeps for reuse (TID3Controller::ReusesFramesOf) overrides it, calling its
  // base class's first, for every field it adds.
  virtual void ClearForReuse() {}

 private:
  friend class TID3Frames;
  friend class TID3Controller;

  void CheckFrameClass(TID3FrameID id) const;
  // SetFrameName for the ID text that the frame walk found (A-Z0-9, so upper
  // case already) on a frame made for that text's ID: nothing to look up or check.
  void TakeNameFromTag(std::string_view text);
  // A spare frame of the controller becomes what a new frame of the ID made by
  // the controller is (before it is named): every field as constructed.
  void ResetAsNew(TID3Controller* controller, TID3FrameID id);

  const TID3FrameClass* FClass;
  TID3Controller* FController;
  TID3Frames* FCollection = nullptr;
  TID3FrameID FFrameID = TID3FrameID::fiErrorFrame;
  std::string FRawName;
  std::uint32_t FDeclaredSize = 0;
  std::uint32_t FDataLength = 0;
  std::uint32_t FUnpackedSize = 0;
  TID3Encoding FEncoding = TID3Encoding::ienISO_8859_1;
  std::uint8_t FEncryptionID = 0;
  TID3FrameHeaderFlags FFlags;
  std::uint8_t FGroupID = 0;
  // The 2.4 size field is read as a plain integer (set by the frame walk).
  bool FPlainSize = false;
  std::string FPassedOverReason;

  // Where the frame last stood in its collection (checked before use).
  mutable std::size_t FIndexHint = 0;
  // The naming base and number that NewFrame gave this frame (number 0: none).
  std::string FNameBase;
  std::uint32_t FNameNumber = 0;
};

// A frame kept as raw bytes: the class of the CD identifier frame, and the base
// of the frames whose body ends with a block of bytes.
class TID3BinaryFrame : public TID3Frame {
 public:
  TID3BinaryFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  const std::vector<std::uint8_t>& Data() const { return FData; }
  std::uint32_t DataSize() const { return static_cast<std::uint32_t>(FData.size()); }

  // The bytes of the window, from its start to its end.
  void ReadBody() override;
  std::uint32_t BodySize(TID3Encoding encoding) const override;
  bool HasNoContent() const override;

 protected:
  void ClearForReuse() override;
  TID3BinaryFrame(TID3Controller* owner, TID3FrameID id, const TID3FrameClass& frame_class);
  // The next `count` bytes of the current stream become the data; the count is
  // cut to the bytes that the window and the stream hold, so a declared length
  // never sizes the buffer by itself. A count of 0 or less empties it. When
  // the controller keeps no frame data, the bytes are stepped over instead
  // (neither fetched nor copied) and the data stays empty.
  void ReadData(std::int64_t count);

  std::vector<std::uint8_t> FData;
};

// The frame of every ID that has no class of its own, unknown IDs included.
class TID3SkipFrame : public TID3BinaryFrame {
 public:
  TID3SkipFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();
};

}  // namespace id3
