#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/event.h"
#include "controls/window.h"
#include "frontend/win32/control_view.h"
#include "frontend/win32/view_context.h"
#include "frontend/win32/win32_api.h"

namespace controls {
class Control;
class Form;
class RichTextBox;
class TabStrip;
}  // namespace controls

namespace tamix::win32 {

// The launcher's main window on Win32, built from the Form as the Qt window is: the tab strip's
// tabs (a tab control with a page per tab), on each tab its frames (group boxes by the controls'
// frame captions) and every control at its grid placement, laid out for the monitor's dpi. Controls
// added to the Form later appear as they come. The window follows its Window model ("Principal").
class MainWindow : public ViewHost {
  public:
    MainWindow(controls::Form& form, const ViewContext& context);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window as its model says, from now on; gives the tabs and buttons their letters.
    void Start();
    HWND Hwnd() const { return hwnd_; }
    HWND Tabs() const { return tabs_; }
    HWND StatusBar() const { return statusBar_; }
    // The page of a tab, nullptr when there is none.
    HWND Page(int tab) const;
    // The control of a Form name ("Exes(0)"), nullptr when it has none.
    HWND ControlOf(const std::string& fullName) const;
    // The label in front of it, nullptr when it has none.
    HWND CaptionOf(const std::string& fullName) const;
    // The group box of a frame caption on a tab, nullptr when there is none.
    HWND Frame(int tab, const std::string& caption) const;
    // The word beside server i's lamp.
    HWND StateWord(int server) const;
    // The message loop's first look at a message: the keys that switch tabs, then the dialog keys
    // (Tab, arrows, Alt and a letter). True when it was handled here.
    bool PreTranslate(MSG& message);

    // ViewHost
    HWND PageFor(int tab) override;
    HFONT Font() const override { return font_; }
    int Dpi() const override { return dpi_; }
    void SetToolTip(HWND control, const std::string& tip) override;
    void RemoveToolTip(HWND control) override;
    void LayoutChanged() override;
    int NextId() override { return nextId_++; }

    // Lays the controls out now (the window does it soon after any change by itself).
    void LayOut();

  private:
    // Posted to follow the model once the message that changed it is over.
    static constexpr UINT kSyncMessage = WM_APP + 1;
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandlePage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

    void AddControl(controls::Control& control);
    HWND MakePage();
    HWND FrameFor(int tab, const std::string& caption);
    void SyncTabs();
    void SelectTab(int index);
    void AssignMnemonics();
    void SyncWindow();
    void QueueSyncWindow();
    void PlaceFromModel();
    void ReportBounds();
    void SetIcons();
    void ApplyDpi(int dpi);
    void OnClose();
    void OnSize(WPARAM kind);
    void AddStateWord(int server, ControlView& lamp);
    void RefreshStateWord(int server);
    void RefreshLastEvent(const controls::RichTextBox& log);
    void ShowStatus(const std::wstring& text, bool passing);
    void OnShowPressed(int server);
    // Lays out one page's controls into area (apply) or only measures them; returns the size needed.
    Size LayOutPage(HWND page, const Box& area, bool apply, HDWP& defer);
    Size LeastClientSize();
    bool OnPage(const ControlView& view, HWND page) const;

    controls::Form& form_;
    ViewContext context_;
    controls::Window* window_ = nullptr;
    controls::TabStrip* tabStrip_ = nullptr;
    HWND hwnd_ = nullptr;
    HWND tabs_ = nullptr;
    HWND outside_ = nullptr;  // controls outside the tabs
    HWND statusBar_ = nullptr;
    HWND toolTips_ = nullptr;
    HFONT font_ = nullptr;
    int dpi_ = 96;
    int nextId_ = 1000;
    std::vector<HWND> pages_;
    struct FrameBox {
        int tab;
        std::string caption;
        HWND box;
    };
    std::vector<FrameBox> frames_;  // in the order they appeared
    std::vector<std::unique_ptr<ControlView>> views_;
    std::map<std::string, ControlView*> byName_;
    std::vector<controls::Connection> connections_;
    std::array<HWND, 3> stateWords_{};
    std::array<controls::Connection, 3> stateChanges_;
    std::string tabLetters_;
    std::wstring lastEvent_;
    bool passingStatus_ = false;
    int shownIcon_ = -2;
    int iconDpi_ = 0;
    bool started_ = false;
    bool syncQueued_ = false;
    bool layoutQueued_ = false;
    bool inLayout_ = false;
    HWND focus_ = nullptr;  // where the keyboard was when the window went inactive
    Size least_;            // the client size the controls need, from the last layout
};

}  // namespace tamix::win32
