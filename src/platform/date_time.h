#pragma once
// Date and time as a day count from 30 December 1899; the fraction is the time of day.
#include <cstdint>

namespace platform {

using TDateTime = double;

// False for a date outside 1-01-01 .. 9999-12-31 or an impossible day.
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
// False unless hour < 24, minute < 60, second < 60 and millisecond < 1000.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& time);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime date, int& hour, int& minute, int& second, int& millisecond);
bool IsLeapYear(int year);

}  // namespace platform
