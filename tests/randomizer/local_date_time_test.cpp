#include "randomizer/local_date_time.h"

#include <gtest/gtest.h>

namespace tamix {
namespace {

TEST(LocalDateTime, TextsReadBackOnlyWhenTheyAreRealTimes) {
    const std::vector<std::pair<std::string, bool>> texts = {
        {"2024-03-15 12:00:00", true},  {"2024-02-29 23:59:59", true},
        {"2023-02-29 10:00:00", false}, {"2024-04-31 10:00:00", false},
        {"2024-03-15 24:00:00", false}, {"2024-03-15 12:00", false},
        {"15/03/2024 12:00:00", false}, {"", false},
        {"2024-13-01 00:00:00", false}};
    for (const auto& [text, valid] : texts) {
        const auto parsed = ParseLocalDateTime(text);
        EXPECT_EQ(parsed.has_value(), valid) << text;
        if (parsed) {
            EXPECT_EQ(LocalDateTimeText(*parsed), text);
        }
    }
    EXPECT_EQ(IsoWeekDay(*ParseLocalDateTime("2024-03-15 12:00:00")), 5);  // a Friday
    EXPECT_EQ(IsoWeekDay(*ParseLocalDateTime("2024-03-17 12:00:00")), 7);
}

TEST(LocalDateTime, DaysMoveOverMonthsYearsAndLeapDays) {
    const platform::LocalTime t = *ParseLocalDateTime("2024-03-15 12:34:56");
    EXPECT_EQ(LocalDateTimeText(AddDays(t, -1000)), "2021-06-19 12:34:56");
    EXPECT_EQ(LocalDateTimeText(AddDays(t, -15)), "2024-02-29 12:34:56");
    EXPECT_EQ(LocalDateTimeText(AddDays(t, 292)), "2025-01-01 12:34:56");
    EXPECT_EQ(IsoWeekDay(AddDays(t, 7)), 5);
    EXPECT_EQ(AddDays(t, -1000).WeekDay, 6);  // 2021-06-19 was a Saturday
    EXPECT_TRUE(SameMinute(t, *ParseLocalDateTime("2024-03-15 12:34:01")));
    EXPECT_FALSE(SameMinute(t, AddDays(t, 7)));
    EXPECT_FALSE(SameHour(t, AddDays(t, 1)));
    EXPECT_TRUE(SameDay(t, *ParseLocalDateTime("2024-03-15 00:00:00")));
}

}  // namespace
}  // namespace tamix
