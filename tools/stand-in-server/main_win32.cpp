// The Windows build of the stand-in (see main.cpp for the Linux one), behaving like the eAthena
// servers' own Windows builds wherever the launcher's behaviour depends on it:
// - its role comes from its own file name (login-server.exe, char-server.exe, map-server.exe);
// - it reads conf/login_athena.conf, conf/char_athena.conf or conf/map_athena.conf relative to its
//   working directory, with their `import:` lines and CR LF line ends (keys login_port, char_port,
//   map_port, bind_ip); without its configuration it says "File not found" and ends with status 1;
// - it listens on bind_ip (127.0.0.1 when unset) with a backlog of 5 and without SO_REUSEADDR (on
//   Windows that would let it take a port another process holds): a port in use fails the bind with
//   code 10048 and ends it with status 1;
// - it holds each connection it accepts until the peer closes it or sends nothing for 60 s; an
//   address that opens more than 10 connections within 3 s is refused for 10 minutes;
// - Ctrl-C prints "Shutting down...", writes its save file (save\<role>-server.sav in its working
//   directory), prints "Saving data... saved", "Terminating..." and "Finished." and ends with status
//   0; Ctrl-Break, closing its console, logging off and shutting down end it without saving;
// - a freeze and a thaw (SIGUSR1 and SIGUSR2 of the Linux build) are two named auto-reset events of
//   its own, Local\tamix-stand-in-freeze-<pid> and Local\tamix-stand-in-thaw-<pid>: setting the
//   first closes the listening socket, setting the second opens it again;
// - the map server prints its loading progress with bare CRs when its output is not a console.
// Environment, for tests: TAMIX_STANDIN_LISTEN_DELAY_MS, milliseconds between loading and listening.
#include <io.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flood_guard.h"
#include "roles.h"
#include "server_conf.h"

namespace {

constexpr int kListenBacklog = 5;
constexpr int64_t kStallMs = 60 * 1000;
constexpr size_t kMaxClients = 900;

// Set by the console control handler, which runs on a thread of its own.
HANDLE stopEvent = nullptr;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void Complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Complain(const char* format, ...) {
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

int64_t NowMs() {
    return static_cast<int64_t>(::GetTickCount64());
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The file name of its own executable, from the system (a caller chooses argv[0]).
std::string OwnName() {
    wchar_t buffer[4096];
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, 4096);
    if (n == 0 || n >= 4096) {
        return "";
    }
    std::wstring path(buffer, n);
    path = path.substr(path.find_last_of(L"\\/") + 1);
    std::string name;
    for (wchar_t c : path) {
        name += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return Lower(name);
}

std::string ErrorText(int code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string narrow;
    for (DWORD i = 0; i < n; ++i) {
        narrow += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
    ::LocalFree(text);
    while (!narrow.empty() && (narrow.back() == '\n' || narrow.back() == '\r' || narrow.back() == '.')) {
        narrow.pop_back();
    }
    return narrow;
}

std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

bool Resolve(const std::string& host, in_addr& address) {
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

int EnvMs(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return 0;
    }
    const long ms = std::strtol(value, nullptr, 10);
    return ms > 0 && ms < 600000 ? static_cast<int>(ms) : 0;
}

void PrintProgress(const char* what) {
    const bool console = ::_isatty(::_fileno(stdout)) != 0;
    const int steps[] = {10, 55, 100};
    for (int step : steps) {
        Say("%s%s: %d%%%s", step == steps[0] ? "" : "\r", what, step, console ? "\033[K" : "");
        ::Sleep(20);
    }
    Say("\n");
}

BOOL WINAPI OnConsoleEvent(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
            ::SetEvent(stopEvent);
            return TRUE;
        case CTRL_BREAK_EVENT:
            Say("Ending on Ctrl-Break without saving.\n");
            return FALSE;  // the system's handler ends the process
        default:
            Say("Ending on console event %lu without saving.\n", type);
            return FALSE;
    }
}

// Written beside and renamed into place, as the servers' own saves should be.
bool WriteSaveFile(const std::string& role) {
    ::CreateDirectoryW(L"save", nullptr);
    const std::wstring name = L"save\\" + std::wstring(role.begin(), role.end()) + L"-server.sav";
    const std::wstring temporary = name + L".tmp";
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::string text = "saved by pid " + std::to_string(::GetCurrentProcessId()) + "\r\n";
    DWORD written = 0;
    const bool ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && ::FlushFileBuffers(file);
    ::CloseHandle(file);
    return ok &&
           ::MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

struct ListenResult {
    SOCKET socket = INVALID_SOCKET;
    long long socketNumber = -1;
    int error = 0;
};

ListenResult Listen(const sockaddr_in& address, HANDLE network) {
    ListenResult result;
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        result.error = ::WSAGetLastError();
        return result;
    }
    result.socketNumber = static_cast<long long>(s);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s, kListenBacklog) != 0 || ::WSAEventSelect(s, network, FD_ACCEPT) != 0) {
        result.error = ::WSAGetLastError();
        ::closesocket(s);
        return result;
    }
    result.socket = s;
    return result;
}

struct Client {
    SOCKET socket;
    int64_t lastMs;
};

class Server {
  public:
    Server(const sockaddr_in& address, std::string role) : address_(address), role_(std::move(role)) {
        network_ = ::WSACreateEvent();
        const std::wstring pid = std::to_wstring(::GetCurrentProcessId());
        freeze_ = ::CreateEventW(nullptr, FALSE, FALSE, (L"Local\\tamix-stand-in-freeze-" + pid).c_str());
        thaw_ = ::CreateEventW(nullptr, FALSE, FALSE, (L"Local\\tamix-stand-in-thaw-" + pid).c_str());
    }

