#include "frontend/win32/main_window.h"

#include <algorithm>
#include <cctype>

#include "controls/button.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/rich_text_box.h"
#include "controls/tab_strip.h"
#include "controls/window.h"
#include "frontend/win32/lamp_icons.h"
#include "platform/win32/system/wide_text.h"

namespace tamix::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TamixLauncherWindow";
constexpr wchar_t kPageClass[] = L"TamixLauncherPage";
constexpr UINT kLayoutMessage = WM_APP + 2;
constexpr UINT_PTR kStatusTimer = 1;
constexpr UINT kStatusMessageMs = 6000;
constexpr int kServers = 3;
constexpr const char* kServerNames[kServers] = {"Login Server", "Char Server", "Map Server"};

// The server index of a per-server control (Sem(1) -> 1), -1 for others.
int ServerIndex(const controls::Control& control, const char* name) {
    return control.Name() == name && control.Index() >= 0 && control.Index() < kServers ? control.Index()
                                                                                        : -1;
}

void RegisterClasses() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW main{};
    main.cbSize = sizeof(main);
    main.lpfnWndProc = DefWindowProcW;
    main.hInstance = instance;
    main.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    main.lpszClassName = kWindowClass;
    ::RegisterClassExW(&main);
    WNDCLASSEXW page = main;
    page.lpszClassName = kPageClass;
    ::RegisterClassExW(&page);
}

ControlView* ViewOf(HWND control) {
    return control ? static_cast<ControlView*>(::GetPropW(control, L"TamixView")) : nullptr;
}

}  // namespace

MainWindow::MainWindow(controls::Form& form, const ViewContext& context) : form_(form), context_(context) {
    RegisterClasses();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    hwnd_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              instance, nullptr);
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::WindowProc));
    dpi_ = DpiOf(hwnd_);
    font_ = CreateMessageFont(dpi_);
    tabs_ = ::CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0,
                              0, 0, 0, hwnd_, nullptr, instance, nullptr);
    ::SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    statusBar_ =
        ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | SBARS_TOOLTIPS,
                          0, 0, 0, 0, hwnd_, nullptr, instance, nullptr);
    ::SendMessageW(statusBar_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // The last event, then the three servers' words; their widths come with the layout.
    const int parts[4] = {100, 200, 300, -1};
    ::SendMessageW(statusBar_, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(parts));
    toolTips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
    ::SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, Scaled(400, dpi_));
    outside_ = MakePage();

    for (controls::Control* control : form_.All()) {
        if (!window_) {
            window_ = dynamic_cast<controls::Window*>(control);
        }
        if (!tabStrip_) {
            tabStrip_ = dynamic_cast<controls::TabStrip*>(control);
        }
    }
    if (tabStrip_) {
        SyncTabs();
        connections_.push_back(tabStrip_->ViewChanged.Connect([this] { SyncTabs(); }));
    }
    if (window_) {
        connections_.push_back(window_->ViewChanged.Connect([this] { QueueSyncWindow(); }));
        connections_.push_back(window_->ActivateRequested.Connect([this] {
            if (started_ && ::IsWindowVisible(hwnd_)) {
                ::SetForegroundWindow(hwnd_);
                ::BringWindowToTop(hwnd_);
            }
        }));
    }
    for (controls::Control* control : form_.All()) {
        AddControl(*control);
    }
    connections_.push_back(
        form_.ControlAdded.Connect([this](controls::Control& control) { AddControl(control); }));
    SyncWindow();
    LayOut();
}

MainWindow::~MainWindow() {
    connections_.clear();
    for (controls::Connection& connection : stateChanges_) {
        connection.Disconnect();
    }
    views_.clear();
    if (hwnd_) {
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
    if (font_) {
        ::DeleteObject(font_);
    }
}

HWND MainWindow::MakePage() {
    HWND page = ::CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0,
                                  0, hwnd_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::PageProc));
    // Above the tab control, which draws the pages' frame around them.
    ::SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return page;
}

HWND MainWindow::Page(int tab) const {
    return tab >= 0 && tab < static_cast<int>(pages_.size()) ? pages_[static_cast<size_t>(tab)] : nullptr;
}

