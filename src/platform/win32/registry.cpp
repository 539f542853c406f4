#include "platform/win32/registry.h"

#include <windows.h>

#include <map>
#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/win32/system/wide_text.h"

namespace platform {

namespace {

constexpr std::string_view kTamixServers = "Software\\Tamix\\Servers";
constexpr std::string_view kUserRoot = "HKEY_CURRENT_USER\\";

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = base::UpperChar(c);
    }
    return out;
}

// Whether `key` is `base` or lies below it, ignoring case as the registry does.
bool IsAtOrBelow(std::string_view key, std::string_view base) {
    if (key.size() < base.size() || Upper(key.substr(0, base.size())) != Upper(base)) {
        return false;
    }
    return key.size() == base.size() || key[base.size()] == '\\';
}

class Key {
  public:
    Key() = default;
    ~Key() {
        if (handle_ != nullptr) {
            ::RegCloseKey(handle_);
        }
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* Out() { return &handle_; }
    HKEY Get() const { return handle_; }

  private:
    HKEY handle_ = nullptr;
};

// The REG_SZ values of an open key, by upper-cased name.
void StringValuesOf(HKEY key, std::map<std::string, std::pair<std::string, std::string>>& values) {
    DWORD count = 0, longestName = 0, longestData = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                           &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
        return;
    }
    std::vector<wchar_t> name(longestName + 1);
    std::vector<BYTE> data(longestData + sizeof(wchar_t));
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (::RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) !=
                ERROR_SUCCESS ||
            type != REG_SZ) {
            continue;
        }
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), dataSize / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') {
            text.pop_back();
        }
        const std::string narrowName = base::Narrow(std::wstring_view(name.data(), nameSize));
        values[Upper(narrowName)] = {narrowName, base::Narrow(text)};
    }
}

}  // namespace

std::string RegistryKeyPath(std::string_view key) {
    std::string path;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string_view::npos) {
            end = key.size();
        }
        if (end > start) {
            path += (path.empty() ? "" : "\\") + std::string(key.substr(start, end - start));
        }
        start = end + 1;
    }
    return path;
}

std::optional<std::string> Win32Registry::ReadString(std::string_view key, std::string_view name) {
    const std::string path = RegistryKeyPath(key);
    if (path.empty()) {
        return std::nullopt;
    }
    CarryOver(path);
    Key open;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, base::Widen(path).c_str(), 0, KEY_QUERY_VALUE, open.Out()) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::wstring wideName = base::Widen(name);
    std::vector<BYTE> data(256);
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(data.size());
        const LSTATUS status =
            ::RegQueryValueExW(open.Get(), wideName.c_str(), nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            data.resize(size + sizeof(wchar_t));  // it may grow meanwhile: asked again
            continue;
        }
        if (status != ERROR_SUCCESS || type != REG_SZ) {
            return std::nullopt;
        }
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') {
            text.pop_back();
        }
        return base::Narrow(text);
    }
    return std::nullopt;
}

bool Win32Registry::WriteString(std::string_view key, std::string_view name, std::string_view data) {
    const std::string path = RegistryKeyPath(key);
    if (path.empty()) {
        Fail("The settings could not be saved to " + std::string(kUserRoot) + ": no key was named");
        return false;
    }
    CarryOver(path);
    Key open;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, base::Widen(path).c_str(), 0, nullptr, 0,
                                       KEY_SET_VALUE, nullptr, open.Out(), nullptr);
    if (status == ERROR_SUCCESS) {
        const std::wstring text = base::Widen(data);
        status = ::RegSetValueExW(open.Get(), base::Widen(name).c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    if (status != ERROR_SUCCESS) {
        Fail("The settings could not be saved to " + std::string(kUserRoot) + path + " (value " +
             std::string(name.empty() ? "(Default)" : name) +
             "): " + base::SystemErrorText(static_cast<unsigned long>(status)));
        return false;
    }
    return true;
}

void Win32Registry::DeleteValue(std::string_view key, std::string_view name) {
    const std::string path = RegistryKeyPath(key);
    if (path.empty()) {
        return;
    }
    // Carried over first: a value deleted now must not come back from the old installation later.
    CarryOver(path);
    Key open;
    LSTATUS status =
        ::RegOpenKeyExW(HKEY_CURRENT_USER, base::Widen(path).c_str(), 0, KEY_SET_VALUE, open.Out());
    if (status == ERROR_FILE_NOT_FOUND) {
        return;
    }
    if (status == ERROR_SUCCESS) {
        status = ::RegDeleteValueW(open.Get(), base::Widen(name).c_str());
    }
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        Fail("The settings could not be saved to " + std::string(kUserRoot) + path + " (value " +
             std::string(name.empty() ? "(Default)" : name) +
             " not deleted): " + base::SystemErrorText(static_cast<unsigned long>(status)));
    }
}

