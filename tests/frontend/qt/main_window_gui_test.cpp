/*
 * Drives the launcher's main window with synthetic Qt input and checks both directions of its
 * binding: a click, key or tab change must reach the control model, and a change to a model must
 * show in its widget. SetUp loads a launcher fixture, builds the window over the principal's form
 * and starts it. The tests then reach a control from both sides, by "name(index)" for the widget
 * and by name and index for the model. Server processes, consoles and message boxes are stood in
 * for by records the fixture keeps, so a test writes a process id or window number and reads back
 * what was shown or asked.
 */
#include "frontend/qt/main_window.h"
#include "supervision/supervision.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <stdexcept>

#include "controls/controls.h"
#include "core/status_log.h"
#include "frontend/qt/lamp_pictures.h"
#include "frontend/qt/log_view.h"
#include "launcher/principal.h"
#include "qt_test_app.h"
#include "support/launcher_fixture.h"

namespace tamix {
namespace {

class MainWindowGuiTest : public ::testing::Test {
  protected:
    // The order matters: Qt cannot create a widget before an application object exists, and the
    // form is handed to the window only after the fixture has loaded.
    void SetUp() override {
        testing::QtTestApp();
        fx.Load();
        ViewContext context;
        // Asks the principal afresh at each call instead of keeping a copy, so the window notices
        // an exit that was requested after it was built.
        context.ending = [this] { return fx.principal().ExitRequested(); };
        // Once true it stays true: the flag records that some action ended with an exit requested,
        // whatever happens afterwards.
        context.afterAction = [this] { endingSeen = endingSeen || fx.principal().ExitRequested(); };
        window = std::make_unique<MainWindow>(fx.principal().Form(), context);
        window->Start();
    }
    // Gives null both for a name without a widget and for a widget of another class, so a null
    // check on the result also checks the kind of widget.
    template <class W>
    W* Widget(const std::string& name) {
        return dynamic_cast<W*>(window->WidgetOf(name));
    }
    // An index of -1 stands for a control that is not part of an array, such as lblErr; the widget
    // side spells the same choice as "lblErr" against "Sem(2)".
    template <class T>
    T& Model(const std::string& name, int index = -1) {
        return fx.Get<T>(name, index);
    }

