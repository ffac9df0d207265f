#pragma once
// The exception of the MP4 reader: an error of a file's content (a broken box,
// a missing movie or audio track). Errors of the card itself (a file that cannot
// be opened or read) stay the platform layer's own.
#include "platform/exceptions.h"

namespace mp4 {

class EMp4Error : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

}  // namespace mp4
