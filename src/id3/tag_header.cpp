#include "id3/tag_header.h"

#include <cstring>
#include <exception>
#include <string>

#include "id3/controller.h"
#include "id3/tag_error.h"
#include "id3/tag_stream.h"
#include "platform/exceptions.h"

namespace id3 {

namespace {

// Runs `read` inside a read window of `size` bytes and closes the window
// afterwards, also when `read` fails (the first error is the one that leaves).
template <class Read>
void ReadInWindow(TID3Stream& stream, std::uint32_t size, Read read) {
  stream.OpenReadWindow(size);
  try {
    read();
  } catch (...) {
    try {
      stream.CloseReadWindow();
    } catch (...) {
    }
    throw;
  }
  stream.CloseReadWindow();
}

std::uint8_t ReadByte(TID3Stream& stream) {
  std::uint8_t byte = 0;
  stream.Read(&byte, 1);
  return byte;
}

}  // namespace

TID3Version VersionFromMajor(std::uint8_t major_version) {
  switch (major_version) {
    case 0:
    case 1: return TID3Version::iveLowerThan2_2;
    case 2: return TID3Version::ive2_2;
    case 3: return TID3Version::ive2_3;
    case 4: return TID3Version::ive2_4;
    default: return TID3Version::iveHigherThan2_4;
  }
}

// ---------------------------------------------------------------- TID3Base

TID3Base::TID3Base(TID3Controller* controller) : FController(controller) {}

TID3Base::~TID3Base() = default;

void TID3Base::Assign(const TID3Base* source) {
  if (source == nullptr) {
    ResetSection();
    return;
  }
  throw platform::EComponentError(std::string("Cannot assign a ") + source->ClassName() + " to a " +
                                  ClassName());
}

TID3Stream& TID3Base::CurrentStream() const {
  if (FController == nullptr) RaiseTagError("No controller specified");
  return FController->CurrentStream();
}

// ---------------------------------------------------------------- TID3Header

TID3Header::TID3Header(TID3Controller* controller) : TID3Base(controller) { ResetSection(); }

void TID3Header::ResetSection() {
  FHasTag = false;
  FMajorVersion = 0;
  FRevisionNumber = 0;
  FSize = 0;
  FFlags.Clear();
}

void TID3Header::ReadSection() {
  ResetSection();
  TID3Stream& stream = CurrentStream();
  ReadInWindow(stream, 10, [&] {
    std::uint8_t bytes[10] = {};
    if (stream.Read(bytes, 10) == 10) ParseBytes(bytes);
  });
}

void TID3Header::ParseBytes(const std::uint8_t* bytes) {
  FHasTag = std::memcmp(bytes, "ID3", 3) == 0;
  if (!FHasTag) return;
  FMajorVersion = bytes[3];
  FRevisionNumber = bytes[4];
  const std::uint8_t flags = bytes[5];
  FFlags.Set(TID3HeaderFlag::hfUnsynchronisation, (flags & 0x80) != 0);
  FFlags.Set(TID3HeaderFlag::hfExtendedHeader,
             (flags & 0x40) != 0 && VersionFromMajor(FMajorVersion) != TID3Version::ive2_2);
  FFlags.Set(TID3HeaderFlag::hfExperimentalIndicator, (flags & 0x20) != 0);
  FFlags.Set(TID3HeaderFlag::hfFooterPresent, (flags & 0x10) != 0);
  FSize = DecodeSyncsafe(bytes + 6, 4);
}

void TID3Header::SetFlags(TID3HeaderFlags flags) {
  if (flags.Contains(TID3HeaderFlag::hfFooterPresent) && !FFlags.Contains(TID3HeaderFlag::hfFooterPresent))
    RaiseTagError("Controller does not support footer", Controller());
  FFlags = flags;
}

void TID3Header::Assign(const TID3Base* source) {
  if (const auto* header = dynamic_cast<const TID3Header*>(source)) {
    FHasTag = header->FHasTag;
    FRevisionNumber = header->FRevisionNumber;
    FMajorVersion = header->FMajorVersion;
    FSize = header->FSize;
    FFlags = header->FFlags;
    return;
  }
  TID3Base::Assign(source);
}

// ---------------------------------------------------------------- TID3ExtendedHeader

TID3ExtendedHeader::TID3ExtendedHeader(TID3Controller* controller) : TID3Base(controller) { ResetSection(); }

void TID3ExtendedHeader::ResetSection() {
  FTotalFrameCRC = 0;
  FSizeOfPadding = 0;
  FFlags.Clear();
}

// Version 2.3 (after tag-wide unsynchronisation was undone):
//   OFFSET  SIZE  CONTENT
//   0       4     size s of what follows, big-endian (6 or 10)
//   4       1     flags: 0x80 CRC data present; other bits ignored
//   5       1     second flags byte, ignored
//   6       4     size of padding, big-endian
//   10      4     total frame CRC, big-endian; only with the CRC flag
// Reading ends at 4 + s, whatever was read.
//
// Version 2.4:
//   OFFSET  SIZE  CONTENT
//   0       4     size s of the whole extended header, syncsafe; below 6 nothing more is read
//   4       1     number of flag bytes, ignored
//   5       1     flags: 0x40 tag is an update, 0x20 CRC data present, 0x10 restrictions
//   6       ...   per set flag, in that order: a length byte (ignored), then its data:
//                 update none; CRC 5 bytes (35-bit syncsafe, kept in 32 bits);
//                 restrictions 1 byte (bits 7-6 tag size, 5 text encoding,
//                 4-3 text field size, 2 image encoding, 1-0 image size)
// Reading ends at s.
void TID3ExtendedHeader::ReadSection() {
  ResetSection();
  TID3Stream& stream = CurrentStream();
  const TID3Version version = Controller()->Version();
  std::uint32_t size = 0;
  // An integer cut short by the end of the tag body counts its missing bytes as
  // zero, and nothing of the extended header follows it: the fields not read
  // keep their reset values, as reading them at the end would give.
  if (version == TID3Version::ive2_3) {
    if (stream.ReadBigEndian32(size) < 4) return;
    ReadInWindow(stream, size, [&] {
      if ((ReadByte(stream) & 0x80) != 0) FFlags.Include(TID3HeaderExtendedFlag::hefCRCDataPresent);
      ReadByte(stream);
      if (stream.ReadBigEndian32(FSizeOfPadding) < 4) return;
      // The last field: cut short, it is what the rule makes of it, and nothing follows.
      if (FFlags.Contains(TID3HeaderExtendedFlag::hefCRCDataPresent))
        static_cast<void>(stream.ReadBigEndian32(FTotalFrameCRC));
    });
  } else if (version == TID3Version::ive2_4) {
    if (stream.ReadSyncsafe(size, 4) < 4) return;
    if (size < 6) return;
    ReadInWindow(stream, size - 4, [&] { ReadVersion24Fields(stream); });
  }
}

void TID3ExtendedHeader::ReadVersion24Fields(TID3Stream& stream) {
  ReadByte(stream);  // number of flag bytes
  const std::uint8_t flags = ReadByte(stream);
  FFlags.Set(TID3HeaderExtendedFlag::hefTagIsAnUpdate, (flags & 0x40) != 0);
  FFlags.Set(TID3HeaderExtendedFlag::hefCRCDataPresent, (flags & 0x20) != 0);
  FFlags.Set(TID3HeaderExtendedFlag::hefTagRestrictions, (flags & 0x10) != 0);
  if (FFlags.Contains(TID3HeaderExtendedFlag::hefTagIsAnUpdate)) ReadByte(stream);  // length byte
  if (FFlags.Contains(TID3HeaderExtendedFlag::hefCRCDataPresent)) {
    ReadByte(stream);  // length byte
    // A CRC cut short keeps its missing bytes as zero; a restrictions byte
    // announced after it is missing too, and its fields read as zero.
    if (stream.ReadSyncsafe(FTotalFrameCRC, 5) < 5) {
      if (FFlags.Contains(TID3HeaderExtendedFlag::hefTagRestrictions)) SetRestrictions(0);
      return;
    }
  }
  if (FFlags.Contains(TID3HeaderExtendedFlag::hefTagRestrictions)) {
    ReadByte(stream);  // length byte
    SetRestrictions(ReadByte(stream));
  }
}

void TID3ExtendedHeader::SetRestrictions(std::uint8_t restrictions) {
  FTagSizeRestriction = static_cast<std::uint8_t>(restrictions >> 6);
  FTextEncodingRestriction = static_cast<std::uint8_t>((restrictions >> 5) & 0x01);
  FTextFieldSizeRestriction = static_cast<std::uint8_t>((restrictions >> 3) & 0x03);
  FImageEncodingRestriction = static_cast<std::uint8_t>((restrictions >> 2) & 0x01);
  FImageSizeRestriction = static_cast<std::uint8_t>(restrictions & 0x03);
}

void TID3ExtendedHeader::SetFlags(TID3HeaderExtendedFlags flags) {
  if (flags.Contains(TID3HeaderExtendedFlag::hefCRCDataPresent) &&
      !FFlags.Contains(TID3HeaderExtendedFlag::hefCRCDataPresent))
    RaiseTagError("Controller does not support CRC", Controller());
  FFlags = flags;
}

void TID3ExtendedHeader::Assign(const TID3Base* source) {
  if (const auto* header = dynamic_cast<const TID3ExtendedHeader*>(source)) {
    FTotalFrameCRC = header->FTotalFrameCRC;
    FSizeOfPadding = header->FSizeOfPadding;
    FFlags = header->FFlags;
    return;
  }
  TID3Base::Assign(source);
}

}  // namespace id3
