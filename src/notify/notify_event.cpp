#include "notify/notify_event.h"

#include <algorithm>
#include <cctype>

#include "control/control_protocol.h"
#include "core/server_descriptor.h"

namespace tamix {

namespace {

struct KindName {
    NotifyKind kind;
    const char* word;
};
constexpr KindName kKindNames[] = {
    {NotifyKind::Crash, "crash"},
    {NotifyKind::FreezeKill, "freeze-kill"},
    {NotifyKind::CrashLoop, "crash-loop"},
    {NotifyKind::BackToRunning, "running"},
    {NotifyKind::UpgradeDone, "upgrade-done"},
    {NotifyKind::UpgradeFailed, "upgrade-failed"},
    {NotifyKind::RandomizeDone, "randomize-done"},
    {NotifyKind::Test, "test"},
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A path segment that is a plain word ("api", "webhooks"): short lowercase letters. The last segment
// is never one, as that is where the services put the token.
bool PlainWord(std::string_view segment) {
    return !segment.empty() && segment.size() <= 12 &&
           std::all_of(segment.begin(), segment.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The secret parts of a URL: a user's password, path segments that are not plain words, the query.
std::vector<std::string> SecretParts(std::string_view url, std::string& masked) {
    std::vector<std::string> secrets;
    const size_t scheme = url.find("://");
    const size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    masked = std::string(url.substr(0, hostStart));
    const size_t pathStart = std::min(url.find_first_of("/?#", hostStart), url.size());
    std::string_view authority = url.substr(hostStart, pathStart - hostStart);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        secrets.emplace_back(authority.substr(0, at));
        masked += "***@";
        authority.remove_prefix(at + 1);
    }
    masked += authority;
    std::string_view rest = url.substr(pathStart);
    const size_t queryStart = std::min(rest.find_first_of("?#"), rest.size());
    std::string_view path = rest.substr(0, queryStart);
    while (!path.empty()) {
        path.remove_prefix(1);  // the "/"
        const size_t end = std::min(path.find('/'), path.size());
        const std::string_view segment = path.substr(0, end);
        const bool last = end == path.size();
        if (segment.empty() || (PlainWord(segment) && !last)) {
            masked += "/" + std::string(segment);
        } else {
            masked += "/***";
            secrets.emplace_back(segment);
        }
        path.remove_prefix(end);
    }
    if (queryStart < rest.size()) {
        masked += std::string(1, rest[queryStart]) + "***";
        secrets.emplace_back(rest.substr(queryStart + 1));
    }
    return secrets;
}

}  // namespace

const char* NotifyKindWord(NotifyKind kind) {
    for (const KindName& name : kKindNames) {
        if (name.kind == kind) {
            return name.word;
        }
    }
    return "test";
}

std::optional<NotifyKind> NotifyKindOfWord(std::string_view word) {
    for (const KindName& name : kKindNames) {
        if (word == name.word) {
            return name.kind;
        }
    }
    return std::nullopt;
}

std::string EventTextLine(const LauncherEvent& event) {
    std::string line =
        event.time + " " + (event.server.empty() ? "launcher" : event.server) + " " + event.event;
    if (!event.state.empty()) {
        line += " [" + event.state + "]";
    }
    if (event.pid != 0) {
        line += " pid " + std::to_string(event.pid);
    }
    line += ": ";
    // One line each: a line end inside the text (a server's console line quoted) is shown as \n.
    for (const char c : event.text) {
        line += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    }
    line += "\n";
    return line;
}

std::string EventJsonLine(const LauncherEvent& event) {
    using control::JsonQuote;
    return "{\"time\":" + JsonQuote(event.time) + ",\"server\":" + JsonQuote(event.server) +
           ",\"event\":" + JsonQuote(event.event) + ",\"state\":" + JsonQuote(event.state) +
           ",\"pid\":" + std::to_string(event.pid) + ",\"text\":" + JsonQuote(event.text) + "}\n";
}

LogEntryMeaning MeaningOfLogEntry(std::string_view text) {
    LogEntryMeaning meaning;
    meaning.event = "log";
    if (StartsWith(text, "Upgrade complete!")) {
        meaning.event = "upgrade-done";
        return meaning;
    }
    if (StartsWith(text, "Upgrade Error") || StartsWith(text, "Update Error") ||
        StartsWith(text, "Error, some server component have not changes! - Upgrade stopped")) {
        meaning.event = "upgrade-failed";
        return meaning;
    }
    if (StartsWith(text, "Randomize was succesfull")) {
        meaning.event = "randomize-done";
        return meaning;
    }
    for (const ServerDescriptor& server : kServers) {
        const std::pair<const char*, const char*> texts[] = {
            {server.crashed, "crash"},  {server.freeze, "freeze"},     {server.shuttingDown, "freeze-kill"},
            {server.recovered, "back"}, {server.started, "start"},     {server.underControl, "start"},
            {server.stopped, "stop"},   {server.listening, "running"},
        };
        for (const auto& [prefix, word] : texts) {
            if (StartsWith(text, prefix)) {
                meaning.server = server.word;
                meaning.event = word;
                return meaning;
            }
        }
    }
    // Any other line about one server: its name as a word of its own, the first one named.
    size_t first = std::string_view::npos;
    for (const ServerDescriptor& server : kServers) {
        const std::string_view name = server.prefix;
        for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
            const bool before = at == 0 || std::isalpha(static_cast<unsigned char>(text[at - 1])) == 0;
            const size_t after = at + name.size();
            const bool behind =
                after >= text.size() || std::isalpha(static_cast<unsigned char>(text[after])) == 0;
            if (before && behind) {
                if (at < first) {
                    first = at;
                    meaning.server = server.word;
                }
                break;
            }
        }
    }
    return meaning;
}

std::string MaskedUrl(std::string_view url) {
    std::string masked;
    SecretParts(url, masked);
    return masked;
}

std::string MaskSecrets(std::string text, std::string_view url) {
    std::string masked;
    std::vector<std::string> secrets = SecretParts(url, masked);
    // The whole URL first, so its masked form stands where it stood.
    if (!url.empty()) {
        for (size_t at = text.find(url); at != std::string::npos; at = text.find(url, at + masked.size())) {
            text.replace(at, url.size(), masked);
        }
    }
    for (const std::string& secret : secrets) {
        if (secret.size() < 3) {
            continue;  // too short to be a secret, and it would mask innocent text
        }
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

bool SplitCommandWords(std::string_view text, std::vector<std::string>& words) {
    words.clear();
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return !quoted;
}

}  // namespace tamix
