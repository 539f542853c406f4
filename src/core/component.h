#pragma once
#include <cstdint>
#include <string>

namespace tamix {

constexpr int kLogin = 0;
constexpr int kChar = 1;
constexpr int kMap = 2;
constexpr int kComponentCount = 3;

enum class ComponentStatus : int16_t { Running = 0, Alarm = 1, Stopped = 2 };

// Kinds of status-log entries; any other number is drawn like Extra.
enum LogKind : int32_t { Info = 0, Warning = 1, Error = 2, Extra = 3 };

// One supervised server's record, kept by its watcher. Its status (Running, Alarm, Stopped) is not
// kept: it follows from the watcher's phase.
struct Component {
    uint32_t ProcessId = 0;  // 0 = not held
    uint32_t ConsoleWindow = 0;
    int64_t FreezeStart = 0;  // whole seconds of the tick counter; 0 = no freeze being timed
    int16_t WindowShown = 0;
    // This launcher started the process held, so its capture file holds its output from its start
    // line on; false for one taken over.
    bool OutputCaptured = false;
    std::string Host = "127.0.0.1";
    int32_t Port = 0;
};

}  // namespace tamix
