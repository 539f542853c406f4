#include "frontend/console/console_output.h"

#include <algorithm>
#include <chrono>

#include "base/text.h"

namespace tamix {

namespace {

constexpr std::string_view kColourEnd = "\033[0m";

std::string DroppedNotice(size_t count) {
    return "(" + std::to_string(count) + (count == 1 ? " line" : " lines") +
           " dropped: the output was not read in time)\n";
}

}  // namespace

std::string ShowControlCharacters(std::string_view text) {
    return base::ShowControlCharacters(text);
}

ConsoleOutput::ConsoleOutput(platform::TerminalOutput& stream, size_t capacity)
    : stream_(stream), terminal_(stream.IsTerminal()), closed_(stream.Gone()), capacity_(capacity) {}

ConsoleOutput::~ConsoleOutput() {
    Drain(0);
}

bool ConsoleOutput::Fits(size_t bytes) const {
    return buffer_.size() - sent_ + bytes <= capacity_;
}

void ConsoleOutput::Line(std::string_view text, std::string_view colour) {
    if (closed_) {
        return;
    }
    Flush();  // room first, if the reader has taken some
    std::string line;
    line.reserve(text.size() + colour.size() + kColourEnd.size() + 1);
    line += colour;
    line += terminal_ ? ShowControlCharacters(text) : std::string(text);
    if (!colour.empty()) {
        line += kColourEnd;
    }
    line += '\n';
    if (dropped_ > 0) {
        const std::string notice = DroppedNotice(dropped_);
        if (!Fits(notice.size() + line.size())) {
            ++dropped_;
            return;
        }
        buffer_ += notice;
        dropped_ = 0;
    }
    if (!Fits(line.size())) {
        ++dropped_;
        return;
    }
    buffer_ += line;
    Flush();
}

void ConsoleOutput::Flush() {
    using Outcome = platform::TerminalWrite::Outcome;
    while (!closed_ && sent_ < buffer_.size()) {
        const platform::TerminalWrite wrote = stream_.Write(std::string_view(buffer_).substr(sent_));
        if (wrote.outcome == Outcome::Taken) {
            sent_ += wrote.bytes;
        } else if (wrote.outcome == Outcome::Waiting) {
            break;
        } else if (wrote.outcome == Outcome::NoRoom) {
            // A full disk may have room again later: these lines are lost, not the stream.
            dropped_ += static_cast<size_t>(
                std::count(buffer_.begin() + static_cast<std::ptrdiff_t>(sent_), buffer_.end(), '\n'));
            sent_ = buffer_.size();
        } else {
            Close();
        }
    }
    if (sent_ == buffer_.size()) {
        buffer_.clear();
        sent_ = 0;
    } else if (sent_ > capacity_ / 2) {
        buffer_.erase(0, sent_);
        sent_ = 0;
    }
}

void ConsoleOutput::Drain(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Flush();
    while (Pending()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return;
        }
        if (!stream_.WaitWritable(static_cast<int>(left))) {
            return;
        }
        Flush();
    }
}

void ConsoleOutput::Close() {
    closed_ = true;
    buffer_.clear();
    sent_ = 0;
}

}  // namespace tamix
