#pragma once
// Text to 32-bit integer conversions.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Leading blanks skipped, one optional sign, hexadecimal after "$", "x", "X",
// "0x" or "0X", decimal otherwise; nothing may follow the digits. Empty when
// the text is not such a number or lies outside the signed 32-bit range.
std::optional<std::int32_t> TryStrToInt(std::string_view text);
// TryStrToInt, or `default_value` when it fails.
std::int32_t StrToIntDef(std::string_view text, std::int32_t default_value);
// A plain decimal integer (optional sign, digits) in the signed 32-bit range;
// anything else raises EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

}  // namespace platform
