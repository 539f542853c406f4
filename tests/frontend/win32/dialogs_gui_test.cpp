// Message boxes under Wine: answered, and the launcher's timers served while one waits.
#include "frontend/win32/win32_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/monotonic.h"
#include "controls/scheduler.h"
#include "controls/timer.h"
#include "frontend/win32/message_loop.h"
#include "win32_test_window.h"

namespace tamix::win32 {
namespace {

// Answers the open boxes as Esc would, after ms, from the box's own message loop.
struct LaterAnswer {
    explicit LaterAnswer(UINT ms) { timer = ::SetTimer(nullptr, 0, ms, &LaterAnswer::Fire); }
    ~LaterAnswer() { ::KillTimer(nullptr, timer); }
    static void CALLBACK Fire(HWND, UINT, UINT_PTR, DWORD) {
        if (Win32Dialogs::AnswerOpenBoxes() > 0) {
            ++answered;
        }
    }
    UINT_PTR timer = 0;
    static inline int answered = 0;
};

class Win32DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::HasDisplay()) {
            GTEST_SKIP() << "needs an X display for Wine (make test-windows starts Xvfb)";
        }
        LaterAnswer::answered = 0;
    }
    controls::Scheduler scheduler{[] { return base::MonotonicMs(); }};
    Win32Dialogs dialogs;
};

TEST_F(Win32DialogsTest, ABoxClosedWithoutAButtonGivesCancelOrTheDefault) {
    struct Case {
        platform::MsgButtons buttons;
        int defaultButton;
        platform::MsgAnswer answer;
    };
    const Case cases[] = {
        {platform::MsgButtons::Ok, 0, platform::MsgAnswer::Ok},
        {platform::MsgButtons::OkCancel, 0, platform::MsgAnswer::Cancel},
        {platform::MsgButtons::YesNo, 1, platform::MsgAnswer::No},
        {platform::MsgButtons::YesNoCancel, 0, platform::MsgAnswer::Cancel},
    };
    for (const Case& c : cases) {
        LaterAnswer answer(150);
        EXPECT_EQ(dialogs.MsgBox("Stop all to <b>Upgrade</b>?", platform::MsgIcon::Question, c.buttons,
                                 c.defaultButton, "Tamix Launcher"),
                  c.answer);
    }
    EXPECT_EQ(LaterAnswer::answered, 4);
}

TEST_F(Win32DialogsTest, TimersKeepTickingWhileABoxWaits) {
    int ticks = 0;
    controls::Timer& timer = scheduler.CreateTimer("tick", 20, true);
    const controls::Connection counting = timer.Tick.Connect([&] { ++ticks; });
    MessageLoop loop(
        scheduler, [] { return true; }, nullptr, nullptr);
    LaterAnswer answer(600);
    dialogs.MsgBox("Waiting", platform::MsgIcon::Information, platform::MsgButtons::Ok, 0, "");
    // About 30 ticks in 600 ms; Wine's timers are coarse.
    EXPECT_GE(ticks, 8);
}

// The file types the open dialog offers (its type list, cmb1), read when it is up.
std::vector<std::wstring> shownTypes;

void CALLBACK ReadTypes(HWND, UINT, UINT_PTR timer, DWORD) {
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM) {
            HWND types = ::GetDlgItem(window, 0x470);
            if (types && shownTypes.empty()) {
                const int count = static_cast<int>(::SendMessageW(types, CB_GETCOUNT, 0, 0));
                for (int i = 0; i < count; ++i) {
                    wchar_t text[256] = {};
                    ::SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                   reinterpret_cast<LPARAM>(text));
                    shownTypes.push_back(text);
                }
            }
            return TRUE;
        },
        0);
    if (!shownTypes.empty()) {
        ::KillTimer(nullptr, timer);
    }
}

TEST_F(Win32DialogsTest, TheFileDialogOpensWithTheFiltersAndCancelledGivesNothing) {
    shownTypes.clear();
    const UINT_PTR reader = ::SetTimer(nullptr, 0, 300, &ReadTypes);
    LaterAnswer answer(1500);
    EXPECT_EQ(dialogs.OpenFile("Select the new login server", "All files|*|Executables (*.exe)|*.exe",
                               "C:\\windows\\notepad.exe"),
              "");
    ::KillTimer(nullptr, reader);
    EXPECT_EQ(LaterAnswer::answered, 1) << "no dialog was open to cancel";
    EXPECT_EQ(shownTypes, (std::vector<std::wstring>{L"All files", L"Executables (*.exe)"}));
}

TEST(Win32FileFilter, PairsEndedByNulsAndAnAllFilesPatternOfWindows) {
    const std::wstring filter = Win32FileFilter("All files|*|Executables (*.exe)|*.exe");
    EXPECT_EQ(filter, std::wstring(L"All files\0*.*\0Executables (*.exe)\0*.exe\0\0", 41));
    EXPECT_EQ(Win32FileFilter(""), std::wstring(1, L'\0'));
}

}  // namespace
}  // namespace tamix::win32
