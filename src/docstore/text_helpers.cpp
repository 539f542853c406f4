/*
 * Converts angle brackets to and from their entities and removes line breaks, each function
 * building a new string in one pass and leaving its input alone. The entity functions copy the
 * text straight through when it holds nothing to convert.
 */
#include "docstore/text_helpers.h"

namespace docstore {

// "&lt;" and "&gt;" cannot overlap, so one pass gives the same text as the two replacements in turn.
std::string EscapeMarkup(std::string_view text) {
    std::string out;
    if (!ContainsEither(text, '<', '>')) {
        out.assign(text);
        return out;
    }
    // Each bracket adds three characters, so the spare 16 cover five of them before the string has
    // to grow.
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnescapeMarkup(std::string_view text) {
    std::string out;
    size_t amp = text.find('&');
    if (amp == std::string_view::npos) {
        out.assign(text);
        return out;
    }
    out.reserve(text.size());
    out.append(text.substr(0, amp));
    for (size_t i = amp; i < text.size();) {
        // Output is not scanned again, so "&&lt;" gives "&<". Near the end substr just returns
        // fewer characters, which cannot match.
        if (text[i] == '&' && text.substr(i, 4) == "&lt;") {
            out += '<';
            i += 4;
        } else if (text[i] == '&' && text.substr(i, 4) == "&gt;") {
            out += '>';
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string NormalizeBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += ' ';
            // A lone CR or LF vanishes without a blank: "a\nb" gives "ab", while "a\r\nb" gives "a
            // b".
            ++i;
        } else if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

std::string StripBreaks(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ') {
            out += c;
        }
    }
    return out;
}

}  // namespace docstore
