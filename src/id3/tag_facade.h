#pragma once
// The object through which the program reads a file's ID3v2 tag: a tag
// controller with sub-objects that give the tag's content by name (texts,
// links, user texts and links, involved people, pictures, ownership,
// popularity). Every value comes from the first frame of its ID while the
// controller is active; while it is not, every value is empty.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "id3/controller.h"
#include "id3/frame_ids.h"
#include "id3/other_frames.h"
#include "id3/picture.h"
#include "id3/text_frames.h"
#include "platform/component.h"
#include "platform/date_time.h"

namespace id3 {

class TID3v2;

// Base of the facade's sub-objects: knows the facade, which owns it.
class TID3Persistent {
 public:
  explicit TID3Persistent(TID3v2* owner) : FOwner(owner) {}
  virtual ~TID3Persistent() = default;
  TID3Persistent(const TID3Persistent&) = delete;
  TID3Persistent& operator=(const TID3Persistent&) = delete;

  TID3v2* Facade() const { return FOwner; }

 protected:
  // The facade as a controller.
  TID3Controller& Controller() const;
  bool Active() const;

  TID3v2* FOwner;
};

// The text frames by name. Each property looks up the first frame of its
// frame ID through one getter per value type: text, list, number, date and time.
class TID3Text : public TID3Persistent {
 public:
  using TID3Persistent::TID3Persistent;

  // --- The shared getters and setters.

  // The first frame's text, else empty. Never adds a frame, never raises.
  std::string GetText(TID3FrameID id) const;
  // Active: the list of the first frame with the ID, which is added (empty)
  // when missing; the tag then counts as modified. Not active: this object's
  // own list, emptied first. The caller does not own the list.
  TID3StringList& GetList(TID3FrameID id);
  // The first frame's number, else 0.
  std::uint32_t GetNumber(TID3FrameID id) const;
  // The first frame's date and time, else 0 (30 December 1899, 00:00).
  platform::TDateTime GetDateTime(TID3FrameID id) const;
  // Only while active: the first frame of the ID (added when missing) takes
  // the value; a list is copied into the frame's list. Otherwise nothing happens.
  void SetText(TID3FrameID id, const std::string& value);
  void SetList(TID3FrameID id, const std::vector<std::string>& value);
  void SetNumber(TID3FrameID id, std::uint32_t value);
  void SetDateTime(TID3FrameID id, platform::TDateTime value);

  // --- The properties.

