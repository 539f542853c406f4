#include "commands/command_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_dialogs.h"
#include "controls/button.h"
#include "controls/list_controls.h"
#include "core/settings_store.h"
#include "launcher/principal.h"
#include "supervision/supervision.h"
#include "support/launcher_fixture.h"
#include "support/server_names.h"

namespace tamix {
namespace {

// The command room over a fixture's Principal, with no front end: its lines are recorded, and
// message boxes go through the room's dialogs to the fake ones.
class CommandRoomTest : public ::testing::Test, private CommandOutput {
  protected:
    CommandRoomTest() {
        for (const std::string& name : testing::kExe) {
            f_.AddExecutable(name);
        }
        f_.platform.dialogs = &dialogs_;
        room_.Attach(f_.Make());
        f_.Load();
    }
    ~CommandRoomTest() override {
        room_.Detach();
        f_.Destroy();
    }
    Supervision& S() { return f_.principal().supervision(); }
    size_t Spawns() const { return f_.processes.Spawns.size(); }
    // Lets a server that ends at once be seen crashing and restarted, until its restarts wait.
    void CrashUntilItWaitsToRetry(int i) {
        for (int round = 0; round < 10 && S().Watcher(i).Phase() != WatchPhase::WaitingToRetry; ++round) {
            f_.processes.Crash(f_.principal().supervision().Record(i).ProcessId);
            f_.Advance(6000);
        }
        ASSERT_EQ(S().Watcher(i).Phase(), WatchPhase::WaitingToRetry);
    }

    testing::LauncherFixture f_;
    std::vector<std::string> lines_, errors_;
    CommandRoom room_{this};
    CommandDialogs dialogs_{f_.dialogs, room_};

