#include "id3/frame.h"

#include <algorithm>
#include <limits>

#include "id3/controller.h"
#include "id3/frames.h"
#include "id3/tag_error.h"
#include "id3/tag_stream.h"
#include "platform/endian.h"

namespace id3 {

namespace {

std::uint8_t ReadByte(TID3Stream& stream) {
  std::uint8_t byte = 0;
  stream.Read(&byte, 1);
  return byte;
}

std::string UpperCaseAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Runs `body` inside a read window of `size` bytes at the stream's position;
// the window is closed, and the position left at its end, also when `body` raises.
template <class Body>
void InsideReadWindow(TID3Stream& stream, std::uint32_t size, Body&& body) {
  stream.OpenReadWindow(size);
  try {
    body();
  } catch (...) {
    stream.CloseReadWindow();
    throw;
  }
  stream.CloseReadWindow();
}

}  // namespace

// ---------------------------------------------------------------- TID3Frame

TID3Frame::TID3Frame(TID3Controller* owner, TID3FrameID id, const TID3FrameClass& frame_class)
    : platform::TComponent(owner), FClass(&frame_class), FController(owner) {
  // A new frame has an empty frame name and is ISO-8859-1 encoded (the field defaults).
  SetFrameID(id);
}

TID3Frame::~TID3Frame() {
  if (FController == nullptr) return;
  if (FCollection != nullptr) FCollection->DetachFrame(this);
  if (FNameNumber != 0) FController->FrameNameReleased(FNameBase, FNameNumber);
}

void TID3Frame::ResetAsNew(TID3Controller* controller, TID3FrameID id) {
  FController = controller;
  FCollection = nullptr;
  FFrameID = TID3FrameID::fiErrorFrame;
  FRawName.clear();
  FDeclaredSize = 0;
  FDataLength = 0;
  FUnpackedSize = 0;
  FEncoding = TID3Encoding::ienISO_8859_1;
  FEncryptionID = 0;
  FFlags.Clear();
  FGroupID = 0;
  FPlainSize = false;
  FPassedOverReason.clear();
  FIndexHint = 0;
  FNameBase.clear();
  FNameNumber = 0;
  ClearForReuse();
  SetFrameID(id);
}

void TID3Frame::CheckFrameClass(TID3FrameID id) const {
  if (static_cast<std::uint8_t>(id) < 2 || FrameClassForID(id).Kind != FClass->Kind)
    RaiseFrameError("Frame ID '" + FrameIDText(id, 4) + "' not supported by this frame");
}

void TID3Frame::SetFrameID(TID3FrameID id) {
  CheckFrameClass(id);
  FFrameID = id;
  FRawName.clear();
}

std::string TID3Frame::FrameName() const {
  if (!FRawName.empty()) return FRawName;
  return FrameIDText(FFrameID, 4);
}

void TID3Frame::SetFrameName(const std::string& text) {
  if (text.empty()) {
    FRawName.clear();
    return;
  }
  const std::string upper = UpperCaseAscii(text);
  const TID3FrameID id = FrameIDFromText(upper);
  if (static_cast<std::uint8_t>(id) < 2 || FrameClassForID(id).Kind != FClass->Kind)
    RaiseFrameError("Frame ID string '" + text + "' not supported by this frame");
  SetFrameID(id);
  if (id == TID3FrameID::fiUnknownFrame) FRawName = upper;
}

void TID3Frame::TakeNameFromTag(std::string_view text) {
  FRawName.clear();
  if (FFrameID == TID3FrameID::fiUnknownFrame) FRawName.assign(text);
}

void TID3Frame::SetEncoding(TID3Encoding encoding) {
  if (encoding == FEncoding) return;
  FEncoding = encoding;
  ContentChanged();
}

void TID3Frame::SetFlags(TID3FrameHeaderFlags flags) {
  if (!FFlags.Contains(TID3FrameHeaderFlag::fhfIsCompressed) &&
      flags.Contains(TID3FrameHeaderFlag::fhfIsCompressed))
    RaiseTagError("Controller does not support compression", FController);
  if (!FFlags.Contains(TID3FrameHeaderFlag::fhfIsEncrypted) && flags.Contains(TID3FrameHeaderFlag::fhfIsEncrypted))
    RaiseTagError("Controller does not support encryption", FController);
  FFlags = flags;
}

int TID3Frame::Index() const { return FCollection == nullptr ? -1 : FCollection->IndexOf(this); }

void TID3Frame::SetIndex(int index) {
  if (FCollection != nullptr) FCollection->MoveFrame(this, index);
}

bool TID3Frame::IsValidForVersion(TID3Version version) const {
  return IsReadableVersion(version);
}

bool TID3Frame::HasNoContent() const { return true; }

bool TID3Frame::IsSameKeyAs(const TID3Frame&) const { return false; }

void TID3Frame::ContentChanged() {
  FDeclaredSize = BodySize(FEncoding);
  if (FController != nullptr) FController->NotifyChange(TID3ChangeKind::FrameChanged, this);
}

bool TID3Frame::AllowsAnother(TID3Controller*, TID3FrameID) { return false; }

void TID3Frame::RaiseFrameError(const std::string& message) const {
  RaiseTagErrorFormat(FController, "Error in frame %s (%s), %s", FrameName().c_str(), Name().c_str(),
                      message.c_str());
}

TID3Stream& TID3Frame::CurrentStream() const {
  if (FController == nullptr) RaiseFrameError("No controller specified");
  return FController->CurrentStream();
}

void TID3Frame::ReadFrameEncoding() {
  TID3Encoding encoding = FEncoding;
  CurrentStream().ReadEncodingByte(encoding);
  FEncoding = encoding;
}

TID3Version TID3Frame::TagVersion() const {
  if (FController == nullptr) RaiseFrameError("No controller specified");
  return FController->Version();
}

// Frame header of version 2.2, 6 bytes (the ID has been read already):
//   OFFSET  SIZE  CONTENT
//   0       3     frame ID
//   3       3     body size, big-endian
//
// Frame header of versions 2.3 and 2.4, 10 bytes:
//   OFFSET  SIZE  CONTENT
//   0       4     frame ID
//   4       4     size: 2.3 big-endian, 2.4 syncsafe
//   8       1     status flags   2.3: 0x80 tag alter, 0x40 file alter, 0x20 read-only
//                                2.4: 0x40 tag alter, 0x20 file alter, 0x10 read-only
//   9       1     format flags   2.3: 0x80 compressed, 0x40 encrypted, 0x20 grouped
//                                2.4: 0x40 grouped, 0x08 compressed, 0x04 encrypted,
//                                     0x02 unsynchronised, 0x01 data length indicator
//   10      ...   extra fields, each only when its flag is set, in this order:
//                 2.3: decompressed size (4, big-endian), encryption method (1), group (1)
//                 2.4: group (1), encryption method (1), data length (4, syncsafe)
std::uint32_t TID3Frame::ReadHeaderFields(TID3Version version) {
  using F = TID3FrameHeaderFlag;
  TID3Stream& stream = CurrentStream();
  FFlags.Clear();
  // A field cut short by the end of the tag body counts its missing bytes as
  // zero, and the fields after it are missing too: they read as zero. The body
  // check in ReadFromTag then finds no body.
  if (version == TID3Version::ive2_2) {
    static_cast<void>(stream.ReadBigEndian24(FDeclaredSize));  // the last field of the header
    return 0;
  }
  const bool v23 = version == TID3Version::ive2_3;
  std::uint8_t status = 0;
  std::uint8_t format = 0;
  const std::int64_t at = stream.Pos();
  if (at >= 0 && stream.Size() - at >= 6) {
    // Size and flag bytes all there (the frame walk sees to it): read in place.
    stream.EnsureLoaded(at, 6);
    const std::uint8_t* bytes = stream.Data() + at;
    FDeclaredSize = v23 || FPlainSize ? platform::GetBigEndian32(bytes) : DecodeSyncsafe(bytes, 4);
    status = bytes[4];
    format = bytes[5];
    stream.SetPosition(at + 6);
  } else {
    const int sizeRead =
        v23 || FPlainSize ? stream.ReadBigEndian32(FDeclaredSize) : stream.ReadSyncsafe(FDeclaredSize, 4);
    if (sizeRead < 4) return 0;  // no flag bytes: no flags, no extra fields
    status = ReadByte(stream);
    format = ReadByte(stream);
  }

  std::uint32_t extra = 0;
  if (v23) {
    FFlags.Set(F::fhfOnTagAlterDiscardFrame, (status & 0x80) != 0);
    FFlags.Set(F::fhfOnFileAlterDiscardFrame, (status & 0x40) != 0);
    FFlags.Set(F::fhfReadOnly, (status & 0x20) != 0);
    FFlags.Set(F::fhfIsCompressed, (format & 0x80) != 0);
    FFlags.Set(F::fhfIsEncrypted, (format & 0x40) != 0);
    FFlags.Set(F::fhfContainsGroupInformation, (format & 0x20) != 0);
    if (FFlags.Contains(F::fhfIsCompressed)) {
      extra += 4;
      if (stream.ReadBigEndian32(FUnpackedSize) < 4) {
        if (FFlags.Contains(F::fhfIsEncrypted)) {
          FEncryptionID = 0;
          extra += 1;
        }
        if (FFlags.Contains(F::fhfContainsGroupInformation)) {
          FGroupID = 0;
          extra += 1;
        }
        return extra;
      }
    }
    if (FFlags.Contains(F::fhfIsEncrypted)) {
      FEncryptionID = ReadByte(stream);
      extra += 1;
    }
    if (FFlags.Contains(F::fhfContainsGroupInformation)) {
      FGroupID = ReadByte(stream);
      extra += 1;
    }
    return extra;
  }
  FFlags.Set(F::fhfOnTagAlterDiscardFrame, (status & 0x40) != 0);
  FFlags.Set(F::fhfOnFileAlterDiscardFrame, (status & 0x20) != 0);
  FFlags.Set(F::fhfReadOnly, (status & 0x10) != 0);
  FFlags.Set(F::fhfContainsGroupInformation, (format & 0x40) != 0);
  FFlags.Set(F::fhfIsCompressed, (format & 0x08) != 0);
  FFlags.Set(F::fhfIsEncrypted, (format & 0x04) != 0);
  FFlags.Set(F::fhfUnsynchronisationApplied, (format & 0x02) != 0);
  FFlags.Set(F::fhfDataLengthIndicator, (format & 0x01) != 0);
  if (FFlags.Contains(F::fhfContainsGroupInformation)) {
    FGroupID = ReadByte(stream);
    extra += 1;
  }
  if (FFlags.Contains(F::fhfIsEncrypted)) {
    FEncryptionID = ReadByte(stream);
    extra += 1;
  }
  if (FFlags.Contains(F::fhfDataLengthIndicator)) {
    static_cast<void>(stream.ReadSyncsafe(FDataLength, 4));  // the last field of the header
    extra += 4;
  }
  return extra;
}

void TID3Frame::ReadFromTag() {
  const TID3Version version = TagVersion();
  TID3Stream& stream = CurrentStream();
  // The reading loop left at least a frame header's bytes after the ID: the
  // size and the two flag bytes are there.
  const std::int64_t afterFlags = stream.Pos() + 6;
  const std::uint32_t extra = ReadHeaderFields(version);
  FPassedOverReason.clear();
  // A frame's size counts its extra header fields (decompressed size,
  // encryption method, group, data length): the body window is what follows them.
  std::uint32_t window = FDeclaredSize;
  if (version != TID3Version::ive2_2) {
    if (FDeclaredSize >= extra) {
      window = FDeclaredSize - extra;
    } else {
      // The extra fields reach past the end the size gives: the body is
      // empty, and the next frame header starts where the size says.
      window = 0;
      stream.SetPosition(std::min(afterFlags + std::int64_t{FDeclaredSize}, stream.Size()));
    }
  }

  if (!stream.CanReadBytes(window)) {
    // The body would run past the tag: the frame keeps its header fields and
    // no body, and the stream goes to its end, which ends the reading loop.
    const std::int64_t left = std::clamp<std::int64_t>(stream.BytesLeftInStream(), 0,
                                                       std::numeric_limits<std::uint32_t>::max());
    InsideReadWindow(stream, static_cast<std::uint32_t>(left), [] {});
    return;
  }

  // Neither decompression nor decryption is done here: such a body is stepped over.
  const bool compressed = FFlags.Contains(TID3FrameHeaderFlag::fhfIsCompressed);
  if (compressed || FFlags.Contains(TID3FrameHeaderFlag::fhfIsEncrypted)) {
    FPassedOverReason = compressed ? "compressed" : "encrypted";
    InsideReadWindow(stream, window, [] {});
    return;
  }

  if (version == TID3Version::ive2_4 && FFlags.Contains(TID3FrameHeaderFlag::fhfUnsynchronisationApplied)) {
    InsideReadWindow(stream, window, [&] { FController->FillScratchStream(window); });
    const std::int64_t length = FController->ScratchLength();
    FController->UseScratchStream();
    try {
      InsideReadWindow(CurrentStream(), static_cast<std::uint32_t>(length), [&] { ReadBody(); });
    } catch (...) {
      FController->ReleaseScratchStream();
      throw;
    }
    FController->ReleaseScratchStream();
    return;
  }
  InsideReadWindow(stream, window, [&] { ReadBody(); });
}

// ---------------------------------------------------------- TID3BinaryFrame

TID3BinaryFrame::TID3BinaryFrame(TID3Controller* owner, TID3FrameID id)
    : TID3BinaryFrame(owner, id, ClassType()) {}

TID3BinaryFrame::TID3BinaryFrame(TID3Controller* owner, TID3FrameID id, const TID3FrameClass& frame_class)
    : TID3Frame(owner, id, frame_class) {}

const TID3FrameClass& TID3BinaryFrame::ClassType() { return FrameClassOfKind(TID3FrameClassKind::BinaryFrame); }

void TID3BinaryFrame::ReadBody() { ReadData(CurrentStream().BytesLeftInWindow()); }

std::uint32_t TID3BinaryFrame::BodySize(TID3Encoding) const { return DataSize(); }

bool TID3BinaryFrame::HasNoContent() const { return FData.empty(); }

void TID3BinaryFrame::ClearForReuse() {
  TID3Frame::ClearForReuse();
  // The buffer of a large body is not kept beyond its tag.
  constexpr std::size_t kKeptDataCapacity = 64 * 1024;
  if (FData.capacity() > kKeptDataCapacity)
    std::vector<std::uint8_t>().swap(FData);
  else
    FData.clear();
}

void TID3BinaryFrame::ReadData(std::int64_t count) {
  TID3Stream& stream = CurrentStream();
  std::int64_t available = stream.BytesLeftInStream();
  if (stream.ReadWindowOpen()) available = std::min(available, stream.BytesLeftInWindow());
  if (Controller() == nullptr || Controller()->KeepsFrameData()) {
    stream.ReadBytes(FData, std::min(count, available));
    return;
  }
  // Stepped over as ReadBytes would move past them, without looking at them.
  FData.clear();
  const std::int64_t n = std::max<std::int64_t>(std::min(count, available), 0);
  if (n > 0 && stream.Pos() >= 0) stream.Seek(n, platform::TSeekOrigin::soCurrent);
}

// ------------------------------------------------------------ TID3SkipFrame

TID3SkipFrame::TID3SkipFrame(TID3Controller* owner, TID3FrameID id) : TID3BinaryFrame(owner, id, ClassType()) {}

const TID3FrameClass& TID3SkipFrame::ClassType() { return FrameClassOfKind(TID3FrameClassKind::SkipFrame); }

}  // namespace id3
