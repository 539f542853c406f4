// The control channel on real named pipes, with a scripted handler standing in for the launcher's
// commands.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "control/control_paths.h"
#include "control/control_protocol.h"
#include "control/control_server.h"
#include "control/ctl_client.h"
#include "control/win32/pipe_security.h"
#include "platform/win32/system/wide_text.h"

namespace {

namespace fs = std::filesystem;

// Pipe names are one namespace for the whole system: keys of this process's own, so the tests run
// side by side.
std::string KeyOfThisProcess(const char* tail) {
    char pid[9];
    std::snprintf(pid, sizeof pid, "%08lx", ::GetCurrentProcessId());
    return pid + std::string(tail);
}
const std::string kKey = KeyOfThisProcess("89abcdef0123456789abcdef");
const std::string kOtherKey = KeyOfThisProcess("76543210fedcba9876543210");

std::wstring WideName(const std::string& key) {
    return base::Widen(control::PipeName(key));
}

// A client that speaks the wire protocol by hand, to do what `ctl` never does.
class RawClient {
  public:
    explicit RawClient(const std::string& key) {
        pipe_ = ::CreateFileW(WideName(key).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
        event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~RawClient() {
        Close();
        ::CloseHandle(event_);
    }
    bool Connected() const { return pipe_ != INVALID_HANDLE_VALUE; }
    HANDLE Pipe() const { return pipe_; }
    void Send(const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            DWORD done = 0;
            ASSERT_TRUE(Transfer(true, const_cast<char*>(data.data()) + sent,
                                 static_cast<DWORD>(data.size() - sent), done, 5000))
                << ::GetLastError();
            sent += done;
        }
    }
    // The next answer; status -1 when none came within the timeout or the pipe ended.
    control::Answer Read(DWORD timeoutMs = 5000) {
        control::Answer answer{"", -1};
        while (true) {
            control::Answer parsed;
            const std::size_t used = control::ParseAnswer(buffer_, parsed);
            if (used == std::string::npos) {
                return answer;
            }
            if (used > 0) {
                buffer_.erase(0, used);
                return parsed;
            }
            char chunk[4096];
            DWORD done = 0;
            if (!Transfer(false, chunk, sizeof chunk, done, timeoutMs) || done == 0) {
                return answer;
            }
            buffer_.append(chunk, done);
        }
    }
    void Close() {
        if (pipe_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(pipe_);
            pipe_ = INVALID_HANDLE_VALUE;
        }
    }

  private:
    bool Transfer(bool write, char* data, DWORD size, DWORD& done, DWORD timeoutMs) {
        OVERLAPPED operation{};
        operation.hEvent = event_;
        ::ResetEvent(event_);
        const BOOL started = write ? ::WriteFile(pipe_, data, size, nullptr, &operation)
                                   : ::ReadFile(pipe_, data, size, nullptr, &operation);
        if (!started && ::GetLastError() != ERROR_IO_PENDING) {
            return false;
        }
        if (::WaitForSingleObject(event_, timeoutMs) != WAIT_OBJECT_0) {
            ::CancelIoEx(pipe_, &operation);
            ::GetOverlappedResult(pipe_, &operation, &done, TRUE);
            return false;
        }
        return ::GetOverlappedResult(pipe_, &operation, &done, TRUE) != FALSE;
    }

    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    HANDLE event_ = nullptr;
    std::string buffer_;
};

struct CtlResult {
    int status = -1;
    std::string out;
    std::string err;
};

void ServeFor(control::ControlServer& server, int rounds, const std::function<bool()>& until) {
    for (int round = 0; round < rounds && !until(); ++round) {
        ::WaitForSingleObject(reinterpret_cast<HANDLE>(server.Waitable().SystemHandle()), 20);
        server.Service();
    }
}

class PipeChannel : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
        root_ = (fs::path(temp) / ("tamix-pipe-" + std::to_string(::GetCurrentProcessId()))).string();
        fs::create_directories(root_);
    }

