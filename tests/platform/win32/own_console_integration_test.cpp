// The console's own paths: output through WriteConsoleW, line input through ReadConsoleW, a real
// Ctrl-C. A test program run by ctest has no console, so the runner starts this program again in a
// new console of its own (hidden) for the tests below, which skip everywhere else.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "platform/win32/console_control.h"
#include "platform/win32/console_streams.h"
#include "platform/win32/system/wide_text.h"

namespace {

constexpr const wchar_t* kInConsole = L"TAMIX_TEST_IN_OWN_CONSOLE";

bool InOwnConsole() {
    return std::getenv("TAMIX_TEST_IN_OWN_CONSOLE") != nullptr;
}

HANDLE HandleOf(base::Waitable waitable) {
    return reinterpret_cast<HANDLE>(waitable.SystemHandle());
}

HANDLE OpenConsole(const wchar_t* name) {
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
}

TEST(OwnConsole, TheConsoleTestsRunInAConsoleOfTheirOwn) {
    if (InOwnConsole()) {
        GTEST_SKIP() << "the runner itself";
    }
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=InOwnConsole.*";
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, &inherit, 0));
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = write;
    startup.hStdError = write;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION child{};
    ::SetEnvironmentVariableW(kInConsole, L"1");
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE,
                                          nullptr, nullptr, &startup, &child);
    ::SetEnvironmentVariableW(kInConsole, nullptr);
    ::CloseHandle(write);
    ASSERT_TRUE(started) << ::GetLastError();
    std::string output;
    std::thread reader([&] {
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            output.append(buffer, n);
        }
    });
    const bool ended = ::WaitForSingleObject(child.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) {
        ::TerminateProcess(child.hProcess, 1);
        ::WaitForSingleObject(child.hProcess, 5000);
    }
    DWORD code = 1;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
    reader.join();
    ::CloseHandle(read);
    EXPECT_TRUE(ended);
    EXPECT_EQ(code, 0u) << output;
    EXPECT_NE(output.find("[       OK ] InOwnConsole.ARealCtrlCIsATermination"), std::string::npos) << output;
    // What this system's console could not show is named there.
    std::cout << output;
}

// Text arrives as the characters it was, a character cut between two writes included, and the
// colour sequences do not show as text.
TEST(InOwnConsole, OutputIsTheCharactersNotTheirBytes) {
    if (!InOwnConsole()) {
        GTEST_SKIP() << "runs in a console of its own (OwnConsole starts it)";
    }
    HANDLE console = OpenConsole(L"CONOUT$");
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (!::GetConsoleScreenBufferInfo(console, &before)) {
        ::CloseHandle(console);
        GTEST_SKIP() << "this console has no screen buffer (Wine's without a display): " << ::GetLastError();
    }
    {
        platform::Win32TerminalOutput out(console);
        EXPECT_EQ(out.Kind(), platform::StreamKind::Console);
        EXPECT_TRUE(out.IsTerminal());
        EXPECT_EQ(out.Write("\033[32mcaf\xc3").outcome, platform::TerminalWrite::Outcome::Taken);
        ::Sleep(50);
        EXPECT_EQ(out.Write("\xa9 \xe2\x82\xac\033[0m\n").outcome, platform::TerminalWrite::Outcome::Taken);
    }  // its end lets the writer finish
    wchar_t text[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(::ReadConsoleOutputCharacterW(console, text, 6, COORD{0, before.dwCursorPosition.Y}, &read));
    EXPECT_EQ(base::Narrow(std::wstring_view(text, read)), "caf\xc3\xa9 \xe2\x82\xac");
    ::CloseHandle(console);
}

// A line typed at the console comes as UTF-8 with LF; Ctrl-Z is the end of input.
TEST(InOwnConsole, TypedLinesComeAsUtf8AndCtrlZEndsTheInput) {
    if (!InOwnConsole()) {
        GTEST_SKIP() << "runs in a console of its own (OwnConsole starts it)";
    }
    HANDLE console = OpenConsole(L"CONIN$");
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    auto type = [console](const std::wstring& keys) {
        for (const wchar_t key : keys) {
            INPUT_RECORD records[2] = {};
            for (int i = 0; i < 2; ++i) {
                records[i].EventType = KEY_EVENT;
                records[i].Event.KeyEvent.bKeyDown = i == 0;
                records[i].Event.KeyEvent.wRepeatCount = 1;
                records[i].Event.KeyEvent.uChar.UnicodeChar = key;
                records[i].Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : 0;
            }
            DWORD wrote = 0;
            ::WriteConsoleInputW(console, records, 2, &wrote);
        }
    };
    DWORD mode = 0;
    if (!::GetConsoleMode(console, &mode)) {
        ::CloseHandle(console);
        GTEST_SKIP() << "this console has no input mode (Wine's without a display): " << ::GetLastError();
    }
    platform::Win32TerminalInput input(console);
    ASSERT_EQ(input.Kind(), platform::StreamKind::Console);
    type(L"status \u00e9\r");
    std::string bytes;
    for (int i = 0; i < 20 && bytes.find('\n') == std::string::npos; ++i) {
        ASSERT_EQ(::WaitForSingleObject(HandleOf(input.Waitable()), 5000), WAIT_OBJECT_0);
        input.ReadSome(bytes);
    }
    EXPECT_EQ(bytes, "status \xc3\xa9\n");
    type(L"\x1a\r");
    platform::TerminalRead last = platform::TerminalRead::Nothing;
    for (int i = 0; i < 20 && last != platform::TerminalRead::End; ++i) {
        ASSERT_EQ(::WaitForSingleObject(HandleOf(input.Waitable()), 5000), WAIT_OBJECT_0);
        last = input.ReadSome(bytes);
    }
    EXPECT_EQ(last, platform::TerminalRead::End);
}

// The real Ctrl-C of the process's console reaches the handler.
TEST(InOwnConsole, ARealCtrlCIsATermination) {
    if (!InOwnConsole()) {
        GTEST_SKIP() << "runs in a console of its own (OwnConsole starts it)";
    }
    platform::ConsoleControlSignals signals;
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    ASSERT_EQ(::WaitForSingleObject(HandleOf(signals.Waitable()), 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(signals.Drain().termination);
}

}  // namespace