    // Declared before the window on purpose. Members are destroyed in reverse order, so the window
    // goes first, while the form it was built over and the principal its callbacks ask still
    // exist.
    testing::LauncherFixture fx;
    std::unique_ptr<MainWindow> window;
    bool endingSeen = false;
};

TEST_F(MainWindowGuiTest, FourTabsAndTheFramesOfTheConfigurationTab) {
    QTabWidget* tabs = window->Tabs();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Status");
    EXPECT_EQ(tabs->tabText(1), "Configuration");
    EXPECT_EQ(tabs->tabText(2), "Upgrade Server");
    EXPECT_EQ(tabs->tabText(3), "Randomizer");
    for (const char* frame : {"Login Server", "Char Server", "Map Server", "Main Control", "Notifications"}) {
        QGroupBox* box = window->Frame(1, frame);
        ASSERT_NE(box, nullptr) << frame;
        EXPECT_EQ(box->title(), frame);
        // The frame must be a direct child of the page, whereas the isAncestorOf checks below
        // accept a control at any depth inside its frame.
        EXPECT_EQ(box->parentWidget(), tabs->widget(1));
    }
    EXPECT_TRUE(window->Frame(1, "Login Server")->isAncestorOf(window->WidgetOf("Exes(0)")));
    EXPECT_TRUE(window->Frame(1, "Map Server")->isAncestorOf(window->WidgetOf("chkAK(3)")));
    EXPECT_TRUE(window->Frame(1, "Main Control")->isAncestorOf(window->WidgetOf("Command1")));
    EXPECT_TRUE(window->Frame(1, "Notifications")->isAncestorOf(window->WidgetOf("notifyTest")));
    EXPECT_TRUE(tabs->widget(0)->isAncestorOf(window->WidgetOf("RTLog")));
}

// The spacer under the frames keeps them together at the top of a tall page; it sits in the row just
// below them, so the page's grid holds no rows beyond those.
TEST_F(MainWindowGuiTest, TheFramesStayTogetherAtTheTopOfATallPage) {
    QWidget* page = window->Tabs()->widget(1);
    auto* grid = qobject_cast<QGridLayout*>(page->layout());
    ASSERT_NE(grid, nullptr);
    // Rounds up, so an odd last frame still gets its row: (5 + 1) / 2 = 3.
    const int frameRows = (5 + 1) / 2;  // five frames, two a row
    // With three frame rows this is 1 + 3 + 1 = 5 rows, which puts the spacer in row 4, the last
    // one.
    ASSERT_EQ(grid->rowCount(), 1 + frameRows + 1);
    QLayoutItem* last = grid->itemAtPosition(grid->rowCount() - 1, 0);
    ASSERT_NE(last, nullptr);
    // spacerItem() is null for a layout item that holds a widget or another layout, so this tells
    // a real spacer from a stray control in that row.
    EXPECT_NE(last->spacerItem(), nullptr);

    const QSize natural = page->sizeHint();
    // Gives the page 2000 pixels more than it needs. If the frame rows shared that surplus, the
    // lower frames would slide below the natural height, and the loop would report which.
    page->resize(natural.width(), natural.height() + 2000);
    // No events are processed between the resize and the checks, so the layout is asked directly
    // before the geometries are read.
    grid->activate();
    for (const char* frame : {"Login Server", "Char Server", "Map Server", "Main Control", "Notifications"}) {
        EXPECT_LE(window->Frame(1, frame)->geometry().bottom(), natural.height()) << frame;
    }
}

TEST_F(MainWindowGuiTest, TheStatusLightsAndTheLastFailureSitInAFrameWithoutTitle) {
    // The frame is looked up by a single blank, yet its visible title is empty: the lookup name
    // and the title differ for this one.
    QGroupBox* box = window->Frame(0, " ");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "");
    EXPECT_EQ(box->parentWidget(), window->Tabs()->widget(0));
    for (const char* name : {"Sem(0)", "Sem(1)", "Sem(2)", "lblErr"}) {
        EXPECT_TRUE(box->isAncestorOf(window->WidgetOf(name))) << name;
    }
    QStringList captions;
    // findChildren searches at every depth, so captions in nested widgets are found too. The list
    // may hold other labels as well; the test only asks that the expected ones are among them.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        captions << label->text();
    }
    // Captions are compared whole, so the leading blanks count: "Login" without its blank would
    // not match.
    for (const char* caption : {" Login", " Char", " Map", "Last failure:", " none"}) {
        EXPECT_TRUE(captions.contains(caption)) << caption;
    }
    // The frame must hold the lights and the failure line without swallowing their neighbours, so
    // two other controls are checked to lie outside it.
    EXPECT_FALSE(box->isAncestorOf(window->WidgetOf("PMemory")));
    EXPECT_FALSE(box->isAncestorOf(window->WidgetOf("opt_ShowWin(0)")));
}

TEST_F(MainWindowGuiTest, WidgetsShowTheModelsCaptionsTipsAndLimits) {
    EXPECT_EQ(window->windowTitle(), "[TestServer] - Tamix Launcher");
    ASSERT_NE(Widget<QComboBox>("Exes(1)"), nullptr);
    EXPECT_EQ(Widget<QComboBox>("Exes(1)")->toolTip(), "Seect your char server exe");
    ASSERT_NE(Widget<QComboBox>("Prior(0)"), nullptr);
    EXPECT_EQ(Widget<QComboBox>("Prior(0)")->count(), 5);
    EXPECT_EQ(Widget<QComboBox>("Prior(0)")->itemText(4), "V-High!");
    EXPECT_EQ(Widget<QCheckBox>("chkAutoStart(2)")->text(), "Auto start");
    EXPECT_EQ(Widget<QPushButton>("bStart(3)")->text(), "Start All");
    EXPECT_EQ(Widget<QPushButton>("bStart(4)")->toolTip(), "Stop all servers");
    ASSERT_NE(Widget<QPushButton>("opt_ShowWin(2)"), nullptr);
    EXPECT_EQ(Widget<QPushButton>("opt_ShowWin(2)")->text(), "Show Map");
    auto* timeout = Widget<QLineEdit>("TTO(0)");
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->maxLength(), 4);
    // Compared with the check box's model rather than a fixed value, so the rule is tested
    // whichever state the loaded settings give.
    EXPECT_EQ(timeout->isEnabled(), Model<controls::CheckBox>("chkAK", 0).Value() == 1);
    QPushButton* unload = Widget<QPushButton>("Command1");
    ASSERT_NE(unload, nullptr);
    EXPECT_TRUE(unload->text().isEmpty());
    // QIcon has no equality operator. Icons built separately have different cache keys, so this
    // passes only while UnloadIcon() hands out copies of one shared icon.
    EXPECT_EQ(unload->icon().cacheKey(), UnloadIcon().cacheKey());
    // It ends the launcher, not a dialog: a screen reader says so.
    EXPECT_EQ(unload->accessibleName(), "Unload launcher");
    EXPECT_EQ(unload->accessibleDescription(), "Ends the launcher and leaves the servers running");
    EXPECT_EQ(unload->toolTip(), "Unload Launcher without stop the server. (Upgrade Launcher)");
    auto* log = Widget<LogView>("RTLog");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->font().family(), "Arial");
    // pointSizeF() gives -1 for a font sized in pixels, so this also requires that the size was
    // set in points.
    EXPECT_DOUBLE_EQ(log->font().pointSizeF(), 8.25);
    EXPECT_EQ(Widget<QLabel>("PMemory")->text(), "loading....");
    EXPECT_EQ(Widget<QLabel>("lblErr")->text(), " none");
}

