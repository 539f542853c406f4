#pragma once
#include <array>

#include "core/component.h"

namespace tamix {

// Everything fixed about one of the three servers: its names, texts, defaults, timers and the keys
// that name it in the configuration files and the settings. Nothing else repeats these.
struct ServerDescriptor {
    // Names.
    const char* prefix;      // "Login": settings names ("LoginExe"), console status lines
    const char* word;        // "login": console commands
    const char* serverName;  // "Login Server": its frame, lines this program adds
    const char* defaultExe;  // preselected executable
    // Controls.
    const char* exeTip;
    const char* startTip;
    const char* timeoutTip;
    const char* showCaption;  // opt_ShowWin(i)
    const char* lampCaption;  // beside Sem(i)
    // Log texts.
    const char* started;
    const char* underControl;
    const char* stopped;
    const char* priorityLine;  // followed by the item text
    const char* priorityEnd;
    const char* crashed;
    const char* listening;
    const char* freeze;
    const char* recovered;
    const char* shuttingDown;
    const char* errPrefix;     // lblErr's caption before the date-time
    const char* addressLine;   // "Login Server: " host:port at start-up
    const char* intervalLine;  // "Login Check Interval: " when not 10 s
    // Timers: delay before the first probe, probe, freeze countdown, crash watchdog.
    const char* delayTimer;
    int delayMs;
    const char* probeTimer;
    const char* countdownTimer;
    const char* watchdogTimer;
    // The probe's outcome checks, the stop's wait, a crash loop's restart.
    const char* probeWaitTimer;
    const char* stopWaitTimer;
    const char* retryTimer;
    // Defaults.
    int defaultTimeout;  // seconds of freeze before the kill
    const char* defaultTimeoutText;
    int defaultPriority;  // Prior(i) list index
    // Configuration: the file holding its address, and the keys.
    const char* confFile;
    const char* portKey;
    const char* ipKey;
};

inline constexpr int kProbeIntervalMs = 5000;
inline constexpr int kCountdownIntervalMs = 2000;
inline constexpr int kWatchdogIntervalMs = 5000;
inline constexpr int kStopWaitIntervalMs = 50;

inline constexpr std::array<ServerDescriptor, kComponentCount> kServers = {{
    {"Login",
     "login",
     "Login Server",
     "login-server",
     "Select your login server exe",
     "Start/Stop login server",
     "When freeze detected, how many time will wait before kill and restart login server",
     "Show Login",
     " Login",
     "Login Server Started! [",
     "Login Server under control! [",
     "Login Server Stopped!",
     "Login Server running with ",
     " priority.",
     "Login Server crashed, restarting...",
     "Listening Login Server",
     "Login server freeze!... waiting...",
     "Login server is back!",
     "Shuting down Login...",
     "Login: ",
     "Login Server: ",
     "Login Check Interval: ",
     "PrepL",
     3000,
     "TTL",
     "TLogin",
     "LCtrl",
     "PWaitL",
     "SWaitL",
     "RetryL",
     20,
     "20",
     1,
     "char_athena.conf",
     "login_port:",
     "login_ip:"},
    {"Char",
     "char",
     "Char Server",
     "char-server",
     "Seect your char server exe",
     "Start/Stop char server",
     "When freeze detected, how many time will wait before kill and restart char server",
     "Show Char",
     " Char",
     "Char Server Started [",
     "Char Server under control [",
     "Char Server Stopped!",
     "Char Server running with ",
     " priority",
     "Char Server crashed, restarting...",
     "Listening Char Server",
     "Char server freeze!... waiting...",
     "Char server is back!",
     "Shuting down Char...",
     "Char: ",
     "Char Server: ",
     "Char Check Interval: ",
     "PrepC",
     5000,
     "TTC",
     "TChar",
     "CCtrl",
     "PWaitC",
     "SWaitC",
     "RetryC",
     300,
     "300",
     2,
     "char_athena.conf",
     "char_port:",
     "char_ip:"},
    {"Map",
     "map",
     "Map Server",
     "map-server",
     "Select your map server exe",
     "Start/Stop map server",
     "When freeze detected, how many time will wait before kill and restart map server",
     "Show Map",
     " Map",
     "Map Server Started [",
     "Map Server under control [",
     "Map Server Stopped!",
     "Map Server running with ",
     " priority",
     "Map Server crashed, restarting...",
     "Listening Map Server",
     "Map server is freeze!... waiting...",
     "Map server is back!",
     "Shuting down Map...",
     "Map: ",
     "Map Server: ",
     "Map Check Interval: ",
     "PrepM",
     10000,
     "TTM",
     "TMap",
     "MCtrl",
     "PWaitM",
     "SWaitM",
     "RetryM",
     60,
     "60",
     3,
     "map_athena.conf",
     "map_port:",
     "map_ip:"},
}};

}  // namespace tamix
