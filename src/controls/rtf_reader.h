#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "controls/rich_text_box.h"

namespace controls {

// What the rich-text box keeps of an RTF text.
struct RtfContent {
    std::string fontName;               // of font 0 (or the first font), "" when there is no font table
    int halfPoints = 0;                 // the first \fs of the body, 0 when none
    std::vector<Color> colorTable;      // entries after the automatic colour 0
    std::vector<Paragraph> paragraphs;  // at least one; adjacent runs of one colour merged
};

// A tolerant reader for the subset the box writes (and common RichEdit output): groups, control
// words and symbols, \'hh, \uN, \par, \cf, \fs, the font and colour tables; other destinations are
// skipped. Never fails; text outside any group counts as plain text. autoColor is \cf0's colour.
RtfContent ReadRtf(std::string_view rtf, Color autoColor);

}  // namespace controls
