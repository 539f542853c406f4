#pragma once
// Helpers of the Windows integration tests: a temporary server root holding copies of the Windows
// stand-in server, the processes started in it (each stopped by the handle the test holds), and
// sockets on 127.0.0.1.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace win32test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr int kWaitMs = 10000;

// The build names its programs by their Unix paths; Wine's Z: drive is the Unix root.
inline fs::path BuiltProgram(const std::string& unixPath) {
    return fs::path(unixPath.starts_with("/") ? "Z:" + unixPath : unixPath);
}

inline std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename Condition>
bool WaitUntil(Condition condition, int ms = kWaitMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline void StartWinsock() {
    WSADATA wsa{};
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
}

inline sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nobody listens on now.
inline uint16_t FreePort() {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback(0);
    int size = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    ::closesocket(s);
    return ntohs(address.sin_port);
}

// A connection whose handshake completed within ms, else INVALID_SOCKET.
inline SOCKET Connect(uint16_t port, int ms = 2000) {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    const sockaddr_in address = Loopback(port);
    ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    if (::select(0, nullptr, &writable, &failed, &wait) != 1 || !FD_ISSET(s, &writable)) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

inline bool Connects(uint16_t port) {
    const SOCKET s = Connect(port);
    ::closesocket(s);
    return s != INVALID_SOCKET;
}

// Whether the peer closed the connection within ms (nothing else is ever sent by a stand-in).
inline bool ClosedByPeer(SOCKET s, int ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    if (::select(0, &readable, nullptr, nullptr, &wait) != 1) {
        return false;
    }
    char byte = 0;
    return ::recv(s, &byte, 1, 0) <= 0;
}

// A temporary root named after the running test; removed, and what was started in it ended, when
// it goes.
class StandInRoot {
  public:
    StandInRoot() {
        path_ = fs::temp_directory_path() / ("tamix-win-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path_);
    }
    ~StandInRoot() {
        for (HANDLE process : started_) {
            ::TerminateProcess(process, 1);
            ::WaitForSingleObject(process, kWaitMs);
            ::CloseHandle(process);
        }
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    StandInRoot(const StandInRoot&) = delete;
    StandInRoot& operator=(const StandInRoot&) = delete;

    const fs::path& Path() const { return path_; }

    // The stand-in copied into the root as `name` (map-server.exe, ...).
    fs::path Server(const std::string& name) {
        const fs::path server = path_ / name;
        fs::copy_file(BuiltProgram(TAMIX_STANDIN_BIN), server, fs::copy_options::overwrite_existing);
        return server;
    }

    // A file of the root, written as given (CR LF where the text has them).
    void Write(const std::string& relative, const std::string& text) {
        const fs::path file = path_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    // Holds a handle of `pid` so that it is ended, by that handle, when the root goes.
    void Track(uint32_t pid) {
        if (const HANDLE process = ::OpenProcess(
                SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_SUSPEND_RESUME,
                FALSE, pid)) {
            started_.push_back(process);
        }
    }

  private:
    fs::path path_;
    std::vector<HANDLE> started_;
};

// Sets the stand-in's named event `what` ("freeze" or "thaw"; see tools/stand-in-server/main_win32.cpp).
inline bool SignalStandIn(const std::wstring& what, uint32_t pid) {
    const std::wstring name = L"Local\\tamix-stand-in-" + what + L"-" + std::to_wstring(pid);
    const HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (event == nullptr) {
        return false;
    }
    const bool set = ::SetEvent(event) != 0;
    ::CloseHandle(event);
    return set;
}

// Whether the process ended within ms, with its exit code.
inline bool EndedWithin(uint32_t pid, int ms, DWORD* exitCode = nullptr) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return true;
    }
    const bool ended = ::WaitForSingleObject(process, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
    if (ended && exitCode != nullptr) {
        ::GetExitCodeProcess(process, exitCode);
    }
    ::CloseHandle(process);
    return ended;
}

}  // namespace win32test
