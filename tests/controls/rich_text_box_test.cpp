/*
 * Pins down how a RichTextBox turns coloured text into RTF and reads RTF back. Several cases fill
 * a box through AddEntry or AppendText, take its RTF, and compare it literally or with a second
 * box that has read the same string. HeadEnd and DropFirstLine cut lines out of that string the
 * way the status log does. The tests therefore rest on the stored shape: a header of six CR LF
 * lines, one line for each ended paragraph, then any open text and the closing brace.
 */
#include "controls/rich_text_box.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace controls {
namespace {

constexpr Color kNavy{0, 0, 128};
constexpr Color kGreen{0, 128, 0};
constexpr Color kRed{255, 0, 0};

// Counts CR LF pairs; a lone CR or LF is no line end here, and neither is a last piece without the
// pair. Searching on from at + 2 steps over the pair just found.
int CountLines(const std::string& text) {
    int lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    return lines;
}

// The end of the sixth CR LF, where the log's trim finds the head's end.
size_t HeadEnd(const std::string& rtf) {
    size_t position = 0;
    for (int i = 0; i < 6; ++i) {
        size_t found = rtf.find("\r\n", position);
        // Fewer than six pairs means there is no complete head; DropFirstLine turns this npos into
        // a refusal.
        if (found == std::string::npos)
            return std::string::npos;
        position = found + 2;
    }
    return position;
}

// Drops the first line after the head, as the status log's trim does.
bool DropFirstLine(std::string& rtf) {
    size_t head = HeadEnd(rtf);
    if (head == std::string::npos || rtf.find("\r\n", head) == std::string::npos)
        return false;
    size_t next = rtf.find("\r\n", head + 1);
    // The head is kept whole, colour table included, so the \cf numbers in the remaining lines
    // still mean the same colours. The + 2 removes the dropped line's own CR LF with it.
    rtf = rtf.substr(0, head) + rtf.substr(next + 2);
    return true;
}

// Stamp and message become two runs of one paragraph, runs[0] and runs[1] in the tests below. The
// CR LF travels with the message, so even an empty message ends its line.
void AddEntry(RichTextBox& box, const std::string& stamp, const std::string& message, Color color) {
    box.AppendText(stamp + ": ", kNavy);
    box.AppendText(message + "\r\n", color);
}

TEST(RichTextBoxTest, EmptyBoxIsTheSixLineHeaderAndTheClosingBrace) {
    RichTextBox box("RTLog");
    const std::string& rtf = box.TextRTF();
    EXPECT_EQ(CountLines(rtf), RichTextBox::kHeaderLines);
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(HeadEnd(rtf), rtf.size() - 1);
    EXPECT_EQ(rtf.back(), '}');
    EXPECT_NE(rtf.find("Arial;"), std::string::npos);
    EXPECT_NE(rtf.find("\\fs17"), std::string::npos);  // 8.25 pt in half points
    EXPECT_EQ(box.Text(), "");
    // Even an empty box has one paragraph: the open one that the next append goes into.
    ASSERT_EQ(box.Paragraphs().size(), 1u);
    EXPECT_TRUE(box.Paragraphs()[0].runs.empty());
}

TEST(RichTextBoxTest, EachLogEntryIsOneLineAfterTheHeader) {
    RichTextBox box("RTLog");
    AddEntry(box, "2024-05-01 10:00:00", "Launcher Ready!", kGreen);
    AddEntry(box, "2024-05-01 10:00:01", "Map Server crashed, restarting...", kRed);
    const std::string& rtf = box.TextRTF();
    EXPECT_EQ(CountLines(rtf), RichTextBox::kHeaderLines + 2);
    std::string body = rtf.substr(HeadEnd(rtf));
    // Colours are numbered from 1 in the order they are first used: navy 1, green 2, red 3. The
    // second entry reuses navy as \cf1 rather than adding it again. Number 0 is the empty slot
    // before the first semicolon of the table checked below.
    EXPECT_EQ(body,
              "\\cf1 2024-05-01 10:00:00: \\cf2 Launcher Ready!\\par\r\n"
              "\\cf1 2024-05-01 10:00:01: \\cf3 Map Server crashed, restarting...\\par\r\n}");
    EXPECT_NE(
        rtf.find("{\\colortbl ;\\red0\\green0\\blue128;\\red0\\green128\\blue0;\\red255\\green0\\blue0;}"),
        std::string::npos);
    EXPECT_EQ(box.Text(),
              "2024-05-01 10:00:00: Launcher Ready!\r\n2024-05-01 10:00:01: Map Server crashed, "
              "restarting...\r\n");
    // Two ended paragraphs, plus the open and empty one after the last CR LF.
    ASSERT_EQ(box.Paragraphs().size(), 3u);
    EXPECT_EQ(box.Paragraphs()[1].runs, (std::vector<TextRun>{{"2024-05-01 10:00:01: ", kNavy},
                                                              {"Map Server crashed, restarting...", kRed}}));
}

TEST(RichTextBoxTest, SpecialCharactersAndColoursRoundTrip) {
    RichTextBox box("RTLog");
    std::string awkward = "back\\slash {braces} \\cf1 not a word\ttab \x80\xE9\xFF";
    // The 17 bytes run from \x01 to the final blank. The lone CR and the lone LF must come back as
    // text: only the three CR LF pairs appended below end a paragraph, hence the header plus 3
    // lines further down.
    awkward += std::string("\x01lone\rcr lone\nlf ", 17);
    box.AppendText("  leading blanks", kGreen);
    box.AppendText(awkward, kRed);
    box.AppendText("\r\n\r\n", kNavy);  // an empty paragraph
    // In RTF, digits straight after a control word belong to its number, so a text that starts
    // with 5 shows whether the colour word before it is properly closed off.
    box.AppendText("5 starts with a digit\r\nopen end", Color{1, 2, 3});

    RichTextBox copy("copy");
    copy.TextRTF(box.TextRTF());
    EXPECT_EQ(copy.Paragraphs(), box.Paragraphs());
    EXPECT_EQ(copy.Text(), box.Text());
    EXPECT_EQ(copy.TextRTF(), box.TextRTF());
    EXPECT_EQ(copy.ColorTable(), box.ColorTable());
    EXPECT_EQ(CountLines(box.TextRTF()), RichTextBox::kHeaderLines + 3);
    EXPECT_EQ(box.Text().find(awkward), std::string("  leading blanks").size());
    // Appending after a read-back continues the open paragraph exactly as the original does.
    box.AppendText(" more", Color{1, 2, 3});
    copy.AppendText(" more", Color{1, 2, 3});
    EXPECT_EQ(copy.TextRTF(), box.TextRTF());
}

TEST(RichTextBoxTest, DroppingLinesAfterTheHeadKeepsTheRestAndItsColours) {
    RichTextBox box("RTLog");
    for (int i = 0; i < 5; ++i) {
        AddEntry(box, "t" + std::to_string(i), "entry " + std::to_string(i), i % 2 ? kRed : kGreen);
    }
    std::string rtf = box.TextRTF();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(DropFirstLine(rtf));
    box.TextRTF(rtf);
    // Entries 0 to 2 are gone, and the first line left uses navy and red. Numbering the colours
    // afresh would make red 2 instead of 3 and change the string, so the table has to be kept as
    // it was read.
    EXPECT_EQ(box.TextRTF(), rtf);  // the read-back is stored in the same shape
    EXPECT_EQ(box.Text(), "t3: entry 3\r\nt4: entry 4\r\n");
    EXPECT_EQ(box.Paragraphs()[0].runs[1].color, kRed);
    EXPECT_EQ(box.Paragraphs()[1].runs[1].color, kGreen);
    // Only the header and the closing brace are left after the last line goes.
    ASSERT_TRUE(DropFirstLine(rtf));
    ASSERT_TRUE(DropFirstLine(rtf));
    EXPECT_FALSE(DropFirstLine(rtf));
    box.TextRTF(rtf);
    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(box.FontName(), "Arial");
    // \fs17 taken literally is 8.5 pt, yet the box must still report 8.25 after the read-back.
    EXPECT_EQ(box.FontSize(), 8.25);
    AddEntry(box, "t5", "entry 5", kRed);
    EXPECT_EQ(box.Text(), "t5: entry 5\r\n");
}

TEST(RichTextBoxTest, ReadsCommonRichEditOutput) {
    RichTextBox box("RTLog");
    box.TextRTF(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Courier New;}{\\f1 Symbol;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n{\\*\\generator Msftedit "
        "5.41;}\\viewkind4\\uc1\\pard\\f0\\fs20 "
        "plain \\cf1 red \\'e9\\u8364?\\tab x\\par\r\n{\\b bold}\\par\r\n}\r\nafter the end");
    EXPECT_EQ(box.FontName(), "Courier New");
    EXPECT_EQ(box.FontSize(), 10);
    EXPECT_EQ(box.Text(), "plain red \xE9?\tx\r\nbold\r\n");
    EXPECT_EQ(box.Paragraphs()[0].runs,
              (std::vector<TextRun>{{"plain ", colors::Black}, {"red \xE9?\tx", kRed}}));
    EXPECT_EQ(CountLines(box.TextRTF()), RichTextBox::kHeaderLines + 2);
}

TEST(RichTextBoxTest, TextThatIsNoRtfIsReadAsPlainText) {
    RichTextBox box("RTLog");
    box.TextRTF("just text");
    EXPECT_EQ(box.Text(), "just text");
    box.TextRTF("");
    EXPECT_EQ(box.Text(), "");
    box.Text("one\r\ntwo");
    EXPECT_EQ(box.Paragraphs().size(), 2u);
    // Plain text carries no colours, so its runs take the box's ForeColor.
    EXPECT_EQ(box.Paragraphs()[1].runs[0].color, box.ForeColor());
}

TEST(RichTextBoxTest, FontPropertiesGoToTheHeaderOnly) {
    RichTextBox box("RTLog");
    AddEntry(box, "t", "m", kGreen);
    box.FontName("Tahoma");
    box.FontSize(10);
    EXPECT_NE(box.TextRTF().find("Tahoma;"), std::string::npos);
    EXPECT_NE(box.TextRTF().find("\\fs20"), std::string::npos);
    EXPECT_EQ(CountLines(box.TextRTF()), RichTextBox::kHeaderLines + 1);
    EXPECT_EQ(box.Text(), "t: m\r\n");
}

TEST(RichTextBoxTest, ViewChannels) {
    RichTextBox box("RTLog");
    int views = 0;
    int replaced = 0;
    std::string appended;
    box.ViewChanged.Connect([&] { ++views; }).Release();
    box.ContentReplaced.Connect([&] { ++replaced; }).Release();
    box.TextAppended.Connect([&](std::string_view text, Color) { appended += text; }).Release();
    box.AppendText("a\r\n", kRed);
    EXPECT_EQ(appended, "a\r\n");
    EXPECT_EQ(box.Runs(), (std::vector<TextRun>{{"a\r\n", kRed}}));
    // Setting the RTF the box already holds must stay silent on both channels, so views is still 1
    // from the append.
    box.TextRTF(box.TextRTF());  // the same text: nothing changes
    EXPECT_EQ(views, 1);
    EXPECT_EQ(replaced, 0);
    box.TextRTF("{\\rtf1 b}");
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(views, 2);
}

// The log's trim takes a short way; it must give what reading the text afresh gives.
TEST(RichTextBoxTest, TrimmedTextMatchesAFreshRead) {
    RichTextBox box("RTLog");
    // Entry 2 has an empty message, so its second run is nothing but the line end.
    for (int i = 0; i < 6; ++i)
        AddEntry(box, "t" + std::to_string(i), i == 2 ? "" : "m", i % 2 ? kRed : kGreen);
    box.AppendText("open", kRed);
    int replaced = 0;
    std::vector<int> dropped;
    box.ContentReplaced.Connect([&] { ++replaced; }).Release();
    std::string rtf = box.TextRTF();
    ASSERT_TRUE(DropFirstLine(rtf));
    box.TextRTF(rtf);
    EXPECT_EQ(replaced, 1);  // no one handles ParagraphsDropped yet
    box.ParagraphsDropped.Connect([&](int n) { dropped.push_back(n); }).Release();
    ASSERT_TRUE(DropFirstLine(rtf));
    ASSERT_TRUE(DropFirstLine(rtf));
    // Two lines are cut before one assignment, so the handler hears a single 2 and not 1 twice.
    // ContentReplaced stays at 1 because the drop now has a handler of its own.
    box.TextRTF(rtf);
    EXPECT_EQ(dropped, std::vector<int>{2});
    EXPECT_EQ(replaced, 1);
    RichTextBox fresh("fresh");
    fresh.TextRTF(rtf);
    EXPECT_EQ(box.Paragraphs(), fresh.Paragraphs());
    EXPECT_EQ(box.Text(), fresh.Text());
    EXPECT_EQ(box.TextRTF(), fresh.TextRTF());
    // The unfinished "open" paragraph must also have survived the trim: both boxes have to
    // continue it in the same way.
    box.AppendText(" more\r\n", kNavy);
    fresh.AppendText(" more\r\n", kNavy);
    EXPECT_EQ(box.TextRTF(), fresh.TextRTF());
}

// Any bytes are read without failing, and what is read is stored in a stable shape.
TEST(RichTextBoxTest, ArbitraryInputIsReadAndStoredStably) {
    // The fixed seed gives the same 2000 inputs on every run, and a failure prints its input. The
    // alphabet favours braces, backslashes and the letters of words such as \par and \cf, which
    // random bytes would seldom form.
    std::mt19937 random(12345);
    const std::string alphabet = "{}\\'*abcfpr0129 -;\r\n\x80\xff";
    for (int round = 0; round < 2000; ++round) {
        std::string input;
        int length = static_cast<int>(random() % 80);
        for (int i = 0; i < length; ++i)
            input += alphabet[random() % alphabet.size()];
        RichTextBox box("b");
        box.TextRTF(input);
        std::string stored = box.TextRTF();
        RichTextBox again("c");
        again.TextRTF(stored);
        ASSERT_EQ(again.TextRTF(), stored) << input;
        ASSERT_EQ(again.Text(), box.Text()) << input;
        // The last paragraph is open and has no line of its own, hence the - 1.
        ASSERT_EQ(CountLines(stored),
                  RichTextBox::kHeaderLines + static_cast<int>(box.Paragraphs().size()) - 1);
    }
}

}  // namespace
}  // namespace controls
