#pragma once
// The tag controller: owns the header, the extended header and, while a tag
// is being read, the tag stream (and the scratch stream). Frame operations,
// activation and file loading build on this.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "id3/file_info.h"
#include "id3/frame_ids.h"
#include "id3/tag_header.h"
#include "id3/tag_stream.h"
#include "platform/code_page.h"
#include "platform/component.h"
#include "platform/enum_set.h"

namespace id3 {

class TID3Frame;
class TID3Frames;

// What NotifyChange reports.
enum class TID3ChangeKind : std::uint8_t {
  FrameChanged = 0,       // a frame's content changed
  UpdateFinished = 1,     // a read (or write) of the tag finished
  FrameListChanged = 2,   // frames were added, removed or moved
};

enum class TID3StateFlag : std::uint8_t { sfReading = 0, sfWriting = 1, sfScratchInUse = 2 };
using TID3StateFlags = platform::EnumSet<TID3StateFlag>;

class TID3Controller;

// Called after every change of a controller's Active with the data it was
// registered with, the controller and the new value of Active.
using TID3ActivationHandler = std::function<void(void* data, TID3Controller& controller, bool active)>;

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

  // Enters the reading state and creates the tag stream (a new one, or the
  // recycled one of the last read with its buffer); raises "Already reading or
  // writing" when the state is not empty.
  void BeginTagRead();
  // Leaves the reading state and lets go of the tag stream and the scratch
  // stream (TagStream() is nullptr again); their buffers are kept for the next
  // read. Raises "Not reading" when not reading.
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

  // --- Frames.

  // The frame collection: the tag's frames in tag order.
  TID3Frames& Frames() { return *FFrames; }
  const TID3Frames& Frames() const { return *FFrames; }
  // Creates a frame of the ID's class, owned by this controller, gives it a
  // component name unique among the controller's components and attaches it
  // to the collection. Raises "Controller is not active" unless active or
  // reading. When naming or attaching fails the frame is freed; while reading
  // the error is dropped and nullptr returned, otherwise it propagates.
  TID3Frame* NewFrame(TID3FrameID id);
  // The first frame in tag order with the ID, or nullptr.
  TID3Frame* FirstFrameWithID(TID3FrameID id) const;
  // With frame == nullptr the first frame with the ID, else the next one after
  // the frame's position; false (and nullptr) when there is none.
  bool NextFrameWithID(TID3FrameID id, TID3Frame*& frame) const;
  std::size_t CountFramesWithID(TID3FrameID id) const;
  bool HasFrameWithID(TID3FrameID id) const;
  // The list frames of one tag hold at most this many items together while
  // it is read; beyond it a list takes the rest of its text as one item, or
  // no further items. Each item is a text object of its own, 32 bytes and
  // more for as little as one byte of the tag, so this keeps a hostile list
  // within some 16 MB; no real tag comes near it.
  static constexpr std::size_t kMaxListItemsPerTag = 262144;
  // The largest tag body that is loaded. Real tags, pictures included, stay far
  // below it; a larger one (the format allows 256 MB) would cost its size in
  // memory and in reading for one file, and is reported as "Tag too large".
  static constexpr std::uint32_t kMaxTagBodyBytes = 64 * 1024 * 1024;
  // While reading: counts one more list item and tells whether the tag may
  // still have it. Outside reading: always true.
  bool TakeListItem();

  // True while reading (a tag may hold any number of frames of one ID); else
  // what the ID's class allows.
  bool MayAddFrame(TID3FrameID id);
  // A frame or the frame list changed outside reading and writing: the tag
  // counts as modified. Nothing else happens.
  virtual void NotifyChange(TID3ChangeKind kind, TID3Frame* subject);
  bool Modified() const { return FModified; }

  // Whether frames keep the bytes they hold as such: a picture's or an
  // object's data, the body of a frame of an unknown ID. True by default. A
  // reader that needs only texts turns it off: those bytes are then stepped
  // over, neither read from the file nor copied, and such frames read as with
  // no data; every text, header field and error is the same.
  bool KeepsFrameData() const { return FKeepFrameData; }
  void SetKeepFrameData(bool keep) { FKeepFrameData = keep; }

  // The 8-bit code page of the run: texts labelled UTF-8 that are not valid
  // UTF-8 are read in it. Every tag read from now on uses it.
  platform::TCodePage CodePage() const { return FCodePage; }
  void SetCodePage(platform::TCodePage code_page) { FCodePage = code_page; }

