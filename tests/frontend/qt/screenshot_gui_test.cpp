// Each tab drawn on a real X server: the test runs itself again under xvfb-run and grabs the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "controls/controls.h"
#include "frontend/qt/lamp_pictures.h"
#include "frontend/qt/main_window.h"
#include "qt_test_app.h"
#include "support/launcher_fixture.h"
#include "support/wait_for_child.h"

namespace tamix {
namespace {

constexpr const char* kChildTest = "XvfbScreenshot.EachTabIsDrawn";

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

// Distinct colours of an image, counted up to a limit.
size_t DistinctColours(const QImage& image, size_t limit) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
            if (colours.size() >= limit)
                return colours.size();
        }
    }
    return colours.size();
}

// A desktop's dark theme, as a platform theme would hand it to the application.
QPalette DarkPalette() {
    QPalette dark;
    const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230);
    for (auto role : {QPalette::Window, QPalette::Button}) {
        dark.setColor(role, window);
    }
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(role, text);
    }
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

double Luminance(const QColor& c) {
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const std::vector<std::string> kUpgradeControls = {
    "nPath(0)", "nPath(2)",   "cmd_nBrowse(0)", "cmd_nBrowse(2)", "oPath(0)",    "oPath(2)",
    "oPath(3)", "optMode(0)", "optMode(2)",     "chk_Opts(0)",    "chk_Opts(2)", "UpdateNow"};
const std::vector<std::string> kRandomizerControls = {
    "opt_Rnd(0)",    "opt_Rnd(2)", "Command2",       "cmdParam",       "rIni",
    "rEnd",          "rAdd(0)",    "rAdd(1)",        "lstRnd",         "txtMxD(0)",
    "txtMxD(1)",     "lstDay",     "txt_Time(0)",    "ScrollTime(0)",  "txt_Time(1)",
    "ScrollTime(1)", "cmbRstrt",   "cmdCalendar(0)", "cmdCalendar(1)", "lstDTRands"};

// Laid out: each control of the tab is shown, with room to be used, inside the window, and none
// covers another.
void ExpectLaidOut(MainWindow& window, const std::vector<std::string>& names, int tab) {
    std::vector<std::pair<std::string, QRect>> places;
    for (const std::string& name : names) {
        QWidget* widget = window.WidgetOf(name);
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_TRUE(widget->isVisible()) << "tab " << tab << ": " << name;
        const QRect place(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        EXPECT_GE(place.width(), 12) << name;
        EXPECT_GE(place.height(), 12) << name;
        EXPECT_TRUE(window.rect().contains(place)) << name;
        for (const auto& [other, rect] : places) {
            EXPECT_FALSE(rect.intersects(place)) << name << " covers " << other;
        }
        places.emplace_back(name, place);
    }
}

TEST(XvfbScreenshot, EachTabIsDrawn) {
    if (!std::getenv("TAMIX_GUI_ON_X")) {
        GTEST_SKIP() << "runs under xvfb-run, started by XvfbScreenshot.UnderAVirtualXServer";
    }
    testing::QtTestApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const std::string look = std::getenv("TAMIX_SHOT_LOOK") ? std::getenv("TAMIX_SHOT_LOOK") : "light";
    if (look == "dark") {
        QApplication::setPalette(DarkPalette());
    }
    testing::LauncherFixture fx;
    fx.Load();
    // One server of each state word.
    fx.Get<controls::Button>("bStart", 0).Caption("Stop");
    fx.Get<controls::Button>("bStart", 0).BackColor({0, 192, 0});
    fx.Get<controls::Label>("Sem", 0).BackColor({0, 192, 0});
    fx.Get<controls::Button>("bStart", 1).Caption("Stop");
    fx.Get<controls::Button>("bStart", 1).BackColor({0, 192, 0});
    fx.Get<controls::Label>("Sem", 1).BackColor({255, 0, 0});
    // A few rules and calendar entries, so the randomizer's lists show what they hold.
    std::string answer;
    for (const char* command : {"rule base_exp_rate 50 150", "rule item_rate_card 100 300",
                                "calendar add Mon 07:05 yes", "calendar add Sat 22:30 no"}) {
        ASSERT_TRUE(fx.principal().ConsoleCommand(command, answer)) << command;
    }
    fx.Get<controls::TextBox>("nPath", 0).Text("/srv/builds/login-server");
    ViewContext context;
    context.stateWord = [](int i) { return std::string(i == 0 ? "Running" : i == 1 ? "Alarm" : "Stopped"); };
    MainWindow window(fx.principal().Form(), context);
    window.resize(760, 520);
    window.Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString out = QString(TAMIX_BINARY_DIR) + "/gui-screenshots";
    QDir().mkpath(out);
    const qreal scale = window.devicePixelRatioF();
    const QString prefix = QString("/%1-%2x-").arg(QString::fromStdString(look)).arg(scale);
    for (int tab = 0; tab < window.Tabs()->count(); ++tab) {
        window.Tabs()->setCurrentIndex(tab);
        QTest::qWait(150);
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        ASSERT_FALSE(shot.isNull());
        shot.save(out + prefix + QString("tab%1.png").arg(tab));
        EXPECT_GE(shot.width(), 700 * scale) << "tab " << tab;
        // A blank or unpainted window has one or two colours; a drawn tab has text, frames, widgets.
        EXPECT_GE(DistinctColours(shot, 8), 8u) << "tab " << tab;
        if (tab >= 2) {
            ExpectLaidOut(window, tab == 2 ? kUpgradeControls : kRandomizerControls, tab);
        }
        if (tab != 0) {
            continue;
        }
        const char* words[] = {"Running", "Alarm", "Stopped"};
        for (int i = 0; i < 3; ++i) {
            auto* word = window.findChild<QLabel*>(QString("stateWord(%1)").arg(i));
            ASSERT_NE(word, nullptr) << i;
            EXPECT_TRUE(word->isVisible()) << i;
            EXPECT_EQ(word->text(), words[i]);
            // The word is drawn: its place in the picture holds more than the background, and its
            // text stands out from the window as a desktop theme sets it.
            const QRect place(word->mapTo(&window, QPoint(0, 0)) * scale, word->size() * scale);
            EXPECT_GE(DistinctColours(shot.copy(place), 3), 3u) << words[i];
            EXPECT_GE(Contrast(word->palette().color(QPalette::WindowText),
                               word->palette().color(QPalette::Window)),
                      4.5)
                << words[i];
        }
        // Coloured buttons keep readable captions on either palette.
        for (const char* name : {"bStart(0)", "bStart(3)"}) {
            QWidget* button = window.WidgetOf(name);
            ASSERT_NE(button, nullptr);
            EXPECT_GE(Contrast(button->palette().color(QPalette::ButtonText),
                               button->palette().color(QPalette::Button)),
                      4.5)
                << name;
        }
        const QColor text = window.WidgetOf("SName")->palette().color(QPalette::WindowText);
        EXPECT_EQ(text, QApplication::palette().color(QPalette::WindowText)) << "labels follow the theme";
    }
    // The tray's sizes, for a look at them.
    for (int size : {16, 22, 24, 32}) {
        LampIcon(23).pixmap(QSize(size, size), scale).save(out + prefix + QString("tray%1.png").arg(size));
    }
}

TEST(XvfbScreenshot, UnderAVirtualXServer) {
    if (std::getenv("TAMIX_GUI_ON_X"))
        GTEST_SKIP() << "already under X";
    const std::string xvfbRun = FindInPath("xvfb-run");
    if (xvfbRun.empty())
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") + kChildTest;
    struct Look {
        const char* palette;
        const char* scale;
    };
    for (const Look& look : {Look{"light", "1"}, Look{"dark", "1"}, Look{"light", "2"}, Look{"dark", "2"}}) {
        SCOPED_TRACE(std::string(look.palette) + " at " + look.scale + "x");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("TAMIX_GUI_ON_X", "1", 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("TAMIX_SHOT_LOOK", look.palette, 1);
            ::setenv("QT_SCALE_FACTOR", look.scale, 1);
            ::execl(xvfbRun.c_str(), "xvfb-run", "-a", "-s", "-screen 0 2048x1536x24", self.c_str(),
                    filter.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        if (!testing::WaitForChildEnd(pid, status, 13000)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the screenshot run did not end in time";
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the screenshot run under xvfb-run failed";
    }
}

}  // namespace
}  // namespace tamix
