// The window as an operator uses it: typing over a selection, the Show buttons against the console
// windows, and the state words beside the lamps, through real key and mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "controls/controls.h"
#include "frontend/qt/console_viewer.h"
#include "frontend/qt/main_window.h"
#include "qt_test_app.h"
#include "supervision/supervision.h"
#include "support/launcher_fixture.h"
#include "support/wait_until.h"

namespace tamix {
namespace {

constexpr const char* kExe[3] = {"login-server", "char-server", "map-server"};

// The fake console windows, with the shows and hides passed on to a real viewer as the Linux
// console windows do.
class ViewerConsoles : public platform::ConsoleWindows {
  public:
    ViewerConsoles(testing::LauncherFixture& fx, QtConsoleViewer& viewer) : fx_(fx), viewer_(viewer) {}
    uint32_t FindProcessWindow(uint32_t pid) override { return fx_.consoles.FindProcessWindow(pid); }
    bool ShowWindow(uint32_t window, bool hide) override {
        const bool was = fx_.consoles.ShowWindow(window, hide);
        if (hide) {
            viewer_.Hide(window);
            return was;
        }
        const uint32_t pid = window - testing::FakeConsoleWindows::WindowOf(0);
        if (const auto* process = fx_.processes.Find(pid)) {
            viewer_.Show(window, fx_.ServerRoot() + process->ExeName + ".console.log", process->ExeName);
        }
        return was;
    }

  private:
    testing::LauncherFixture& fx_;
    QtConsoleViewer& viewer_;
};

class WindowStatesGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::QtTestApp();
        for (const char* exe : kExe) {
            fx.AddExecutable(exe);
        }
        fx.platform.consoles = &consoles;
        // Well after the clock's zero, which means "no freeze being timed".
        fx.Advance(100000);
        fx.Load();
        for (int i = 0; i < 3; ++i) {
            fx.Get<controls::CheckBox>("chkAK", i).Value(0);
        }
        ViewContext context;
        context.ending = [this] { return fx.principal().ExitRequested(); };
        context.stateWord = [this](int i) { return fx.principal().supervision().Watcher(i).StatusText(); };
        context.onStateChange = [this](int i, std::function<void()> changed) {
            return fx.principal().supervision().Watcher(i).StateChanged.Connect(std::move(changed));
        };
        window = std::make_unique<MainWindow>(fx.principal().Form(), context);
        window->AttachViewer(viewer);
        window->Start();
    }
    template <class W>
    W* Widget(const std::string& name) {
        return dynamic_cast<W*>(window->WidgetOf(name));
    }
    QPushButton* ShowButton(int i) { return Widget<QPushButton>("opt_ShowWin(" + std::to_string(i) + ")"); }
    void Press(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    QString Word(int i) {
        auto* word = window->findChild<QLabel*>(QString("stateWord(%1)").arg(i));
        return word ? word->text() : QString("(none)");
    }
    ConsoleWindowView* LoginView() {
        return viewer.View(
            testing::FakeConsoleWindows::WindowOf(fx.principal().supervision().Record(0).ProcessId));
    }

    testing::LauncherFixture fx;
    QtConsoleViewer viewer;
    ViewerConsoles consoles{fx, viewer};
    std::unique_ptr<MainWindow> window;
};

// The refusal names no box; the window shows which one by its tab and the focus, ready for a retype.
TEST_F(WindowStatesGuiTest, TheMinAutokillRefusalFocusesTheBoxConcerned) {
    fx.Get<controls::CheckBox>("chkAK", 2).Value(1);
    fx.Get<controls::TextBox>("TTO", 2).Text("3");
    window->Tabs()->setCurrentIndex(0);
    Press(Widget<QPushButton>("bStart(3)"));
    ASSERT_EQ(fx.dialogs.Texts(),
              std::vector<std::string>{"The min autokill time is 5 second, please check."});
    auto* box = Widget<QLineEdit>("TTO(2)");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(window->Tabs()->currentWidget()->isAncestorOf(box));
    EXPECT_EQ(window->focusWidget(), box);
    EXPECT_EQ(box->selectedText(), "3");
}

// A number below the minimum is refused when the box is left, not while it is typed.
TEST_F(WindowStatesGuiTest, ATimeoutBelowTheMinimumIsRefusedWhenTheBoxIsLeft) {
    fx.Get<controls::CheckBox>("chkAK", 2).Value(1);
    auto* box = Widget<QLineEdit>("TTO(2)");
    ASSERT_NE(box, nullptr);
    // The window is not the active one here: the focus leaves as the system would say it.
    auto leave = [box] {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &out);
    };
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, "3");
    EXPECT_TRUE(fx.dialogs.Texts().empty()) << "a 3 on its way to 30";
    QTest::keyClicks(box, "0");
    leave();
    EXPECT_TRUE(fx.dialogs.Texts().empty());
    EXPECT_EQ(fx.Get<controls::TextBox>("TTO", 2).Text(), "30");

    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, "3");
    leave();
    EXPECT_EQ(fx.dialogs.Texts(),
              std::vector<std::string>{"The min autokill time is 5 second, please check."});
    EXPECT_EQ(fx.Get<controls::TextBox>("TTO", 2).Text(), "30");
    EXPECT_EQ(box->text().toStdString(), "30");
}