TEST_F(MainWindowGuiTest, AClickReachesTheModelAndItsHandlers) {
    auto& autokill = Model<controls::CheckBox>("chkAK", 0);
    // Starts from a known state, so that the single click below must lead to 1 whatever the
    // settings held.
    autokill.Value(0);
    auto* box = Widget<QCheckBox>("chkAK(0)");
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    EXPECT_EQ(autokill.Value(), 1);
    // The core's click handler enables the timeout box, and the widget follows.
    EXPECT_TRUE(Model<controls::TextBox>("TTO", 0).Enabled());
    EXPECT_TRUE(Widget<QLineEdit>("TTO(0)")->isEnabled());

    int clicks = 0;
    // The handler refers to the local counter and stays connected after Release, so nothing may
    // press this button once the test body has ended.
    Model<controls::Button>("bStart", 4).Click.Connect([&] { ++clicks; }).Release();
    QTest::mouseClick(Widget<QPushButton>("bStart(4)"), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    auto* prior = Widget<QComboBox>("Prior(1)");
    // Emits the signal Qt sends when a user picks a row. Calling setCurrentIndex instead would not
    // emit activated, and so would not imitate a choice.
    prior->activated(3);
    EXPECT_EQ(Model<controls::ComboBox>("Prior", 1).ListIndex(), 3);
}

// A box is as wide as its items, as one told to follow them is, but builds its popup list only when
// it first opens or its items change.
TEST_F(MainWindowGuiTest, ABoxFitsItsItemsAndBuildsItsListWhenNeeded) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->Tabs()->setCurrentIndex(1);
    auto* prior = Widget<QComboBox>("Prior(1)");
    ASSERT_NE(prior, nullptr);
    // Measures what Qt itself would choose: a throwaway box with the same items that adjusts to
    // its contents. It shares the parent so that it inherits the same font and style, and it is
    // gone when the lambda returns.
    auto fitting = [prior] {
        QComboBox probe(prior->parentWidget());
        probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (int i = 0; i < prior->count(); ++i) {
            probe.addItem(prior->itemText(i));
        }
        return probe.sizeHint();
    };
    QCoreApplication::processEvents();
    // Looks for a child instead of calling view(), because view() creates the popup list when
    // there is none and would spoil the check.
    EXPECT_EQ(prior->findChild<QAbstractItemView*>(), nullptr) << "no popup list before it opens";
    EXPECT_EQ(prior->sizeHint(), fitting());

    auto& model = Model<controls::ComboBox>("Prior", 1);
    const int before = prior->sizeHint().width();
    model.AddItem("A priority far longer than any of the others");
    // The five priorities plus the new one.
    ASSERT_EQ(prior->count(), 6);
    EXPECT_GT(prior->sizeHint().width(), before);
    EXPECT_EQ(prior->sizeHint(), fitting());

    auto* exes = Widget<QComboBox>("Exes(0)");
    ASSERT_NE(exes, nullptr);
    // Opening the box is what must build its list; the list is then compared with the box, row for
    // row in number.
    exes->showPopup();
    ASSERT_NE(exes->view(), nullptr);
    EXPECT_EQ(exes->view()->model()->rowCount(), exes->count());
    exes->hidePopup();
}

