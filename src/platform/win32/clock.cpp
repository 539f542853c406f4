#include "platform/win32/clock.h"

#include <windows.h>

namespace platform {

LocalTime Win32Clock::Now() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    LocalTime time;
    time.Year = now.wYear;
    time.Month = now.wMonth;
    time.Day = now.wDay;
    time.Hour = now.wHour;
    time.Minute = now.wMinute;
    time.Second = now.wSecond;
    time.WeekDay = now.wDayOfWeek;
    return time;
}

int64_t Win32Clock::TickMs() {
    return static_cast<int64_t>(::GetTickCount64());
}

std::unique_ptr<Clock> MakeWin32Clock() {
    return std::make_unique<Win32Clock>();
}

}  // namespace platform