// Typing over a selection replaces it, however the operator selected, also after an earlier edit
// left the caret elsewhere (the case that once gave "9060").
TEST_F(WindowStatesGuiTest, TypingOverASelectionInATimeoutBoxReplacesIt) {
    fx.Get<controls::CheckBox>("chkAK", 1).Value(1);
    auto* box = Widget<QLineEdit>("TTO(1)");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isEnabled());
    enum class Select { DoubleClick, CtrlA, ShiftHome };
    for (Select select : {Select::DoubleClick, Select::CtrlA, Select::ShiftHome}) {
        SCOPED_TRACE(static_cast<int>(select));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, "60");
        QTest::keyClick(box, Qt::Key_End);
        ASSERT_EQ(fx.Get<controls::TextBox>("TTO", 1).Text(), "60");
        switch (select) {
            case Select::DoubleClick: {
                box->setCursorPosition(1);
                QTest::mouseDClick(box, Qt::LeftButton, {},
                                   box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
                break;
            }
            case Select::CtrlA:
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                break;
            case Select::ShiftHome:
                QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
                break;
        }
        ASSERT_EQ(box->selectedText(), "60");
        QTest::keyClicks(box, "90");
        EXPECT_EQ(box->text(), "90");
        EXPECT_EQ(fx.Get<controls::TextBox>("TTO", 1).Text(), "90");
    }
    // Part of the text selected: only that part is replaced.
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClicks(box, "5");
    EXPECT_EQ(fx.Get<controls::TextBox>("TTO", 1).Text(), "95");
    // Four digits fit the box.
    EXPECT_GE(box->minimumWidth(), box->fontMetrics().horizontalAdvance("0000"));
}

TEST_F(WindowStatesGuiTest, AShowButtonIsDownExactlyWhileItsConsoleWindowIsOpen) {
    Press(Widget<QPushButton>("bStart(0)"));
    ASSERT_NE(fx.principal().supervision().Record(0).ProcessId, 0u);
    // The console is found at the first crash check.
    fx.Advance(5000);
    QPushButton* showLogin = ShowButton(0);
    QPushButton* showChar = ShowButton(1);

    Press(showLogin);
    ASSERT_NE(LoginView(), nullptr);
    EXPECT_TRUE(LoginView()->isVisible());
    EXPECT_TRUE(showLogin->isChecked());
    EXPECT_EQ(LoginView()->windowTitle(), QString::fromUtf8("login-server \u2014 [TestServer]"));
    EXPECT_FALSE(LoginView()->windowIcon().isNull());

    // A stopped server: nothing opens, the button stays up, the status bar says why; Login stays down.
    Press(showChar);
    EXPECT_FALSE(showChar->isChecked());
    EXPECT_EQ(window->statusBar()->currentMessage(), "Char Server is not running.");
    EXPECT_TRUE(showLogin->isChecked());
    EXPECT_TRUE(LoginView()->isVisible());
    fx.principal().supervision().Watcher(1).RecordForTesting().ProcessId = 0;

    // Pressed again: the window closes and the button comes up.
    Press(showLogin);
    EXPECT_FALSE(LoginView()->isVisible());
    EXPECT_FALSE(showLogin->isChecked());
    Press(showLogin);
    EXPECT_TRUE(LoginView()->isVisible());
    EXPECT_TRUE(showLogin->isChecked());

    // Closed by its own close button: counted as hidden, so the next press shows it again.
    ASSERT_TRUE(LoginView()->close());
    EXPECT_FALSE(showLogin->isChecked());
    Press(showLogin);
    EXPECT_TRUE(LoginView()->isVisible());
    EXPECT_TRUE(showLogin->isChecked());
    Press(showLogin);
    EXPECT_FALSE(LoginView()->isVisible());

    // After the stopped Char's press, its first press once the server runs shows its window.
    Press(Widget<QPushButton>("bStart(1)"));
    fx.Advance(5000);
    Press(showChar);
    EXPECT_TRUE(showChar->isChecked());
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
}

