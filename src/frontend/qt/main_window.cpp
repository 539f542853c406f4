#include "frontend/qt/main_window.h"

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "controls/button.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/option_button.h"
#include "controls/rich_text_box.h"
#include "controls/tab_strip.h"
#include "controls/window.h"
#include "frontend/qt/caption_backdrop.h"
#include "frontend/qt/console_viewer.h"
#include "frontend/qt/control_widgets.h"
#include "frontend/qt/lamp_pictures.h"
#include "frontend/qt/log_view.h"
#include "frontend/qt/model_binding.h"
#include "frontend/qt/quiet_tab_widget.h"
#include "frontend/qt/window_geometry.h"
#include "shell/status_light.h"

namespace tamix {

namespace {

// A tab page is a grid: the controls outside frames in its first row, then the frames,
// kFramesPerRow a row, then a spacer in the row below them (a grid keeps a record for every row up
// to its last one, so the spacer moves down as frames come rather than waiting far below).
constexpr int kFramesPerRow = 2;
constexpr int kServers = 3;
constexpr const char* kServerNames[kServers] = {"Login Server", "Char Server", "Map Server"};
constexpr int kStatusMessageMs = 6000;
// How long after a show the window manager's frame may still come and be fitted on the screen.
constexpr int kFrameWaitMs = 2000;

int SpacerRow(int frames) {
    return 1 + (frames + kFramesPerRow - 1) / kFramesPerRow;
}

// Takes the page's spacer out of its grid; nullptr when it has none (a log grows there instead).
QSpacerItem* TakeSpacer(QGridLayout& page) {
    for (int i = 0; i < page.count(); ++i) {
        if (QSpacerItem* spacer = page.itemAt(i)->spacerItem()) {
            page.takeAt(i);
            return spacer;
        }
    }
    return nullptr;
}

// The server index of a per-server control (Sem(1) -> 1), -1 for others.
int ServerIndex(const controls::Control& control, const char* name) {
    // Names and per-server arrays are indexed with the result, so an index outside 0..2 counts as
    // no server.
    return control.Name() == name && control.Index() >= 0 && control.Index() < kServers ? control.Index()
                                                                                        : -1;
}

Qt::WindowStates ToQtState(controls::WinState state) {
    switch (state) {
        case controls::WinState::Minimized:
            return Qt::WindowMinimized;
        case controls::WinState::Maximized:
            return Qt::WindowMaximized;
        case controls::WinState::Normal:
            break;
    }
    return Qt::WindowNoState;
}

controls::WinState FromQtState(Qt::WindowStates state) {
    // Minimized is tested first: Qt can keep the maximized flag on a window minimized from there,
    // so both may be set.
    if (state & Qt::WindowMinimized) {
        return controls::WinState::Minimized;
    }
    if (state & Qt::WindowMaximized) {
        return controls::WinState::Maximized;
    }
    return controls::WinState::Normal;
}

}  // namespace

MainWindow::MainWindow(controls::Form& form, const ViewContext& context) : form_(form), context_(context) {
    setObjectName("Principal");
    statusBar()->setObjectName("statusBar");
    // The last status-log event on the left (a passing message covers it a while), the three
    // servers' words on the right.
    lastEvent_ = new QLabel(statusBar());
    lastEvent_->setObjectName("statusLastEvent");
    lastEvent_->setTextFormat(Qt::PlainText);
    lastEvent_->setMinimumWidth(0);
    lastEvent_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(lastEvent_, 1);
    for (int i = 0; i < kServers; ++i) {
        statusStates_[i] = new QLabel(statusBar());
        statusStates_[i]->setObjectName(QString("statusState(%1)").arg(i));
        statusStates_[i]->setTextFormat(Qt::PlainText);
        statusBar()->addPermanentWidget(statusStates_[i]);
    }
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    tabs_ = new QuietTabWidget(central);
    tabs_->setObjectName("SSTab1");
    layout->addWidget(tabs_, 1);
    outside_ = new QWidget(central);
    outside_->setObjectName("outsideTabs");
    new QGridLayout(outside_);
    outside_->hide();
    layout->addWidget(outside_);
    setCentralWidget(central);

    for (controls::Control* control : form_.All()) {
        if (!window_) {
            window_ = dynamic_cast<controls::Window*>(control);
        }
        if (!tabStrip_) {
            tabStrip_ = dynamic_cast<controls::TabStrip*>(control);
        }
    }
    if (tabStrip_) {
        tabs_->setObjectName(ToQString(tabStrip_->FullName()));
        SyncTabs();
        ConnectWhileAlive(this, tabStrip_->ViewChanged, [this] { SyncTabs(); });
        connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
            context_.Act(tabStrip_->FullName() + ".Click", [&] { tabStrip_->Tab(index); });
            SyncTabs();
        });
    }
    if (window_) {
        ConnectWhileAlive(this, window_->ViewChanged, [this] { QueueSyncWindow(); });
        ConnectWhileAlive(this, window_->ActivateRequested, [this] {
            if (started_ && isVisible()) {
                raise();
                activateWindow();
            }
        });
    }
    for (controls::Control* control : form_.All()) {
        AddControl(*control);
    }
    ConnectWhileAlive(this, form_.ControlAdded, [this](controls::Control& control) { AddControl(control); });
    SyncWindow();
}