// The show buttons are graphical options: push buttons that stay down while selected, each press
// showing or hiding the console again.
TEST_F(MainWindowGuiTest, ShowButtonsArePushButtonsThatToggleTheConsole) {
    for (int i = 0; i < 3; ++i) {
        const std::string name = "opt_ShowWin(" + std::to_string(i) + ")";
        auto* button = Widget<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isCheckable()) << name;
        // With autoExclusive on, Qt would release the sibling buttons by itself. Here the model's
        // group has to do that, as the check on the third button shows further down.
        EXPECT_FALSE(button->autoExclusive()) << name;
    }
    const uint32_t console = 777;
    // Gives the Char server's record a console window number without starting a process. The same
    // number must come back in the recorded show call.
    fx.principal().supervision().Watcher(1).RecordForTesting().ConsoleWindow = console;
    auto* showChar = Widget<QPushButton>("opt_ShowWin(1)");
    QTest::mouseClick(showChar, Qt::LeftButton);
    EXPECT_TRUE(Model<controls::OptionButton>("opt_ShowWin", 1).Value());
    EXPECT_TRUE(showChar->isChecked());
    ASSERT_FALSE(fx.consoles.Shows.empty());
    EXPECT_EQ(fx.consoles.Shows.back().Window, console);
    EXPECT_FALSE(fx.consoles.Shows.back().Hide);
    // Pressed again it stays down, and the console goes.
    QTest::mouseClick(showChar, Qt::LeftButton);
    // A plain checkable button would pop up on its second press, so the window has to keep it down
    // while the console is hidden.
    EXPECT_TRUE(showChar->isChecked());
    EXPECT_TRUE(fx.consoles.Shows.back().Hide);
    // One call per press: the first with Hide false, the second with Hide true. A third entry
    // would mean that restoring the button's state was taken for another press.
    EXPECT_EQ(fx.consoles.Shows.size(), 2u);

    // The model's group decides which one is down.
    Model<controls::OptionButton>("opt_ShowWin", 2).Value(true);
    EXPECT_TRUE(Widget<QPushButton>("opt_ShowWin(2)")->isChecked());
    EXPECT_FALSE(showChar->isChecked());

    // A style set after the control was announced gets its widget anew.
    auto& later = fx.principal().Form().Add<controls::OptionButton>("optLater");
    later.Place({0, "", 5, 0, 1, ""});
    // Before the style changes the control is a radio button. The widget is looked up again
    // afterwards, because a pointer kept from here would not lead to the new push button.
    ASSERT_NE(Widget<QRadioButton>("optLater"), nullptr);
    later.Style(controls::ButtonStyle::Graphical);
    ASSERT_NE(Widget<QPushButton>("optLater"), nullptr);
    EXPECT_TRUE(Widget<QPushButton>("optLater")->isCheckable());
}

TEST_F(MainWindowGuiTest, TypingGoesThroughTheModelKeyByKey) {
    // Turns autokill on so that the timeout box is enabled; a disabled box takes no keys.
    Model<controls::CheckBox>("chkAK", 1).Value(1);
    auto* timeout = Widget<QLineEdit>("TTO(1)");
    timeout->setFocus();
    // Selects the loaded timeout so that the first digit replaces it instead of being added to it.
    timeout->selectAll();
    QTest::keyClicks(timeout, "12a");
    // The timeout box keeps only the number its text starts with.
    EXPECT_EQ(Model<controls::TextBox>("TTO", 1).Text(), "12");
    EXPECT_EQ(timeout->text(), "12");
    // From "12" the 3 and the 4 still fit; the 5 would be a fifth character and is dropped.
    // Backspace then leaves "123".
    QTest::keyClicks(timeout, "345");
    EXPECT_EQ(timeout->text(), "1234");  // at most 4 characters
    QTest::keyClick(timeout, Qt::Key_Backspace);
    EXPECT_EQ(Model<controls::TextBox>("TTO", 1).Text(), "123");
}

