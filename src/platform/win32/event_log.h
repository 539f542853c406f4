#pragma once
#include <memory>
#include <string>

#include "platform/event_log.h"

namespace platform {

// The Application event log, source "Tamix Launcher". The source needs no registration to log (the
// viewer then shows the text as the event's inserted string); entries are errors, as on Linux.
class Win32EventLog : public EventLog {
  public:
    Win32EventLog();
    ~Win32EventLog() override;
    Win32EventLog(const Win32EventLog&) = delete;
    Win32EventLog& operator=(const Win32EventLog&) = delete;

    void Write(const std::string& line) override;
    // Whether the event log took the source (false: every Write is lost).
    bool Open() const { return source_ != nullptr; }

    static constexpr const wchar_t* kSource = L"Tamix Launcher";

  private:
    void* source_ = nullptr;  // the event source's HANDLE
};

std::unique_ptr<EventLog> MakeWin32EventLog();

}  // namespace platform
