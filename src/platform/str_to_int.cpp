/*
 * Turns text into signed 32-bit integers. TryStrToInt skips blanks, takes a sign, picks base 16 or
 * 10 from the prefix and passes the digits to ParseDigits, which checks each digit and the range.
 * StrToIntDef falls back to a default, and StrToInt, which takes no blanks and no hex, raises
 * EConvertError.
 */
#include "platform/str_to_int.h"

#include <string>

#include "platform/exceptions.h"

namespace platform {

namespace {

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // A letter beyond the base fails too: 'a' is 10, so it is no digit in base 10.
  return value < base ? value : -1;
}

// Digits of `base` making the whole rest of the text; the signed result in range.
std::optional<std::int32_t> ParseDigits(std::string_view digits, int base, bool negative) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // The limit of 2147483648 lets "-2147483648" parse and keeps the 64-bit sum far from overflow.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  // After negation only a positive 2147483648 is still out of range, so "2147483648" fails.
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::pair<bool, std::string_view> TakeSign(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) return {text[0] == '-', text.substr(1)};
  return {false, text};
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  auto [negative, rest] = TakeSign(text.substr(start));
  // For example, "-$FF" leaves the digits "FF" in base 16 and gives -255.
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
    return ParseDigits(rest.substr(1), 16, negative);
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
    return ParseDigits(rest.substr(2), 16, negative);
  return ParseDigits(rest, 10, negative);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t default_value) {
  return TryStrToInt(text).value_or(default_value);
}

std::int32_t StrToInt(std::string_view text) {
  auto [negative, rest] = TakeSign(text);
  const auto value = ParseDigits(rest, 10, negative);
  if (!value) throw EConvertError(std::string(text));
  return *value;
}

}  // namespace platform
