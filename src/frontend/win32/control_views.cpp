#include <algorithm>

#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/option_button.h"
#include "controls/rich_text_box.h"
#include "controls/scroll_bar.h"
#include "controls/text_box.h"
#include "frontend/win32/control_kinds.h"
#include "frontend/win32/control_view.h"
#include "frontend/win32/lamp_icons.h"
#include "platform/win32/system/wide_text.h"

namespace tamix::win32 {

int LineHeight(HDC dc) {
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

int BoxHeight(HDC dc, int dpi) {
    return std::max(LineHeight(dc) + Scaled(8, dpi), Scaled(21, dpi));
}

namespace {

// No WS_CLIPSIBLINGS: a group box lies under the controls it frames.
constexpr DWORD kChild = WS_CHILD;

HWND MakeChild(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent, int id) {
    return ::CreateWindowExW(exStyle, className, L"", kChild | style, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                             nullptr);
}

void SetStyleBits(HWND hwnd, LONG_PTR mask, LONG_PTR bits) {
    const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
    const LONG_PTR wanted = (style & ~mask) | bits;
    if (wanted != style) {
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, wanted);
        // A border comes or goes only with the frame worked out again.
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        ::InvalidateRect(hwnd, nullptr, TRUE);
    }
}

void SetCheck(HWND hwnd, bool checked) {
    const WPARAM state = checked ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(::SendMessageW(hwnd, BM_GETCHECK, 0, 0)) != state) {
        ::SendMessageW(hwnd, BM_SETCHECK, state, 0);
    }
}

class ButtonView : public ControlView {
  public:
    ButtonView(controls::Button& model, ViewHost& host, const ViewContext& context)
        : ControlView(model, host, context), model_(model) {}

    Size Least(HDC dc) const override {
        if (model_.Caption().empty()) {
            return {Scaled(36, Dpi()), Scaled(32, Dpi())};
        }
        const Size text = TextSize(dc, base::Widen(model_.Caption()));
        return {std::max(text.width + Scaled(16, Dpi()), Scaled(75, Dpi())),
                BoxHeight(dc, Dpi()) + Scaled(2, Dpi())};
    }
    std::string MnemonicCaption() const override { return model_.Caption(); }

    void Command(int code) override {
        if (code == BN_CLICKED) {
            Context().Act(model_.FullName() + ".Click", [&] { model_.PerformClick(); });
        }
    }

    bool Draw(const DRAWITEMSTRUCT& item) override {
        // A colour the Parts give: a face of that colour with readable text (a themed push button
        // takes none).
        HDC dc = item.hDC;
        RECT box = item.rcItem;
        const bool down = (item.itemState & ODS_SELECTED) != 0;
        HBRUSH face = ::CreateSolidBrush(Ref(model_.BackColor()));
        ::FillRect(dc, &box, face);
        ::DeleteObject(face);
        ::DrawEdge(dc, &box, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        ::SetBkMode(dc, TRANSPARENT);
        const bool enabled = (item.itemState & ODS_DISABLED) == 0;
        ::SetTextColor(dc, enabled ? Ref(TextOn(model_.BackColor())) : ::GetSysColor(COLOR_GRAYTEXT));
        const std::wstring text = Shown(model_.Caption());
        RECT inner = box;
        if (down) {
            ::OffsetRect(&inner, 1, 1);
        }
        UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        if (item.itemState & ODS_NOACCEL) {
            format |= DT_HIDEPREFIX;
        }
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner, format);
        if (item.itemState & ODS_FOCUS) {
            RECT focus = box;
            ::InflateRect(&focus, -Scaled(4, Dpi()), -Scaled(4, Dpi()));
            ::DrawFocusRect(dc, &focus);
        }
        return true;
    }

  protected:
    HWND Make(HWND parent, int id) override {
        return MakeChild(WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, parent, id);
    }

    void Update() override {
        HWND hwnd = Hwnd();
        if (model_.Caption().empty()) {
            // A button without caption is a picture button; the only one is the unload button. Its
            // text is what a screen reader says.
            SetStyleBits(hwnd, BS_TYPEMASK | BS_ICON, BS_PUSHBUTTON | BS_ICON);
            const int size = Scaled(24, Dpi());
            if (iconSize_ != size) {
                iconSize_ = size;
                ::SendMessageW(hwnd, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(UnloadIcon(size)));
            }
            SetWindowTextIfDifferent(hwnd, std::wstring(L"Unload launcher"));
            return;
        }
        const bool own = model_.BackColor() != controls::colors::ButtonFace;
        SetStyleBits(hwnd, BS_TYPEMASK | BS_ICON, own ? BS_OWNERDRAW : BS_PUSHBUTTON);
        if (iconSize_ != 0) {
            iconSize_ = 0;
            ::SendMessageW(hwnd, BM_SETIMAGE, IMAGE_ICON, 0);
        }
        SetWindowTextIfDifferent(hwnd, Shown(model_.Caption()));
        if (own && model_.BackColor() != drawn_) {
            ::InvalidateRect(hwnd, nullptr, TRUE);
        }
        drawn_ = model_.BackColor();
    }