  std::string Album() const { return GetText(TID3FrameID::fiAlbum); }
  std::string AlbumSortOrder() const { return GetText(TID3FrameID::fiAlbumSortOrder); }
  std::string Band() const { return GetText(TID3FrameID::fiBand); }
  std::uint32_t BPM() const { return GetNumber(TID3FrameID::fiBPM); }
  TID3StringList& Composer() { return GetList(TID3FrameID::fiComposer); }
  std::string Conductor() const { return GetText(TID3FrameID::fiConductor); }
  TID3StringList& ContentType() { return GetList(TID3FrameID::fiContentType); }
  std::string ContentGroup() const { return GetText(TID3FrameID::fiContentGroup); }
  std::string Copyright() const { return GetText(TID3FrameID::fiCopyright); }
  std::string Date() const { return GetText(TID3FrameID::fiDate); }
  std::string EncodedBy() const { return GetText(TID3FrameID::fiEncodedBy); }
  std::string EncoderSettings() const { return GetText(TID3FrameID::fiEncoderSettings); }
  platform::TDateTime EncodingTime() const { return GetDateTime(TID3FrameID::fiEncodingTime); }
  std::string FileOwner() const { return GetText(TID3FrameID::fiFileOwner); }
  std::string FileType() const { return GetText(TID3FrameID::fiFileType); }
  std::string InitialKey() const { return GetText(TID3FrameID::fiInitialKey); }
  std::string ISRC() const { return GetText(TID3FrameID::fiISRC); }
  TID3StringList& Language() { return GetList(TID3FrameID::fiLanguage); }
  TID3StringList& LeadArtist() { return GetList(TID3FrameID::fiLeadArtist); }
  TID3StringList& Lyricist() { return GetList(TID3FrameID::fiLyricist); }
  std::string MediaType() const { return GetText(TID3FrameID::fiMediaType); }
  std::string MixArtist() const { return GetText(TID3FrameID::fiMixArtist); }
  std::string Mood() const { return GetText(TID3FrameID::fiMood); }
  std::string NetRadioOwner() const { return GetText(TID3FrameID::fiNetRadioOwner); }
  std::string NetRadioStation() const { return GetText(TID3FrameID::fiNetRadioStation); }
  std::string OrigAlbum() const { return GetText(TID3FrameID::fiOrigAlbum); }
  TID3StringList& OrigArtist() { return GetList(TID3FrameID::fiOrigArtist); }
  std::string OrigFileName() const { return GetText(TID3FrameID::fiOrigFileName); }
  TID3StringList& OrigLyricist() { return GetList(TID3FrameID::fiOrigLyricist); }
  platform::TDateTime OrigReleaseTime() const { return GetDateTime(TID3FrameID::fiOrigReleaseTime); }
  std::uint32_t OrigYear() const { return GetNumber(TID3FrameID::fiOrigYear); }
  std::string PartInSet() const { return GetText(TID3FrameID::fiPartInSet); }
  std::string PerformerSortOrder() const { return GetText(TID3FrameID::fiPerformerSortOrder); }
  std::uint32_t PlaylistDelay() const { return GetNumber(TID3FrameID::fiPlaylistDelay); }
  std::string ProducedNotice() const { return GetText(TID3FrameID::fiProducedNotice); }
  std::string Publisher() const { return GetText(TID3FrameID::fiPublisher); }
  std::string RecordingDates() const { return GetText(TID3FrameID::fiRecordingDates); }
  platform::TDateTime RecordingTime() const { return GetDateTime(TID3FrameID::fiRecordingTime); }
  platform::TDateTime ReleaseTime() const { return GetDateTime(TID3FrameID::fiReleaseTime); }
  std::string SetSubTitle() const { return GetText(TID3FrameID::fiSetSubTitle); }
  std::uint32_t Size() const { return GetNumber(TID3FrameID::fiSize); }
  std::uint32_t SongLen() const { return GetNumber(TID3FrameID::fiSongLen); }
  std::string SubTitle() const { return GetText(TID3FrameID::fiSubTitle); }
  platform::TDateTime TaggingTime() const { return GetDateTime(TID3FrameID::fiTaggingTime); }
  std::string Time() const { return GetText(TID3FrameID::fiTime); }
  std::string Title() const { return GetText(TID3FrameID::fiTitle); }
  std::string TitleSortOrder() const { return GetText(TID3FrameID::fiTitleSortOrder); }
  std::string TrackNum() const { return GetText(TID3FrameID::fiTrackNum); }
  std::uint32_t Year() const { return GetNumber(TID3FrameID::fiYear); }

