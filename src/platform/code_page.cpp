/*
 * Converts text between UTF-8, UTF-16 and the single-byte code pages 1251 and 1252. Bytes that are
 * valid UTF-8 are kept as UTF-8; others are decoded byte by byte in the system code page, which
 * comes from SetSystemCodePage or else from one run of DetectSystemCodePage. Paths convert
 * component by component, outgoing UTF-16 pairs surrogates, and TextToCodePage maps back to single
 * bytes with '?' for what the page lacks.
 */
#include "platform/code_page.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace platform {

namespace {

// Characters 0x80 to 0xFF of Windows-1251. Unassigned 0x98 maps to U+0098.
constexpr std::array<char16_t, 128> kWindows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Characters 0x80 to 0x9F of Windows-1252; 0xA0 to 0xFF equal their code points.
constexpr std::array<char16_t, 32> kWindows1252Controls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t Windows1252ToWide(unsigned char byte) {
  // Only 0x80 to 0x9F need the table; byte 0xE9 returns U+00E9 unchanged.
  if (byte >= 0x80 && byte < 0xA0) return kWindows1252Controls[byte - 0x80];
  return byte;
}

char16_t SingleByteToWide(TCodePage code_page, unsigned char byte) {
  if (byte < 0x80) return byte;
  // The index is the byte less 0x80: byte 0xC0 reads entry 64.
  if (code_page == TCodePage::cpWindows1251) return kWindows1251High[byte - 0x80];
  return Windows1252ToWide(byte);
}

std::optional<unsigned char> WideToSingleByte(TCodePage code_page, char16_t unit) {
  if (unit < 0x80) return static_cast<unsigned char>(unit);
  if (code_page == TCodePage::cpWindows1251) {
    // A linear search of the 128 entries; a unit the table lacks gives nothing.
    for (std::size_t i = 0; i < kWindows1251High.size(); ++i)
      if (kWindows1251High[i] == unit) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
  }
  // Units 0xA0 to 0xFF are their own bytes; others, including 0x80 to 0x9F, go through the table
  // search.
  if (unit >= 0xA0 && unit <= 0xFF) return static_cast<unsigned char>(unit);
  for (std::size_t i = 0; i < kWindows1252Controls.size(); ++i)
    if (kWindows1252Controls[i] == unit) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

void AppendUtf16(std::u16string& out, char32_t code_point) {
  if (code_point < 0x10000) {
    out.push_back(static_cast<char16_t>(code_point));
  } else {
    // Example: U+1F600 less 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D and its low ten
    // bits 0x200 give 0xDE00.
    code_point -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
  }
}

std::optional<TCodePage>& OverriddenCodePage() {
  // Empty until SetSystemCodePage sets it; the override then wins on every later call.
  static std::optional<TCodePage> code_page;
  return code_page;
}

}  // namespace

TCodePage CodePageFromCharsetName(std::string_view charset) {
  std::string name;
  for (char c : charset) {
    if (c != '-' && c != '_') name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  // Hyphens and underscores are dropped and letters upper-cased, so "windows-1251" and "cp_1251"
  // both match; every other name gives 1252.
  return name == "CP1251" || name == "WINDOWS1251" ? TCodePage::cpWindows1251 : TCodePage::cpWindows1252;
}

std::optional<TCodePage> CodePageFromNumber(std::string_view number) {
  if (number == "1251") return TCodePage::cpWindows1251;
  if (number == "1252") return TCodePage::cpWindows1252;
  return std::nullopt;
}

TCodePage SystemCodePage() {
  if (OverriddenCodePage()) return *OverriddenCodePage();
  // Detection runs at most once, on the first call made without an override.
  static const TCodePage detected = DetectSystemCodePage();
  return detected;
}

void SetSystemCodePage(TCodePage code_page) { OverriddenCodePage() = code_page; }

std::string TextFromBytes(std::string_view bytes, TCodePage code_page) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) AppendUtf8(out, SingleByteToWide(code_page, static_cast<unsigned char>(c)));
  return out;
}

