#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "controls/scheduler.h"
#include "frontend/qt/lamp_pictures.h"
#include "frontend/qt/qt_dialogs.h"
#include "frontend/qt/qt_tray.h"
#include "frontend/qt/scheduler_driver.h"
#include "qt_test_app.h"
#include "shell/status_light.h"

namespace tamix {
namespace {

QRgb Rgb(controls::Color c) {
    return qRgb(c.r, c.g, c.b);
}

TEST(LampPictures, EachPictureDrawsItsThreeLampsOnBlack) {
    testing::QtTestApp();
    for (int k = 0; k < kLampPictureCount; ++k) {
        const QImage image = LampPicture(k).toImage();
        ASSERT_EQ(image.size(), QSize(32, 32));
        EXPECT_EQ(image.pixel(31, 31), qRgb(0, 0, 0)) << k;
        const StatusTriple status = StatusOfPicture(k);
        for (int i = 0; i < 3; ++i) {
            // The middle of lamp i (L top, C middle, M bottom).
            EXPECT_EQ(image.pixel(19, 6 + i * 10), Rgb(PictureLampColor(status[i]))) << k << " lamp " << i;
        }
    }
    // Out of range: the grey lamps.
    EXPECT_EQ(LampPicture(99).toImage(), LampPicture(8).toImage());
}

TEST(QtTray, TheMenuShowsItsItemsWithTheDefaultInBold) {
    testing::QtTestApp();
    QtTray tray;
    struct Listener : platform::TrayListener {
        std::vector<int> chosen;
        void TrayMouse(platform::TrayMouseEvent) override {}
        void TrayMenuChosen(int index) override { chosen.push_back(index); }
    } listener;
    tray.SetListener(&listener);
    EXPECT_TRUE(tray.Add({7, platform::TrayIconHandleOfPicture(3), "[S] - Tamix Launcher"}) ||
                !tray.Available());
    ASSERT_NE(tray.Icon(), nullptr);
    EXPECT_EQ(tray.Icon()->toolTip(), "[S] - Tamix Launcher");
    tray.PopupMenu({{"&Show", true, true}, {"Other", false, true}}, 0);
    QMenu* menu = tray.Menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->font().bold());
    EXPECT_EQ(menu->defaultAction(), menu->actions()[0]);
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    menu->actions()[0]->trigger();
    EXPECT_EQ(listener.chosen, std::vector<int>{0});
    menu->close();
    EXPECT_TRUE(tray.Delete());
    EXPECT_EQ(tray.Icon(), nullptr);
    EXPECT_FALSE(tray.Modify({2, 1, ""}));
}

TEST(SchedulerDriver, TicksOnTimeAndStopsWhenNothingIsArmed) {
    testing::QtTestApp();
    QElapsedTimer elapsed;
    elapsed.start();
    controls::Scheduler scheduler([&] { return elapsed.elapsed(); });
    controls::Timer& timer = scheduler.CreateTimer("t", 30, true);
    int ticks = 0;
    timer.Tick.Connect([&] {
        if (++ticks == 3)
            timer.Enabled(false);
    }).Release();
    int after = 0;
    SchedulerDriver driver(scheduler, [&] { ++after; });
    QElapsedTimer wait;
    wait.start();
    while (ticks < 3 && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(ticks, 3);
    EXPECT_GE(elapsed.elapsed(), 90);
    EXPECT_GE(after, 3);
    EXPECT_EQ(driver.ArmedMs(), -1);
    timer.Enabled(true);
    EXPECT_GE(driver.ArmedMs(), 0);
}

TEST(SchedulerDriver, AModalMessageBoxLetsOtherTimersTick) {
    testing::QtTestApp();
    QElapsedTimer elapsed;
    elapsed.start();
    controls::Scheduler scheduler([&] { return elapsed.elapsed(); });
    controls::Timer& asking = scheduler.CreateTimer("asking", 10, true);
    controls::Timer& other = scheduler.CreateTimer("other", 20, true);
    QtDialogs dialogs;
    int otherTicks = 0;
    int askingTicks = 0;
    platform::MsgAnswer answer = platform::MsgAnswer::Ok;
    other.Tick.Connect([&] { ++otherTicks; }).Release();
    asking.Tick.Connect([&] {
        ++askingTicks;
        asking.Enabled(false);
        // Answer the box once the other timer has ticked a few times.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (otherTicks < 3)
                return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    box->button(QMessageBox::No)->click();
                }
            }
        });
        closer.start(10);
        answer = dialogs.MsgBox("Question?", platform::MsgIcon::Warning, platform::MsgButtons::YesNo, 1,
                                "Tamix Launcher");
    }).Release();
    SchedulerDriver driver(scheduler, nullptr);
    QElapsedTimer wait;
    wait.start();
    while (askingTicks == 0 || (otherTicks < 3 && wait.elapsed() < 5000)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (wait.elapsed() > 5000)
            break;
    }
    EXPECT_EQ(askingTicks, 1);
    EXPECT_GE(otherTicks, 3);
    EXPECT_EQ(answer, platform::MsgAnswer::No);
}

TEST(QtDialogs, BoxesCarryTheirTitleIconButtonsAndDefault) {
    testing::QtTestApp();
    QtDialogs dialogs;
    struct Case {
        platform::MsgIcon icon;
        platform::MsgButtons buttons;
        int defaultButton;
        QMessageBox::Icon qtIcon;
        QMessageBox::StandardButton expectedDefault;
    } cases[] = {
        {platform::MsgIcon::Critical, platform::MsgButtons::Ok, 0, QMessageBox::Critical, QMessageBox::Ok},
        {platform::MsgIcon::Warning, platform::MsgButtons::YesNo, 1, QMessageBox::Warning, QMessageBox::No},
        {platform::MsgIcon::Question, platform::MsgButtons::YesNoCancel, 2, QMessageBox::Question,
         QMessageBox::Cancel},
        {platform::MsgIcon::Exclamation, platform::MsgButtons::OkCancel, 0, QMessageBox::Warning,
         QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        bool checked = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                checked = true;
                EXPECT_EQ(box->windowTitle(), "Title");
                EXPECT_EQ(box->text(), "Text");
                EXPECT_EQ(box->icon(), c.qtIcon);
                EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()),
                          box->button(c.expectedDefault));
                box->defaultButton()->click();
            }
        });
        dialogs.MsgBox("Text", c.icon, c.buttons, c.defaultButton, "Title");
        EXPECT_TRUE(checked);
    }
}

TEST(QtDialogs, FileFilterTakesTheVisualBasicForm) {
    EXPECT_EQ(QtFileFilter("Executables|*.exe|All files|*.*"), "Executables (*.exe);;All files (*.*)");
    EXPECT_EQ(QtFileFilter("Servers|login*;char*"), "Servers (login* char*)");
    EXPECT_EQ(QtFileFilter(""), "");
}

}  // namespace
}  // namespace tamix
