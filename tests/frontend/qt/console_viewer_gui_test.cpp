#include "frontend/qt/console_viewer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <filesystem>
#include <fstream>

#include "frontend/qt/window_geometry.h"
#include "platform/console_capture.h"
#include "qt_test_app.h"

namespace tamix {
namespace {

TEST(ConsoleLineAssembler, LinesAsATerminalShowsThem) {
    const struct {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        std::string pending;
    } cases[] = {
        {{"a\nb\n"}, {"a", "b"}, ""},
        {{"a\r\nb"}, {"a"}, "b"},
        {{"10%\r20%\r30%"}, {}, "30%"},
        {{"10%\r", "\n"}, {"10%"}, ""},       // CR LF split across two reads
        {{"10%\r", "done\n"}, {"done"}, ""},  // a bare CR split from what follows
        {{"\n\n"}, {"", ""}, ""},
        {{"x\r\r\ny"}, {""}, "y"},
    };
    for (const auto& c : cases) {
        ConsoleLineAssembler assembler;
        std::vector<std::string> lines;
        for (const auto& chunk : c.chunks)
            assembler.Feed(chunk, lines);
        // Completed lines gather across all chunks of a case, while Pending holds only the
        // unfinished rest.
        EXPECT_EQ(lines, c.lines) << c.chunks[0];
        EXPECT_EQ(assembler.Pending(), c.pending) << c.chunks[0];
    }
}

// However long a line runs, only its start is kept: the window shows that, and memory stays flat.
TEST(ConsoleLineAssembler, AnOverlongLineKeepsItsStart) {
    ConsoleLineAssembler assembler;
    std::vector<std::string> lines;
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 800; ++i) {  // 50 MiB without a line end
        assembler.Feed(chunk, lines);
    }
    EXPECT_EQ(assembler.Pending().size(), 16u * 1024);
    assembler.Feed("\nnext\n", lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(16 * 1024, 'x'));
    EXPECT_EQ(lines[1], "next");
}

class ConsoleViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::QtTestApp();
        // The process id in the name keeps test programs running at the same time out of each
        // other's folder.
        dir = std::filesystem::temp_directory_path() / ("tamix-console-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "map-server.console.log").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next Poll. Binary mode keeps CR and LF as given.
    void Append(const std::string& text) { std::ofstream(file, std::ios::app | std::ios::binary) << text; }

    std::filesystem::path dir;
    std::string file;
};

TEST_F(ConsoleViewTest, FollowsTheCaptureFileAndRewritesLinesAfterABareCR) {
    ConsoleWindowView view(file, "map-server");
    view.Poll();  // the file does not exist yet
    EXPECT_EQ(view.toPlainText(), "");
    Append("Map server starting\nLoading 10%");
    view.Poll();
    EXPECT_EQ(view.toPlainText(), "Map server starting\nLoading 10%");
    Append("\rLoading 100%\nReady\n");
    view.Poll();
    EXPECT_EQ(view.toPlainText(), "Map server starting\nLoading 100%\nReady\n");
    // With nothing new in the file, a second Poll must not add the same lines again.
    view.Poll();
    EXPECT_EQ(view.toPlainText(), "Map server starting\nLoading 100%\nReady\n");
}

TEST_F(ConsoleViewTest, AReplacedFileStartsOver) {
    ConsoleWindowView view(file, "map-server");
    Append("old line one\nold line two\n");
    view.Poll();
    std::filesystem::remove(file);
    // Appending creates the file anew with 4 bytes where the old one had 26, so a read position
    // kept from before would lie past its end.
    Append("new\n");
    view.Poll();
    EXPECT_EQ(view.toPlainText(), "new\n");
}

// Rotated at its size, the file starts again under the same name: the window follows it.
TEST_F(ConsoleViewTest, ARotatedFileIsFollowed) {
    ConsoleWindowView view(file, "map-server");
    // 200 characters and the line end make 201 bytes, above the limit of 100 passed below, so the
    // rotation must take place.
    Append(std::string(200, 'x') + "\n");
    view.Poll();
    ASSERT_TRUE(platform::RotateCaptureIfFull(file, 100));
    Append("after rotation\n");
    view.Poll();
    EXPECT_EQ(view.toPlainText(), "after rotation\n");
}

// More than the window would show came since the last look: it starts over near the end, never
// reading all that came.
TEST_F(ConsoleViewTest, AFloodIsSkippedToItsEnd) {
    ConsoleWindowView view(file, "map-server");
    Append("before\n");
    view.Poll();
    std::string flood;
    for (int i = 0; i < 3000; ++i) {  // 300 KB in fewer lines than the window keeps
        flood += "flood line " + std::to_string(i) + std::string(90, '.') + "\n";
    }
    Append(flood + "last\n");
    view.Poll();
    const std::string shown = view.toPlainText().toStdString();
    EXPECT_EQ(shown.find("before"), std::string::npos);
    EXPECT_EQ(shown.find("flood line 0."), std::string::npos);
    EXPECT_TRUE(shown.ends_with("flood line 2999" + std::string(90, '.') + "\nlast\n"));
    EXPECT_LE(shown.size(), 256u * 1024);
}

TEST_F(ConsoleViewTest, ViewerShowsAndHidesOneWindowPerConsole) {
    Append("hello\n");
    QtConsoleViewer viewer;
    viewer.Show(7, file, "map-server");
    ConsoleWindowView* view = viewer.View(7);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), "map-server");
    // The text is there without a Poll from the test, as showing the window already reads the
    // file.
    EXPECT_EQ(view->toPlainText(), "hello\n");
    viewer.Hide(7);
    EXPECT_FALSE(view->isVisible());
    viewer.Show(7, file, "map-server");
    // Hiding keeps the window object, and showing the same number again brings back that object.
    EXPECT_EQ(viewer.View(7), view);
    viewer.Hide(8);  // unknown: nothing happens
    EXPECT_EQ(viewer.View(8), nullptr);
}

