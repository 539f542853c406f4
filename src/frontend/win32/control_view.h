#pragma once
#include <memory>
#include <string>
#include <vector>

#include "controls/color.h"
#include "controls/control.h"
#include "controls/event.h"
#include "frontend/win32/grid_layout.h"
#include "frontend/win32/view_context.h"
#include "frontend/win32/win32_api.h"

namespace tamix::win32 {

// What a control's view needs of the window that holds it.
class ViewHost {
  public:
    virtual ~ViewHost() = default;
    // The parent of the controls placed on a tab (-1 or a tab that does not exist: outside the tabs).
    virtual HWND PageFor(int tab) = 0;
    virtual HFONT Font() const = 0;
    virtual int Dpi() const = 0;
    virtual void SetToolTip(HWND control, const std::string& tip) = 0;
    virtual void RemoveToolTip(HWND control) = 0;
    // Something changed that may move or size a control: the host lays out again, once, soon.
    virtual void LayoutChanged() = 0;
    // A fresh child id.
    virtual int NextId() = 0;
};

// One control model shown as a Win32 control (and the static text of its placement's label), bound
// both ways: the model's view channel updates the control, the operator's input on it goes to the
// model as the operator's action. Made by CreateControlView; the model must outlive it.
class ControlView {
  public:
    ControlView(controls::Control& model, ViewHost& host, const ViewContext& context);
    virtual ~ControlView();
    ControlView(const ControlView&) = delete;
    ControlView& operator=(const ControlView&) = delete;

    controls::Control& Model() const { return model_; }
    HWND Hwnd() const { return hwnd_; }
    // The placement's label in front of the control, nullptr when it has none.
    HWND CaptionHwnd() const { return caption_; }
    // A static text the window shows behind the control in its cell (a lamp's state word).
    void AttachTrailer(HWND trailer);
    HWND Trailer() const { return trailer_; }
    // The trailer's width in the dc's font, 0 without one.
    int TrailerWidth(HDC dc) const;

    // The least size of the control itself (dc holds the window's font).
    virtual Size Least(HDC dc) const = 0;
    virtual bool FillsWidth() const { return true; }
    virtual bool GrowsHeight() const { return false; }
    // How far the control's window reaches below its box (a drop-down list).
    virtual int DropHeight() const { return 0; }
    // Puts the control (and its label and trailer) into the cell box; captionWidth is the width its
    // column gives the labels.
    void Place(const Box& cell, int captionWidth, int gap, HDWP& defer);

    // Messages the page routes to the control's view.
    virtual void Command(int /*code*/) {}
    virtual void Scroll(int /*code*/) {}
    // WM_CTLCOLOR*: a brush for the control's background, nullptr for the default.
    virtual HBRUSH Colours(HDC /*dc*/) { return nullptr; }
    virtual bool Draw(const DRAWITEMSTRUCT& /*item*/) { return false; }

    // Alt and a letter: the caption it underlines (a button's), "" when it takes none.
    virtual std::string MnemonicCaption() const { return ""; }
    void Mnemonic(char letter);
    char Mnemonic() const { return mnemonic_; }
    void CaptionMnemonic(char letter);
    char CaptionMnemonic() const { return captionMnemonic_; }

    // Makes the control's window on its tab's page and binds it.
    void Build();
    // The model changed: the control follows.
    void Refresh();

  protected:
    virtual HWND Make(HWND parent, int id) = 0;
    virtual void Update() = 0;
    // The caption with the mnemonic's "&", other "&" doubled.
    std::wstring Shown(const std::string& caption) const;
    const ViewContext& Context() const { return context_; }
    ViewHost& Host() const { return host_; }
    int Dpi() const { return host_.Dpi(); }
    // Keeps a handler on a model event for the view's life.
    void Keep(controls::Connection connection) { connections_.push_back(std::move(connection)); }

  private:
    void SyncCaption();
    void SyncParent();

    controls::Control& model_;
    ViewHost& host_;
    const ViewContext& context_;
    HWND hwnd_ = nullptr;
    HWND caption_ = nullptr;
    HWND trailer_ = nullptr;
    int tab_ = -2;
    char mnemonic_ = 0;
    char captionMnemonic_ = 0;
    std::string tip_;
    std::vector<controls::Connection> connections_;
};

std::unique_ptr<ControlView> CreateControlView(controls::Control& model, ViewHost& host,
                                               const ViewContext& context);

// Mnemonic helpers, shared with the tab strip: the first letter of a word not taken yet, else any
// letter not taken yet; 0 when none is left (the letter is added to taken).
char PickLetter(const std::string& caption, std::string& taken);
// The caption with "&" before that letter (a word's first letter first) and other "&" doubled.
std::wstring WithMnemonic(const std::string& caption, char letter);
// The text a control shows without its mnemonic's "&" (for tests and for reading back).
std::string WithoutMnemonic(const std::string& shown);

// Black or white, whichever reads better on the colour.
controls::Color TextOn(controls::Color background);
inline COLORREF Ref(controls::Color c) {
    return RGB(c.r, c.g, c.b);
}

// Text size of one line (or of each line, the widest) in the dc's font.
Size TextSize(HDC dc, const std::wstring& text);

}  // namespace tamix::win32
