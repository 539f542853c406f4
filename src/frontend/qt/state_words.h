#pragma once
#include <string>

#include "controls/color.h"

namespace tamix {

// The word shown beside a server's lamp, so that its state does not hang on colour alone.
enum class ServerStateWord { Stopped, Starting, Running, Frozen, Alarm };

const char* StateWordText(ServerStateWord word);

// Derived from what the window shows: whether the server is held (its Start button says "Stop") and
// its lamp colour. A held server whose lamp is not lit yet is starting; a frozen one cannot be told
// from a crashed one this way, both show Alarm.
ServerStateWord DeriveStateWord(const std::string& startCaption, controls::Color lamp);

}  // namespace tamix
