#include "platform/win32/console_streams.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win32/system/wide_text.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace platform {

namespace {

// How long a stream's end waits for its thread to write what is left (or to notice it should stop).
constexpr DWORD kThreadEndMs = 500;
// Input a reader thread keeps before it waits for the loop to take some.
constexpr size_t kInputBacklog = 1024 * 1024;

HANDLE AsHandle(void* handle) {
    return static_cast<HANDLE>(handle);
}

bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

HANDLE NewAutoResetEvent() {
    return ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

// Bytes at the end of text that begin a UTF-8 sequence the text does not finish: kept for the next
// write, so a character cut between two writes is not shown as two wrong ones.
size_t IncompleteTail(std::string_view text) {
    const size_t look = std::min<size_t>(text.size(), 3);
    for (size_t back = 1; back <= look; ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: its lead is further back
        }
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// The console's text attribute for an SGR colour, the background left as it was.
WORD ColourAttribute(int colour, WORD base) {
    // ANSI numbers colours red 1, green 2, blue 4; the console's bits are blue 1, green 2, red 4.
    WORD foreground = 0;
    if (colour & 1) {
        foreground |= FOREGROUND_RED;
    }
    if (colour & 2) {
        foreground |= FOREGROUND_GREEN;
    }
    if (colour & 4) {
        foreground |= FOREGROUND_BLUE;
    }
    if (colour & 8) {
        foreground |= FOREGROUND_INTENSITY;
    }
    return static_cast<WORD>((base & 0xF0) | foreground);
}

}  // namespace

StreamKind KindOfHandle(void* handle) {
    const HANDLE h = AsHandle(handle);
    if (!Usable(h)) {
        return StreamKind::None;
    }
    ::SetLastError(NO_ERROR);
    switch (::GetFileType(h)) {
        case FILE_TYPE_CHAR: {
            DWORD mode = 0;
            return ::GetConsoleMode(h, &mode) ? StreamKind::Console : StreamKind::File;
        }
        case FILE_TYPE_DISK:
            return StreamKind::File;
        case FILE_TYPE_PIPE:
            return StreamKind::Pipe;
        default:
            // A handle the system cannot type is written and read like a pipe, by a thread.
            return ::GetLastError() == NO_ERROR ? StreamKind::Pipe : StreamKind::None;
    }
}

// ---- output ----

struct Win32TerminalOutput::Shared {
    HANDLE handle = nullptr;
    StreamKind kind = StreamKind::None;
    bool virtualTerminal = false;
    WORD defaultAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    HANDLE room = nullptr;  // auto-reset: set when the writer has taken bytes out of the buffer
    size_t capacity = 0;

    std::mutex mutex;
    std::condition_variable changed;
    std::string buffer;    // handed over, not written yet
    bool writing = false;  // the writer holds a chunk taken from the buffer
    bool gone = false;
    bool stop = false;
    bool finished = false;

    std::string tail;  // the writer's own: a UTF-8 sequence cut off at the end of the last chunk

    ~Shared() {
        if (room != nullptr) {
            ::CloseHandle(room);
        }
    }

    bool WriteBytes(std::string_view data) {
        while (!data.empty()) {
            DWORD wrote = 0;
            const DWORD ask = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 20));
            if (!::WriteFile(handle, data.data(), ask, &wrote, nullptr)) {
                return false;
            }
            data.remove_prefix(wrote);
        }
        return true;
    }

    bool WriteConsoleText(std::string_view text) {
        const std::wstring wide = base::Widen(text);
        std::wstring_view rest(wide);
        while (!rest.empty()) {
            DWORD wrote = 0;
            const DWORD ask = static_cast<DWORD>(std::min<size_t>(rest.size(), 8192));
            if (!::WriteConsoleW(handle, rest.data(), ask, &wrote, nullptr) || wrote == 0) {
                return false;
            }
            rest.remove_prefix(wrote);
        }
        return true;
    }

