#pragma once
// The 10-byte tag header, the optional extended header, the tag version and
// TID3Base, the common base of the parts of a tag its controller owns.
#include <cstdint>

#include "platform/enum_set.h"

namespace id3 {

class TID3Controller;
class TID3Stream;

enum class TID3Version : std::uint8_t {
  iveLowerThan2_2 = 0,   // major version 0 or 1
  ive2_2 = 1,            // 2
  ive2_3 = 2,            // 3
  ive2_4 = 3,            // 4
  iveHigherThan2_4 = 4,  // 5 to 255
};

// The version that a header's major-version byte stands for.
TID3Version VersionFromMajor(std::uint8_t major_version);

// Whether the frames of a tag of this version can be read: 2.2, 2.3 and 2.4.
inline bool IsReadableVersion(TID3Version version) {
  return version == TID3Version::ive2_2 || version == TID3Version::ive2_3 || version == TID3Version::ive2_4;
}

enum class TID3HeaderFlag : std::uint8_t {
  hfUnsynchronisation = 0,
  hfExtendedHeader = 1,
  hfExperimentalIndicator = 2,
  hfFooterPresent = 3,
};
using TID3HeaderFlags = platform::EnumSet<TID3HeaderFlag>;

enum class TID3HeaderExtendedFlag : std::uint8_t {
  hefTagIsAnUpdate = 0,
  hefCRCDataPresent = 1,
  hefTagRestrictions = 2,
};
using TID3HeaderExtendedFlags = platform::EnumSet<TID3HeaderExtendedFlag>;

// A part of a tag owned by a controller (header, extended header, frame list).
// It never owns a stream: every read goes to the controller's current stream.
// Derived classes run ResetSection at the end of their constructor.
class TID3Base {
 public:
  explicit TID3Base(TID3Controller* controller);
  virtual ~TID3Base();
  TID3Base(const TID3Base&) = delete;
  TID3Base& operator=(const TID3Base&) = delete;

  // Reads this part from the controller's current stream at its position.
  virtual void ReadSection() = 0;
  // Clears all fields.
  virtual void ResetSection() = 0;
  // Copies from another object: from nullptr it runs ResetSection; from an
  // object of another kind it raises EComponentError "Cannot assign a <source>
  // to a <target>". Derived classes copy their own kind and call this otherwise.
  virtual void Assign(const TID3Base* source);
  // The class name used in messages ("TID3Header").
  virtual const char* ClassName() const = 0;

  TID3Controller* Controller() const { return FController; }
  // The controller's current stream; raises "No controller specified" without one.
  TID3Stream& CurrentStream() const;

 private:
  TID3Controller* FController;
};

// Layout of the header (the first 10 bytes of the file):
//   OFFSET  SIZE  CONTENT
//   0       3     "ID3"
//   3       1     major version
//   4       1     revision number
//   5       1     flags: 0x80 unsynchronisation, 0x40 extended header (not in 2.2),
//                 0x20 experimental, 0x10 footer present; bits 3-0 ignored
//   6       4     tag size after the header, syncsafe (4 x 7 bits, most significant first)
class TID3Header : public TID3Base {
 public:
  explicit TID3Header(TID3Controller* controller);

  void ReadSection() override;
  void ResetSection() override;
  void Assign(const TID3Base* source) override;
  const char* ClassName() const override { return "TID3Header"; }

  TID3HeaderFlags Flags() const { return FFlags; }
  // Turning hfFooterPresent on raises "Controller does not support footer"
  // (with the controller); other changes are stored.
  void SetFlags(TID3HeaderFlags flags);
  bool HasTag() const { return FHasTag; }
  std::uint8_t MajorVersion() const { return FMajorVersion; }
  std::uint8_t RevisionNumber() const { return FRevisionNumber; }
  // Bytes of the tag after the 10-byte header.
  std::uint32_t Size() const { return FSize; }

 private:
  void ParseBytes(const std::uint8_t* bytes);

  TID3HeaderFlags FFlags;
  bool FHasTag = false;
  std::uint8_t FMajorVersion = 0;
  std::uint8_t FRevisionNumber = 0;
  std::uint32_t FSize = 0;
};

// The extended header of versions 2.3 and 2.4; layouts above ReadSection in
// tag_header.cpp. The restriction fields are kept as read and not interpreted.
class TID3ExtendedHeader : public TID3Base {
 public:
  explicit TID3ExtendedHeader(TID3Controller* controller);

  void ReadSection() override;
  // Clears TotalFrameCRC, SizeOfPadding and Flags; the restrictions stay.
  void ResetSection() override;
  void Assign(const TID3Base* source) override;
  const char* ClassName() const override { return "TID3ExtendedHeader"; }

  TID3HeaderExtendedFlags Flags() const { return FFlags; }
  // Turning hefCRCDataPresent on raises "Controller does not support CRC"
  // (with the controller); other changes are stored.
  void SetFlags(TID3HeaderExtendedFlags flags);
  std::uint8_t TagSizeRestriction() const { return FTagSizeRestriction; }
  std::uint8_t TextEncodingRestriction() const { return FTextEncodingRestriction; }
  std::uint8_t TextFieldSizeRestriction() const { return FTextFieldSizeRestriction; }
  std::uint8_t ImageEncodingRestriction() const { return FImageEncodingRestriction; }
  std::uint8_t ImageSizeRestriction() const { return FImageSizeRestriction; }
  std::uint32_t SizeOfPadding() const { return FSizeOfPadding; }
  std::uint32_t TotalFrameCRC() const { return FTotalFrameCRC; }
  void SetTotalFrameCRC(std::uint32_t crc) { FTotalFrameCRC = crc; }

 private:
  void ReadVersion24Fields(TID3Stream& stream);
  // Splits the restrictions byte into its five fields.
  void SetRestrictions(std::uint8_t restrictions);

  TID3HeaderExtendedFlags FFlags;
  std::uint8_t FTagSizeRestriction = 0;
  std::uint8_t FTextEncodingRestriction = 0;
  std::uint8_t FTextFieldSizeRestriction = 0;
  std::uint8_t FImageEncodingRestriction = 0;
  std::uint8_t FImageSizeRestriction = 0;
  std::uint32_t FSizeOfPadding = 0;
  std::uint32_t FTotalFrameCRC = 0;
};

}  // namespace id3
