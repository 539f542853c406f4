#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The capture file of a server's console output: ServerRoot + exe name + ".console.log".
std::string ConsoleCaptureFile(const std::string& serverRoot, const std::string& exeName);

// The last maxLines lines of a capture file as a terminal would show them: servers redraw progress
// lines with a bare CR, so only the text after a line's last CR is kept. Empty when unreadable.
// Reads at most the file's last maxBytes bytes.
std::vector<std::string> ReadConsoleTail(const std::string& captureFile, std::size_t maxLines,
                                         std::size_t maxBytes = 256 * 1024);

}  // namespace platform