  void SetAlbum(const std::string& value) { SetText(TID3FrameID::fiAlbum, value); }
  void SetAlbumSortOrder(const std::string& value) { SetText(TID3FrameID::fiAlbumSortOrder, value); }
  void SetBand(const std::string& value) { SetText(TID3FrameID::fiBand, value); }
  void SetBPM(std::uint32_t value) { SetNumber(TID3FrameID::fiBPM, value); }
  void SetComposer(const std::vector<std::string>& value) { SetList(TID3FrameID::fiComposer, value); }
  void SetConductor(const std::string& value) { SetText(TID3FrameID::fiConductor, value); }
  void SetContentType(const std::vector<std::string>& value) { SetList(TID3FrameID::fiContentType, value); }
  void SetContentGroup(const std::string& value) { SetText(TID3FrameID::fiContentGroup, value); }
  void SetCopyright(const std::string& value) { SetText(TID3FrameID::fiCopyright, value); }
  void SetDate(const std::string& value) { SetText(TID3FrameID::fiDate, value); }
  void SetEncodedBy(const std::string& value) { SetText(TID3FrameID::fiEncodedBy, value); }
  void SetEncoderSettings(const std::string& value) { SetText(TID3FrameID::fiEncoderSettings, value); }
  void SetEncodingTime(platform::TDateTime value) { SetDateTime(TID3FrameID::fiEncodingTime, value); }
  void SetFileOwner(const std::string& value) { SetText(TID3FrameID::fiFileOwner, value); }
  void SetFileType(const std::string& value) { SetText(TID3FrameID::fiFileType, value); }
  void SetInitialKey(const std::string& value) { SetText(TID3FrameID::fiInitialKey, value); }
  void SetISRC(const std::string& value) { SetText(TID3FrameID::fiISRC, value); }
  void SetLanguage(const std::vector<std::string>& value) { SetList(TID3FrameID::fiLanguage, value); }
  void SetLeadArtist(const std::vector<std::string>& value) { SetList(TID3FrameID::fiLeadArtist, value); }
  void SetLyricist(const std::vector<std::string>& value) { SetList(TID3FrameID::fiLyricist, value); }
  void SetMediaType(const std::string& value) { SetText(TID3FrameID::fiMediaType, value); }
  void SetMixArtist(const std::string& value) { SetText(TID3FrameID::fiMixArtist, value); }
  void SetMood(const std::string& value) { SetText(TID3FrameID::fiMood, value); }
  void SetNetRadioOwner(const std::string& value) { SetText(TID3FrameID::fiNetRadioOwner, value); }
  void SetNetRadioStation(const std::string& value) { SetText(TID3FrameID::fiNetRadioStation, value); }
  void SetOrigAlbum(const std::string& value) { SetText(TID3FrameID::fiOrigAlbum, value); }
  void SetOrigArtist(const std::vector<std::string>& value) { SetList(TID3FrameID::fiOrigArtist, value); }
  void SetOrigFileName(const std::string& value) { SetText(TID3FrameID::fiOrigFileName, value); }
  void SetOrigLyricist(const std::vector<std::string>& value) { SetList(TID3FrameID::fiOrigLyricist, value); }
  void SetOrigReleaseTime(platform::TDateTime value) { SetDateTime(TID3FrameID::fiOrigReleaseTime, value); }
  void SetOrigYear(std::uint32_t value) { SetNumber(TID3FrameID::fiOrigYear, value); }
  void SetPartInSet(const std::string& value) { SetText(TID3FrameID::fiPartInSet, value); }
  void SetPerformerSortOrder(const std::string& value) { SetText(TID3FrameID::fiPerformerSortOrder, value); }
  void SetPlaylistDelay(std::uint32_t value) { SetNumber(TID3FrameID::fiPlaylistDelay, value); }
  void SetProducedNotice(const std::string& value) { SetText(TID3FrameID::fiProducedNotice, value); }
  void SetPublisher(const std::string& value) { SetText(TID3FrameID::fiPublisher, value); }
  void SetRecordingDates(const std::string& value) { SetText(TID3FrameID::fiRecordingDates, value); }
  void SetRecordingTime(platform::TDateTime value) { SetDateTime(TID3FrameID::fiRecordingTime, value); }
  void SetReleaseTime(platform::TDateTime value) { SetDateTime(TID3FrameID::fiReleaseTime, value); }
  void SetSetSubTitle(const std::string& value) { SetText(TID3FrameID::fiSetSubTitle, value); }
  void SetSize(std::uint32_t value) { SetNumber(TID3FrameID::fiSize, value); }
  void SetSongLen(std::uint32_t value) { SetNumber(TID3FrameID::fiSongLen, value); }
  void SetSubTitle(const std::string& value) { SetText(TID3FrameID::fiSubTitle, value); }
  void SetTaggingTime(platform::TDateTime value) { SetDateTime(TID3FrameID::fiTaggingTime, value); }
  void SetTime(const std::string& value) { SetText(TID3FrameID::fiTime, value); }
  void SetTitle(const std::string& value) { SetText(TID3FrameID::fiTitle, value); }
  void SetTitleSortOrder(const std::string& value) { SetText(TID3FrameID::fiTitleSortOrder, value); }
  void SetTrackNum(const std::string& value) { SetText(TID3FrameID::fiTrackNum, value); }
  void SetYear(std::uint32_t value) { SetNumber(TID3FrameID::fiYear, value); }

