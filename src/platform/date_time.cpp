/*
 * Converts calendar dates and times to and from TDateTime. Encoding counts Gregorian days from
 * 0001-01-01 and subtracts the day number of 1899-12-30. Decoding adds that number back and splits
 * the result into 400-year, 100-year, 4-year and 1-year cycles. The fraction holds the time of day
 * in milliseconds.
 */
#include "platform/date_time.h"

#include <cmath>

namespace platform {

namespace {
// Day number of 1899-12-30, counting 0001-01-01 as day 1.
constexpr std::int64_t kDaysTo1899 = 693594;
constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr double kMillisecondsPerDay = 86400000.0;

int DaysInMonth(int year, int month) {
  // Month must be 1..12; TryEncodeDate checks it, and DecodeDate's walk stays within that range.
  return month == 2 && IsLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}
}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  std::int64_t days = 0;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  const std::int64_t y = year - 1;
  // Example: 1899-12-30 gives 334 + 30 + 1898*365 + 474 - 18 + 4 = 693594, so the result is 0.
  days += day + y * 365 + y / 4 - y / 100 + y / 400;
  date = static_cast<double>(days - kDaysTo1899);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& time) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
      millisecond < 0 || millisecond >= 1000)
    return false;
  // For example, 12:00:00.000 gives 43200000 / 86400000 = 0.5.
  time = ((hour * 3600000.0) + minute * 60000.0 + second * 1000.0 + millisecond) / kMillisecondsPerDay;
  return true;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  // floor rather than truncation, so -0.5 falls on day -1 and not day 0.
  std::int64_t days = static_cast<std::int64_t>(std::floor(date)) + kDaysTo1899;  // 1 = 0001-01-01
  // Dates before 0001-01-01 come back as 0-0-0.
  if (days <= 0) {
    year = month = day = 0;
    return;
  }
  --days;
  std::int64_t y = 1;
  y += 400 * (days / 146097);
  days %= 146097;
  std::int64_t century = days / 36524;
  // Day 146096, the last of a 400-year cycle, would give 4. Clamping makes it day 36524 of the
  // fourth century, which is 31 December of a leap year.
  if (century == 4) century = 3;
  y += 100 * century;
  days -= century * 36524;
  y += 4 * (days / 1461);
  days %= 1461;
  std::int64_t single = days / 365;
  // Likewise day 1460 of a 4-year cycle is day 365 of its leap year, not a fifth year.
  if (single == 4) single = 3;
  y += single;
  days -= single * 365;
  year = static_cast<int>(y);
  month = 1;
  while (days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
  day = static_cast<int>(days) + 1;
}

void DecodeTime(TDateTime date, int& hour, int& minute, int& second, int& millisecond) {
  // The absolute fraction, so -1.25 decodes as 06:00.
  const double fraction = std::fabs(date - std::trunc(date));
  auto ms = static_cast<std::int64_t>(std::llround(fraction * kMillisecondsPerDay));
  // A fraction that rounds up to a full day stays at 23:59:59.999.
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  millisecond = static_cast<int>(ms % 1000);
}

}  // namespace platform
