#pragma once

class QLabel;

namespace tamix {

// For a caption that changes every few seconds on a plain stretch of its window: the label paints
// what lies beneath it from a picture taken once, so a new text repaints the label alone instead of
// every widget under it (the tab widget's pane, the page, the window). The picture is taken again
// when the label is resized or moved, or the look, the font or the screen changes. A label with a
// patch of its own colour is left as Qt paints it.
void PaintCaptionOverItsBackdrop(QLabel* label);

}  // namespace tamix