 private:
  // Stands in for a list property while the controller is not active.
  TID3StringList FList;
};

// The eight links: the URL of the first link frame of each ID, else empty.
class TID3Web : public TID3Persistent {
 public:
  using TID3Persistent::TID3Persistent;

  std::string CommercialInfo() const { return URLOf(TID3FrameID::fiWWWCommercialInfo); }
  std::string Copyright() const { return URLOf(TID3FrameID::fiWWWCopyright); }
  std::string AudioFile() const { return URLOf(TID3FrameID::fiWWWAudioFile); }
  std::string Artist() const { return URLOf(TID3FrameID::fiWWWArtist); }
  std::string AudioSource() const { return URLOf(TID3FrameID::fiWWWAudioSource); }
  std::string RadioPage() const { return URLOf(TID3FrameID::fiWWWRadioPage); }
  std::string Payment() const { return URLOf(TID3FrameID::fiWWWPayment); }
  std::string Publisher() const { return URLOf(TID3FrameID::fiWWWPublisher); }

 private:
  std::string URLOf(TID3FrameID id) const;
};

// A browsable sequence of the frames of one ID: ItemCount frames, of which the
// one at ItemIndex is described. ItemIndex is at most ItemCount - 1 (so -1
// without frames) and -1 while the controller is not active.
class TID3ItemBrowser : public TID3Persistent {
 public:
  using TID3Persistent::TID3Persistent;

  virtual int ItemCount() const = 0;
  int ItemIndex() const;
  // Stores the index; it is limited to the items when read back.
  void SetItemIndex(int index) { FItemIndex = index; }

 private:
  int FItemIndex = 0;
};

// The user-defined texts (TXXX frames).
class TID3UDText : public TID3ItemBrowser {
 public:
  using TID3ItemBrowser::TID3ItemBrowser;

  int ItemCount() const override;
  std::string Description() const;
  std::string Value() const;

 private:
  const TID3UserFrame* Current() const;
};

// The user-defined links (WXXX frames).
class TID3UDUrl : public TID3ItemBrowser {
 public:
  using TID3ItemBrowser::TID3ItemBrowser;

  int ItemCount() const override;
  std::string Description() const;
  std::string URL() const;

 private:
  const TID3URLUserFrame* Current() const;
};

// The involved people: the items "person=job" of the first IPLS frame.
class TID3Ipl : public TID3ItemBrowser {
 public:
  using TID3ItemBrowser::TID3ItemBrowser;

  int ItemCount() const override;
  // The part of the current item before the first "=" (the whole item without one).
  std::string Person() const;
  // The part after the first "=" (empty without one).
  std::string Job() const;

 private:
  const TID3DoubleListFrame* Frame() const;
  std::string CurrentItem() const;
};

// The number of picture types, ptOther .. ptPublisherLogotype.
inline constexpr std::size_t kPictureTypeCount = 21;

// One picture holder per picture type. A holder is filled from the tag when it
// is first asked for after an activation, from the picture frames as they are
// then; a caller that never asks costs nothing.
class TID3Pictures : public TID3Persistent {
 public:
  using TID3Persistent::TID3Persistent;

  TPicture& Picture(TID3PictureType type) { return Holder(static_cast<std::size_t>(type)); }
  const TPicture& Picture(TID3PictureType type) const { return Holder(static_cast<std::size_t>(type)); }

