#include <algorithm>
#include <cmath>
#include <numeric>

#include "controls/rich_text_box.h"
#include "frontend/win32/control_kinds.h"
#include "platform/win32/system/wide_text.h"

namespace tamix::win32 {

namespace {

// The RichEdit of Msftedit.dll, loaded once for the run.
bool RichEditLoaded() {
    static const bool loaded = ::LoadLibraryW(L"Msftedit.dll") != nullptr;
    return loaded;
}

// A lone CR or LF inside a run would end a paragraph in the RichEdit and not in the model.
std::wstring OneLine(std::string_view text) {
    std::wstring wide = base::Widen(text);
    std::replace(wide.begin(), wide.end(), L'\r', L' ');
    std::replace(wide.begin(), wide.end(), L'\n', L' ');
    return wide;
}

// Tab and the dialog keys go on to the window: the log is read, never typed into.
LRESULT CALLBACK LeaveDialogKeys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    LRESULT result = ::DefSubclassProc(hwnd, message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        result &= ~static_cast<LRESULT>(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
    }
    return result;
}

// The log box: a read-only RichEdit that takes the model's coloured runs. It appends what the
// model appends and drops the leading paragraphs the model drops, so the operator's place in a long
// log is kept; it draws everything anew only when the content is replaced.
class LogBoxView : public ControlView {
  public:
    LogBoxView(controls::RichTextBox& model, ViewHost& host, const ViewContext& context)
        : ControlView(model, host, context), model_(model) {}

    Size Least(HDC) const override { return {Scaled(240, Dpi()), Scaled(120, Dpi())}; }
    bool GrowsHeight() const override { return true; }

  protected:
    HWND Make(HWND parent, int id) override {
        if (!RichEditLoaded()) {
            return nullptr;
        }
        HWND edit = ::CreateWindowExW(
            WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
            WS_CHILD | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL,
            0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
            ::GetModuleHandleW(nullptr), nullptr);
        if (!edit) {
            return nullptr;
        }
        // The log's colours are chosen for white paper; it keeps it under any desktop colours.
        ::SendMessageW(edit, EM_SETBKGNDCOLOR, 0, RGB(255, 255, 255));
        ::SendMessageW(edit, EM_EXLIMITTEXT, 0, 16 * 1024 * 1024);
        ::SetWindowSubclass(edit, &LeaveDialogKeys, 0, 0);
        Keep(model_.TextAppended.Connect(
            [this](std::string_view text, controls::Color colour) { Append(text, colour); }));
        Keep(model_.ContentReplaced.Connect([this] { Rebuild(); }));
        Keep(model_.ParagraphsDropped.Connect([this](int paragraphs) { Drop(paragraphs); }));
        return edit;
    }

    void Update() override {
        const std::wstring face = base::Widen(model_.FontName());
        const int twips = static_cast<int>(std::lround(model_.FontSize() * 20));
        if (face != face_ || twips != twips_) {
            face_ = face;
            twips_ = twips;
            CHARFORMAT2W format{};
            format.cbSize = sizeof(format);
            format.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD;
            format.yHeight = twips;
            ::lstrcpynW(format.szFaceName, face.c_str(), LF_FACESIZE);
            ::SendMessageW(Hwnd(), EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
            ::SendMessageW(Hwnd(), EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
        }
        if (!built_) {
            built_ = true;
            Rebuild();
        }
    }

  private:
    void Insert(const std::wstring& text, controls::Color colour) {
        HWND edit = Hwnd();
        ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
        CHARFORMAT2W format{};
        format.cbSize = sizeof(format);
        format.dwMask = CFM_COLOR;
        format.crTextColor = Ref(colour);
        ::SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    }

    void Append(std::string_view text, controls::Color colour) {
        if (lengths_.empty()) {
            lengths_.push_back(0);
        }
        std::string_view rest = text;
        while (true) {
            const size_t lineEnd = rest.find("\r\n");
            const std::wstring segment = OneLine(rest.substr(0, lineEnd));
            std::wstring piece = segment;
            if (lineEnd != std::string_view::npos) {
                // The RichEdit ends a paragraph with a lone CR.
                piece += L'\r';
            }
            if (!piece.empty()) {
                Insert(piece, colour);
            }
            lengths_.back() += static_cast<int>(segment.size());
            if (lineEnd == std::string_view::npos) {
                break;
            }
            lengths_.push_back(0);
            rest.remove_prefix(lineEnd + 2);
        }
        ScrollToEnd();
    }

    void Drop(int paragraphs) {
        if (paragraphs <= 0) {
            return;
        }
        if (paragraphs >= static_cast<int>(lengths_.size())) {
            // Fewer paragraphs than the model dropped: the view went astray, draw it anew.
            Rebuild();
            return;
        }
        const int units = std::accumulate(lengths_.begin(), lengths_.begin() + paragraphs, 0) +
                          paragraphs;  // each with its CR
        HWND edit = Hwnd();
        ::SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
        ::SendMessageW(edit, EM_SETSEL, 0, units);
        ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        ::SendMessageW(edit, WM_SETREDRAW, TRUE, 0);
        lengths_.erase(lengths_.begin(), lengths_.begin() + paragraphs);
        ScrollToEnd();
        ::InvalidateRect(edit, nullptr, TRUE);
    }

    void Rebuild() {
        HWND edit = Hwnd();
        ::SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
        ::SetWindowTextW(edit, L"");
        lengths_.assign(1, 0);
        const auto& paragraphs = model_.Paragraphs();
        for (size_t p = 0; p < paragraphs.size(); ++p) {
            if (p > 0) {
                Insert(L"\r", model_.ForeColor());
                lengths_.push_back(0);
            }
            for (const controls::TextRun& run : paragraphs[p].runs) {
                const std::wstring text = OneLine(run.text);
                Insert(text, run.color);
                lengths_.back() += static_cast<int>(text.size());
            }
        }
        ::SendMessageW(edit, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(edit, nullptr, TRUE);
        ScrollToEnd();
    }

    void ScrollToEnd() { ::SendMessageW(Hwnd(), WM_VSCROLL, SB_BOTTOM, 0); }

    controls::RichTextBox& model_;
    std::wstring face_;
    int twips_ = 0;
    bool built_ = false;
    // The UTF-16 length of each paragraph shown, without its CR.
    std::vector<int> lengths_;
};

}  // namespace

std::unique_ptr<ControlView> MakeLogBoxView(controls::RichTextBox& model, ViewHost& host,
                                            const ViewContext& context) {
    return std::make_unique<LogBoxView>(model, host, context);
}

}  // namespace tamix::win32