    bool Open() {
        const ListenResult result = Listen(address_, network_);
        listener_ = result.socket;
        if (listener_ == INVALID_SOCKET) {
            Complain("[Error]: bind failed on %s (socket #%lld, code %d: %s)!\n",
                     AddressText(address_).c_str(), result.socketNumber, result.error,
                     ErrorText(result.error).c_str());
            return false;
        }
        int size = sizeof address_;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &size);
        return true;
    }

    const sockaddr_in& Address() const { return address_; }

    int Run() {
        const HANDLE waits[] = {stopEvent, freeze_, thaw_, network_};
        for (;;) {
            const DWORD woke = ::WaitForMultipleObjects(4, waits, FALSE, WaitMs());
            if (woke == WAIT_FAILED) {
                return 1;
            }
            if (woke == WAIT_OBJECT_0) {
                Say("Shutting down...\n");
                CloseAll();
                if (!WriteSaveFile(role_)) {
                    Complain("[Error]: cannot write the save file (code %lu)\n", ::GetLastError());
                    return 1;
                }
                Say("Saving data... saved\n");
                Say("Terminating...\n");
                Say("Finished.\n");
                return 0;
            }
            if (woke == WAIT_OBJECT_0 + 1 && listener_ != INVALID_SOCKET) {
                ::closesocket(listener_);
                listener_ = INVALID_SOCKET;
                Say("Frozen: not accepting connections.\n");
            }
            if (woke == WAIT_OBJECT_0 + 2 && listener_ == INVALID_SOCKET) {
                listener_ = Listen(address_, network_).socket;
                Say(listener_ != INVALID_SOCKET ? "Thawed: accepting connections again.\n"
                                                : "Cannot listen again.\n");
            }
            // One event for every socket: reset first, then ask each what it has.
            ::WSAResetEvent(network_);
            ServeClients();
            if (listener_ != INVALID_SOCKET) {
                AcceptAll();
            }
        }
    }

  private:
    DWORD WaitMs() const {
        if (clients_.empty()) {
            return INFINITE;
        }
        int64_t earliest = clients_.front().lastMs;
        for (const Client& client : clients_) {
            earliest = std::min(earliest, client.lastMs);
        }
        const int64_t left = earliest + kStallMs - NowMs();
        return left > 0 ? static_cast<DWORD>(left) : 0;
    }

