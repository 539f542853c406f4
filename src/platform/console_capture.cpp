#include "platform/console_capture.h"

#include <fstream>

namespace platform {
namespace {

// A bare CR returns to the first column and the next text overwrites what was there.
std::string Overlay(const std::string& line) {
    if (line.find('\r') == std::string::npos) {
        return line;
    }
    std::string shown;
    std::size_t column = 0;
    for (char c : line) {
        if (c == '\r') {
            column = 0;
            continue;
        }
        if (column < shown.size()) {
            shown[column] = c;
        } else {
            shown.push_back(c);
        }
        ++column;
    }
    return shown;
}

}  // namespace

std::string ConsoleCaptureFile(const std::string& serverRoot, const std::string& exeName) {
    return serverRoot + exeName + ".console.log";
}

std::vector<std::string> ReadConsoleTail(const std::string& captureFile, std::size_t maxLines,
                                         std::size_t maxBytes) {
    std::vector<std::string> lines;
    if (maxLines == 0) {
        return lines;
    }
    std::ifstream in(captureFile, std::ios::binary | std::ios::ate);
    if (!in) {
        return lines;
    }
    const std::streamoff size = in.tellg();
    std::streamoff start = size > static_cast<std::streamoff>(maxBytes) ? size - maxBytes : 0;
    in.seekg(start);
    std::string data(static_cast<std::size_t>(size - start), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
    if (start > 0) {
        // The first line was cut by the byte limit.
        const auto nl = data.find('\n');
        data.erase(0, nl == std::string::npos ? data.size() : nl + 1);
    }

    std::size_t pos = 0;
    while (pos < data.size()) {
        auto nl = data.find('\n', pos);
        const bool last = nl == std::string::npos;
        if (last) {
            nl = data.size();
        }
        std::string line = data.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // a CR LF line end
        }
        lines.push_back(Overlay(line));
        pos = nl + 1;
    }
    if (lines.size() > maxLines) {
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(maxLines));
    }
    return lines;
}

}  // namespace platform
