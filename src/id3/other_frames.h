/*
 * Declares one class per kind of frame. Each pairs a ReadBody, which parses the body from the
 * controller's current stream in the field order of its layout, with a BodySize that counts the
 * bytes for a target text encoding. TID3StringPair fields keep each text in an 8-bit and a 16-bit
 * form, returned by the plain and the W accessors. The picture, general-object and
 * audio-encryption frames derive from TID3BinaryFrame: their trailing bytes go through ReadData
 * and are counted by DataSize. Frames that override ClearForReuse call the base first and then
 * empty their own fields.
 */
#pragma once
// The frames that are neither text frames nor raw bytes: pictures, comments
// and lyrics, general objects, ownership, play counters, popularity, user
// texts, terms of use, links, user links and audio encryption. They read
// their bodies; writing them is not part of this program.
#include <cstdint>
#include <string>

#include "id3/frame.h"
#include "id3/strings.h"
#include "platform/date_time.h"

namespace id3 {

// Numbers 0 to 20; ReadBody stores any picture-type byte above 20 as ptOther.
enum class TID3PictureType : std::uint8_t {
  ptOther = 0,
  ptFileIcon = 1,
  ptOtherFileIcon = 2,
  ptCoverFront = 3,
  ptCoverBack = 4,
  ptLeafletPage = 5,
  ptMedia = 6,
  ptLeadArtist = 7,
  ptArtist = 8,
  ptConductor = 9,
  ptBand = 10,
  ptComposer = 11,
  ptLyricist = 12,
  ptRecordingLocation = 13,
  ptDuringRecording = 14,
  ptDuringPerformance = 15,
  ptMovieVideoScreenCapture = 16,
  ptBrightColouredFish = 17,
  ptIllustration = 18,
  ptBandLogotype = 19,
  ptPublisherLogotype = 20,
};

// APIC (PIC in 2.2). In a 2.2 tag MIMEType holds the 3-character image format
// as stored ("JPG", "PNG"); it is not translated into a MIME type.
class TID3PictureFrame : public TID3BinaryFrame {
 public:
  TID3PictureFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  const std::string& MIMEType() const { return FMIMEType; }
  TID3PictureType PictureType() const { return FPictureType; }
  const std::string& Description() const { return FDescription.AnsiText; }
  const std::u16string& DescriptionW() const { return FDescription.WideText; }
  // The picture's link, when MIMEType is "-->".
  const std::string& URL() const { return FURL; }

  void ReadBody() override;
  // In a 2.2 tag (the controller's version) the format counts as 3 bytes, otherwise as its length
  // plus a terminator. With "-->" the link's length replaces DataSize. For example, "image/png"
  // counts 10 bytes outside 2.2.
  std::uint32_t BodySize(TID3Encoding encoding) const override;

 protected:
  // Resets the type to ptOther and empties the MIME type, both forms of the description and the
  // link.
  void ClearForReuse() override;

 private:
  std::string FMIMEType;
  TID3PictureType FPictureType = TID3PictureType::ptOther;
  TID3StringPair FDescription;
  std::string FURL;
};

// COMM and USLT (COM, ULT).
class TID3ContentFrame : public TID3Frame {
 public:
  TID3ContentFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  const std::string& Language() const { return FLanguage; }
  const std::string& Text() const { return FText.AnsiText; }
  const std::u16string& TextW() const { return FText.WideText; }
  const std::string& Description() const { return FDescription.AnsiText; }
  const std::u16string& DescriptionW() const { return FDescription.WideText; }

  void ReadBody() override;
  // One encoding byte, 3 language bytes, the terminated description, then the text without a
  // terminator.
  std::uint32_t BodySize(TID3Encoding encoding) const override;

 protected:
  void ClearForReuse() override;

 private:
  // Filled by ReadLanguageCode; BodySize counts it as 3 bytes whatever its length.
  std::string FLanguage;
  TID3StringPair FText;
  TID3StringPair FDescription;
};

// GEOB (GEO).
class TID3GeneralObjFrame : public TID3BinaryFrame {
 public:
  TID3GeneralObjFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  const std::string& ContentDescription() const { return FContentDescription.AnsiText; }
  const std::u16string& ContentDescriptionW() const { return FContentDescription.WideText; }
  const std::string& MIMEType() const { return FMIMEType; }
  const std::string& FileName() const { return FFileName.AnsiText; }
  const std::u16string& FileNameW() const { return FFileName.WideText; }

  void ReadBody() override;
  // The MIME type with its terminator, then the terminated file name and description, then
  // DataSize.
  std::uint32_t BodySize(TID3Encoding encoding) const override;