HWND MainWindow::PageFor(int tab) {
    HWND page = Page(tab);
    return page ? page : outside_;
}

HWND MainWindow::ControlOf(const std::string& fullName) const {
    auto it = byName_.find(fullName);
    return it == byName_.end() ? nullptr : it->second->Hwnd();
}

HWND MainWindow::CaptionOf(const std::string& fullName) const {
    auto it = byName_.find(fullName);
    return it == byName_.end() ? nullptr : it->second->CaptionHwnd();
}

HWND MainWindow::Frame(int tab, const std::string& caption) const {
    for (const FrameBox& frame : frames_) {
        if (frame.tab == tab && frame.caption == caption) {
            return frame.box;
        }
    }
    return nullptr;
}

HWND MainWindow::StateWord(int server) const {
    return server >= 0 && server < kServers ? stateWords_[static_cast<size_t>(server)] : nullptr;
}

void MainWindow::SetToolTip(HWND control, const std::string& tip) {
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = ::GetParent(control);
    info.uId = reinterpret_cast<UINT_PTR>(control);
    const bool known = ::SendMessageW(toolTips_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
    std::wstring text = base::Widen(tip);
    info.lpszText = text.data();
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    if (tip.empty()) {
        if (known) {
            ::SendMessageW(toolTips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        }
    } else if (known) {
        ::SendMessageW(toolTips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    } else {
        ::SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
}

void MainWindow::RemoveToolTip(HWND control) {
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = ::GetParent(control);
    info.uId = reinterpret_cast<UINT_PTR>(control);
    ::SendMessageW(toolTips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void MainWindow::LayoutChanged() {
    if (layoutQueued_ || inLayout_ || !hwnd_) {
        return;
    }
    layoutQueued_ = true;
    ::PostMessageW(hwnd_, kLayoutMessage, 0, 0);
}

void MainWindow::AddControl(controls::Control& control) {
    if (byName_.count(control.FullName()) || control.TypeName() == "Window" ||
        control.TypeName() == "TabStrip") {
        return;
    }
    std::unique_ptr<ControlView> view = CreateControlView(control, *this, context_);
    if (!view) {
        return;
    }
    ControlView& added = *view;
    byName_[control.FullName()] = view.get();
    views_.push_back(std::move(view));
    if (const int i = ServerIndex(control, "Sem"); i >= 0) {
        AddStateWord(i, added);
    }
    if (auto* log = dynamic_cast<controls::RichTextBox*>(&control); log && control.Name() == "RTLog") {
        connections_.push_back(log->ViewChanged.Connect([this, log] { RefreshLastEvent(*log); }));
        RefreshLastEvent(*log);
    }
    if (const int i = ServerIndex(control, "bStart"); i >= 0) {
        connections_.push_back(control.ViewChanged.Connect([this, i] { RefreshStateWord(i); }));
        RefreshStateWord(i);
    }
    LayoutChanged();
}

void MainWindow::AddStateWord(int server, ControlView& lamp) {
    HWND word = ::CreateWindowExW(0, WC_STATICW, L"",
                                  WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, 0, 0, 0, 0,
                                  ::GetParent(lamp.Hwnd()), nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(word, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    stateWords_[static_cast<size_t>(server)] = word;
    lamp.AttachTrailer(word);
    if (context_.onStateChange) {
        stateChanges_[static_cast<size_t>(server)] =
            context_.onStateChange(server, [this, server] { RefreshStateWord(server); });
    }
    RefreshStateWord(server);
}

void MainWindow::RefreshStateWord(int server) {
    // The launcher's own word for the phase, the one the status command gives.
    const std::string text = context_.stateWord ? context_.stateWord(server) : std::string();
    const std::string state = text.empty() ? std::string() : std::string(kServerNames[server]) + ": " + text;
    const std::wstring wide = base::Widen(state);
    ::SendMessageW(statusBar_, SB_SETTEXTW, static_cast<WPARAM>(server + 1),
                   reinterpret_cast<LPARAM>(wide.c_str()));
    if (HWND word = stateWords_[static_cast<size_t>(server)]) {
        SetWindowTextIfDifferent(word, text);
    }
}

void MainWindow::RefreshLastEvent(const controls::RichTextBox& log) {
    // The last paragraph is the open one, empty after an entry's line end.
    std::string text;
    const std::vector<controls::Paragraph>& paragraphs = log.Paragraphs();
    for (auto it = paragraphs.rbegin(); it != paragraphs.rend() && text.empty(); ++it) {
        std::string line;
        for (const controls::TextRun& run : it->runs) {
            line += run.text;
        }
        const size_t first = line.find_first_not_of(" \t\r\n");
        const size_t last = line.find_last_not_of(" \t\r\n");
        text = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    }
    const std::wstring wide = base::Widen(text);
    if (wide == lastEvent_) {
        return;
    }
    lastEvent_ = wide;
    if (!passingStatus_) {
        ShowStatus(lastEvent_, false);
    }
}

void MainWindow::ShowStatus(const std::wstring& text, bool passing) {
    passingStatus_ = passing;
    if (passing) {
        ::SetTimer(hwnd_, kStatusTimer, kStatusMessageMs, nullptr);
    } else {
        ::KillTimer(hwnd_, kStatusTimer);
    }
    ::SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(statusBar_, SB_SETTIPTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void MainWindow::OnShowPressed(int server) {
    auto* start = dynamic_cast<controls::Button*>(form_.Find("bStart", server));
    const bool held = start && start->Caption() == "Stop";
    if (!held) {
        ShowStatus(base::Widen(std::string(kServerNames[server]) + " is not running."), true);
    } else if (passingStatus_) {
        ShowStatus(lastEvent_, false);
    }
}

void MainWindow::Start() {
    started_ = true;
    AssignMnemonics();
    LayOut();
    SyncWindow();
}

void MainWindow::AssignMnemonics() {
    // Alt and a letter for the tabs, the buttons and the labels in front of boxes. A tab's letter
    // holds in every tab; within one tab no letter repeats.
    tabLetters_.clear();
    std::string taken;
    if (tabStrip_) {
        for (int i = 0; i < tabStrip_->TabCount(); ++i) {
            const char letter = PickLetter(tabStrip_->TabCaption(i), taken);
            tabLetters_ += letter ? letter : ' ';
        }
        SyncTabs();
    }
    std::map<int, std::string> perTab;
    for (const auto& view : views_) {
        std::string& letters = perTab.try_emplace(view->Model().Place().tab, taken).first->second;
        const std::string caption = view->MnemonicCaption();
        if (!caption.empty()) {
            view->Mnemonic(PickLetter(caption, letters));
        }
        if (view->CaptionHwnd()) {
            view->CaptionMnemonic(PickLetter(view->Model().Place().label, letters));
        }
    }
}

void MainWindow::SyncTabs() {
    if (!tabStrip_) {
        return;
    }
    bool added = false;
    while (static_cast<int>(pages_.size()) < tabStrip_->TabCount()) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(tabs_, TCM_INSERTITEMW, pages_.size(), reinterpret_cast<LPARAM>(&item));
        pages_.push_back(MakePage());
        added = true;
    }
    for (int i = 0; i < tabStrip_->TabCount(); ++i) {
        const char letter =
            i < static_cast<int>(tabLetters_.size()) ? tabLetters_[static_cast<size_t>(i)] : 0;
        std::wstring caption = WithMnemonic(tabStrip_->TabCaption(i), letter == ' ' ? 0 : letter);
        wchar_t shown[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = shown;
        item.cchTextMax = 255;
        ::SendMessageW(tabs_, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        if (caption != shown) {
            item.pszText = caption.data();
            ::SendMessageW(tabs_, TCM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        }
    }
    const int current = tabStrip_->Tab();
    if (current >= 0 && ::SendMessageW(tabs_, TCM_GETCURSEL, 0, 0) != current) {
        ::SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(current), 0);
    }
    for (size_t i = 0; i < pages_.size(); ++i) {
        const bool wanted = static_cast<int>(i) == current;
        if ((::IsWindowVisible(pages_[i]) != FALSE) != wanted || !wanted) {
            ::ShowWindow(pages_[i], wanted ? SW_SHOWNA : SW_HIDE);
        }
    }
    if ((::IsWindowEnabled(tabs_) != FALSE) != tabStrip_->Enabled()) {
        ::EnableWindow(tabs_, tabStrip_->Enabled());
    }
    if (added) {
        // Controls that waited outside the tabs for their page.
        for (const auto& view : views_) {
            view->Refresh();
        }
    }
    LayoutChanged();
}

void MainWindow::SelectTab(int index) {
    if (!tabStrip_ || index < 0 || index >= tabStrip_->TabCount()) {
        return;
    }
    context_.Act(tabStrip_->FullName() + ".Click", [&] { tabStrip_->Tab(index); });
    SyncTabs();
}

bool MainWindow::PreTranslate(MSG& message) {
    if (!hwnd_ || (message.hwnd != hwnd_ && !::IsChild(hwnd_, message.hwnd))) {
        return false;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && (::GetKeyState(VK_CONTROL) & 0x8000) &&
        tabStrip_ && tabStrip_->TabCount() > 0) {
        const int count = tabStrip_->TabCount();
        const int step = (::GetKeyState(VK_SHIFT) & 0x8000) ? count - 1 : 1;
        SelectTab((std::max(0, tabStrip_->Tab()) + step) % count);
        return true;
    }
    if (message.message == WM_SYSCHAR && message.wParam < 128) {
        const char letter = static_cast<char>(std::toupper(static_cast<int>(message.wParam)));
        const size_t tab = tabLetters_.find(letter);
        if (letter != ' ' && tab != std::string::npos) {
            SelectTab(static_cast<int>(tab));
            ::SetFocus(tabs_);
            return true;
        }
    }
    return ::IsDialogMessageW(hwnd_, &message) != FALSE;
}

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) {
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) {
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->HandlePage(hwnd, message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            OnSize(wParam);
            return 0;
        case WM_MOVE:
            ReportBounds();
            return 0;
        case WM_GETMINMAXINFO: {
            const Size least = LeastClientSize();
            RECT frame{0, 0, least.width, least.height};
            ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                                 static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom == tabs_ && header->code == TCN_SELCHANGE) {
                SelectTab(static_cast<int>(::SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
                return 0;
            }
            break;
        }
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_COMMAND:
            // IDOK and IDCANCEL from the dialog keys (Enter, Esc): the window has no default button.
            return 0;
        case WM_TIMER:
            if (wParam == kStatusTimer) {
                ShowStatus(lastEvent_, false);
                return 0;
            }
            break;
        case 0x02E0: {  // WM_DPICHANGED
            ApplyDpi(LOWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            LayOut();
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = ::GetFocus();
                focus_ = focus && ::IsChild(hwnd_, focus) ? focus : nullptr;
            } else if (focus_ && ::IsWindow(focus_) && ::IsWindowVisible(focus_)) {
                ::SetFocus(focus_);
                return 0;
            } else {
                ::SetFocus(tabs_);
                return 0;
            }
            break;
        case kSyncMessage:
            syncQueued_ = false;
            SyncWindow();
            return 0;
        case kLayoutMessage:
            layoutQueued_ = false;
            LayOut();
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT MainWindow::HandlePage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (ControlView* view = ViewOf(reinterpret_cast<HWND>(lParam))) {
                const int code = HIWORD(wParam);
                const controls::Control& model = view->Model();
                view->Command(code);
                if (code == BN_CLICKED) {
                    if (const int i = ServerIndex(model, "opt_ShowWin"); i >= 0) {
                        OnShowPressed(i);
                    }
                }
                return 0;
            }
            break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            if (ControlView* view = ViewOf(reinterpret_cast<HWND>(lParam))) {
                view->Scroll(LOWORD(wParam));
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            if (ControlView* view = ViewOf(reinterpret_cast<HWND>(lParam))) {
                if (HBRUSH brush = view->Colours(reinterpret_cast<HDC>(wParam))) {
                    return reinterpret_cast<LRESULT>(brush);
                }
            }
            break;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (ControlView* view = ViewOf(item->hwndItem); view && view->Draw(*item)) {
                return TRUE;
            }
            break;
        }
        default:
            break;
    }
    return ::DefWindowProcW(page, message, wParam, lParam);
}

}  // namespace tamix::win32
