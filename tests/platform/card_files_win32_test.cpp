// The Windows card opener: whether a file lies on the card is told by what the
// file's handle and the card root's handle say, not by paths.
#include "platform/card_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/windows_api.h"
#include "support/temp_files.h"

namespace platform {
namespace {

// What the opener makes of `path`, opened (`open`) or only looked at: its size,
// or the reason that skips it.
std::string SizeOrReason(TCardFiles& card, const std::string& path, bool open) {
  try {
    TFileStamp stamp;
    if (open) return "size " + std::to_string(card.Open(path, stamp)->Size());
    return "size " + std::to_string(card.LookAt(path).Size);
  } catch (const EFOpenError& error) {
    return error.Reason();
  }
}

std::string CannotTell(DWORD error) {
  return "cannot tell whether the file lies on the card: " + win32::ErrorText(error);
}

// Puts a query of the test's in the system's place while it lives.
class ReplacedQuery {
 public:
  explicit ReplacedQuery(win32::TFileInformationQuery query) : system_(win32::ReplaceFileInformationQuery(query)) {}
  ~ReplacedQuery() { win32::ReplaceFileInformationQuery(system_); }
  ReplacedQuery(const ReplacedQuery&) = delete;
  ReplacedQuery& operator=(const ReplacedQuery&) = delete;

 private:
  win32::TFileInformationQuery system_;
};

class CardFilesWin32Test : public testing::Test {
 protected:
  std::string Add(const std::string& relative, std::size_t size) {
    support::WriteFile(card_ / relative, support::Bytes(size, 0x41));
    return card_ / relative;
  }

  support::TempFolder card_;
};

TEST_F(CardFilesWin32Test, ReadsFilesPastThe260CharacterLimitWhateverTheCaseOfTheirPath) {
  // mobile\ and four folders of 60 letters, made one by one through the
  // system's long form: the C++ library's own calls may stop at 260 characters.
  const auto deep_path = [this](bool upper) {
    std::string path = card_ / (upper ? "MOBILE" : "mobile");
    for (const char letter : {'a', 'b', 'c', 'd'}) path += "\\" + std::string(60, upper ? static_cast<char>(std::toupper(letter)) : letter);
    return path;
  };
  std::string folder = card_ / "mobile";
  ASSERT_TRUE(::CreateDirectoryW(win32::SystemPathOf(folder).c_str(), nullptr));
  for (const char letter : {'a', 'b', 'c', 'd'}) {
    folder += "\\" + std::string(60, letter);
    ASSERT_TRUE(::CreateDirectoryW(win32::SystemPathOf(folder).c_str(), nullptr)) << ::GetLastError();
  }
  const std::string song = deep_path(false) + "\\Band - Song.mp3";
  ASSERT_TRUE(::MoveFileW(win32::SystemPathOf(Add("Band - Song.mp3", 7)).c_str(), win32::SystemPathOf(song).c_str()))
      << ::GetLastError();
  ASSERT_GT(song.size() - card_.Path().size(), 260u);

  std::string upper_root = card_.Path();
  for (char& c : upper_root) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const bool open : {true, false}) {
    TCardFiles card(card_.Path());
    EXPECT_EQ(SizeOrReason(card, song, open), "size 7");
    EXPECT_EQ(SizeOrReason(card, deep_path(true) + "\\BAND - SONG.MP3", open), "size 7");
    // The card root named in other letters is the same folder.
    TCardFiles upper(upper_root);
    EXPECT_EQ(SizeOrReason(upper, song, open), "size 7");
  }
}

TEST(CardFilesWin32PlaceTest, AFileBesideTheCardIsNotOnIt) {
  // A folder beside the card whose name begins with the card's: a path
  // compared letter by letter would take it for the card's.
  support::TempFolder place;
  support::WriteFile(place / "card\\mobile\\In - Side.mp3", support::Bytes(5, 0x41));
  support::WriteFile(place / "cardx\\mobile\\Out - Side.mp3", support::Bytes(3, 0x41));
  for (const bool open : {true, false}) {
    TCardFiles card(place / "card");
    EXPECT_EQ(SizeOrReason(card, place / "card\\mobile\\In - Side.mp3", open), "size 5");
    EXPECT_EQ(SizeOrReason(card, place / "cardx\\mobile\\Out - Side.mp3", open), "the link leads outside the card");
  }
}

// Systems that cannot say where a handle lies, or that say it wrongly.
BOOL WINAPI CannotSay(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) {
  ::SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}
BOOL WINAPI AsksForMoreEveryTime(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID buffer, DWORD size) {
  static_cast<FILE_NAME_INFO*>(buffer)->FileNameLength = size + 2;
  ::SetLastError(ERROR_MORE_DATA);
  return FALSE;
}
BOOL WINAPI AsksForMoreThanAnyPath(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID buffer, DWORD) {
  static_cast<FILE_NAME_INFO*>(buffer)->FileNameLength = 0x7FFFFFF0;
  ::SetLastError(ERROR_MORE_DATA);
  return FALSE;
}
BOOL WINAPI NamesMoreThanItsBufferHolds(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID buffer, DWORD size) {
  static_cast<FILE_NAME_INFO*>(buffer)->FileNameLength = size;
  return TRUE;
}

struct UntoldCase {
  const char* name;
  win32::TFileInformationQuery query;
  DWORD reason;
};

TEST_F(CardFilesWin32Test, AFileThatTheSystemCannotPlaceIsSkippedForThatReason) {
  const std::string song = Add("mobile\\Band - Song.mp3", 4);
  const UntoldCase cases[] = {
      {"cannot say", CannotSay, ERROR_INVALID_FUNCTION},
      {"asks for more every time", AsksForMoreEveryTime, ERROR_FILENAME_EXCED_RANGE},
      {"asks for more than any path", AsksForMoreThanAnyPath, ERROR_FILENAME_EXCED_RANGE},
      {"names more than its buffer holds", NamesMoreThanItsBufferHolds, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const UntoldCase& c : cases) {
    for (const bool open : {true, false}) {
      // The file's place untold, the card root's known.
      TCardFiles card(card_.Path());
      {
        const ReplacedQuery untold(c.query);
        EXPECT_EQ(SizeOrReason(card, song, open), CannotTell(c.reason)) << c.name;
      }
      EXPECT_EQ(SizeOrReason(card, song, open), "size 4") << c.name;
      // The card root's place untold: no file can be placed.
      std::unique_ptr<TCardFiles> untold_root;
      {
        const ReplacedQuery untold(c.query);
        untold_root = std::make_unique<TCardFiles>(card_.Path());
      }
      EXPECT_EQ(SizeOrReason(*untold_root, song, open), CannotTell(c.reason)) << c.name;
    }
  }
}

}  // namespace
}  // namespace platform
