#include "control/control_protocol.h"

#include <charconv>

namespace control {

namespace {

// An answer larger than this is taken for a broken stream, not waited for.
constexpr std::size_t kMaxAnswerBytes = 64u * 1024 * 1024;

}  // namespace

std::string FrameAnswer(const Answer& answer) {
    std::string frame = answer.status != 0 ? "refused " : answer.stream.empty() ? "ok " : "stream ";
    frame += std::to_string(answer.text.size());
    frame += '\n';
    frame += answer.text;
    return frame;
}

std::size_t ParseAnswer(std::string_view buffer, Answer& answer) {
    const std::size_t end = buffer.find('\n');
    if (end == std::string_view::npos) {
        return buffer.size() > 32 ? std::string::npos : 0;
    }
    std::string_view header = buffer.substr(0, end);
    int status = 0;
    bool stream = false;
    if (header.starts_with("ok ")) {
        header.remove_prefix(3);
    } else if (header.starts_with("stream ")) {
        header.remove_prefix(7);
        stream = true;
    } else if (header.starts_with("refused ")) {
        header.remove_prefix(8);
        status = 1;
    } else {
        return std::string::npos;
    }
    std::size_t length = 0;
    const auto [rest, error] = std::from_chars(header.data(), header.data() + header.size(), length);
    if (error != std::errc() || rest != header.data() + header.size() || header.empty() ||
        length > kMaxAnswerBytes) {
        return std::string::npos;
    }
    if (buffer.size() - end - 1 < length) {
        return 0;
    }
    answer.status = status;
    answer.stream = stream ? "stream" : "";
    answer.text.assign(buffer.substr(end + 1, length));
    return end + 1 + length;
}

std::string JsonQuote(std::string_view text) {
    static const char* kHex = "0123456789abcdef";
    std::string quoted = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                // Text is single-byte: a byte above 0x7f stands for the code point of its value.
                if (byte < 0x20 || byte >= 0x7f) {
                    quoted += "\\u00";
                    quoted += kHex[byte >> 4];
                    quoted += kHex[byte & 15];
                } else {
                    quoted += c;
                }
        }
    }
    quoted += '"';
    return quoted;
}

}  // namespace control