  // A frame of the last tag read that could not be read (compressed,
  // encrypted, or an error of its body) and was left out of the frames.
  struct TPassedOverFrame {
    TID3FrameID ID = TID3FrameID::fiErrorFrame;
    std::string Name;    // the ID as the tag writes it ("TIT2", "TT2")
    std::string Reason;  // "compressed", "encrypted" or the error's message
  };
  // The frames passed over by the last read, in tag order; emptied when the
  // tag is unloaded.
  const std::vector<TPassedOverFrame>& PassedOverFrames() const { return FPassedOverFrames; }
  // Whether the last tag read declares more bytes than its file holds (an
  // interrupted copy): its frames are those the file holds whole.
  bool TagRunsPastFile() const { return FTagRunsPastFile; }

  // --- The scratch stream: one frame body with its unsynchronisation undone.

  // Copies `count` bytes from the tag stream's position into the rewound
  // scratch stream (created on first use), undoing unsynchronisation. Raises
  // "Already using temp stream" while it is in use.
  void FillScratchStream(std::uint32_t count);
  // The bytes the last fill produced (the scratch stream's position); raises
  // "No temp stream" when there is none.
  std::int64_t ScratchLength() const;
  // Makes the rewound scratch stream the current stream, with the tag
  // stream's encoding state. Raises "Already using temp stream" when in use.
  void UseScratchStream();
  // The tag stream is current again; raises "Not using temp stream" when the
  // scratch stream is not in use.
  void ReleaseScratchStream();

  // --- The file and activation.

  // The path of the file whose tag is read.
  const std::string& FileName() const { return FFileName; }
  // The same text again (case-sensitive): nothing happens. Another text: the
  // controller is deactivated, takes the text and, when it was active, is
  // activated again, which reads the new file at once.
  void SetFileName(const std::string& file_name);
  // As the FileName setter with the stream's path, but activations read the
  // given stream (which other readers may share) instead of opening the file
  // by name, until FileName changes again or ReleaseFileStream. With the
  // current path the stream is taken and nothing is read.
  void SetFileStream(std::shared_ptr<platform::TFileStream> file);
  // Lets go of the stream of SetFileStream; later activations open FileName.
  void ReleaseFileStream() {
    FFileStream.reset();
    FKeptAnalysis.reset();
  }
  // Nothing happens when the value is the current one. True: LoadTag; false:
  // UnloadTag. Then every listener hears of the new value, in registration
  // order; when LoadTag raises, the error propagates and no listener is called.
  void SetActive(bool active);
  void Activate() { SetActive(true); }
  void Deactivate() { SetActive(false); }

  // Registers a listener of Active; an entry without handler is kept but never called.
  virtual void AddListener(void* data, TID3ActivationHandler handler);
  // Removes the first entry registered with the data; no effect when there is none.
  virtual void RemoveListener(void* data);
  std::size_t ListenerCount() const { return FListeners ? FListeners->size() : 0; }

  // The figures of the audio stream behind the tag, measured on activation
  // and reset on deactivation.
  TID3FileInfo& FileInfo() { return *FFileInfo; }
  const TID3FileInfo& FileInfo() const { return *FFileInfo; }

  // Reads header, extended header and frames from an open file (a tag at its
  // start) and measures the audio behind the tag; see controller.cpp.
  void ReadTagFrom(platform::TStream& file);

 protected:
  // Opens FileName read-only (or takes the stream of SetFileStream), reads the
  // tag from it and becomes active; a file opened here is closed again on
  // every way out.
  virtual void LoadTag();
  // Frees the frames, resets the file information and becomes inactive,
  // unmodified. The header and the extended header keep their values.
  virtual void UnloadTag();

  TID3StateFlags FStateFlags;
  std::unique_ptr<TID3Stream> FTagStream;
  std::unique_ptr<TID3Stream> FScratchStream;
  // The two streams between reads, recycled, for their buffers.
  std::unique_ptr<TID3Stream> FSpareTagStream;
  std::unique_ptr<TID3Stream> FSpareScratchStream;
  bool FKeepFrameData = true;
  std::unique_ptr<TID3Header> FHeader;
  std::unique_ptr<TID3ExtendedHeader> FExtendedHeader;
  bool FActive = false;
  bool FModified = false;
  std::uint8_t FWriteEncodingOption = 0;
  std::uint8_t FReadEncodingOption = 0;
  std::uint8_t FReadVersionOption = 0;
  std::uint8_t FWriteVersionOption = 0;
  std::int32_t FUpdateDepth = 0;
  // List items the tag being read may still add (see kMaxListItemsPerTag).
  std::size_t FListItemsLeft = 0;
  std::string FFileName;
  // The listeners of Active, in registration order. The list is never changed
  // in place: a change makes a new one, so a notification walks the list as it
  // was when the change of Active happened without copying it.
  struct TListener {
    void* Data = nullptr;
    TID3ActivationHandler Handler;
  };
  std::shared_ptr<const std::vector<TListener>> FListeners;
  std::unique_ptr<TID3FileInfo> FFileInfo = std::make_unique<TID3FileInfo>();
  // The stream of SetFileStream, else nullptr.
  std::shared_ptr<platform::TFileStream> FFileStream;
  // The last analysis of FFileStream's audio, kept while that stream is set
  // (its bytes do not change): a file activated again (its figures taken after
  // the texts of its trailer or of its name) is not searched again, which for a
  // large file without any frame would mean reading it to its end a second time.
  struct TKeptAnalysis {
    std::int64_t StartOffset = -1;
    TID3FileInfo Info;
  };
  std::optional<TKeptAnalysis> FKeptAnalysis;