    void TearDown() override {
        StopServing();
        server_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The launcher's side: a handler with a few scripted commands, serviced on its own thread as
    // the launcher's loop would.
    void Serve(const std::string& key = kKey) {
        server_ = std::make_unique<control::ControlServer>([this](const std::string& line) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
            }
            if (line == "status") {
                return control::Answer{
                    "Login: Running, pid 41, priority Norm\nMap: Stopped, pid 0, priority -\n", 0};
            }
            if (line == "status --json") {
                return control::Answer{"{\"servers\":[]}", 0};
            }
            if (line == "start nope") {
                return control::Answer{"usage: start login|char|map|all\n", 1};
            }
            if (line == "get SName") {
                return control::Answer{"\033]0;owned\007Tamix\033[2J\n", 0};
            }
            if (line == "show Map") {
                return control::Answer{"map: no such\033[2J\r\n", 1};
            }
            if (line == "throw") {
                throw std::runtime_error("boom");
            }
            return control::Answer{"unknown command '" + line + "'\n", 1};
        });
        std::string error;
        ASSERT_TRUE(server_->Listen(key, error)) << error;
        running_ = true;
        loop_ = std::thread([this] {
            while (running_) {
                ::WaitForSingleObject(reinterpret_cast<HANDLE>(server_->Waitable().SystemHandle()), 20);
                server_->Service();
            }
        });
    }

    void StopServing() {
        running_ = false;
        if (loop_.joinable()) {
            loop_.join();
        }
    }

    CtlResult Ctl(const std::vector<std::string>& words, const std::string& target = kKey,
                  bool terminal = false) {
        std::ostringstream out;
        std::ostringstream err;
        control::CtlOptions options;
        options.outIsTerminal = terminal;
        options.errIsTerminal = terminal;
        options.timeoutMs = 5000;
        options.keyOfRoot = [this](const std::string& root) {
            return root == control::ServerRootOf(root_) ? kKey : kOtherKey;
        };
        CtlResult result;
        result.status = control::RunCtl(target, words, out, err, options);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    std::string root_;
    std::unique_ptr<control::ControlServer> server_;
    std::thread loop_;
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(PipeChannel, AnswersEachCommandWithItsExitStatus) {
    Serve();
    std::string upper = kKey;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(server_->SocketPath(), "\\\\.\\pipe\\tamix-launcher-" + upper);
    struct Case {
        std::vector<std::string> words;
        std::string target;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"status"}, kKey, 0, "Login: Running, pid 41, priority Norm\nMap: Stopped, pid 0, priority -\n", ""},
        // A root folder reaches the launcher by the key derived from it, given with or without "\".
        {{"status", "--json"}, root_, 0, "{\"servers\":[]}\n", ""},
        {{"status"},
         root_ + "\\",
         0,
         "Login: Running, pid 41, priority Norm\nMap: Stopped, pid 0, priority -\n",
         ""},
        {{"start", "nope"}, kKey, 1, "", "usage: start login|char|map|all\n"},
        {{"throw"}, kKey, 1, "", "refused: the command failed: boom\n"},
    };
    for (const Case& c : cases) {
        const CtlResult result = Ctl(c.words, c.target);
        EXPECT_EQ(result.status, c.status) << c.words[0] << " " << result.err;
        EXPECT_EQ(result.out, c.out) << c.words[0];
        EXPECT_EQ(result.err, c.err) << c.words[0];
    }
    // The key as the launcher derives it (upper case) or as typed.
    EXPECT_EQ(Ctl({"status"}, upper).status, 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"status", "status --json", "status", "start nope", "throw",
                                                 "status"}));

    // Refused before anything is sent.
    EXPECT_EQ(Ctl({}).status, 1);
    EXPECT_EQ(Ctl({"set", "TTO(2) 60\nstop all"}).status, 1);
    EXPECT_EQ(Lines().size(), 6u);
}

TEST_F(PipeChannel, ATerminalGetsNoRawControlCharacters) {
    Serve();
    struct Case {
        std::vector<std::string> words;
        bool terminal;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"get", "SName"}, true, 0, "^[]0;owned^GTamix^[[2J\n", ""},
        {{"get", "SName"}, false, 0, "\033]0;owned\007Tamix\033[2J\n", ""},
        {{"show", "Map"}, true, 1, "", "map: no such^[[2J^M\n"},
        {{"show", "Map"}, false, 1, "", "map: no such\033[2J\r\n"},
    };
    for (const Case& c : cases) {
        const CtlResult result = Ctl(c.words, kKey, c.terminal);
        const std::string name = c.words[0] + (c.terminal ? " to a terminal" : " to a pipe");
        EXPECT_EQ(result.status, c.status) << name;
        EXPECT_EQ(result.out, c.out) << name;
        EXPECT_EQ(result.err, c.err) << name;
    }
}