std::string Win32Registry::Location() const {
    return std::string(kUserRoot) + (installation_.empty() ? std::string(kTamixServers) : installation_);
}

void Win32Registry::CarryOver(const std::string& key) {
    if (!IsAtOrBelow(key, kTamixServers)) {
        return;
    }
    if (key.size() > kTamixServers.size()) {
        const std::size_t end = key.find('\\', kTamixServers.size() + 1);
        installation_ = key.substr(0, end);
    }
    // Parents first: creating a child's key creates its parents, which would then look carried over.
    std::size_t at = kTamixServers.size();
    for (;;) {
        CarryOverOne(key.substr(0, at));
        if (at >= key.size()) {
            break;
        }
        at = key.find('\\', at + 1);
        if (at == std::string::npos) {
            at = key.size();
        }
    }
}

void Win32Registry::CarryOverOne(const std::string& key) {
    if (!asked_.insert(Upper(key)).second) {
        return;
    }
    const std::wstring wideKey = base::Widen(key);
    {
        Key user;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, wideKey.c_str(), 0, KEY_QUERY_VALUE, user.Out()) ==
            ERROR_SUCCESS) {
            return;
        }
    }
    // What the old 32-bit program saw: HKEY_LOCAL_MACHINE (its own view last), then the copies that
    // virtualization kept for a user without the right to write there.
    const std::string below = key.substr(std::string_view("Software").size());  // "\Tamix\Servers..."
    struct Source {
        HKEY root;
        std::string path;
        REGSAM view;
        std::string shown;
    };
    const std::string virtualStore = "Software\\Classes\\VirtualStore\\MACHINE\\Software";
    const Source sources[] = {
        {HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "HKEY_LOCAL_MACHINE\\" + key},
        {HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node" + below},
        {HKEY_CURRENT_USER, virtualStore + below, 0, "HKEY_CURRENT_USER\\" + virtualStore + below},
        {HKEY_CURRENT_USER, virtualStore + "\\WOW6432Node" + below, 0,
         "HKEY_CURRENT_USER\\" + virtualStore + "\\WOW6432Node" + below},
    };
    std::map<std::string, std::pair<std::string, std::string>> values;
    std::string found;
    for (const Source& source : sources) {
        Key open;
        if (::RegOpenKeyExW(source.root, base::Widen(source.path).c_str(), 0, KEY_READ | source.view,
                            open.Out()) != ERROR_SUCCESS) {
            continue;
        }
        // On a 32-bit system both views are the one key.
        if (found.find(source.shown) == std::string::npos) {
            found += (found.empty() ? "" : ", ") + source.shown;
        }
        StringValuesOf(open.Get(), values);
    }
    if (found.empty()) {
        return;
    }
    Key user;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, wideKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                       nullptr, user.Out(), nullptr);
    for (const auto& [upper, value] : values) {
        if (status != ERROR_SUCCESS) {
            break;
        }
        const std::wstring text = base::Widen(value.second);
        status = ::RegSetValueExW(user.Get(), base::Widen(value.first).c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    if (status != ERROR_SUCCESS) {
        Fail("The settings of an older installation (" + found + ") could not be copied to " +
             std::string(kUserRoot) + key + ": " + base::SystemErrorText(static_cast<unsigned long>(status)));
        return;
    }
    Warn("The settings of an older installation were copied from " + found + " to " + std::string(kUserRoot) +
         key + " (" + std::to_string(values.size()) + " values); they are kept there from now on");
}

std::unique_ptr<Registry> MakeWin32Registry() {
    return std::make_unique<Win32Registry>();
}

}  // namespace platform
