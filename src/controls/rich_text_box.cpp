/*
 * Keeps the same content in three forms that must agree: paragraphs of coloured runs, plain text,
 * and RTF text behind a header of known length. Appending extends all three at their ends, while
 * replacing the content resets the paragraphs and lets Rebuild derive the other two. Between calls
 * the RTF ends in its closing brace, so an append takes the brace off and puts it back. A new
 * font, size or table colour swaps just the header, located by headerLength_. Views are notified
 * last, when the three forms agree again.
 */
#include "controls/rich_text_box.h"

#include <cmath>

#include "controls/rtf_reader.h"

namespace controls {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Rounds to the nearest half point, halves away from zero: 8.25 gives 16.5 and so 17. Tiny sizes
// are raised to 1, because the reader ignores \fs0.
int HalfPoints(double points) {
    long hp = std::lround(points * 2);
    return hp < 1 ? 1 : static_cast<int>(hp);
}

void AppendHexByte(std::string& out, unsigned char byte) {
    out += "\\'";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// The space ends the control word. Without it, text starting with a digit would join the number:
// colour 1 before "23" would read as \cf123.
void AppendColorWord(std::string& out, int index) {
    out += "\\cf";
    out += std::to_string(index);
    out += ' ';
}

}  // namespace

void AppendRtfEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        // char may be signed; as unsigned, a byte like 0xE9 is 233 and splits into two valid
        // indexes of kHex.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (byte < 0x20 || byte >= 0x80) {
            // A lone CR or LF is written as \'0d or \'0a, so a raw CR LF in the body can only be
            // the end of a paragraph. DropLeadingLines counts on this.
            AppendHexByte(out, byte);
        } else {
            out += c;
        }
    }
}

RichTextBox::RichTextBox(std::string name, int index) : Control(std::move(name), index) {
    // The list must never be empty: AppendSegment and EndParagraph work on its last element.
    paragraphs_.emplace_back();
    Rebuild();
}

// The result depends on the font name, the font size and the colour table alone, so a change to
// one of these has to be followed by RebuildHeader or Rebuild.
std::string RichTextBox::BuildHeader() const {
    std::string header = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033\r\n";
    header += "{\\fonttbl{\\f0\\fswiss\\fcharset0 ";
    for (char c : fontName_) {
        // A ';' would end the font's name.
        if (c == ';') {
            AppendHexByte(header, static_cast<unsigned char>(c));
        } else {
            AppendRtfEscaped(header, std::string_view(&c, 1));
        }
    }
    header += ";}}\r\n";
    // The first ';' closes an empty entry, the automatic colour 0. Hence colorTable_[0] is \cf1,
    // colorTable_[1] is \cf2, and so on.
    header += "{\\colortbl ;";
    for (Color c : colorTable_) {
        header += "\\red" + std::to_string(c.r) + "\\green" + std::to_string(c.g) + "\\blue" +
                  std::to_string(c.b) + ";";
    }
    header += "}\r\n";
    header += "{\\*\\generator Tamix Launcher;}\r\n";
    header += "\\viewkind4\\uc1\r\n";
    header += "\\pard\\f0\\fs" + std::to_string(HalfPoints(fontSize_)) + "\r\n";
    return header;
}

// headerLength_ must still be the length of the old header when the text is swapped; the body
// behind it is left untouched.
void RichTextBox::RebuildHeader() {
    std::string header = BuildHeader();
    rtf_.replace(0, headerLength_, header);
    headerLength_ = header.size();
}

// Gives the number for \cf, starting at 1. An unknown colour is added and the header grows, which
// shifts the body, so offsets into rtf_ taken before the call no longer hold.
int RichTextBox::ColorIndex(Color color) {
    for (size_t i = 0; i < colorTable_.size(); ++i) {
        if (colorTable_[i] == color)
            return static_cast<int>(i) + 1;
    }
    colorTable_.push_back(color);
    RebuildHeader();
    return static_cast<int>(colorTable_.size());
}

