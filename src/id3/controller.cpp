#include "id3/controller.h"

#include "id3/frame.h"
#include "id3/frame_factory.h"
#include "id3/frame_walk.h"
#include "id3/frames.h"
#include "id3/tag_error.h"
#include "platform/stream.h"

namespace id3 {

TID3Controller::TID3Controller(platform::TComponent* owner)
    : platform::TComponent(owner),
      FHeader(std::make_unique<TID3Header>(this)),
      FExtendedHeader(std::make_unique<TID3ExtendedHeader>(this)),
      FFrames(std::make_unique<TID3Frames>(this)) {}

TID3Controller::~TID3Controller() {
  // Deactivation first (listeners still hear of it); a destructor cannot pass
  // an error on, so one raised here goes no further.
  try {
    SetActive(false);
  } catch (...) {
  }
  // The frames go while the collection and the naming table they report to
  // still exist: the listed ones through the collection, then any that were
  // detached from it but are still owned here.
  FFrames->RemoveAllFrames();
  for (std::size_t i = ComponentCount(); i-- > 0;) {
    if (auto* frame = dynamic_cast<TID3Frame*>(Component(i))) {
      frame->FController = nullptr;
      FreeComponent(frame);
    }
  }
}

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
  FTagStream = FSpareTagStream ? std::move(FSpareTagStream) : std::make_unique<TID3Stream>();
  FTagStream->SetCodePage(FCodePage);
  FListItemsLeft = kMaxListItemsPerTag;
  ++FUpdateDepth;
}

