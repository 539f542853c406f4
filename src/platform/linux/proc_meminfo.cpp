/*
 * Turns the kernel's memory table into byte counts. ProcMeminfo::Read loads the file and hands its
 * text to ParseMeminfo, which tries FieldValue on each line for the wanted names and converts the
 * figures through KiB once all lines are read. Nothing is cached, and a file that cannot be read
 * gives default figures.
 */
#include "platform/linux/proc_meminfo.h"

#include <charconv>
#include <optional>

#include "base/files.h"

namespace platform {

namespace {

// The kB figure of the line "Name:   1234 kB", or nullopt when the line is not that field.
std::optional<uint64_t> FieldValue(std::string_view line, std::string_view name) {
    // The size test comes first so that the index of the colon is in range. The colon makes the
    // match exact: "MemFreeX: 5" is not MemFree.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') {
        return std::nullopt;
    }
    std::string_view rest = line.substr(name.size() + 1);
    size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    rest.remove_prefix(start);
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc() || end == rest.data()) {
        return std::nullopt;
    }
    return value;
}

uint64_t KiB(uint64_t kb) {
    constexpr uint64_t kMax = UINT64_MAX / 1024;
    // A figure whose product would wrap is held at the maximum; 2 kB gives 2048.
    return kb > kMax ? UINT64_MAX : kb * 1024;
}

}  // namespace

MemoryFigures ParseMeminfo(std::string_view text) {
    // Optionals tell an absent MemAvailable, which needs the fallback sum, from one that is really
    // 0.
    std::optional<uint64_t> total, available, free, buffers, cached, swapTotal, swapFree;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        std::string_view line = text.substr(pos, eol == std::string_view::npos ? text.npos : eol - pos);
        // A last line without a newline moves pos to the end, which stops the loop.
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        struct Want {
            std::string_view name;
            std::optional<uint64_t>* slot;
        };
        for (Want w : {Want{"MemTotal", &total}, Want{"MemAvailable", &available}, Want{"MemFree", &free},
                       Want{"Buffers", &buffers}, Want{"Cached", &cached}, Want{"SwapTotal", &swapTotal},
                       Want{"SwapFree", &swapFree}}) {
            if (auto v = FieldValue(line, w.name)) {
                *w.slot = v;
                break;
            }
        }
    }
    MemoryFigures figures;
    figures.TotalPhys = KiB(total.value_or(0));
    figures.AvailPhys = available
                            ? KiB(*available)
                            : KiB(free.value_or(0)) + KiB(buffers.value_or(0)) + KiB(cached.value_or(0));
    figures.TotalSwap = KiB(swapTotal.value_or(0));
    figures.AvailSwap = KiB(swapFree.value_or(0));
    return figures;
}

ProcMeminfo::ProcMeminfo(std::string path) : path_(std::move(path)) {}

MemoryFigures ProcMeminfo::Read() {
    std::string text;
    if (!base::ReadWholeFile(path_, text)) {
        return {};
    }
    return ParseMeminfo(text);
}

std::unique_ptr<MemoryStatus> MakeLinuxMemoryStatus() {
    return std::make_unique<ProcMeminfo>();
}

}  // namespace platform