void RichTextBox::Rebuild() {
    // Every colour in the table first, so the header is built once.
    for (const Paragraph& paragraph : paragraphs_) {
        for (const TextRun& run : paragraph.runs) {
            bool known = false;
            for (Color c : colorTable_)
                known = known || c == run.color;
            if (!known)
                colorTable_.push_back(run.color);
        }
    }
    rtf_ = BuildHeader();
    headerLength_ = rtf_.size();
    text_.clear();
    for (size_t p = 0; p < paragraphs_.size(); ++p) {
        if (p > 0) {
            rtf_ += "\\par\r\n";
            text_ += "\r\n";
        }
        for (const TextRun& run : paragraphs_[p].runs) {
            // Each run writes its colour, even when the previous paragraph ended in the same one,
            // so a line still reads correctly after those before it are dropped. ColorIndex only
            // looks up here, as the table is already complete.
            AppendColorWord(rtf_, ColorIndex(run.color));
            AppendRtfEscaped(rtf_, run.text);
            text_ += run.text;
        }
    }
    rtf_ += '}';
}

// The text must hold no CR LF; callers split it first. A paragraph without runs counts as a new
// run, which puts a colour word at the start of each line that has text.
void RichTextBox::AppendSegment(std::string_view text, Color color) {
    Paragraph& paragraph = paragraphs_.back();
    bool newRun = paragraph.runs.empty() || paragraph.runs.back().color != color;
    int index = newRun ? ColorIndex(color) : 0;
    rtf_.pop_back();  // the closing brace
    if (newRun) {
        AppendColorWord(rtf_, index);
        paragraph.runs.push_back({std::string(), color});
    }
    paragraph.runs.back().text += text;
    AppendRtfEscaped(rtf_, text);
    rtf_ += '}';
    text_ += text;
}

void RichTextBox::EndParagraph() {
    rtf_.pop_back();
    rtf_ += "\\par\r\n}";
    paragraphs_.emplace_back();
    text_ += "\r\n";
}

void RichTextBox::AppendText(std::string_view text, Color color) {
    if (text.empty())
        return;
    std::string_view rest = text;
    while (true) {
        size_t lineEnd = rest.find("\r\n");
        // Without a further CR LF, lineEnd is npos and the segment is the whole rest. "a\r\n" thus
        // ends paragraph "a" and leaves an empty one open.
        std::string_view segment = rest.substr(0, lineEnd);
        if (!segment.empty())
            AppendSegment(segment, color);
        if (lineEnd == std::string_view::npos)
            break;
        EndParagraph();
        rest.remove_prefix(lineEnd + 2);
    }
    // Raised once for the whole call, with the text still undivided, not once per segment.
    NotifyView();
    TextAppended(text, color);
}

// The log's trim hands back the head followed by a line-aligned tail of the present text: drop the
// paragraphs of the missing lines instead of reading everything again.
bool RichTextBox::DropLeadingLines(std::string_view rtf) {
    if (rtf.size() < headerLength_ || rtf.size() > rtf_.size())
        return false;
    if (std::string_view(rtf_).substr(0, headerLength_) != rtf.substr(0, headerLength_))
        return false;
    // Where the kept tail starts in the present text. With a header of 100, 500 bytes now and 300
    // handed in, cut is 300: bytes 100 to 299 go.
    size_t cut = rtf_.size() - rtf.size() + headerLength_;
    // The cut must fall just behind a line end, or half a paragraph would remain. A cut equal to
    // the header length removes nothing.
    if (cut > headerLength_ && rtf_.compare(cut - 2, 2, "\r\n") != 0)
        return false;
    if (std::string_view(rtf_).substr(cut) != rtf.substr(headerLength_))
        return false;
    size_t dropped = 0;
    for (size_t at = rtf_.find("\r\n", headerLength_); at != std::string::npos && at < cut;
         at = rtf_.find("\r\n", at + 2)) {
        ++dropped;
    }
    if (dropped >= paragraphs_.size())
        return false;  // cannot happen for a text of this shape
    // Length of the same paragraphs in text_: their runs plus two characters of CR LF each.
    size_t textLength = 0;
    for (size_t p = 0; p < dropped; ++p) {
        for (const TextRun& run : paragraphs_[p].runs)
            textLength += run.text.size();
        textLength += 2;
    }
    if (dropped == 0)
        return true;  // the same text again
    paragraphs_.erase(paragraphs_.begin(), paragraphs_.begin() + static_cast<std::ptrdiff_t>(dropped));
    text_.erase(0, textLength);
    // The header keeps the colours of dropped lines, since removing them would renumber the \cf
    // words in the tail.
    rtf_.erase(headerLength_, cut - headerLength_);
    NotifyView();
    if (ParagraphsDropped.Empty()) {
        ContentReplaced();
    } else {
        ParagraphsDropped(static_cast<int>(dropped));
    }
    return true;
}

