#include "shell/status_light.h"
#include "supervision/supervision.h"

#include <gtest/gtest.h>

#include "controls/label.h"
#include "controls/window.h"
#include "shell/shell.h"
#include "support/fake_tray.h"
#include "support/launcher_fixture.h"

namespace tamix {
namespace {

using controls::Color;

TEST(PictureTable, EveryPictureShowsItsOwnTripleAndBack) {
    for (int k = 0; k < kLampPictureCount; ++k) {
        EXPECT_EQ(PictureForStatus(StatusOfPicture(k)), k) << k;
    }
    int found = 0;
    for (int l = 0; l < 3; ++l)
        for (int c = 0; c < 3; ++c)
            for (int m = 0; m < 3; ++m)
                found += PictureForStatus({l, c, m}).has_value();
    // 27 triples, one without a picture.
    EXPECT_EQ(found, 26);
    EXPECT_FALSE(PictureForStatus({1, 2, 1}));
}

TEST(PictureTable, RowsOfTheTable) {
    const struct {
        StatusTriple status;
        int picture;
    } cases[] = {
        {{0, 0, 0}, 0},  {{1, 0, 0}, 1},  {{2, 2, 2}, 8},  {{2, 2, 1}, 9},  {{0, 0, 2}, 15},
        {{2, 1, 1}, 17}, {{1, 1, 2}, 24}, {{0, 2, 0}, 25}, {{0, 2, 1}, 23}, {{1, 2, 0}, 22},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureForStatus(c.status), c.picture);
    }
    EXPECT_FALSE(PictureForStatus({3, 0, 0}));
}

TEST(LampColors, SemAndPictureColoursByStatus) {
    EXPECT_EQ(SemColor(0), (Color{0, 192, 0}));
    EXPECT_EQ(SemColor(1), (Color{255, 0, 0}));
    EXPECT_EQ(SemColor(2), (Color{192, 192, 192}));
    EXPECT_EQ(SemColor(9), (Color{192, 192, 192}));
    EXPECT_EQ(PictureLampColor(0), (Color{0, 128, 0}));
    EXPECT_EQ(PictureLampColor(1), (Color{255, 0, 0}));
    EXPECT_EQ(PictureLampColor(-1), (Color{192, 192, 192}));
}

class StatusLightTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fx.platform.tray = &tray;
        fx.Make();
        fx.principal().shell().SetupTray("Test");
        fx.principal().shell().statusLight().StatusSource([this](int i) { return status_[i]; });
    }
    void SetStatus(int l, int c, int m) {
        status_ = {static_cast<ComponentStatus>(l), static_cast<ComponentStatus>(c),
                   static_cast<ComponentStatus>(m)};
    }
    std::array<ComponentStatus, 3> status_{ComponentStatus::Stopped, ComponentStatus::Stopped,
                                           ComponentStatus::Stopped};
    Color Sem(int i) { return fx.Get<controls::Label>("Sem", i).BackColor(); }
    int WindowIcon() { return fx.Get<controls::Window>("Principal").Icon(); }

    testing::FakeTray tray;
    testing::LauncherFixture fx;
};

TEST_F(StatusLightTest, AllStoppedShowsPictureEightAndGreyLamps) {
    SetStatus(2, 2, 2);
    fx.Advance(2000);
    EXPECT_EQ(tray.Icon.Icon, platform::TrayIconHandleOfPicture(8));
    EXPECT_EQ(WindowIcon(), 8);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Sem(i), (Color{192, 192, 192}));
}

TEST_F(StatusLightTest, ATickEveryTwoSecondsFollowsTheStates) {
    SetStatus(0, 1, 2);
    fx.Advance(1999);
    EXPECT_EQ(WindowIcon(), 8);
    fx.Advance(1);
    EXPECT_EQ(WindowIcon(), 18);
    EXPECT_EQ(Sem(0), (Color{0, 192, 0}));
    EXPECT_EQ(Sem(1), (Color{255, 0, 0}));
    EXPECT_EQ(Sem(2), (Color{192, 192, 192}));
}

TEST_F(StatusLightTest, ATripleWithoutPictureKeepsTheLastOneButTheLampsFollow) {
    SetStatus(0, 0, 0);
    fx.Advance(2000);
    const size_t calls = tray.Modifies.size();
    SetStatus(1, 2, 1);
    fx.Advance(2000);
    EXPECT_EQ(WindowIcon(), 0);
    EXPECT_EQ(tray.Modifies.size(), calls);
    EXPECT_EQ(Sem(0), (Color{255, 0, 0}));
    EXPECT_EQ(Sem(1), (Color{192, 192, 192}));
    EXPECT_EQ(Sem(2), (Color{255, 0, 0}));
}

TEST_F(StatusLightTest, AStoppedLampDrawnDarkGreyIsLightGreyAfterTheNextTick) {
    fx.Get<controls::Label>("Sem", 1).BackColor({128, 128, 128});
    fx.Advance(2000);
    EXPECT_EQ(Sem(1), (Color{192, 192, 192}));
}

TEST_F(StatusLightTest, MemTickWritesTheGaugeEveryFiveSeconds) {
    auto& label = fx.Get<controls::Label>("PMemory");
    EXPECT_EQ(label.Caption(), "loading....");
    fx.Advance(4999);
    EXPECT_EQ(label.Caption(), "loading....");
    fx.Advance(1);
    // The fixture's machine: 512 MB of 1 GB free, no swap.
    EXPECT_EQ(label.Caption(), "50% (512 MB)");
}

}  // namespace
}  // namespace tamix
