#include <gtest/gtest.h>

#include <QTextDocument>

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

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

// The lamps' columns of pixels in a picture: first and last column that differ from black.
std::pair<int, int> LitColumns(const QImage& image) {
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(0, 0, 0)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

// The tray asks for whatever size its panel has, at 1x or 2x: every one is drawn at that size in
// device pixels, centred, with each lamp's middle in its own colour (not a scaled, blurred 32 px one).
TEST(LampPictures, TheIconIsDrawnSharpAndCentredAtEverySizeAndScale) {
    testing::QtTestApp();
    const int picture = 23;  // Login running, Char stopped, Map in alarm
    const StatusTriple status = StatusOfPicture(picture);
    for (int size : {16, 22, 24, 32, 48, 64}) {
        for (qreal scale : {1.0, 2.0}) {
            SCOPED_TRACE(::testing::Message() << size << " px at " << scale << "x");
            const QPixmap pixmap = LampIcon(picture).pixmap(QSize(size, size), scale);
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
            const int pixels = static_cast<int>(size * scale);
            ASSERT_EQ(image.size(), QSize(pixels, pixels));
            EXPECT_EQ(pixmap.devicePixelRatio(), scale);
            const auto [first, last] = LitColumns(image);
            if (pixels < 32) {
                // Lamps only: as much room left of them as right of them.
                EXPECT_LE(std::abs(first - (pixels - 1 - last)), 1);
            } else {
                EXPECT_LE(std::abs((first + last) / 2 - pixels / 2), std::max(2, pixels / 16));
            }
            // Each lamp's middle: the right side of the lit columns, a third of the height apart.
            const int lampX = last - (pixels < 32 ? (last - first) / 2 : pixels * 9 / 64);
            for (int i = 0; i < 3; ++i) {
                const int y = pixels / 6 + i * pixels / 3;
                EXPECT_EQ(image.pixel(lampX, y), Rgb(PictureLampColor(status[i]))) << "lamp " << i;
            }
        }
    }
    EXPECT_FALSE(LauncherIcon().pixmap(QSize(22, 22), 2.0).isNull());
    EXPECT_FALSE(UnloadIcon().pixmap(QSize(24, 24), 1.0).isNull());
}

TEST(QtTray, TheToolTipListsTheThreeStates) {
    const StateWords words = [](int i) {
        return std::string(i == 0 ? "Frozen" : i == 1 ? "Starting" : "Stopped");
    };
    EXPECT_EQ(TrayToolTip("[S] - Tamix Launcher", words),
              "[S] - Tamix Launcher\nLogin: Frozen\nChar: Starting\nMap: Stopped");
    // No words to show: the model's tip alone.
    EXPECT_EQ(TrayToolTip("[S] - Tamix Launcher", nullptr), "[S] - Tamix Launcher");
}

// A server name that looks like markup is shown as the text it is.
TEST(QtTray, AServerNameIsNeverMarkup) {
    testing::QtTestApp();
    QtTray tray;
    tray.SetStateWords([](int) { return std::string("Running"); });
    EXPECT_TRUE(tray.Add({7, platform::TrayIconHandleOfPicture(7), "[<b>S</b>] - Tamix Launcher"}) ||
                !tray.Available());
    ASSERT_NE(tray.Icon(), nullptr);
    QTextDocument shown;
    shown.setHtml(tray.Icon()->toolTip());
    EXPECT_EQ(shown.toPlainText().section('\n', 0, 0), "[<b>S</b>] - Tamix Launcher");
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
    std::string mapWord = "Alarm";
    tray.SetStateWords([&mapWord](int i) { return i < 2 ? std::string("Running") : mapWord; });
    EXPECT_TRUE(tray.Add({7, platform::TrayIconHandleOfPicture(3), "[S] - Tamix Launcher"}) ||
                !tray.Available());
    ASSERT_NE(tray.Icon(), nullptr);
    // Picture 3: Map in alarm.
    EXPECT_EQ(tray.Icon()->toolTip(), "[S] - Tamix Launcher\nLogin: Running\nChar: Running\nMap: Alarm");
    mapWord = "Waiting to retry (next try at 2027-01-03 06:20:00)";
    tray.StatesChanged();
    EXPECT_EQ(tray.Icon()->toolTip(),
              QString::fromStdString("[S] - Tamix Launcher\nLogin: Running\nChar: Running\nMap: " + mapWord));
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
    timer.Tick
        .Connect([&] {
            if (++ticks == 3)
                timer.Enabled(false);
        })
        .Release();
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
    asking.Tick
        .Connect([&] {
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
        })
        .Release();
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

// Watched pipes on Qt's loop: each callback is told what came, one that runs a nested loop is not
// called again inside it (its pipe is still readable) while the others are, and a call for later
// comes once.
TEST(SchedulerDriver, ServesWatchesWithoutReenteringOneAndCallsForLaterOnce) {
    testing::QtTestApp();
    QElapsedTimer elapsed;
    elapsed.start();
    controls::Scheduler scheduler([&] { return elapsed.elapsed(); });
    int a[2], b[2];
    ASSERT_EQ(::pipe2(a, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(b, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::write(a[1], "a", 1), 1);
    int aCalls = 0, bCalls = 0, depth = 0, deepest = 0, calls = 0;
    scheduler.Watch(base::Waitable(a[0]), controls::Readiness::Readable, [&](controls::Readiness happened) {
        EXPECT_EQ(happened, controls::Readiness::Readable);
        ++aCalls;
        deepest = std::max(deepest, ++depth);
        ASSERT_EQ(::write(b[1], "b", 1), 1);
        QElapsedTimer nested;
        nested.start();
        while (bCalls == 0 && nested.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        char byte;
        EXPECT_EQ(::read(a[0], &byte, 1), 1);
        scheduler.Unwatch(base::Waitable(a[0]));
        --depth;
    });
    scheduler.Watch(base::Waitable(b[0]), [&] {
        ++bCalls;
        char byte;
        EXPECT_EQ(::read(b[0], &byte, 1), 1);
    });
    scheduler.CallAfter(20, [&] { ++calls; });
    SchedulerDriver driver(scheduler, nullptr);
    QElapsedTimer wait;
    wait.start();
    while ((aCalls == 0 || calls == 0) && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QTest::qWait(50);
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(bCalls, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(scheduler.Watched(base::Waitable(a[0])));
    scheduler.Unwatch(base::Waitable(b[0]));
    for (int fd : {a[0], a[1], b[0], b[1]})
        ::close(fd);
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
                EXPECT_EQ(box->textFormat(), Qt::PlainText) << "a server name is never markup";
                EXPECT_EQ(box->icon(), c.qtIcon);
                EXPECT_EQ(box->windowIcon().cacheKey(), LauncherIcon().cacheKey());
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
