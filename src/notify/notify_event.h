#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamix {

// What the operator can be told of.
enum class NotifyKind {
    Crash,          // a server ended by itself
    FreezeKill,     // a frozen server is being killed
    CrashLoop,      // it kept ending soon after its start: waiting to retry
    BackToRunning,  // running again after a crash, a freeze or a wait
    UpgradeDone,
    UpgradeFailed,
    RandomizeDone,
    Test,  // `notify test`
};
inline constexpr NotifyKind kNotifyKinds[] = {
    NotifyKind::Crash,       NotifyKind::FreezeKill,    NotifyKind::CrashLoop,     NotifyKind::BackToRunning,
    NotifyKind::UpgradeDone, NotifyKind::UpgradeFailed, NotifyKind::RandomizeDone,
};

// "crash", "freeze-kill", "crash-loop", "running", "upgrade-done", "upgrade-failed", "randomize-done",
// "test": the words of `notify events`, the EVENT field and the webhook's "event".
const char* NotifyKindWord(NotifyKind kind);
std::optional<NotifyKind> NotifyKindOfWord(std::string_view word);

// One thing that happened, as the stream, the journal and the channels tell it.
struct LauncherEvent {
    std::string time;    // local, "YYYY-MM-DDTHH:MM:SS"
    std::string server;  // "login", "char", "map"; "" for the launcher itself
    std::string event;   // "log", "state", or a NotifyKindWord
    std::string state;   // the server's status word, "" when none
    uint32_t pid = 0;
    std::string text;
};

// One line of `ctl events`, with its line end: "TIME SERVER EVENT [STATE] [pid N]: TEXT", and the
// JSON form {"time":...,"server":...,"event":...,"state":...,"pid":N,"text":...}.
std::string EventTextLine(const LauncherEvent& event);
std::string EventJsonLine(const LauncherEvent& event);

// What a status-log entry's text tells: the server it is about ("" when none) and its event word
// ("crash", "freeze", "freeze-kill", "back", "start", "stop", "running", "upgrade-done",
// "upgrade-failed", "randomize-done", else "log").
struct LogEntryMeaning {
    std::string server;
    std::string event;
};
LogEntryMeaning MeaningOfLogEntry(std::string_view text);

// A URL as it may be shown and logged: scheme and host kept; a user and password, the last path
// segment, every one that is not a short lowercase word, and the query replaced by "***".
std::string MaskedUrl(std::string_view url);
// text with every secret part of url (as MaskedUrl hides them) replaced by "***".
std::string MaskSecrets(std::string text, std::string_view url);

// Words split at blanks; "..." keeps blanks inside one word. false when a quote is not closed.
bool SplitCommandWords(std::string_view text, std::vector<std::string>& words);

}  // namespace tamix
