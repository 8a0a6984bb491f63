#pragma once
// Date-times are day counts from 30 December 1899; the time of day is the fraction.

namespace store {

struct CalendarDate { int year, month, day; };
struct ClockTime { int hour, minute, second, millisecond; };

// Throw StoreError on values out of range.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int millisecond);
bool IsValidDate(int year, int month, int day);

// The date-time of a day count and a time of day. Before 30 December 1899 the day count is
// negative and the time still counts forward from midnight, so the fraction is taken away.
inline double ComposeDateTime(double date, double time) { return date < 0 ? date - time : date + time; }

CalendarDate DecodeDate(double dateTime);
ClockTime DecodeTime(double dateTime);  // milliseconds rounded, never 1000

}  // namespace store
