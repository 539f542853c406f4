// The main window's placement of its controls: the tab control with its pages, on each page the
// loose controls' grid in the first row and the frames two a row below it, each a grid of its own.
#include <algorithm>
#include <map>

#include "controls/control.h"
#include "controls/window.h"
#include "frontend/win32/control_kinds.h"
#include "frontend/win32/main_window.h"
#include "platform/win32/system/wide_text.h"

namespace tamix::win32 {

namespace {

constexpr int kFramesPerRow = 2;

// A place and size fitted inside the available area: shrunk to fit, then moved so that all of it,
// its top edge and title bar first, is inside.
RECT FitInside(const RECT& rect, const RECT& available) {
    const int width = std::min(rect.right - rect.left, available.right - available.left);
    const int height = std::min(rect.bottom - rect.top, available.bottom - available.top);
    const int left = std::max(std::min(rect.left, available.right - width), available.left);
    const int top = std::max(std::min(rect.top, available.bottom - height), available.top);
    return {left, top, left + width, top + height};
}

struct Metrics {
    int pad;       // around a page's content and inside a frame
    int gap;       // between controls, and between a label and its control
    int frameTop;  // a frame's title above its content
};

}  // namespace

bool MainWindow::OnPage(const ControlView& view, HWND page) const {
    return view.Hwnd() && ::GetParent(view.Hwnd()) == page && view.Model().Visible();
}

HWND MainWindow::FrameFor(int tab, const std::string& caption) {
    if (HWND box = Frame(tab, caption)) {
        return box;
    }
    // A blank caption names a frame that shows no title.
    const bool blank = caption.find_first_not_of(' ') == std::string::npos;
    const std::wstring title = blank ? std::wstring() : WithMnemonic(caption, 0);
    HWND box = ::CreateWindowExW(0, WC_BUTTONW, title.c_str(), WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, 0,
                                 0, PageFor(tab), nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // Under the controls it frames.
    ::SetWindowPos(box, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    frames_.push_back({tab, caption, box});
    return box;
}

Size MainWindow::LayOutPage(HWND page, const Box& area, bool apply, HDWP& defer) {
    int tab = -1;
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i] == page) {
            tab = static_cast<int>(i);
        }
    }
    HDC dc = ::GetDC(hwnd_);
    HGDIOBJ oldFont = ::SelectObject(dc, font_);
    const Metrics m{Scaled(8, dpi_), Scaled(6, dpi_), LineHeight(dc) + Scaled(4, dpi_)};

    // The page's grids by frame caption, the loose controls ("") first, the frames as they came.
    std::vector<std::string> order{""};
    std::map<std::string, std::vector<ControlView*>> grids;
    for (const auto& view : views_) {
        if (!OnPage(*view, page)) {
            continue;
        }
        const std::string& frame = view->Model().Place().frame;
        if (!frame.empty()) {
            FrameFor(tab, frame);
        }
        grids[frame].push_back(view.get());
    }
    for (const FrameBox& frame : frames_) {
        if (frame.tab == tab && ::GetParent(frame.box) == page) {
            order.push_back(frame.caption);
        }
    }
    struct Grid {
        std::string frame;
        std::vector<ControlView*> views;
        std::vector<GridItem> items;
        std::map<int, int> captionWidths;  // by column
        bool grows = false;
    };
    std::vector<Grid> built;
    for (const std::string& frame : order) {
        Grid grid{frame, grids[frame], {}, {}, false};
        if (grid.views.empty() && frame.empty()) {
            continue;
        }
        // The labels in front of the boxes of one grid column share one width, so the boxes start in
        // a column whatever their labels' lengths.
        for (ControlView* view : grid.views) {
            const controls::Placement& place = view->Model().Place();
            if (view->CaptionHwnd()) {
                int& widest = grid.captionWidths[place.column];
                widest = std::max(widest, TextSize(dc, base::Widen(place.label)).width);
            }
        }
        for (ControlView* view : grid.views) {
            const controls::Placement& place = view->Model().Place();
            Size least = view->Least(dc);
            if (view->CaptionHwnd()) {
                least.width += grid.captionWidths[place.column] + m.gap;
                least.height = std::max(least.height, TextSize(dc, base::Widen(place.label)).height);
            }
            if (view->Trailer()) {
                least.width += m.gap + view->TrailerWidth(dc);
            }
            grid.grows = grid.grows || view->GrowsHeight();
            grid.items.push_back({place.row, place.column, std::max(1, place.columnSpan), least, true,
                                  view->GrowsHeight(), false});
        }
        built.push_back(std::move(grid));
    }
    const GridSpacing spacing{m.gap, m.gap};
    std::vector<GridItem> pageItems;
    int frameIndex = 0;
    for (const Grid& grid : built) {
        Size least = PlanGrid(grid.items, spacing).least;
        if (grid.frame.empty()) {
            pageItems.push_back({0, 0, kFramesPerRow, least, true, grid.grows, false});
        } else {
            least.width += 2 * m.pad;
            least.height += m.frameTop + m.pad;
            pageItems.push_back({1 + frameIndex / kFramesPerRow, frameIndex % kFramesPerRow, 1, least, true,
                                 grid.grows, true});
            ++frameIndex;
        }
    }
    Size needed = PlanGrid(pageItems, spacing).least;
    needed.width += 2 * m.pad;
    needed.height += 2 * m.pad;
    if (apply) {
        const Box inner{area.left + m.pad, area.top + m.pad, std::max(0, area.width - 2 * m.pad),
                        std::max(0, area.height - 2 * m.pad)};
        const std::vector<Box> boxes = ArrangeGrid(pageItems, spacing, inner);
        for (size_t g = 0; g < built.size(); ++g) {
            const Grid& grid = built[g];
            Box content = boxes[g];
            if (!grid.frame.empty()) {
                HWND box = Frame(tab, grid.frame);
                ::SetWindowPos(box, nullptr, content.left, content.top, content.width, content.height,
                               SWP_NOZORDER | SWP_NOACTIVATE);
                content = {content.left + m.pad, content.top + m.frameTop,
                           std::max(0, content.width - 2 * m.pad),
                           std::max(0, content.height - m.frameTop - m.pad)};
            }
            const std::vector<Box> cells = ArrangeGrid(grid.items, spacing, content);
            for (size_t i = 0; i < grid.views.size(); ++i) {
                ControlView* view = grid.views[i];
                const auto width = grid.captionWidths.find(view->Model().Place().column);
                view->Place(cells[i], width == grid.captionWidths.end() ? 0 : width->second, m.gap, defer);
            }
        }
    }
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(hwnd_, dc);
    return needed;
}