MainWindow::~MainWindow() {
    // The viewer outlives the window.
    if (viewer_) {
        viewer_->visibilityChanged = nullptr;
        viewer_->SetInstallationName(nullptr);
        viewer_->SetOwner(nullptr);
    }
}

void MainWindow::Start() {
    started_ = true;
    AssignMnemonics();
    SyncWindow();
}

QWidget* MainWindow::WidgetOf(const std::string& fullName) const {
    auto it = widgets_.find(fullName);
    return it == widgets_.end() ? nullptr : it->second;
}

QGroupBox* MainWindow::Frame(int tab, const std::string& caption) const {
    auto it = frames_.find({tab, caption});
    return it == frames_.end() ? nullptr : it->second;
}

QWidget* MainWindow::Page(int tab) {
    auto it = pages_.find(tab);
    if (it != pages_.end()) {
        return it->second;
    }
    QWidget* page = nullptr;
    if (tab >= 0 && tab < tabs_->count()) {
        page = tabs_->widget(tab);
    } else {
        // A negative tab, or one beyond the pages, goes to the area below the tabs.
        page = outside_;
    }
    pages_[tab] = page;
    return page;
}

QGridLayout* MainWindow::GridFor(int tab, const std::string& frame) {
    auto key = std::make_pair(tab, frame);
    if (auto it = grids_.find(key); it != grids_.end()) {
        return it->second;
    }
    QWidget* page = Page(tab);
    auto* pageLayout = qobject_cast<QGridLayout*>(page->layout());
    QGridLayout* grid = nullptr;
    if (frame.empty()) {
        // The page's own grid holds the loose controls in its first cell, the frames below.
        grid = new QGridLayout();
        pageLayout->addLayout(grid, 0, 0, 1, kFramesPerRow);
    } else {
        // A blank caption names a frame that shows no title.
        const bool blank = frame.find_first_not_of(' ') == std::string::npos;
        auto* box = new QGroupBox(blank ? QString() : ToQString(frame), page);
        box->setObjectName(ToQString(frame));
        grid = new QGridLayout(box);
        const int k = frameCount_[tab]++;
        pageLayout->addWidget(box, 1 + k / kFramesPerRow, k % kFramesPerRow, Qt::AlignTop);
        if (QSpacerItem* spacer = TakeSpacer(*pageLayout)) {
            pageLayout->addItem(spacer, SpacerRow(k + 1), 0);
        }
        frames_[key] = box;
    }
    grids_[key] = grid;
    return grid;
}

namespace {

// A difference in a field named here makes AddControl's handler move or rebuild the control; a
// change in a field not compared would go unnoticed.
bool SamePlace(const controls::Placement& a, const controls::Placement& b) {
    return a.tab == b.tab && a.frame == b.frame && a.row == b.row && a.column == b.column &&
           a.columnSpan == b.columnSpan && a.label == b.label;
}

}  // namespace

