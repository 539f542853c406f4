// The tests' tiny servers on Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "docstore/test_sockets.h"

namespace test_sockets {

namespace {

SOCKET Raw(Socket socket) {
    return static_cast<SOCKET>(socket);
}

// Winsock is started once for the test program and stays up until it ends.
void StartWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

}  // namespace

Socket ListenOnLoopback(int& port) {
    StartWinsock();
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 16);
    int length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return static_cast<Socket>(listener);
}

bool WaitReadable(Socket socket, int milliseconds) {
    WSAPOLLFD entry{};
    entry.fd = Raw(socket);
    entry.events = POLLRDNORM;
    return ::WSAPoll(&entry, 1, milliseconds) > 0;
}

Socket Accept(Socket listener) {
    const SOCKET accepted = ::accept(Raw(listener), nullptr, nullptr);
    return accepted == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(accepted);
}

long Receive(Socket socket, char* buffer, std::size_t size) {
    return ::recv(Raw(socket), buffer, static_cast<int>(size), 0);
}

void SendAll(Socket socket, std::string_view data) {
    while (!data.empty()) {
        const int sent = ::send(Raw(socket), data.data(), static_cast<int>(data.size()), 0);
        if (sent <= 0) {
            return;
        }
        data.remove_prefix(static_cast<size_t>(sent));
    }
}

void Close(Socket socket) {
    ::closesocket(Raw(socket));
}

}  // namespace test_sockets