  // Each holder takes the picture of the first picture frame of its type, in
  // memory; a link ("-->"), a frame without data, a type without frame and a
  // format without decoder give an empty holder.
  void LoadFromTag();
  // Every holder is emptied and filled from the tag when first asked for.
  void LoadWhenAsked();
  // Empties every holder.
  void Clear();

 private:
  // The holder at `index` (checked), filled first when it waits for the tag.
  TPicture& Holder(std::size_t index) const;
  // Fills the holder of the type from the first picture frame of that type.
  void LoadType(std::size_t type) const;

  mutable std::array<TPicture, kPictureTypeCount> FPictures;
  // The holders still to be filled from the tag.
  mutable std::bitset<kPictureTypeCount> FWaiting;
  // The holders that may hold a picture: every one handed out or filled since
  // it was last emptied. The others are empty already and need no emptying.
  mutable std::bitset<kPictureTypeCount> FTouched;
};

// The description of the first picture frame of each type, else empty.
class TID3PicturesDesc : public TID3Persistent {
 public:
  using TID3Persistent::TID3Persistent;

  std::string Description(TID3PictureType type) const;
};

// The pictures and their descriptions.
class TID3Images : public TID3Persistent {
 public:
  explicit TID3Images(TID3v2* owner);

  TID3Pictures& Pictures() { return FPictures; }
  const TID3Pictures& Pictures() const { return FPictures; }
  TID3PicturesDesc& Infos() { return FInfos; }
  const TID3PicturesDesc& Infos() const { return FInfos; }

 private:
  TID3Pictures FPictures;
  TID3PicturesDesc FInfos;
};

// The ownership frame (OWNE).
class TID3Owner : public TID3Persistent {
 public:
  using TID3Persistent::TID3Persistent;

  std::string Price() const;
  platform::TDateTime DatePurchased() const;
  std::string Seller() const;

 private:
  const TID3OwnershipFrame* Frame() const;
};

// The popularimeter frame (POPM).
class TID3Popularimeter : public TID3Persistent {
 public:
  using TID3Persistent::TID3Persistent;

  std::string EMailAddress() const;
  std::uint8_t Rating() const;
  std::uint32_t Counter() const;

 private:
  const TID3PopularimeterFrame* Frame() const;
};

// The tag of one file at a time: set FileName, Activate, read the values,
// Deactivate. Reads every text forced to 8-bit text (the stored bytes of an
// ISO-8859-1 text, UTF-8 for a Unicode one).
class TID3v2 : public TID3Controller {
 public:
  explicit TID3v2(platform::TComponent* owner = nullptr);
  ~TID3v2() override;

  TID3Text& Texts() { return *FTexts; }
  TID3Web& Web() { return *FWeb; }
  TID3UDText& UserDefinedText() { return *FUserDefinedText; }
  TID3UDUrl& UserDefinedWeb() { return *FUserDefinedWeb; }
  TID3Ipl& InvolvedPeople() { return *FInvolvedPeople; }
  TID3Images& Images() { return *FImages; }
  // The ownership sub-object. It hides the component owner of the same name;
  // that one stays reachable as platform::TComponent::Owner().
  TID3Owner& Owner() { return *FOwnership; }
  TID3Popularimeter& Popularimeter() { return *FPopularimeter; }
  // The counter of the first play-counter frame; 0 without one or while not active.
  std::uint32_t PlayCounter() const;

 private:
  // Lets the picture holders fill themselves when asked after every
  // activation, and empties them after every deactivation.
  static void PictureHandler(void* data, TID3Controller& controller, bool active);

  std::unique_ptr<TID3Text> FTexts;
  std::unique_ptr<TID3Web> FWeb;
  std::unique_ptr<TID3UDText> FUserDefinedText;
  std::unique_ptr<TID3UDUrl> FUserDefinedWeb;
  std::unique_ptr<TID3Ipl> FInvolvedPeople;
  std::unique_ptr<TID3Images> FImages;
  std::unique_ptr<TID3Owner> FOwnership;
  std::unique_ptr<TID3Popularimeter> FPopularimeter;
};

}  // namespace id3
