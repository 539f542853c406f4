// The Win32 window over a launcher of fakes, on the X display of the run (Wine draws into it).
#include "frontend/win32/main_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/controls.h"
#include "frontend/win32/control_view.h"
#include "frontend/win32/win32_api.h"
#include "frontend/win32/win32_tray.h"
#include "platform/win32/system/wide_text.h"
#include "win32_test_window.h"

namespace tamix::win32 {
namespace {

using testing::Win32WindowTest;

TEST_F(Win32WindowTest, FourTabsTheFramesAndEveryCaptionOfTheModels) {
    ASSERT_EQ(::SendMessageW(window->Tabs(), TCM_GETITEMCOUNT, 0, 0), 4);
    const char* tabs[] = {"Status", "Configuration", "Upgrade Server", "Randomizer"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(WithoutMnemonic(TabText(i)), tabs[i]);
        // Alt and the first letter.
        EXPECT_EQ(TabText(i)[0], '&') << tabs[i];
    }
    for (const char* frame : {"Login Server", "Char Server", "Map Server", "Main Control", "Notifications"}) {
        HWND box = window->Frame(1, frame);
        ASSERT_NE(box, nullptr) << frame;
        EXPECT_EQ(WindowText(box), frame);
        EXPECT_EQ(::GetParent(box), window->Page(1));
    }
    EXPECT_EQ(WindowText(window->Frame(0, " ")), "") << "a blank frame shows no title";
    EXPECT_EQ(WindowText(window->Hwnd()), "[TestServer] - Tamix Launcher");
    // Every control with a caption shows it (the mnemonic's "&" aside); every control has a window.
    int captions = 0;
    for (controls::Control* control : fx.principal().Form().All()) {
        if (control->TypeName() == "Window" || control->TypeName() == "TabStrip") {
            continue;
        }
        HWND hwnd = window->ControlOf(control->FullName());
        ASSERT_NE(hwnd, nullptr) << control->FullName();
        std::string caption;
        if (auto* b = dynamic_cast<controls::Button*>(control)) {
            caption = b->Caption();
        } else if (auto* c = dynamic_cast<controls::CheckBox*>(control)) {
            caption = c->Caption();
        } else if (auto* o = dynamic_cast<controls::OptionButton*>(control)) {
            caption = o->Caption();
        } else if (auto* l = dynamic_cast<controls::Label*>(control)) {
            caption = l->Caption();
        } else {
            continue;
        }
        if (caption.empty()) {
            continue;
        }
        ++captions;
        const std::string shown = WindowText(hwnd);
        EXPECT_EQ(dynamic_cast<controls::Label*>(control) ? shown : WithoutMnemonic(shown), caption)
            << control->FullName();
        if (!control->Place().label.empty()) {
            EXPECT_EQ(WithoutMnemonic(WindowText(window->CaptionOf(control->FullName()))),
                      control->Place().label);
        }
    }
    EXPECT_GE(captions, 40);
    EXPECT_EQ(ToolTipOf("Exes(1)"), "Seect your char server exe");
    EXPECT_EQ(ToolTipOf("bStart(4)"), "Stop all servers");
    EXPECT_EQ(ToolTipOf("Command1"), "Unload Launcher without stop the server. (Upgrade Launcher)");
    // The picture button: its icon, and its text for a screen reader.
    HWND unload = window->ControlOf("Command1");
    EXPECT_NE(::GetWindowLongPtrW(unload, GWL_STYLE) & BS_ICON, 0);
    EXPECT_NE(::SendMessageW(unload, BM_GETIMAGE, IMAGE_ICON, 0), 0);
    EXPECT_EQ(WindowText(unload), "Unload launcher");
    EXPECT_EQ(::SendMessageW(window->ControlOf("TTO(0)"), EM_GETLIMITTEXT, 0, 0), 4);
    EXPECT_EQ(::SendMessageW(window->ControlOf("Prior(0)"), CB_GETCOUNT, 0, 0), 5);
}

TEST_F(Win32WindowTest, TheModelsChangesReachTheControls) {
    auto& autoStart = Get<controls::CheckBox>("chkAutoStart", 2);
    autoStart.Value(autoStart.Value() ? 0 : 1);
    EXPECT_EQ(::SendMessageW(window->ControlOf("chkAutoStart(2)"), BM_GETCHECK, 0, 0) == BST_CHECKED,
              autoStart.Value() == 1);
    Get<controls::Button>("bStart", 0).Caption("Stop");
    EXPECT_EQ(WithoutMnemonic(WindowText(window->ControlOf("bStart(0)"))), "Stop");
    auto& prior = Get<controls::ComboBox>("Prior", 1);
    prior.ListIndex(4);
    EXPECT_EQ(::SendMessageW(window->ControlOf("Prior(1)"), CB_GETCURSEL, 0, 0), 4);
    Get<controls::TextBox>("TTO", 1).Text("77");
    EXPECT_EQ(WindowText(window->ControlOf("TTO(1)")), "77");
    Get<controls::Label>("lblErr").Visible(false);
    EXPECT_FALSE(::IsWindowVisible(window->ControlOf("lblErr")));
    Get<controls::Button>("bStart", 3).Enabled(false);
    EXPECT_FALSE(::IsWindowEnabled(window->ControlOf("bStart(3)")));
}

TEST_F(Win32WindowTest, TheOperatorsInputReachesTheModels) {
    SelectTab(1);
    auto& autoStart = Get<controls::CheckBox>("chkAutoStart", 0);
    const int before = autoStart.Value();
    ::SendMessageW(window->ControlOf("chkAutoStart(0)"), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(autoStart.Value(), before ? 0 : 1);
    // A choice in the list.
    HWND prior = window->ControlOf("Prior(2)");
    ::SendMessageW(prior, CB_SETCURSEL, 1, 0);
    ::SendMessageW(::GetParent(prior), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(prior), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(prior));
    EXPECT_EQ(Get<controls::ComboBox>("Prior", 2).ListIndex(), 1);
    // A tab chosen with the mouse is the model's too.
    ::SendMessageW(window->Tabs(), TCM_SETCURSEL, 3, 0);
    NMHDR change{window->Tabs(), 0, TCN_SELCHANGE};
    ::SendMessageW(window->Hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(Get<controls::TabStrip>("SSTab1").Tab(), 3);
    EXPECT_TRUE(::IsWindowVisible(window->Page(3)));
    EXPECT_FALSE(::IsWindowVisible(window->Page(1)));
}

TEST_F(Win32WindowTest, TypedKeysGoThroughTheModelsKeyFilter) {
    SelectTab(1);
    Get<controls::CheckBox>("chkAK", 0).Value(1);
    auto& timeout = Get<controls::TextBox>("TTO", 0);
    timeout.Text("");
    HWND edit = window->ControlOf("TTO(0)");
    ASSERT_TRUE(::IsWindowEnabled(edit));
    ::SetFocus(edit);
    for (wchar_t key : {L'4', L'x', L'2', L' ', L'0'}) {
        ::SendMessageW(edit, WM_CHAR, key, 0);
    }
    Pump();
    // The timeout takes digits only: the letter and the blank are swallowed.
    EXPECT_EQ(timeout.Text(), "420");
    EXPECT_EQ(WindowText(edit), "420");
    ::SendMessageW(edit, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(timeout.Text(), "42");
}

TEST_F(Win32WindowTest, AClickOnStartAllStartsTheServers) {
    SelectTab(1);
    ASSERT_TRUE(fx.processes.Spawns.empty());
    ::SendMessageW(window->ControlOf("bStart(3)"), BM_CLICK, 0, 0);
    Pump();
    ASSERT_EQ(fx.processes.Spawns.size(), 3u);
    fx.Advance(3000);
    Pump();
    EXPECT_EQ(WithoutMnemonic(WindowText(window->ControlOf("bStart(0)"))), "Stop");
    // A coloured button draws itself.
    EXPECT_EQ(::GetWindowLongPtrW(window->ControlOf("bStart(0)"), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    // The status bar has the servers' words.
    EXPECT_EQ(StatusText(1).rfind("Login Server: ", 0), 0u) << StatusText(1);
    EXPECT_EQ(StatusText(2).rfind("Char Server: ", 0), 0u) << StatusText(2);
    EXPECT_EQ(StatusText(3).rfind("Map Server: ", 0), 0u) << StatusText(3);
}

TEST_F(Win32WindowTest, TheLogShowsItsLinesInTheirColours) {
    auto& log = Get<controls::RichTextBox>("RTLog");
    log.AppendText("first line in red\r\n", {255, 0, 0});
    log.AppendText("then green", {0, 128, 0});
    log.AppendText(" and blue\r\n", {0, 0, 255});
    HWND edit = window->ControlOf("RTLog");
    EXPECT_EQ(ColourAt(edit, "first line in red"), RGB(255, 0, 0));
    EXPECT_EQ(ColourAt(edit, "then green"), RGB(0, 128, 0));
    EXPECT_EQ(ColourAt(edit, "and blue"), RGB(0, 0, 255));
    // The last event shows in the status bar.
    EXPECT_EQ(StatusText(0), "then green and blue");
    // The log's trim drops whole leading lines; the rest keep their colours.
    const std::string rtf = log.TextRTF();
    std::string trimmed;
    size_t at = 0;
    for (int line = 0; line < controls::RichTextBox::kHeaderLines; ++line) {
        at = rtf.find("\r\n", at) + 2;
    }
    const size_t firstParagraphEnd = rtf.find("\r\n", rtf.find("first line in red")) + 2;
    log.TextRTF(rtf.substr(0, at) + rtf.substr(firstParagraphEnd));
    const std::string text = WindowText(edit);
    EXPECT_EQ(text.find("first line in red"), std::string::npos) << text;
    EXPECT_EQ(ColourAt(edit, "and blue"), RGB(0, 0, 255));
}

TEST_F(Win32WindowTest, AltAndALetterSwitchesTabsAndCtrlTabGoesRound) {
    MSG alt{window->Hwnd(), WM_SYSCHAR, 'u', 0, 0, {}};
    EXPECT_TRUE(window->PreTranslate(alt));
    EXPECT_EQ(Get<controls::TabStrip>("SSTab1").Tab(), 2);
    EXPECT_TRUE(::IsWindowVisible(window->Page(2)));
    // Ctrl+Tab goes on to the next tab, and from the last round to the first.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    for (int expected : {3, 0}) {
        MSG next{window->Tabs(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
        EXPECT_TRUE(window->PreTranslate(next));
        EXPECT_EQ(Get<controls::TabStrip>("SSTab1").Tab(), expected);
    }
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    // Buttons and the labels in front of boxes have letters of their own within a tab.
    const std::string start = WindowText(window->ControlOf("bStart(0)"));
    EXPECT_NE(start.find('&'), std::string::npos) << start;
    EXPECT_NE(WindowText(window->CaptionOf("Exes(0)")).find('&'), std::string::npos);
}

TEST_F(Win32WindowTest, TheWindowFollowsItsModelAndTellsItTheOperatorsState) {
    auto& model = Get<controls::Window>("Principal");
    ASSERT_TRUE(::IsWindowVisible(window->Hwnd()));
    model.Caption("[X] - Tamix Launcher");
    Pump();
    EXPECT_EQ(WindowText(window->Hwnd()), "[X] - Tamix Launcher");
    model.WindowState(controls::WinState::Minimized);
    Pump();
    EXPECT_TRUE(::IsIconic(window->Hwnd()));
    model.WindowState(controls::WinState::Normal);
    model.Visible(true);
    Pump();
    EXPECT_FALSE(::IsIconic(window->Hwnd()));
    // The operator minimizes: the model hears of it.
    ::ShowWindow(window->Hwnd(), SW_MINIMIZE);
    Pump();
    EXPECT_TRUE(model.WindowState() == controls::WinState::Minimized || !model.Visible());
    model.WindowState(controls::WinState::Normal);
    model.Visible(true);
    Pump();
    model.Visible(false);
    Pump();
    EXPECT_FALSE(::IsWindowVisible(window->Hwnd()));
    model.Visible(true);
    Pump();
    EXPECT_TRUE(::IsWindowVisible(window->Hwnd()));
    // The lamp picture becomes the window's icon.
    model.Icon(3);
    Pump();
    EXPECT_NE(::SendMessageW(window->Hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
}

}  // namespace
}  // namespace tamix::win32

namespace tamix::win32 {
namespace {

TEST_F(Win32WindowTest, TabGoesThroughATabsControlsInTheFormsOrder) {
    SelectTab(1);
    // The Form's order of the tab's controls that take the keyboard (shown and enabled ones).
    std::vector<HWND> expected;
    for (controls::Control* control : fx.principal().Form().All()) {
        HWND hwnd = window->ControlOf(control->FullName());
        if (hwnd && control->Place().tab == 1 && ::IsWindowVisible(hwnd) && ::IsWindowEnabled(hwnd) &&
            (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_TABSTOP)) {
            expected.push_back(hwnd);
        }
    }
    ASSERT_GE(expected.size(), 10u);
    ::SetForegroundWindow(window->Hwnd());
    ::SetFocus(expected[0]);
    for (size_t i = 1; i < expected.size(); ++i) {
        MSG tab{::GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
        ASSERT_TRUE(window->PreTranslate(tab));
        ASSERT_EQ(::GetFocus(), expected[i])
            << "after " << WindowText(expected[i - 1]) << " comes " << WindowText(expected[i]) << ", not "
            << WindowText(::GetFocus());
    }
}

}  // namespace
}  // namespace tamix::win32
