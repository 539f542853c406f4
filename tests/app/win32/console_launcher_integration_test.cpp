// tamix-launcher.exe in console mode, end to end: a temporary root of Windows stand-in servers (CR LF
// conf files), its settings in the registry, `ctl` over the named pipe, Ctrl-C to the launcher's own
// console. Every process started here is ended by its handle.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <tlhelp32.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/stand_in_root.h"
#include "platform/win32/system/wide_text.h"

#if defined(TAMIX_LAUNCHER_BIN) && defined(TAMIX_STANDIN_BIN)

namespace {

using win32test::BuiltProgram;
using win32test::Clock;
using win32test::WaitUntil;
namespace fs = std::filesystem;

constexpr int kStartMs = 30000;

size_t CountOf(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One program run with its standard handles on pipes of the test's, in a console of its own (hidden)
// when asked, so Ctrl-C can reach it alone.
class Program {
  public:
    Program(const fs::path& exe, const std::vector<std::string>& args, const fs::path& folder,
            bool ownConsole) {
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        HANDLE inRead = nullptr, outWrite = nullptr, errWrite = nullptr;
        ::CreatePipe(&inRead, &in_, &inherit, 0);
        ::CreatePipe(&out_, &outWrite, &inherit, 0);
        ::CreatePipe(&err_, &errWrite, &inherit, 0);
        for (HANDLE ours : {in_, out_, err_}) {
            ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
        }
        std::wstring command = L"\"" + exe.wstring() + L"\"";
        for (const std::string& arg : args) {
            command += L" \"" + base::Widen(arg) + L"\"";
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        startup.hStdInput = inRead;
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
        PROCESS_INFORMATION started{};
        if (::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE,
                             ownConsole ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW, nullptr, folder.c_str(),
                             &startup, &started)) {
            process_ = started.hProcess;
            pid_ = started.dwProcessId;
            ::CloseHandle(started.hThread);
        }
        for (HANDLE theirs : {inRead, outWrite, errWrite}) {
            ::CloseHandle(theirs);
        }
        readers_.emplace_back([this] { Collect(out_, outText_); });
        readers_.emplace_back([this] { Collect(err_, errText_); });
    }
    ~Program() {
        if (process_ != nullptr) {
            ::TerminateProcess(process_, 1);
            ::WaitForSingleObject(process_, win32test::kWaitMs);
        }
        CloseStdin();
        for (std::thread& reader : readers_) {
            reader.join();
        }
        ::CloseHandle(out_);
        ::CloseHandle(err_);
        if (process_ != nullptr) {
            ::CloseHandle(process_);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return process_ != nullptr; }
    uint32_t Pid() const { return pid_; }
    void Write(const std::string& text) {
        DWORD wrote = 0;
        ::WriteFile(in_, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    }
    void CloseStdin() {
        if (in_ != nullptr) {
            ::CloseHandle(in_);
            in_ = nullptr;
        }
    }
    // The exit code once it ended within ms.
    std::optional<DWORD> Wait(int ms) {
        if (process_ == nullptr || ::WaitForSingleObject(process_, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process_, &code);
        // What it wrote last is read by now.
        WaitUntil([this] { return readersDone_ == 2; }, 2000);
        return code;
    }
    void Kill() {
        ::TerminateProcess(process_, 9);
        ::WaitForSingleObject(process_, win32test::kWaitMs);
    }
    std::string Out() {
        std::lock_guard<std::mutex> lock(mutex_);
        return outText_;
    }
    std::string Err() {
        std::lock_guard<std::mutex> lock(mutex_);
        return errText_;
    }
    bool WaitForCount(const std::string& needle, size_t count, int ms) {
        return WaitUntil([&] { return CountOf(Out(), needle) >= count; }, ms);
    }

  private:
    void Collect(HANDLE pipe, std::string& text) {
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            text.append(buffer, n);
        }
        ++readersDone_;
    }

    HANDLE process_ = nullptr;
    uint32_t pid_ = 0;
    HANDLE in_ = nullptr, out_ = nullptr, err_ = nullptr;
    std::mutex mutex_;
    std::string outText_, errText_;
    std::atomic<int> readersDone_{0};
    std::vector<std::thread> readers_;
};

// A root of stand-ins for the three servers and the launcher copied in, its settings under a key of
// its own in the registry, removed when it goes.
class LauncherRoot {
  public:
    LauncherRoot() {
        win32test::StartWinsock();
        for (const char* name : {"login-server.exe", "char-server.exe", "map-server.exe"}) {
            root_.Server(name);
        }
        fs::copy_file(BuiltProgram(TAMIX_LAUNCHER_BIN), Launcher());
        ports_ = {win32test::FreePort(), win32test::FreePort(), win32test::FreePort()};
        const std::string login = std::to_string(ports_[0]);
        // As the servers' Windows builds ship them: CR LF, comments.
        root_.Write("conf\\login_athena.conf", "// Login server\r\nlogin_port: " + login + "\r\n");
        root_.Write("conf\\char_athena.conf",
                    "// Char server\r\nlogin_ip: 127.0.0.1\r\nlogin_port: " + login +
                        "\r\nchar_ip: 127.0.0.1\r\nchar_port: " + std::to_string(ports_[1]) +
                        "\r\nserver_name: Windows\r\n");
        root_.Write("conf\\map_athena.conf",
                    "// Map server\r\nmap_ip: 127.0.0.1\r\nmap_port: " + std::to_string(ports_[2]) + "\r\n");
        Program keyOf(Launcher(), {"--settings-key"}, Root(), false);
        EXPECT_EQ(keyOf.Wait(win32test::kWaitMs), std::optional<DWORD>(0));
        key_ = keyOf.Out();
        while (!key_.empty() && (key_.back() == '\n' || key_.back() == '\r')) {
            key_.pop_back();
        }
        EXPECT_EQ(key_.size(), 32u) << key_;
    }
    ~LauncherRoot() {
        if (!key_.empty()) {
            ::RegDeleteTreeW(HKEY_CURRENT_USER, base::Widen(KeyPath()).c_str());
        }
    }

    const fs::path& Root() const { return root_.Path(); }
    fs::path Launcher() const { return Root() / "tamix-launcher.exe"; }
    uint16_t Port(int i) const { return ports_[static_cast<size_t>(i)]; }
    std::string KeyPath() const { return "Software\\Tamix\\Servers\\" + key_; }
    void Track(uint32_t pid) { root_.Track(pid); }

    void Preset(const std::map<std::string, std::string>& values) const {
        for (const auto& [name, value] : values) {
            const std::wstring data = base::Widen(value);
            ::RegSetKeyValueW(HKEY_CURRENT_USER, base::Widen(KeyPath()).c_str(), base::Widen(name).c_str(),
                              REG_SZ, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        }
    }
    std::optional<std::string> Setting(const std::string& name) const {
        wchar_t data[512];
        DWORD size = sizeof data;
        if (::RegGetValueW(HKEY_CURRENT_USER, base::Widen(KeyPath()).c_str(), base::Widen(name).c_str(),
                           RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return base::Narrow(data);
    }

    std::unique_ptr<Program> Start() const {
        return std::make_unique<Program>(Launcher(), std::vector<std::string>{"--console"}, Root(), true);
    }
    // `tamix-launcher.exe ctl ...` run in the root: its exit code and output.
    std::pair<std::optional<DWORD>, std::string> Ctl(const std::vector<std::string>& words) const {
        std::vector<std::string> args{"ctl"};
        args.insert(args.end(), words.begin(), words.end());
        Program ctl(Launcher(), args, Root(), false);
        const std::optional<DWORD> code = ctl.Wait(win32test::kWaitMs);
        return {code, ctl.Out() + ctl.Err()};
    }
    // The pids `ctl status` reports, by component ("Login", "Char", "Map").
    std::map<std::string, uint32_t> StatusPids() const {
        std::map<std::string, uint32_t> pids;
        const std::string out = Ctl({"status"}).second;
        const std::regex line("(Login|Char|Map): ([A-Za-z ]+), pid ([0-9]+)");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
             ++it) {
            pids[(*it)[1]] = static_cast<uint32_t>(std::stoul((*it)[3]));
        }
        return pids;
    }

  private:
    win32test::StandInRoot root_;
    std::array<uint16_t, 3> ports_{};
    std::string key_;
};

bool AllListening(Program& launcher, size_t times = 1) {
    return launcher.WaitForCount("Listening Login Server", times, kStartMs) &&
           launcher.WaitForCount("Listening Char Server", times, kStartMs) &&
           launcher.WaitForCount("Listening Map Server", times, kStartMs);
}

bool Ended(uint32_t pid, int ms) {
    return win32test::EndedWithin(pid, ms);
}

TEST(ConsoleLauncher, StartsRestartsAKilledAndAFrozenOneAnswersCtlAndStopsThemOnCtrlC) {
    LauncherRoot root;
    // The freeze kill on for the char server, after 5 s of silence, probed every second.
    root.Preset({{"CharAutoKillEnabled", "1"}, {"CharTimeout", "5"}, {"CharChkInterval", "1000"}});
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->Started());
    ASSERT_TRUE(launcher->WaitForCount("Launcher Ready!", 1, kStartMs)) << launcher->Out() << launcher->Err();
    launcher->Write("start all\n");
    ASSERT_TRUE(AllListening(*launcher)) << launcher->Out();

    std::map<std::string, uint32_t> pids = root.StatusPids();
    ASSERT_EQ(pids.size(), 3u) << root.Ctl({"status"}).second;
    for (const auto& [name, pid] : pids) {
        ASSERT_NE(pid, 0u) << name;
        root.Track(pid);
    }
    const auto status = root.Ctl({"status"});
    EXPECT_EQ(status.first, std::optional<DWORD>(0));
    EXPECT_NE(status.second.find("Login: Running, pid " + std::to_string(pids["Login"])), std::string::npos)
        << status.second;

    // Killed: seen through its process handle and started again at once.
    const HANDLE login = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pids["Login"]);
    ASSERT_NE(login, nullptr);
    const auto killed = Clock::now();
    ::TerminateProcess(login, 9);
    ::CloseHandle(login);
    ASSERT_TRUE(launcher->WaitForCount("Login Server crashed, restarting...", 1, 5000)) << launcher->Out();
    ASSERT_TRUE(launcher->WaitForCount("Login Server Started!", 2, 5000)) << launcher->Out();
    const int64_t restartMs = MsSince(killed);
    EXPECT_LT(restartMs, 1000) << "restarted " << restartMs << " ms after the kill";
    std::cout << "[ measured ] killed server started again after " << restartMs << " ms\n";
    ASSERT_TRUE(launcher->WaitForCount("Listening Login Server", 2, kStartMs)) << launcher->Out();

    // Frozen (its listener closed): killed once silent for the timeout, and started again.
    const std::wstring freezeName = L"Local\\tamix-stand-in-freeze-" + std::to_wstring(pids["Char"]);
    const HANDLE freeze = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, freezeName.c_str());
    ASSERT_NE(freeze, nullptr);
    const auto frozen = Clock::now();
    ::SetEvent(freeze);
    ::CloseHandle(freeze);
    ASSERT_TRUE(launcher->WaitForCount("Char server freeze!... waiting...", 1, 5000)) << launcher->Out();
    ASSERT_TRUE(launcher->WaitForCount("Shuting down Char...", 1, 15000)) << launcher->Out();
    const int64_t shutMs = MsSince(frozen);
    ASSERT_TRUE(launcher->WaitForCount("Char Server Started [", 2, 15000)) << launcher->Out();
    const int64_t frozenRestartMs = MsSince(frozen);
    EXPECT_TRUE(Ended(pids["Char"], 1000)) << "the frozen server was killed";
    // Not before the timeout of 5 s; within it, a probe round, the grace of 2 s and a second.
    EXPECT_GE(shutMs, 5000);
    EXPECT_LT(frozenRestartMs, 5000 + 1000 + 2000 + 1000) << launcher->Out();
    std::cout << "[ measured ] frozen server shut down after " << shutMs << " ms, started again after "
              << frozenRestartMs << " ms (timeout 5 s)\n";
    ASSERT_TRUE(launcher->WaitForCount("Listening Char Server", 2, kStartMs)) << launcher->Out();
    pids = root.StatusPids();
    for (const auto& [name, pid] : pids) {
        root.Track(pid);
    }

    // Ctrl-C to the launcher's own console: the servers are stopped (they save on it) and it ends.
    Program ctrlC(root.Launcher(), {"--send-ctrl-c", std::to_string(launcher->Pid())}, root.Root(), false);
    const auto interrupted = Clock::now();
    ASSERT_EQ(ctrlC.Wait(win32test::kWaitMs), std::optional<DWORD>(0)) << ctrlC.Err();
    ASSERT_EQ(launcher->Wait(30000), std::optional<DWORD>(0)) << launcher->Out() << launcher->Err();
    std::cout << "[ measured ] Ctrl-C to the launcher: servers stopped and launcher ended after "
              << MsSince(interrupted) << " ms\n";
    for (const char* stopped : {"Login Server Stopped!", "Char Server Stopped!", "Map Server Stopped!"}) {
        EXPECT_NE(launcher->Out().find(stopped), std::string::npos) << launcher->Out();
    }
    for (const auto& [name, pid] : pids) {
        EXPECT_TRUE(Ended(pid, 1000)) << name;
    }
    for (const char* save : {"login-server.sav", "char-server.sav", "map-server.sav"}) {
        EXPECT_TRUE(fs::exists(root.Root() / "save" / save)) << save << ": saved on Ctrl-C, not killed";
    }
    // Its settings stayed in the registry: the preset ones and those the close saved.
    EXPECT_EQ(root.Setting("CharTimeout"), std::optional<std::string>("5"));
    EXPECT_EQ(root.Setting("LoginTimeout"), std::optional<std::string>("20"));
    EXPECT_EQ(root.Ctl({"status"}).first, std::optional<DWORD>(2)) << "no launcher there any more";
}

// A launcher that ended without stopping its servers: the next one takes them over, still running.
TEST(ConsoleLauncher, TakesOverRunningServersAtTheNextStart) {
    LauncherRoot root;
    // Each started with the launcher: found running, it is taken over instead.
    root.Preset({{"LoginAutoStart", "1"}, {"CharAutoStart", "1"}, {"MapAutoStart", "1"}});
    std::map<std::string, uint32_t> pids;
    {
        auto first = root.Start();
        ASSERT_TRUE(AllListening(*first)) << first->Out() << first->Err();
        pids = root.StatusPids();
        ASSERT_EQ(pids.size(), 3u);
        for (const auto& [name, pid] : pids) {
            root.Track(pid);
        }
        first->Kill();
    }
    for (const auto& [name, pid] : pids) {
        EXPECT_FALSE(Ended(pid, 0)) << name << " runs on without its launcher";
    }
    auto second = root.Start();
    ASSERT_TRUE(second->WaitForCount("Launcher Ready!", 1, kStartMs)) << second->Err();
    for (const char* exe :
         {"[login-server.exe] was found in memory!", "[char-server.exe] was found in memory!",
          "[map-server.exe] was found in memory!"}) {
        EXPECT_TRUE(second->WaitForCount(exe, 1, kStartMs)) << second->Out();
    }
    ASSERT_TRUE(AllListening(*second)) << second->Out();
    EXPECT_EQ(root.StatusPids(), pids) << root.Ctl({"status"}).second;
    EXPECT_EQ(CountOf(second->Out(), "Server Started"), 0u) << "none started anew: " << second->Out();

    second->Write("stop all\nclose\n");
    ASSERT_EQ(second->Wait(30000), std::optional<DWORD>(0)) << second->Out() << second->Err();
    for (const auto& [name, pid] : pids) {
        EXPECT_TRUE(Ended(pid, 1000)) << name;
    }
}

// Hung (every thread suspended, its listener still open): Windows cannot tell an accepted connection
// from one its backlog holds, so each probe counts as an answer until the backlog of 5 is full; then
// the probes go unanswered and the freeze runs its course.
TEST(ConsoleLauncher, AHungServerIsKilledOnceItsBacklogIsFull) {
    LauncherRoot root;
    root.Preset({{"MapAutoKillEnabled", "1"}, {"MapTimeout", "5"}, {"MapChkInterval", "1000"}});
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForCount("Launcher Ready!", 1, kStartMs)) << launcher->Err();
    launcher->Write("start map\n");
    ASSERT_TRUE(launcher->WaitForCount("Listening Map Server", 1, kStartMs)) << launcher->Out();
    const uint32_t pid = root.StatusPids()["Map"];
    ASSERT_NE(pid, 0u);
    root.Track(pid);
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    THREADENTRY32 thread{};
    thread.dwSize = sizeof(thread);
    int suspended = 0;
    for (BOOL more = ::Thread32First(snapshot, &thread); more; more = ::Thread32Next(snapshot, &thread)) {
        if (thread.th32OwnerProcessID != pid) {
            continue;
        }
        if (const HANDLE handle = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread.th32ThreadID)) {
            suspended += ::SuspendThread(handle) != static_cast<DWORD>(-1) ? 1 : 0;
            ::CloseHandle(handle);
        }
    }
    ::CloseHandle(snapshot);
    ASSERT_GT(suspended, 0);
    const auto hung = Clock::now();
    ASSERT_TRUE(launcher->WaitForCount("Shuting down Map...", 1, 40000)) << launcher->Out();
    const int64_t shutMs = MsSince(hung);
    ASSERT_TRUE(launcher->WaitForCount("Map Server Started [", 2, 15000)) << launcher->Out();
    EXPECT_TRUE(Ended(pid, 1000)) << "the hung server was killed";
    std::cout << "[ measured ] hung server shut down after " << shutMs << " ms, started again after "
              << MsSince(hung) << " ms (timeout 5 s, probes every second, backlog 5)\n";
    // The timeout, a probe round per place in the backlog, and a few seconds.
    EXPECT_LT(shutMs, 5000 + 6 * 1000 + 5000) << launcher->Out();
    launcher->Write("stop all\nclose\n");
    EXPECT_EQ(launcher->Wait(30000), std::optional<DWORD>(0)) << launcher->Out() << launcher->Err();
}

}  // namespace

#endif
