/*
 * Checks the conversion between calendar dates or clock times and a double that counts days from
 * 30 December 1899, with the time of day as the fraction. Known dates and rejected values come
 * first, then a walk through the whole supported calendar, years 1 to 9999, that compares decoding
 * with a leap-year rule worked out independently in the test.
 */
#include "store/DateTime.h"

#include <gtest/gtest.h>

#include "store/Errors.h"

using namespace store;

TEST(DateTime, DayCountsFromTheEpoch) {
    struct Case { int y, m, d; double expected; };
    // Whole day numbers of this size are exact in a double, so plain equality is enough. Days
    // before the epoch are negative.
    for (Case c : {Case{1899, 12, 30, 0}, Case{2001, 1, 1, 36892}, Case{2002, 1, 1, 37257},
                   Case{2001, 8, 9, 37112}, Case{2000, 2, 29, 36585}, Case{1899, 12, 29, -1},
                   Case{1, 1, 1, -693593}, Case{9999, 12, 31, 2958465}}) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.expected) << c.y << "-" << c.m << "-" << c.d;
        CalendarDate back = DecodeDate(c.expected);
        EXPECT_EQ(back.year, c.y);
        EXPECT_EQ(back.month, c.m);
        EXPECT_EQ(back.day, c.d);
    }
}

TEST(DateTime, InvalidDatesAndTimesFailWithTheirMessages) {
    struct Case { int y, m, d; };
    // 1900 is no leap year, being divisible by 100 but not by 400, so its 29 February is refused.
    for (Case c : {Case{2001, 4, 31}, Case{2001, 2, 29}, Case{1900, 2, 29}, Case{0, 1, 1}, Case{2001, 0, 1},
                   Case{2001, 13, 1}, Case{2001, 1, 0}, Case{10000, 1, 1}}) {
        try {
            EncodeDate(c.y, c.m, c.d);
            ADD_FAILURE() << c.y << "-" << c.m << "-" << c.d << " accepted";
        } catch (const StoreError& e) {
            EXPECT_STREQ(e.what(), "Недопустимая дата: такой даты нет в календаре (годы от 1 до 9999)");
        }
    }
    struct T { int h, mi, s; };
    for (T t : {T{24, 0, 0}, T{0, 60, 0}, T{0, 0, 60}, T{-1, 0, 0}}) {
        try {
            EncodeTime(t.h, t.mi, t.s, 0);
            ADD_FAILURE() << t.h << ":" << t.mi << ":" << t.s << " accepted";
        } catch (const StoreError& e) {
            EXPECT_STREQ(e.what(), "Недопустимое время: такого времени суток нет");
        }
    }
}

TEST(DateTime, TimeIsTheFractionOfTheDay) {
    double dt = EncodeDate(2001, 9, 18) + EncodeTime(14, 5, 9, 750);
    ClockTime t = DecodeTime(dt);
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 9);
    EXPECT_EQ(t.millisecond, 750);
    EXPECT_EQ(DecodeDate(dt).day, 18);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

// Every day of the calendar, each leap rule included, reads back as the date it was made from,
// whatever its time of day (before the epoch the time counts away from the day).
TEST(DateTime, EveryDayFromYearOneTo9999DecodesToItsDate) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    double expected = EncodeDate(1, 1, 1);
    for (int y = 1; y <= 9999; ++y) {
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        for (int m = 1; m <= 12; ++m) {
            const int days = m == 2 && leap ? 29 : kDays[m - 1];
            for (int d = 1; d <= days; ++d, ++expected) {
                // Adds 18 hours to the day. Day -1 is 29 December 1899, and its 18:00 is -1.75;
                // adding 0.75 would give -0.25, which belongs to day 0.
                const CalendarDate back = DecodeDate(expected < 0 ? expected - 0.75 : expected + 0.75);
                if (back.year != y || back.month != m || back.day != d) {
                    // FAIL returns from the test, so one wrong day doesn't bring a message for
                    // each day after it.
                    FAIL() << y << "-" << m << "-" << d << " read back as " << back.year << "-" << back.month << "-"
                           << back.day;
                }
            }
        }
    }
    // The loop counts one past the last day, so this shows that EncodeDate spans the same number
    // of days as the walk.
    EXPECT_EQ(expected, EncodeDate(9999, 12, 31) + 1);
}
