#include "control/control_server.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "control/control_paths.h"
#include "control/win32/pipe_security.h"
#include "platform/win32/system/wide_text.h"

namespace control {

namespace {

constexpr DWORD kPipeBuffer = 64 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;
// One write in flight per client takes at most this much of its answers.
constexpr std::size_t kWriteChunk = 1024 * 1024;
// How long a dropped connection's cancelled I/O may take to finish before its buffers are given up.
constexpr DWORD kCancelBoundMs = 1000;
// At the close, how long the last answers may take to be taken into the pipes.
constexpr DWORD kCloseWriteMs = 200;

// One pipe instance and its overlapped operations. On the heap, never moved: the system writes into
// the OVERLAPPED structures and the buffers until each operation is over.
struct PipeIo {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    OVERLAPPED connect{};
    OVERLAPPED read{};
    OVERLAPPED write{};
    bool connecting = false;
    bool reading = false;
    bool writing = false;
    std::vector<char> readBuffer = std::vector<char>(kReadChunk);
    std::string written;  // what the write in flight sends

    bool Idle() const {
        return (!connecting || HasOverlappedIoCompleted(&connect)) &&
               (!reading || HasOverlappedIoCompleted(&read)) &&
               (!writing || HasOverlappedIoCompleted(&write));
    }
};

// Cancels what is in flight and closes the pipe without disconnecting it, so an answer already in
// the pipe still reaches its reader. The buffers are freed once the system is done with them; I/O
// that does not finish within the bound keeps them for the process's life rather than risk it.
void ClosePipe(std::unique_ptr<PipeIo> io) {
    if (!io) {
        return;
    }
    ::CancelIoEx(io->pipe, nullptr);
    const ULONGLONG deadline = ::GetTickCount64() + kCancelBoundMs;
    while (!io->Idle() && ::GetTickCount64() < deadline) {
        ::Sleep(1);
    }
    ::CloseHandle(io->pipe);
    if (!io->Idle()) {
        io.release();
    }
}

// The bytes of a finished overlapped operation; false when it failed.
bool Finished(PipeIo& io, OVERLAPPED& operation, DWORD& bytes) {
    bytes = 0;
    return ::GetOverlappedResult(io.pipe, &operation, &bytes, FALSE) != FALSE;
}

void Arm(OVERLAPPED& operation, HANDLE event) {
    operation = OVERLAPPED{};
    operation.hEvent = event;
}

}  // namespace

struct ControlServer::Pipes {
    std::wstring name;
    HANDLE event = nullptr;  // manual-reset, shared by every operation; Service() resets it
    // Held while listening: the key's claim where the first pipe instance's claim is not kept (Wine
    // lets a second "first" instance be made).
    HANDLE claim = nullptr;
    PipeSecurity security;
    std::unique_ptr<PipeIo> listening;  // the instance waiting for the next client
    std::map<uint64_t, std::unique_ptr<PipeIo>> clients;

    ~Pipes() {
        for (HANDLE handle : {event, claim}) {
            if (handle != nullptr) {
                ::CloseHandle(handle);
            }
        }
    }

    bool Claim(const std::string& settingsKey, std::string& error) {
        const std::wstring claimName = L"Local\\tamix-launcher-control-" + name.substr(name.rfind(L'-') + 1);
        claim = ::CreateMutexW(security.Attributes(), FALSE, claimName.c_str());
        const DWORD why = ::GetLastError();
        if (claim != nullptr && why != ERROR_ALREADY_EXISTS) {
            return true;
        }
        error = claim != nullptr || why == ERROR_ACCESS_DENIED
                    ? "another launcher (or another program) already listens on " + base::Narrow(name)
                    : "cannot claim the settings key " + settingsKey + ": " + base::SystemErrorText(why);
        return false;
    }

    // A new instance waiting for a client; first: the one that claims the name.
    bool NewInstance(bool first, std::string& error) {
        auto io = std::make_unique<PipeIo>();
        DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
        if (first) {
            openMode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
        }
        io->pipe =
            ::CreateNamedPipeW(name.c_str(), openMode,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                               PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, security.Attributes());
        if (io->pipe == INVALID_HANDLE_VALUE) {
            const DWORD why = ::GetLastError();
            error = why == ERROR_ACCESS_DENIED || why == ERROR_PIPE_BUSY
                        ? "another launcher (or another program) already listens on " + base::Narrow(name)
                        : "cannot listen on " + base::Narrow(name) + ": " + base::SystemErrorText(why);
            return false;
        }
        listening = std::move(io);
        return true;
    }

