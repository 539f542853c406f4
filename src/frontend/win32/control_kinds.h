#pragma once
#include <memory>

#include "frontend/win32/control_view.h"

namespace controls {
class RichTextBox;
class TextBox;
}  // namespace controls

namespace tamix::win32 {

// The views of the text box and the log box, in files of their own.
std::unique_ptr<ControlView> MakeTextBoxView(controls::TextBox& model, ViewHost& host,
                                             const ViewContext& context);
std::unique_ptr<ControlView> MakeLogBoxView(controls::RichTextBox& model, ViewHost& host,
                                            const ViewContext& context);

// The common controls' heights at the window's font.
int LineHeight(HDC dc);
int BoxHeight(HDC dc, int dpi);

}  // namespace tamix::win32
