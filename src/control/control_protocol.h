#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace control {

// What the launcher answers to one command line: the text to print and 0 (done) or 1 (refused).
struct Answer {
    std::string text;
    int status = 0;
    // Not empty: the connection stays open after the answer and gets every line published to the
    // stream of this name (ControlServer::Publish) until the launcher ends. A client's parsed answer
    // has "stream" here when the launcher streams.
    std::string stream = {};
};

// Longest command line a launcher accepts, without its line end.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// On the wire each answer is a header line "ok N" or "refused N" followed by N bytes of text, so
// any text (blank lines, a lone "ok") comes through unchanged. A streaming answer's header is
// "stream N"; the stream's lines follow its text as they come.
std::string FrameAnswer(const Answer& answer);

// Parses one framed answer from the front of buffer. Returns the bytes it used, 0 when the frame is
// not complete yet, or std::string::npos when the buffer does not hold a valid frame.
std::size_t ParseAnswer(std::string_view buffer, Answer& answer);

// Text as a JSON string literal, quotes included: for handlers that answer `status --json`.
std::string JsonQuote(std::string_view text);

}  // namespace control
