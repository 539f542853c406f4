#pragma once
#include <QMainWindow>
#include <map>
#include <string>
#include <vector>

#include "controls/control.h"
#include "frontend/qt/view_context.h"

class QGridLayout;
class QGroupBox;
class QTabWidget;
class QVBoxLayout;

namespace controls {
class Form;
class TabStrip;
class Window;
}  // namespace controls

namespace tamix {

// The launcher's main window, built from the Form: the tab strip's tabs, on each tab its frames
// (group boxes by the controls' frame captions) and every control at its placement. Controls added
// to the Form later appear as they come. The window follows its Window model ("Principal").
class MainWindow : public QMainWindow {
  public:
    MainWindow(controls::Form& form, const ViewContext& context);
    ~MainWindow() override;

    // Shows the window as its model says, from now on.
    void Start();
    QTabWidget* Tabs() const { return tabs_; }
    // The widget of a control by its Form name ("Exes(0)"), nullptr when it has none.
    QWidget* WidgetOf(const std::string& fullName) const;
    // The group box of a frame caption on a tab, nullptr when there is none.
    QGroupBox* Frame(int tab, const std::string& caption) const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void AddControl(controls::Control& control);
    void Put(QWidget* cell, const controls::Placement& place);
    void UpdateOutside();
    QGridLayout* GridFor(int tab, const std::string& frame);
    QWidget* Page(int tab);
    void SyncTabs();
    void SyncWindow();
    void QueueSyncWindow();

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
    int shownIcon_ = -2;
    bool started_ = false;
    bool syncQueued_ = false;
};

}  // namespace tamix