void TID3Controller::EndTagRead() {
  if (!FStateFlags.Contains(TID3StateFlag::sfReading)) RaiseTagError("Not reading", this);
  FStateFlags.Exclude(TID3StateFlag::sfReading);
  FStateFlags.Exclude(TID3StateFlag::sfScratchInUse);
  // Kept for the next read, without what this one left in them.
  if (FTagStream) {
    FTagStream->Recycle();
    FSpareTagStream = std::move(FTagStream);
  }
  if (FScratchStream) {
    FScratchStream->Recycle();
    FSpareScratchStream = std::move(FScratchStream);
  }
  if (--FUpdateDepth == 0) NotifyChange(TID3ChangeKind::UpdateFinished, nullptr);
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

// ------------------------------------------------------------------ frames

TID3Frame* TID3Controller::NewFrame(TID3FrameID id) {
  if (!Active() && !IsReading()) RaiseTagError("Controller is not active", this);
  const TID3FrameClass& frame_class = FrameClassFor(id);
  std::unique_ptr<TID3Frame> made = TakeSpareFrame(frame_class, id);
  if (!made) made = CreateFrameOfClass(frame_class, this, id);
  TID3Frame* frame = nullptr;
  try {
    // Named before it joins the components: the name is free among the others.
    NameNewFrame(*made);
    frame = Adopt(std::move(made));
    FFrames->AttachFrame(frame);
  } catch (const platform::Exception&) {
    if (frame != nullptr) FreeComponent(frame);
    if (IsReading()) return nullptr;
    throw;
  }
  return frame;
}

bool TID3Controller::ReusesFramesOf(TID3FrameClassKind kind) {
  using Kind = TID3FrameClassKind;
  switch (kind) {
    case Kind::SkipFrame:
    case Kind::BinaryFrame:
    case Kind::TextFrame:
    case Kind::NumberFrame:
    case Kind::SimpleListFrame:
    case Kind::TimestampFrame:
    case Kind::PictureFrame:
    case Kind::ContentFrame:
    case Kind::UserFrame:
      return true;
    default:
      return false;
  }
}

bool TID3Controller::KeepSpareFrame(TID3Frame* frame) {
  const TID3FrameClassKind kind = frame->FClass->Kind;
  if (!ReusesFramesOf(kind)) return false;
  auto& spares = FSpareFrames[static_cast<std::size_t>(kind)];
  if (spares.size() >= kSpareFramesPerClass) return false;
  std::unique_ptr<platform::TComponent> owned = ReleaseComponent(frame);
  if (!owned) return false;
  owned.release();
  spares.emplace_back(frame);
  return true;
}

std::unique_ptr<TID3Frame> TID3Controller::TakeSpareFrame(const TID3FrameClass& frame_class, TID3FrameID id) {
  // The two IDs that name no frame raise in a new frame's constructor, with
  // its empty name in the message: they get a new frame.
  if (static_cast<std::uint8_t>(id) < 2) return nullptr;
  auto& spares = FSpareFrames[static_cast<std::size_t>(frame_class.Kind)];
  if (spares.empty()) return nullptr;
  std::unique_ptr<TID3Frame> frame = std::move(spares.back());
  spares.pop_back();
  frame->ResetAsNew(this, id);
  return frame;
}

namespace {

bool IsNameCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

void TID3Controller::NameNewFrame(TID3Frame& frame) {
  // Only letters, digits and "_" stay (every byte of a multi-byte character goes).
  std::string& base = FNameScratch;
  base.assign(Name());
  const std::size_t start = base.size();
  if (!frame.FRawName.empty()) {
    for (char c : frame.FRawName)
      if (IsNameCharacter(c)) base.push_back(c);
  } else {
    // A frame that is not unknown is named by its ID text, which is all letters and digits.
    base.append(FrameIDTextView(frame.FrameID(), 4));
  }
  if (base.size() == start || (base[start] >= '0' && base[start] <= '9')) {
    base.insert(start, frame.FrameClass().Name);
    if (base.size() > start && base[start] == 'T') base.erase(start, 1);
  }
  // The first free number. A controller with few components tries 1, 2, ...
  // (each try a scan of those few names); with many, the table tells per base
  // where the search may start.
  TNextName* next = nullptr;
  std::uint32_t number = 1;
  // The frame is not yet one of the components; it counts as one.
  if (ComponentCount() + 1 > kScannedFrameNames) {
    next = &FNextNameNumber.try_emplace(base).first->second;
    if (next->Generation != FNameGeneration) {
      *next = TNextName{1, FNameGeneration};
      ++FNameBasesInGeneration;
    }
    number = next->Number;
  }
  // Number 1 is the base itself.
  const std::string* candidate = &base;
  for (;; ++number) {
    if (number != 1) {
      FCandidateScratch.assign(base);
      FCandidateScratch.append(std::to_string(number));
      candidate = &FCandidateScratch;
    }
    if (FindComponent(*candidate) == nullptr) break;
  }
  // A frame that serves again for the same ID has its name already.
  frame.SetName(*candidate);
  if (frame.FNameBase != base) frame.FNameBase.assign(base);
  frame.FNameNumber = number;
  if (next != nullptr) next->Number = number + 1;
}

void TID3Controller::ForgetFrameNames() {
  // Only a hint: a search that starts at 1 again passes the names still taken
  // (by frames detached from the collection). Forgetting keeps the table from
  // growing with every frame name of every file the controller reads.
  ++FNameGeneration;
  FNameBasesInGeneration = 0;
  if (FNextNameNumber.size() > kKeptNameBases) FNextNameNumber.clear();
}

void TID3Controller::FrameNameReleased(const std::string& base, std::uint32_t number) {
  // No base of this generation in the table (the usual case): nothing to move back.
  if (FNameBasesInGeneration == 0) return;
  auto it = FNextNameNumber.find(base);
  if (it != FNextNameNumber.end() && it->second.Generation == FNameGeneration && number < it->second.Number)
    it->second.Number = number;
}

TID3Frame* TID3Controller::FirstFrameWithID(TID3FrameID id) const { return FFrames->FirstFrameWithID(id); }

bool TID3Controller::NextFrameWithID(TID3FrameID id, TID3Frame*& frame) const {
  // A frame that is not listed has the position -1, so the search starts at the first.
  const std::size_t start = frame == nullptr ? 0 : static_cast<std::size_t>(FFrames->IndexOf(frame) + 1);
  for (std::size_t i = start; i < FFrames->Count(); ++i) {
    if (FFrames->FrameAt(i)->FrameID() == id) {
      frame = FFrames->FrameAt(i);
      return true;
    }
  }
  frame = nullptr;
  return false;
}

std::size_t TID3Controller::CountFramesWithID(TID3FrameID id) const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < FFrames->Count(); ++i)
    if (FFrames->FrameAt(i)->FrameID() == id) ++count;
  return count;
}

bool TID3Controller::HasFrameWithID(TID3FrameID id) const { return FirstFrameWithID(id) != nullptr; }

bool TID3Controller::TakeListItem() {
  if (!IsReading()) return true;
  if (FListItemsLeft == 0) return false;
  --FListItemsLeft;
  return true;
}

bool TID3Controller::MayAddFrame(TID3FrameID id) {
  if (IsReading()) return true;
  return ClassAllowsAnother(FrameClassFor(id), this, id);
}

