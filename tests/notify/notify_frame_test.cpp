// The Notifications frame over a notifier of fakes: its controls set the notifier's settings through
// its commands, and show them again whatever set them.
#include <gtest/gtest.h>

#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/scheduler.h"
#include "notify/notifier.h"
#include "notify/notify_frame.h"
#include "support/fake_clock.h"
#include "support/fake_tray.h"
#include "support/memory_settings.h"
#include "support/recording_log.h"

namespace tamix {
namespace {

constexpr const char* kUrl = "https://chat.example/api/webhooks/123456/S3cr3tT0ken";

class NotifyFrameTest : public ::testing::Test {
  protected:
    controls::Form form_;
    bool added_ = [this] {
        AddNotifyControls(form_);
        return true;
    }();
    controls::ManualScheduler scheduler_;
    testing::FakeClock clock_{[this] { return scheduler_.NowMs(); }};
    testing::MemorySettings settings_;
    testing::RecordingLog log_;
    testing::FakeTray tray_;
    Notifier notifier_{NotifyLinks{scheduler_, clock_, settings_, log_, tray_, nullptr, nullptr, nullptr,
                                   nullptr, [] { return std::string("Test Root"); }, [] { return 1.7e9; }}};
    NotifyFrame frame_{form_, notifier_, log_};

    controls::CheckBox& Desktop() { return form_.Get<controls::CheckBox>("notifyDesktop"); }
    controls::CheckBox& Crashes() { return form_.Get<controls::CheckBox>("notifyCrash"); }
    controls::Label& Webhook() { return form_.Get<controls::Label>("notifyWebhook"); }
    std::string Events() {
        std::vector<std::string> out;
        notifier_.NotifyCommand("show", out);
        return out.at(0);
    }
    void Command(const std::string& line) {
        std::vector<std::string> out;
        EXPECT_TRUE(notifier_.NotifyCommand(line, out)) << line;
    }
};

TEST_F(NotifyFrameTest, TheControlsShowWhatTheCommandsSet) {
    EXPECT_EQ(Desktop().Value(), 0);
    EXPECT_EQ(Crashes().Value(), 1);  // every event is told until chosen otherwise
    EXPECT_EQ(Webhook().Caption(), "off (not available on this system)");

    Command("events none");
    EXPECT_EQ(Crashes().Value(), 0);
    Command("desktop on");
    Command("events crash,crash-loop,freeze-kill,running");
    Command(std::string("webhook ") + kUrl + " chat");
    EXPECT_EQ(Desktop().Value(), 1);
    EXPECT_EQ(Crashes().Value(), 1);
    EXPECT_EQ(Webhook().Caption().find("S3cr3t"), std::string::npos) << Webhook().Caption();
    EXPECT_NE(Webhook().Caption().find("https://chat.example/api/webhooks/"), std::string::npos);
    EXPECT_NE(Webhook().Caption().find("(chat)"), std::string::npos);

    // One crash event less is no longer "Crashes".
    Command("events crash,running");
    EXPECT_EQ(Crashes().Value(), 0);
    Command("desktop off");
    EXPECT_EQ(Desktop().Value(), 0);
    // Read back from the store at start: shown once the frame is told.
    for (const SettingRow& row : notifier_.SettingRows()) {
        if (row.name == "NotifyDesktop") {
            row.load("1");
        }
    }
    frame_.Show();
    EXPECT_EQ(Desktop().Value(), 1);
}

TEST_F(NotifyFrameTest, TheControlsSetTheNotifierAndItsStoredRows) {
    Desktop().Value(1);
    EXPECT_TRUE(notifier_.DesktopOn());
    EXPECT_EQ(settings_.Value("NotifyDesktop"), "1");

    Command("events running,upgrade-done");
    Crashes().Value(1);
    EXPECT_EQ(Events(), "events: running,upgrade-done,crash,freeze-kill,crash-loop");
    EXPECT_EQ(settings_.Value("NotifyEvents"), "running,upgrade-done,crash,freeze-kill,crash-loop");
    Crashes().Value(0);
    EXPECT_EQ(Events(), "events: running,upgrade-done");
    Crashes().PerformClick();
    Crashes().PerformClick();
    EXPECT_EQ(settings_.Value("NotifyEvents"), "running,upgrade-done");
    Desktop().PerformClick();
    EXPECT_FALSE(notifier_.DesktopOn());
    EXPECT_EQ(settings_.Value("NotifyDesktop"), "0");
}

TEST_F(NotifyFrameTest, TestSendsToEachChannelSetAndLogsWhatItDid) {
    form_.Get<controls::Button>("notifyTest").PerformClick();
    ASSERT_FALSE(log_.Texts.empty());
    EXPECT_EQ(log_.Texts.back(), "Notifications: no channel is set: see notify show");
    EXPECT_TRUE(tray_.Messages.empty());

    Desktop().Value(1);
    form_.Get<controls::Button>("notifyTest").PerformClick();
    EXPECT_EQ(log_.Texts.back(), "Notifications: test sent to: desktop");
    ASSERT_EQ(tray_.Messages.size(), 1u);
    EXPECT_NE(tray_.Messages[0].find("Test notification"), std::string::npos);
}

}  // namespace
}  // namespace tamix
