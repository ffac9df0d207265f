/*
 * Keeps a tag text as an 8-bit and a UTF-16 string side by side, and picks the member by the
 * owner's encoding: ISO-8859-1 uses AnsiText, any other value uses WideText. Most routines that
 * pick a member first pass the encoding through CheckEncoding, which raises EID3Error for a value
 * above 3. StringPairSame and the helpers it calls skip that check. Comparison widens both sides
 * to UTF-16 and folds each unit on its own through the block tables below.
 */
#include "id3/strings.h"


#include "id3/tag_error.h"
#include "platform/code_page.h"

namespace id3 {

namespace {

constexpr TID3Encoding kIso = TID3Encoding::ienISO_8859_1;

// Maps of case pairs that lie next to each other: in [first, last] the upper
// case letter is at the even (or odd) code point and its lower case follows.
bool InPairRange(char16_t unit, char16_t first, char16_t last) { return unit >= first && unit <= last; }

// Folds one unit in a run where upper and lower case alternate. With upper_is_even true, 0x0100
// becomes 0x0101 and 0x0101 stays. With it false, 0x0139 becomes 0x013A and 0x013A stays. The
// caller must already have checked the range.
char16_t FoldPair(char16_t unit, bool upper_is_even) {
  const bool even = (unit & 1) == 0;
  return even == upper_is_even ? static_cast<char16_t>(unit + 1) : unit;
}

// Single units whose lower case lies outside any regular run are listed first, then the runs are
// tried in order. Example: 0x0391 becomes 0x0391 + 0x20 = 0x03B1, and 0x03FD becomes 0x03FD - 0x82
// = 0x037B. Units that match nothing come back unchanged.
char16_t FoldGreek(char16_t unit) {
  switch (unit) {
    case 0x0376: return 0x0377;
    case 0x037F: return 0x03F3;
    case 0x0386: return 0x03AC;
    case 0x038C: return 0x03CC;
    case 0x03C2: return 0x03C3;
    case 0x03CF: return 0x03D7;
    case 0x03D0: return 0x03B2;
    case 0x03D1: return 0x03B8;
    case 0x03D5: return 0x03C6;
    case 0x03D6: return 0x03C0;
    case 0x03F0: return 0x03BA;
    case 0x03F1: return 0x03C1;
    case 0x03F4: return 0x03B8;
    case 0x03F5: return 0x03B5;
    case 0x03F7: return 0x03F8;
    case 0x03F9: return 0x03F2;
    case 0x03FA: return 0x03FB;
    default: break;
  }
  if (InPairRange(unit, 0x0370, 0x0373)) return FoldPair(unit, true);
  if (InPairRange(unit, 0x0388, 0x038A)) return static_cast<char16_t>(unit + 0x25);  // Έ -> έ
  if (InPairRange(unit, 0x038E, 0x038F)) return static_cast<char16_t>(unit + 0x3F);  // Ύ -> ύ
  if (InPairRange(unit, 0x0391, 0x03A1) || InPairRange(unit, 0x03A3, 0x03AB))
    return static_cast<char16_t>(unit + 0x20);
  if (InPairRange(unit, 0x03D8, 0x03EF)) return FoldPair(unit, true);
  if (InPairRange(unit, 0x03FD, 0x03FF)) return static_cast<char16_t>(unit - 0x82);  // -> 037B..037D
  return unit;
}

// 0x0400-0x040F move by 0x50 (0x0400 -> 0x0450) and 0x0410-0x042F move by 0x20. The later runs
// alternate, upper first at even points, except 0x04C1-0x04CE, where upper comes first at odd
// points.
char16_t FoldCyrillic(char16_t unit) {
  if (InPairRange(unit, 0x0400, 0x040F)) return static_cast<char16_t>(unit + 0x50);
  if (InPairRange(unit, 0x0410, 0x042F)) return static_cast<char16_t>(unit + 0x20);
  if (InPairRange(unit, 0x0460, 0x0481) || InPairRange(unit, 0x048A, 0x04BF)) return FoldPair(unit, true);
  if (unit == 0x04C0) return 0x04CF;
  if (InPairRange(unit, 0x04C1, 0x04CE)) return FoldPair(unit, false);
  if (InPairRange(unit, 0x04D0, 0x052F)) return FoldPair(unit, true);
  return unit;
}

// The text of a pair as UTF-16, where every encoding but ISO-8859-1 (also an
// invalid one) counts as held in WideText.
std::u16string WideForComparison(const TID3StringPair& pair, TID3Encoding encoding) {
  if (encoding == kIso) return platform::WideFromBytes(pair.AnsiText);
  return pair.WideText;
}

}  // namespace

void CheckEncoding(TID3Encoding encoding) {
  if (!IsValidEncoding(encoding)) RaiseTagError("Unknown encoding");
}

std::string StringPairToAnsi(const TID3StringPair& pair, TID3Encoding encoding) {
  CheckEncoding(encoding);
  if (encoding == kIso) return pair.AnsiText;
  return platform::WideToUtf8(pair.WideText);
}

std::u16string StringPairToWide(const TID3StringPair& pair, TID3Encoding encoding) {
  CheckEncoding(encoding);
  if (encoding == kIso) return platform::WideFromBytes(pair.AnsiText);
  return pair.WideText;
}

void StringPairSetAnsi(TID3StringPair& pair, TID3Encoding encoding, std::string_view text) {
  CheckEncoding(encoding);
  if (encoding == kIso)
    pair.AnsiText.assign(text);
  else
    pair.WideText = platform::WideFromBytes(text);
}

std::size_t StringPairCharCount(const TID3StringPair& pair, TID3Encoding encoding) {
  CheckEncoding(encoding);
  return encoding == kIso ? pair.AnsiText.size() : pair.WideText.size();
}

// Counts come from the member of `held`. Example: WideText u"ab" needs 2 * 2 = 4 bytes as
// ienUTF_16BE and 6 as ienUTF_16, where the extra 2 are the byte-order mark that encoding 1 starts
// with.
std::size_t StringPairByteCount(const TID3StringPair& pair, TID3Encoding held, TID3Encoding target) {
  CheckEncoding(held);
  CheckEncoding(target);
  switch (target) {
    case TID3Encoding::ienISO_8859_1: return StringPairCharCount(pair, held);
    case TID3Encoding::ienUTF_16: return 2 * StringPairCharCount(pair, held) + 2;
    case TID3Encoding::ienUTF_16BE: return 2 * StringPairCharCount(pair, held);
    case TID3Encoding::ienUTF_8: return Utf8UnitByteCount(StringPairToWide(pair, held));
  }
  // Not reached: CheckEncoding has already raised for any value above 3, and the switch covers 0
  // to 3.
  return 0;
}

std::size_t TerminatorByteCount(TID3Encoding encoding) {
  CheckEncoding(encoding);
  return encoding == kIso || encoding == TID3Encoding::ienUTF_8 ? 1 : 2;
}

bool StringPairIsEmpty(const TID3StringPair& pair, TID3Encoding encoding) {
  return StringPairCharCount(pair, encoding) == 0;
}

void StringPairClear(TID3StringPair& pair) {
  pair.AnsiText.clear();
  pair.WideText.clear();
}

void StringPairCopy(const TID3StringPair& source, TID3StringPair& target) { target = source; }

bool StringPairSame(const TID3StringPair& a, TID3Encoding encoding_a, const TID3StringPair& b,
                    TID3Encoding encoding_b) {
  // Two ISO-8859-1 texts compare as stored bytes, so case matters here. If either side is Unicode,
  // both are widened, and folding maps unit to unit, so texts whose unit counts differ never
  // match.
  if (encoding_a == kIso && encoding_b == kIso) return a.AnsiText == b.AnsiText;
  const std::u16string wide_a = WideForComparison(a, encoding_a);
  const std::u16string wide_b = WideForComparison(b, encoding_b);
  if (wide_a.size() != wide_b.size()) return false;
  for (std::size_t i = 0; i < wide_a.size(); ++i)
    if (FoldCase(wide_a[i]) != FoldCase(wide_b[i])) return false;
  return true;
}

void StringPairMoveToEncoding(TID3StringPair& pair, TID3Encoding from, TID3Encoding to) {
  CheckEncoding(from);
  if (from == kIso && to != kIso)
    pair.WideText = platform::WideFromBytes(pair.AnsiText);
  else if (from != kIso && to == kIso)
    pair.AnsiText = platform::WideToUtf8(pair.WideText);
}

std::u16string DecodeUtf8(std::string_view text, platform::TCodePage code_page) {
  // Validity is judged over the whole text, so one bad byte sends all of it through the code page,
  // including its valid UTF-8 parts.
  if (platform::IsValidUtf8(text)) return platform::Utf8ToWide(text);
  return platform::Utf8ToWide(platform::TextFromBytes(text, code_page));
}

std::size_t Utf8UnitByteCount(std::u16string_view text) {
  std::size_t count = 0;
  // Example: u"aé€" counts 1 + 2 + 3 = 6 bytes.
  for (char16_t unit : text) count += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
  return count;
}

char16_t FoldCase(char16_t unit) {
  // The blocks are tested by rising bounds, so each unit reaches only its own block's rules. Units
  // from 0x0180 to 0x036F and above 0x052F, surrogates included, return unchanged.
  if (unit < 0x80) return unit >= 'A' && unit <= 'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
  if (unit < 0x100) {
    if (unit == 0xB5) return 0x03BC;  // micro sign -> Greek small mu
    // Example: 0xC9 folds to 0xE9, while 0xD7 is excluded and stays as it is.
    if (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7) return static_cast<char16_t>(unit + 0x20);
    return unit;
  }
  if (unit < 0x180) {
    if (unit == 0x0130 || unit == 0x0131 || unit == 0x0138 || unit == 0x0149) return unit;
    if (unit == 0x0178) return 0x00FF;
    if (unit == 0x017F) return 's';
    if (InPairRange(unit, 0x0100, 0x012F) || InPairRange(unit, 0x0132, 0x0137) ||
        InPairRange(unit, 0x014A, 0x0177))
      return FoldPair(unit, true);
    if (InPairRange(unit, 0x0139, 0x0148) || InPairRange(unit, 0x0179, 0x017E)) return FoldPair(unit, false);
    return unit;
  }
  if (unit >= 0x0370 && unit <= 0x03FF) return FoldGreek(unit);
  if (unit >= 0x0400 && unit <= 0x052F) return FoldCyrillic(unit);
  return unit;
}

}  // namespace id3
