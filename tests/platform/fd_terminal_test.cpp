#include "platform/linux/fd_terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

using Outcome = TerminalWrite::Outcome;

std::string ReadAvailable(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

class FdTerminalTest : public ::testing::Test {
  protected:
    FdTerminalTest() {
        std::signal(SIGPIPE, SIG_IGN);  // as main() has it
        EXPECT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
        ::fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    }
    ~FdTerminalTest() override {
        for (int fd : pipe_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    int pipe_[2] = {-1, -1};
};

// A reader that takes nothing more: the write says so at once instead of blocking, and the waitable
// to wait on is there.
TEST_F(FdTerminalTest, AFullPipeMakesTheWriteWaitNotBlock) {
    ASSERT_GE(::fcntl(pipe_[1], F_SETPIPE_SZ, 4096), 4096);
    FdTerminalOutput out(pipe_[1]);
    EXPECT_FALSE(out.IsTerminal());
    const std::string block(10000, 'x');
    const TerminalWrite first = out.Write(block);
    EXPECT_EQ(first.outcome, Outcome::Taken);
    EXPECT_GT(first.bytes, 0u);
    EXPECT_LT(first.bytes, block.size());
    EXPECT_EQ(out.Write(block).outcome, Outcome::Waiting);
    EXPECT_TRUE(out.Waitable().Valid());
    EXPECT_NE(out.Waitable().Fd(), pipe_[1]);  // a description of its own
    EXPECT_EQ(ReadAvailable(pipe_[0]).size(), first.bytes);
    EXPECT_TRUE(out.WaitWritable(1000));
    EXPECT_EQ(out.Write("y").outcome, Outcome::Taken);
}

// Non-blocking writes of its own; the description the shell shares stays blocking.
TEST_F(FdTerminalTest, TheSharedDescriptionKeepsItsFlags) {
    {
        FdTerminalOutput out(pipe_[1]);
        EXPECT_EQ(out.Write("one\n").bytes, 4u);
        EXPECT_EQ(::fcntl(pipe_[1], F_GETFL) & O_NONBLOCK, 0);
    }
    EXPECT_EQ(::fcntl(pipe_[1], F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(ReadAvailable(pipe_[0]), "one\n");
}

// The reader went away: the stream is retired and its number leads to /dev/null.
TEST_F(FdTerminalTest, AGoneReaderRetiresTheStream) {
    FdTerminalOutput out(pipe_[1]);
    ::close(pipe_[0]);
    pipe_[0] = -1;
    EXPECT_EQ(out.Write("lost\n").outcome, Outcome::Gone);
    EXPECT_TRUE(out.Gone());
    EXPECT_FALSE(out.Waitable().Valid());
    EXPECT_EQ(out.Write("again\n").outcome, Outcome::Gone);
    EXPECT_FALSE(out.WaitWritable(0));
    struct stat now {
    }, null{};
    ASSERT_EQ(::fstat(pipe_[1], &now), 0);
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_EQ(now.st_rdev, null.st_rdev);
    EXPECT_TRUE(S_ISCHR(now.st_mode));
}

// A stream closed before the start (`>&-`) is gone from the start.
TEST(FdTerminalOutputTest, AClosedDescriptorIsGoneFromTheStart) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const int closed = fds[1];
    ::close(closed);
    {
        FdTerminalOutput out(closed);
        EXPECT_TRUE(out.Gone());
        EXPECT_EQ(out.Write("x").outcome, Outcome::Gone);
    }
    ::close(fds[0]);
    ::close(closed);  // /dev/null now
}

TEST(FdTerminalOutputTest, ATerminalIsToldFromAPipe) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    {
        FdTerminalOutput out(terminal);
        EXPECT_TRUE(out.IsTerminal());
        EXPECT_EQ(out.Write("up\n").bytes, 3u);
        EXPECT_EQ(::fcntl(terminal, F_GETFL) & O_NONBLOCK, 0);
    }
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    ::usleep(20 * 1000);
    EXPECT_EQ(ReadAvailable(master), "up\r\n");
    ::close(terminal);
    ::close(master);
}

// A socket is written per call without blocking; the socket itself is left as it is.
TEST(FdTerminalOutputTest, ASocketIsWrittenWithoutChangingIt) {
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    {
        FdTerminalOutput out(fds[0]);
        EXPECT_FALSE(out.IsTerminal());
        EXPECT_EQ(out.Waitable().Fd(), fds[0]);
        EXPECT_EQ(out.Write("over\n").bytes, 5u);
        EXPECT_EQ(::fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        EXPECT_EQ(ReadAvailable(fds[1]), "over\n");
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(FdTerminalTest, InputHandsOverBytesThenNothingThenTheEnd) {
    FdTerminalInput input(pipe_[0]);
    EXPECT_EQ(input.Waitable().Fd(), pipe_[0]);
    std::string bytes = "kept ";
    EXPECT_EQ(input.ReadSome(bytes), TerminalRead::Nothing);  // nothing written yet (non-blocking)
    ASSERT_EQ(::write(pipe_[1], "status\nst", 9), 9);
    EXPECT_EQ(input.ReadSome(bytes), TerminalRead::Bytes);
    EXPECT_EQ(bytes, "kept status\nst");
    ::close(pipe_[1]);
    pipe_[1] = -1;
    EXPECT_EQ(input.ReadSome(bytes), TerminalRead::End);
    EXPECT_EQ(bytes, "kept status\nst");
}

}  // namespace
}  // namespace platform
