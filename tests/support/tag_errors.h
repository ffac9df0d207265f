#pragma once
// The message of the tag error a call raises, for tests of the tag machinery.
#include <string>

#include "id3/tag_error.h"

namespace support {

// The EID3Error's message, or "no EID3Error" when the call raised none.
template <class Call>
std::string TagErrorOf(Call&& call) {
  try {
    call();
  } catch (const id3::EID3Error& error) {
    return error.what();
  }
  return "no EID3Error";
}

}  // namespace support
