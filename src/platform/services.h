#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/console_windows.h"
#include "platform/dialogs.h"
#include "platform/event_log.h"
#include "platform/instance_lock.h"
#include "platform/memory_status.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/tray.h"

namespace platform {

class Network;
class Processes;

// The services as the launcher's subsystems use them: every one there, so none checks for null.
// Made once from a Platform; what it leaves empty is one of the null objects below.
struct Services {
    Processes& processes;
    ConsoleWindows& consoles;
    Network& network;
    Registry& registry;
    Autostart& autostart;
    Clock& clock;
    EventLog& eventLog;
    MemoryStatus& memory;
    Dialogs& dialogs;
    Tray& tray;
    InstanceLock& instanceLock;
    std::string windowModule;  // "" when there is none
};

// No one to ask: every question gets its default button.
class NoDialogs : public Dialogs {
  public:
    MsgAnswer MsgBox(const std::string&, MsgIcon, MsgButtons buttons, int defaultButton,
                     const std::string&) override {
        switch (buttons) {
            case MsgButtons::Ok:
                return MsgAnswer::Ok;
            case MsgButtons::OkCancel:
                return defaultButton == 1 ? MsgAnswer::Cancel : MsgAnswer::Ok;
            case MsgButtons::YesNo:
                return defaultButton == 1 ? MsgAnswer::No : MsgAnswer::Yes;
            case MsgButtons::YesNoCancel:
                return defaultButton == 2   ? MsgAnswer::Cancel
                       : defaultButton == 1 ? MsgAnswer::No
                                            : MsgAnswer::Yes;
        }
        return MsgAnswer::Cancel;
    }
    std::string OpenFile(const std::string&, const std::string&, const std::string&) override { return ""; }
};

// A desktop without a notification area.
class NoTray : public Tray {
  public:
    bool Available() override { return false; }
    void SetListener(TrayListener*) override {}
    bool Add(const TrayIconData&) override { return false; }
    bool Modify(const TrayIconData&) override { return false; }
    bool Delete() override { return false; }
    void SetForeground() override {}
    void PopupMenu(const std::vector<TrayMenuEntry>&, int) override {}
};

class NoAutostart : public Autostart {
  public:
    bool Write(std::string_view, std::string_view, std::string_view) override { return false; }
    void Delete(std::string_view, std::string_view, std::string_view) override {}
};

class NoEventLog : public EventLog {
  public:
    void Write(const std::string&) override {}
};

// Nothing stored: every read gives its default.
class NoRegistry : public Registry {
  public:
    std::optional<std::string> ReadString(std::string_view, std::string_view) override {
        return std::nullopt;
    }
    bool WriteString(std::string_view, std::string_view, std::string_view) override { return false; }
    void DeleteValue(std::string_view, std::string_view) override {}
};

class NoClock : public Clock {
  public:
    LocalTime Now() override { return {}; }
    int64_t TickMs() override { return 0; }
};

// Nobody else to keep out: the lock is always had.
class NoInstanceLock : public InstanceLock {
  public:
    InstanceLockResult Acquire(std::string_view, std::string_view) override {
        InstanceLockResult held;
        held.Held = true;
        return held;
    }
};

class NoMemoryStatus : public MemoryStatus {
  public:
    MemoryFigures Read() override { return {}; }
};

// The null objects a Services falls back on; they live as long as the Services made with them.
struct NullServices {
    NoDialogs dialogs;
    NoTray tray;
    NoAutostart autostart;
    NoEventLog eventLog;
    NoRegistry registry;
    NoClock clock;
    NoMemoryStatus memory;
    NoInstanceLock instanceLock;
};

// Processes, consoles and network have no stand-in: without them nothing could be supervised.
// Throws std::invalid_argument when one is missing.
Services ResolveServices(const Platform& platform, NullServices& nulls);

}  // namespace platform
