#include "frontend/console/console_frontend.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "controls/controls.h"
#include "launcher/principal.h"
#include "platform/linux/fd_terminal.h"
#include "platform/linux/poll_watches.h"
#include "platform/linux/signal_pipe.h"
#include "shell/shell.h"
#include "supervision/supervision.h"
#include "support/launcher_fixture.h"

namespace tamix {
namespace {

// A console front end over pipes, attached to a fixture's Principal.
class ConsoleFrontendTest : public ::testing::Test {
  protected:
    ConsoleFrontendTest() {
        EXPECT_EQ(::pipe2(input_, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out_, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err_, O_CLOEXEC), 0);
        ::fcntl(out_[0], F_SETFL, O_NONBLOCK);
        ::fcntl(err_[0], F_SETFL, O_NONBLOCK);
        Make(nullptr);
    }
    ~ConsoleFrontendTest() override {
        frontend_->Detach();
        f_.Destroy();
        frontend_.reset();
        streams_.reset();
        for (int fd : {input_[0], input_[1], out_[0], out_[1], err_[0], err_[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    void Make(platform::TerminationSignals* signals) {
        frontend_.reset();
        streams_ = std::make_unique<platform::FdConsoleStreams>(input_[0], out_[1], err_[1]);
        frontend_ = std::make_unique<ConsoleFrontend>(
            ConsoleIo{streams_->Streams(), platform::PollWatches, false, signals});
        f_.platform.dialogs = frontend_.get();
    }
    void Start() {
        frontend_->Attach(f_.Make());
        f_.Load();
    }
    void Type(const std::string& text) {
        ASSERT_EQ(::write(input_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void EndInput() {
        ::close(input_[1]);
        input_[1] = -1;
    }
    static void Collect(int fd, std::string& text) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    std::string Out() {
        Collect(out_[0], outText_);
        return outText_;
    }
    std::string Err() {
        Collect(err_[0], errText_);
        return errText_;
    }
    testing::LauncherFixture f_;
    int input_[2] = {-1, -1};
    int out_[2] = {-1, -1};
    int err_[2] = {-1, -1};
    std::string outText_, errText_;
    // SIGINT, SIGTERM and SIGHUP caught while it lives; it outlives the front end that watches it.
    std::unique_ptr<platform::SignalPipe> signals_;
    std::unique_ptr<platform::FdConsoleStreams> streams_;  // outlives the front end that writes to them
    std::unique_ptr<ConsoleFrontend> frontend_;
    void CatchSignals() {
        signals_ = std::make_unique<platform::SignalPipe>();
        signals_->CatchHangUp();
        Make(signals_.get());
    }
};

// Nothing shows the lamps in console mode (no window, no tray): their 2 s timer does not wake the
// loop, while the memory gauge, which `get PMemory` prints, goes on.
TEST_F(ConsoleFrontendTest, TheLampTimerDoesNotRunWithoutAWindowOrTray) {
    Start();
    EXPECT_FALSE(f_.scheduler().FindTimer("tmrAlarma")->Enabled());
    EXPECT_TRUE(f_.scheduler().FindTimer("Mem")->Enabled());
}

// Without their timer the lamps still show each state, as soon as it comes.
TEST_F(ConsoleFrontendTest, TheLampsFollowTheStatesWithoutTheirTimer) {
    f_.AddExecutable("login-server");
    Start();
    auto lamp = [this] { return f_.Get<controls::Label>("Sem", 0).BackColor(); };
    EXPECT_EQ(lamp(), (controls::Color{192, 192, 192})) << "stopped, from the start";
    f_.network.Listen(6900);
    f_.Advance(100000);  // well past the clock's zero
    f_.principal().supervision().StartComponent(0);
    f_.Advance(3100);  // the start delay, then the first probe answers
    ASSERT_TRUE(f_.Logged("Listening Login Server")) << Out();
    EXPECT_EQ(lamp(), (controls::Color{0, 192, 0})) << "running";
    f_.principal().supervision().StopComponent(0);
    EXPECT_EQ(lamp(), (controls::Color{192, 192, 192})) << "stopped again";
}

TEST_F(ConsoleFrontendTest, LogLinesGoToStdoutAsTheFileHasThem) {
    Start();
    EXPECT_NE(Out().find("2024-03-15 12:00:00: Tamix Launcher v.1.2.3\n"), std::string::npos);
    EXPECT_NE(Out().find("2024-03-15 12:00:00: Launcher Ready!\n"), std::string::npos);
}

TEST_F(ConsoleFrontendTest, CommandsAddressControlsByName) {
    Start();
    frontend_->Execute("get SName");
    // Set by its index and read back as text: 0 is answered as V-Low below.
    frontend_->Execute("set Prior(2) 0");
    frontend_->Execute("get Prior(2)");
    // Has to come before the next command, because TTO(1) takes no value while its autokill box is
    // off.
    frontend_->Execute("click chkAK(1)");
    frontend_->Execute("set TTO(1) 45");
    frontend_->Execute("get TTO(1)");
    frontend_->Execute("get lblErr");
    EXPECT_EQ(f_.Get<controls::CheckBox>("chkAK", 1).Value(), 1);
    const std::string out = Out();
    // The four answers stand directly after one another, which also shows that set and click print
    // nothing when they succeed.
    EXPECT_NE(out.find("\nTestServer\nV-Low\n45\n none\n"), std::string::npos) << out;
}

TEST_F(ConsoleFrontendTest, BadCommandsAreAnsweredOnStderr) {
    Start();
    frontend_->Execute("bogus");
    frontend_->Execute("get Nothing(9)");
    frontend_->Execute("set TTO(0) 5");  // disabled while its autokill is off
    frontend_->Execute("start moon");
    frontend_->Execute("stop login");
    frontend_->Execute("");
    frontend_->Execute("# a comment");
    // Seven commands but five lines: the empty line and the comment are passed over in silence.
    EXPECT_EQ(Err(),
              "unknown command 'bogus' (try help)\n"
              "no control named 'Nothing(9)'\n"
              "cannot set TTO(0) to '5'\n"
              "usage: start login|char|map|all\n"
              "Login is not running\n");
}

// A handler that throws must not end the watchdog: the console's commands and the timers' ticks
// log it as an Error line naming the handler, and go on.
TEST_F(ConsoleFrontendTest, AHandlerThatThrowsIsLoggedAndTheLoopGoesOn) {
    Start();
    auto& runAtStartup = f_.Get<controls::CheckBox>("Check2");
    controls::Connection click =
        runAtStartup.Click.Connect([] { throw std::runtime_error("no such control"); });
    controls::Timer& mem = *f_.scheduler().FindTimer("Mem");
    int memTicks = 0;
    controls::Connection tick = mem.Tick.Connect([&] {
        if (++memTicks == 1) {
            throw std::logic_error("lost");
        }
    });

    frontend_->Execute("click Check2");
    frontend_->Execute("get SName");
    f_.Advance(10000);  // two ticks of Mem: the first throws
    // The count gets to 2 only if the first exception leaves the timer running.
    EXPECT_EQ(memTicks, 2);
    EXPECT_TRUE(mem.Enabled());
    EXPECT_NE(Out().find("\nTestServer\n"), std::string::npos) << Out();
    for (const char* line : {"command 'click Check2' failed: no such control", "Mem.Tick failed: lost"}) {
        const auto& texts = f_.LogTexts();
        const auto at = std::find(texts.begin(), texts.end(), line);
        ASSERT_NE(at, texts.end()) << line;
        // LogTexts and LogKinds run in parallel, so the position of a text gives the kind it was
        // logged with.
        EXPECT_EQ(f_.LogKinds()[at - texts.begin()], Error) << line;
    }
    EXPECT_NE(Out().find(": command 'click Check2' failed: no such control\n"), std::string::npos);
}

TEST_F(ConsoleFrontendTest, StatusHasOneLinePerComponent) {
    for (const char* name : {"login-server", "char-server", "map-server"}) {
        f_.AddExecutable(name);
    }
    Start();
    frontend_->Execute("status");
    EXPECT_NE(Out().find("Login: Stopped, pid 0, priority Low\nChar: Stopped, pid 0, priority Norm\n"
                         "Map: Stopped, pid 0, priority High\n"),
              std::string::npos);
    // held, waiting for its first probe; then crashed and started again
    frontend_->Execute("start char");
    const uint32_t pid = f_.principal().supervision().Record(1).ProcessId;
    frontend_->Execute("status");
    EXPECT_NE(Out().find("Char: Starting, pid " + std::to_string(pid) + ", priority Norm\n"),
              std::string::npos);
    f_.processes.Crash(pid);
    f_.Advance(5000);  // CCtrl
    const std::string again = std::to_string(f_.principal().supervision().Record(1).ProcessId);
    frontend_->Execute("status");
    EXPECT_NE(Out().find("Char: Alarm, pid " + again + ", priority Norm\n"), std::string::npos);
}

// Below root the system refuses a raised priority: the log says why, and status shows the priority the
// process really has, whether the launcher started it, took it over or the operator picked another.
struct RefusedPriorityCase {
    const char* name;
    bool takenOver;
    const char* pick;  // set Prior(2) to this after the start; nullptr keeps "High"
    const char* refused;
};
class RefusedPriorityTest : public ConsoleFrontendTest,
                            public ::testing::WithParamInterface<RefusedPriorityCase> {};

TEST_P(RefusedPriorityTest, IsLoggedAndStatusShowsTheRealOne) {
    const RefusedPriorityCase& c = GetParam();
    for (const char* name : {"login-server", "char-server", "map-server"}) {
        f_.AddExecutable(name);
    }
    if (c.takenOver) {
        f_.processes.Add("map-server", f_.Root() + "/map-server");
    }
    f_.processes.PriorityRefusal = "refused for the test";
    Start();
    frontend_->Execute("start map");
    if (c.pick) {
        frontend_->Execute(std::string("set Prior(2) ") + c.pick);
    }
    const uint32_t pid = f_.principal().supervision().Record(kMap).ProcessId;
    ASSERT_NE(pid, 0u);
    const std::string line = std::string("Map Server could not be given ") + c.refused +
                             " priority: refused for the test; it runs at Norm priority";
    const auto& texts = f_.LogTexts();
    const auto at = std::find(texts.begin(), texts.end(), line);
    ASSERT_NE(at, texts.end()) << ::testing::PrintToString(texts);
    EXPECT_EQ(f_.LogKinds()[static_cast<size_t>(at - texts.begin())], Warning);
    frontend_->Execute("status");
    EXPECT_NE(Out().find(", pid " + std::to_string(pid) + ", priority Norm (" + c.refused + " selected)\n"),
              std::string::npos)
        << Out();
    frontend_->Execute("status --json");
    EXPECT_NE(Out().find(std::string("\"priority\":\"Norm\",\"selected_priority\":\"") + c.refused + "\""),
              std::string::npos)
        << Out();
}

INSTANTIATE_TEST_SUITE_P(Starts, RefusedPriorityTest,
                         ::testing::Values(RefusedPriorityCase{"started", false, nullptr, "High"},
                                           RefusedPriorityCase{"takenOver", true, nullptr, "High"},
                                           RefusedPriorityCase{"picked", false, "4", "V-High!"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ConsoleFrontendTest, StartAndStopPressTheButtonsOnlyWhenTheyFit) {
    f_.AddExecutable("login-server");
    f_.AddExecutable("char-server");
    f_.AddExecutable("map-server");
    Start();
    frontend_->Execute("start char");
    ASSERT_EQ(f_.processes.Spawns.size(), 1u);
    EXPECT_EQ(f_.Get<controls::Button>("bStart", 1).Caption(), "Stop");
    frontend_->Execute("start char");
    EXPECT_EQ(f_.processes.Spawns.size(), 1u);
    EXPECT_NE(Err().find("Char is running already"), std::string::npos);
    frontend_->Execute("start all");
    EXPECT_EQ(f_.processes.Spawns.size(), 3u);
    frontend_->Execute("stop all");
    for (int i = 0; i < kComponentCount; ++i) {
        EXPECT_EQ(f_.principal().supervision().Record(i).ProcessId, 0u);
    }
}

TEST_F(ConsoleFrontendTest, MessageBoxesPrintTheirIconAndText) {
    Start();
    // A box with just an Ok button returns at once without reading input, and the CRLF in the text
    // is printed as a plain line end.
    EXPECT_EQ(frontend_->MsgBox("line one\r\nline two", platform::MsgIcon::Exclamation,
                                platform::MsgButtons::Ok, 0, "t"),
              platform::MsgAnswer::Ok);
    EXPECT_EQ(Err(), "exclamation: line one\nline two\n");
}

TEST_F(ConsoleFrontendTest, QuestionsTakeTheNextLineAndTheDefaultAtEndOfInput) {
    Start();
    // Typed ahead, one line per question. The answer may be a word or a letter in either case, and
    // a yes counts as Ok where the buttons are Ok and Cancel.
    Type("yes\nn\nY\n");
    using platform::MsgAnswer;
    using platform::MsgButtons;
    // The number after the buttons is the default, counted from 0. Here it is 1, No, and the typed
    // "yes" wins over it; in q2 it is 0, Yes, and the typed "n" wins.
    EXPECT_EQ(frontend_->MsgBox("q1", platform::MsgIcon::Question, MsgButtons::YesNo, 1, ""), MsgAnswer::Yes);
    EXPECT_EQ(frontend_->MsgBox("q2", platform::MsgIcon::Question, MsgButtons::YesNo, 0, ""), MsgAnswer::No);
    EXPECT_EQ(frontend_->MsgBox("q3", platform::MsgIcon::Question, MsgButtons::OkCancel, 1, ""),
              MsgAnswer::Ok);
    EndInput();
    // With the input at its end the default answers: 1 of Yes/No is No, and 2 of Yes/No/Cancel is
    // Cancel.
    EXPECT_EQ(frontend_->MsgBox("q4", platform::MsgIcon::Warning, MsgButtons::YesNo, 1, ""), MsgAnswer::No);
    EXPECT_EQ(frontend_->MsgBox("q5", platform::MsgIcon::Warning, MsgButtons::YesNoCancel, 2, ""),
              MsgAnswer::Cancel);
    EXPECT_NE(Err().find("question: q1\n(answer yes or no)\n"), std::string::npos);
}

TEST_F(ConsoleFrontendTest, UnloadAsksAndEndsOnYes) {
    Start();
    // The answer must be in the pipe before the command runs, since Execute does not return until
    // the question has been answered.
    Type("no\n");
    frontend_->Execute("unload");
    EXPECT_FALSE(f_.principal().ExitRequested());
    Type("y\n");
    frontend_->Execute("unload");
    EXPECT_TRUE(f_.principal().ExitRequested());
    EXPECT_EQ(f_.LogTexts().back(), "Launcher unloaded from memory! (server still running)");
}

// The capture file of a taken-over server holds what an earlier process wrote: the unload shows what
// `show` says of it, not those lines.
TEST_F(ConsoleFrontendTest, UnloadShowsATakenOverServerAsShowDoes) {
    f_.AddExecutable("login-server");
    f_.AddExecutable("char-server");
    f_.AddExecutable("map-server");
    f_.processes.Add("map-server", f_.Root() + "/map-server");
    f_.WriteFile("map-server.console.log", "a line of the process before\n");
    f_.consoles.SetViewer(frontend_.get());
    Start();
    frontend_->Execute("start map");
    f_.Advance(5000);  // the crash watchdog finds its console window
    ASSERT_NE(f_.principal().supervision().Record(kMap).ConsoleWindow, 0u);
    Type("y\n");
    frontend_->Execute("unload");
    EXPECT_TRUE(f_.principal().ExitRequested());
    const std::string out = Out();
    EXPECT_EQ(out.find("a line of the process before"), std::string::npos) << out;
    EXPECT_NE(
        out.find("== map-server console ==\n(map-server was taken over: its output was not captured by this "
                 "launcher)\n== end of map-server console ==\n"),
        std::string::npos)
        << out;
    f_.consoles.SetViewer(nullptr);
}

TEST_F(ConsoleFrontendTest, RunServesCommandsUntilClose) {
    Start();
    // Both lines are waiting before Run starts; close ends the loop, and the changed box is then
    // found in the settings as StartMinimized.
    Type("set SMinimized 1\nclose\n");
    EXPECT_EQ(frontend_->Run(), 0);
    EXPECT_EQ(f_.Setting("StartMinimized"), "1");
}

// End of input leaves the loop running; only the signal ends it, after stopping the held servers.
TEST_F(ConsoleFrontendTest, EndOfInputKeepsItRunningUntilASignal) {
    CatchSignals();
    f_.AddExecutable("login-server");
    f_.AddExecutable("char-server");
    f_.AddExecutable("map-server");
    Start();
    Type("start char\n");
    EndInput();
    std::thread later([&] {
        // The loop shows no sign of having read the end of input: it is given time to, and must go on.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(::kill(::getpid(), SIGTERM), 0);
    });
    EXPECT_EQ(frontend_->Run(), 0);
    later.join();
    EXPECT_EQ(f_.processes.Spawns.size(), 1u);
    EXPECT_EQ(f_.principal().supervision().Record(kChar).ProcessId, 0u);
    EXPECT_TRUE(f_.Logged("Char Server Stopped!"));
    EXPECT_TRUE(f_.Setting("LoginTimeout").has_value());  // closed the normal way: settings saved
}

// The randomizer's and the upgrade's commands reach them through the launcher; each answers in one
// line on stdout, a malformed one gets its usage on stderr, and help lists them all.
TEST_F(ConsoleFrontendTest, RandomizerAndUpgradeCommandsAnswerInOneLine) {
    Start();
    frontend_->Execute("rule base_exp_rate 50 150");
    frontend_->Execute("rules");
    frontend_->Execute("calendar add mon 07:05 no");
    frontend_->Execute("calendar");
    frontend_->Execute("unrule base_exp_rate");
    frontend_->Execute("upgrade");
    EXPECT_EQ(
        Out().substr(Out().find("rule base_exp_rate:")),
        "rule base_exp_rate:50 to 150\n"
        "1 rule(s): base_exp_rate:50 to 150\n"
        "added Mon 07:05 restart=N\n"
        "1 calendar entry: Mon 07:05 restart=N\n"
        "removed the rule base_exp_rate\n"
        "2024-03-15 12:00:00: Update Error: Please, select the right new components (login, char, map)\n"
        "Please, select the right new components (login, char, map)\n");
    EXPECT_NE(f_.ReadFile("rndcalendar.xml").find("Mon_07:05"), std::string::npos);
    EXPECT_NE(f_.ReadFile("randomize.xml").find("<Randomize"), std::string::npos);

    frontend_->Execute("rules all");
    frontend_->Execute("calendar clear");
    EXPECT_EQ(Err(), "usage: rules                 list the randomizer's rules\n");
    EXPECT_NE(Out().find("\nusage: calendar | calendar add DAY HH:MM yes|no | calendar remove DAY HH:MM\n"),
              std::string::npos);
    frontend_->Execute("help");
    for (const char* word : {"\nrandomize ", "\nrules ", "\nrule NAME MIN MAX ", "\nunrule NAME ",
                             "\ncalendar ", "\nupgrade "}) {
        EXPECT_NE(Out().find(word), std::string::npos) << word;
    }
}

// The terminal is gone (SIGHUP): the settings are saved at once, and the launcher goes on with its
// log in the daily log file (on for this run only) and the system log, saying so once.
TEST_F(ConsoleFrontendTest, HangUpSavesTheSettingsAndTheLogGoesOnElsewhere) {
    CatchSignals();
    Start();
    frontend_->Execute("set Prior(1) 4");
    std::optional<std::string> savedAtCheck;
    frontend_->AddCommand("check", "check", [&](std::string_view) {
        savedAtCheck = f_.Setting("CharPri");
        f_.principal().AddLogEntry("still here", Info);
    });
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    Type("check\nclose\n");
    EXPECT_EQ(frontend_->Run(), 0);

    EXPECT_EQ(savedAtCheck, std::optional<std::string>("4"));
    const std::string warning =
        "The terminal was lost (SIGHUP): the settings are saved and the launcher goes on supervising; its "
        "log goes to the system log and to the daily log file, switched on for this run";
    EXPECT_EQ(std::count(f_.LogTexts().begin(), f_.LogTexts().end(), warning), 1);
    EXPECT_EQ(
        f_.LogKinds()[std::find(f_.LogTexts().begin(), f_.LogTexts().end(), warning) - f_.LogTexts().begin()],
        Warning);
    const std::string file = f_.ReadFile("20240315.log");
    EXPECT_NE(file.find(": " + warning + "\n"), std::string::npos) << file;
    EXPECT_NE(file.find(": still here\n"), std::string::npos);
    EXPECT_EQ(file.find("Launcher Ready!"), std::string::npos);  // before the hang-up it was off
    ASSERT_EQ(f_.eventLog.Lines.size(), 2u);
    EXPECT_EQ(f_.eventLog.Lines[1], "2024-03-15 12:00:00: still here");
    EXPECT_EQ(f_.Setting("WriteLog"), std::optional<std::string>("0"));  // the operator's choice stays
}

TEST_F(ConsoleFrontendTest, TheLoopCallsWatchedWaitablesAndNeverReentersOne) {
    int extra[2];
    ASSERT_EQ(::pipe2(extra, O_CLOEXEC | O_NONBLOCK), 0);
    Start();
    ASSERT_EQ(::write(extra[1], "ab", 2), 2);
    Type("y\n");  // the answer to the question asked inside the first call
    int calls = 0, depth = 0, deepest = 0;
    const base::Waitable watched(extra[0]);
    f_.scheduler().Watch(watched, controls::Readiness::Readable, [&](controls::Readiness happened) {
        EXPECT_TRUE(controls::Has(happened, controls::Readiness::Readable));
        ++calls;
        deepest = std::max(deepest, ++depth);
        char byte;
        ASSERT_EQ(::read(extra[0], &byte, 1), 1);
        if (byte == 'a') {
            // A nested loop while 'b' is waiting: the same watch is not called inside it.
            EXPECT_EQ(
                frontend_->MsgBox("go on?", platform::MsgIcon::Question, platform::MsgButtons::YesNo, 0, ""),
                platform::MsgAnswer::Yes);
        } else {
            f_.scheduler().Unwatch(watched);
            f_.principal().shell().RequestClose();
        }
        --depth;
    });
    EXPECT_EQ(frontend_->Run(), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(deepest, 1);
    ::close(extra[0]);
    ::close(extra[1]);
}

// Two watches ready at once, the first running a nested loop that serves the second: the second is
// not called again on the outer poll's stale result (a read there could block).
TEST_F(ConsoleFrontendTest, AWatchServedInANestedLoopIsNotCalledAgainOnAStaleResult) {
    int a[2], b[2];
    ASSERT_EQ(::pipe2(a, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(b, O_CLOEXEC | O_NONBLOCK), 0);
    Start();
    ASSERT_EQ(::write(a[1], "a", 1), 1);
    ASSERT_EQ(::write(b[1], "b", 1), 1);
    int bCalls = 0;
    f_.scheduler().Watch(base::Waitable(a[0]), [&] {
        char byte;
        ASSERT_EQ(::read(a[0], &byte, 1), 1);
        Type("y\n");  // the answer comes while the nested loop waits
        frontend_->MsgBox("go on?", platform::MsgIcon::Question, platform::MsgButtons::YesNo, 0, "");
        f_.principal().shell().RequestClose();
    });
    f_.scheduler().Watch(base::Waitable(b[0]), [&] {
        ++bCalls;
        char byte;
        EXPECT_EQ(::read(b[0], &byte, 1), 1);
    });
    EXPECT_EQ(frontend_->Run(), 0);
    EXPECT_EQ(bCalls, 1);
    for (int fd : {a[0], a[1], b[0], b[1]}) {
        ::close(fd);
    }
}

// A 100 kB line: cut with one message, and not echoed whole.
TEST_F(ConsoleFrontendTest, AHugeInputLineIsCutAndNotEchoedWhole) {
    // The text is 100,007 bytes and is written before anything reads it, more than the usual 64
    // KiB of a Linux pipe. The call returns the size really set, which must be at least 131,072.
    ASSERT_GE(::fcntl(input_[1], F_SETPIPE_SZ, 1 << 20), 1 << 17);
    Start();
    Type(std::string(100000, 'x') + "\nclose\n");
    EXPECT_EQ(frontend_->Run(), 0);
    // The echo shows 80 characters and the length that was kept, 65536, not the 100,000 typed. The
    // close on the next line still works, or Run would not have returned.
    EXPECT_EQ(Err(),
              "an input line was longer than 65536 bytes; only its beginning is used\n"
              "unknown command '" +
                  std::string(80, 'x') + "... (65536 bytes)' (try help)\n");
}

TEST_F(ConsoleFrontendTest, CommandsCanBeAdded) {
    Start();
    std::string seen;
    // The callback receives what follows the command word, without the blank between them; the
    // second argument is the line that help prints.
    frontend_->AddCommand("randomize", "randomize", [&](std::string_view rest) { seen = rest; });
    frontend_->Execute("randomize now please");
    EXPECT_EQ(seen, "now please");
    frontend_->Execute("help");
    EXPECT_NE(Out().find("\nrandomize\n"), std::string::npos);
}

}  // namespace
}  // namespace tamix