// A letter or a blank typed into a timeout changes nothing: not the digits after the caret, not
// the caret, not the selection (so the next digit still replaces what was selected).
TEST_F(MainWindowGuiTest, ARefusedKeyInATimeoutBoxChangesNothing) {
    Model<controls::CheckBox>("chkAK", 0).Value(1);
    auto& model = Model<controls::TextBox>("TTO", 0);
    auto* timeout = Widget<QLineEdit>("TTO(0)");
    ASSERT_NE(timeout, nullptr);
    // Each case starts from "90" with the caret at the end, moves it left or selects all, presses
    // one key that must be refused, then types what follows. For example, one step left puts the
    // caret between 9 and 0; x is refused, and 5 goes in there to give "950".
    struct Case {
        const char* name;
        bool selectAll;
        int lefts;
        char refused;
        // Keys typed after the refused one; empty where the case only checks that nothing changed.
        const char* then;
        const char* result;
    } cases[] = {
        {"letter inside the number", false, 1, 'x', "", "90"},
        {"blank inside the number", false, 1, ' ', "", "90"},
        {"letter before the number", false, 2, 'q', "", "90"},
        {"letter after the number", false, 0, 'x', "", "90"},
        {"a digit after a refused key goes in at the caret", false, 1, 'x', "5", "950"},
        {"the selection stays for the next digit", true, 0, 'x', "4", "4"},
        {"blank over the selection", true, 0, ' ', "30", "30"},
    };
    for (const Case& c : cases) {
        // Resets the text each round, since an earlier case may have left "950" or "4" behind.
        model.Text("90");
        timeout->setFocus();
        // End also drops any selection left by the previous case and puts the caret after the last
        // digit, the place from which lefts is counted.
        QTest::keyClick(timeout, Qt::Key_End);
        for (int i = 0; i < c.lefts; ++i) {
            QTest::keyClick(timeout, Qt::Key_Left);
        }
        if (c.selectAll) {
            QTest::keyClick(timeout, Qt::Key_A, Qt::ControlModifier);
        }
        // Taken just before the refused key. A box that rewrote its text and put the caret at the
        // end would still show "90", and only these two values would give it away.
        const int cursor = timeout->cursorPosition();
        const QString selected = timeout->selectedText();
        QTest::keyClick(timeout, c.refused);
        EXPECT_EQ(model.Text(), "90") << c.name;
        EXPECT_EQ(timeout->text(), "90") << c.name;
        EXPECT_EQ(timeout->cursorPosition(), cursor) << c.name;
        EXPECT_EQ(timeout->selectedText(), selected) << c.name;
        QTest::keyClicks(timeout, c.then);
        EXPECT_EQ(model.Text(), c.result) << c.name;
        EXPECT_EQ(timeout->text(), c.result) << c.name;
    }
}

TEST_F(MainWindowGuiTest, TheCalendarTimeIsTypedIntoItsBoxes) {
    // The window is not shown here: the focus moves by the events a real move sends.
    auto focus = [](QWidget* widget, QEvent::Type type) {
        // sendEvent delivers the event before it returns, so the event can live on the stack.
        QFocusEvent event(type, Qt::TabFocusReason);
        QApplication::sendEvent(widget, &event);
    };
    auto* hour = Widget<QLineEdit>("txt_Time(0)");
    auto* minute = Widget<QLineEdit>("txt_Time(1)");
    ASSERT_NE(hour, nullptr);
    ASSERT_NE(minute, nullptr);
    EXPECT_FALSE(hour->isReadOnly());
    focus(hour, QEvent::FocusIn);  // selects the whole text, so typing replaces it
    QTest::keyClicks(hour, "3");
    focus(hour, QEvent::FocusOut);  // left, it shows two digits
    focus(minute, QEvent::FocusIn);
    // The x is refused, which leaves "18". That is already two digits, so the 9 typed next finds
    // no room.
    QTest::keyClicks(minute, "1x8");
    QTest::keyClick(minute, '9');  // no third digit
    focus(minute, QEvent::FocusOut);
    EXPECT_EQ(hour->text(), "03");
    EXPECT_EQ(minute->text(), "18");
    // The typed hour and minute must also reach the scroll bars' models, as numbers without the
    // padding: "03" gives 3.
    EXPECT_EQ(Model<controls::ScrollBar>("ScrollTime", 0).Value(), 3);
    EXPECT_EQ(Model<controls::ScrollBar>("ScrollTime", 1).Value(), 18);
    focus(hour, QEvent::FocusIn);
    // The focus has selected "03", so the 2 replaces it. The box is not left again, so the 2 stays
    // without a leading zero.
    QTest::keyClicks(hour, "25");  // the 5 would make 25
    EXPECT_EQ(hour->text(), "2");
}