 private:
  friend class TID3Frame;
  friend class TID3Frames;

  // Gives a new frame the first free name of the form <controller name><cleaned
  // frame name>[<n>] (n = 2, 3, ...), remembering per base the next number to try.
  void NameNewFrame(TID3Frame& frame);
  // A frame named by NameNewFrame gives its name back (it is freed): the
  // search for its base starts at its number again.
  void FrameNameReleased(const std::string& base, std::uint32_t number);
  // Empties FNextNameNumber once the tag's frames are gone.
  void ForgetFrameNames();
  // Whether frames of the class are kept, once their tag is let go, to serve
  // as new frames of the same class later (see FSpareFrames).
  static bool ReusesFramesOf(TID3FrameClassKind kind);
  // Takes a frame that the collection has let go (no longer listed, its name
  // given back, without controller) off this controller's components and
  // keeps it as a spare one; false (and nothing done) when its class is not
  // reused or enough of its class are kept already.
  bool KeepSpareFrame(TID3Frame* frame);
  // A kept frame of the ID's class made as new for the ID, or nullptr.
  std::unique_ptr<TID3Frame> TakeSpareFrame(const TID3FrameClass& frame_class, TID3FrameID id);
  // The scratch stream, taken from the spare one or made, unless there is one.
  void TakeScratchStream();
  // Steps of ReadTagFrom between entering and leaving the reading state.
  void ReadTagSections(platform::TStream& file);
  // Calls every listener that has a handler with the new Active.
  void NotifyListeners();

  std::unique_ptr<TID3Frames> FFrames;
  // Frames of the tags read before, per class, no longer components of this
  // controller: a new frame of a reused class is one of them made as new
  // (TID3Frame::ResetAsNew), which spares making and freeing a frame object and
  // its texts' buffers for every frame of every tag. Nothing outside can reach
  // them; the last one kept is the first one taken, so a tag like the one
  // before gets back the frames of the same IDs, already named as it names them.
  static constexpr std::size_t kFrameClassKinds =
      static_cast<std::size_t>(TID3FrameClassKind::AudioEncryptionFrame) + 1;
  static constexpr std::size_t kSpareFramesPerClass = 16;
  std::array<std::vector<std::unique_ptr<TID3Frame>>, kFrameClassKinds> FSpareFrames;
  platform::TCodePage FCodePage = platform::TCodePage::cpWindows1252;
  std::vector<TPassedOverFrame> FPassedOverFrames;
  bool FTagRunsPastFile = false;
  // Per naming base, the first number whose name may be free: every name of
  // that base with a smaller number belongs to a component of this controller.
  // An entry counts only when it is of the current generation: forgetting the
  // names moves to the next generation instead of freeing every entry, so the
  // bases of one tag after another (the same few IDs) are not made anew each time.
  struct TNextName {
    std::uint32_t Number = 1;
    std::uint64_t Generation = 0;
  };
  std::unordered_map<std::string, TNextName> FNextNameNumber;
  std::uint64_t FNameGeneration = 0;
  // Entries of the current generation in FNextNameNumber.
  std::size_t FNameBasesInGeneration = 0;
  // Up to this many components NameNewFrame finds a free name without the table.
  static constexpr std::size_t kScannedFrameNames = 16;
  // Above this many bases the table is emptied when the names are forgotten.
  static constexpr std::size_t kKeptNameBases = 256;
  // The texts of the last name made (its base and the name), kept for their buffers.
  std::string FNameScratch;
  std::string FCandidateScratch;
};

// Where the audio behind a tag is looked for, and which frame counts there.
struct TAudioSearch {
  std::int64_t Start = 0;
  TSyncAcceptance Acceptance = TSyncAcceptance::AnyCandidate;
};
// For the file whose first bytes gave `header`: after the tag as the header
// declares it, or from 0 without a tag; behind a 2.2, 2.3 or 2.4 tag that runs
// past the end of the file, after the frames the file holds whole (never
// inside one of them), where only a confirmed frame counts: what follows
// such frames is as likely the rest of a cut frame as audio.
TAudioSearch AudioSearchBehindTag(platform::TStream& file, const TID3Header& header);

}  // namespace id3
