#pragma once
// Text as the tag machinery holds it: an 8-bit string and a UTF-16 string side
// by side, of which the text encoding of the owner says which one carries the
// text. Also the UTF-8 decoding used for ienUTF_8 text and the byte counts of
// a text in each encoding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/enum_set.h"

namespace id3 {

// The values of the ID3v2 text-encoding byte. Values above 3 are invalid; a
// byte read from a tag may still carry one until it is checked.
enum class TID3Encoding : std::uint8_t { ienISO_8859_1 = 0, ienUTF_16 = 1, ienUTF_16BE = 2, ienUTF_8 = 3 };
using TID3Encodings = platform::EnumSet<TID3Encoding>;

// True for the four valid values.
constexpr bool IsValidEncoding(TID3Encoding encoding) {
  return static_cast<std::uint8_t>(encoding) <= static_cast<std::uint8_t>(TID3Encoding::ienUTF_8);
}
// Raises EID3Error "Unknown encoding" (no component) for a value above 3.
void CheckEncoding(TID3Encoding encoding);

// AnsiText carries the text for ienISO_8859_1, WideText for the other three.
// The members are not kept in step. AnsiText is 8-bit text: the bytes of an
// ISO-8859-1 text as stored in the tag, or UTF-8 for a text that came as
// Unicode, which is never narrowed to a code page. As text it is read by
// platform::TextFromBytes: UTF-8 when valid as a whole, else the 8-bit code page.
struct TID3StringPair {
  std::string AnsiText;
  std::u16string WideText;

  friend bool operator==(const TID3StringPair&, const TID3StringPair&) = default;
};

// The text as 8-bit text: AnsiText unchanged for ienISO_8859_1, else WideText
// as UTF-8.
std::string StringPairToAnsi(const TID3StringPair& pair, TID3Encoding encoding);
// The text as UTF-16: AnsiText decoded by platform::WideFromBytes for
// ienISO_8859_1, else WideText.
std::u16string StringPairToWide(const TID3StringPair& pair, TID3Encoding encoding);
// Sets the member of the encoding from 8-bit text (decoded to UTF-16 for the
// UTF-16 held encodings); the other member is untouched.
void StringPairSetAnsi(TID3StringPair& pair, TID3Encoding encoding, std::string_view text);
// Length of the member of the encoding: bytes of AnsiText or code units of WideText.
std::size_t StringPairCharCount(const TID3StringPair& pair, TID3Encoding encoding);
// Bytes the text held in `held` needs when written in `target`, terminator excluded.
std::size_t StringPairByteCount(const TID3StringPair& pair, TID3Encoding held, TID3Encoding target);
// 1 for ienISO_8859_1 and ienUTF_8, 2 for ienUTF_16 and ienUTF_16BE.
std::size_t TerminatorByteCount(TID3Encoding encoding);
// True when the member of the encoding is empty.
bool StringPairIsEmpty(const TID3StringPair& pair, TID3Encoding encoding);
void StringPairClear(TID3StringPair& pair);
void StringPairCopy(const TID3StringPair& source, TID3StringPair& target);
// Both ienISO_8859_1: AnsiText compared byte for byte, case-sensitively. Any
// other combination: both texts as UTF-16, compared by simple case folding.
bool StringPairSame(const TID3StringPair& a, TID3Encoding encoding_a, const TID3StringPair& b,
                    TID3Encoding encoding_b);
// Moves the text between the members when one side is ienISO_8859_1 and the
// other is not; the member moved from keeps its text. Checks `from` only.
void StringPairMoveToEncoding(TID3StringPair& pair, TID3Encoding from, TID3Encoding to);

// UTF-8 to UTF-16. Text that is valid UTF-8 as a whole (platform::IsValidUtf8)
// is decoded as such; any other is read whole as raw bytes of the code page,
// as a file name that is not UTF-8 is (platform::TextFromBytes): writers put
// Latin-1 or Windows-1251 bytes into frames labelled UTF-8. Nothing past the
// text is read.
std::u16string DecodeUtf8(std::string_view text, platform::TCodePage code_page);
// Length in bytes of the UTF-8 form that encodes every UTF-16 code unit by itself
// (below 0x80: 1, below 0x800: 2, else 3; so a surrogate pair counts 6).
std::size_t Utf8UnitByteCount(std::u16string_view text);
// Simple case folding of one UTF-16 unit (ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic); other units are returned unchanged.
char16_t FoldCase(char16_t unit);

}  // namespace id3
