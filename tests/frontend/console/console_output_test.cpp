#include "frontend/console/console_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/linux/fd_terminal.h"
#include "support/wait_until.h"

namespace tamix {
namespace {

std::string ReadAvailable(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

TEST(ShowControlCharacters, OnlyTabAndLineEndStayRaw) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"plain text 123", "plain text 123"},
        {"a\tb", "a\tb"},
        {"two\nlines", "two\nlines"},
        {"\033[2J\033]0;owned\007", "^[[2J^[]0;owned^G"},
        {std::string("nul\0end", 7), "nul^@end"},
        {"progress\r100%", "progress^M100%"},
        {"del\x7f", "del^?"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 text is not a control character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowControlCharacters(c.text), c.shown) << c.shown;
    }
}

class ConsoleOutputTest : public ::testing::Test {
  protected:
    ConsoleOutputTest() {
        std::signal(SIGPIPE, SIG_IGN);  // as main() has it
        EXPECT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
        ::fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    }
    ~ConsoleOutputTest() override {
        for (int fd : pipe_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    int pipe_[2] = {-1, -1};
};

// A reader that does not read (stdout on a pipe nobody empties, a terminal paused with Ctrl-S):
// lines never block, the ones that do not fit are counted and said once there is room.
TEST_F(ConsoleOutputTest, AFullPipeDropsLinesAndSaysHowManyLater) {
    ASSERT_GE(::fcntl(pipe_[1], F_SETPIPE_SZ, 4096), 4096);
    platform::FdTerminalOutput stream(pipe_[1]);
    ConsoleOutput out(stream, 1024);
    const std::string line(99, 'x');  // 100 bytes with its line end
    const int lines = 100;            // 10,000 bytes against a pipe of 4 KiB and 1 KiB of buffer
    for (int i = 0; i < lines; ++i) {
        out.Line(line);
    }
    EXPECT_TRUE(out.Pending());
    const size_t dropped = out.Dropped();
    EXPECT_GE(dropped, 40u);

    std::string read = ReadAvailable(pipe_[0]);
    out.Flush();  // what waited in the buffer
    out.Line("after");
    read += ReadAvailable(pipe_[0]);
    const std::string notice =
        "(" + std::to_string(dropped) + " lines dropped: the output was not read in time)\n";
    EXPECT_EQ(read.find(notice), read.size() - notice.size() - 6);
    EXPECT_EQ(read.substr(read.size() - 6), "after\n");
    EXPECT_EQ(read.find(notice), (lines - dropped) * 100);  // whole lines only before it
    EXPECT_FALSE(out.Pending());
    EXPECT_EQ(out.Dropped(), 0u);
}

// The shell shares the terminal's description: non-blocking writes must not leave it non-blocking.
TEST_F(ConsoleOutputTest, TheSharedDescriptionKeepsItsFlags) {
    {
        platform::FdTerminalOutput stream(pipe_[1]);
        ConsoleOutput out(stream);
        out.Line("one");
        EXPECT_EQ(::fcntl(pipe_[1], F_GETFL) & O_NONBLOCK, 0);
    }
    EXPECT_EQ(::fcntl(pipe_[1], F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(ReadAvailable(pipe_[0]), "one\n");
}

// `| head -2`: the reader went away. The stream closes quietly and its number now leads to
// /dev/null, so nothing opened later lands there.
TEST_F(ConsoleOutputTest, AGoneReaderClosesTheStream) {
    platform::FdTerminalOutput stream(pipe_[1]);
    ConsoleOutput out(stream);
    out.Line("first");
    ::close(pipe_[0]);
    pipe_[0] = -1;
    out.Line("second");
    EXPECT_TRUE(out.Closed());
    EXPECT_FALSE(out.Waitable().Valid());
    out.Line("third");  // nothing happens
    struct stat now {
    }, null{};
    ASSERT_EQ(::fstat(pipe_[1], &now), 0);
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_EQ(now.st_rdev, null.st_rdev);
    EXPECT_TRUE(S_ISCHR(now.st_mode));
}

// On a terminal the text shows its control characters as ^X; the colour sequence is ours and stays.
TEST_F(ConsoleOutputTest, ATerminalGetsNoRawControlCharacters) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    {
        platform::FdTerminalOutput stream(terminal);
        ConsoleOutput out(stream);
        EXPECT_TRUE(out.Terminal());
        out.Line("Server: \033]0;x\007 up", "\033[32m");
    }
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    testing::WaitUntil(
        [&] {
            shown += ReadAvailable(master);
            return shown.ends_with("\r\n");
        },
        1000);
    EXPECT_EQ(shown, "\033[32mServer: ^[]0;x^G up\033[0m\r\n");
    ::close(terminal);
    ::close(master);

    platform::FdTerminalOutput pipeStream(pipe_[1]);
    ConsoleOutput piped(pipeStream);  // not a terminal: the text as it is
    piped.Line("a\033b");
    EXPECT_EQ(ReadAvailable(pipe_[0]), "a\033b\n");
}

}  // namespace
}  // namespace tamix
