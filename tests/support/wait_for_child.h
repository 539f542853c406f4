#pragma once
#include <sys/types.h>
#include <sys/wait.h>

#include <string>

#include "support/wait_until.h"

namespace tamix::testing {

// Waits until the child `pid` has ended and collects it, its wait status in `status`; false when it
// still ran after timeoutMs (it is left running then).
inline ::testing::AssertionResult WaitForChildEnd(pid_t pid, int& status, int timeoutMs) {
    return WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs,
                     "process " + std::to_string(pid) + " to end");
}

}  // namespace tamix::testing
