#include <windows.h>

#include <mutex>

#include "base/system_log.h"
#include "platform/win32/system/wide_text.h"

namespace base {

// The Application event log under the source "tamix-launcher"; without a registered source the viewer
// still shows the text. Where the log cannot be opened, a debugger's output gets the line.
void WriteSystemLog(const std::string& line) {
    static std::once_flag opened;
    static HANDLE source = nullptr;
    std::call_once(opened, [] { source = ::RegisterEventSourceW(nullptr, L"tamix-launcher"); });
    const std::wstring text = Widen(line);
    const wchar_t* strings[] = {text.c_str()};
    if (source == nullptr ||
        !::ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr)) {
        ::OutputDebugStringW((L"tamix-launcher: " + text + L"\n").c_str());
    }
}

}  // namespace base
