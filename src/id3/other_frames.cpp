#include "id3/other_frames.h"

#include <algorithm>

#include "id3/controller.h"
#include "id3/tag_stream.h"

namespace id3 {

namespace {

using Kind = TID3FrameClassKind;

constexpr std::uint8_t kLastPictureType = static_cast<std::uint8_t>(TID3PictureType::ptPublisherLogotype);
// The MIME type of a picture given by a link instead of data.
constexpr const char* kPictureLink = "-->";

// Bytes of the text held in `held` when written in `target`, with its terminator.
std::uint32_t TerminatedSize(const TID3StringPair& pair, TID3Encoding held, TID3Encoding target) {
  return static_cast<std::uint32_t>(StringPairByteCount(pair, held, target) + TerminatorByteCount(target));
}

std::uint32_t UnterminatedSize(const TID3StringPair& pair, TID3Encoding held, TID3Encoding target) {
  return static_cast<std::uint32_t>(StringPairByteCount(pair, held, target));
}

std::uint32_t AnsiSize(const std::string& text) { return static_cast<std::uint32_t>(text.size()); }

// The next byte of the window, or 0 (nothing read) when the window holds none.
std::uint8_t ReadWindowByte(TID3Stream& stream) {
  std::uint8_t byte = 0;
  if (stream.CanReadBytes(1)) stream.Read(&byte, 1);
  return byte;
}

// The next two bytes, most significant first (the caller checked that the window holds them).
std::uint16_t ReadBigEndian16(TID3Stream& stream) {
  const std::uint8_t high = ReadWindowByte(stream);
  const std::uint8_t low = ReadWindowByte(stream);
  return static_cast<std::uint16_t>((high << 8) | low);
}

}  // namespace

// ----------------------------------------------------------- TID3PictureFrame

TID3PictureFrame::TID3PictureFrame(TID3Controller* owner, TID3FrameID id)
    : TID3BinaryFrame(owner, id, ClassType()) {}

void TID3PictureFrame::ClearForReuse() {
  TID3BinaryFrame::ClearForReuse();
  FMIMEType.clear();
  FPictureType = TID3PictureType::ptOther;
  FDescription.AnsiText.clear();
  FDescription.WideText.clear();
  FURL.clear();
}

const TID3FrameClass& TID3PictureFrame::ClassType() { return FrameClassOfKind(Kind::PictureFrame); }

// Body of APIC (versions 2.3 and 2.4):
//   OFFSET  SIZE  CONTENT
//   0       1     text encoding
//   1       m     MIME type, 8-bit, zero-terminated ("-->": the picture is a link)
//   1+m     1     picture type (above 20 read as 0)
//   2+m     d     description in the text encoding, terminated
//   2+m+d   ...   picture data to the end of the body; for "-->" the link, 8-bit
//
// Body of PIC (version 2.2): the same, except that the MIME type is a fixed
// 3-character image format ("JPG", "PNG") without terminator:
//   0       1     text encoding
//   1       3     image format
//   4       1     picture type
//   5       d     description, terminated
//   5+d     ...   picture data (for the format "-->" the link)
void TID3PictureFrame::ReadBody() {
  TID3Stream& stream = CurrentStream();
  ReadFrameEncoding();
  if (TagVersion() == TID3Version::ive2_2) {
    const std::int64_t left = std::max<std::int64_t>(stream.BytesLeftInWindow(), 0);
    FMIMEType.assign(static_cast<std::size_t>(std::min<std::int64_t>(left, 3)), '\0');
    if (!FMIMEType.empty()) stream.Read(FMIMEType.data(), static_cast<std::int64_t>(FMIMEType.size()));
  } else {
    stream.ReadTextAnsi(FMIMEType);
  }
  if (stream.BytesLeftInWindow() < 1) return;
  const std::uint8_t type = ReadWindowByte(stream);
  FPictureType = static_cast<TID3PictureType>(type > kLastPictureType ? 0 : type);
  stream.ReadEncodedText(FDescription);
  if (FMIMEType != kPictureLink)
    ReadData(stream.BytesLeftInWindow());
  else
    stream.ReadTextAnsi(FURL);
}

std::uint32_t TID3PictureFrame::BodySize(TID3Encoding encoding) const {
  const bool v22 = Controller() != nullptr && Controller()->Version() == TID3Version::ive2_2;
  const std::uint32_t mime = v22 ? 3 : AnsiSize(FMIMEType) + 1;
  const std::uint32_t content = FMIMEType == kPictureLink ? AnsiSize(FURL) : DataSize();
  return 1 + mime + 1 + TerminatedSize(FDescription, Encoding(), encoding) + content;
}

// ----------------------------------------------------------- TID3ContentFrame

TID3ContentFrame::TID3ContentFrame(TID3Controller* owner, TID3FrameID id) : TID3Frame(owner, id, ClassType()) {}

void TID3ContentFrame::ClearForReuse() {
  TID3Frame::ClearForReuse();
  FLanguage.clear();
  FText.AnsiText.clear();
  FText.WideText.clear();
  FDescription.AnsiText.clear();
  FDescription.WideText.clear();
}

const TID3FrameClass& TID3ContentFrame::ClassType() { return FrameClassOfKind(Kind::ContentFrame); }

// Body of COMM and USLT:
//   OFFSET  SIZE  CONTENT
//   0       1     text encoding
//   1       3     language code
//   4       d     description in the text encoding, terminated
//   4+d     ...   the text, to its terminator or the end of the body
void TID3ContentFrame::ReadBody() {
  TID3Stream& stream = CurrentStream();
  ReadFrameEncoding();
  stream.ReadLanguageCode(FLanguage);
  stream.ReadEncodedText(FDescription);
  stream.ReadEncodedText(FText);
}

std::uint32_t TID3ContentFrame::BodySize(TID3Encoding encoding) const {
  return 1 + 3 + TerminatedSize(FDescription, Encoding(), encoding) + UnterminatedSize(FText, Encoding(), encoding);
}

// -------------------------------------------------------- TID3GeneralObjFrame

TID3GeneralObjFrame::TID3GeneralObjFrame(TID3Controller* owner, TID3FrameID id)
    : TID3BinaryFrame(owner, id, ClassType()) {}

const TID3FrameClass& TID3GeneralObjFrame::ClassType() { return FrameClassOfKind(Kind::GeneralObjFrame); }

// Body of GEOB:
//   OFFSET  SIZE  CONTENT
//   0       1     text encoding
//   1       m     MIME type, 8-bit, zero-terminated
//   1+m     f     file name in the text encoding, terminated
//   1+m+f   c     content description in the text encoding, terminated
//   ...     ...   the object's bytes to the end of the body
void TID3GeneralObjFrame::ReadBody() {
  TID3Stream& stream = CurrentStream();
  ReadFrameEncoding();
  stream.ReadTextAnsi(FMIMEType);
  stream.ReadEncodedText(FFileName);
  stream.ReadEncodedText(FContentDescription);
  ReadData(stream.BytesLeftInWindow());
}

std::uint32_t TID3GeneralObjFrame::BodySize(TID3Encoding encoding) const {
  return 1 + AnsiSize(FMIMEType) + 1 + TerminatedSize(FFileName, Encoding(), encoding) +
         TerminatedSize(FContentDescription, Encoding(), encoding) + DataSize();
}

// --------------------------------------------------------- TID3OwnershipFrame

TID3OwnershipFrame::TID3OwnershipFrame(TID3Controller* owner, TID3FrameID id) : TID3Frame(owner, id, ClassType()) {}

const TID3FrameClass& TID3OwnershipFrame::ClassType() { return FrameClassOfKind(Kind::OwnershipFrame); }

// Body of OWNE:
//   OFFSET  SIZE  CONTENT
//   0       1     text encoding
//   1       p     price paid, 8-bit, zero-terminated
//   1+p     8     date of purchase, digits YYYYMMDD
//   9+p     ...   seller in the text encoding
void TID3OwnershipFrame::ReadBody() {
  TID3Stream& stream = CurrentStream();
  ReadFrameEncoding();
  stream.ReadTextAnsi(FPricePayed);
  stream.ReadDigitDate(FDateOfPurch);
  stream.ReadEncodedText(FSeller);
}

std::uint32_t TID3OwnershipFrame::BodySize(TID3Encoding encoding) const {
  return 1 + AnsiSize(FPricePayed) + 1 + 8 + UnterminatedSize(FSeller, Encoding(), encoding);
}

// ------------------------------------------------------- TID3PlayCounterFrame

TID3PlayCounterFrame::TID3PlayCounterFrame(TID3Controller* owner, TID3FrameID id)
    : TID3Frame(owner, id, ClassType()) {}

const TID3FrameClass& TID3PlayCounterFrame::ClassType() { return FrameClassOfKind(Kind::PlayCounterFrame); }

// Body of PCNT:
//   OFFSET  SIZE  CONTENT
//   0       4     counter, big-endian (any other body length gives 0)
void TID3PlayCounterFrame::ReadBody() { CurrentStream().ReadExact32(FCounter); }

std::uint32_t TID3PlayCounterFrame::BodySize(TID3Encoding) const { return 4; }

// ----------------------------------------------------- TID3PopularimeterFrame

TID3PopularimeterFrame::TID3PopularimeterFrame(TID3Controller* owner, TID3FrameID id)
    : TID3Frame(owner, id, ClassType()) {}

const TID3FrameClass& TID3PopularimeterFrame::ClassType() { return FrameClassOfKind(Kind::PopularimeterFrame); }

// Body of POPM:
//   OFFSET  SIZE  CONTENT
//   0       e     e-mail address, 8-bit, zero-terminated
//   e       1     rating
//   e+1     4     counter, big-endian (any other length gives 0)
void TID3PopularimeterFrame::ReadBody() {
  TID3Stream& stream = CurrentStream();
  stream.ReadTextAnsi(FEMailAddress);
  FRating = ReadWindowByte(stream);
  stream.ReadExact32(FCounter);
}

std::uint32_t TID3PopularimeterFrame::BodySize(TID3Encoding) const { return AnsiSize(FEMailAddress) + 1 + 1 + 4; }

// --------------------------------------------------------------- TID3UserFrame

TID3UserFrame::TID3UserFrame(TID3Controller* owner, TID3FrameID id) : TID3Frame(owner, id, ClassType()) {}

void TID3UserFrame::ClearForReuse() {
  TID3Frame::ClearForReuse();
  FValue.AnsiText.clear();
  FValue.WideText.clear();
  FDescription.AnsiText.clear();
  FDescription.WideText.clear();
}

const TID3FrameClass& TID3UserFrame::ClassType() { return FrameClassOfKind(Kind::UserFrame); }

// Body of TXXX:
//   OFFSET  SIZE  CONTENT
//   0       1     text encoding
//   1       d     description in the text encoding, terminated
//   1+d     ...   value in the text encoding
void TID3UserFrame::ReadBody() {
  ReadFrameEncoding();
  CurrentStream().ReadEncodedTextPair(FDescription, FValue);
}

std::uint32_t TID3UserFrame::BodySize(TID3Encoding encoding) const {
  return 1 + TerminatedSize(FDescription, Encoding(), encoding) + UnterminatedSize(FValue, Encoding(), encoding);
}

// -------------------------------------------------------- TID3TermsOfUseFrame

TID3TermsOfUseFrame::TID3TermsOfUseFrame(TID3Controller* owner, TID3FrameID id)
    : TID3Frame(owner, id, ClassType()) {}

const TID3FrameClass& TID3TermsOfUseFrame::ClassType() { return FrameClassOfKind(Kind::TermsOfUseFrame); }

// Body of USER:
//   OFFSET  SIZE  CONTENT
//   0       1     text encoding
//   1       3     language code
//   4       ...   the text in the text encoding
void TID3TermsOfUseFrame::ReadBody() {
  TID3Stream& stream = CurrentStream();
  ReadFrameEncoding();
  stream.ReadLanguageCode(FLanguage);
  stream.ReadEncodedText(FText);
}

std::uint32_t TID3TermsOfUseFrame::BodySize(TID3Encoding encoding) const {
  return 1 + 3 + UnterminatedSize(FText, Encoding(), encoding);
}

// ---------------------------------------------------------------- TID3URLFrame

TID3URLFrame::TID3URLFrame(TID3Controller* owner, TID3FrameID id) : TID3Frame(owner, id, ClassType()) {}

const TID3FrameClass& TID3URLFrame::ClassType() { return FrameClassOfKind(Kind::URLFrame); }

// Body of the W*** link frames:
//   OFFSET  SIZE  CONTENT
//   0       ...   the link, 8-bit (no encoding byte), to a zero byte or the end
void TID3URLFrame::ReadBody() { CurrentStream().ReadTextAnsi(FURL); }

std::uint32_t TID3URLFrame::BodySize(TID3Encoding) const { return AnsiSize(FURL); }

// ------------------------------------------------------------ TID3URLUserFrame

TID3URLUserFrame::TID3URLUserFrame(TID3Controller* owner, TID3FrameID id) : TID3Frame(owner, id, ClassType()) {}

const TID3FrameClass& TID3URLUserFrame::ClassType() { return FrameClassOfKind(Kind::URLUserFrame); }

// Body of WXXX:
//   OFFSET  SIZE  CONTENT
//   0       1     text encoding
//   1       d     description in the text encoding, terminated
//   1+d     ...   the link, 8-bit
void TID3URLUserFrame::ReadBody() {
  TID3Stream& stream = CurrentStream();
  ReadFrameEncoding();
  stream.ReadEncodedText(FDescription);
  stream.ReadTextAnsi(FURL);
}

std::uint32_t TID3URLUserFrame::BodySize(TID3Encoding encoding) const {
  return 1 + TerminatedSize(FDescription, Encoding(), encoding) + AnsiSize(FURL);
}

// ---------------------------------------------------- TID3AudioEncryptionFrame

TID3AudioEncryptionFrame::TID3AudioEncryptionFrame(TID3Controller* owner, TID3FrameID id)
    : TID3BinaryFrame(owner, id, ClassType()) {}

const TID3FrameClass& TID3AudioEncryptionFrame::ClassType() { return FrameClassOfKind(Kind::AudioEncryptionFrame); }

// Body of AENC:
//   OFFSET  SIZE  CONTENT
//   0       o     owner identifier, 8-bit, zero-terminated
//   o       2     preview start, big-endian
//   o+2     2     preview length, big-endian
//   o+4     ...   encryption information to the end of the body
void TID3AudioEncryptionFrame::ReadBody() {
  TID3Stream& stream = CurrentStream();
  stream.ReadTextAnsi(FOwnerID);
  if (!stream.CanReadBytes(4)) return;
  FPreviewStart = ReadBigEndian16(stream);
  FPreviewLength = ReadBigEndian16(stream);
  ReadData(stream.BytesLeftInWindow());
}

std::uint32_t TID3AudioEncryptionFrame::BodySize(TID3Encoding) const { return AnsiSize(FOwnerID) + 1 + 4 + DataSize(); }

}  // namespace id3
