// Settings values and log lines are outside input to the notifications: the webhook address's mask,
// the command's words, a log line's meaning and the stream's JSON lines take any bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "notify/notify_event.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string url(input.substr(0, nul));
    const std::string text = nul == std::string_view::npos ? "" : std::string(input.substr(nul + 1));
    (void)tamix::MaskedUrl(url);
    (void)tamix::MaskSecrets(text, url);
    std::vector<std::string> words;
    (void)tamix::SplitCommandWords(text, words);
    const tamix::LogEntryMeaning meaning = tamix::MeaningOfLogEntry(text);
    tamix::LauncherEvent event{"2027-01-03T04:10:07", meaning.server, meaning.event, "Running", 7, text};
    // One line each, whatever the text holds.
    for (const std::string& line : {tamix::EventJsonLine(event), tamix::EventTextLine(event)}) {
        if (line.empty() || line.back() != '\n' || std::count(line.begin(), line.end(), '\n') != 1) {
            __builtin_trap();
        }
    }
    return 0;
}
