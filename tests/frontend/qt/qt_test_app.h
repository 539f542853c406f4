#pragma once
#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "support/temp_folder.h"

namespace tamix::testing {

// The one QApplication of a GUI test program, on the offscreen platform unless a test runs this
// program under a real X server on purpose (TAMIX_GUI_ON_X set).
inline QApplication& QtTestApp() {
    static QApplication* app = [] {
        if (!std::getenv("TAMIX_GUI_ON_X")) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        // Qt must never read or write the user's own settings; its folder goes at the program's end.
        static const TempFolder config("tamix-gui-test-config");
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        // Without one Qt makes a runtime folder of its own in the temporary folder and leaves it.
        static const TempFolder runtime("tamix-gui-test-run");  // owner only, as Qt wants it
        if (!std::getenv("XDG_RUNTIME_DIR")) {
            ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        }
        static int argc = 1;
        static char name[] = "tamix-gui-tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace tamix::testing
