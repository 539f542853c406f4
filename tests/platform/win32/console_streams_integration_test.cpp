// Console mode's streams on real pipes, files and (where one can be had) a console.
#include "platform/win32/console_streams.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/system/wide_text.h"

namespace {

namespace fs = std::filesystem;
using Outcome = platform::TerminalWrite::Outcome;

HANDLE HandleOf(base::Waitable waitable) {
    return reinterpret_cast<HANDLE>(waitable.SystemHandle());
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    Pipe() { EXPECT_TRUE(::CreatePipe(&read, &write, nullptr, 4096)); }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (read != nullptr) {
            ::CloseHandle(read);
            read = nullptr;
        }
    }
    void CloseWrite() {
        if (write != nullptr) {
            ::CloseHandle(write);
            write = nullptr;
        }
    }
};

fs::path TempFile(const std::string& name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return fs::path(temp) / (name + "-" + std::to_string(::GetCurrentProcessId()));
}

// A reader that takes nothing until told: the writes wait for it, never the caller; once it reads,
// the waitable says so and every byte arrives in order.
TEST(Win32TerminalOutput, APipeWhoseReaderIsSlowMakesWritesWaitNotBlock) {
    Pipe pipe;
    platform::Win32TerminalOutput out(pipe.write, 1024);
    EXPECT_EQ(out.Kind(), platform::StreamKind::Pipe);
    EXPECT_FALSE(out.IsTerminal());
    std::string sent;
    const std::string line(100, 'x');
    int waited = 0;
    const ULONGLONG start = ::GetTickCount64();
    for (int i = 0; i < 200 && waited == 0; ++i) {
        const std::string text = std::to_string(i) + line + "\n";
        const platform::TerminalWrite wrote = out.Write(text);
        if (wrote.outcome == Outcome::Waiting) {
            ++waited;
        } else {
            ASSERT_EQ(wrote.outcome, Outcome::Taken);
            sent += text.substr(0, wrote.bytes);
            if (wrote.bytes < text.size()) {
                ++waited;
            }
        }
        ::Sleep(1);
    }
    EXPECT_LT(::GetTickCount64() - start, 5000u) << "no write blocked";
    ASSERT_EQ(waited, 1) << "the buffer of 1 KiB and the pipe's 4 KiB fill up";
    ASSERT_TRUE(out.Waitable().Valid());

    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(pipe.read, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            received.append(buffer, n);
        }
    });
    // Once the reader takes some, the waitable is set and the rest goes in.
    const std::string rest = "the end\n";
    for (size_t done = 0; done < rest.size();) {
        ASSERT_EQ(::WaitForSingleObject(HandleOf(out.Waitable()), 5000), WAIT_OBJECT_0);
        const platform::TerminalWrite wrote = out.Write(std::string_view(rest).substr(done));
        if (wrote.outcome == Outcome::Taken) {
            sent += rest.substr(done, wrote.bytes);
            done += wrote.bytes;
        }
    }
    EXPECT_TRUE(out.WaitWritable(1000));
    // The stream's end gives the writer its moment; then the reader sees the pipe's end.
    {
        platform::Win32TerminalOutput* gone = &out;
        (void)gone;
    }
    for (int i = 0; i < 500 && received.size() < sent.size(); ++i) {
        ::Sleep(10);
    }
    pipe.CloseWrite();
    reader.join();
    EXPECT_EQ(received, sent);
}

TEST(Win32TerminalOutput, AReaderThatWentAwayRetiresTheStream) {
    Pipe pipe;
    platform::Win32TerminalOutput out(pipe.write, 1024);
    pipe.CloseRead();
    platform::TerminalWrite wrote = out.Write("first\n");
    for (int i = 0; i < 500 && wrote.outcome != Outcome::Gone; ++i) {
        ::WaitForSingleObject(HandleOf(out.Waitable()), 10);
        wrote = out.Write("again\n");
    }
    EXPECT_EQ(wrote.outcome, Outcome::Gone);
    EXPECT_TRUE(out.Gone());
    EXPECT_FALSE(out.Waitable().Valid());
    EXPECT_FALSE(out.WaitWritable(10));
}

