#include "shell/sys_tray.h"

#include <gtest/gtest.h>

#include "support/fake_tray.h"

namespace tamix {
namespace {

using testing::FakeTray;

class SysTrayTest : public ::testing::Test {
  protected:
    FakeTray tray;
    std::unique_ptr<frmSysTray> icon = std::make_unique<frmSysTray>(&tray, 0, "Tamix Launcher");

    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& item : icon->MenuItems())
            out.push_back(item.Caption);
        return out;
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> out;
        for (const auto& item : icon->MenuItems())
            out.push_back(item.Tag);
        return out;
    }
};

TEST_F(SysTrayTest, CreatingAddsTheIconWithAllFieldsAndDestroyingRemovesIt) {
    ASSERT_EQ(tray.Adds.size(), 1u);
    EXPECT_EQ(tray.Adds[0].Flags, 7u);
    EXPECT_EQ(tray.Adds[0].Tip, "Tamix Launcher");
    EXPECT_EQ(icon->ToolTip(), "Tamix Launcher");
    icon.reset();
    EXPECT_EQ(tray.Deletes, 1);
    EXPECT_FALSE(tray.Shown);
    EXPECT_EQ(tray.Listener, nullptr);
}

TEST_F(SysTrayTest, ToolTipIsCutTo63CharactersAndWrittenOnlyWhenItChanges) {
    icon->ToolTip("[Test] - Tamix Launcher");
    icon->ToolTip("[Test] - Tamix Launcher");
    ASSERT_EQ(tray.Modifies.size(), 1u);
    EXPECT_EQ(tray.Modifies[0].Flags, platform::kTrayFlagTip);
    EXPECT_EQ(icon->ToolTip(), "[Test] - Tamix Launcher");

    const std::string longTip(70, 'x');
    icon->ToolTip(longTip);
    EXPECT_EQ(icon->ToolTip(), std::string(63, 'x'));
    EXPECT_EQ(tray.Icon.Tip.size(), 63u);
    // The cut text never equals the long one, so it is written again, as the record compares.
    icon->ToolTip(longTip);
    EXPECT_EQ(tray.Modifies.size(), 3u);
}

TEST_F(SysTrayTest, ToolTipReadStopsAtAZeroCharacter) {
    icon->ToolTip(std::string("abc\0def", 7));
    EXPECT_EQ(icon->ToolTip(), "abc");
}

TEST_F(SysTrayTest, SameIconHandleTwiceMakesOneCall) {
    icon->IconHandle(9);
    icon->IconHandle(9);
    ASSERT_EQ(tray.Modifies.size(), 1u);
    EXPECT_EQ(tray.Modifies[0].Flags, platform::kTrayFlagIcon);
    EXPECT_EQ(icon->IconHandle(), 9);
    icon->IconHandle(0);
    EXPECT_EQ(tray.Modifies.size(), 2u);
}

TEST_F(SysTrayTest, FirstItemReusesIndexZeroLaterOnesGrow) {
    EXPECT_EQ(icon->AddMenuItem("&Show", "open", true), 0);
    EXPECT_EQ(icon->AddMenuItem("One", "k1"), 1);
    EXPECT_EQ(icon->AddMenuItem("Two", "k2", true), 2);
    EXPECT_EQ(icon->DefaultMenuIndex(), 2);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"&Show", "One", "Two"}));
    EXPECT_TRUE(icon->MenuItems()[1].Visible);
}

TEST_F(SysTrayTest, RemovingMovesLaterItemsDown) {
    for (const char* c : {"a", "b", "c", "d"})
        icon->AddMenuItem(c, std::string("k") + c);
    icon->RemoveMenuItem(2);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(Keys(), (std::vector<std::string>{"ka", "kb", "kd"}));
    icon->RemoveMenuItem(0);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"", "b", "d"}));
    EXPECT_EQ(Keys()[0], "ka");
    icon->RemoveMenuItem(3);
    icon->RemoveMenuItem(-1);
    EXPECT_EQ(Captions().size(), 3u);
}

TEST_F(SysTrayTest, InvalidIndexesChangeNothingAndAnInvalidDefaultBecomesZero) {
    icon->AddMenuItem("a", "ka");
    icon->AddMenuItem("b", "kb");
    icon->EnableMenuItem(1, false);
    icon->EnableMenuItem(5, false);
    EXPECT_FALSE(icon->MenuItems()[1].Enabled);
    EXPECT_TRUE(icon->MenuItems()[0].Enabled);
    icon->DefaultMenuIndex(1);
    EXPECT_EQ(icon->DefaultMenuIndex(), 1);
    icon->DefaultMenuIndex(2);
    EXPECT_EQ(icon->DefaultMenuIndex(), 0);
}

TEST_F(SysTrayTest, ShowMenuBringsTheOwnerForwardAndOpensWithTheDefaultItem) {
    icon->AddMenuItem("&Show", "open", true);
    icon->AddMenuItem("Other", "x");
    icon->EnableMenuItem(1, false);
    icon->ShowMenu();
    EXPECT_EQ(tray.ForegroundCalls, 1);
    ASSERT_EQ(tray.Popups.size(), 1u);
    EXPECT_EQ(tray.Popups[0].DefaultIndex, 0);
    ASSERT_EQ(tray.Popups[0].Items.size(), 2u);
    EXPECT_EQ(tray.Popups[0].Items[0].Caption, "&Show");
    EXPECT_FALSE(tray.Popups[0].Items[1].Enabled);
}

TEST_F(SysTrayTest, MouseMessagesRaiseTheirEvents) {
    std::vector<std::string> seen;
    icon->SysTrayMouseDown.Connect([&](int b) { seen.push_back("down" + std::to_string(b)); }).Release();
    icon->SysTrayMouseUp.Connect([&](int b) { seen.push_back("up" + std::to_string(b)); }).Release();
    icon->SysTrayMouseMove.Connect([&] { seen.push_back("move"); }).Release();
    icon->SysTrayDoubleClick.Connect([&](int b) { seen.push_back("dbl" + std::to_string(b)); }).Release();
    using M = platform::TrayMouseEvent;
    const struct {
        M message;
        const char* event;
    } cases[] = {
        {M::Move, "move"},
        {M::LeftDown, "down1"},
        {M::LeftUp, "up1"},
        {M::RightDown, "down2"},
        {M::RightUp, "up2"},
        {M::LeftDoubleClick, "dbl1"},
        {M::RightDoubleClick, "dbl2"},
    };
    for (const auto& c : cases) {
        seen.clear();
        tray.Mouse(c.message);
        EXPECT_EQ(seen, std::vector<std::string>{c.event}) << c.event;
    }
}

TEST_F(SysTrayTest, MenuChoiceRaisesMenuClickWithIndexAndKey) {
    icon->AddMenuItem("&Show", "open", true);
    icon->AddMenuItem("Other", "other");
    std::vector<std::pair<int, std::string>> clicks;
    icon->MenuClick.Connect([&](int index, std::string key) { clicks.emplace_back(index, key); }).Release();
    tray.Choose(1);
    tray.Choose(7);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], std::make_pair(1, std::string("other")));
}

TEST(SysTrayWithoutArea, KeepsItsStateWithoutATray) {
    frmSysTray icon(nullptr, 0, "Tamix Launcher");
    icon.ToolTip("tip");
    icon.IconHandle(3);
    icon.AddMenuItem("&Show", "open", true);
    icon.ShowMenu();
    EXPECT_EQ(icon.ToolTip(), "tip");
    EXPECT_EQ(icon.IconHandle(), 3);
}

}  // namespace
}  // namespace tamix
