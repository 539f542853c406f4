#include "shell/memory_gauge.h"

#include <cmath>

#include "core/number_text.h"
#include "platform/memory_status.h"

namespace tamix {

namespace {

platform::MemoryFigures ReadFigures(platform::MemoryStatus* status) {
    return status ? status->Read() : platform::MemoryFigures{};
}

}  // namespace

double ToMegabytes(double bytes) {
    return std::round(bytes / 1024.0 / 1024.0 * 100.0) / 100.0;
}

double MemoryGauge::AvailPhysMB() {
    return ToMegabytes(static_cast<double>(ReadFigures(status_).AvailPhys));
}
double MemoryGauge::TotalPhysMB() {
    return ToMegabytes(static_cast<double>(ReadFigures(status_).TotalPhys));
}
double MemoryGauge::AvailPageFileMB() {
    return ToMegabytes(static_cast<double>(ReadFigures(status_).AvailSwap));
}
double MemoryGauge::TotalPageFileMB() {
    return ToMegabytes(static_cast<double>(ReadFigures(status_).TotalSwap));
}

double MemoryGauge::FreeMemoryMB() {
    double swap = AvailPageFileMB();
    return AvailPhysMB() + (swap < 0 ? 0 : swap);
}

double MemoryGauge::TotalMemoryMB() {
    return TotalPhysMB() + TotalPageFileMB();
}

double MemoryGauge::FreePercent() {
    double free = FreeMemoryMB();
    double total = TotalMemoryMB();
    // An unreadable status would divide by zero; show 0% rather than a meaningless figure.
    if (total <= 0) {
        return 0;
    }
    return std::round(free / total * 100.0);
}

std::string MemoryGauge::Caption() {
    return NumberText(FreePercent()) + "%" + " (" + NumberText(FreeMemoryMB()) + " MB)";
}

}  // namespace tamix