TEST_F(MainWindowGuiTest, AModelChangeShowsInTheWidget) {
    auto& start = Model<controls::Button>("bStart", 0);
    start.Caption("Stop");
    start.BackColor({0, 192, 0});
    auto* button = Widget<QPushButton>("bStart(0)");
    EXPECT_EQ(button->text(), "Stop");
    // A push button is painted with the palette's Button role and a label's background with the
    // Window role, so one model property has to reach different roles.
    EXPECT_EQ(button->palette().color(QPalette::Button), QColor(0, 192, 0));
    Model<controls::Label>("Sem", 2).BackColor({255, 0, 0});
    EXPECT_EQ(Widget<QLabel>("Sem(2)")->palette().color(QPalette::Window), QColor(255, 0, 0));
    Model<controls::ComboBox>("Exes", 0).Enabled(false);
    EXPECT_FALSE(Widget<QComboBox>("Exes(0)")->isEnabled());
    Model<controls::Label>("lblErr").Caption("Map: 12:00:00");
    EXPECT_EQ(Widget<QLabel>("lblErr")->text(), "Map: 12:00:00");
    Model<controls::TabStrip>("SSTab1").Tab(2);
    EXPECT_EQ(window->Tabs()->currentIndex(), 2);
    // The way back: a tab chosen in the window must reach the model, just as the model's tab
    // reached the window above.
    window->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(Model<controls::TabStrip>("SSTab1").Tab(), 1);
}

TEST_F(MainWindowGuiTest, ALogEntryAppearsInItsColours) {
    auto* log = Widget<LogView>("RTLog");
    // Taken before the entries are added, so only redraws caused by them would count.
    const int rebuilds = log->Rebuilds();
    fx.principal().AddLogEntry("Map Server crashed, restarting...", LogKind::Error);
    fx.principal().AddLogEntry("detail", 7);
    // The last block is the empty paragraph after the last line end.
    QTextBlock block = log->document()->lastBlock().previous().previous();
    // Both entries end with a line end. Counted from the empty last block, "detail" is one block
    // back and the crash line two.
    ASSERT_TRUE(block.isValid());
    EXPECT_TRUE(block.text().endsWith(": Map Server crashed, restarting..."));
    std::vector<std::pair<QString, QColor>> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        // A fragment is a run of text in one format, so an entry with a coloured message splits in
        // two: the prefix up to ": " and the message itself.
        fragments.emplace_back(it.fragment().text(), it.fragment().charFormat().foreground().color());
    }
    ASSERT_EQ(fragments.size(), 2u);
    EXPECT_EQ(fragments[0].second, QColor(0, 0, 128));
    EXPECT_TRUE(fragments[0].first.endsWith(": "));
    EXPECT_EQ(fragments[1].second, QColor(255, 0, 0));
    QTextBlock extra = block.next();
    EXPECT_EQ(extra.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 128));
    // end() lies past the last fragment, so stepping back once gives the last one, the text
    // "detail".
    EXPECT_EQ((--extra.end()).fragment().charFormat().foreground().color(), QColor(0, 0, 192));
    // Appending never draws the whole box again.
    EXPECT_EQ(log->Rebuilds(), rebuilds);
}

TEST_F(MainWindowGuiTest, TheTrimmedLogDropsOnlyItsOldestBlocks) {
    auto* log = Widget<LogView>("RTLog");
    const int rebuilds = log->Rebuilds();
    for (int i = 0; i < 600; ++i) {
        fx.principal().AddLogEntry("entry number " + std::to_string(i), LogKind::Info);
    }
    auto& model = Model<controls::RichTextBox>("RTLog");
    // The limit applies to the length of the model's RTF, not to the visible text, and the test
    // allows it to be passed by up to 200.
    EXPECT_LE(model.RtfLength(), kLogBoxLimit + 200);
    // One block for each model paragraph: if trimming dropped a different number on one side, the
    // two would drift apart.
    EXPECT_EQ(log->document()->blockCount(), static_cast<int>(model.Paragraphs().size()));
    QString expected = QString::fromStdString(model.Text());
    // The model ends its lines with CR LF, while toPlainText() separates blocks with a plain LF.
    expected.replace("\r\n", "\n");
    EXPECT_EQ(log->toPlainText(), expected);
    EXPECT_TRUE(log->document()->lastBlock().previous().text().endsWith("entry number 599"));
    // Even with old blocks dropped, the box must have been edited in place and not filled again.
    EXPECT_EQ(log->Rebuilds(), rebuilds);
}

