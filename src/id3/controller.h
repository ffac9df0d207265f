#pragma once
// The tag controller: owns the header, the extended header and, while a tag
// is being read, the tag stream (and the scratch stream). Frame operations,
// activation and file loading build on this.
#include <cstdint>
#include <memory>

#include "id3/frame_ids.h"
#include "id3/tag_header.h"
#include "id3/tag_stream.h"
#include "platform/component.h"
#include "platform/enum_set.h"

namespace id3 {

enum class TID3StateFlag : std::uint8_t { sfReading = 0, sfWriting = 1, sfScratchInUse = 2 };
using TID3StateFlags = platform::EnumSet<TID3StateFlag>;

class TID3Controller : public platform::TComponent {
 public:
  explicit TID3Controller(platform::TComponent* owner = nullptr);
  ~TID3Controller() override;

  // The class that represents a frame ID (class-level).
  static const TID3FrameClass& FrameClassFor(TID3FrameID id);
  // Raises, with this controller as component, when `frame_class` is not FrameClassFor(id).
  void CheckFrameClass(const TID3FrameClass* frame_class, TID3FrameID id) const;

  TID3Header& Header() { return *FHeader; }
  const TID3Header& Header() const { return *FHeader; }
  TID3ExtendedHeader& ExtendedHeader() { return *FExtendedHeader; }
  const TID3ExtendedHeader& ExtendedHeader() const { return *FExtendedHeader; }

  // VersionFromMajor of the header's major version.
  TID3Version Version() const;
  // The version whose encoding rules apply while reading: by FReadVersionOption
  // 0 the tag's own (below 2.2 taken as 2.2, above 2.4 as 2.4), 1..3 2.2..2.4;
  // other values raise "Unknown version".
  TID3Version ReadVersionInEffect() const;

  // The scratch stream while it is in use, else the tag stream. Raises "Not
  // reading" when neither exists (outside BeginTagRead/EndTagRead).
  TID3Stream& CurrentStream();
  // The tag stream while reading, else nullptr.
  TID3Stream* TagStream() { return FTagStream.get(); }

  bool Active() const { return FActive; }
  bool IsReading() const { return FStateFlags.Contains(TID3StateFlag::sfReading); }
  TID3StateFlags StateFlags() const { return FStateFlags; }

  // Enters the reading state and creates the tag stream; raises "Already
  // reading or writing" when the state is not empty.
  void BeginTagRead();
  // Leaves the reading state and frees the tag stream and the scratch stream;
  // raises "Not reading" when not reading.
  void EndTagRead();

  // Forced encodings 0..4 (0 none, 1 ISO-8859-1, 2 UTF-16, 3 UTF-16BE, 4 UTF-8).
  // A value of 3 or 4 while the version option of the same direction is 1 or 2
  // (version 2.2 or 2.3) raises "Encoding not supported in this version".
  std::uint8_t ReadEncodingOption() const { return FReadEncodingOption; }
  void SetReadEncodingOption(std::uint8_t option);
  std::uint8_t WriteEncodingOption() const { return FWriteEncodingOption; }
  void SetWriteEncodingOption(std::uint8_t option);
  // Versions 0 automatic, 1 ive2_2, 2 ive2_3, 3 ive2_4.
  std::uint8_t ReadVersionOption() const { return FReadVersionOption; }
  void SetReadVersionOption(std::uint8_t option);
  std::uint8_t WriteVersionOption() const { return FWriteVersionOption; }
  void SetWriteVersionOption(std::uint8_t option);

 protected:
  TID3StateFlags FStateFlags;
  std::unique_ptr<TID3Stream> FTagStream;
  std::unique_ptr<TID3Stream> FScratchStream;
  std::unique_ptr<TID3Header> FHeader;
  std::unique_ptr<TID3ExtendedHeader> FExtendedHeader;
  bool FActive = false;
  bool FModified = false;
  std::uint8_t FWriteEncodingOption = 0;
  std::uint8_t FReadEncodingOption = 0;
  std::uint8_t FReadVersionOption = 0;
  std::uint8_t FWriteVersionOption = 0;
  std::int32_t FUpdateDepth = 0;
};

}  // namespace id3
