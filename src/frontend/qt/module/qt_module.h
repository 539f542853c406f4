#pragma once
#include <cstddef>
#include <string>

#include "base/version.h"
#include "platform/platform.h"

namespace tamix {

// The Qt window is a module of its own (tamix-launcher-qt.so), loaded only when the window is used,
// so that console mode never maps Qt. The module holds its own copy of the launcher's logic; only the
// platform built by main() crosses, behind these two C entry points.
inline constexpr char kQtModuleFileName[] = "tamix-launcher-qt.so";
inline constexpr char kQtModuleStampSymbol[] = "tamix_qt_module_stamp";
inline constexpr char kQtModuleRunSymbol[] = "tamix_qt_module_run";

// Raise when what crosses (the call below, platform::Platform, the interfaces it points to) changes.
inline constexpr int kQtModuleInterface = 2;

struct QtModuleCall {
    int argc = 0;
    char** argv = nullptr;
    platform::Platform* platform = nullptr;
    const char* appFolder = "";
};

// What the launcher and the module must agree on before anything crosses: a module of another build
// would read the platform with another layout.
inline std::string QtModuleStamp() {
    return "tamix-launcher " + std::to_string(base::kVersionMajor) + "." +
           std::to_string(base::kVersionMinor) + "." + std::to_string(base::kVersionPatch) +
           " window interface " + std::to_string(kQtModuleInterface) + "/" +
           std::to_string(sizeof(platform::Platform)) + "/" + std::to_string(sizeof(QtModuleCall));
}

extern "C" {
using QtModuleStampFunction = const char* (*)();
using QtModuleRunFunction = int (*)(const QtModuleCall*);
}

}  // namespace tamix
