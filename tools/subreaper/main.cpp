// Runs a command as a child subreaper, as init would for daemons: a supervisor whose start program
// leaves its server behind (monit's) then sees a killed server end instead of staying a zombie
// where the first process of the machine does not reap. For scripts/bench-peers.
//   subreaper PIDFILE COMMAND [ARG...]
// Writes the command's pid to PIDFILE, passes SIGTERM, SIGINT and SIGHUP on to it, and ends when no
// process it adopted is left.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace {

volatile sig_atomic_t child = 0;

void PassOn(int number) {
    if (child > 0) {
        ::kill(child, number);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: subreaper PIDFILE COMMAND [ARG...]\n");
        return 2;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("subreaper: prctl");
        return 1;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("subreaper: fork");
        return 1;
    }
    if (pid == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror("subreaper: exec");
        _exit(127);
    }
    child = pid;
    struct sigaction action {};
    action.sa_handler = PassOn;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(number, &action, nullptr);
    }
    if (std::FILE* file = std::fopen(argv[1], "w")) {
        std::fprintf(file, "%d\n", static_cast<int>(pid));
        std::fclose(file);
    }
    int status = 0;
    int result = 0;
    for (;;) {
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0) {
            if (errno == EINTR) {
                continue;
            }
            return result;  // nothing left to reap
        }
        if (ended == pid) {
            child = 0;
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
}
