#include "id3/frames.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "id3/controller.h"
#include "id3/frame.h"
#include "id3/frame_walk.h"
#include "id3/tag_error.h"
#include "id3/tag_stream.h"

namespace id3 {

TID3Frames::TID3Frames(TID3Controller* controller) : TID3Base(controller) { ResetSection(); }

TID3Frames::~TID3Frames() { FreeFrames(false); }

// The tag body after the header (and extended header) is a sequence of frames,
// each a frame header (6 bytes in 2.2, else 10, plus extra fields; layouts in
// frame.cpp and frame_walk.cpp) and a body, then optional padding of zero bytes.
// A frame that cannot be read costs only itself: its bytes are stepped over,
// the frame is dropped and the controller's PassedOverFrames names it. Bytes
// that name no frame are stepped over by their size when it fits in the tag.
void TID3Frames::ReadSection() {
  TID3Controller* controller = Controller();
  TID3Stream& stream = CurrentStream();
  const TID3Version version = controller->Version();
  const int id_length = FrameIDLength(version);
  const std::int64_t header_size = FrameHeaderSize(version);
  const std::int64_t end = stream.Size();
  const TID3BytePeek peek = [&stream](std::int64_t position, std::uint8_t* out, std::size_t count) {
    if (position < 0 || position + static_cast<std::int64_t>(count) > stream.Size()) return false;
    stream.EnsureLoaded(position, static_cast<std::int64_t>(count));
    std::memcpy(out, stream.Data() + position, count);
    return true;
  };
  std::size_t frames_read = 0;
  while (stream.BytesLeftInStream() >= header_size) {
    // Enough frames: the rest is skipped like padding.
    if (frames_read == kMaxFramesPerTag) break;
    const std::int64_t start = stream.Pos();
    stream.EnsureLoaded(start, header_size);
    const std::uint8_t* header = stream.Data() + start;
    // Padding: the rest of the body is skipped.
    if (header[0] == 0) break;
    // The header is loaded whole: its size field is read in place.
    const TID3FrameSize size = FrameSizeOfHeader(header, peek, start, end, version);
    const int text_length = FrameIDTextLengthAt(header, version);
    if (text_length == 0) {
      if (std::int64_t{size.Value} > end - start - header_size) break;
      stream.SetPosition(start + header_size + size.Value);
      continue;
    }
    // The ID as the tag writes it, kept apart from the stream's bytes.
    char name[4];
    std::memcpy(name, header, static_cast<std::size_t>(text_length));
    const std::string_view text(name, static_cast<std::size_t>(text_length));
    stream.SetPosition(start + id_length);
    TID3Frame* frame = controller->NewFrame(FrameIDFromText(text));
    if (frame == nullptr) continue;
    ++frames_read;
    frame->TakeNameFromTag(text);
    frame->FPlainSize = size.Plain;
    std::string reason;
    try {
      frame->ReadFromTag();
      reason = frame->PassedOverReason();
    } catch (const EID3Error& error) {
      reason = error.what();
      if (reason.empty()) reason = "unreadable";
    }
    if (!reason.empty()) {
      controller->FPassedOverFrames.push_back({frame->FrameID(), std::string(text), reason});
      controller->FreeComponent(frame);
    }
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
    platform::TComponent* owner = frame->Owner();
    // While the tag is let go (not when the collection itself goes), the
    // controller may keep the frame for a later one.
    if (report && owner != nullptr && owner == Controller() && Controller()->KeepSpareFrame(frame)) continue;
    if (owner != nullptr)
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
