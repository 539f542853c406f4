#pragma once
#include <cstdint>

namespace tamix::testing {

// A free loopback port below the system's ephemeral range, so that no client socket (a probe's own
// source port) can take it between this choice and the server's bind. No other test program gets
// the same port while this one runs.
uint16_t FreePort();

}  // namespace tamix::testing
