#include "id3/ape_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/mpeg_builder.h"
#include "support/tag_builder.h"

namespace id3 {
namespace {

using support::ApeItem;
using support::ApeTag;
using support::Bytes;
using support::Concat;
using support::Raw;

constexpr std::uint32_t kBinary = 1 << 1;
constexpr std::uint32_t kLocator = 2 << 1;

// A file of bytes in memory that notes the requests made of it.
class TRecordingStream : public platform::TStream {
 public:
  explicit TRecordingStream(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    largest_request_ = std::max(largest_request_, count);
    const std::int64_t size = Size();
    const std::int64_t n = position_ >= size ? 0 : std::min(count, size - position_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    bytes_read_ += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override {
    if (origin == platform::TSeekOrigin::soBeginning) position_ = offset;
    else if (origin == platform::TSeekOrigin::soCurrent) position_ += offset;
    else position_ = Size() + offset;
    return position_;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }

  std::int64_t LargestRequest() const { return largest_request_; }
  std::int64_t BytesRead() const { return bytes_read_; }

 private:
  Bytes bytes_;
  std::int64_t position_ = 0;
  std::int64_t largest_request_ = 0;
  std::int64_t bytes_read_ = 0;
};

Bytes Audio() { return support::BuildFrames(support::MpegHeaderFields{}, 4); }

Bytes Trailer() {
  support::Id3v1Fields fields;
  fields.SongName = "Trailer";
  return support::BuildId3v1Trailer(fields);
}

Bytes Item(std::string_view key, std::string_view value, std::uint32_t flags = 0) {
  return ApeItem(key, Raw(value), flags);
}

// The three texts, with a comment between them.
const Bytes kItems = Concat({Item("Artist", "Band"), Item("Comment", "Nice"), Item("Title", "Song"),
                             Item("Album", "Record")});

std::optional<TApeTexts> Read(const Bytes& file) {
  TRecordingStream stream(file);
  return ReadApeTexts(stream);
}

struct ApeCase {
  const char* name;
  Bytes file;
  std::optional<std::array<std::string, 3>> texts;  // artist, title, album; none for no tag
};

void PrintTo(const ApeCase& c, std::ostream* out) { *out << c.name; }

class ApeTextsTest : public testing::TestWithParam<ApeCase> {};

TEST_P(ApeTextsTest, GivesTheTextItems) {
  const std::optional<TApeTexts> texts = Read(GetParam().file);
  ASSERT_EQ(texts.has_value(), GetParam().texts.has_value());
  if (!texts) return;
  EXPECT_EQ(texts->Artist, (*GetParam().texts)[0]);
  EXPECT_EQ(texts->Title, (*GetParam().texts)[1]);
  EXPECT_EQ(texts->Album, (*GetParam().texts)[2]);
}

// A valid tag, and copies changed in one way each.
Bytes Valid() { return Concat({Audio(), ApeTag(kItems, false, std::nullopt, 4)}); }
Bytes WithFooterField(std::size_t offset, std::uint32_t value) {
  Bytes file = Valid();
  for (int i = 0; i < 4; ++i) file[file.size() - 32 + offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return file;
}
// The value size of the Title item, the third, made `size`.
Bytes WithTitleValueSize(std::uint32_t size) {
  Bytes file = Valid();
  const std::size_t title = file.size() - 32 - kItems.size() + Item("Artist", "Band").size() + Item("Comment", "Nice").size();
  for (int i = 0; i < 4; ++i) file[title + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return file;
}

const std::array<std::string, 3> kTexts = {"Band", "Song", "Record"};

INSTANTIATE_TEST_SUITE_P(
    Tags, ApeTextsTest,
    testing::Values(
        ApeCase{"AtTheEnd", Valid(), kTexts},
        ApeCase{"WithAHeader", Concat({Audio(), ApeTag(kItems, true, std::nullopt, 4)}), kTexts},
        ApeCase{"BeforeTheTrailer", Concat({Audio(), ApeTag(kItems, false, std::nullopt, 4), Trailer()}), kTexts},
        // A tag at the very end counts whatever is before it.
        ApeCase{"AfterTheTrailer", Concat({Audio(), Trailer(), ApeTag(kItems, false, std::nullopt, 4)}), kTexts},
        ApeCase{"KeysInAnyLetterCase",
                Concat({Audio(), ApeTag(Concat({Item("ARTIST", "Band"), Item("title", "Song"), Item("aLbUm", "Record")}),
                                        false, std::nullopt, 3)}),
                kTexts},
        // Keys are compared whole; binary and locator items are no texts; the
        // first text item of a key counts.
        ApeCase{"OnlyWholeKeysOfTextItems",
                Concat({Audio(), ApeTag(Concat({Item("Album Artist", "Various"), Item("Artists", "Many"),
                                                Item("Artist", "Picture", kBinary), Item("Title", "Link", kLocator),
                                                Item("Artist", "Band"), Item("Title", "Song"), Item("Title", "Again")}),
                                        false, std::nullopt, 7)}),
                std::array<std::string, 3>{"Band", "Song", ""}},
        // A value ends at its first zero byte (read-only bit 0 is no kind).
        ApeCase{"ValuesEndAtAZeroByte",
                Concat({Audio(), ApeTag(Concat({ApeItem("Artist", Raw("Band\0Other")), Item("Title", "Song", 1)}),
                                        false, std::nullopt, 2)}),
                std::array<std::string, 3>{"Band", "Song", ""}},
        // The count ends the list before the Album item.
        ApeCase{"ItemCountEndsTheList", WithFooterField(16, 2), std::array<std::string, 3>{"Band", "", ""}},
        // A count larger than the list: the list ends with the tag.
        ApeCase{"ItemCountPastTheList", WithFooterField(16, 90), kTexts},
        ApeCase{"NoTag", Concat({Audio(), Trailer()}), std::nullopt},
        ApeCase{"AnotherVersion", Concat({Audio(), ApeTag(kItems, false, std::nullopt, 4, 1000)}), std::nullopt},
        // Damaged tags count as none.
        ApeCase{"TagSizeBelowTheFooter", WithFooterField(12, 31), std::nullopt},
        ApeCase{"TagSizePastTheStartOfTheFile", WithFooterField(12, 0xFFFFFFF0u), std::nullopt},
        ApeCase{"HeaderBeforeTheStartOfTheFile",
                [] {
                  Bytes file = ApeTag(kItems, true, std::nullopt, 4);
                  file.erase(file.begin(), file.begin() + 8);
                  return file;
                }(),
                std::nullopt},
        ApeCase{"TagSizeCutsAnItem", WithFooterField(12, static_cast<std::uint32_t>(kItems.size() + 32 - 3)),
                std::nullopt},
        ApeCase{"ValueRunsPastTheList", WithTitleValueSize(0xFFFFFFFFu), std::nullopt},
        ApeCase{"KeyWithoutItsZeroByte",
                Concat({Audio(), ApeTag(Concat({Item("Artist", "Band"), Bytes{1, 0, 0, 0, 0, 0, 0, 0}, Raw("Titl")}),
                                        false, std::nullopt, 2)}),
                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApeTexts, TheListIsReadInRequestsOfAtMost8KbAndNoFurtherThanTheTexts) {
  // A cover before the texts that ends across a request's end, and one after
  // them: the title's item is asked for again from its start, and the second
  // cover is never read.
  const Bytes items = Concat({ApeItem("Cover Art (Front)", Bytes(8150, 0xFF), kBinary), Item("Title", "Song"),
                              Item("Artist", "Band"), Item("Album", "Record"),
                              ApeItem("Cover Art (Back)", Bytes(200000, 0xFF), kBinary)});
  TRecordingStream stream(Concat({Audio(), ApeTag(items, true, std::nullopt, 5)}));
  const std::optional<TApeTexts> texts = ReadApeTexts(stream);
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(texts->Title, "Song");
  EXPECT_EQ(texts->Artist, "Band");
  EXPECT_EQ(texts->Album, "Record");
  EXPECT_LE(stream.LargestRequest(), 8 * 1024);
  EXPECT_LT(stream.BytesRead(), 20 * 1024);
}

TEST(ApeTexts, AValueLongerThanARequestIsCutToWhatItHolds) {
  // Still more than a row keeps of a text.
  const Bytes file = Concat({Audio(), ApeTag(ApeItem("Title", Bytes(50000, 'a')), false)});
  TRecordingStream stream(file);
  const std::optional<TApeTexts> texts = ReadApeTexts(stream);
  ASSERT_TRUE(texts.has_value());
  EXPECT_GT(texts->Title.size(), 4096u);
  EXPECT_LE(texts->Title.size(), 8u * 1024);
  EXPECT_EQ(texts->Title, std::string(texts->Title.size(), 'a'));
  EXPECT_LE(stream.LargestRequest(), 8 * 1024);
}

TEST(ApeTexts, FilesShorterThanAFooterHaveNone) {
  for (std::size_t size : {0, 1, 31, 32}) EXPECT_FALSE(Read(Bytes(size, 0)).has_value()) << size;
  // A footer alone: an empty list.
  const std::optional<TApeTexts> empty = Read(ApeTag({}, false, std::nullopt, 0));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->Artist + empty->Title + empty->Album, "");
}

}  // namespace
}  // namespace id3
