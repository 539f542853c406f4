#include "platform/win32/event_log.h"

#include <windows.h>

#include "platform/win32/system/wide_text.h"

namespace platform {

namespace {
// ReportEventW refuses an inserted string of more than 31839 characters.
constexpr std::size_t kLongestString = 31839;
}  // namespace

Win32EventLog::Win32EventLog() : source_(::RegisterEventSourceW(nullptr, kSource)) {}

Win32EventLog::~Win32EventLog() {
    if (source_ != nullptr) {
        ::DeregisterEventSource(static_cast<HANDLE>(source_));
    }
}

void Win32EventLog::Write(const std::string& line) {
    if (source_ == nullptr) {
        return;
    }
    std::wstring text = base::Widen(line);
    if (text.size() > kLongestString) {
        text.resize(kLongestString);
    }
    const wchar_t* strings[] = {text.c_str()};
    ::ReportEventW(static_cast<HANDLE>(source_), EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
}

std::unique_ptr<EventLog> MakeWin32EventLog() {
    return std::make_unique<Win32EventLog>();
}

}  // namespace platform