void TID3Controller::NotifyChange(TID3ChangeKind kind, TID3Frame*) {
  if (kind == TID3ChangeKind::UpdateFinished) return;
  if (!FStateFlags.Contains(TID3StateFlag::sfReading) && !FStateFlags.Contains(TID3StateFlag::sfWriting))
    FModified = true;
}

// ---------------------------------------------------------- scratch stream

void TID3Controller::FillScratchStream(std::uint32_t count) {
  if (FStateFlags.Contains(TID3StateFlag::sfScratchInUse)) RaiseTagError("Already using temp stream", this);
  if (!FTagStream) RaiseTagError("Not reading", this);
  TakeScratchStream();
  FScratchStream->SetPosition(0);
  CopyUndoingUnsync(*FTagStream, *FScratchStream, count);
}

void TID3Controller::TakeScratchStream() {
  if (FScratchStream) return;
  FScratchStream = FSpareScratchStream ? std::move(FSpareScratchStream) : std::make_unique<TID3Stream>();
}

std::int64_t TID3Controller::ScratchLength() const {
  if (!FScratchStream) RaiseTagError("No temp stream", this);
  return FScratchStream->Pos();
}

void TID3Controller::UseScratchStream() {
  if (FStateFlags.Contains(TID3StateFlag::sfScratchInUse)) RaiseTagError("Already using temp stream", this);
  FStateFlags.Include(TID3StateFlag::sfScratchInUse);
  TakeScratchStream();
  FScratchStream->SetPosition(0);
  if (FTagStream) FScratchStream->CopyEncodingsFrom(*FTagStream);
}

void TID3Controller::ReleaseScratchStream() {
  if (!FStateFlags.Contains(TID3StateFlag::sfScratchInUse)) RaiseTagError("Not using temp stream", this);
  FStateFlags.Exclude(TID3StateFlag::sfScratchInUse);
}

// ------------------------------------------------------ file and activation

void TID3Controller::SetFileName(const std::string& file_name) {
  if (file_name == FFileName) return;
  const bool was_active = FActive;
  Deactivate();
  FFileName = file_name;
  FFileStream.reset();
  FKeptAnalysis.reset();
  if (was_active) Activate();
}

void TID3Controller::SetFileStream(std::shared_ptr<platform::TFileStream> file) {
  if (file != FFileStream) FKeptAnalysis.reset();
  if (file->Path() == FFileName) {
    FFileStream = std::move(file);
    return;
  }
  const bool was_active = FActive;
  Deactivate();
  FFileName = file->Path();
  FFileStream = std::move(file);
  if (was_active) Activate();
}

void TID3Controller::SetActive(bool active) {
  if (active == FActive) return;
  if (active)
    LoadTag();
  else
    UnloadTag();
  NotifyListeners();
}

void TID3Controller::NotifyListeners() {
  // A handler may add or remove listeners: the entries registered when the
  // change happened are the ones called. This reference keeps that list alive.
  const std::shared_ptr<const std::vector<TListener>> listeners = FListeners;
  if (!listeners) return;
  for (const TListener& listener : *listeners)
    if (listener.Handler) listener.Handler(listener.Data, *this, FActive);
}

void TID3Controller::AddListener(void* data, TID3ActivationHandler handler) {
  auto listeners = FListeners ? std::make_shared<std::vector<TListener>>(*FListeners)
                              : std::make_shared<std::vector<TListener>>();
  listeners->push_back({data, std::move(handler)});
  FListeners = std::move(listeners);
}

void TID3Controller::RemoveListener(void* data) {
  if (!FListeners) return;
  for (std::size_t i = 0; i < FListeners->size(); ++i) {
    if ((*FListeners)[i].Data == data) {
      auto listeners = std::make_shared<std::vector<TListener>>(*FListeners);
      listeners->erase(listeners->begin() + static_cast<std::ptrdiff_t>(i));
      FListeners = std::move(listeners);
      return;
    }
  }
}

void TID3Controller::LoadTag() {
  if (FFileStream) {
    ReadTagFrom(*FFileStream);
  } else {
    // Read-only; the stream closes the file on every way out.
    platform::TFileStream file(FFileName);
    ReadTagFrom(file);
  }
  FActive = true;
  // A read version option other than 0 would convert the frames to that
  // version here; converting tags is not part of this program, so the frames
  // stay as read.
}

void TID3Controller::UnloadTag() {
  FFrames->RemoveAllFrames();
  FPassedOverFrames.clear();
  ForgetFrameNames();
  FFileInfo->ResetInfo();
  FActive = false;
  FModified = false;
}