  private:
    controls::Button& model_;
    int iconSize_ = -1;
    controls::Color drawn_;
};

class CheckBoxView : public ControlView {
  public:
    CheckBoxView(controls::CheckBox& model, ViewHost& host, const ViewContext& context)
        : ControlView(model, host, context), model_(model) {}

    Size Least(HDC dc) const override {
        const Size text = TextSize(dc, base::Widen(model_.Caption()));
        return {text.width + Scaled(22, Dpi()), std::max(text.height, Scaled(17, Dpi())) + Scaled(2, Dpi())};
    }
    std::string MnemonicCaption() const override { return model_.Caption(); }

    void Command(int code) override {
        if (code != BN_CLICKED) {
            return;
        }
        const bool checked = model_.Value() == 0;
        Context().Act(model_.FullName() + ".Click", [&] { model_.Value(checked ? 1 : 0); });
        // A handler may have put the value back.
        SetCheck(Hwnd(), model_.Value() != 0);
    }

  protected:
    HWND Make(HWND parent, int id) override {
        return MakeChild(WC_BUTTONW, WS_TABSTOP | BS_CHECKBOX, 0, parent, id);
    }
    void Update() override {
        SetWindowTextIfDifferent(Hwnd(), Shown(model_.Caption()));
        SetCheck(Hwnd(), model_.Value() != 0);
    }

  private:
    controls::CheckBox& model_;
};

class OptionButtonView : public ControlView {
  public:
    OptionButtonView(controls::OptionButton& model, ViewHost& host, const ViewContext& context)
        : ControlView(model, host, context), model_(model) {}

    Size Least(HDC dc) const override {
        const Size text = TextSize(dc, base::Widen(model_.Caption()));
        if (model_.Style() == controls::ButtonStyle::Graphical) {
            return {std::max(text.width + Scaled(16, Dpi()), Scaled(75, Dpi())),
                    BoxHeight(dc, Dpi()) + Scaled(2, Dpi())};
        }
        return {text.width + Scaled(22, Dpi()), std::max(text.height, Scaled(17, Dpi())) + Scaled(2, Dpi())};
    }
    std::string MnemonicCaption() const override { return model_.Caption(); }

    void Command(int code) override {
        if (code != BN_CLICKED) {
            return;
        }
        // Every press selects it and raises its Click, even when it is selected already.
        Context().Act(model_.FullName() + ".Click", [&] { model_.Value(true); });
        SetCheck(Hwnd(), model_.Value());
    }

  protected:
    // The model keeps the group: the buttons do not check themselves.
    HWND Make(HWND parent, int id) override {
        return MakeChild(WC_BUTTONW, WS_TABSTOP | BS_RADIOBUTTON, 0, parent, id);
    }
    void Update() override {
        // A graphical option is a push button that stays down while selected.
        const bool graphical = model_.Style() == controls::ButtonStyle::Graphical;
        SetStyleBits(Hwnd(), BS_TYPEMASK | BS_PUSHLIKE,
                     graphical ? (BS_CHECKBOX | BS_PUSHLIKE) : BS_RADIOBUTTON);
        SetWindowTextIfDifferent(Hwnd(), Shown(model_.Caption()));
        SetCheck(Hwnd(), model_.Value());
    }

