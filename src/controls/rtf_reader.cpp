/*
 * Turns RTF text into coloured paragraphs, a font name, a font size and a colour table in one pass
 * from left to right. The main loop splits the input into braces, controls and spans of plain
 * characters, and the destination on top of a stack of group states decides what each of them
 * means. A '{' copies the top state and a '}' discards it, so settings made inside a group end
 * with it. Fonts and colours gather in members shared by all groups, and text looks its colour up
 * when it arrives, so the colour table has to come before the text that uses it.
 */
#include "controls/rtf_reader.h"

#include <cctype>
#include <cstdint>

#include "base/text.h"

namespace controls {

namespace {

// Where the characters of a group go: into paragraphs, into a font name, to the separators of the
// colour table, or nowhere.
enum class Destination { Body, FontTable, ColorTable, Skip };

// What a '}' restores. In "{\cf2 a}b" the b returns to the colour that was set before the group.
struct GroupState {
    Destination destination = Destination::Body;
    int colorIndex = 0;
    int unicodeSkip = 1;  // \ucN: characters that follow a \u as its fallback
    int fontNumber = -1;  // inside the font table
};

// explicitColor tells an empty entry, which means the automatic colour, from a black spelled out
// as \red0\green0\blue0.
struct ColorEntry {
    Color color;
    bool explicitColor = false;
};

// ASCII letters only and independent of the locale, since control words consist of nothing else.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Groups whose characters are not document text. Without this, the style names of a stylesheet or
// the digits of a picture would show up in the box. The match is exact and case-sensitive.
bool IsSkippedDestination(std::string_view word) {
    static constexpr std::string_view kSkipped[] = {"stylesheet",
                                                    "info",
                                                    "pict",
                                                    "object",
                                                    "header",
                                                    "footer",
                                                    "headerl",
                                                    "headerr",
                                                    "headerf",
                                                    "footerl",
                                                    "footerr",
                                                    "footerf",
                                                    "footnote",
                                                    "listtable",
                                                    "listoverridetable",
                                                    "rsidtbl",
                                                    "generator",
                                                    "themedata",
                                                    "colorschememapping",
                                                    "latentstyles",
                                                    "datastore",
                                                    "xmlnstbl",
                                                    "fldinst",
                                                    "revtbl",
                                                    "filetbl",
                                                    "pgdsctbl",
                                                    "mmathPr"};
    for (std::string_view skipped : kSkipped) {
        if (word == skipped)
            return true;
    }
    return false;
}

class Reader {
  public:
    Reader(std::string_view rtf, Color autoColor) : rtf_(rtf), autoColor_(autoColor) {
        // Text appends to the last paragraph, so there has to be one before the first character.
        content_.paragraphs.emplace_back();
        // The bottom state belongs to no group. It takes text outside any braces and keeps State()
        // valid, so CloseGroup must not pop it.
        stack_.emplace_back();
    }

    RtfContent Run() {
        size_t i = 0;
        while (i < rtf_.size() && !finished_) {
            char c = rtf_[i];
            if (c == '{') {
                // The inner group starts with the colour, destination and fallback count of the
                // outer one.
                stack_.push_back(stack_.back());
                seenGroup_ = true;
                ++i;
            } else if (c == '}') {
                CloseGroup();
                ++i;
            } else if (c == '\\') {
                i = ReadControl(i + 1);
            } else if (c == '\r' || c == '\n') {
                // A raw line break is mere layout in RTF; paragraphs come from \par.
                ++i;
            } else {
                // A span of plain characters at once.
                size_t end = i + 1;
                while (end < rtf_.size() && rtf_[end] != '{' && rtf_[end] != '}' && rtf_[end] != '\\' &&
                       rtf_[end] != '\r' && rtf_[end] != '\n') {
                    ++end;
                }
                Characters(rtf_.substr(i, end - i));
                i = end;
            }
        }
        FinishColorTable();
        // Moves the result out, so a Reader is good for a single run.
        return std::move(content_);
    }

  private:
    GroupState& State() { return stack_.back(); }

    void CloseGroup() {
        // A '}' without an open group ends the reading, and what was gathered so far is the
        // result.
        if (stack_.size() <= 1) {
            finished_ = true;
            return;
        }
        GroupState closing = stack_.back();
        stack_.pop_back();
        // Stores a last font name that had no ';'. With one group per font, as in {\fonttbl{\f0
        // Arial;}}, closing the inner group stays inside the table and only the outer one gets
        // here.
        if (closing.destination == Destination::FontTable &&
            stack_.back().destination != Destination::FontTable) {
            FinishFont();
        }
        // The group that opened the document is closed: anything after it is not part of it.
        if (stack_.size() == 1 && seenGroup_)
            finished_ = true;
    }