    // Without virtual terminal processing the colour sequences become text attributes; any other
    // escape sequence is left out (the text itself shows control characters as ^X already).
    bool WriteConsoleAttributed(std::string_view text) {
        while (!text.empty()) {
            const size_t escape = text.find("\033[");
            if (!WriteConsoleText(text.substr(0, escape))) {
                return false;
            }
            if (escape == std::string_view::npos) {
                return true;
            }
            text.remove_prefix(escape + 2);
            size_t end = 0;
            while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) {
                ++end;
            }
            if (end == text.size()) {
                return true;  // a sequence cut off: nothing to show
            }
            if (text[end] == 'm') {
                Obey(text.substr(0, end));
            }
            text.remove_prefix(end + 1);
        }
        return true;
    }

    void Obey(std::string_view parameters) {
        std::vector<int> numbers;
        int number = 0;
        for (const char c : parameters) {
            if (c == ';') {
                numbers.push_back(number);
                number = 0;
            } else {
                number = std::min(number * 10 + (c - '0'), 1000);
            }
        }
        numbers.push_back(number);
        WORD attributes = defaultAttributes;
        if (numbers.size() >= 3 && numbers[0] == 38 && numbers[1] == 5) {
            const int index = numbers[2];
            // The 256-colour orange of warnings: bright yellow is the nearest the console has.
            attributes = index < 16 ? ColourAttribute(index, defaultAttributes)
                                    : ColourAttribute(1 | 2 | 8, defaultAttributes);
        } else if (numbers[0] >= 30 && numbers[0] <= 37) {
            attributes = ColourAttribute((numbers[0] - 30) | 8, defaultAttributes);
        } else if (numbers[0] >= 90 && numbers[0] <= 97) {
            attributes = ColourAttribute((numbers[0] - 90) | 8, defaultAttributes);
        }
        ::SetConsoleTextAttribute(handle, attributes);
    }

    bool WriteChunk(std::string chunk) {
        if (kind != StreamKind::Console) {
            return WriteBytes(chunk);
        }
        chunk.insert(0, tail);
        const size_t cut = IncompleteTail(chunk);
        tail = chunk.substr(chunk.size() - cut);
        chunk.resize(chunk.size() - cut);
        return virtualTerminal ? WriteConsoleText(chunk) : WriteConsoleAttributed(chunk);
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return stop || !buffer.empty(); });
            if (buffer.empty()) {
                break;  // stopped with everything written
            }
            std::string chunk;
            chunk.swap(buffer);
            writing = true;
            lock.unlock();
            ::SetEvent(room);
            const bool ok = WriteChunk(std::move(chunk));
            lock.lock();
            writing = false;
            if (!ok) {
                gone = true;
                buffer.clear();
                ::SetEvent(room);
                break;
            }
            changed.notify_all();
        }
        finished = true;
        changed.notify_all();
    }

    static DWORD WINAPI ThreadMain(void* parameter) {
        auto* self = static_cast<std::shared_ptr<Shared>*>(parameter);
        std::shared_ptr<Shared> shared = std::move(*self);
        delete self;
        shared->Run();
        return 0;
    }
};

Win32TerminalOutput::Win32TerminalOutput(void* handle, size_t capacity)
    : handle_(handle), kind_(KindOfHandle(handle)) {
    if (kind_ == StreamKind::None || kind_ == StreamKind::File) {
        fileGone_ = kind_ == StreamKind::None;
        return;
    }
    auto shared = std::make_shared<Shared>();
    shared->handle = AsHandle(handle);
    shared->kind = kind_;
    shared->capacity = capacity;
    shared->room = NewAutoResetEvent();
    if (kind_ == StreamKind::Console) {
        DWORD mode = 0;
        if (::GetConsoleMode(AsHandle(handle), &mode)) {
            if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
                virtualTerminal_ = true;
            } else if (::SetConsoleMode(AsHandle(handle), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
                virtualTerminal_ = true;
                restoreMode_ = mode;
                restore_ = true;
            }
        }
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (::GetConsoleScreenBufferInfo(AsHandle(handle), &info)) {
            shared->defaultAttributes = info.wAttributes;
        }
        shared->virtualTerminal = virtualTerminal_;
    }
    auto* parameter = new std::shared_ptr<Shared>(shared);
    HANDLE thread = shared->room != nullptr
                        ? ::CreateThread(nullptr, 0, &Shared::ThreadMain, parameter, 0, nullptr)
                        : nullptr;
    if (thread == nullptr) {
        delete parameter;
        fileGone_ = true;  // no writer: nothing can be written without blocking
        return;
    }
    ::CloseHandle(thread);
    shared_ = std::move(shared);
}