  private:
    controls::OptionButton& model_;
};

// The items the list shows, kept beside it so a refresh compares without reading them back.
class ItemMirror {
  public:
    // True when the items had to be put in anew.
    bool Sync(HWND hwnd, const std::vector<std::string>& items, UINT reset, UINT add) {
        if (items == shown_) {
            return false;
        }
        ::SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
        ::SendMessageW(hwnd, reset, 0, 0);
        for (const std::string& item : items) {
            const std::wstring text = base::Widen(item);
            ::SendMessageW(hwnd, add, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        ::SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(hwnd, nullptr, TRUE);
        shown_ = items;
        return true;
    }
    const std::vector<std::string>& Items() const { return shown_; }

  private:
    std::vector<std::string> shown_;
};

class ComboBoxView : public ControlView {
  public:
    ComboBoxView(controls::ComboBox& model, ViewHost& host, const ViewContext& context)
        : ControlView(model, host, context), model_(model) {}

    Size Least(HDC dc) const override {
        int widest = Scaled(40, Dpi());
        for (const std::string& item : model_.Items()) {
            widest = std::max(widest, TextSize(dc, base::Widen(item)).width);
        }
        return {widest + Scaled(30, Dpi()), BoxHeight(dc, Dpi())};
    }
    int DropHeight() const override { return Scaled(200, Dpi()); }

    void Command(int code) override {
        if (code != CBN_SELCHANGE) {
            return;
        }
        const int index = static_cast<int>(::SendMessageW(Hwnd(), CB_GETCURSEL, 0, 0));
        Context().Act(model_.FullName() + ".Click", [&] { model_.ListIndex(index); });
        Update();
    }

  protected:
    HWND Make(HWND parent, int id) override {
        return MakeChild(WC_COMBOBOXW, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, parent, id);
    }
    void Update() override {
        mirror_.Sync(Hwnd(), model_.Items(), CB_RESETCONTENT, CB_ADDSTRING);
        if (static_cast<int>(::SendMessageW(Hwnd(), CB_GETCURSEL, 0, 0)) != model_.ListIndex()) {
            ::SendMessageW(Hwnd(), CB_SETCURSEL, static_cast<WPARAM>(model_.ListIndex()), 0);
        }
    }

  private:
    controls::ComboBox& model_;
    ItemMirror mirror_;
};

class ListBoxView : public ControlView {
  public:
    ListBoxView(controls::ListBox& model, ViewHost& host, const ViewContext& context)
        : ControlView(model, host, context), model_(model) {}

    Size Least(HDC dc) const override {
        int widest = Scaled(80, Dpi());
        for (const std::string& item : model_.Items()) {
            widest = std::max(widest, TextSize(dc, base::Widen(item)).width);
        }
        return {widest + Scaled(24, Dpi()), LineHeight(dc) * 5 + Scaled(6, Dpi())};
    }

    void Command(int code) override {
        if (code != LBN_SELCHANGE) {
            return;
        }
        const int index = static_cast<int>(::SendMessageW(Hwnd(), LB_GETCURSEL, 0, 0));
        Context().Act(model_.FullName() + ".Click", [&] { model_.ListIndex(index); });
        Update();
    }

  protected:
    HWND Make(HWND parent, int id) override {
        return MakeChild(WC_LISTBOXW, WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                         WS_EX_CLIENTEDGE, parent, id);
    }
    void Update() override {
        mirror_.Sync(Hwnd(), model_.Items(), LB_RESETCONTENT, LB_ADDSTRING);
        if (static_cast<int>(::SendMessageW(Hwnd(), LB_GETCURSEL, 0, 0)) != model_.ListIndex()) {
            ::SendMessageW(Hwnd(), LB_SETCURSEL, static_cast<WPARAM>(model_.ListIndex()), 0);
        }
    }

  private:
    controls::ListBox& model_;
    ItemMirror mirror_;
};

class LabelView : public ControlView {
  public:
    LabelView(controls::Label& model, ViewHost& host, const ViewContext& context)
        : ControlView(model, host, context), model_(model) {}
    ~LabelView() override {
        if (brush_) {
            ::DeleteObject(brush_);
        }
    }

    // A label without caption is a lamp: a small patch that stays visible.
    bool Lamp() const { return model_.Caption().empty(); }
    Size Least(HDC dc) const override {
        if (Lamp()) {
            return {Scaled(28, Dpi()), Scaled(14, Dpi())};
        }
        const Size text = TextSize(dc, base::Widen(model_.Caption()));
        return {text.width + Scaled(2, Dpi()), text.height + Scaled(4, Dpi())};
    }
    bool FillsWidth() const override { return !Lamp(); }

    HBRUSH Colours(HDC dc) override {
        // The face colour is the window's own: such a label shows no patch of its own.
        const bool patch = model_.BackColor() != controls::colors::ButtonFace;
        const bool ownText = model_.ForeColor() != controls::colors::Black;
        if (patch) {
            ::SetBkColor(dc, Ref(model_.BackColor()));
            ::SetTextColor(dc, Ref(ownText ? model_.ForeColor() : TextOn(model_.BackColor())));
            if (!brush_ || brushColour_ != model_.BackColor()) {
                if (brush_) {
                    ::DeleteObject(brush_);
                }
                brush_ = ::CreateSolidBrush(Ref(model_.BackColor()));
                brushColour_ = model_.BackColor();
            }
            return brush_;
        }
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ownText ? Ref(model_.ForeColor()) : ::GetSysColor(COLOR_WINDOWTEXT));
        return ::GetSysColorBrush(COLOR_BTNFACE);
    }

  protected:
    HWND Make(HWND parent, int id) override {
        return MakeChild(WC_STATICW, SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, 0, parent, id);
    }
    void Update() override {
        SetWindowTextIfDifferent(Hwnd(), model_.Caption());
        // A rim keeps a grey lamp apart from a grey window.
        SetStyleBits(Hwnd(), WS_BORDER, Lamp() ? WS_BORDER : 0);
        if (model_.BackColor() != shownBack_ || model_.ForeColor() != shownFore_) {
            shownBack_ = model_.BackColor();
            shownFore_ = model_.ForeColor();
            ::InvalidateRect(Hwnd(), nullptr, TRUE);
        }
    }

  private:
    controls::Label& model_;
    HBRUSH brush_ = nullptr;
    controls::Color brushColour_;
    controls::Color shownBack_;
    controls::Color shownFore_;
};

class ScrollBarView : public ControlView {
  public:
    ScrollBarView(controls::ScrollBar& model, ViewHost& host, const ViewContext& context)
        : ControlView(model, host, context), model_(model) {}

