#pragma once
// The one UTF-8 scanner of the program, and the one escaper of control
// characters for what is shown on a terminal. Each caller keeps its own rule
// for bytes that are not well-formed UTF-8 (one U+FFFD per byte, one per
// maximal subpart, a "\x" escape, or the whole text read in a code page).
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The sequence that starts at text[i] (i < text.size()).
struct TUtf8Sequence {
  // Well formed: its bytes; else the maximal subpart, the longest run of bytes
  // that begins a well-formed sequence but is cut short (at least 1).
  std::size_t Length = 1;
  char32_t CodePoint = 0;  // when Valid
  // False for a stray continuation byte, a byte that begins no sequence, a
  // sequence cut short, an overlong form, a surrogate or a value above U+10FFFF.
  bool Valid = false;
};
TUtf8Sequence ScanUtf8(std::string_view text, std::size_t i);

// True when the bytes are well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view bytes);

void AppendUtf8(std::string& out, char32_t code_point);

// How EscapeControls shows what a terminal would obey or mangle.
struct TControlEscapes {
  bool KeepTab = false;       // a tab shown as it is
  bool C1AsUnicode = false;   // U+0080..U+009F as "\u0085" (else "\x85")
  bool QuoteMarks = false;    // '"' and '\' as "\"" and "\\" (a quoted text)
};
// The text with the C0 controls, DEL and the C1 controls written as escapes,
// and each byte that is not part of well-formed UTF-8 as "\xNN".
std::string EscapeControls(std::string_view text, const TControlEscapes& escapes);

}  // namespace platform