Win32TerminalOutput::~Win32TerminalOutput() {
    if (shared_) {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->stop = true;
        shared_->changed.notify_all();
        // What is left gets a moment to reach its reader; a reader that takes nothing keeps the
        // writer (and its state, which it shares) until the process ends, not the launcher.
        shared_->changed.wait_for(lock, std::chrono::milliseconds(kThreadEndMs),
                                  [this] { return shared_->finished; });
    }
    if (restore_) {
        ::SetConsoleMode(AsHandle(handle_), restoreMode_);
    }
}

TerminalWrite Win32TerminalOutput::Write(std::string_view data) {
    using Outcome = TerminalWrite::Outcome;
    if (fileGone_) {
        return {Outcome::Gone, 0};
    }
    if (!shared_) {
        DWORD wrote = 0;
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 20));
        if (::WriteFile(AsHandle(handle_), data.data(), ask, &wrote, nullptr)) {
            return {Outcome::Taken, wrote};
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
            return {Outcome::NoRoom, 0};
        }
        fileGone_ = true;
        return {Outcome::Gone, 0};
    }
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->gone) {
        return {Outcome::Gone, 0};
    }
    const size_t room =
        shared_->capacity > shared_->buffer.size() ? shared_->capacity - shared_->buffer.size() : 0;
    if (room == 0 && !data.empty()) {
        return {Outcome::Waiting, 0};
    }
    const size_t taken = std::min(room, data.size());
    shared_->buffer.append(data.substr(0, taken));
    shared_->changed.notify_all();
    return {Outcome::Taken, taken};
}

bool Win32TerminalOutput::WaitWritable(int timeoutMs) {
    if (!shared_) {
        return !fileGone_;
    }
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->gone) {
            return false;
        }
        if (shared_->buffer.size() < shared_->capacity) {
            return true;
        }
    }
    const DWORD result =
        ::WaitForSingleObject(shared_->room, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    return result == WAIT_OBJECT_0 || result == WAIT_TIMEOUT;
}

base::Waitable Win32TerminalOutput::Waitable() const {
    if (!shared_ || Gone()) {
        return {};
    }
    return base::Waitable(reinterpret_cast<std::intptr_t>(shared_->room));
}

bool Win32TerminalOutput::Gone() const {
    if (!shared_) {
        return fileGone_;
    }
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->gone;
}

// ---- input ----

struct Win32TerminalInput::Shared {
    HANDLE handle = nullptr;
    StreamKind kind = StreamKind::None;
    HANDLE ready = nullptr;  // auto-reset: set when bytes came or the input ended

    std::mutex mutex;
    std::condition_variable taken;
    std::string bytes;
    bool ended = false;
    bool stop = false;

    ~Shared() {
        if (ready != nullptr) {
            ::CloseHandle(ready);
        }
    }

    // false at the end of input
    bool Hand(std::string text) {
        std::unique_lock<std::mutex> lock(mutex);
        taken.wait(lock, [this] { return stop || bytes.size() < kInputBacklog; });
        if (stop) {
            return false;
        }
        bytes += text;
        ::SetEvent(ready);
        return true;
    }

    void End() {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        ::SetEvent(ready);
    }