std::string TextFromBytes(std::string_view bytes) { return TextFromBytes(bytes, SystemCodePage()); }

std::string PathToText(std::string_view path) {
  // The separators are ASCII and so never inside a sequence: a path that is
  // UTF-8 as a whole is UTF-8 in every component.
  if (IsValidUtf8(path)) return std::string(path);
  const TCodePage code_page = SystemCodePage();
  std::string out;
  out.reserve(path.size());
  std::size_t begin = 0;
  while (true) {
    // Each component is converted on its own, so a valid UTF-8 component stays as it is while its
    // neighbours are decoded; each separator is copied back unchanged.
    const std::size_t separator = path.find_first_of("/\\", begin);
    const std::size_t end = separator == std::string_view::npos ? path.size() : separator;
    out += TextFromBytes(path.substr(begin, end - begin), code_page);
    if (separator == std::string_view::npos) break;
    out.push_back(path[separator]);
    begin = separator + 1;
  }
  return out;
}

std::string_view PathAsText(std::string_view path, std::string& converted) {
  // Gives the input itself when it is valid UTF-8, else a view into `converted`, which must
  // outlive the result.
  if (IsValidUtf8(path)) return path;
  converted = PathToText(path);
  return converted;
}

std::u16string Utf8ToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // ASCII, the bulk of most texts, goes over unit for byte.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out.push_back(byte);
      ++i;
      continue;
    }
    const TUtf8Sequence sequence = ScanUtf8(text, i);
    // An invalid sequence becomes one U+FFFD and only its first byte is consumed, so the next byte
    // starts afresh.
    if (!sequence.Valid) {
      out.push_back(0xFFFD);
      ++i;
    } else {
      AppendUtf16(out, sequence.CodePoint);
      i += sequence.Length;
    }
  }
  return out;
}

std::u16string WideFromBytes(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return Utf8ToWide(bytes);
  const TCodePage code_page = SystemCodePage();
  std::u16string out;
  out.reserve(bytes.size());
  for (char c : bytes) out.push_back(SingleByteToWide(code_page, static_cast<unsigned char>(c)));
  return out;
}

namespace {

// The UTF-8 of `count` UTF-16 units, the unit at i given by `unit_at(i)`.
template <class UnitAt>
void AppendUnitsAsUtf8(std::string& out, std::size_t count, UnitAt unit_at) {
  out.reserve(out.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t unit = unit_at(i);
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
      continue;
    }
    // A high surrogate followed by a low one joins: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const char32_t next = unit_at(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone surrogate of either kind, including a high one at the end, becomes U+FFFD.
    AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : unit);
  }
}

}  // namespace

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  AppendUnitsAsUtf8(out, text.size(), [text](std::size_t i) { return char32_t{text[i]}; });
  return out;
}

void Utf16BytesToUtf8(const std::uint8_t* bytes, std::size_t units, bool big_endian, std::string& out) {
  // `units` counts 16-bit units, so `bytes` must hold twice that many; `out` is replaced, not
  // appended to.
  out.clear();
  if (big_endian)
    AppendUnitsAsUtf8(out, units, [bytes](std::size_t i) { return char32_t(bytes[2 * i] << 8 | bytes[2 * i + 1]); });
  else
    AppendUnitsAsUtf8(out, units, [bytes](std::size_t i) { return char32_t(bytes[2 * i + 1] << 8 | bytes[2 * i]); });
}

std::string TextToCodePage(std::string_view text, TCodePage code_page) {
  // Invalid UTF-8 is first decoded in the system code page, so ScanUtf8 below sees valid input.
  const std::string utf8 = IsValidUtf8(text) ? std::string(text) : TextFromBytes(text);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const TUtf8Sequence sequence = ScanUtf8(utf8, i);
    const char32_t code_point = sequence.CodePoint;
    i += sequence.Length;
    // Code points above U+FFFF, and any the page lacks, each become one '?'.
    const auto byte = code_point < 0x10000 ? WideToSingleByte(code_page, static_cast<char16_t>(code_point))
                                           : std::nullopt;
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

}  // namespace platform
