#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "notify/notify_event.h"

// Helpers the notifier's files share.
namespace tamix::notify_words {

inline std::string EventsText(const std::vector<NotifyKind>& events) {
    std::string text;
    for (const NotifyKind kind : events) {
        text += (text.empty() ? "" : ",") + std::string(NotifyKindWord(kind));
    }
    return text.empty() ? "none" : text;
}

// "all", "none" or words separated by commas or blanks; false on a word it does not know.
inline bool ParseEvents(std::string_view text, std::vector<NotifyKind>& events, std::string& bad) {
    events.clear();
    std::string word;
    std::vector<std::string> words;
    for (const char c : std::string(text) + ",") {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    for (const std::string& w : words) {
        if (w == "all") {
            events.assign(std::begin(kNotifyKinds), std::end(kNotifyKinds));
        } else if (w == "none") {
            events.clear();
        } else if (const auto kind = NotifyKindOfWord(w); kind && *kind != NotifyKind::Test) {
            if (std::find(events.begin(), events.end(), *kind) == events.end()) {
                events.push_back(*kind);
            }
        } else {
            bad = w;
            return false;
        }
    }
    return true;
}

inline std::pair<std::string, std::string_view> Split(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {"", ""};
    }
    text.remove_prefix(start);
    const size_t end = std::min(text.find_first_of(" \t"), text.size());
    std::string_view rest = text.substr(end);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    return {std::string(text.substr(0, end)), rest};
}

}  // namespace tamix::notify_words