void MainWindow::AddControl(controls::Control& control) {
    if (widgets_.count(control.FullName())) {
        return;
    }
    QWidget* widget = CreateControlWidget(control, context_, nullptr);
    if (!widget) {
        return;
    }
    Put(widget, control.Place());
    // The control's own widget, not the cell that shows its label beside it.
    QWidget* own = widget->objectName() == ControlObjectName(control)
                       ? widget
                       : widget->findChild<QWidget*>(ControlObjectName(control));
    widgets_[control.FullName()] = own ? own : widget;
    cells_[control.FullName()] = {widget, control.Place(), WidgetKind(control)};
    UpdateOutside();
    if (const int i = ServerIndex(control, "Sem"); i >= 0) {
        AddStateWord(i, widget);
    }
    if (control.Name() == "PMemory") {
        if (auto* label = qobject_cast<QLabel*>(widgets_[control.FullName()])) {
            KeepSizeWhileItFits(label);
            PaintCaptionOverItsBackdrop(label);
        }
    }
    if (auto* log = dynamic_cast<controls::RichTextBox*>(&control); log && control.Name() == "RTLog") {
        ConnectWhileAlive(lastEvent_, log->ViewChanged, [this, log] { RefreshLastEvent(*log); });
        RefreshLastEvent(*log);
    }
    if (const int i = ServerIndex(control, "bStart"); i >= 0) {
        ConnectWhileAlive(widget, control.ViewChanged, [this, i] { RefreshStateWord(i); });
        RefreshStateWord(i);
    }
    if (const int i = ServerIndex(control, "opt_ShowWin"); i >= 0) {
        // After the widget's own binding: the down state is the viewer's, not the option group's.
        ConnectWhileAlive(widget, control.ViewChanged, [this, i] { SyncShowButton(i); });
        auto* show = dynamic_cast<controls::OptionButton*>(&control);
        if (show && !showCounted_[i]) {
            showCounted_[i] = true;
            ConnectWhileAlive(this, show->Click, [this, i] { showToggle_[i] = !showToggle_[i]; });
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widgets_[control.FullName()])) {
            connect(button, &QAbstractButton::clicked, this, [this, i] { OnShowPressed(i); });
        }
        SyncShowButton(i);
    }
    // A control is announced before its creator places it; it moves when its place changes.
    ConnectWhileAlive(widget, control.ViewChanged, [this, &control] {
        auto it = cells_.find(control.FullName());
        if (it == cells_.end()) {
            return;
        }
        const bool otherKind = it->second.kind != WidgetKind(control);
        if (!otherKind && SamePlace(it->second.place, control.Place())) {
            return;
        }
        if (otherKind || !control.Place().label.empty() || !it->second.place.label.empty()) {
            // The label is part of the cell, and the widget's class is the model's style: build anew.
            QWidget* old = it->second.cell;
            cells_.erase(it);
            widgets_.erase(control.FullName());
            old->deleteLater();
            old->hide();
            AddControl(control);
            return;
        }
        it->second.place = control.Place();
        Put(it->second.cell, control.Place());
        UpdateOutside();
    });
}

void MainWindow::KeepSizeWhileItFits(QLabel* label) {
    // A caption that changes every few seconds would lay the whole tab out anew each time: the label
    // keeps a fixed size, which grows (with room for a few more characters) only when a caption
    // does not fit, and never shrinks. Measuring the text costs more than painting it, so a caption
    // no longer than one already fitted in the same font is not measured: the room covers it.
    auto fit = [label, fittedLength = qsizetype{-1}, fittedFont = QFont()]() mutable {
        if (label->text().size() <= fittedLength && label->font() == fittedFont) {
            return;
        }
        fittedLength = label->text().size();
        fittedFont = label->font();
        const QSize wanted = label->sizeHint();
        if (wanted.width() <= label->minimumWidth() && wanted.height() <= label->minimumHeight()) {
            return;
        }
        const int room = label->fontMetrics().horizontalAdvance(QStringLiteral("0000"));
        label->setFixedSize(std::max(label->minimumWidth(), wanted.width() + room),
                            std::max(label->minimumHeight(), wanted.height()));
    };
    fit();
    auto* control = dynamic_cast<controls::Label*>(form_.Find("PMemory"));
    if (control) {
        ConnectWhileAlive(label, control->ViewChanged, fit);
    }
}

