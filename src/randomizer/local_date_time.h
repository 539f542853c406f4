#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tamix {

// The local date-time texts the randomizer stores ("YYYY-MM-DD HH:MM:SS") and the little date
// arithmetic its windows need.

std::string LocalDateTimeText(const platform::LocalTime& t);
// nullopt unless the text is exactly that form with a real date and time.
std::optional<platform::LocalTime> ParseLocalDateTime(std::string_view text);
// The same moment moved by whole days (the weekday follows).
platform::LocalTime AddDays(const platform::LocalTime& t, int64_t days);
// Monday 1 ... Sunday 7.
int IsoWeekDay(const platform::LocalTime& t);

bool SameDay(const platform::LocalTime& a, const platform::LocalTime& b);
bool SameHour(const platform::LocalTime& a, const platform::LocalTime& b);
bool SameMinute(const platform::LocalTime& a, const platform::LocalTime& b);

}  // namespace tamix
