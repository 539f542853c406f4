#include "platform/linux/signal_pipe.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace platform {
namespace {

// In a child, so that the test program's own dispositions stay as they were.
template <class Body>
int InChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);  // bounded, even if a signal was not ignored after all
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SignalPipeTest, HangUpIsItsOwnByteOnceCaughtAndNotATermination) {
    EXPECT_EQ(InChild([] {
                  SignalPipe pipe;
                  pipe.CatchHangUp();
                  ::raise(SIGHUP);
                  char byte = 0;
                  if (::read(pipe.Waitable().Fd(), &byte, 1) != 1 || byte != kHangUpByte) {
                      return 1;
                  }
                  ::raise(SIGHUP);
                  ::raise(SIGHUP);
                  const SignalsCame hangUps = pipe.Drain();
                  if (hangUps.termination || hangUps.hangUps != 2) {
                      return 2;  // a hang-up alone is no reason to stop
                  }
                  ::raise(SIGTERM);
                  const SignalsCame termination = pipe.Drain();
                  return termination.termination && termination.hangUps == 0 ? 0 : 3;
              }),
              0);
    // Without CatchHangUp (the Qt window) SIGHUP keeps its default action.
    EXPECT_EQ(InChild([] {
                  SignalPipe pipe;
                  ::raise(SIGHUP);
                  return 0;
              }),
              128 + SIGHUP);
}

TEST(SignalPipeTest, UnusedSignalsNoLongerEndTheProgram) {
    EXPECT_EQ(InChild([] {
                  IgnoreUnusedSignals();
                  for (int number : {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
                                     SIGXFSZ, SIGRTMIN, SIGRTMAX}) {
                      ::raise(number);
                  }
                  return 0;
              }),
              0);
    // A handler installed on purpose stays.
    EXPECT_EQ(InChild([] {
                  std::signal(SIGUSR1, [](int) { ::_exit(7); });
                  IgnoreUnusedSignals();
                  ::raise(SIGUSR1);
                  return 0;
              }),
              7);
}

}  // namespace
}  // namespace platform