    // Waits for a client on the listening instance; true when one is connected already.
    bool StartConnect() {
        PipeIo& io = *listening;
        Arm(io.connect, event);
        if (::ConnectNamedPipe(io.pipe, &io.connect)) {
            return true;
        }
        switch (::GetLastError()) {
            case ERROR_IO_PENDING:
                io.connecting = true;
                return false;
            case ERROR_PIPE_CONNECTED:
                return true;
            default:
                return true;  // gone already (ERROR_NO_DATA): taken as a client, whose read then fails
        }
    }
};

ControlServer::ControlServer(Handler handler) : handler_(std::move(handler)) {}

ControlServer::~ControlServer() {
    CloseNow();
}

bool ControlServer::Listening() const {
    return pipes_ != nullptr;
}

base::Waitable ControlServer::Waitable() const {
    return pipes_ ? base::Waitable(reinterpret_cast<std::intptr_t>(pipes_->event)) : base::Waitable();
}

bool ControlServer::Listen(const std::string& settingsKey, std::string& error) {
    if (Listening()) {
        error = "already listening on " + socketPath_;
        return false;
    }
    if (!LooksLikeSettingsKey(settingsKey)) {
        error = "'" + settingsKey + "' is not a settings key";
        return false;
    }
    auto pipes = std::make_shared<Pipes>();
    const std::string name = PipeName(settingsKey);
    pipes->name = base::Widen(name);
    pipes->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (pipes->event == nullptr) {
        error = "cannot make an event: " + base::SystemErrorText(::GetLastError());
        return false;
    }
    if (!pipes->security.Make(error) || !pipes->Claim(settingsKey, error) ||
        !pipes->NewInstance(true, error)) {
        return false;
    }
    if (pipes->StartConnect()) {
        ::SetEvent(pipes->event);  // a client came before the wait: Service() takes it
        pipes->listening->connecting = false;
    }
    pipes_ = std::move(pipes);
    socketPath_ = name;
    closeRequested_ = false;
    return true;
}

void ControlServer::CloseNow() {
    if (!pipes_) {
        clients_.clear();
        return;
    }
    Pipes& pipes = *pipes_;
    const ULONGLONG deadline = ::GetTickCount64() + kCloseWriteMs;
    for (auto& [id, client] : clients_) {
        auto found = pipes.clients.find(id);
        if (found == pipes.clients.end()) {
            continue;
        }
        PipeIo& io = *found->second;
        // A command that came too late to run still gets an answer, not a closed connection.
        if (io.reading) {
            ::CancelIoEx(io.pipe, &io.read);
            while (!HasOverlappedIoCompleted(&io.read) && ::GetTickCount64() < deadline) {
                ::Sleep(1);
            }
            DWORD bytes = 0;
            if (HasOverlappedIoCompleted(&io.read) && Finished(io, io.read, bytes)) {
                client.in.append(io.readBuffer.data(), bytes);
            }
            if (HasOverlappedIoCompleted(&io.read)) {
                io.reading = false;
            }
        }
        if (client.in.find('\n') != std::string::npos) {
            client.out += FrameAnswer({"refused: the launcher is ending, the command was not run\n", 1});
        }
        while (io.writing && !HasOverlappedIoCompleted(&io.write) && ::GetTickCount64() < deadline) {
            ::Sleep(1);
        }
        if (!client.out.empty() && (!io.writing || HasOverlappedIoCompleted(&io.write))) {
            io.written = std::move(client.out);
            Arm(io.write, pipes.event);
            io.writing = true;
            if (::WriteFile(io.pipe, io.written.data(), static_cast<DWORD>(io.written.size()), nullptr,
                            &io.write) ||
                ::GetLastError() == ERROR_IO_PENDING) {
                while (!HasOverlappedIoCompleted(&io.write) && ::GetTickCount64() < deadline) {
                    ::Sleep(1);
                }
            }
        }
        ClosePipe(std::move(found->second));
    }
    clients_.clear();
    pipes.clients.clear();
    ClosePipe(std::move(pipes.listening));
    pipes_.reset();
    closeRequested_ = false;
}

void ControlServer::Service() {
    if (inService_ || !pipes_) {
        return;
    }
    inService_ = true;
    Pipes& pipes = *pipes_;
    // Reset first: whatever finishes from here on sets it again for the next round.
    ::ResetEvent(pipes.event);
    AcceptClients();
    std::vector<uint64_t> ids;
    ids.reserve(clients_.size());
    for (const auto& entry : clients_) {
        ids.push_back(entry.first);
    }
    for (const uint64_t id : ids) {
        if (closeRequested_) {
            break;
        }
        auto found = clients_.find(id);
        if (found == clients_.end()) {
            continue;
        }
        if (ReadClient(id, found->second)) {
            FlushClient(id, found->second);
        }
    }
    inService_ = false;
    if (closeRequested_) {
        CloseNow();
    }
}

void ControlServer::AcceptClients() {
    Pipes& pipes = *pipes_;
    if (!pipes.listening) {
        // The last instance could not be made (out of resources for a moment): tried again here.
        std::string error;
        if (pipes.NewInstance(false, error) && pipes.StartConnect()) {
            ::SetEvent(pipes.event);
        }
    }
    for (int round = 0; round < 16 && pipes.listening; ++round) {
        PipeIo& waiting = *pipes.listening;
        if (waiting.connecting) {
            if (!HasOverlappedIoCompleted(&waiting.connect)) {
                return;
            }
            waiting.connecting = false;
            DWORD bytes = 0;
            if (!Finished(waiting, waiting.connect, bytes)) {
                // A client that came and went: the instance is closed and another one waits.
                ClosePipe(std::move(pipes.listening));
                std::string error;
                if (pipes.NewInstance(false, error) && pipes.StartConnect()) {
                    ::SetEvent(pipes.event);
                }
                continue;
            }
        }
        std::unique_ptr<PipeIo> connected = std::move(pipes.listening);
        // The next client's instance first: the name never goes unclaimed while we listen.
        std::string error;
        if (pipes.NewInstance(false, error) && pipes.StartConnect()) {
            ::SetEvent(pipes.event);  // connected already: taken in the next round
        }
        if (clients_.size() >= kMaxClients) {
            // Refused at the door; the answer is small enough for the pipe's buffer.
            const std::string refusal = FrameAnswer({"refused: too many control connections at once\n", 1});
            DWORD wrote = 0;
            OVERLAPPED write{};
            write.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (write.hEvent != nullptr) {
                if (::WriteFile(connected->pipe, refusal.data(), static_cast<DWORD>(refusal.size()), nullptr,
                                &write) ||
                    ::GetLastError() == ERROR_IO_PENDING) {
                    if (::WaitForSingleObject(write.hEvent, 50) != WAIT_OBJECT_0) {
                        ::CancelIoEx(connected->pipe, &write);
                    }
                    ::GetOverlappedResult(connected->pipe, &write, &wrote, TRUE);
                }
                ::CloseHandle(write.hEvent);
            }
            ClosePipe(std::move(connected));
            continue;
        }
        const uint64_t id = nextId_++;
        Client client;
        client.activeMs = NowMs();
        clients_.emplace(id, std::move(client));
        pipes.clients.emplace(id, std::move(connected));
    }
}

bool ControlServer::ReadClient(uint64_t id, Client& client) {
    PipeIo& io = *pipes_->clients.at(id);
    // Takes what came, and asks for more, until a read is left waiting.
    for (int round = 0; round < 16 && !client.readClosed; ++round) {
        if (io.reading) {
            if (!HasOverlappedIoCompleted(&io.read)) {
                return true;
            }
            io.reading = false;
            DWORD bytes = 0;
            if (!Finished(io, io.read, bytes)) {
                // The client is gone (a pipe has no half-close): the lines it sent have been run.
                DropClient(id);
                return false;
            }
            if (bytes > 0) {
                client.activeMs = NowMs();
                client.in.append(io.readBuffer.data(), bytes);
                RunLines(client);
                if (client.out.size() + io.written.size() > kMaxPendingBytes) {
                    DropClient(id);
                    return false;
                }
                if (closeRequested_) {
                    return true;
                }
            }
        }
        Arm(io.read, pipes_->event);
        io.reading = true;
        if (!::ReadFile(io.pipe, io.readBuffer.data(), static_cast<DWORD>(io.readBuffer.size()), nullptr,
                        &io.read) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            io.reading = false;
            DropClient(id);
            return false;
        }
    }
    return true;
}

bool ControlServer::FlushClient(uint64_t id, Client& client) {
    PipeIo& io = *pipes_->clients.at(id);
    for (int round = 0; round < 16; ++round) {
        if (io.writing) {
            if (!HasOverlappedIoCompleted(&io.write)) {
                return true;
            }
            io.writing = false;
            DWORD bytes = 0;
            if (!Finished(io, io.write, bytes)) {
                DropClient(id);  // gone before it read its answer; the command has run regardless
                return false;
            }
            client.activeMs = NowMs();
            io.written.erase(0, bytes);
            if (!io.written.empty()) {
                client.out.insert(0, io.written);  // a partial write: the rest goes first
                io.written.clear();
            }
        }
        if (client.out.empty()) {
            break;
        }
        const std::size_t take = std::min(client.out.size(), kWriteChunk);
        io.written = client.out.substr(0, take);
        client.out.erase(0, take);
        Arm(io.write, pipes_->event);
        io.writing = true;
        if (!::WriteFile(io.pipe, io.written.data(), static_cast<DWORD>(io.written.size()), nullptr,
                         &io.write) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            io.writing = false;
            DropClient(id);
            return false;
        }
    }
    if (client.out.empty() && !io.writing && client.readClosed) {
        DropClient(id);
        return false;
    }
    return true;
}

void ControlServer::WatchClient(uint64_t, Client&) {}

void ControlServer::DropClient(uint64_t id) {
    clients_.erase(id);
    if (!pipes_) {
        return;
    }
    auto found = pipes_->clients.find(id);
    if (found != pipes_->clients.end()) {
        ClosePipe(std::move(found->second));
        pipes_->clients.erase(found);
    }
}

}  // namespace control
