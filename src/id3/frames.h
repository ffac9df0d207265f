#pragma once
// The frame collection of a tag: the frames in tag order, and the loop that
// reads them from the tag body.
#include <cstddef>
#include <vector>

#include "id3/frame_ids.h"
#include "id3/tag_header.h"

namespace id3 {

class TID3Controller;
class TID3Frame;

// Lists the controller's frames in tag order. The controller owns them as
// their owner component; the collection frees them in RemoveAllFrames.
class TID3Frames : public TID3Base {
 public:
  explicit TID3Frames(TID3Controller* controller);
  // Frees the frames still listed, without reporting a change.
  ~TID3Frames() override;

  // At most this many frames are read from one tag; the rest of the tag body
  // is skipped like padding. Each frame object takes a few hundred bytes
  // however small the frame is in the tag (10 bytes at least), so this keeps
  // a hostile tag of millions of empty frames within some 40 MB; no real tag
  // comes near it.
  static constexpr std::size_t kMaxFramesPerTag = 65536;

  // Reads frames from the current stream's position until fewer bytes than a
  // frame header are left, an ID that is padding or not a valid ID, or
  // kMaxFramesPerTag frames.
  void ReadSection() override;
  // RemoveAllFrames.
  void ResetSection() override;
  const char* ClassName() const override { return "TID3Frames"; }

  // Frees all frames, last first, and reports one list change when there were any.
  void RemoveAllFrames();

  std::size_t Count() const { return FList.size(); }
  TID3Frame* FrameAt(std::size_t index) const { return FList.at(index); }
  // The first frame in list order with the ID, or nullptr.
  TID3Frame* FirstFrameWithID(TID3FrameID id) const;
  // Position of the frame, -1 when it is not listed here.
  int IndexOf(const TID3Frame* frame) const;

  // Raises "Tag already contains a '<ID>' frame" when the controller refuses
  // another frame of this ID; else appends it and reports a list change.
  void AttachFrame(TID3Frame* frame);
  // Takes the frame off the list and reports a list change.
  void DetachFrame(TID3Frame* frame);
  // Moves a listed frame to `index`, clamped to the list; reports a list change.
  void MoveFrame(TID3Frame* frame, int index);

 private:
  void FreeFrames(bool report);

  std::vector<TID3Frame*> FList;
};

}  // namespace id3
