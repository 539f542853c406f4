/*
 * Turns byte counts from the memory status into megabytes, a free percentage and a caption. Each
 * public method of the gauge takes its own reading and hands it to helpers that do the arithmetic,
 * so figures from two separate calls can differ. Amounts are rounded to hundredths before they are
 * added or divided.
 */
#include "shell/memory_gauge.h"

#include <cmath>

#include "core/number_text.h"
#include "platform/memory_status.h"

namespace tamix {

namespace {

// A null status gives zeroed figures, so the gauge then reports 0 instead of failing.
platform::MemoryFigures ReadFigures(platform::MemoryStatus* status) {
    return status ? status->Read() : platform::MemoryFigures{};
}

double MB(uint64_t bytes) {
    return ToMegabytes(static_cast<double>(bytes));
}

// The derived figures work on one reading, so a tick reads the status once and its numbers agree.
double FreeMB(const platform::MemoryFigures& figures) {
    const double swap = MB(figures.AvailSwap);
    return MB(figures.AvailPhys) + (swap < 0 ? 0 : swap);
}

double TotalMB(const platform::MemoryFigures& figures) {
    return MB(figures.TotalPhys) + MB(figures.TotalSwap);
}

double Percent(const platform::MemoryFigures& figures) {
    const double total = TotalMB(figures);
    // An unreadable status would divide by zero; show 0% rather than a meaningless figure.
    if (total <= 0) {
        return 0;
    }
    // With 1000 MB free of 4096 MB the ratio is 24.41%, which becomes 24.
    return std::round(FreeMB(figures) / total * 100.0);
}

}  // namespace

double ToMegabytes(double bytes) {
    return std::round(bytes / 1024.0 / 1024.0 * 100.0) / 100.0;
}

double MemoryGauge::AvailPhysMB() {
    return MB(ReadFigures(status_).AvailPhys);
}
double MemoryGauge::TotalPhysMB() {
    return MB(ReadFigures(status_).TotalPhys);
}
double MemoryGauge::AvailPageFileMB() {
    return MB(ReadFigures(status_).AvailSwap);
}
double MemoryGauge::TotalPageFileMB() {
    return MB(ReadFigures(status_).TotalSwap);
}

double MemoryGauge::FreeMemoryMB() {
    return FreeMB(ReadFigures(status_));
}

double MemoryGauge::TotalMemoryMB() {
    return TotalMB(ReadFigures(status_));
}

double MemoryGauge::FreePercent() {
    return Percent(ReadFigures(status_));
}

std::string MemoryGauge::Caption() {
    const platform::MemoryFigures figures = ReadFigures(status_);
    return NumberText(Percent(figures)) + "%" + " (" + NumberText(FreeMB(figures)) + " MB)";
}

}  // namespace tamix
