#include "id3/controller.h"

#include "id3/tag_error.h"

namespace id3 {

TID3Controller::TID3Controller(platform::TComponent* owner)
    : platform::TComponent(owner),
      FHeader(std::make_unique<TID3Header>(this)),
      FExtendedHeader(std::make_unique<TID3ExtendedHeader>(this)) {}

TID3Controller::~TID3Controller() = default;

const TID3FrameClass& TID3Controller::FrameClassFor(TID3FrameID id) { return FrameClassForID(id); }

void TID3Controller::CheckFrameClass(const TID3FrameClass* frame_class, TID3FrameID id) const {
  id3::CheckFrameClass(this, frame_class, id);
}

TID3Version TID3Controller::Version() const { return VersionFromMajor(FHeader->MajorVersion()); }

TID3Version TID3Controller::ReadVersionInEffect() const {
  switch (FReadVersionOption) {
    case 0:
      switch (Version()) {
        case TID3Version::iveLowerThan2_2: return TID3Version::ive2_2;
        case TID3Version::iveHigherThan2_4: return TID3Version::ive2_4;
        default: return Version();
      }
    case 1: return TID3Version::ive2_2;
    case 2: return TID3Version::ive2_3;
    case 3: return TID3Version::ive2_4;
    default: break;
  }
  RaiseTagError("Unknown version", this);
}

TID3Stream& TID3Controller::CurrentStream() {
  if (FStateFlags.Contains(TID3StateFlag::sfScratchInUse) && FScratchStream) return *FScratchStream;
  if (!FTagStream) RaiseTagError("Not reading", this);
  return *FTagStream;
}

void TID3Controller::BeginTagRead() {
  if (!FStateFlags.Empty()) RaiseTagError("Already reading or writing", this);
  FStateFlags.Include(TID3StateFlag::sfReading);
  FTagStream = std::make_unique<TID3Stream>();
  ++FUpdateDepth;
}

void TID3Controller::EndTagRead() {
  if (!FStateFlags.Contains(TID3StateFlag::sfReading)) RaiseTagError("Not reading", this);
  FStateFlags.Exclude(TID3StateFlag::sfReading);
  FStateFlags.Exclude(TID3StateFlag::sfScratchInUse);
  FTagStream.reset();
  FScratchStream.reset();
  --FUpdateDepth;
}

namespace {

// A forced encoding of 3 (UTF-16BE) or 4 (UTF-8) does not exist in versions 2.2
// and 2.3 (version options 1 and 2).
bool EncodingOptionFitsVersion(std::uint8_t encoding_option, std::uint8_t version_option) {
  return !((version_option == 1 || version_option == 2) && (encoding_option == 3 || encoding_option == 4));
}

}  // namespace

void TID3Controller::SetReadEncodingOption(std::uint8_t option) {
  if (!EncodingOptionFitsVersion(option, FReadVersionOption))
    RaiseTagError("Encoding not supported in this version", this);
  FReadEncodingOption = option;
}

void TID3Controller::SetWriteEncodingOption(std::uint8_t option) {
  if (!EncodingOptionFitsVersion(option, FWriteVersionOption))
    RaiseTagError("Encoding not supported in this version", this);
  FWriteEncodingOption = option;
}

void TID3Controller::SetReadVersionOption(std::uint8_t option) { FReadVersionOption = option; }

void TID3Controller::SetWriteVersionOption(std::uint8_t option) { FWriteVersionOption = option; }

}  // namespace id3
