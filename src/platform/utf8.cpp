#include "platform/utf8.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// Whether the eight bytes at `bytes` are all ASCII (below 0x80).
bool IsAsciiWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return (word & 0x8080808080808080u) == 0;
}

// The number of bytes from `i` on that are ASCII, eight at a time where it
// can: most names and tag texts are ASCII throughout.
std::size_t AsciiRun(std::string_view text, std::size_t i) {
  const std::size_t start = i;
  while (text.size() - i >= 8 && IsAsciiWord(text.data() + i)) i += 8;
  // Fewer than eight left after ASCII throughout: the last eight bytes of the
  // text, overlapping those checked, decide them in one step.
  if (text.size() - i < 8 && text.size() - start >= 8 && IsAsciiWord(text.data() + text.size() - 8))
    return text.size() - start;
  while (i < text.size() && static_cast<std::uint8_t>(text[i]) < 0x80) ++i;
  return i - start;
}

// Whether a byte is shown as it is by EscapeControls whatever its options:
// printable ASCII other than the quote mark and the backslash.
bool IsPlainPrintable(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\'; }

}  // namespace

TUtf8Sequence ScanUtf8(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  TUtf8Sequence sequence;
  if (lead < 0x80) {
    sequence.CodePoint = lead;
    sequence.Valid = true;
    return sequence;
  }
  // The length a lead byte announces, its value bits, and the range of the
  // first continuation byte, which rules out overlong forms, surrogates and
  // values above U+10FFFF.
  std::size_t length;
  char32_t value;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return sequence;
  }
  std::size_t taken = 1;
  for (; taken < length && i + taken < text.size(); ++taken) {
    const std::uint8_t next = byte(i + taken);
    if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
    value = (value << 6) | (next & 0x3F);
  }
  sequence.Length = taken;
  sequence.Valid = taken == length;
  if (sequence.Valid) sequence.CodePoint = value;
  return sequence;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    i += AsciiRun(bytes, i);
    if (i == bytes.size()) break;
    const TUtf8Sequence sequence = ScanUtf8(bytes, i);
    if (!sequence.Valid) return false;
    i += sequence.Length;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string EscapeControls(std::string_view text, const TControlEscapes& escapes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&](const char* prefix, std::uint8_t code) {
    shown += prefix;
    shown.push_back(kHex[code >> 4]);
    shown.push_back(kHex[code & 0xF]);
  };
  for (std::size_t i = 0; i < text.size();) {
    // A run of plain printable ASCII is copied as one piece.
    std::size_t plain = i;
    while (plain < text.size() && IsPlainPrintable(static_cast<std::uint8_t>(text[plain]))) ++plain;
    if (plain != i) {
      shown.append(text.substr(i, plain - i));
      i = plain;
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(text[i]);
    const TUtf8Sequence sequence = ScanUtf8(text, i);
    if (!sequence.Valid) {
      escape("\\x", byte);
      ++i;
      continue;
    }
    const char32_t code = sequence.CodePoint;
    if (escapes.QuoteMarks && (code == '"' || code == '\\')) {
      shown.push_back('\\');
      shown.push_back(static_cast<char>(code));
    } else if ((code < 0x20 && !(code == '\t' && escapes.KeepTab)) || code == 0x7F) {
      escape("\\x", static_cast<std::uint8_t>(code));
    } else if (code >= 0x80 && code <= 0x9F) {
      escape(escapes.C1AsUnicode ? "\\u00" : "\\x", static_cast<std::uint8_t>(code));
    } else {
      shown.append(text.substr(i, sequence.Length));
    }
    i += sequence.Length;
  }
  return shown;
}

}  // namespace platform
