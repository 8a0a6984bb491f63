#pragma once
// Date-times are day counts from 30 December 1899; the time of day is the fraction.

namespace store {

struct CalendarDate { int year, month, day; };
struct ClockTime { int hour, minute, second, millisecond; };

// Throw StoreError("Invalid argument to date encode") / ("... time encode") on values out of range.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int millisecond);
bool IsValidDate(int year, int month, int day);

CalendarDate DecodeDate(double dateTime);
ClockTime DecodeTime(double dateTime);  // milliseconds rounded, never 1000

}  // namespace store
