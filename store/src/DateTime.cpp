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
    if (!IsValidDate(year, month, day)) throw StoreError("Недопустимая дата: такой даты нет в календаре (годы от 1 до 9999)");
    return static_cast<double>(daysFromCivilStart(year, month, day) - kEpoch);
}

double EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        millisecond < 0 || millisecond >= 1000)
        throw StoreError("Недопустимое время: такого времени суток нет");
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
}

CalendarDate DecodeDate(double dateTime) {
    // Beyond any calendar the day count cannot even be held as an integer.
    if (!(std::fabs(dateTime) < 1e15)) return {0, 0, 0};
    long long day = static_cast<long long>(std::trunc(dateTime));
    long long n = day + kEpoch;  // days since 0001-01-01
    if (n < 0) return {0, 0, 0};
    // Civil-from-days in closed form, over years that start on 1 March so that the leap day
    // comes last: 0000-03-01 is day 306 before 0001-01-01.
    const long long z = n + 306;
    const long long era = z / 146097;
    const long long doe = z - era * 146097;                                    // day of the 400 years
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // year of them
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);             // day from 1 March
    const long long mp = (5 * doy + 2) / 153;                                  // month from March
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(y), m, d};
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