TEST_F(PipeChannel, NoLauncherThereGivesTwo) {
    CtlResult result = Ctl({"status"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("no launcher runs for " + std::string(kKey)), std::string::npos) << result.err;

    Serve();
    EXPECT_EQ(Ctl({"status"}, kOtherKey).status, 2);
    EXPECT_EQ(Ctl({"status"}, root_ + "\\no-such-root").status, 2);
    StopServing();
    server_->Close();
    EXPECT_FALSE(server_->Listening());
    EXPECT_EQ(Ctl({"status"}).status, 2);
    EXPECT_TRUE(Lines().empty());
}

// Owned by this user, open to it, SYSTEM and the administrators only, network logons denied.
TEST_F(PipeChannel, ThePipeIsPrivate) {
    Serve();
    RawClient client(kKey);
    ASSERT_TRUE(client.Connected());
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(client.Pipe(), SE_KERNEL_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    wchar_t* text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::string sddl = base::Narrow(text);
    ::LocalFree(text);
    ::LocalFree(descriptor);
    const std::string user = base::Narrow(control::CurrentUserSid());
    ASSERT_FALSE(user.empty());
    EXPECT_NE(sddl.find("O:" + user), std::string::npos) << sddl;
    EXPECT_NE(sddl.find("D:P"), std::string::npos) << sddl;
    EXPECT_NE(sddl.find("(D;;GA;;;NU)"), std::string::npos) << sddl;
    EXPECT_EQ(sddl.find("WD"), std::string::npos) << "no entry for everyone: " << sddl;
    EXPECT_EQ(sddl.find(";AU)"), std::string::npos) << "no entry for every logged-on user: " << sddl;
    std::string why;
    EXPECT_TRUE(control::PipeOwnedByTrusted(client.Pipe(), why)) << why;
}

// The first instance claims the name: a second launcher of the same key cannot listen while the
// first does, and can once it has closed.
TEST_F(PipeChannel, ASecondLauncherOfTheKeyCannotListen) {
    Serve();
    control::ControlServer second([](const std::string&) { return control::Answer{"second", 0}; });
    std::string error;
    EXPECT_FALSE(second.Listen(kKey, error));
    EXPECT_NE(error.find("already listens"), std::string::npos) << error;
    EXPECT_EQ(Ctl({"status"}).out.substr(0, 6), "Login:");

    control::ControlServer other([](const std::string&) { return control::Answer{"other", 0}; });
    EXPECT_TRUE(other.Listen(kOtherKey, error)) << error;

    StopServing();
    server_->Close();
    EXPECT_TRUE(second.Listen(kKey, error)) << error;
}

// A program that squats the name with a pipe of its own is not sent the command.
TEST_F(PipeChannel, ASquattersPipeIsNotSentTheCommand) {
    // Owned by the users' group, not by this user: what another user's pipe looks like to us.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BUD:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                                       &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    HANDLE squatter = ::CreateNamedPipeW(WideName(kKey).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_BYTE, 1, 4096, 4096, 0, &attributes);
    ::LocalFree(descriptor);
    if (squatter == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "a pipe owned by another than this user cannot be made here: " << ::GetLastError();
    }
    OVERLAPPED connect{};
    connect.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::ConnectNamedPipe(squatter, &connect);
    const CtlResult result = Ctl({"stop", "all"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("belongs to another user"), std::string::npos) << result.err;
    // And the launcher itself says why it has no channel.
    control::ControlServer launcher([](const std::string&) { return control::Answer{}; });
    std::string error;
    EXPECT_FALSE(launcher.Listen(kKey, error));
    EXPECT_NE(error.find("already listens"), std::string::npos) << error;
    ::CancelIoEx(squatter, &connect);
    ::CloseHandle(squatter);
    ::CloseHandle(connect.hEvent);
}

// The servers a launcher starts inherit its inheritable handles; the pipe is not one of them, so a
// launcher that ended leaves its key free however long its servers live.
TEST_F(PipeChannel, AServerStartedWhileListeningDoesNotHoldThePipe) {
    Serve();
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=PipeChannelHelper.Sleeps";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ::SetEnvironmentVariableW(L"TAMIX_PIPE_TEST_SLEEP", L"1");
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                          nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(L"TAMIX_PIPE_TEST_SLEEP", nullptr);
    ASSERT_TRUE(started) << ::GetLastError();
    StopServing();
    server_->Close();
    control::ControlServer next([](const std::string&) { return control::Answer{"next", 0}; });
    std::string error;
    EXPECT_TRUE(next.Listen(kKey, error)) << error;
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still alive";
    ::TerminateProcess(process.hProcess, 0);
    ::WaitForSingleObject(process.hProcess, 5000);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
}

TEST(PipeChannelHelper, Sleeps) {
    if (std::getenv("TAMIX_PIPE_TEST_SLEEP") == nullptr) {
        GTEST_SKIP() << "the child of AServerStartedWhileListeningDoesNotHoldThePipe";
    }
    ::Sleep(20000);
}

TEST_F(PipeChannel, ClientsAtOnceAndACutOffCommand) {
    Serve();
    RawClient slow(kKey);
    ASSERT_TRUE(slow.Connected());
    slow.Send("sta");
    EXPECT_EQ(Ctl({"status"}).status, 0);  // not held up by the half-sent line
    slow.Send("tus\n");
    EXPECT_EQ(slow.Read().status, 0);
    slow.Send("stop all");  // and gone before the line ends
    slow.Close();

    {
        RawClient hasty(kKey);
        hasty.Send("status\n");  // gone before its answer is read
    }
    std::vector<std::thread> clients;
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back([&] {
            if (Ctl({"status"}).status == 0) {
                ++done;
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(done, 4);
    EXPECT_EQ(Lines(), std::vector<std::string>(7, "status"));
    StopServing();
    ServeFor(*server_, 50, [this] { return server_->ClientCount() == 0; });
    EXPECT_EQ(server_->ClientCount(), 0u);
}

TEST_F(PipeChannel, ConnectionsPastTheLimitAreRefused) {
    Serve();
    StopServing();
    std::vector<std::unique_ptr<RawClient>> clients;
    for (std::size_t i = 0; i < control::ControlServer::kMaxClients; ++i) {
        clients.push_back(std::make_unique<RawClient>(kKey));
        ASSERT_TRUE(clients.back()->Connected()) << i;
        ServeFor(*server_, 50, [&] { return server_->ClientCount() == i + 1; });
    }
    ASSERT_EQ(server_->ClientCount(), control::ControlServer::kMaxClients);
    RawClient one(kKey);
    ASSERT_TRUE(one.Connected());
    ServeFor(*server_, 5, [] { return false; });
    const control::Answer answer = one.Read();
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.text, "refused: too many control connections at once\n");
    EXPECT_EQ(server_->ClientCount(), control::ControlServer::kMaxClients);
    clients.clear();
    ServeFor(*server_, 50, [this] { return server_->ClientCount() == 0; });
    EXPECT_EQ(server_->ClientCount(), 0u);
}

TEST_F(PipeChannel, AnIdleConnectionIsClosedAfterThirtySeconds) {
    Serve();
    StopServing();  // served here, on the test's own clock
    int64_t now = 1000000;
    server_->SetClock([&now] { return now; });
    // One instance waits for a client at a time: the next is made when the loop takes this one.
    RawClient idle(kKey);
    ServeFor(*server_, 100, [this] { return server_->ClientCount() >= 1; });
    RawClient busy(kKey);
    ASSERT_TRUE(idle.Connected() && busy.Connected());
    ServeFor(*server_, 100, [this] { return server_->ClientCount() >= 2; });
    ASSERT_EQ(server_->ClientCount(), 2u);
    EXPECT_EQ(server_->DropIdle(now), std::optional<int64_t>(30000));
    now += 20000;
    busy.Send("status\n");
    ServeFor(*server_, 100, [this] { return !Lines().empty(); });
    EXPECT_EQ(busy.Read().status, 0);
    now += 9999;
    EXPECT_EQ(server_->DropIdle(now), std::optional<int64_t>(1));
    now += 1;
    EXPECT_EQ(server_->DropIdle(now), std::optional<int64_t>(20000));  // 30 s after its answer
    EXPECT_EQ(server_->ClientCount(), 1u);
    EXPECT_EQ(idle.Read(1000).status, -1) << "closed without an answer";
    now += 20000;
    EXPECT_EQ(server_->DropIdle(now), std::nullopt);
    EXPECT_EQ(server_->ClientCount(), 0u);
}

TEST_F(PipeChannel, ACommandThatComesAsTheLauncherEndsIsToldSo) {
    Serve();
    StopServing();
    RawClient late(kKey);
    ASSERT_TRUE(late.Connected());
    ServeFor(*server_, 100, [this] { return server_->ClientCount() >= 1; });
    ASSERT_EQ(server_->ClientCount(), 1u);
    late.Send("unload\n");
    ::Sleep(50);
    server_->Close();
    const control::Answer answer = late.Read();
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.text, "refused: the launcher is ending, the command was not run\n");
    EXPECT_TRUE(Lines().empty());
}

TEST_F(PipeChannel, LinesOver64KiBAreRefused) {
    Serve();
    const CtlResult result = Ctl({"set", "TTO(2)", std::string(70 * 1024, '9')});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "refused: a command line may be at most 65536 bytes\n");

    RawClient client(kKey);
    client.Send(std::string(70 * 1024, 'x') + "\nstatus\n" + std::string(64 * 1024, 'y') + "\n");
    EXPECT_EQ(client.Read().status, 1);
    EXPECT_EQ(client.Read().status, 0);
    EXPECT_EQ(client.Read().text, "unknown command '" + std::string(64 * 1024, 'y') + "'\n");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "status");
}

}  // namespace