Size MainWindow::LeastClientSize() {
    return least_;
}

void MainWindow::LayOut() {
    if (!hwnd_ || inLayout_) {
        return;
    }
    inLayout_ = true;
    const int margin = Scaled(4, dpi_);
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    ::SendMessageW(statusBar_, WM_SIZE, 0, 0);
    RECT status{};
    ::GetWindowRect(statusBar_, &status);
    const int statusHeight = status.bottom - status.top;
    // The status bar: the last event, then the three servers' words.
    {
        HDC dc = ::GetDC(hwnd_);
        HGDIOBJ old = ::SelectObject(dc, font_);
        const int word = TextSize(dc, L"Login Server: Starting").width + Scaled(12, dpi_);
        ::SelectObject(dc, old);
        ::ReleaseDC(hwnd_, dc);
        int parts[4];
        parts[3] = -1;
        parts[2] = std::max(0, static_cast<int>(client.right) - word - Scaled(16, dpi_));
        parts[1] = std::max(0, parts[2] - word);
        parts[0] = std::max(0, parts[1] - word);
        ::SendMessageW(statusBar_, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(parts));
    }
    HDWP none = nullptr;
    // What the tab control's frame and strip take around a page.
    RECT sample{0, 0, 400, 400};
    ::SendMessageW(tabs_, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&sample));
    const int frameWidth = (sample.right - sample.left) - 400;
    const int frameHeight = (sample.bottom - sample.top) - 400;
    Size widest;
    for (HWND page : pages_) {
        const Size needed = LayOutPage(page, {}, false, none);
        widest.width = std::max(widest.width, needed.width);
        widest.height = std::max(widest.height, needed.height);
    }
    bool anyOutside = false;
    for (const auto& view : views_) {
        anyOutside = anyOutside || OnPage(*view, outside_);
    }
    const Size outsideNeeded = anyOutside ? LayOutPage(outside_, {}, false, none) : Size{};
    least_ = {std::max(widest.width + frameWidth, outsideNeeded.width) + 2 * margin,
              widest.height + frameHeight + outsideNeeded.height + statusHeight + 2 * margin};

    const int width = std::max(0, static_cast<int>(client.right) - 2 * margin);
    const int tabHeight =
        std::max(0, static_cast<int>(client.bottom) - statusHeight - 2 * margin - outsideNeeded.height);
    ::SetWindowPos(tabs_, nullptr, margin, margin, width, tabHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT display{0, 0, width, tabHeight};
    ::SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    const Box pageBox{margin + display.left, margin + display.top,
                      std::max(0, static_cast<int>(display.right - display.left)),
                      std::max(0, static_cast<int>(display.bottom - display.top))};
    for (HWND page : pages_) {
        ::SetWindowPos(page, nullptr, pageBox.left, pageBox.top, pageBox.width, pageBox.height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        HDWP defer = ::BeginDeferWindowPos(static_cast<int>(views_.size()) * 2);
        LayOutPage(page, {0, 0, pageBox.width, pageBox.height}, true, defer);
        if (defer) {
            ::EndDeferWindowPos(defer);
        }
    }
    // Shown only while a control sits outside the tabs (one announced before its creator placed it
    // stays there only until then).
    if (anyOutside) {
        ::SetWindowPos(outside_, nullptr, margin, margin + tabHeight, width, outsideNeeded.height,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        HDWP defer = nullptr;
        LayOutPage(outside_, {0, 0, width, outsideNeeded.height}, true, defer);
    } else if (::IsWindowVisible(outside_)) {
        ::ShowWindow(outside_, SW_HIDE);
    }
    inLayout_ = false;
}

void MainWindow::PlaceFromModel() {
    RECT frame{};
    ::GetWindowRect(hwnd_, &frame);
    const controls::WindowBounds& bounds = window_->NormalBounds();
    if (!bounds.Known()) {
        // First shown: the size the controls need, a little more, where Windows puts new windows.
        RECT wanted{0, 0, std::max(least_.width, Scaled(720, dpi_)),
                    std::max(least_.height, Scaled(500, dpi_))};
        ::AdjustWindowRectEx(&wanted, static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
        frame.right = frame.left + (wanted.right - wanted.left);
        frame.bottom = frame.top + (wanted.bottom - wanted.top);
    } else {
        frame = {bounds.Left, bounds.Top, bounds.Left + bounds.Width, bounds.Top + bounds.Height};
    }
    // A size saved on a bigger screen must not put the title bar off this one; a place on a screen
    // that has gone (a monitor unplugged) moves onto the nearest.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (::GetMonitorInfoW(::MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor)) {
        frame = FitInside(frame, monitor.rcWork);
    }
    ::SetWindowPos(hwnd_, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tamix::win32
