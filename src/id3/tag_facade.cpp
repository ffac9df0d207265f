/*
 * Puts a facade, TID3v2, over the tag controller. Its parts each keep the owner and read its
 * frames on every call, and setters and the lookups here check the controller's Active state
 * first. The user text, user link and involved-people browsers expose one item at a time through a
 * clamped index. Pictures load lazily: activation marks every type as waiting, and the first
 * Holder call for a type loads it. Deactivation empties only the holders that were touched.
 */
#include "id3/tag_facade.h"

#include <algorithm>

#include "id3/frame.h"
#include "id3/frames.h"

namespace id3 {

namespace {

// The first frame of the ID while the controller is active, when it is a T.
template <class T>
const T* FirstFrameOf(const TID3Controller& controller, TID3FrameID id) {
  if (!controller.Active()) return nullptr;
  return dynamic_cast<const T*>(controller.FirstFrameWithID(id));
}

// The frame of the ID at `index` among the frames of that ID, in tag order,
// while the controller is active, when it is a T.
template <class T>
const T* FrameOfIDAt(const TID3Controller& controller, TID3FrameID id, int index) {
  // A negative index, as ItemIndex gives when there is no item, finds nothing. Index 1 returns the
  // second frame of the ID in tag order. A frame of the ID that is not a T gives null rather than
  // the next one.
  if (!controller.Active() || index < 0) return nullptr;
  const TID3Frames& frames = controller.Frames();
  int seen = 0;
  for (std::size_t i = 0; i < frames.Count(); ++i) {
    if (frames.FrameAt(i)->FrameID() != id) continue;
    if (seen++ == index) return dynamic_cast<const T*>(frames.FrameAt(i));
  }
  return nullptr;
}

int CountFramesOf(const TID3Controller& controller, TID3FrameID id) {
  if (!controller.Active()) return 0;
  return static_cast<int>(controller.CountFramesWithID(id));
}

}  // namespace

// ---------------------------------------------------------- TID3Persistent

TID3Controller& TID3Persistent::Controller() const { return *FOwner; }

bool TID3Persistent::Active() const { return FOwner->Active(); }

// ---------------------------------------------------------------- TID3Text

std::string TID3Text::GetText(TID3FrameID id) const {
  const TID3TextFrame* frame = TID3TextFrame::FindFrame(&Controller(), id);
  return frame != nullptr ? frame->Text() : std::string();
}

TID3StringList& TID3Text::GetList(TID3FrameID id) {
  // While the controller is active, the list belongs to the frame, so edits reach the tag. While
  // it is inactive, the member FList is handed out instead and emptied on each such call, so the
  // reference stays valid but edits reach no frame.
  if (Active()) return TID3SimpleListFrame::FindOrCreateFrame(&Controller(), id)->List();
  FList.Clear();
  return FList;
}

std::uint32_t TID3Text::GetNumber(TID3FrameID id) const {
  const TID3NumberFrame* frame = TID3NumberFrame::FindFrame(&Controller(), id);
  return frame != nullptr ? frame->Value() : 0;
}

platform::TDateTime TID3Text::GetDateTime(TID3FrameID id) const {
  const TID3TimestampFrame* frame = TID3TimestampFrame::FindFrame(&Controller(), id);
  return frame != nullptr ? frame->Value() : 0;
}

void TID3Text::SetText(TID3FrameID id, const std::string& value) {
  if (Active()) TID3TextFrame::FindOrCreateFrame(&Controller(), id)->SetText(value);
}

void TID3Text::SetList(TID3FrameID id, const std::vector<std::string>& value) {
  if (Active()) TID3SimpleListFrame::FindOrCreateFrame(&Controller(), id)->List().Assign(value);
}

void TID3Text::SetNumber(TID3FrameID id, std::uint32_t value) {
  if (Active()) TID3NumberFrame::FindOrCreateFrame(&Controller(), id)->SetValue(value);
}

void TID3Text::SetDateTime(TID3FrameID id, platform::TDateTime value) {
  if (Active()) TID3TimestampFrame::FindOrCreateFrame(&Controller(), id)->SetValue(value);
}

// ----------------------------------------------------------------- TID3Web

std::string TID3Web::URLOf(TID3FrameID id) const {
  const TID3URLFrame* frame = FirstFrameOf<TID3URLFrame>(Controller(), id);
  return frame != nullptr ? frame->URL() : std::string();
}

// --------------------------------------------------------- TID3ItemBrowser

int TID3ItemBrowser::ItemIndex() const {
  if (!Active()) return -1;
  // Example: FItemIndex 5 with 3 items gives 2. With no items the range is [-1, -1], so the answer
  // is -1, meaning no current item.
  return std::clamp(FItemIndex, -1, ItemCount() - 1);
}

// -------------------------------------------------------------- TID3UDText

int TID3UDText::ItemCount() const { return CountFramesOf(Controller(), TID3FrameID::fiUserText); }

const TID3UserFrame* TID3UDText::Current() const {
  return FrameOfIDAt<TID3UserFrame>(Controller(), TID3FrameID::fiUserText, ItemIndex());
}

std::string TID3UDText::Description() const {
  const TID3UserFrame* frame = Current();
  return frame != nullptr ? frame->Description() : std::string();
}

std::string TID3UDText::Value() const {
  const TID3UserFrame* frame = Current();
  return frame != nullptr ? frame->Value() : std::string();
}

// --------------------------------------------------------------- TID3UDUrl

int TID3UDUrl::ItemCount() const { return CountFramesOf(Controller(), TID3FrameID::fiWWWUser); }

const TID3URLUserFrame* TID3UDUrl::Current() const {
  return FrameOfIDAt<TID3URLUserFrame>(Controller(), TID3FrameID::fiWWWUser, ItemIndex());
}

std::string TID3UDUrl::Description() const {
  const TID3URLUserFrame* frame = Current();
  return frame != nullptr ? frame->Description() : std::string();
}

std::string TID3UDUrl::URL() const {
  const TID3URLUserFrame* frame = Current();
  return frame != nullptr ? frame->URL() : std::string();
}

// ----------------------------------------------------------------- TID3Ipl

const TID3DoubleListFrame* TID3Ipl::Frame() const {
  return FirstFrameOf<TID3DoubleListFrame>(Controller(), TID3FrameID::fiInvolvedPeople);
}

int TID3Ipl::ItemCount() const {
  const TID3DoubleListFrame* frame = Frame();
  return frame != nullptr ? static_cast<int>(frame->List().Count()) : 0;
}

std::string TID3Ipl::CurrentItem() const {
  const int index = ItemIndex();
  if (index < 0) return std::string();
  // Frame() is not null here: an index of 0 or more needs ItemCount() above 0, and only a found
  // frame gives that.
  return Frame()->List()[static_cast<std::size_t>(index)];
}

std::string TID3Ipl::Person() const {
  const std::string item = CurrentItem();
  // Example: "Bob=guitar" gives the person "Bob" and the job "guitar". An item without "=" is all
  // person, with an empty job.
  return item.substr(0, item.find('='));
}

std::string TID3Ipl::Job() const {
  const std::string item = CurrentItem();
  const std::size_t equals = item.find('=');
  return equals == std::string::npos ? std::string() : item.substr(equals + 1);
}

// ------------------------------------------------- TID3Pictures and the rest

void TID3Pictures::LoadFromTag() {
  // Loading every type now drops the waiting marks, so Holder never loads a type a second time.
  FWaiting.reset();
  for (std::size_t type = 0; type < kPictureTypeCount; ++type) LoadType(type);
}

void TID3Pictures::LoadWhenAsked() {
  // Clear resets the waiting marks, so they are set only after it runs; each type then loads on
  // its first Holder call.
  Clear();
  FWaiting.set();
}

void TID3Pictures::Clear() {
  FWaiting.reset();
  // Only holders handed out or loaded since the last clear can hold a picture.
  if (FTouched.none()) return;
  for (std::size_t i = 0; i < kPictureTypeCount; ++i)
    if (FTouched.test(i)) FPictures[i].Clear();
  FTouched.reset();
}

// at() rejects an index past the last type before any mark changes. The waiting mark is dropped
// before LoadType so that the type loads only once.
TPicture& TID3Pictures::Holder(std::size_t index) const {
  TPicture& holder = FPictures.at(index);
  FTouched.set(index);
  if (FWaiting.test(index)) {
    FWaiting.reset(index);
    LoadType(index);
  }
  return holder;
}

void TID3Pictures::LoadType(std::size_t type) const {
  TPicture& holder = FPictures[type];
  FTouched.set(type);
  // Clearing first means that an inactive controller, a missing frame, a link or an empty body
  // each leave the holder empty.
  holder.Clear();
  if (!Active()) return;
  // The first picture frame of the type, in tag order.
  const TID3Frames& frames = Controller().Frames();
  for (std::size_t i = 0; i < frames.Count(); ++i) {
    if (frames.FrameAt(i)->FrameID() != TID3FrameID::fiPicture) continue;
    const auto* frame = dynamic_cast<const TID3PictureFrame*>(frames.FrameAt(i));
    // Only the first frame of the type decides, since both paths below return. A link or empty
    // body in that frame hides any later frame of the type.
    if (frame == nullptr || static_cast<std::size_t>(frame->PictureType()) != type) continue;
    // A link names the picture instead of holding it.
    if (frame->MIMEType() == "-->" || frame->Data().empty()) return;
    // Example: "image/bmp" gives ".bmp". A format the loader does not know leaves the holder
    // empty.
    holder.LoadFromMemory(PictureExtensionOfMimeType(frame->MIMEType()), frame->Data().data(), frame->Data().size());
    return;
  }
}

std::string TID3PicturesDesc::Description(TID3PictureType type) const {
  if (!Active()) return std::string();
  const TID3Frames& frames = Controller().Frames();
  // Unlike LoadType, this returns the first frame's description even when that frame is a link or
  // holds no data.
  for (std::size_t i = 0; i < frames.Count(); ++i) {
    const auto* frame = dynamic_cast<const TID3PictureFrame*>(frames.FrameAt(i));
    if (frame != nullptr && frame->FrameID() == TID3FrameID::fiPicture && frame->PictureType() == type)
      return frame->Description();
  }
  return std::string();
}

// Both picture parts share the owner, so they see the same frames and the same Active state.
TID3Images::TID3Images(TID3v2* owner) : TID3Persistent(owner), FPictures(owner), FInfos(owner) {}

const TID3OwnershipFrame* TID3Owner::Frame() const {
  return FirstFrameOf<TID3OwnershipFrame>(Controller(), TID3FrameID::fiOwnership);
}

std::string TID3Owner::Price() const {
  const TID3OwnershipFrame* frame = Frame();
  return frame != nullptr ? frame->PricePayed() : std::string();
}

platform::TDateTime TID3Owner::DatePurchased() const {
  const TID3OwnershipFrame* frame = Frame();
  return frame != nullptr ? frame->DateOfPurch() : 0;
}

std::string TID3Owner::Seller() const {
  const TID3OwnershipFrame* frame = Frame();
  return frame != nullptr ? frame->Seller() : std::string();
}

const TID3PopularimeterFrame* TID3Popularimeter::Frame() const {
  return FirstFrameOf<TID3PopularimeterFrame>(Controller(), TID3FrameID::fiPopularimeter);
}

std::string TID3Popularimeter::EMailAddress() const {
  const TID3PopularimeterFrame* frame = Frame();
  return frame != nullptr ? frame->EMailAddress() : std::string();
}

std::uint8_t TID3Popularimeter::Rating() const {
  const TID3PopularimeterFrame* frame = Frame();
  return frame != nullptr ? frame->Rating() : 0;
}

std::uint32_t TID3Popularimeter::Counter() const {
  const TID3PopularimeterFrame* frame = Frame();
  return frame != nullptr ? frame->Counter() : 0;
}

// ----------------------------------------------------------------- TID3v2

TID3v2::TID3v2(platform::TComponent* owner) : TID3Controller(owner) {
  // The listener is added before FImages exists, and PictureHandler returns early until it does.
  AddListener(this, &TID3v2::PictureHandler);
  FTexts = std::make_unique<TID3Text>(this);
  FWeb = std::make_unique<TID3Web>(this);
  FUserDefinedText = std::make_unique<TID3UDText>(this);
  FUserDefinedWeb = std::make_unique<TID3UDUrl>(this);
  FInvolvedPeople = std::make_unique<TID3Ipl>(this);
  FImages = std::make_unique<TID3Images>(this);
  FOwnership = std::make_unique<TID3Owner>(this);
  FPopularimeter = std::make_unique<TID3Popularimeter>(this);
  // Every text arrives as 8-bit text: stored ISO-8859-1 bytes or UTF-8.
  SetWriteEncodingOption(1);
  SetReadEncodingOption(1);
}

TID3v2::~TID3v2() {
  // The listener goes first: the deactivation in the controller's destructor
  // must not reach the picture holders freed here.
  RemoveListener(this);
  FTexts.reset();
  FWeb.reset();
  FUserDefinedText.reset();
  FUserDefinedWeb.reset();
  FInvolvedPeople.reset();
  FImages.reset();
  FOwnership.reset();
  FPopularimeter.reset();
}

std::uint32_t TID3v2::PlayCounter() const {
  // With an inactive controller FirstFrameOf gives null, so the count reads 0.
  const TID3PlayCounterFrame* frame = FirstFrameOf<TID3PlayCounterFrame>(*this, TID3FrameID::fiPlayCounter);
  return frame != nullptr ? frame->Counter() : 0;
}

// `data` is the facade passed to AddListener in the constructor. Activation empties the touched
// holders and marks every type waiting; deactivation only empties them.
void TID3v2::PictureHandler(void* data, TID3Controller&, bool active) {
  auto* facade = static_cast<TID3v2*>(data);
  if (!facade->FImages) return;
  if (active)
    facade->FImages->Pictures().LoadWhenAsked();
  else
    facade->FImages->Pictures().Clear();
}

}  // namespace id3