// The word beside each lamp through a start, a crash and its restart, and a stop; the console window
// opened before the crash stays the server's one window.
TEST_F(WindowStatesGuiTest, TheStateWordsFollowAStartACrashAndAStop) {
    EXPECT_EQ(Word(0), "Stopped");
    EXPECT_EQ(Word(1), "Stopped");
    EXPECT_EQ(Word(2), "Stopped");
    Press(Widget<QPushButton>("bStart(0)"));
    EXPECT_EQ(Word(0), "Starting");
    fx.Advance(5000);
    EXPECT_EQ(Word(0), "Running");
    Press(ShowButton(0));
    ASSERT_TRUE(ShowButton(0)->isChecked());
    EXPECT_EQ(Word(1), "Stopped");

    const uint32_t first = fx.principal().supervision().Record(0).ProcessId;
    fx.processes.Crash(first);
    fx.Advance(5000);
    EXPECT_EQ(Word(0), "Alarm");
    // Restarted under a new console; the window of the old one is still the server's window.
    ASSERT_NE(fx.principal().supervision().Record(0).ProcessId, 0u);
    EXPECT_NE(fx.principal().supervision().Record(0).ProcessId, first);
    EXPECT_TRUE(ShowButton(0)->isChecked());
    fx.Advance(5000);
    EXPECT_EQ(Word(0), "Running");
    // One press closes it, the next opens the new console's window in the same place.
    Press(ShowButton(0));
    EXPECT_FALSE(ShowButton(0)->isChecked());
    Press(ShowButton(0));
    EXPECT_TRUE(ShowButton(0)->isChecked());
    ASSERT_NE(LoginView(), nullptr);
    EXPECT_TRUE(LoginView()->isVisible());

    Press(Widget<QPushButton>("bStart(0)"));
    EXPECT_EQ(fx.principal().supervision().Record(0).ProcessId, 0u);
    EXPECT_EQ(Word(0), "Stopped");
}

