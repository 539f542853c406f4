#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The TCP calls of the tests' tiny servers, one implementation per system (BSD sockets, Winsock).
namespace test_sockets {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// A listener on 127.0.0.1 at a port the system picks (in port).
Socket ListenOnLoopback(int& port);
// Whether the socket has something to read (a connection to accept) within milliseconds.
bool WaitReadable(Socket socket, int milliseconds);
Socket Accept(Socket listener);
// Bytes received, 0 at the end, negative on an error.
long Receive(Socket socket, char* buffer, std::size_t size);
void SendAll(Socket socket, std::string_view data);
void Close(Socket socket);

}  // namespace test_sockets
