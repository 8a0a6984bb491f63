#include "store/DateTime.h"

#include <cmath>

#include "store/Errors.h"

namespace store {

namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days from 0001-01-01 (day 0) in the proleptic Gregorian calendar.
long long daysFromCivilStart(int y, int m, int d) {
    long long yy = y - 1;
    long long days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
    for (int i = 1; i < m; ++i) days += daysInMonth(y, i);
    return days + d - 1;
}

const long long kEpoch = daysFromCivilStart(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

}  // namespace

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

double EncodeDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day)) throw StoreError("Invalid argument to date encode");
    return static_cast<double>(daysFromCivilStart(year, month, day) - kEpoch);
}

double EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        millisecond < 0 || millisecond >= 1000)
        throw StoreError("Invalid argument to time encode");
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
}

CalendarDate DecodeDate(double dateTime) {
    long long day = static_cast<long long>(std::trunc(dateTime));
    long long n = day + kEpoch;  // days since 0001-01-01
    if (n < 0) return {0, 0, 0};
    // Civil-from-days over 400-year cycles.
    int y = 1;
    long long cycles = n / 146097;
    y += static_cast<int>(cycles * 400);
    n -= cycles * 146097;
    while (true) {
        int len = isLeap(y) ? 366 : 365;
        if (n < len) break;
        n -= len;
        ++y;
    }
    int m = 1;
    while (n >= daysInMonth(y, m)) {
        n -= daysInMonth(y, m);
        ++m;
    }
    return {y, m, static_cast<int>(n) + 1};
}

ClockTime DecodeTime(double dateTime) {
    double frac = std::fabs(dateTime - std::trunc(dateTime));
    long long ms = std::llround(frac * kMsPerDay);
    if (ms >= 86400000) ms = 86400000 - 1;
    int h = static_cast<int>(ms / 3600000);
    ms %= 3600000;
    int mi = static_cast<int>(ms / 60000);
    ms %= 60000;
    return {h, mi, static_cast<int>(ms / 1000), static_cast<int>(ms % 1000)};
}

}  // namespace store