// The status bar says the three servers' states, as the words beside the lamps, and the status
// log's last event, as they change.
TEST_F(WindowStatesGuiTest, TheStatusBarShowsTheThreeStatesAndTheLastEvent) {
    auto state = [this](int i) {
        auto* label = window->statusBar()->findChild<QLabel*>(QString("statusState(%1)").arg(i));
        return label ? label->text() : QString("(none)");
    };
    auto lastEvent = [this] {
        auto* label = window->statusBar()->findChild<QLabel*>("statusLastEvent");
        return label ? label->text() : QString("(none)");
    };
    auto lastLogLine = [this] {
        const QStringList lines = QString::fromStdString(fx.Get<controls::RichTextBox>("RTLog").Text())
                                      .split("\r\n", Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.back().trimmed();
    };
    EXPECT_EQ(state(0), "Login Server: Stopped");
    EXPECT_EQ(state(1), "Char Server: Stopped");
    EXPECT_EQ(state(2), "Map Server: Stopped");
    Press(Widget<QPushButton>("bStart(0)"));
    EXPECT_EQ(state(0), "Login Server: " + Word(0));
    fx.Advance(5000);
    EXPECT_EQ(Word(0), "Running");
    EXPECT_EQ(state(0), "Login Server: Running");
    EXPECT_EQ(state(1), "Char Server: Stopped");
    ASSERT_FALSE(lastLogLine().isEmpty());
    EXPECT_EQ(lastEvent(), lastLogLine());

    Press(Widget<QPushButton>("bStart(0)"));
    EXPECT_EQ(state(0), "Login Server: Stopped");
    EXPECT_TRUE(lastEvent().contains("Login Server Stopped!")) << lastEvent().toStdString();
    EXPECT_EQ(lastEvent(), lastLogLine());
}

// With the launcher's own words the window tells a frozen server from a crashed one, and shows a
// stop under way.
TEST_F(WindowStatesGuiTest, TheLaunchersWordsTellAFrozenServerFromACrashedOne) {
    ViewContext context;
    context.stateWord = [this](int i) { return fx.principal().supervision().Watcher(i).StatusText(); };
    context.onStateChange = [this](int i, std::function<void()> changed) {
        return fx.principal().supervision().Watcher(i).StateChanged.Connect(std::move(changed));
    };
    window = std::make_unique<MainWindow>(fx.principal().Form(), context);
    window->Start();
    fx.Get<controls::CheckBox>("chkAK", 0).Value(1);
    fx.Get<controls::TextBox>("TTO", 0).Text("300");
    fx.network.Listen(static_cast<uint16_t>(fx.principal().supervision().Record(0).Port));
    Press(Widget<QPushButton>("bStart(0)"));
    EXPECT_EQ(Word(0), "Starting");
    fx.Advance(5000);
    EXPECT_EQ(Word(0), "Running");
    const int32_t port = fx.principal().supervision().Record(0).Port;
    fx.network.Stall(static_cast<uint16_t>(port));
    fx.Advance(15000);
    EXPECT_EQ(Word(0), "Frozen");
    fx.network.Resume(static_cast<uint16_t>(port));
    fx.Advance(2500);
    EXPECT_EQ(Word(0), "Running");

    fx.processes.Crash(fx.principal().supervision().Record(0).ProcessId);
    fx.Advance(5000);
    EXPECT_EQ(Word(0), "Alarm");
    fx.Advance(5000);
    EXPECT_EQ(Word(0), "Running");
    fx.processes.Find(fx.principal().supervision().Record(0).ProcessId)->IgnoresAskToEnd = true;
    Press(Widget<QPushButton>("bStart(0)"));
    fx.Advance(100);
    EXPECT_EQ(Word(0), "Stopping");
    fx.Advance(16000);
    EXPECT_EQ(Word(0), "Stopped");
}

// Under a dark desktop palette: uncoloured controls take its colours, coloured ones keep theirs
// with a readable caption, and the log keeps the white paper its colours are meant for.
TEST_F(WindowStatesGuiTest, ADarkDesktopPaletteReachesTheUncolouredControls) {
    const QPalette before = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Button, QColor(50, 50, 50));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    QWidget* name = window->WidgetOf("SName");
    EXPECT_EQ(name->palette().color(QPalette::WindowText), QColor(235, 235, 235));
    QWidget* startAll = window->WidgetOf("bStart(3)");
    EXPECT_EQ(startAll->palette().color(QPalette::Button), QColor(50, 50, 50));
    Press(Widget<QPushButton>("bStart(0)"));
    QWidget* stop = window->WidgetOf("bStart(0)");
    EXPECT_EQ(stop->palette().color(QPalette::Button), QColor(0, 192, 0));
    EXPECT_EQ(stop->palette().color(QPalette::ButtonText), QColor(Qt::black));
    QWidget* log = window->WidgetOf("RTLog");
    EXPECT_EQ(log->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(window->findChild<QLabel*>("stateWord(1)")->palette().color(QPalette::WindowText),
              QColor(235, 235, 235));
    QApplication::setPalette(before);
}

double Luminance(const QColor& c) {
    auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour the style paints a button's face with.
QColor FaceOf(QWidget* button) {
    return button->palette().color(QPalette::Button);
}

QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Button, QColor(50, 50, 50));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    return dark;
}

// A Show button that is down stands out from one that is up, and the red caution reads on the
// window, under a dark palette and under the default one.
TEST_F(WindowStatesGuiTest, ADownShowButtonAndTheCautionReadUnderAnyPalette) {
    const QPalette before = QApplication::palette();
    Press(Widget<QPushButton>("bStart(0)"));
    fx.Advance(5000);
    Press(ShowButton(0));
    ASSERT_TRUE(ShowButton(0)->isChecked());
    ASSERT_FALSE(ShowButton(1)->isChecked());
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark palette" : "default palette");
        QApplication::setPalette(dark ? DarkPalette() : before);
        QCoreApplication::processEvents();
        const QColor down = FaceOf(ShowButton(0));
        const QColor up = FaceOf(ShowButton(1));
        EXPECT_GE(Contrast(down, up), 3.0)
            << down.name().toStdString() << " beside " << up.name().toStdString();
        // Its caption stays readable on the face it has.
        EXPECT_GE(Contrast(ShowButton(0)->palette().color(QPalette::ButtonText),
                           ShowButton(0)->palette().color(QPalette::Button)),
                  4.5);

        auto* caution = Widget<QLabel>("lblCaution");
        ASSERT_NE(caution, nullptr);
        const QColor text = caution->palette().color(QPalette::WindowText);
        const QColor back = window->palette().color(QPalette::Window);
        EXPECT_GE(Contrast(text, back), 4.5)
            << text.name().toStdString() << " on " << back.name().toStdString();
        EXPECT_GT(text.red(), text.green() + 60);
        EXPECT_GT(text.red(), text.blue() + 60);
    }
    // Up again, it looks as the others do.
    ShowButton(0)->click();
    ASSERT_FALSE(ShowButton(0)->isChecked());
    EXPECT_EQ(ShowButton(0)->palette().color(QPalette::Button),
              ShowButton(1)->palette().color(QPalette::Button));
    QApplication::setPalette(before);
}