void MainWindow::AddStateWord(int component, QWidget* lampCell) {
    auto* layout = qobject_cast<QHBoxLayout*>(lampCell->layout());
    auto* lamp = dynamic_cast<controls::Label*>(form_.Find("Sem", component));
    if (!layout || !lamp) {
        return;
    }
    auto* word = new QLabel(lampCell);
    word->setObjectName(QString("stateWord(%1)").arg(component));
    word->setTextFormat(Qt::PlainText);
    // Wide enough for the longest word, so the row does not jump as the state changes.
    word->setMinimumWidth(word->fontMetrics().horizontalAdvance("Starting") + 4);
    // Caption, lamp, word, then the stretch that keeps the lamp small.
    layout->insertWidget(std::min(2, layout->count()), word);
    stateWords_[component] = word;
    connect(word, &QObject::destroyed, this, [this, component, word] {
        if (stateWords_[component] == word) {
            stateWords_[component] = nullptr;
        }
    });
    ConnectWhileAlive(word, lamp->ViewChanged, [this, component] { RefreshStateWord(component); });
    if (context_.onStateChange) {
        stateChanges_[component] =
            context_.onStateChange(component, [this, component] { RefreshStateWord(component); });
    }
    RefreshStateWord(component);
}

void MainWindow::RefreshStateWord(int component) {
    // The launcher's own word for the phase, the one the status command gives.
    const QString text =
        context_.stateWord ? QString::fromStdString(context_.stateWord(component)) : QString();
    const QString state = text.isEmpty() ? QString() : QString("%1: %2").arg(kServerNames[component], text);
    if (statusStates_[component]->text() != state) {
        statusStates_[component]->setText(state);
    }
    QLabel* word = stateWords_[component];
    auto* lamp = dynamic_cast<controls::Label*>(form_.Find("Sem", component));
    if (!word || !lamp) {
        return;
    }
    if (word->text() != text) {
        word->setText(text);
        word->setAccessibleName(QString("%1: %2").arg(kServerNames[component], text));
    }
}

void MainWindow::RefreshLastEvent(const controls::RichTextBox& log) {
    // The last paragraph is the open one, empty after an entry's line end.
    QString text;
    const std::vector<controls::Paragraph>& paragraphs = log.Paragraphs();
    for (auto it = paragraphs.rbegin(); it != paragraphs.rend() && text.isEmpty(); ++it) {
        std::string line;
        for (const controls::TextRun& run : it->runs) {
            line += run.text;
        }
        text = QString::fromStdString(line).trimmed();
    }
    if (lastEvent_->text() != text) {
        lastEvent_->setText(text);
        lastEvent_->setToolTip(text);
    }
}

std::string MainWindow::ExecutableOf(int component) const {
    auto* exes = dynamic_cast<controls::ComboBox*>(form_.Find("Exes", component));
    // An empty name stands for no executable; callers that test for an open window then take it as
    // closed.
    return exes ? exes->Text() : std::string();
}

void MainWindow::AttachViewer(QtConsoleViewer& viewer) {
    viewer_ = &viewer;
    viewer.SetOwner(this);
    viewer.SetInstallationName([this] {
        auto* name = dynamic_cast<controls::Label*>(form_.Find("SName"));
        return name ? name->Caption() : std::string();
    });
    viewer.visibilityChanged = [this](const std::string& executable, bool byOperator) {
        OnViewerChanged(executable, byOperator);
    };
    for (int i = 0; i < kServers; ++i) {
        SyncShowButton(i);
    }
}

void MainWindow::SyncShowButton(int component) {
    if (!viewer_) {
        return;
    }
    auto* button = qobject_cast<QAbstractButton*>(WidgetOf("opt_ShowWin(" + std::to_string(component) + ")"));
    if (!button) {
        return;
    }
    const std::string executable = ExecutableOf(component);
    const bool open = !executable.empty() && viewer_->IsOpen(executable);
    SetCheckedQuietly(button, open);
}