 private:
  TID3StringPair FContentDescription;
  std::string FMIMEType;
  TID3StringPair FFileName;
};

// OWNE.
class TID3OwnershipFrame : public TID3Frame {
 public:
  TID3OwnershipFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  // Kept as the 8-bit text read, not parsed into a number.
  const std::string& PricePayed() const { return FPricePayed; }
  const std::string& Seller() const { return FSeller.AnsiText; }
  const std::u16string& SellerW() const { return FSeller.WideText; }
  // Built from the 8 date digits by ReadDigitDate; 0 until a body is read.
  platform::TDateTime DateOfPurch() const { return FDateOfPurch; }

  void ReadBody() override;
  // The price plus terminator, 8 date bytes, and the seller without a terminator.
  std::uint32_t BodySize(TID3Encoding encoding) const override;

 private:
  std::string FPricePayed;
  TID3StringPair FSeller;
  platform::TDateTime FDateOfPurch = 0;
};

// PCNT (CNT).
class TID3PlayCounterFrame : public TID3Frame {
 public:
  TID3PlayCounterFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  std::uint32_t Counter() const { return FCounter; }

  void ReadBody() override;
  // Always 4, the width of the counter, whatever the value.
  std::uint32_t BodySize(TID3Encoding encoding) const override;

 private:
  std::uint32_t FCounter = 0;
};

// POPM (POP).
class TID3PopularimeterFrame : public TID3Frame {
 public:
  TID3PopularimeterFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  std::uint8_t Rating() const { return FRating; }
  std::uint32_t Counter() const { return FCounter; }
  const std::string& EMailAddress() const { return FEMailAddress; }

  void ReadBody() override;
  std::uint32_t BodySize(TID3Encoding encoding) const override;

 private:
  // Stays 0 when the body ends right after the address, as ReadWindowByte then reads nothing.
  std::uint8_t FRating = 0;
  std::uint32_t FCounter = 0;
  std::string FEMailAddress;
};

// TXXX (TXX).
class TID3UserFrame : public TID3Frame {
 public:
  TID3UserFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  const std::string& Value() const { return FValue.AnsiText; }
  const std::u16string& ValueW() const { return FValue.WideText; }
  const std::string& Description() const { return FDescription.AnsiText; }
  const std::u16string& DescriptionW() const { return FDescription.WideText; }

  // The description and the value are read in one call, ReadEncodedTextPair, after the encoding
  // byte.
  void ReadBody() override;
  std::uint32_t BodySize(TID3Encoding encoding) const override;

 protected:
  void ClearForReuse() override;

 private:
  TID3StringPair FValue;
  TID3StringPair FDescription;
};

// USER.
class TID3TermsOfUseFrame : public TID3Frame {
 public:
  TID3TermsOfUseFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  const std::string& Text() const { return FText.AnsiText; }
  const std::u16string& TextW() const { return FText.WideText; }
  const std::string& Language() const { return FLanguage; }

  void ReadBody() override;
  // An encoding byte, 3 language bytes and the unterminated text.
  std::uint32_t BodySize(TID3Encoding encoding) const override;

 private:
  TID3StringPair FText;
  std::string FLanguage;
};

// WCOM, WCOP, WOAF, WOAR, WOAS, WORS, WPAY, WPUB (and their 2.2 forms).
class TID3URLFrame : public TID3Frame {
 public:
  TID3URLFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  const std::string& URL() const { return FURL; }

  void ReadBody() override;
  // Only the link's length: no encoding byte and no terminator, so a 20-character link gives 20.
  std::uint32_t BodySize(TID3Encoding encoding) const override;

 private:
  std::string FURL;
};

// WXXX (WXX).
class TID3URLUserFrame : public TID3Frame {
 public:
  TID3URLUserFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  const std::string& Description() const { return FDescription.AnsiText; }
  const std::u16string& DescriptionW() const { return FDescription.WideText; }
  const std::string& URL() const { return FURL; }

  void ReadBody() override;
  // The encoding byte, the terminated description and the unterminated 8-bit link.
  std::uint32_t BodySize(TID3Encoding encoding) const override;

 private:
  TID3StringPair FDescription;
  std::string FURL;
};

// AENC (CRA).
class TID3AudioEncryptionFrame : public TID3BinaryFrame {
 public:
  TID3AudioEncryptionFrame(TID3Controller* owner, TID3FrameID id);
  static const TID3FrameClass& ClassType();

  const std::string& OwnerID() const { return FOwnerID; }
  // Read big-endian from two bytes after the owner identifier.
  std::uint16_t PreviewStart() const { return FPreviewStart; }
  std::uint16_t PreviewLength() const { return FPreviewLength; }

  // When fewer than 4 bytes follow the owner identifier, it returns with the preview fields and
  // the data left unread.
  void ReadBody() override;
  // The owner identifier with its terminator, the two 2-byte preview fields, then DataSize.
  std::uint32_t BodySize(TID3Encoding encoding) const override;

 private:
  std::string FOwnerID;
  std::uint16_t FPreviewStart = 0;
  std::uint16_t FPreviewLength = 0;
};

}  // namespace id3
