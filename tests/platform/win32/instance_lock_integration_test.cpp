#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win32/instance_lock.h"
#include "platform/win32/system/wide_text.h"

namespace {

// The second launcher is this test program run again with one test selected and its orders in the
// environment: "hold" takes the lock, says so by an event and waits to be killed; "try" writes what
// Acquire answered into a file.
constexpr const wchar_t* kOrders = L"TAMIX_LOCK_CHILD";

struct Orders {
    std::string mode, key, root, out, ready;
};

std::optional<Orders> ReadOrders() {
    wchar_t buffer[4096];
    const DWORD n = ::GetEnvironmentVariableW(kOrders, buffer, 4096);
    if (n == 0 || n >= 4096) {
        return std::nullopt;
    }
    std::istringstream words(base::Narrow(std::wstring_view(buffer, n)));
    Orders orders;
    std::getline(words, orders.mode, '|');
    std::getline(words, orders.key, '|');
    std::getline(words, orders.root, '|');
    std::getline(words, orders.out, '|');
    std::getline(words, orders.ready, '|');
    return orders;
}

TEST(Win32InstanceLockChild, DISABLED_Run) {
    const std::optional<Orders> orders = ReadOrders();
    if (!orders) {
        GTEST_SKIP() << "only run as the second launcher of the lock tests";
    }
    platform::Win32InstanceLock lock;
    const platform::InstanceLockResult result = lock.Acquire(orders->key, orders->root);
    if (orders->mode == "hold") {
        ASSERT_TRUE(result.Held) << result.Error;
        HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, base::Widen(orders->ready).c_str());
        ASSERT_NE(ready, nullptr);
        ::SetEvent(ready);
        ::Sleep(60000);  // killed long before
        return;
    }
    std::ofstream out(orders->out);
    out << (result.Held ? 1 : 0) << "|" << result.HolderPid << "|" << result.HolderUser << "|"
        << result.Error;
}

class ChildLauncher {
  public:
    ChildLauncher(const std::string& mode, const std::string& key, const std::string& root,
                  const std::string& out = "", const std::string& ready = "") {
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command =
            L"\"" + std::wstring(self) +
            L"\" --gtest_filter=Win32InstanceLockChild.DISABLED_Run --gtest_also_run_disabled_tests";
        ::SetEnvironmentVariableW(
            kOrders, base::Widen(mode + "|" + key + "|" + root + "|" + out + "|" + ready).c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                    nullptr, nullptr, &startup, &info_) != 0;
        ::SetEnvironmentVariableW(kOrders, nullptr);
        if (started_) {
            ::CloseHandle(info_.hThread);
        }
    }
    ~ChildLauncher() {
        if (started_) {
            Kill();
            ::CloseHandle(info_.hProcess);
        }
    }
    bool Started() const { return started_; }
    uint32_t Pid() const { return info_.dwProcessId; }
    bool Wait(DWORD ms) { return ::WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0; }
    void Kill() {
        if (!Wait(0)) {
            ::TerminateProcess(info_.hProcess, 9);
            Wait(20000);
        }
    }

  private:
    bool started_ = false;
    PROCESS_INFORMATION info_{};
};

class Win32InstanceLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string unique =
            std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64());
        folder_ = std::filesystem::temp_directory_path() / ("tamix-lock-" + unique);
        std::filesystem::create_directories(folder_ / "Root");
        root_ = (folder_ / "Root").string() + "\\";
        key_ = "KEY" + unique;
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    // What a second launcher's Acquire answered: held, pid, user.
    std::string TryInChild(const std::string& root) {
        const std::string out = (folder_ / "answer.txt").string();
        std::filesystem::remove(out);
        ChildLauncher child("try", key_, root, out);
        EXPECT_TRUE(child.Started());
        EXPECT_TRUE(child.Wait(30000));
        std::ifstream in(out);
        std::string answer;
        std::getline(in, answer);
        return answer;
    }
    std::filesystem::path folder_;
    std::string root_;
    std::string key_;
};

std::string UserName() {
    wchar_t name[256];
    DWORD size = 256;
    return ::GetUserNameW(name, &size) ? base::Narrow(name) : "";
}