    void ReadConsoleLines() {
        wchar_t buffer[4096];
        std::wstring pending;  // a high surrogate whose pair comes with the next read
        int emptyReads = 0;
        while (true) {
            DWORD count = 0;
            if (!::ReadConsoleW(handle, buffer, 4096, &count, nullptr)) {
                if (::GetLastError() == ERROR_OPERATION_ABORTED && ++emptyReads < 1000) {
                    continue;  // Ctrl-C while reading: the control handler has it
                }
                return;
            }
            if (count == 0) {
                if (++emptyReads >= 1000) {
                    return;
                }
                ::Sleep(1);
                continue;
            }
            emptyReads = 0;
            pending.append(buffer, count);
            if (pending.front() == 0x1A) {
                return;  // Ctrl-Z: the end of input
            }
            std::wstring whole;
            if (pending.back() >= 0xD800 && pending.back() < 0xDC00) {
                whole = pending.substr(0, pending.size() - 1);
                pending.erase(0, pending.size() - 1);
            } else {
                whole.swap(pending);
            }
            std::string text = base::Narrow(whole);
            // The console ends a line with CR LF; commands end at LF.
            std::string lines;
            lines.reserve(text.size());
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                    continue;
                }
                lines += text[i];
            }
            if (!Hand(std::move(lines))) {
                return;
            }
        }
    }

    void ReadBytes() {
        char buffer[16384];
        while (true) {
            DWORD count = 0;
            if (!::ReadFile(handle, buffer, sizeof buffer, &count, nullptr)) {
                return;  // the writer closed its end (ERROR_BROKEN_PIPE), or the handle is unusable
            }
            if (count == 0) {
                if (kind == StreamKind::File) {
                    return;  // end of the file
                }
                continue;  // a writer's empty write on a pipe
            }
            if (!Hand(std::string(buffer, count))) {
                return;
            }
        }
    }

    void Run() {
        if (kind == StreamKind::Console) {
            ReadConsoleLines();
        } else if (kind != StreamKind::None) {
            ReadBytes();
        }
        End();
    }

    static DWORD WINAPI ThreadMain(void* parameter) {
        auto* self = static_cast<std::shared_ptr<Shared>*>(parameter);
        std::shared_ptr<Shared> shared = std::move(*self);
        delete self;
        shared->Run();
        return 0;
    }
};

Win32TerminalInput::Win32TerminalInput(void* handle) : kind_(KindOfHandle(handle)) {
    auto shared = std::make_shared<Shared>();
    shared->handle = AsHandle(handle);
    shared->kind = kind_;
    shared->ready = NewAutoResetEvent();
    shared_ = shared;
    if (shared->ready == nullptr) {
        shared->ended = true;
        return;
    }
    if (kind_ == StreamKind::None) {
        shared->End();
        return;
    }
    auto* parameter = new std::shared_ptr<Shared>(shared);
    HANDLE thread = ::CreateThread(nullptr, 0, &Shared::ThreadMain, parameter, 0, nullptr);
    if (thread == nullptr) {
        delete parameter;
        shared->End();
        return;
    }
    ::CloseHandle(thread);
}

Win32TerminalInput::~Win32TerminalInput() {
    // A reader blocked in its read keeps its state (shared) until the process ends.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stop = true;
    shared_->taken.notify_all();
}

TerminalRead Win32TerminalInput::ReadSome(std::string& bytes) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!shared_->bytes.empty()) {
        bytes += shared_->bytes;
        shared_->bytes.clear();
        shared_->taken.notify_all();
        if (shared_->ended) {
            ::SetEvent(shared_->ready);  // the end comes with the next read
        }
        return TerminalRead::Bytes;
    }
    return shared_->ended ? TerminalRead::End : TerminalRead::Nothing;
}

base::Waitable Win32TerminalInput::Waitable() const {
    return shared_->ready != nullptr ? base::Waitable(reinterpret_cast<std::intptr_t>(shared_->ready))
                                     : base::Waitable();
}

Win32ConsoleStreams::Win32ConsoleStreams()
    : input_(::GetStdHandle(STD_INPUT_HANDLE)),
      out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
      err_(::GetStdHandle(STD_ERROR_HANDLE)) {}

}  // namespace platform