  private:
    void Line(const std::string& line) override { lines_.push_back(line); }
    void ErrorLine(const std::string& line) override { errors_.push_back(line); }
};

// A server waiting to retry after a crash loop holds no process: `start` starts it now, at once.
TEST_F(CommandRoomTest, StartWhileWaitingToRetryStartsIt) {
    room_.Execute("start login");
    CrashUntilItWaitsToRetry(kLogin);
    const size_t spawns = Spawns();
    const CommandRoom::Captured answer = room_.ExecuteCaptured("start login");
    EXPECT_EQ(answer.text, "");
    EXPECT_FALSE(answer.refused);
    EXPECT_EQ(Spawns(), spawns + 1);
    EXPECT_EQ(S().Watcher(kLogin).Phase(), WatchPhase::Starting);
}

// The commands ask the watcher, not the window: a button whose caption says otherwise changes
// nothing.
TEST_F(CommandRoomTest, StartAndStopFollowTheWatcherNotTheButtonCaption) {
    auto& button = f_.Get<controls::Button>("bStart", kMap);
    button.Caption("Stop");
    room_.Execute("start map");
    EXPECT_EQ(Spawns(), 1u);
    EXPECT_EQ(S().Watcher(kMap).Phase(), WatchPhase::Starting);
    button.Caption("Start");
    room_.Execute("stop map");
    EXPECT_NE(S().Watcher(kMap).Phase(), WatchPhase::Starting);
    EXPECT_EQ(f_.principal().supervision().Record(kMap).ProcessId, 0u);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(CommandRoomTest, StartAndStopAnswerWhenThereIsNothingToDo) {
    room_.Execute("start char");
    struct Case {
        const char* line;
        const char* answer;
    };
    const Case cases[] = {
        {"start char", "Char is running already\n"},
        {"stop login", "Login is not running\n"},
        {"start moon", "usage: start login|char|map|all\n"},
        {"stop", "usage: stop login|char|map|all\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CommandRoom::Captured answer = room_.ExecuteCaptured(c.line);
        EXPECT_EQ(answer.text, c.answer);
        EXPECT_TRUE(answer.refused);
    }
    EXPECT_EQ(Spawns(), 1u);
}

// All: every server not held is started, every held one stopped; the Start buttons' checks still
// refuse, and say why.
TEST_F(CommandRoomTest, AllStartsWhatIsNotHeldAndStopsWhatIs) {
    room_.Execute("start map");
    room_.Execute("start all");
    EXPECT_EQ(Spawns(), 3u);
    room_.Execute("stop all");
    for (int i = 0; i < kComponentCount; ++i) {
        EXPECT_EQ(f_.principal().supervision().Record(i).ProcessId, 0u) << i;
    }
    f_.Get<controls::ComboBox>("Exes", kChar).ListIndex(-1);
    EXPECT_FALSE(S().StartServers(kComponentCount));
    const CommandRoom::Captured answer = room_.ExecuteCaptured("start all");
    EXPECT_EQ(answer.text, "exclamation: Please, select the right servers from the list\n");
    EXPECT_EQ(Spawns(), 3u);
}

// A control client's command: its output and message boxes in the answer, a question answered yes,
// refused while the operator has a message to answer or another command runs.
TEST_F(CommandRoomTest, CapturedCommandsAnswerTheirQuestionsAndWaitForTheOperator) {
    room_.EnterDialog();
    const CommandRoom::Captured waiting = room_.ExecuteCaptured("status");
    EXPECT_TRUE(waiting.refused);
    EXPECT_EQ(waiting.text.rfind("refused: the launcher is waiting for the operator", 0), 0u) << waiting.text;
    room_.LeaveDialog();

    std::string inner;
    room_.AddCommand("nested", "nested",
                     [&](std::string_view) { inner = room_.ExecuteCaptured("status").text; });
    room_.ExecuteCaptured("nested");
    EXPECT_EQ(inner, "refused: another command is running\n");

    const CommandRoom::Captured status = room_.ExecuteCaptured("status");
    EXPECT_EQ(status.text,
              "Login: Stopped, pid 0, priority Low\nChar: Stopped, pid 0, priority Norm\n"
              "Map: Stopped, pid 0, priority High\n");
    EXPECT_FALSE(status.refused);

    const CommandRoom::Captured unload = room_.ExecuteCaptured("unload");
    EXPECT_NE(unload.text.find("(answered yes)\n"), std::string::npos) << unload.text;
    EXPECT_TRUE(f_.principal().ExitRequested());
    EXPECT_TRUE(f_.dialogs.Boxes.empty()) << "nobody was asked";
    EXPECT_TRUE(lines_.empty() && errors_.empty()) << "captured, not printed";
    // A second one, before the launcher is gone, is told so and asks nothing.
    const CommandRoom::Captured again = room_.ExecuteCaptured("unload");
    EXPECT_EQ(again.text, "the launcher is already leaving\n");
    EXPECT_FALSE(again.refused);
}

// The upgrade's FROM paths and options set by `set` are there again after a restart.
TEST_F(CommandRoomTest, UpgradeSourcesAndOptionsSetByCommandSurviveARestart) {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"nPath(0)", "/new/login-server"},
        {"nPath(1)", "/new/char-server"},
        {"nPath(2)", "/new/map-server"},
        {"chk_Opts(0)", "0"},
        {"chk_Opts(1)", "0"},
        {"chk_Opts(2)", "0"},
    };
    for (const auto& [name, value] : values) {
        EXPECT_FALSE(room_.ExecuteCaptured("set " + name + " " + value).refused) << name;
    }
    f_.principal().settings().SaveSettings();  // as a close does
    room_.Detach();
    f_.Destroy();
    room_.Attach(f_.Make());
    f_.Load();
    for (const auto& [name, value] : values) {
        EXPECT_EQ(room_.ExecuteCaptured("get " + name).text, value + "\n") << name;
    }
    EXPECT_EQ(f_.Setting("MapFrom"), "/new/map-server");
}

// A refusal of the randomizer's, the upgrade's or `set` marks the answer refused (a control client
// exits 1); what was printed stays as it was.
TEST_F(CommandRoomTest, RefusedSubsystemCommandsAndSetsAreRefusals) {
    struct Case {
        const char* line;
        const char* text;
        bool refused;
    };
    const Case cases[] = {
        {"rule base_exp_rate 100 300", "rule base_exp_rate:100 to 300\n", false},
        {"rule base_exp_rate 1.5 3", "MIN and MAX must be whole numbers of at most 9 characters\n", true},
        {"rule base_exp_rate 300 100", "not changed: MIN must be lower than MAX\n", true},
        {"rules", "1 rule(s): base_exp_rate:100 to 300\n", false},
        {"unrule nosuch", "no rule nosuch\n", true},
        {"calendar add Xyz 10:00 yes",
         "DAY must be one of Mon Tue Wed Thu Fri Sat Sun and the time HH:MM (00:00 to 23:59)\n", true},
        {"calendar add Mon 25:00 yes",
         "DAY must be one of Mon Tue Wed Thu Fri Sat Sun and the time HH:MM (00:00 to 23:59)\n", true},
        {"calendar add Mon 10:00 yes", "added Mon 10:00 restart=Y\n", false},
        {"upgrade now", "usage: upgrade\n", true},
        {"set opt_ShowWin(2) 1", "", false},
        {"set opt_ShowWin(2) 0",
         "cannot set opt_ShowWin(2) to '0': an option button takes 1 (it is cleared by setting another of "
         "its group to 1)\n",
         true},
        {"set chkAutoStart(0) 2", "cannot set chkAutoStart(0) to '2': a check box takes 0 or 1\n", true},
        {"set chkAutoStart(0) 1", "", false},
        {"set TTO(0) 5", "cannot set TTO(0) to '5'\n", true},
    };
    for (const Case& c : cases) {
        const CommandRoom::Captured answer = room_.ExecuteCaptured(c.line);
        EXPECT_EQ(answer.text, c.text) << c.line;
        EXPECT_EQ(answer.refused, c.refused) << c.line;
    }
    EXPECT_EQ(f_.ReadFile("randomize.xml").find("300\" Max=\"100"), std::string::npos);
}

// Not captured, the lines go to the output: errors apart.
TEST_F(CommandRoomTest, UncapturedLinesGoToTheOutput) {
    room_.Execute("get SName");
    room_.Execute("bogus");
    EXPECT_EQ(lines_, (std::vector<std::string>{"TestServer"}));
    EXPECT_EQ(errors_, (std::vector<std::string>{"unknown command 'bogus' (try help)"}));
}

}  // namespace
}  // namespace tamix
