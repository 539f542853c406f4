#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/component.h"

namespace tamix {

// What the metrics tell of one server.
struct ServerFigures {
    std::string server;  // "login"
    std::string state;   // its status word
    bool up = false;     // a process is held and answering (Running)
    uint32_t pid = 0;
    double startTime = 0;  // seconds since the epoch of the held process's start, 0 when none
    uint64_t restarts = 0;
    uint64_t freezeKills = 0;
    uint64_t crashLoopWaits = 0;
    double lastCrashTime = 0;  // 0: none this run
};

// The status words the state gauge has a sample for, each server one of them at 1.
inline constexpr const char* kStateWords[] = {"Stopped", "Starting", "Started",  "Running",
                                              "Frozen",  "Alarm",    "Stopping", "Waiting to retry"};

// The OpenMetrics text: per server the state as a labelled gauge, up, pid, start time, restarts,
// freeze kills, crash-loop waits and last crash time; the launcher's uptime and version; "# EOF".
std::string OpenMetricsText(const std::vector<ServerFigures>& servers, double uptimeSeconds,
                            const std::string& version, const std::string& installation);

}  // namespace tamix
