// tamix-launcher.exe as a window in a root of Windows stand-ins, driven from outside by window
// messages as an operator's clicks arrive.
#include "platform/win32/stand_in_root.h"
// After the stand-in helpers: they bring winsock2.h in their order.
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "frontend/win32/control_view.h"
#include "frontend/win32/win32_api.h"
#include "platform/win32/system/wide_text.h"
#include "win32_test_window.h"

namespace tamix::win32 {
namespace {

using win32test::Clock;
using win32test::Connects;
using win32test::FreePort;

// Waits up to ms for what() to hold, looking every step ms.
template <class F>
bool Within(int ms, F what, int step = 100) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (what()) {
            return true;
        }
        ::Sleep(static_cast<DWORD>(step));
    }
    return what();
}

// The launcher's main window, once the process shows one.
HWND MainWindowOf(DWORD pid) {
    struct Find {
        DWORD pid;
        HWND found;
    } find{pid, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) {
            auto* f = reinterpret_cast<Find*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (owner == f->pid && std::wstring(name) == L"TamixLauncherWindow" &&
                ::IsWindowVisible(window)) {
                f->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// The button showing caption (its mnemonic aside), in any page of the window.
HWND ButtonOf(HWND main, const std::string& caption) {
    struct Find {
        std::string caption;
        HWND found;
    } find{caption, nullptr};
    ::EnumChildWindows(
        main,
        [](HWND child, LPARAM data) {
            auto* f = reinterpret_cast<Find*>(data);
            wchar_t name[64] = {};
            ::GetClassNameW(child, name, 64);
            if (_wcsicmp(name, L"Button") == 0 && WithoutMnemonic(WindowText(child)) == f->caption) {
                f->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// Ends whatever still runs from the root (servers the launcher left, when a check failed).
void EndProcessesIn(const std::filesystem::path& root) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    const std::wstring folder = root.wstring();
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        HANDLE process = ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE,
                                       FALSE, entry.th32ProcessID);
        if (!process) {
            continue;
        }
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (::QueryFullProcessImageNameW(process, 0, path, &size) &&
            _wcsnicmp(path, folder.c_str(), folder.size()) == 0) {
            ::TerminateProcess(process, 1);
            ::WaitForSingleObject(process, 5000);
        }
        ::CloseHandle(process);
    }
    ::CloseHandle(snapshot);
}

class WindowLauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::HasDisplay()) {
            GTEST_SKIP() << "needs an X display for Wine (make test-windows starts Xvfb)";
        }
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        ports = {FreePort(), FreePort(), FreePort()};
        root.Write("conf/login_athena.conf", "login_port: " + std::to_string(ports[0]) + "\r\n");
        root.Write("conf/char_athena.conf",
                   "login_ip: 127.0.0.1\r\nlogin_port: " + std::to_string(ports[0]) +
                       "\r\nchar_ip: 127.0.0.1\r\nchar_port: " + std::to_string(ports[1]) +
                       "\r\nserver_name: WindowTrial\r\n");
        root.Write("conf/map_athena.conf",
                   "map_ip: 127.0.0.1\r\nmap_port: " + std::to_string(ports[2]) + "\r\n");
        for (const char* server : {"login-server.exe", "char-server.exe", "map-server.exe"}) {
            root.Server(server);
        }
        launcher = root.Path() / "tamix-launcher.exe";
        std::filesystem::copy_file(win32test::BuiltProgram(TAMIX_LAUNCHER_BIN), launcher,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override {
        if (process.hProcess) {
            ::TerminateProcess(process.hProcess, 1);
            ::WaitForSingleObject(process.hProcess, 5000);
            ::CloseHandle(process.hProcess);
            ::CloseHandle(process.hThread);
        }
        EndProcessesIn(root.Path());
        ::WSACleanup();
    }

    void Start() {
        std::wstring command = L"\"" + launcher.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        ASSERT_TRUE(::CreateProcessW(launcher.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     root.Path().c_str(), &startup, &process));
    }
    bool AllListen() {
        for (uint16_t port : ports) {
            if (!Connects(port)) {
                return false;
            }
        }
        return true;
    }

    win32test::StandInRoot root;
    std::vector<uint16_t> ports;
    std::filesystem::path launcher;
    PROCESS_INFORMATION process{};
};

TEST_F(WindowLauncherTest, StartAllStartsTheStandInsAndTheWindowClosesOnceTheyStopped) {
    Start();
    HWND main = nullptr;
    ASSERT_TRUE(Within(30000, [&] { return (main = MainWindowOf(process.dwProcessId)) != nullptr; }))
        << "no window";
    EXPECT_EQ(WindowText(main), "[WindowTrial] - Tamix Launcher");
    HWND startAll = ButtonOf(main, "Start All");
    ASSERT_NE(startAll, nullptr);
    // Alt and the tab's letter brings the Configuration tab up, as the operator's keys would.
    ::PostMessageW(main, WM_SYSCHAR, 'c', 0);
    ASSERT_TRUE(Within(5000, [&] { return ::IsWindowVisible(startAll) != FALSE; }));
    ::SendMessageW(startAll, BM_CLICK, 0, 0);
    // Each server looked at twice a second at most: the real ones ban a flood of connections.
    EXPECT_TRUE(Within(
        20000, [&] { return AllListen(); }, 500))
        << "the stand-ins do not listen";
    HWND login = ButtonOf(main, "Stop");
    EXPECT_NE(login, nullptr) << "the servers' buttons say Stop";
    ::SendMessageW(ButtonOf(main, "Stop All"), BM_CLICK, 0, 0);
    EXPECT_TRUE(Within(
        20000,
        [&] {
            for (uint16_t port : ports) {
                if (Connects(port)) {
                    return false;
                }
            }
            return true;
        },
        500))
        << "the stand-ins still listen";
    // Closed with nothing held: the launcher ends by itself, with 0.
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    DWORD code = 1;
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0) << "the launcher did not end";
    ::GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace tamix::win32
