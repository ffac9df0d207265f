/*
 * Maps a frame-class descriptor to the concrete frame class it names. Frames are built from it,
 * and the static rule on whether another frame of an ID may be added is answered from it. Callers
 * that hold only a descriptor from the frame-ID table never need to name a frame class themselves.
 */
#include "id3/frame_factory.h"

#include "id3/frame.h"
#include "id3/other_frames.h"
#include "id3/text_frames.h"

namespace id3 {

// Each kind constructs its own class with the owner and id passed through unchanged; rejecting an
// id the class does not represent is left to the class constructor.
std::unique_ptr<TID3Frame> CreateFrameOfClass(const TID3FrameClass& frame_class, TID3Controller* owner,
                                              TID3FrameID id) {
  using Kind = TID3FrameClassKind;
  switch (frame_class.Kind) {
    case Kind::SkipFrame: return std::make_unique<TID3SkipFrame>(owner, id);
    case Kind::BinaryFrame: return std::make_unique<TID3BinaryFrame>(owner, id);
    case Kind::TextFrame: return std::make_unique<TID3TextFrame>(owner, id);
    case Kind::NumberFrame: return std::make_unique<TID3NumberFrame>(owner, id);
    case Kind::SimpleListFrame: return std::make_unique<TID3SimpleListFrame>(owner, id);
    case Kind::TimestampFrame: return std::make_unique<TID3TimestampFrame>(owner, id);
    case Kind::DoubleListFrame: return std::make_unique<TID3DoubleListFrame>(owner, id);
    case Kind::PictureFrame: return std::make_unique<TID3PictureFrame>(owner, id);
    case Kind::ContentFrame: return std::make_unique<TID3ContentFrame>(owner, id);
    case Kind::GeneralObjFrame: return std::make_unique<TID3GeneralObjFrame>(owner, id);
    case Kind::OwnershipFrame: return std::make_unique<TID3OwnershipFrame>(owner, id);
    case Kind::PlayCounterFrame: return std::make_unique<TID3PlayCounterFrame>(owner, id);
    case Kind::PopularimeterFrame: return std::make_unique<TID3PopularimeterFrame>(owner, id);
    case Kind::UserFrame: return std::make_unique<TID3UserFrame>(owner, id);
    case Kind::TermsOfUseFrame: return std::make_unique<TID3TermsOfUseFrame>(owner, id);
    case Kind::URLFrame: return std::make_unique<TID3URLFrame>(owner, id);
    case Kind::URLUserFrame: return std::make_unique<TID3URLUserFrame>(owner, id);
    case Kind::AudioEncryptionFrame: return std::make_unique<TID3AudioEncryptionFrame>(owner, id);
  }
  // Reached only for a Kind value outside the named enumerators, such as one cast from an integer;
  // such a value still yields a raw-byte frame rather than none.
  return std::make_unique<TID3SkipFrame>(owner, id);
}

bool ClassAllowsAnother(const TID3FrameClass& frame_class, TID3Controller* controller, TID3FrameID id) {
  using Kind = TID3FrameClassKind;
  // AllowsAnother is static, so it cannot be dispatched virtually: the four text-like kinds share
  // their common text base's rule, the double list has its own, and every other kind takes the
  // base frame's.
  switch (frame_class.Kind) {
    case Kind::TextFrame:
    case Kind::NumberFrame:
    case Kind::SimpleListFrame:
    case Kind::TimestampFrame:
      return TID3CustomTextFrame::AllowsAnother(controller, id);
    case Kind::DoubleListFrame:
      return TID3DoubleListFrame::AllowsAnother(controller, id);
    default:
      return TID3Frame::AllowsAnother(controller, id);
  }
}

}  // namespace id3
