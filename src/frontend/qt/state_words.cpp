#include "frontend/qt/state_words.h"

#include "shell/status_light.h"

namespace tamix {

const char* StateWordText(ServerStateWord word) {
    switch (word) {
        case ServerStateWord::Stopped:
            return "Stopped";
        case ServerStateWord::Starting:
            return "Starting";
        case ServerStateWord::Running:
            return "Running";
        case ServerStateWord::Frozen:
            return "Frozen";
        case ServerStateWord::Alarm:
            return "Alarm";
    }
    return "Stopped";
}

ServerStateWord DeriveStateWord(const std::string& startCaption, controls::Color lamp) {
    const bool held = startCaption == "Stop";
    if (lamp == SemColor(static_cast<int>(ComponentStatus::Alarm))) {
        return ServerStateWord::Alarm;
    }
    if (!held) {
        return ServerStateWord::Stopped;
    }
    if (lamp == SemColor(static_cast<int>(ComponentStatus::Running))) {
        return ServerStateWord::Running;
    }
    return ServerStateWord::Starting;
}

}  // namespace tamix
