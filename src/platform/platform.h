#pragma once

namespace platform {

class Processes;
class ConsoleWindows;
class Registry;
class Autostart;
class Clock;
class EventLog;
class MemoryStatus;
class Dialogs;
class Network;
class Tray;
class TerminationSignals;
class InstanceLock;
class WebPoster;
class CommandRunner;
class ServiceManager;
class Journal;

// The operating-system services the launcher uses. The front end fills in the ones it owns
// (dialogs, tray); tests fill in fakes. Pointers are never owned here.
struct Platform {
    Processes* processes = nullptr;
    ConsoleWindows* consoles = nullptr;
    Registry* registry = nullptr;
    Autostart* autostart = nullptr;
    Clock* clock = nullptr;
    EventLog* eventLog = nullptr;
    MemoryStatus* memory = nullptr;
    Dialogs* dialogs = nullptr;
    Network* network = nullptr;
    Tray* tray = nullptr;
    TerminationSignals* terminationSignals = nullptr;  // made by main() before anything runs
    InstanceLock* instanceLock = nullptr;
    // The notifications' channels (notify_channels.h); nullptr where the system has none.
    WebPoster* webPoster = nullptr;
    CommandRunner* commandRunner = nullptr;
    ServiceManager* serviceManager = nullptr;
    Journal* journal = nullptr;
    // The file name of the launcher's window module (main() knows it): one of the launcher's own
    // files, never a server to start.
    const char* windowModule = "";
};

}  // namespace platform