    void ServeClients() {
        const int64_t now = NowMs();
        std::vector<Client> kept;
        for (Client client : clients_) {
            bool open = now - client.lastMs < kStallMs;
            WSANETWORKEVENTS events{};
            if (::WSAEnumNetworkEvents(client.socket, nullptr, &events) == 0 &&
                (events.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0) {
                char buffer[4096];
                const int n = ::recv(client.socket, buffer, sizeof buffer, 0);
                if (n > 0) {
                    client.lastMs = now;
                    open = true;
                } else if (n == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) {
                    open = false;
                }
            }
            if (open) {
                kept.push_back(client);
            } else {
                ::closesocket(client.socket);
            }
        }
        clients_ = std::move(kept);
    }

    void AcceptAll() {
        WSANETWORKEVENTS events{};
        ::WSAEnumNetworkEvents(listener_, nullptr, &events);
        for (;;) {
            sockaddr_in peer{};
            int size = sizeof peer;
            const SOCKET s = ::accept(listener_, reinterpret_cast<sockaddr*>(&peer), &size);
            if (s == INVALID_SOCKET) {
                return;
            }
            char text[INET_ADDRSTRLEN] = "?";
            ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
            switch (guard_.Connection(ntohl(peer.sin_addr.s_addr), NowMs())) {
                case standin::FloodGuard::Verdict::BanNow:
                    Say("[Warning]: connect_check: more than %d connections from %s within %d s, refusing it "
                        "for %d minutes!\n",
                        standin::FloodGuard::kMaxConnections, text,
                        static_cast<int>(standin::FloodGuard::kWindowMs / 1000),
                        static_cast<int>(standin::FloodGuard::kBanMs / 60000));
                    ::closesocket(s);
                    break;
                case standin::FloodGuard::Verdict::Banned:
                    Say("[Info]: connection from %s refused (banned for flooding).\n", text);
                    ::closesocket(s);
                    break;
                case standin::FloodGuard::Verdict::Accept:
                    // An accepted socket takes the listener's selection: it is told reads and closes.
                    if (clients_.size() < kMaxClients &&
                        ::WSAEventSelect(s, network_, FD_READ | FD_CLOSE) == 0) {
                        clients_.push_back({s, NowMs()});
                    } else {
                        ::closesocket(s);
                    }
                    break;
            }
        }
    }

    void CloseAll() {
        if (listener_ != INVALID_SOCKET) {
            ::closesocket(listener_);
            listener_ = INVALID_SOCKET;
        }
        for (const Client& client : clients_) {
            ::closesocket(client.socket);
        }
        clients_.clear();
    }

    sockaddr_in address_;
    std::string role_;
    HANDLE network_ = nullptr;
    HANDLE freeze_ = nullptr;
    HANDLE thaw_ = nullptr;
    SOCKET listener_ = INVALID_SOCKET;
    std::vector<Client> clients_;
    standin::FloodGuard guard_;
};

}  // namespace

int main() {
    const std::string name = OwnName();
    const standin::Role* role = standin::RoleOf(name);
    if (role == nullptr) {
        Complain("%s: name me login-server.exe, char-server.exe or map-server.exe\n", name.c_str());
        return 2;
    }
    stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Like the servers' signal(SIGINT): a process started with Ctrl-C ignored (in a new process
    // group) never sees it, and so never saves.
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    WSADATA wsa{};
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        Complain("[Error]: Winsock did not start.\n");
        return 1;
    }

    Say("Stand-in %s server (pid %lu)\n", role->name, ::GetCurrentProcessId());
    const std::optional<standin::ServerConf> conf = standin::ReadServerConf(role->conf);
    if (!conf) {
        Complain("[Error]: File not found: %s\n", role->conf);
        return 1;
    }
    for (const std::string& skipped : conf->skippedImports) {
        Say("[Warning]: File not found: %s (import skipped)\n", skipped.c_str());
    }
    Say("Done reading '%s'.\n", role->conf);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(conf->Port(role->portKey).value_or(role->defaultPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string host = conf->Host("bind_ip");
    if (!host.empty() && !Resolve(host, address.sin_addr)) {
        Complain("[Error]: bind_ip '%s' is not an address.\n", host.c_str());
        return 1;
    }

    if (std::string(role->name) == "map") {
        PrintProgress("Loading NPCs");
    }
    if (const int delay = EnvMs("TAMIX_STANDIN_LISTEN_DELAY_MS"); delay > 0) {
        ::Sleep(static_cast<DWORD>(delay));
    }
    Server server(address, role->name);
    if (!server.Open()) {
        return 1;
    }
    Say("The %s-server is ready (listening on %s).\n", role->name, AddressText(server.Address()).c_str());
    return server.Run();
}