void MainWindow::OnShowPressed(int component) {
    if (viewer_) {
        // The press shows a closed window and hides an open one, whatever the toggle went through.
        const std::string executable = ExecutableOf(component);
        const bool open = !executable.empty() && viewer_->IsOpen(executable);
        // Toggle and window agree in two of the four cases, and nothing is done. Toggle on, window
        // closed: the toggle goes back. Toggle off, window open: the window is hidden.
        if (showToggle_[component] && !open) {
            // Nothing could be shown (the server is not running): the toggle must not stay at "shown",
            // or the next press would hide nothing.
            if (auto* show = dynamic_cast<controls::OptionButton*>(form_.Find("opt_ShowWin", component))) {
                // Selecting the option raises Click, and the handler from AddControl flips
                // showToggle_ back to false.
                context_.Act(show->FullName() + ".Click", [&] { show->Value(true); });
            }
        } else if (!showToggle_[component] && open) {
            // The window of the server before a restart: the new console's hide did not reach it.
            viewer_->HideExecutable(executable);
        }
    }
    SyncShowButton(component);
    auto* start = dynamic_cast<controls::Button*>(form_.Find("bStart", component));
    // A running server is recognised by the caption its start button has then.
    const bool held = start && start->Caption() == "Stop";
    if (!held) {
        statusBar()->showMessage(QString("%1 is not running.").arg(kServerNames[component]),
                                 kStatusMessageMs);
    } else {
        statusBar()->clearMessage();
    }
}

void MainWindow::OnViewerChanged(const std::string& executable, bool byOperator) {
    for (int i = 0; i < kServers; ++i) {
        // No break after a match: several servers may have the same executable chosen.
        if (ExecutableOf(i) != executable) {
            continue;
        }
        // Closed by its own button: the same as the press that hides it, so the next press shows it.
        if (byOperator && showToggle_[i]) {
            if (auto* show = dynamic_cast<controls::OptionButton*>(form_.Find("opt_ShowWin", i))) {
                context_.Act(show->FullName() + ".Click", [&] { show->Value(true); });
            }
        }
        // With byOperator false the toggle stays as it is and only the button follows the viewer.
        SyncShowButton(i);
    }
}

void MainWindow::UpdateOutside() {
    // Shown only while a control sits outside the tabs (one announced before its creator placed it
    // stays there only until then).
    bool any = false;
    for (const auto& [name, cell] : cells_) {
        any = any || cell.place.tab < 0 || cell.place.tab >= tabs_->count();
    }
    // isHidden() is the widget's own flag; isVisible() would also be false as long as the window
    // itself is not shown. Equal values mean that the flag is the opposite of what is needed.
    if (outside_->isHidden() == any) {
        outside_->setVisible(any);
    }
}

namespace {

// The labels beside the boxes of one grid column share one width, so the boxes start in a column
// whatever their labels' lengths.
void AlignCaptions(QGridLayout* grid, int column) {
    std::vector<QLabel*> captions;
    int widest = 0;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem* item = grid->itemAtPosition(row, column);
        QWidget* cell = item ? item->widget() : nullptr;
        if (!cell) {
            continue;
        }
        for (QLabel* label : cell->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (label->buddy()) {
                captions.push_back(label);
                widest = std::max(widest, label->sizeHint().width());
                break;
            }
        }
    }
    for (QLabel* label : captions) {
        if (label->minimumWidth() != widest) {
            label->setMinimumWidth(widest);
        }
    }
}

}  // namespace

void MainWindow::Put(QWidget* cell, const controls::Placement& place) {
    if (QWidget* parent = cell->parentWidget(); parent && parent->layout()) {
        parent->layout()->removeWidget(cell);
    }
    QGridLayout* grid = GridFor(place.tab, place.frame);
    grid->addWidget(cell, place.row, place.column, 1, std::max(1, place.columnSpan));
    AlignCaptions(grid, place.column);
    if (place.frame.empty()) {
        // The loose controls of a tab share its width by column, whatever their own size policies.
        for (int column = place.column; column < place.column + std::max(1, place.columnSpan); ++column) {
            grid->setColumnStretch(column, 1);
        }
    }
    if (dynamic_cast<LogView*>(cell)) {
        grid->setRowStretch(place.row, 1);
        if (auto* pageLayout = qobject_cast<QGridLayout*>(Page(place.tab)->layout())) {
            pageLayout->setRowStretch(0, 1);
            delete TakeSpacer(*pageLayout);
        }
    }
}

