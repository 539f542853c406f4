#include "base/local_time.h"

#include <chrono>
#include <ctime>

namespace base {

LocalTime LocalTimeNow() {
    return LocalTimeAt(std::int64_t{std::time(nullptr)});
}

LocalTime AddSeconds(const LocalTime& time, std::int64_t seconds) {
    using namespace std::chrono;
    // Month first, so that a 13th month is January of the next year; then a day past the month's end
    // counts on into the next one, as sys_days does for any day of a valid month.
    const year_month month = year(time.Year) / January + months(time.Month - 1);
    const sys_days day = sys_days(month / 1) + days(time.Day - 1);
    const sys_seconds moved =
        day + hours(time.Hour) + minutes(time.Minute) + std::chrono::seconds(time.Second + seconds);
    const sys_days movedDay = floor<days>(moved);
    const year_month_day date(movedDay);
    const hh_mm_ss clock(moved - movedDay);
    LocalTime result;
    result.Year = static_cast<int>(date.year());
    result.Month = static_cast<int>(static_cast<unsigned>(date.month()));
    result.Day = static_cast<int>(static_cast<unsigned>(date.day()));
    result.Hour = static_cast<int>(clock.hours().count());
    result.Minute = static_cast<int>(clock.minutes().count());
    result.Second = static_cast<int>(clock.seconds().count());
    result.WeekDay = static_cast<int>(weekday(movedDay).c_encoding());
    return result;
}

}  // namespace base