    // Takes the index just behind the backslash and returns the first index not consumed. A
    // backslash that ends the input yields that end.
    size_t ReadControl(size_t i) {
        if (i >= rtf_.size())
            return i;
        char c = rtf_[i];
        if (IsLetter(c)) {
            size_t start = i;
            // A word is cut at 32 letters; letters beyond that are read as ordinary characters.
            while (i < rtf_.size() && IsLetter(rtf_[i]) && i - start < 32)
                ++i;
            std::string_view word = rtf_.substr(start, i - start);
            bool hasParam = false;
            int param = 0;
            bool negative = i < rtf_.size() && rtf_[i] == '-';
            // A '-' belongs to the number only if a digit follows; otherwise it is left in the
            // input as text.
            size_t digits = negative ? i + 1 : i;
            if (digits < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[digits]))) {
                long long value = 0;
                i = digits;
                while (i < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[i]))) {
                    // Digits are consumed to the last one, but the value stops growing once it
                    // reaches INT32_MAX. One more step from below that limit still fits in 64
                    // bits, and the result is clamped afterwards.
                    if (value < INT32_MAX)
                        value = value * 10 + (rtf_[i] - '0');
                    ++i;
                }
                if (value > INT32_MAX)
                    value = INT32_MAX;
                hasParam = true;
                param = static_cast<int>(negative ? -value : value);
            }
            // One space is the delimiter and belongs to the word; a second one is text, so "\cf1
            // a" yields " a".
            if (i < rtf_.size() && rtf_[i] == ' ')
                ++i;
            // \binN announces N raw bytes that may contain braces or backslashes, so they are
            // jumped over unread. A count beyond the input leads to its end.
            if (word == "bin" && hasParam && param > 0) {
                size_t skip = static_cast<size_t>(param);
                return skip > rtf_.size() - i ? rtf_.size() : i + skip;
            }
            Word(word, hasParam, param);
            return i;
        }
        ++i;
        switch (c) {
            case '\'': {
                // \'e9 gives 14 * 16 + 9 = 233. Without two hex digits only the \' is dropped, and
                // what follows is read as usual.
                if (i + 1 < rtf_.size() && HexValue(rtf_[i]) >= 0 && HexValue(rtf_[i + 1]) >= 0) {
                    char byte = static_cast<char>(HexValue(rtf_[i]) * 16 + HexValue(rtf_[i + 1]));
                    Characters(std::string_view(&byte, 1));
                    return i + 2;
                }
                return i;
            }
            case '\\':
            case '{':
            case '}':
                Characters(std::string_view(&rtf_[i - 1], 1));
                return i;
            case '*':
                // \* marks a destination that a reader may ignore. The whole group is skipped,
                // nested groups included, since they copy this state.
                State().destination = Destination::Skip;
                return i;
            case '~': {
                // 0xA0 is the no-break space of code page 1252, the one the box names in its own
                // header.
                static constexpr char kNbsp = static_cast<char>(0xA0);
                Characters(std::string_view(&kNbsp, 1));
                return i;
            }
            case '_':
                Characters("-");
                return i;
            case '\r':
            case '\n':
                // A backslash before a line break means \par. Of a CR LF only the CR is used here;
                // the main loop passes over the LF, so no second paragraph arises.
                Word("par", false, 0);
                return i;
            default:
                return i;  // \- and other symbols carry no text
        }
    }

    // Skipping is tested first, so no word inside a skipped group can bring its text back. Words
    // that open a destination come next, and formatting words act in the body alone.
    void Word(std::string_view word, bool hasParam, int param) {
        GroupState& state = State();
        if (state.destination == Destination::Skip)
            return;
        if (word == "fonttbl") {
            state.destination = Destination::FontTable;
            return;
        }
        if (word == "colortbl") {
            state.destination = Destination::ColorTable;
            return;
        }
        if (IsSkippedDestination(word)) {
            state.destination = Destination::Skip;
            return;
        }
        switch (state.destination) {
            case Destination::FontTable:
                if (word == "f" && hasParam) {
                    // Stores the pending name under the old number before the new one takes
                    // effect.
                    FinishFont();
                    state.fontNumber = param;
                    fontNumber_ = param;
                }
                return;
            case Destination::ColorTable: {
                // A missing number counts as 0, and others are held within a byte: \red300 becomes
                // 255, \red-5 becomes 0.
                int value = hasParam ? (param < 0 ? 0 : (param > 255 ? 255 : param)) : 0;
                if (word == "red") {
                    entry_.color.r = static_cast<uint8_t>(value);
                    entry_.explicitColor = true;
                } else if (word == "green") {
                    entry_.color.g = static_cast<uint8_t>(value);
                    entry_.explicitColor = true;
                } else if (word == "blue") {
                    entry_.color.b = static_cast<uint8_t>(value);
                    entry_.explicitColor = true;
                }
                return;
            }
            case Destination::Skip:
                return;
            case Destination::Body:
                break;
        }
        if (word == "par" || word == "line") {
            // The colour carries over into the new paragraph. A \par at the very end leaves an
            // empty last paragraph, the open one of the box.
            content_.paragraphs.emplace_back();
        } else if (word == "tab") {
            Text("\t");
        } else if (word == "cf") {
            state.colorIndex = hasParam ? param : 0;
        } else if (word == "plain") {
            state.colorIndex = 0;
        } else if (word == "fs") {
            if (hasParam && param > 0 && content_.halfPoints == 0)
                content_.halfPoints = param;
        } else if (word == "uc") {
            if (hasParam && param >= 0)
                state.unicodeSkip = param;
        } else if (word == "u" && hasParam) {
            int code = param < 0 ? param + 65536 : param;
            char byte = code >= 0 && code <= 255 ? static_cast<char>(code) : '?';
            Text(std::string_view(&byte, 1));
            pendingSkip_ = state.unicodeSkip;
        } else if (word == "emdash" || word == "endash") {
            // Typographic dashes, quotes and bullets are reduced to plain ASCII.
            Text("-");
        } else if (word == "lquote" || word == "rquote") {
            Text("'");
        } else if (word == "ldblquote" || word == "rdblquote") {
            Text("\"");
        } else if (word == "bullet") {
            Text("*");
        }
    }

    void Characters(std::string_view chars) {
        GroupState& state = State();
        switch (state.destination) {
            case Destination::Body:
                // The count outlasts this call, because a fallback can be spread over several
                // spans or \'hh bytes.
                while (pendingSkip_ > 0 && !chars.empty()) {
                    chars.remove_prefix(1);
                    --pendingSkip_;
                }
                if (!chars.empty())
                    Text(chars);
                return;
            case Destination::FontTable:
                for (char c : chars) {
                    if (c == ';') {
                        FinishFont();
                    } else {
                        // A name can come in pieces, as escaped bytes arrive one by one, so it is
                        // collected until a ';'.
                        fontName_ += c;
                    }
                }
                return;
            case Destination::ColorTable:
                for (char c : chars) {
                    // A ';' closes the entry whose parts Word has filled in.
                    // ";\red255\green0\blue0;" gives an empty entry 0 and red as entry 1.
                    if (c == ';') {
                        colors_.push_back(entry_);
                        entry_ = {};
                    }
                }
                return;
            case Destination::Skip:
                return;
        }
    }

    void Text(std::string_view text) {
        Color color = ResolveColor(State().colorIndex);
        auto& runs = content_.paragraphs.back().runs;
        // Runs are merged by resolved colour, not by index: \cf0 and an entry equal to the
        // automatic colour share a run.
        if (runs.empty() || runs.back().color != color)
            runs.push_back({std::string(), color});
        runs.back().text += text;
    }

    // Colours are resolved as text comes; the table is complete before the body in any sane RTF.
    Color ResolveColor(int index) const {
        // A number outside the table falls back to the automatic colour, also when the text has no
        // table at all.
        if (index < 0 || static_cast<size_t>(index) >= colors_.size())
            return autoColor_;
        const ColorEntry& entry = colors_[index];
        return entry.explicitColor ? entry.color : autoColor_;
    }

    void FinishFont() {
        std::string name(base::Trim(fontName_, base::kSpace));
        // Font 0 wins wherever it stands in the table; until it appears, the first named font is
        // kept. Calls with nothing collected change nothing, so a ';' followed by the end of the
        // table is harmless.
        if (!name.empty() && (fontNumber_ == 0 || (content_.fontName.empty() && !sawFontZero_))) {
            content_.fontName = name;
            if (fontNumber_ == 0)
                sawFontZero_ = true;
        }
        fontName_.clear();
    }

    void FinishColorTable() {
        // Starts behind the automatic colour 0. Later empty entries are kept, so that the others
        // do not move to different numbers.
        for (size_t i = 1; i < colors_.size(); ++i)
            content_.colorTable.push_back(colors_[i].color);
    }

    // A view, so the caller's text has to stay alive until Run returns.
    std::string_view rtf_;
    Color autoColor_;
    RtfContent content_;
    std::vector<GroupState> stack_;
    std::vector<ColorEntry> colors_;
    ColorEntry entry_;
    std::string fontName_;
    int fontNumber_ = -1;
    bool sawFontZero_ = false;
    bool seenGroup_ = false;
    bool finished_ = false;
    // Fallback characters still to drop. It is not part of GroupState, so a brace does not reset
    // it.
    int pendingSkip_ = 0;
};

}  // namespace

RtfContent ReadRtf(std::string_view rtf, Color autoColor) {
    return Reader(rtf, autoColor).Run();
}

}  // namespace controls