namespace {

// The first letter of a word not taken yet, else any letter not taken yet; 0 when none is left.
char PickLetter(const QString& caption, std::string& taken) {
    auto free = [&taken](QChar c) {
        const char letter = c.isLetter() && c.unicode() < 128 ? c.toUpper().toLatin1() : 0;
        return letter != 0 && taken.find(letter) == std::string::npos ? letter : 0;
    };
    for (int i = 0; i < caption.size(); ++i) {
        if (i == 0 || !caption[i - 1].isLetterOrNumber()) {
            if (const char letter = free(caption[i])) {
                taken += letter;
                return letter;
            }
        }
    }
    for (const QChar c : caption) {
        if (const char letter = free(c)) {
            taken += letter;
            return letter;
        }
    }
    return 0;
}

QKeySequence AltLetter(char letter) {
    return QKeySequence(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(Qt::Key_A + (letter - 'A'))));
}

}  // namespace

void MainWindow::AssignMnemonics() {
    // Alt+letter for the tabs, the buttons and the labels beside boxes, as shortcuts: the captions are
    // the launcher's own words and stay as they are. A tab's letter holds in every tab; within one
    // tab no letter repeats (a shortcut of a hidden tab's widget does not answer).
    std::string tabLetters;
    if (tabStrip_) {
        for (int i = 0; i < tabStrip_->TabCount(); ++i) {
            if (const char letter = PickLetter(ToQString(tabStrip_->TabCaption(i)), tabLetters)) {
                auto* shortcut = new QShortcut(AltLetter(letter), this);
                connect(shortcut, &QShortcut::activated, tabs_, [this, i] { tabs_->setCurrentIndex(i); });
            }
        }
    }
    std::map<int, std::string> taken;
    for (const auto& [name, cell] : cells_) {
        std::string& letters = taken.try_emplace(cell.place.tab, tabLetters).first->second;
        if (auto* button = qobject_cast<QAbstractButton*>(WidgetOf(name))) {
            if (const char letter = PickLetter(button->text(), letters)) {
                button->setShortcut(AltLetter(letter));
            }
        }
        // The label beside a box takes the focus to it.
        for (QLabel* label : cell.cell->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            QWidget* buddy = label->buddy();
            if (!buddy) {
                continue;
            }
            if (const char letter = PickLetter(label->text(), letters)) {
                auto* shortcut = new QShortcut(AltLetter(letter), label);
                connect(shortcut, &QShortcut::activated, buddy,
                        [buddy] { buddy->setFocus(Qt::ShortcutFocusReason); });
            }
        }
    }
}

void MainWindow::SyncTabs() {
    if (!tabStrip_) {
        return;
    }
    QSignalBlocker block(tabs_);
    while (tabs_->count() < tabStrip_->TabCount()) {
        auto* page = new QWidget(tabs_);
        auto* layout = new QGridLayout(page);
        // Keeps the frames at the top while nothing on the page grows.
        layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), SpacerRow(0), 0);
        page->setObjectName(QString("tab%1").arg(tabs_->count()));
        tabs_->addTab(page, QString());
    }
    for (int i = 0; i < tabStrip_->TabCount(); ++i) {
        const QString caption = ToQString(tabStrip_->TabCaption(i));
        if (tabs_->tabText(i) != caption) {
            tabs_->setTabText(i, caption);
        }
    }
    if (tabStrip_->Tab() >= 0 && tabs_->currentIndex() != tabStrip_->Tab()) {
        tabs_->setCurrentIndex(tabStrip_->Tab());
    }
    ApplyCommon(tabs_, tabs_, *tabStrip_);
}

void MainWindow::QueueSyncWindow() {
    // The model may change from inside a Qt state-change event; the window follows once it is over.
    if (syncQueued_) {
        return;
    }
    syncQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the sync, so a change made during it can queue another one.
        syncQueued_ = false;
        SyncWindow();
    });
}

