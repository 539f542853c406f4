#pragma once
// A Win32 window over a launcher of fakes, for the window's tests on the run's X display.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/controls.h"
#include "frontend/win32/main_window.h"
#include "frontend/win32/view_context.h"
#include "frontend/win32/win32_api.h"
#include "launcher/principal.h"
#include "platform/win32/system/wide_text.h"
#include "supervision/supervision.h"
#include "support/launcher_fixture.h"

namespace tamix::testing {

// Wine draws on the X display named by DISPLAY; without one (a run outside `make test-windows`)
// the window's tests skip.
inline bool HasDisplay() {
    wchar_t display[64] = {};
    return ::GetEnvironmentVariableW(L"DISPLAY", display, 64) > 0;
}

inline void InitWindowClasses() {
    INITCOMMONCONTROLSEX common{};
    common.dwSize = sizeof(common);
    common.dwICC = ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&common);
}

// Handles every message waiting, as the window's loop would.
template <class Window>
void PumpMessages(Window* window) {
    for (int round = 0; round < 3; ++round) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (window && window->PreTranslate(message)) {
                continue;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

class Win32WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HasDisplay()) {
            GTEST_SKIP() << "needs an X display for Wine (make test-windows starts Xvfb)";
        }
        InitWindowClasses();
        // The servers of the root, as the "*.exe" listing finds them.
        for (const char* server : {"login-server.exe", "char-server.exe", "map-server.exe"}) {
            fx.AddExecutable(server);
        }
        BeforeLoad();
        fx.Load();
        context.ending = [this] { return fx.principal().ExitRequested(); };
        context.stateWord = [this](int i) { return fx.principal().supervision().Watcher(i).StatusText(); };
        context.onStateChange = [this](int i, std::function<void()> changed) {
            return fx.principal().supervision().Watcher(i).StateChanged.Connect(std::move(changed));
        };
        window = std::make_unique<win32::MainWindow>(fx.principal().Form(), context);
        window->Start();
        Pump();
    }
    void TearDown() override {
        window.reset();
        Pump();
    }
    virtual void BeforeLoad() {}

    template <class T>
    T& Get(std::string_view name, int index = -1) {
        return fx.Get<T>(name, index);
    }

    void Pump() { PumpMessages(window.get()); }

    void SelectTab(int tab) {
        Get<controls::TabStrip>("SSTab1").Tab(tab);
        Pump();
    }

    std::string TabText(int index) const {
        wchar_t text[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 255;
        ::SendMessageW(window->Tabs(), TCM_GETITEMW, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(&item));
        return base::Narrow(text);
    }

    std::string ToolTipOf(const std::string& name) const {
        HWND control = window->ControlOf(name);
        // The tool tip control is the window's only popup of that class.
        HWND tooltip = nullptr;
        struct Find {
            HWND owner;
            HWND found;
        } find{window->Hwnd(), nullptr};
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND w, LPARAM data) {
                auto* f = reinterpret_cast<Find*>(data);
                wchar_t className[64] = {};
                ::GetClassNameW(w, className, 64);
                if (std::wstring(className) == TOOLTIPS_CLASSW && ::GetWindow(w, GW_OWNER) == f->owner) {
                    f->found = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&find));
        tooltip = find.found;
        if (!tooltip) {
            return "(no tool tip control)";
        }
        wchar_t text[1024] = {};
        TOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.hwnd = ::GetParent(control);
        info.uId = reinterpret_cast<UINT_PTR>(control);
        info.lpszText = text;
        ::SendMessageW(tooltip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&info));
        return base::Narrow(text);
    }

    std::string StatusText(int part) const {
        const auto length =
            LOWORD(::SendMessageW(window->StatusBar(), SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0));
        std::wstring text(length + 1u, L'\0');
        ::SendMessageW(window->StatusBar(), SB_GETTEXTW, static_cast<WPARAM>(part),
                       reinterpret_cast<LPARAM>(text.data()));
        text.resize(length);
        return base::Narrow(text);
    }

    // The colour of the RichEdit's text where `words` start.
    static COLORREF ColourAt(HWND edit, const std::string& words) {
        const std::wstring all = base::Widen(win32::WindowText(edit));
        // The RichEdit's own text has lone CRs where the window text has CR LF: count without LFs.
        std::wstring own;
        for (wchar_t c : all) {
            if (c != L'\n') {
                own += c;
            }
        }
        const size_t at = own.find(base::Widen(words));
        if (at == std::wstring::npos) {
            ADD_FAILURE() << "no \"" << words << "\" in the log";
            return CLR_INVALID;
        }
        ::SendMessageW(edit, EM_SETSEL, at, static_cast<LPARAM>(at + words.size()));
        CHARFORMAT2W format{};
        format.cbSize = sizeof(format);
        ::SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        return format.crTextColor;
    }

    LauncherFixture fx;
    win32::ViewContext context;
    std::unique_ptr<win32::MainWindow> window;
};

}  // namespace tamix::testing