void TID3Controller::ReadTagFrom(platform::TStream& file) {
  BeginTagRead();
  try {
    ReadTagSections(file);
  } catch (...) {
    // The reading state is left whatever failed; the first error is the one
    // that leaves.
    try {
      EndTagRead();
    } catch (...) {
    }
    throw;
  }
  EndTagRead();
}

// The tag at the start of the file:
//   OFFSET  SIZE  CONTENT
//   0       10    header (layout above TID3Header)
//   10      Size  body: extended header when flagged, frames, padding; with
//                 the unsynchronisation flag of a 2.2 or 2.3 tag the whole
//                 body is unsynchronised
//   10+Size ...   audio
// A 2.4 tag's unsynchronisation flag means that its frames are unsynchronised
// one by one; each of them says so itself, and the frame undoes it.
void TID3Controller::ReadTagSections(platform::TStream& file) {
  FHeader->ResetSection();
  FExtendedHeader->ResetSection();
  FFrames->ResetSection();
  FPassedOverFrames.clear();
  FTagRunsPastFile = false;
  ForgetFrameNames();
  // Too short for a header: no tag, and no audio figures either.
  if (file.Size() < 10) return;

  TID3Stream& stream = *FTagStream;
  // The tag stream lets go of the file before ReadTagFrom returns, so it may
  // read the file's bytes where the file holds them, and fetch them from it
  // while the frames are read.
  file.SetPosition(0);
  stream.LoadBytesInPlace(file, 10);
  FHeader->ReadSection();

  const TID3Version version = Version();
  if (FHeader->HasTag() && IsReadableVersion(version)) {
    const bool tag_wide_unsync =
        FHeader->Flags().Contains(TID3HeaderFlag::hfUnsynchronisation) && version != TID3Version::ive2_4;
    // A tag that declares more bytes than the file holds (an interrupted
    // copy) is read as far as the file goes: the frames it holds whole count,
    // one cut short has no body. An unsynchronised one still fails its load.
    const std::int64_t held = file.Size() - 10;
    FTagRunsPastFile = !tag_wide_unsync && std::int64_t{FHeader->Size()} > held;
    const std::int64_t body_bytes = FTagRunsPastFile ? held : std::int64_t{FHeader->Size()};
    // A body beyond any real tag is not loaded; an unsynchronised one the
    // file does not hold fails its load below, as before.
    if (body_bytes > kMaxTagBodyBytes && body_bytes <= held) RaiseTagError("Tag too large", this);
    stream.SetEncodingRules(ReadVersionInEffect(), FReadEncodingOption);
    stream.SetPosition(0);
    // Both loads check the count against what the file holds before the tag
    // stream grows.
    if (tag_wide_unsync) {
      // The body may come out shorter than the header bytes the stream holds:
      // nothing of those may stay behind it.
      stream.SetSize(0);
      CopyUndoingUnsync(file, stream, FHeader->Size());
    } else {
      // Only the bytes the frames look at are read from the file: frame
      // headers, texts, the fields a frame checks; not the data of a picture
      // that KeepsFrameData lets the frame step over.
      stream.LoadBytesOnDemand(file, body_bytes);
    }
    stream.SetPosition(0);
    if (FHeader->Flags().Contains(TID3HeaderFlag::hfExtendedHeader)) FExtendedHeader->ReadSection();
    FFrames->ReadSection();
  }

  const TAudioSearch search = AudioSearchBehindTag(file, *FHeader);
  const std::int64_t audio_start = search.Start;
  const bool shared_stream = FFileStream && &file == FFileStream.get();
  if (shared_stream && FKeptAnalysis && FKeptAnalysis->StartOffset == audio_start) {
    *FFileInfo = FKeptAnalysis->Info;
    return;
  }
  FFileInfo->AnalyseStream(file, audio_start, search.Acceptance);
  if (shared_stream) FKeptAnalysis = TKeptAnalysis{audio_start, *FFileInfo};
}

TAudioSearch AudioSearchBehindTag(platform::TStream& file, const TID3Header& header) {
  TAudioSearch search;
  if (!header.HasTag()) return search;
  search.Start = std::int64_t{header.Size()} + 10;
  const TID3Version version = VersionFromMajor(header.MajorVersion());
  if (IsReadableVersion(version) && search.Start > file.Size()) {
    search.Start = EndOfWholeFrames(file, 10, file.Size(), version);
    search.Acceptance = TSyncAcceptance::ConfirmedOnly;
  }
  return search;
}

}  // namespace id3