void MainWindow::SyncWindow() {
    if (!window_) {
        return;
    }
    const QString title = ToQString(window_->Caption());
    if (windowTitle() != title) {
        setWindowTitle(title);
    }
    if (shownIcon_ != window_->Icon()) {
        shownIcon_ = window_->Icon();
        // Until the first lamp picture, the launcher's own icon.
        setWindowIcon(shownIcon_ < 0 ? LauncherIcon() : LampIcon(shownIcon_));
    }
    if (!started_) {
        return;
    }
    if (!window_->Visible()) {
        if (isVisible()) {
            // The window manager's own idea of the place (its frame, where it last moved it) comes
            // back with the window; placing it anew by its old corner put it where it first stood.
            hiddenGeometry_ = saveGeometry();
            hiddenBounds_ = window_->NormalBounds();
            hide();
        }
        return;
    }
    const Qt::WindowStates wanted = ToQtState(window_->WindowState());
    if (!isVisible()) {
        // Bounds the model got while the window was away (settings loaded) win over the remembered.
        if (hiddenGeometry_.isEmpty() || window_->NormalBounds() != hiddenBounds_ ||
            !restoreGeometry(hiddenGeometry_)) {
            PlaceFromModel();
        } else if (QWindow* handle = windowHandle()) {
            // A window the window manager placed at its first show asks for no place of its own, and
            // is placed anew (where it first stood) however far it was moved since: its frame's place
            // is asked for explicitly.
            handle->setFramePosition(frameGeometry().topLeft());
        }
        hiddenGeometry_.clear();
        setWindowState(wanted);
        show();
        FitFrameOnScreen();
        // A window manager tells the frame a moment after the window is shown: fitted again then.
        fitWhenFramed_ = true;
        QTimer::singleShot(kFrameWaitMs, this, [this] { fitWhenFramed_ = false; });
        return;
    }
    if (FromQtState(windowState()) != window_->WindowState()) {
        setWindowState(wanted);
    }
}

void MainWindow::PlaceFromModel() {
    const controls::WindowBounds& bounds = window_->NormalBounds();
    if (!bounds.Known()) {
        return;
    }
    // Saved in device-independent pixels, as Qt places windows: no scaling here. The corner is the
    // frame's, the size the window's own; the frame is known once the window was shown.
    const QRect wanted(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize frameExtra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const auto fit = [&](const QScreen& screen) {
        // A size saved on a bigger (or less scaled) screen must not put the title bar off this one.
        return FitInside(QRect(wanted.topLeft(), wanted.size() + frameExtra), screen.availableGeometry());
    };
    // A place on a screen that has gone (a monitor unplugged) is left to the window manager.
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(wanted)) {
            const QRect fitted = fit(*screen);
            resize(fitted.size() - frameExtra);
            move(fitted.topLeft());
            return;
        }
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(screen ? fit(*screen).size() - frameExtra : wanted.size());
}

void MainWindow::FitFrameOnScreen() {
    if (windowState() != Qt::WindowNoState || !screen()) {
        return;
    }
    // The frame is known only now: it too must fit, its title bar first.
    const QRect frame = frameGeometry();
    const QRect fitted = FitInside(frame, screen()->availableGeometry());
    if (fitted != frame) {
        resize(fitted.size() - (frame.size() - size()));
        move(fitted.topLeft());
    }
}

void MainWindow::ReportBounds() {
    // Only a plain, shown window has normal bounds to report; a maximized size would overwrite the
    // size to return to.
    if (!window_ || !started_ || !isVisible() ||
        (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        return;
    }
    // x() and y() include the window frame, width() and height() do not. move() and resize() in
    // PlaceFromModel count the same way, so the bounds fit when they are applied again.
    window_->NormalBounds({x(), y(), width(), height()});
}

void MainWindow::FitOnceFramed() {
    if (fitWhenFramed_ && windowHandle() && !windowHandle()->frameMargins().isNull()) {
        fitWhenFramed_ = false;
        FitFrameOnScreen();
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    FitOnceFramed();
    ReportBounds();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FitOnceFramed();
    ReportBounds();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Without a window model, or once the context reports that it is ending, the close goes
    // through without asking.
    if (!window_ || (context_.ending && context_.ending())) {
        event->accept();
        return;
    }
    // Starts as false, so the window stays open if the action does not run. The action writes it
    // by reference, and it is read right after Act.
    bool closed = false;
    context_.Act(window_->FullName() + ".QueryUnload", [&] { closed = window_->RequestClose(); });
    if (closed) {
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !window_ || !started_) {
        return;
    }
    const controls::WinState now = FromQtState(windowState());
    // Equal when the model itself set the state, so its own change is not sent back as a Resize.
    if (now != window_->WindowState()) {
        context_.Act(window_->FullName() + ".Resize", [&] { window_->WindowState(now); });
    }
}

}  // namespace tamix
