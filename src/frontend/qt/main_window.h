#pragma once
#include <QByteArray>
#include <QMainWindow>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "controls/control.h"
#include "controls/window.h"
#include "frontend/qt/view_context.h"

class QGridLayout;
class QGroupBox;
class QLabel;
class QTabWidget;
class QVBoxLayout;

namespace controls {
class Form;
class RichTextBox;
class TabStrip;
class Window;
}  // namespace controls

namespace tamix {

class QtConsoleViewer;

// The launcher's main window, built from the Form: the tab strip's tabs, on each tab its frames
// (group boxes by the controls' frame captions) and every control at its placement. Controls added
// to the Form later appear as they come. The window follows its Window model ("Principal").
class MainWindow : public QMainWindow {
  public:
    MainWindow(controls::Form& form, const ViewContext& context);
    ~MainWindow() override;

    // Shows the window as its model says, from now on.
    void Start();
    // The console windows: the Show buttons are down exactly while their server's window is open,
    // closing one with its own button counts as hiding it, and their titles name the installation.
    // The viewer must outlive the window.
    void AttachViewer(QtConsoleViewer& viewer);
    QTabWidget* Tabs() const { return tabs_; }
    // The widget of a control by its Form name ("Exes(0)"), nullptr when it has none.
    QWidget* WidgetOf(const std::string& fullName) const;
    // The group box of a frame caption on a tab, nullptr when there is none.
    QGroupBox* Frame(int tab, const std::string& caption) const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void AddControl(controls::Control& control);
    void Put(QWidget* cell, const controls::Placement& place);
    void UpdateOutside();
    QGridLayout* GridFor(int tab, const std::string& frame);
    QWidget* Page(int tab);
    void SyncTabs();
    void AssignMnemonics();
    void SyncWindow();
    void QueueSyncWindow();
    // The model's normal place and size, onto the window about to be shown.
    void PlaceFromModel();
    void FitFrameOnScreen();
    void FitOnceFramed();
    void ReportBounds();
    void KeepSizeWhileItFits(QLabel* label);
    void AddStateWord(int component, QWidget* lampCell);
    void RefreshStateWord(int component);
    void RefreshLastEvent(const controls::RichTextBox& log);
    void SyncShowButton(int component);
    void OnShowPressed(int component);
    void OnViewerChanged(const std::string& executable, bool byOperator);
    std::string ExecutableOf(int component) const;

    controls::Form& form_;
    ViewContext context_;
    controls::Window* window_ = nullptr;
    controls::TabStrip* tabStrip_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* outside_ = nullptr;  // controls outside the tabs
    std::map<int, QWidget*> pages_;
    std::map<std::pair<int, std::string>, QGroupBox*> frames_;
    std::map<std::pair<int, std::string>, QGridLayout*> grids_;
    std::map<int, int> frameCount_;
    std::map<std::string, QWidget*> widgets_;
    struct Cell {
        QWidget* cell;
        controls::Placement place;
        int kind;
    };
    std::map<std::string, Cell> cells_;
    QtConsoleViewer* viewer_ = nullptr;
    std::array<QLabel*, 3> stateWords_{};
    // The status bar: the three servers' words and the status log's last event.
    std::array<QLabel*, 3> statusStates_{};
    QLabel* lastEvent_ = nullptr;
    std::array<controls::Connection, 3> stateChanges_;  // the launcher's word of each server
    // The Show buttons' toggles, counted from their Clicks: whether the last press meant "show".
    std::array<bool, 3> showToggle_{};
    std::array<bool, 3> showCounted_{};
    int shownIcon_ = -2;
    bool started_ = false;
    bool syncQueued_ = false;
    bool fitWhenFramed_ = false;  // shown, the window manager's frame not known yet
    // The window's geometry as it went to the tray, and the model's bounds then.
    QByteArray hiddenGeometry_;
    controls::WindowBounds hiddenBounds_;
};

}  // namespace tamix
