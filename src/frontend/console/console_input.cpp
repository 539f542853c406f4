/*
 * Turns raw input bytes into a queue of lines: Feed and End complete a line through Finish, and
 * Next hands the lines out oldest first.
 */
#include "frontend/console/console_input.h"

#include <algorithm>
#include <utility>

namespace tamix {

void ConsoleInput::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (!skipping_) {
            // Cannot wrap below zero, since partial_ never grows past kMaxLine. With 65530 bytes
            // held and a piece of 10, room is 6: six are kept, four are lost and cut_ goes up
            // once.
            const size_t room = kMaxLine - partial_.size();
            partial_.append(piece.substr(0, room));
            if (piece.size() > room) {
                skipping_ = true;
                ++cut_;
            }
        }
        if (end == std::string_view::npos) {
            return;
        }
        Finish();
        bytes.remove_prefix(end + 1);
    }
}

void ConsoleInput::End() {
    // Input that ended with a line end adds no empty line here.
    if (!partial_.empty()) {
        Finish();
    }
    skipping_ = false;
}

void ConsoleInput::Finish() {
    if (!partial_.empty() && partial_.back() == '\r') {
        partial_.pop_back();
    }
    lines_.push_back(std::move(partial_));
    partial_.clear();
    skipping_ = false;
}

bool ConsoleInput::Next(std::string& line) {
    if (lines_.empty()) {
        return false;
    }
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
}

size_t ConsoleInput::TakeCutLines() {
    return std::exchange(cut_, 0);
}

}  // namespace tamix
