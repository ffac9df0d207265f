#include "id3/frames.h"

#include <algorithm>
#include <string>

#include "id3/controller.h"
#include "id3/frame.h"
#include "id3/tag_error.h"
#include "id3/tag_stream.h"

namespace id3 {

TID3Frames::TID3Frames(TID3Controller* controller) : TID3Base(controller) { ResetSection(); }

TID3Frames::~TID3Frames() { FreeFrames(false); }

// The tag body after the header (and extended header) is a sequence of frames,
// each a frame header (6 bytes in 2.2, else 10, plus extra fields; layouts in
// frame.cpp) and a body, then optional padding of zero bytes.
void TID3Frames::ReadSection() {
  TID3Controller* controller = Controller();
  TID3Stream& stream = CurrentStream();
  const TID3Version version = controller->Version();
  const int id_length = FrameIDLength(version);
  const int header_size = version == TID3Version::ive2_2 ? 6 : 10;
  std::size_t frames_read = 0;
  while (stream.BytesLeftInStream() >= header_size) {
    // Enough frames: the rest is skipped like padding.
    if (frames_read == kMaxFramesPerTag) break;
    std::string text(static_cast<std::size_t>(id_length), '\0');
    if (stream.Read(text.data(), id_length) < id_length) break;
    const TID3FrameID id = FrameIDFromText(text);
    // Padding, or bytes that are no frame ID: the rest of the body is skipped.
    if (id == TID3FrameID::fiErrorFrame || id == TID3FrameID::fiPaddingFrame) break;
    TID3Frame* frame = controller->NewFrame(id);
    if (frame == nullptr) continue;
    ++frames_read;
    frame->SetFrameName(text);
    frame->ReadFromTag();
  }
}

void TID3Frames::ResetSection() { RemoveAllFrames(); }

void TID3Frames::RemoveAllFrames() { FreeFrames(true); }

void TID3Frames::FreeFrames(bool report) {
  const bool had_frames = !FList.empty();
  while (!FList.empty()) {
    TID3Frame* frame = FList.back();
    FList.pop_back();
    frame->FCollection = nullptr;
    // Without its controller reference the frame does not detach itself; its
    // name goes back to the controller's naming here.
    if (TID3Controller* controller = frame->FController) {
      if (frame->FNameNumber != 0) controller->FrameNameReleased(frame->FNameBase, frame->FNameNumber);
      frame->FController = nullptr;
    }
    if (platform::TComponent* owner = frame->Owner())
      owner->FreeComponent(frame);
    else
      delete frame;
  }
  if (report && had_frames && Controller() != nullptr)
    Controller()->NotifyChange(TID3ChangeKind::FrameListChanged, nullptr);
}

TID3Frame* TID3Frames::FirstFrameWithID(TID3FrameID id) const {
  for (TID3Frame* frame : FList)
    if (frame->FrameID() == id) return frame;
  return nullptr;
}

int TID3Frames::IndexOf(const TID3Frame* frame) const {
  const std::size_t hint = frame->FIndexHint;
  if (hint < FList.size() && FList[hint] == frame) return static_cast<int>(hint);
  // Frames are usually looked up near the end (the last one added or removed).
  for (std::size_t i = FList.size(); i-- > 0;) {
    if (FList[i] == frame) {
      frame->FIndexHint = i;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void TID3Frames::AttachFrame(TID3Frame* frame) {
  TID3Controller* controller = Controller();
  if (controller != nullptr && !controller->MayAddFrame(frame->FrameID()))
    RaiseTagError("Tag already contains a '" + FrameIDText(frame->FrameID(), 4) + "' frame");
  frame->FIndexHint = FList.size();
  FList.push_back(frame);
  frame->FCollection = this;
  frame->FController = controller;
  if (controller != nullptr) controller->NotifyChange(TID3ChangeKind::FrameListChanged, nullptr);
}

void TID3Frames::DetachFrame(TID3Frame* frame) {
  const int index = IndexOf(frame);
  if (index >= 0) FList.erase(FList.begin() + index);
  frame->FCollection = nullptr;
  if (Controller() != nullptr) Controller()->NotifyChange(TID3ChangeKind::FrameListChanged, nullptr);
}

void TID3Frames::MoveFrame(TID3Frame* frame, int index) {
  const int from = IndexOf(frame);
  if (from < 0) return;
  const int target = std::clamp(index, 0, static_cast<int>(FList.size()) - 1);
  FList.erase(FList.begin() + from);
  FList.insert(FList.begin() + target, frame);
  frame->FIndexHint = static_cast<std::size_t>(target);
  if (Controller() != nullptr) Controller()->NotifyChange(TID3ChangeKind::FrameListChanged, nullptr);
}

}  // namespace id3