void RichTextBox::TextRTF(std::string_view rtf) {
    if (DropLeadingLines(rtf))
        return;
    RtfContent content = ReadRtf(rtf, foreColor_);
    if (!content.fontName.empty())
        fontName_ = content.fontName;
    // \fs holds half points: keep a size like 8.25 that the stored 17 stands for.
    if (content.halfPoints > 0 && content.halfPoints != HalfPoints(fontSize_)) {
        fontSize_ = content.halfPoints / 2.0;
    }
    // The table read replaces the old one; Rebuild then adds colours that runs use but the table
    // lacks, such as ForeColor for text in \cf0.
    colorTable_ = std::move(content.colorTable);
    paragraphs_ = std::move(content.paragraphs);
    if (paragraphs_.empty())
        paragraphs_.emplace_back();
    Rebuild();
    NotifyView();
    ContentReplaced();
}

void RichTextBox::Text(std::string_view text) {
    paragraphs_.assign(1, Paragraph{});
    // Reduces the RTF to header and closing brace, the state AppendSegment and EndParagraph need.
    // Table colours stay.
    Rebuild();
    std::string_view rest = text;
    while (true) {
        size_t lineEnd = rest.find("\r\n");
        std::string_view segment = rest.substr(0, lineEnd);
        if (!segment.empty())
            AppendSegment(segment, foreColor_);
        if (lineEnd == std::string_view::npos)
            break;
        EndParagraph();
        rest.remove_prefix(lineEnd + 2);
    }
    NotifyView();
    ContentReplaced();
}

std::vector<TextRun> RichTextBox::Runs() const {
    std::vector<TextRun> runs;
    for (size_t p = 0; p < paragraphs_.size(); ++p) {
        const Paragraph& paragraph = paragraphs_[p];
        runs.insert(runs.end(), paragraph.runs.begin(), paragraph.runs.end());
        if (p + 1 == paragraphs_.size())
            break;
        if (paragraph.runs.empty()) {
            // An empty paragraph has no run to extend, so its line end borrows the colour before
            // it: "a", "", "b" give "a\r\n", "\r\n", "b".
            Color color = runs.empty() ? foreColor_ : runs.back().color;
            runs.push_back({"\r\n", color});
        } else {
            runs.back().text += "\r\n";
        }
    }
    return runs;
}

void RichTextBox::FontName(std::string name) {
    if (name.empty() || name == fontName_)
        return;
    fontName_ = std::move(name);
    RebuildHeader();
    NotifyView();
}

void RichTextBox::FontSize(double points) {
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(points > 0) || points == fontSize_)
        return;
    fontSize_ = points;
    RebuildHeader();
    NotifyView();
}

// Existing runs keep the colour they were given, and the header does not hold this one, so the RTF
// stays as it is.
void RichTextBox::ForeColor(Color color) {
    if (color == foreColor_)
        return;
    foreColor_ = color;
    NotifyView();
}

}  // namespace controls
