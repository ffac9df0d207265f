// Fuzz target for the tag stream and the frame list: the fuzzer's bytes after
// the first three choose the tag version (2.2, 2.3 or 2.4), the header flags
// and the forced text encoding, and are the tag body. The tag is read from
// memory as a file would be, then every frame's text is asked for.
// A clear error of the tag machinery is fine; a crash, a sanitizer report, a
// programming-error exception or a hang is a finding.
#include <cstddef>
#include <cstdint>

#include "id3/controller.h"
#include "id3/frames.h"
#include "id3/text_frames.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t major = static_cast<std::uint8_t>(2 + data[0] % 3);
  const std::uint8_t flags = data[1];
  const std::uint8_t forced = static_cast<std::uint8_t>(data[2] % 5);
  const std::size_t body = size - 3;

  platform::TMemoryStream file;
  const std::uint8_t header[10] = {'I', 'D', '3', major, 0, flags,
                                   static_cast<std::uint8_t>((body >> 21) & 0x7F),
                                   static_cast<std::uint8_t>((body >> 14) & 0x7F),
                                   static_cast<std::uint8_t>((body >> 7) & 0x7F),
                                   static_cast<std::uint8_t>(body & 0x7F)};
  file.WriteBuffer(header, sizeof header);
  file.WriteBuffer(data + 3, static_cast<std::int64_t>(body));
  file.SetPosition(0);

  id3::TID3Controller controller(nullptr);
  try {
    controller.SetReadEncodingOption(forced);
    controller.ReadTagFrom(file);
  } catch (const platform::Exception&) {
  }
  id3::TID3Frames& frames = controller.Frames();
  for (std::size_t i = 0; i < frames.Count(); ++i) {
    id3::TID3Frame* frame = frames.FrameAt(i);
    (void)frame->FrameName();
    if (auto* text = dynamic_cast<id3::TID3CustomTextFrame*>(frame)) {
      try {
        id3::TID3StringPair pair;
        text->GetTextPair(pair);
      } catch (const platform::Exception&) {
      }
    }
  }
  return 0;
}
