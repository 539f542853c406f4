/*
 * Supplies the log texts, timer names and default timeout that the supervision code looks up by
 * component number, so that one routine can serve three servers.
 */
#pragma once

namespace tamix {

// The fixed texts and timer names of one component, indexed by the component number.
struct ComponentTexts {
    const char* serverName;  // for lines this program adds
    const char* started;
    const char* underControl;
    const char* stopped;
    // Put together with priorityEnd around the item text, as in "Login Server running with " +
    // item + " priority.", so the spaces at the joins belong to the texts.
    const char* priorityLine;  // followed by the item text
    const char* priorityEnd;
    const char* crashed;
    const char* listening;
    const char* freeze;
    const char* recovered;
    const char* shuttingDown;
    // CountdownTick appends the current time and shows the result in lblErr.
    const char* errPrefix;
    const char* delayTimer;
    const char* probeTimer;
    const char* countdownTimer;
    const char* watchdogTimer;
    int defaultTimeout;  // seconds
};

// Rows must stay in Login, Char, Map order because the component number is the index. Values are
// matched to the fields by position, so a new field needs a value at the same place in each row.
inline constexpr ComponentTexts kComponentTexts[3] = {
    {"Login Server", "Login Server Started! [", "Login Server under control! [", "Login Server Stopped!",
     "Login Server running with ", " priority.", "Login Server crashed, restarting...",
     "Listening Login Server", "Login server freeze!... waiting...", "Login server is back!",
     "Shuting down Login...", "Login: ", "PrepL", "TTL", "TLogin", "LCtrl", 20},
    {"Char Server", "Char Server Started [", "Char Server under control [", "Char Server Stopped!",
     "Char Server running with ", " priority", "Char Server crashed, restarting...", "Listening Char Server",
     "Char server freeze!... waiting...", "Char server is back!", "Shuting down Char...", "Char: ", "PrepC",
     "TTC", "TChar", "CCtrl", 300},
    {"Map Server", "Map Server Started [", "Map Server under control [", "Map Server Stopped!",
     "Map Server running with ", " priority", "Map Server crashed, restarting...", "Listening Map Server",
     "Map server is freeze!... waiting...", "Map server is back!", "Shuting down Map...", "Map: ", "PrepM",
     "TTM", "TMap", "MCtrl", 60},
};

}  // namespace tamix
