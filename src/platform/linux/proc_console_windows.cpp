#include "platform/linux/proc_console_windows.h"

#include "platform/linux/proc_files.h"

namespace platform {

uint32_t ProcConsoleWindows::FindProcessWindow(uint32_t pid) {
    if (pid == 0) {
        return 0;
    }
    const auto stat = procfs::ReadStat(pid);
    if (!stat || procfs::IsGone(stat->State)) {
        return 0;
    }
    return pid;
}

bool ProcConsoleWindows::ShowWindow(uint32_t window, bool hide) {
    if (window == 0) {
        return false;
    }
    const bool wasShown = shown_.count(window) > 0;
    if (hide) {
        shown_.erase(window);
        if (viewer_) {
            viewer_->Hide(window);
        }
        return wasShown;
    }
    // A window of a process that has ended is gone; showing it does nothing.
    if (FindProcessWindow(window) == 0) {
        shown_.erase(window);
        return wasShown;
    }
    shown_.insert(window);
    if (viewer_) {
        const std::string exe = procfs::ReadExeLink(window);
        viewer_->Show(window, exe.empty() ? std::string() : exe + ".console.log", procfs::BaseName(exe));
    }
    return wasShown;
}

}  // namespace platform