    Size Least(HDC) const override { return {Scaled(80, Dpi()), MetricForDpi(SM_CYHSCROLL, Dpi())}; }

    void Scroll(int code) override {
        // Win32 wants min <= max; a bar whose Min is above Max runs the other way.
        const int low = std::min(model_.Min(), model_.Max());
        const int high = std::max(model_.Min(), model_.Max());
        const bool inverted = model_.Min() > model_.Max();
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_ALL;
        ::GetScrollInfo(Hwnd(), SB_CTL, &info);
        int position = info.nPos;
        const int small = std::max(1, model_.SmallChange());
        const int large = std::max(1, model_.LargeChange());
        switch (code) {
            case SB_LINELEFT:
                position -= small;
                break;
            case SB_LINERIGHT:
                position += small;
                break;
            case SB_PAGELEFT:
                position -= large;
                break;
            case SB_PAGERIGHT:
                position += large;
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                position = info.nTrackPos;
                break;
            case SB_LEFT:
                position = low;
                break;
            case SB_RIGHT:
                position = high;
                break;
            default:
                return;
        }
        position = std::clamp(position, low, high);
        const int value = inverted ? low + high - position : position;
        Context().Act(model_.FullName() + ".Change", [&] { model_.Value(value); });
        Update();
    }

  protected:
    HWND Make(HWND parent, int id) override {
        return MakeChild(WC_SCROLLBARW, WS_TABSTOP | SBS_HORZ, 0, parent, id);
    }
    void Update() override {
        const int low = std::min(model_.Min(), model_.Max());
        const int high = std::max(model_.Min(), model_.Max());
        const bool inverted = model_.Min() > model_.Max();
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL;
        info.nMin = low;
        info.nMax = high;
        info.nPage = 0;
        info.nPos = inverted ? low + high - model_.Value() : model_.Value();
        ::SetScrollInfo(Hwnd(), SB_CTL, &info, TRUE);
    }

  private:
    controls::ScrollBar& model_;
};

}  // namespace

std::unique_ptr<ControlView> CreateControlView(controls::Control& control, ViewHost& host,
                                               const ViewContext& context) {
    std::unique_ptr<ControlView> view;
    if (auto* c = dynamic_cast<controls::CheckBox*>(&control)) {
        view = std::make_unique<CheckBoxView>(*c, host, context);
    } else if (auto* o = dynamic_cast<controls::OptionButton*>(&control)) {
        view = std::make_unique<OptionButtonView>(*o, host, context);
    } else if (auto* combo = dynamic_cast<controls::ComboBox*>(&control)) {
        view = std::make_unique<ComboBoxView>(*combo, host, context);
    } else if (auto* list = dynamic_cast<controls::ListBox*>(&control)) {
        view = std::make_unique<ListBoxView>(*list, host, context);
    } else if (auto* label = dynamic_cast<controls::Label*>(&control)) {
        view = std::make_unique<LabelView>(*label, host, context);
    } else if (auto* button = dynamic_cast<controls::Button*>(&control)) {
        view = std::make_unique<ButtonView>(*button, host, context);
    } else if (auto* bar = dynamic_cast<controls::ScrollBar*>(&control)) {
        view = std::make_unique<ScrollBarView>(*bar, host, context);
    } else if (auto* text = dynamic_cast<controls::TextBox*>(&control)) {
        view = MakeTextBoxView(*text, host, context);
    } else if (auto* log = dynamic_cast<controls::RichTextBox*>(&control)) {
        view = MakeLogBoxView(*log, host, context);
    }
    if (view) {
        view->Build();
    }
    return view;
}

}  // namespace tamix::win32
