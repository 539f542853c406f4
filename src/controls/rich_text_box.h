#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "controls/color.h"
#include "controls/control.h"

namespace controls {

struct TextRun {
    std::string text;
    Color color;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// One line of the box; its runs never hold CR LF.
struct Paragraph {
    std::vector<TextRun> runs;
    friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

// The log box. Its content is kept as RTF text of a fixed shape:
//   six header lines (the \rtf1 line, the font table, the colour table, which grows as colours are
//   used, and the \viewkind4\uc1\pard\f0\fsN lines), each ended by CR LF;
//   then one line per ended paragraph: "\cfN text\cfM text\par" + CR LF, each starting with its own
//   colour so that any line can be dropped;
//   then the open last paragraph (if it has text) and the closing "}", with no CR LF after them.
// So the first six lines of TextRTF() are the header, and each later line is one paragraph.
class RichTextBox : public Control {
  public:
    static constexpr int kHeaderLines = 6;

    explicit RichTextBox(std::string name, int index = -1);

    // The whole content as RTF.
    const std::string& TextRTF() const { return rtf_; }
    size_t RtfLength() const { return rtf_.size(); }
    // Replaces the whole content by RTF text and reads it back into runs; stored again in the shape
    // above. Text it cannot read (unknown control words, pictures) is dropped, never fails.
    void TextRTF(std::string_view rtf);

    // Plain text: the paragraphs joined by CR LF.
    const std::string& Text() const { return text_; }
    // Replaces the content by plain text in ForeColor.
    void Text(std::string_view text);

    // Inserts text at the end in colour; every CR LF in it ends a paragraph (a lone CR or LF is kept
    // as a character). Costs the length of text, not of the content.
    void AppendText(std::string_view text, Color color);

    // At least one paragraph; the last one is the one AppendText continues.
    const std::vector<Paragraph>& Paragraphs() const { return paragraphs_; }
    // All runs in order, with "\r\n" ending the runs that end a paragraph (an empty paragraph gives a
    // run of its own).
    std::vector<TextRun> Runs() const;
    // The colour table, without the automatic colour 0.
    const std::vector<Color>& ColorTable() const { return colorTable_; }

    const std::string& FontName() const { return fontName_; }
    void FontName(std::string name);
    // Points; stored in the RTF as half points.
    double FontSize() const { return fontSize_; }
    void FontSize(double points);
    // Colour of text that comes without one (Text(), \cf0 in read RTF).
    Color ForeColor() const { return foreColor_; }
    void ForeColor(Color color);

    // View channels beside ViewChanged (which is raised for these too): a view that keeps its own
    // document appends on TextAppended and rebuilds on ContentReplaced.
    Event<std::string_view, Color> TextAppended;
    Event<> ContentReplaced;
    // Raised instead of ContentReplaced when TextRTF only dropped whole lines after the header (the
    // log's trim), with the number of leading paragraphs removed. Without a handler connected here,
    // ContentReplaced is raised for it, so a view that handles only ContentReplaced stays right.
    Event<int> ParagraphsDropped;

    std::string_view TypeName() const override { return "RichTextBox"; }
    std::string GetText() const override { return text_; }

  private:
    std::string BuildHeader() const;
    void RebuildHeader();
    void Rebuild();
    int ColorIndex(Color color);
    void AppendSegment(std::string_view text, Color color);
    void EndParagraph();
    bool DropLeadingLines(std::string_view rtf);

    std::string fontName_ = "Arial";
    double fontSize_ = 8.25;
    Color foreColor_ = colors::Black;
    std::vector<Color> colorTable_;
    std::vector<Paragraph> paragraphs_;
    std::string text_;
    std::string rtf_;
    size_t headerLength_ = 0;
};

// Escapes text for an RTF body: \ { } as control symbols, tab as \tab, other bytes below 0x20 and
// bytes from 0x80 as \'hh.
void AppendRtfEscaped(std::string& out, std::string_view text);

}  // namespace controls