// Put down by a press or by a command (ctl's click), with no change of palette, a Show button gets
// its down face at once, and loses it when it comes up.
TEST_F(WindowStatesGuiTest, AShowButtonPutDownByAPressOrACommandGetsItsFaceAtOnce) {
    Press(Widget<QPushButton>("bStart(0)"));
    Press(Widget<QPushButton>("bStart(1)"));
    fx.Advance(5000);
    Press(ShowButton(0));
    auto* show = dynamic_cast<controls::OptionButton*>(fx.principal().Form().Find("opt_ShowWin", 1));
    ASSERT_NE(show, nullptr);
    show->Value(true);
    QCoreApplication::processEvents();
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(ShowButton(i)->isChecked());
        EXPECT_GE(Contrast(FaceOf(ShowButton(i)), FaceOf(ShowButton(2))), 3.0);
    }
    Press(ShowButton(1));
    ASSERT_FALSE(ShowButton(1)->isChecked());
    EXPECT_EQ(ShowButton(1)->palette().color(QPalette::Button),
              ShowButton(2)->palette().color(QPalette::Button));
}

// Alt+letter reaches the tabs, the buttons and the labels beside boxes, no letter twice within a
// tab, and every caption stays the launcher's own.
TEST_F(WindowStatesGuiTest, AltAndALetterSwitchesTabsAndPressesButtons) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTabWidget* tabs = window->Tabs();
    EXPECT_EQ(tabs->tabText(1), "Configuration");
    EXPECT_EQ(Widget<QPushButton>("bStart(0)")->text(), "Start");

    QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);

    // Each tab's keys: the tabs' own, then its buttons' and labels', none twice.
    for (int tab = 0; tab < tabs->count(); ++tab) {
        SCOPED_TRACE(tab);
        QStringList keys;
        for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) {
            if (shortcut->parent() == window.get() ||
                tabs->widget(tab)->isAncestorOf(qobject_cast<QWidget*>(shortcut->parent()))) {
                keys << shortcut->key().toString();
            }
        }
        for (const QAbstractButton* button : tabs->widget(tab)->findChildren<QAbstractButton*>()) {
            if (!button->shortcut().isEmpty()) {
                keys << button->shortcut().toString();
            }
        }
        EXPECT_GT(keys.size(), tabs->count());
        EXPECT_EQ(keys.removeDuplicates(), 0) << keys.join(' ').toStdString();
    }

    QPushButton* start = Widget<QPushButton>("bStart(0)");
    ASSERT_FALSE(start->shortcut().isEmpty());
    const QKeyCombination key = start->shortcut()[0];
    // The servers' buttons are on the Configuration tab.
    QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
    QTest::keyClick(window.get(), key.key(), key.keyboardModifiers());
    // A button's shortcut shows the press for a moment before it clicks.
    EXPECT_TRUE(testing::WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return fx.principal().supervision().Record(0).ProcessId != 0;
        },
        5000, "the start by Alt+letter"));
    EXPECT_EQ(start->text(), "Stop");
}

// The Upgrade tab's three source boxes start in one column, whatever their labels' lengths.
TEST_F(WindowStatesGuiTest, TheUpgradeSourceBoxesStartInOneColumn) {
    window->show();
    window->Tabs()->setCurrentIndex(2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    std::vector<int> lefts;
    for (int i = 0; i < 3; ++i) {
        QWidget* box = window->WidgetOf("nPath(" + std::to_string(i) + ")");
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible());
        lefts.push_back(box->mapTo(window.get(), QPoint(0, 0)).x());
    }
    EXPECT_EQ(lefts[0], lefts[1]);
    EXPECT_EQ(lefts[0], lefts[2]);
}

}  // namespace
}  // namespace tamix