TEST_F(MainWindowGuiTest, ControlsAddedLaterAppearOnTheirTab) {
    auto& extra = fx.principal().Form().Add<controls::CheckBox>("chkLater");
    extra.Caption("Later");
    // Assigns the control to tab 3 and to a frame named "Randomize"; both are checked below.
    extra.Place({3, "Randomize", 0, 0, 1, ""});
    auto* box = Widget<QCheckBox>("chkLater");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Later");
    EXPECT_TRUE(window->Tabs()->widget(3)->isAncestorOf(box));
    ASSERT_NE(window->Frame(3, "Randomize"), nullptr);
    EXPECT_TRUE(window->findChild<QWidget*>("outsideTabs")->isHidden());
}

TEST_F(MainWindowGuiTest, TheWindowFollowsItsModelsCaptionAndVisibility) {
    auto& model = Model<controls::Window>("Principal");
    EXPECT_TRUE(window->isVisible());
    model.Visible(false);
    // Lets queued events run before the check, so the test holds whether the window follows at
    // once or through the event loop.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    model.Visible(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    model.Caption("[X] - Tamix Launcher");
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), "[X] - Tamix Launcher");
}

TEST_F(MainWindowGuiTest, ClosingIsRefusedWhileAServerIsHeld) {
    // A process id other than 0 marks the server as held; it is only a number in the record.
    // Setting it back to 0 below lets the second close succeed.
    fx.principal().supervision().Watcher(2).RecordForTesting().ProcessId = 4242;
    // close() returns false when the window refuses its close event, so the refusal shows here as
    // well as in the recorded message box.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(fx.principal().ExitRequested());
    ASSERT_FALSE(fx.dialogs.Boxes.empty());
    EXPECT_EQ(fx.dialogs.Boxes.back().Text, "Please, stop servers before close this application");
    fx.principal().supervision().Watcher(2).RecordForTesting().ProcessId = 0;
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(fx.principal().ExitRequested());
}

TEST_F(MainWindowGuiTest, TheUnloadButtonEndsTheLauncherAndLaterInputIsIgnored) {
    fx.principal().supervision().Watcher(0).RecordForTesting().ProcessId = 4242;
    // Queued before the click, because the question is asked and answered while mouseClick is
    // still running.
    fx.dialogs.Answers.push_back(platform::MsgAnswer::Yes);
    QTest::mouseClick(Widget<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_TRUE(fx.principal().ExitRequested());
    // Shows that the callback after an action still ran for the very click that requested the
    // exit.
    EXPECT_TRUE(endingSeen);
    EXPECT_EQ(fx.LogTexts().back(), "Launcher unloaded from memory! (server still running)");
    // The launcher is ending: a click reaches no model any more.
    int clicks = 0;
    // Connected only after the exit was requested. The ending callback now answers true, so the
    // press must be dropped before it reaches this handler.
    Model<controls::Button>("bStart", 3).Click.Connect([&] { ++clicks; }).Release();
    QTest::mouseClick(Widget<QPushButton>("bStart(3)"), Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
}

// A press whose handler throws is logged as an Error line naming the handler; the window goes on.
TEST(MainWindowHandlerFailureGuiTest, APressWhoseHandlerThrowsIsLogged) {
    // Builds its own fixture and window, because the failure callback has to be in the context
    // when the window is constructed. The fixture is declared first, so it outlives the window.
    testing::QtTestApp();
    testing::LauncherFixture fx;
    fx.Load();
    ViewContext context;
    context.failed = [&fx](const std::string& handler, const std::string& what) {
        fx.principal().HandlerFailed(handler, what);
    };
    MainWindow window(fx.principal().Form(), context);
    window.Start();
    // Kept in a named variable so that the throwing handler stays connected during the press.
    // Being declared last, the connection is gone before the window and the fixture.
    controls::Connection thrower =
        fx.Get<controls::Button>("Command1").Click.Connect([] { throw std::runtime_error("gone"); });
    auto* button = dynamic_cast<QPushButton*>(window.WidgetOf("Command1"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(fx.Logged("Command1.Click failed: gone"));
    // Presses a different control after the failure: its value must still change, so the exception
    // did not stop the handling of input.
    QTest::mouseClick(dynamic_cast<QCheckBox*>(window.WidgetOf("WLog")), Qt::LeftButton);
    EXPECT_EQ(fx.Get<controls::CheckBox>("WLog").Value(), 1);
}

}  // namespace
}  // namespace tamix
