#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/autostart.h"
#include "platform/win32/registry.h"
#include "platform/win32/system/wide_text.h"

namespace {

// A settings key of this test run's own, under the real keys, removed again whatever happens.
std::string UniqueKey(const char* what) {
    return std::string("Test") + what + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(::GetTickCount64());
}

std::wstring W(const std::string& text) {
    return base::Widen(text);
}

void SetString(HKEY root, const std::string& key, const std::string& name, const std::string& data,
               REGSAM view = 0) {
    HKEY open = nullptr;
    ASSERT_EQ(
        ::RegCreateKeyExW(root, W(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &open, nullptr),
        ERROR_SUCCESS)
        << key;
    const std::wstring text = W(data);
    ASSERT_EQ(::RegSetValueExW(open, W(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ::RegCloseKey(open);
}

void SetNumber(HKEY root, const std::string& key, const std::string& name, DWORD number) {
    HKEY open = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(root, W(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &open, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(open, W(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                               sizeof number),
              ERROR_SUCCESS);
    ::RegCloseKey(open);
}

bool KeyExists(HKEY root, const std::string& key, REGSAM view = 0) {
    HKEY open = nullptr;
    if (::RegOpenKeyExW(root, W(key).c_str(), 0, KEY_READ | view, &open) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(open);
    return true;
}

std::optional<std::string> RawString(HKEY root, const std::string& key, const std::string& name) {
    wchar_t buffer[1024];
    DWORD size = sizeof buffer;
    if (::RegGetValueW(root, W(key).c_str(), W(name).c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return base::Narrow(buffer);
}

void DeleteTree(HKEY root, const std::string& key, REGSAM view = 0) {
    HKEY open = nullptr;
    if (::RegOpenKeyExW(root, W(key).c_str(), 0, KEY_ALL_ACCESS | view, &open) == ERROR_SUCCESS) {
        ::RegDeleteTreeW(open, nullptr);
        ::RegCloseKey(open);
    }
    ::RegDeleteKeyExW(root, W(key).c_str(), view, 0);
}

class Win32RegistryTest : public ::testing::Test {
  protected:
    // The parent key is the user's already (a run of the launcher made it): what is carried over
    // here is the installation's key alone.
    void SetUp() override {
        HKEY parent = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tamix\\Servers", 0, nullptr, 0, KEY_READ,
                                    nullptr, &parent, nullptr),
                  ERROR_SUCCESS);
        ::RegCloseKey(parent);
    }
    void TearDown() override {
        for (const std::string& key : userKeys_) {
            DeleteTree(HKEY_CURRENT_USER, key);
        }
        for (const auto& [key, view] : machineKeys_) {
            DeleteTree(HKEY_LOCAL_MACHINE, key, view);
        }
    }
    std::string Installation(const std::string& key) {
        const std::string path = "Software\\Tamix\\Servers\\" + key;
        userKeys_.push_back(path);
        userKeys_.push_back("Software\\Classes\\VirtualStore\\MACHINE\\Software\\Tamix\\Servers\\" + key);
        machineKeys_.emplace_back(path, KEY_WOW64_64KEY);
        machineKeys_.emplace_back(path, KEY_WOW64_32KEY);
        return path;
    }
    std::vector<std::string> userKeys_;
    std::vector<std::pair<std::string, REGSAM>> machineKeys_;
};

TEST_F(Win32RegistryTest, StoresStringsUnderTheUsersKeyAndComparesNamesIgnoringCase) {
    const std::string key = UniqueKey("RoundTrip");
    const std::string path = Installation(key);
    platform::Win32Registry registry;
    std::vector<std::string> errors;
    registry.OnError([&](const std::string& text) { errors.push_back(text); });

    EXPECT_FALSE(registry.ReadString(path, "LoginExe").has_value());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path));  // a read creates nothing
    ASSERT_TRUE(registry.WriteString(path + "\\", "LoginExe", "login-server.exe"));
    ASSERT_TRUE(registry.WriteString(path, "Folder", "C:\\Servers\\Jos\xC3\xA9"));
    ASSERT_TRUE(registry.WriteString(path, "Empty", ""));
    EXPECT_EQ(RawString(HKEY_CURRENT_USER, path, "LoginExe"), "login-server.exe");
    EXPECT_EQ(registry.ReadString("\\SOFTWARE\\tamix\\SERVERS\\" + key, "loginexe"), "login-server.exe");
    EXPECT_EQ(registry.ReadString(path, "Folder"), "C:\\Servers\\Jos\xC3\xA9");
    EXPECT_EQ(registry.ReadString(path, "Empty"), "");
    EXPECT_EQ(registry.Location(), "HKEY_CURRENT_USER\\" + path);

    // Another type reads as missing.
    SetNumber(HKEY_CURRENT_USER, path, "Number", 7);
    EXPECT_FALSE(registry.ReadString(path, "Number").has_value());

    registry.DeleteValue(path, "LOGINEXE");
    EXPECT_FALSE(registry.ReadString(path, "LoginExe").has_value());
    registry.DeleteValue(path, "NeverWritten");
    registry.DeleteValue(path + "\\Missing", "Nothing");
    EXPECT_TRUE(errors.empty());
}

TEST_F(Win32RegistryTest, KeepsTheParentKeysValueThereAndNamesTheLastInstallation) {
    const std::string name = UniqueKey("Parent");
    platform::Win32Registry registry;
    // Written as the launcher names the parent, with its trailing "\".
    ASSERT_TRUE(registry.WriteString("Software\\Tamix\\Servers\\", name, "&H202"));
    EXPECT_EQ(RawString(HKEY_CURRENT_USER, "Software\\Tamix\\Servers", name), "&H202");
    EXPECT_EQ(registry.Location(), "HKEY_CURRENT_USER\\Software\\Tamix\\Servers");
    registry.DeleteValue("Software\\Tamix\\Servers\\", name);
    EXPECT_FALSE(RawString(HKEY_CURRENT_USER, "Software\\Tamix\\Servers", name).has_value());

    const std::string path = Installation(UniqueKey("Named"));
    registry.ReadString(path + "\\Deeper", "X");
    EXPECT_EQ(registry.Location(), "HKEY_CURRENT_USER\\" + path);
}

TEST_F(Win32RegistryTest, CarriesAnOlderInstallationsValuesOverOnce) {
    const std::string key = UniqueKey("CarryOver");
    const std::string path = Installation(key);
    // The old program's values: HKEY_LOCAL_MACHINE in both views, and the copy virtualization made.
    SetString(HKEY_LOCAL_MACHINE, path, "LoginExe", "login-server.exe", KEY_WOW64_64KEY);
    SetString(HKEY_LOCAL_MACHINE, path, "CharExe", "machine", KEY_WOW64_64KEY);
    SetString(HKEY_LOCAL_MACHINE, path, "MapExe", "map-machine-32.exe", KEY_WOW64_32KEY);
    SetNumber(HKEY_LOCAL_MACHINE, path, "Number", 3);
    SetString(HKEY_CURRENT_USER, "Software\\Classes\\VirtualStore\\MACHINE\\" + path, "CharExe",
              "char-virtual.exe");

    {
        platform::Win32Registry registry;
        std::vector<std::string> warnings;
        registry.OnWarning([&](const std::string& text) { warnings.push_back(text); });
        EXPECT_EQ(registry.ReadString(path, "LoginExe"), "login-server.exe");
        EXPECT_EQ(registry.ReadString(path, "CharExe"), "char-virtual.exe");
        EXPECT_EQ(registry.ReadString(path, "MapExe"), "map-machine-32.exe");
        EXPECT_FALSE(registry.ReadString(path, "Number").has_value());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("HKEY_LOCAL_MACHINE\\" + path), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("HKEY_CURRENT_USER\\" + path), std::string::npos) << warnings[0];
        // Kept in the user's key now, and the machine's is left as it was.
        EXPECT_EQ(RawString(HKEY_CURRENT_USER, path, "LoginExe"), "login-server.exe");
        EXPECT_EQ(RawString(HKEY_LOCAL_MACHINE, path, "LoginExe"), "login-server.exe");
        registry.DeleteValue(path, "LoginExe");
        ASSERT_TRUE(registry.WriteString(path, "CharExe", "char-new.exe"));
    }

    // Once only: what the user changed since stays, whatever the machine's key holds.
    SetString(HKEY_LOCAL_MACHINE, path, "CharExe", "changed-later", KEY_WOW64_64KEY);
    platform::Win32Registry later;
    std::vector<std::string> warnings;
    later.OnWarning([&](const std::string& text) { warnings.push_back(text); });
    EXPECT_FALSE(later.ReadString(path, "LoginExe").has_value());
    EXPECT_EQ(later.ReadString(path, "CharExe"), "char-new.exe");
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Win32RegistryTest, AFirstWriteCarriesTheOldValuesOverToo) {
    const std::string path = Installation(UniqueKey("FirstWrite"));
    SetString(HKEY_LOCAL_MACHINE, path, "LoginExe", "old-login.exe", KEY_WOW64_64KEY);
    platform::Win32Registry registry;
    ASSERT_TRUE(registry.WriteString(path, "RunAtStartup", "1"));
    EXPECT_EQ(RawString(HKEY_CURRENT_USER, path, "LoginExe"), "old-login.exe");
    EXPECT_EQ(RawString(HKEY_CURRENT_USER, path, "RunAtStartup"), "1");
}

TEST_F(Win32RegistryTest, KeysOutsideTheLaunchersAreNeverCarriedOver) {
    const std::string path = "Software\\" + UniqueKey("Elsewhere");
    userKeys_.push_back(path);
    machineKeys_.emplace_back(path, KEY_WOW64_64KEY);
    SetString(HKEY_LOCAL_MACHINE, path, "Value", "machine", KEY_WOW64_64KEY);
    platform::Win32Registry registry;
    EXPECT_FALSE(registry.ReadString(path, "Value").has_value());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path));
}

TEST_F(Win32RegistryTest, ReportsAWriteThatCouldNotBeStored) {
    const std::string path = Installation(UniqueKey("Refused"));
    platform::Win32Registry registry;
    std::vector<std::string> errors;
    registry.OnError([&](const std::string& text) { errors.push_back(text); });
    // A key name longer than the registry allows (255 characters a part).
    const std::string tooLong = path + "\\" + std::string(300, 'k');
    EXPECT_FALSE(registry.WriteString(tooLong, "Value", "data"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("HKEY_CURRENT_USER\\" + path), std::string::npos) << errors[0];
    EXPECT_FALSE(registry.WriteString("\\", "Value", "data"));
    EXPECT_EQ(errors.size(), 2u);
}

class RunKeyTest : public ::testing::Test {
  protected:
    static constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    void TearDown() override {
        for (const std::string& name : names_) {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, W(kRun).c_str(), W(name).c_str());
        }
    }
    std::string Track(const std::string& name) {
        names_.push_back(name);
        return name;
    }
    std::vector<std::string> names_;
};

TEST_F(RunKeyTest, WritesOneEntryPerInstallationAndTakesOverItsOlderOnes) {
    const std::string key = UniqueKey("Run");
    const std::string server = Track("Server " + key);
    const std::string command = "\"C:\\Servers\\No Such\\tamix-launcher.exe\"";
    // An earlier version's entry named by the server name, running this launcher; and one of the
    // same name in another letter case running another installation's.
    SetString(HKEY_CURRENT_USER, kRun, server, command);
    const std::string other = Track("Other " + key);
    SetString(HKEY_CURRENT_USER, kRun, other, "\"C:\\Elsewhere\\tamix-launcher.exe\"");

    platform::RunKeyAutostart autostart;
    ASSERT_TRUE(autostart.Write(key, server, command)) << autostart.LastError();
    const std::string value = Track(platform::RunKeyAutostart::ValueName(key, server));
    EXPECT_EQ(RawString(HKEY_CURRENT_USER, kRun, value), command);
    EXPECT_FALSE(RawString(HKEY_CURRENT_USER, kRun, server).has_value());
    EXPECT_TRUE(autostart.LastError().empty());

    // Renamed: the entry under the old name goes, the other installation's stays.
    const std::string renamed = Track(platform::RunKeyAutostart::ValueName(key, "Renamed"));
    ASSERT_TRUE(autostart.Write(key, "Renamed", command));
    EXPECT_EQ(RawString(HKEY_CURRENT_USER, kRun, renamed), command);
    EXPECT_FALSE(RawString(HKEY_CURRENT_USER, kRun, value).has_value());
    EXPECT_TRUE(RawString(HKEY_CURRENT_USER, kRun, other).has_value());

    autostart.Delete(key, "Renamed", command);
    EXPECT_FALSE(RawString(HKEY_CURRENT_USER, kRun, renamed).has_value());
    EXPECT_TRUE(RawString(HKEY_CURRENT_USER, kRun, other).has_value());
}

TEST_F(RunKeyTest, DeletesTheOldNamedEntryOnlyWhenItRunsThisCommand) {
    const std::string key = UniqueKey("RunOld");
    const std::string server = Track("Shared " + key);
    SetString(HKEY_CURRENT_USER, kRun, server, "\"C:\\Another\\tamix-launcher.exe\"");
    platform::RunKeyAutostart autostart;
    autostart.Delete(key, server, "\"C:\\Mine\\tamix-launcher.exe\"");
    EXPECT_TRUE(RawString(HKEY_CURRENT_USER, kRun, server).has_value());
    autostart.Delete(key, server, "\"c:\\another\\TAMIX-LAUNCHER.EXE\"");  // paths ignore case here
    EXPECT_FALSE(RawString(HKEY_CURRENT_USER, kRun, server).has_value());
}

}  // namespace