TEST(Win32TerminalOutput, AFileTakesEveryWriteAtOnceAndANullHandleIsGone) {
    const fs::path path = TempFile("tamix-out");
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        platform::Win32TerminalOutput out(file);
        EXPECT_EQ(out.Kind(), platform::StreamKind::File);
        EXPECT_FALSE(out.Waitable().Valid());
        const std::string text = "caf\xc3\xa9 bytes as they are\n" + std::string(100000, 'y');
        const platform::TerminalWrite wrote = out.Write(text);
        EXPECT_EQ(wrote.outcome, Outcome::Taken);
        EXPECT_EQ(wrote.bytes, text.size());
    }
    ::CloseHandle(file);
    std::ifstream in(path, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back.substr(0, 24), "caf\xc3\xa9 bytes as they are\n");
    EXPECT_EQ(back.size(), 24u + 100000u);
    in.close();
    fs::remove(path);

    platform::Win32TerminalOutput none(nullptr);
    EXPECT_TRUE(none.Gone());
    EXPECT_EQ(none.Write("x").outcome, Outcome::Gone);
}

TEST(Win32TerminalInput, APipesBytesComeWithTheEventThenItsEnd) {
    Pipe pipe;
    platform::Win32TerminalInput input(pipe.read);
    EXPECT_EQ(input.Kind(), platform::StreamKind::Pipe);
    std::string bytes;
    EXPECT_EQ(input.ReadSome(bytes), platform::TerminalRead::Nothing);
    DWORD wrote = 0;
    ASSERT_TRUE(::WriteFile(pipe.write, "status\nsta", 10, &wrote, nullptr));
    ASSERT_EQ(::WaitForSingleObject(HandleOf(input.Waitable()), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(input.ReadSome(bytes), platform::TerminalRead::Bytes);
    EXPECT_EQ(bytes, "status\nsta");
    ASSERT_TRUE(::WriteFile(pipe.write, "rt all\n", 7, &wrote, nullptr));
    pipe.CloseWrite();
    // The last bytes and the end: each told through the event.
    std::string rest;
    platform::TerminalRead read = platform::TerminalRead::Nothing;
    for (int i = 0; i < 10 && read != platform::TerminalRead::End; ++i) {
        ASSERT_EQ(::WaitForSingleObject(HandleOf(input.Waitable()), 5000), WAIT_OBJECT_0);
        read = input.ReadSome(rest);
    }
    EXPECT_EQ(read, platform::TerminalRead::End);
    EXPECT_EQ(rest, "rt all\n");
}

TEST(Win32TerminalInput, AFileIsReadToItsEndAndNoHandleEndsAtOnce) {
    const fs::path path = TempFile("tamix-in");
    std::ofstream(path, std::ios::binary) << "help\r\nstatus\n";
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        platform::Win32TerminalInput input(file);
        EXPECT_EQ(input.Kind(), platform::StreamKind::File);
        std::string bytes;
        platform::TerminalRead read = platform::TerminalRead::Nothing;
        for (int i = 0; i < 10 && read != platform::TerminalRead::End; ++i) {
            ASSERT_EQ(::WaitForSingleObject(HandleOf(input.Waitable()), 5000), WAIT_OBJECT_0);
            read = input.ReadSome(bytes);
        }
        EXPECT_EQ(read, platform::TerminalRead::End);
        EXPECT_EQ(bytes, "help\r\nstatus\n");
    }
    ::CloseHandle(file);
    fs::remove(path);

    platform::Win32TerminalInput none(nullptr);
    ASSERT_EQ(::WaitForSingleObject(HandleOf(none.Waitable()), 1000), WAIT_OBJECT_0);
    std::string bytes;
    EXPECT_EQ(none.ReadSome(bytes), platform::TerminalRead::End);
}

}  // namespace
