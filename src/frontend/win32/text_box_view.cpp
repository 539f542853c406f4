#include <algorithm>

#include "controls/text_box.h"
#include "frontend/win32/control_kinds.h"
#include "platform/win32/system/wide_text.h"

namespace tamix::win32 {

namespace {

// UTF-16 positions of the box to the model's byte positions and back.
int BytesBefore(const std::wstring& text, int position) {
    position = std::clamp(position, 0, static_cast<int>(text.size()));
    return static_cast<int>(
        base::Narrow(std::wstring_view(text).substr(0, static_cast<size_t>(position))).size());
}

int UnitsBefore(const std::string& text, int bytes) {
    bytes = std::clamp(bytes, 0, static_cast<int>(text.size()));
    return static_cast<int>(base::Widen(std::string_view(text).substr(0, static_cast<size_t>(bytes))).size());
}

// An edit bound to a TextBox model. Typed characters go through the model key by key (so its
// KeyPress handlers may swallow them); other edits (paste, delete) reach it as a whole-text edit.
class TextBoxView : public ControlView {
  public:
    TextBoxView(controls::TextBox& model, ViewHost& host, const ViewContext& context)
        : ControlView(model, host, context), model_(model) {}
    ~TextBoxView() override {
        if (Hwnd()) {
            ::RemoveWindowSubclass(Hwnd(), &TextBoxView::KeyFilter, 0);
        }
    }

    Size Least(HDC dc) const override {
        // A short box (a timeout of four digits) is wide enough for all its characters and one more.
        const int length = model_.MaxLength();
        int width = Scaled(120, Dpi());
        if (length > 0 && length <= 12) {
            width =
                TextSize(dc, std::wstring(static_cast<size_t>(length + 1), L'0')).width + Scaled(12, Dpi());
        }
        return {width, BoxHeight(dc, Dpi())};
    }
    bool FillsWidth() const override { return model_.MaxLength() <= 0 || model_.MaxLength() > 12; }

    void Command(int code) override {
        switch (code) {
            case EN_CHANGE:
                if (!refreshing_ && !typing_) {
                    const std::string text = WindowText(Hwnd());
                    Context().Act(model_.FullName() + ".Change", [&] { model_.EditText(text); });
                    Update();
                }
                break;
            case EN_SETFOCUS:
                Context().Act(model_.FullName() + ".GotFocus", [&] { model_.Focus(); });
                break;
            case EN_KILLFOCUS:
                Context().Act(model_.FullName() + ".LostFocus", [&] { model_.LoseFocus(); });
                break;
            default:
                break;
        }
    }

  protected:
    HWND Make(HWND parent, int id) override {
        HWND edit = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, L"", WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL,
                                      0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                      ::GetModuleHandleW(nullptr), nullptr);
        if (edit) {
            ::SetWindowSubclass(edit, &TextBoxView::KeyFilter, 0, reinterpret_cast<DWORD_PTR>(this));
            Keep(model_.FocusRequested.Connect([this] {
                ::SetFocus(Hwnd());
                ::SendMessageW(Hwnd(), EM_SETSEL, 0, -1);
            }));
        }
        return edit;
    }

    void Update() override {
        if (pushingSelection_) {
            return;
        }
        refreshing_ = true;
        HWND edit = Hwnd();
        const int limit = model_.MaxLength() > 0 ? model_.MaxLength() : 32767;
        if (limit != limit_) {
            limit_ = limit;
            ::SendMessageW(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
        }
        const bool locked = (::GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) != 0;
        if (locked != model_.Locked()) {
            ::SendMessageW(edit, EM_SETREADONLY, model_.Locked() ? TRUE : FALSE, 0);
        }
        const std::wstring text = base::Widen(model_.Text());
        SetWindowTextIfDifferent(edit, text);
        const int start = UnitsBefore(model_.Text(), model_.SelStart());
        const int end = UnitsBefore(model_.Text(), model_.SelStart() + model_.SelLength());
        DWORD nowStart = 0;
        DWORD nowEnd = 0;
        ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&nowStart),
                       reinterpret_cast<LPARAM>(&nowEnd));
        if (static_cast<int>(nowStart) != start || static_cast<int>(nowEnd) != end) {
            ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(start), end);
        }
        refreshing_ = false;
    }

  private:
    void PushSelection() {
        // The box already shows this selection: redrawing it half-way (SelStart empties the model's
        // selection) would lose it.
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessageW(Hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const std::wstring shown = base::Widen(WindowText(Hwnd()));
        const int from = BytesBefore(shown, static_cast<int>(start));
        const int to = BytesBefore(shown, static_cast<int>(end));
        pushingSelection_ = true;
        model_.SelStart(from);
        model_.SelLength(to - from);
        pushingSelection_ = false;
    }

    // Printable ASCII and backspace are the model's keys; anything else the edit handles itself.
    bool Typed(WPARAM character) {
        int key = 0;
        if (character == VK_BACK) {
            key = controls::kKeyBackspace;
        } else if (character >= 32 && character < 127) {
            key = static_cast<int>(character);
        } else {
            return false;
        }
        typing_ = true;
        Context().Act(model_.FullName() + ".KeyPress", [&] {
            PushSelection();
            model_.TypeKey(key);
        });
        typing_ = false;
        Update();
        return true;
    }

    static LRESULT CALLBACK KeyFilter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
        auto* view = reinterpret_cast<TextBoxView*>(data);
        if (message == WM_CHAR && view->Typed(wParam)) {
            return 0;
        }
        return ::DefSubclassProc(hwnd, message, wParam, lParam);
    }

    controls::TextBox& model_;
    int limit_ = -1;
    bool refreshing_ = false;
    bool typing_ = false;
    bool pushingSelection_ = false;
};

}  // namespace

std::unique_ptr<ControlView> MakeTextBoxView(controls::TextBox& model, ViewHost& host,
                                             const ViewContext& context) {
    return std::make_unique<TextBoxView>(model, host, context);
}

}  // namespace tamix::win32
