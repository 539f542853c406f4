#include "base/local_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/test_system.h"

namespace {

std::string Text(const base::LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d w%d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second, t.WeekDay);
    return text;
}

base::LocalTime At(int year, int month, int day, int hour, int minute, int second) {
    base::LocalTime t;
    t.Year = year;
    t.Month = month;
    t.Day = day;
    t.Hour = hour;
    t.Minute = minute;
    t.Second = second;
    return t;
}

TEST(LocalTime, AddSecondsCarriesOverTheCalendar) {
    struct Case {
        base::LocalTime from;
        long long seconds;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {At(2026, 12, 18, 10, 0, 0), 0, "2026-12-18 10:00:00 w5"},
        {At(2026, 12, 31, 23, 59, 59), 1, "2027-01-01 00:00:00 w5"},
        {At(2024, 2, 28, 23, 0, 0), 3600, "2024-02-29 00:00:00 w4"},
        {At(2023, 2, 28, 23, 0, 0), 3600, "2023-03-01 00:00:00 w3"},
        {At(2027, 1, 1, 0, 0, 0), -1, "2026-12-31 23:59:59 w4"},
        {At(2026, 3, 1, 12, 0, 0), 30LL * 86400, "2026-03-31 12:00:00 w2"},
        // Fields out of range carry over: a leap second, the 31st of April, a 13th month.
        {At(2026, 6, 30, 23, 59, 60), 0, "2026-07-01 00:00:00 w3"},
        {At(2026, 4, 31, 8, 0, 0), 0, "2026-05-01 08:00:00 w5"},
        {At(2026, 13, 1, 0, 0, 0), 0, "2027-01-01 00:00:00 w5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(base::AddSeconds(c.from, c.seconds)), c.expected)
            << Text(c.from) << " + " << c.seconds;
    }
}

// The field arithmetic the C library does with timegm and gmtime_r, over many moments and steps.
TEST(LocalTime, AddSecondsAgreesWithTheCLibrary) {
    const long long steps[] = {1, 999, 59 * 61, 86399, 86400 * 45 + 7, -86400 * 400 - 3};
    for (time_t at = 946684800; at < 4102444800; at += 86400 * 37 + 3607) {
        const std::tm parts = test_system::UtcParts(at);
        const base::LocalTime from = At(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                                        parts.tm_min, parts.tm_sec);
        for (const long long step : steps) {
            const time_t later = at + static_cast<time_t>(step);
            const std::tm expected = test_system::UtcParts(later);
            base::LocalTime want = At(expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday,
                                      expected.tm_hour, expected.tm_min, expected.tm_sec);
            want.WeekDay = expected.tm_wday;
            ASSERT_EQ(Text(base::AddSeconds(from, step)), Text(want)) << at << " + " << step;
        }
    }
}

// The local time of a moment follows the time zone the process runs in.
TEST(LocalTime, LocalTimeAtFollowsTheTimeZone) {
    const char* saved = std::getenv("TZ");
    const std::string previous = saved != nullptr ? saved : "";
    struct Case {
        std::string zone;
        const char* expected;
    };
    // 2026-12-18 10:30:05 UTC, a Friday.
    const long long moment = 1797589805;
    for (const Case& c : {Case{"UTC0", "2026-12-18 10:30:05 w5"},
                          Case{test_system::FixedTimeZone(5 * 60 + 30), "2026-12-18 16:00:05 w5"},
                          Case{test_system::FixedTimeZone(-11 * 60), "2026-12-17 23:30:05 w4"}}) {
        test_system::SetEnv("TZ", c.zone);
        ::tzset();
        EXPECT_EQ(Text(base::LocalTimeAt(moment)), c.expected) << c.zone;
    }
    if (saved != nullptr) {
        test_system::SetEnv("TZ", previous);
    } else {
        test_system::UnsetEnv("TZ");
    }
    ::tzset();
}

}  // namespace