// The capture holds every run's output; the window shows the one of the process now running.
TEST_F(ConsoleViewTest, OnlyTheOutputSinceTheLastStartIsShown) {
    Append("old run line\n" + platform::CaptureStartLine("map-server", "Sun 10:00") + "\nearlier run\n" +
           platform::CaptureStartLine("map-server", "Sun 11:00") + "\nthis run\nLoading 5%");
    ConsoleWindowView view(file, "map-server");
    view.Poll();
    EXPECT_EQ(view.toPlainText(), "this run\nLoading 5%");
    Append("\rLoading 100%\n");
    view.Poll();
    EXPECT_EQ(view.toPlainText(), "this run\nLoading 100%\n");
    // Restarted while the window is open: it starts over with the new run.
    Append(platform::CaptureStartLine("map-server", "Sun 12:00") + "\nrestarted\n");
    view.Poll();
    EXPECT_EQ(view.toPlainText(), "restarted\n");
}

// A console opens beside the main window, not over its Show buttons, and whole on the screen.
TEST_F(ConsoleViewTest, AConsoleOpensBesideTheMainWindowOnTheScreen) {
    const QRect available = testing::QtTestApp().primaryScreen()->availableGeometry();
    struct Case {
        const char* where;
        QRect owner;
    } cases[] = {
        {"room to the right", QRect(available.left() + 10, available.top() + 10, 100, 300)},
        {"at the right edge", QRect(available.right() - 110, available.top() + 10, 100, 300)},
        {"as wide as the screen", QRect(available.left(), available.top(), available.width() - 4, 200)},
    };
    int console = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget owner;
        owner.setGeometry(c.owner);
        owner.show();
        QtConsoleViewer viewer;
        viewer.SetOwner(&owner);
        viewer.Show(static_cast<uint32_t>(console++), file, "map-server");
        ConsoleWindowView* view = viewer.View(static_cast<uint32_t>(console - 1));
        ASSERT_NE(view, nullptr);
        const QRect placed = view->frameGeometry();
        EXPECT_FALSE(placed.intersects(owner.frameGeometry()))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        EXPECT_TRUE(available.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    }
}

TEST(PlaceBesideTest, RightElseLeftElseBelowAlwaysOnTheScreen) {
    const QRect screen(0, 0, 1600, 1000);
    const QSize console(680, 340);
    struct Case {
        const char* what;
        QRect owner;
        QRect placed;
    } cases[] = {
        {"right", QRect(100, 100, 600, 500), QRect(700, 100, 680, 340)},
        {"right, slid up from the bottom", QRect(100, 800, 600, 150), QRect(700, 660, 680, 340)},
        {"left", QRect(900, 100, 600, 500), QRect(220, 100, 680, 340)},
        {"below", QRect(200, 100, 1200, 500), QRect(200, 600, 680, 340)},
        {"below, slid left from the right", QRect(0, 100, 1600, 500), QRect(0, 600, 680, 340)},
        {"no room: over the right side, on the screen", QRect(0, 0, 1600, 1000), QRect(920, 0, 680, 340)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlaceBeside(c.owner, console, screen), c.placed);
    }
    // A console larger than the screen is shrunk to it.
    EXPECT_EQ(PlaceBeside(QRect(0, 0, 100, 100), QSize(2000, 1200), screen), screen);
}

}  // namespace
}  // namespace tamix
