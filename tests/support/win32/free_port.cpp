#include "support/free_port.h"

#include <windows.h>
#include <winsock2.h>

#include <random>
#include <string>

namespace tamix::testing {
namespace {

// Test programs run side by side and each picks its ports at random: a named mutex, held until this
// process ends, keeps a port to the first program that chose it.
bool Reserve(uint16_t port) {
    const std::wstring name = L"Local\\tamix-test-port-" + std::to_wstring(port);
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
        return true;  // nothing to reserve with; the bind check below still applies
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return false;
    }
    return true;  // the handle stays open on purpose
}

bool Bindable(uint16_t port) {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        return true;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return true;
    }
    // Without it another socket may bind the same port beside a listening one.
    BOOL exclusive = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::closesocket(s);
    return free;
}

}  // namespace

uint16_t FreePort() {
    static std::mt19937 random(std::random_device{}());
    for (;;) {
        // Below Windows' ephemeral range (49152 and up), as on Linux below its own.
        const auto port = static_cast<uint16_t>(std::uniform_int_distribution<int>(20000, 31999)(random));
        if (Reserve(port) && Bindable(port)) {
            return port;
        }
    }
}

}  // namespace tamix::testing