TEST_F(Win32InstanceLockTest, OneLauncherHoldsTheRootAndASecondIsToldWhoHasIt) {
    platform::Win32InstanceLock lock;
    const platform::InstanceLockResult held = lock.Acquire(key_, root_);
    ASSERT_TRUE(held.Held) << held.Error;
    EXPECT_TRUE(lock.Acquire(key_, root_).Held);  // this process keeps holding it

    EXPECT_EQ(TryInChild(root_), "0|" + std::to_string(::GetCurrentProcessId()) + "|" + UserName() + "|");
    // The same folder spelled in other letters and with "/" is the same root.
    std::string other = root_;
    for (char& c : other) {
        c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(TryInChild(other).substr(0, 2), "0|");
}

TEST_F(Win32InstanceLockTest, AKilledHoldersLockIsTakenByTheNext) {
    const std::string ready = "Local\\tamix-lock-ready-" + key_;
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, base::Widen(ready).c_str());
    ASSERT_NE(event, nullptr);
    ChildLauncher holder("hold", key_, root_, "", ready);
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(::WaitForSingleObject(event, 30000), WAIT_OBJECT_0);
    ::CloseHandle(event);

    platform::Win32InstanceLock lock;
    const platform::InstanceLockResult refused = lock.Acquire(key_, root_);
    EXPECT_FALSE(refused.Held);
    EXPECT_EQ(refused.HolderPid, holder.Pid());
    EXPECT_TRUE(refused.Error.empty()) << refused.Error;

    holder.Kill();  // never lets go: the mutex is abandoned
    const platform::InstanceLockResult taken = lock.Acquire(key_, root_);
    EXPECT_TRUE(taken.Held) << taken.Error;
}

TEST_F(Win32InstanceLockTest, OtherRootsAndKeysAreOtherLocks) {
    platform::Win32InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(key_, root_).Held);
    std::filesystem::create_directories(folder_ / "Second");
    EXPECT_EQ(TryInChild((folder_ / "Second").string() + "\\").substr(0, 2), "1|");

    using platform::Win32InstanceLock;
    EXPECT_NE(Win32InstanceLock::ObjectName(key_, root_), Win32InstanceLock::ObjectName(key_, ""));
    EXPECT_NE(Win32InstanceLock::ObjectName("A", ""), Win32InstanceLock::ObjectName("B", ""));
    const std::string name = Win32InstanceLock::ObjectName(key_, root_);
    EXPECT_EQ(name.rfind("Tamix-Launcher-", 0), 0u);
    EXPECT_EQ(name.find_first_of("\\/:"), std::string::npos);
}

// Another user's launcher must be able to open the mutex to be kept out: everyone may wait on it.
TEST_F(Win32InstanceLockTest, EveryUserMayWaitOnTheMutex) {
    platform::Win32InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(key_, root_).Held);
    const std::wstring name = L"Global\\" + base::Widen(platform::Win32InstanceLock::ObjectName(key_, root_));
    HANDLE mutex = ::OpenMutexW(READ_CONTROL | SYNCHRONIZE, FALSE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor),
              ERROR_SUCCESS);
    LPWSTR text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::string sddl = base::Narrow(text);
    EXPECT_NE(sddl.find(";;;WD)"), std::string::npos) << sddl;
    ::LocalFree(text);
    ::LocalFree(descriptor);
    ::CloseHandle(mutex);
}

// Where the first namespace is refused, the session's own one holds the lock and the result says so.
TEST_F(Win32InstanceLockTest, ARefusedNamespaceFallsBackToTheSessionsAndSaysSo) {
    platform::Win32InstanceLock lock("NoSuchNamespace\\");
    const platform::InstanceLockResult held = lock.Acquire(key_, root_);
    ASSERT_TRUE(held.Held) << held.Error;
    EXPECT_NE(
        held.Notice.find("only launchers of this session are kept out (NoSuchNamespace\\Tamix-Launcher-"),
        std::string::npos)
        << held.Notice;
    // Still one launcher per root in this session: the next one finds the holder there.
    platform::Win32InstanceLock second("NoSuchNamespace\\");
    std::thread([&] {
        const platform::InstanceLockResult refused = second.Acquire(key_, root_);
        EXPECT_FALSE(refused.Held);
        EXPECT_EQ(refused.HolderPid, ::GetCurrentProcessId());
    }).join();
}

}  // namespace
