#pragma once
// Turns a frame-class descriptor into a frame object of that class, and answers
// the class-level questions asked of a class by its descriptor.
#include <memory>

#include "id3/frame_ids.h"

namespace id3 {

class TID3Controller;
class TID3Frame;

// A new frame of the class, owned by nobody yet (the caller hands it to its
// owner); its constructor raises when the class does not represent `id`.
std::unique_ptr<TID3Frame> CreateFrameOfClass(const TID3FrameClass& frame_class, TID3Controller* owner,
                                              TID3FrameID id);

// AllowsAnother of the class: may another frame of this ID be added outside reading?
bool ClassAllowsAnother(const TID3FrameClass& frame_class, TID3Controller* controller, TID3FrameID id);

}  // namespace id3
