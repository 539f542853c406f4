#include "platform/win32/autostart.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "base/product.h"
#include "base/text.h"
#include "platform/win32/system/wide_text.h"

namespace platform {

namespace {

// The value's name as it ends for an installation's entry.
std::string KeySuffix(std::string_view key) {
    return " [" + std::string(key) + "]";
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && base::EqualsIgnoreCase(text.substr(text.size() - end.size()), end);
}

// A REG_SZ (or REG_EXPAND_SZ) value's text, nullopt when it is missing or not a string.
std::optional<std::wstring> StringValue(HKEY key, const std::wstring& name) {
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    std::vector<BYTE> data(size + sizeof(wchar_t));
    size = static_cast<DWORD>(data.size());
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

// The names of all values of a key.
std::vector<std::wstring> ValueNames(HKEY key) {
    std::vector<std::wstring> names;
    DWORD count = 0, longest = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return names;
    }
    std::vector<wchar_t> buffer(longest + 1);
    for (DWORD i = 0; i < count; ++i) {
        DWORD size = static_cast<DWORD>(buffer.size());
        if (::RegEnumValueW(key, i, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS) {
            names.emplace_back(buffer.data(), size);
        }
    }
    return names;
}

}  // namespace

RunKeyAutostart::RunKeyAutostart(std::string runKey) : runKey_(std::move(runKey)) {}

std::string RunKeyAutostart::ValueName(std::string_view key, std::string_view name) {
    return std::string(name.empty() ? std::string_view(base::kProductName) : name) + KeySuffix(key);
}

bool RunKeyAutostart::Write(std::string_view key, std::string_view name, std::string_view command) {
    lastError_.clear();
    HKEY run = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, base::Widen(runKey_).c_str(), 0, nullptr, 0,
                                       KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &run, nullptr);
    const std::string value = ValueName(key, name);
    if (status == ERROR_SUCCESS) {
        const std::wstring text = base::Widen(command);
        status = ::RegSetValueExW(run, base::Widen(value).c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(run);
    }
    if (status != ERROR_SUCCESS) {
        lastError_ = "HKEY_CURRENT_USER\\" + runKey_ + " (value " + value +
                     "): " + base::SystemErrorText(static_cast<unsigned long>(status));
        return false;
    }
    // Any of them would start the launcher at logon as well.
    RemoveOthers(key, name, command, value);
    return true;
}

void RunKeyAutostart::Delete(std::string_view key, std::string_view name, std::string_view command) {
    RemoveOthers(key, name, command, std::string());
}

void RunKeyAutostart::RemoveOthers(std::string_view key, std::string_view name, std::string_view command,
                                   const std::string& keep) {
    HKEY run = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, base::Widen(runKey_).c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                        &run) != ERROR_SUCCESS) {
        return;
    }
    std::vector<std::wstring> doomed;
    if (!key.empty()) {
        const std::string suffix = KeySuffix(key);
        for (const std::wstring& wide : ValueNames(run)) {
            const std::string valueName = base::Narrow(wide);
            if (EndsWithIgnoringCase(valueName, suffix) && !base::EqualsIgnoreCase(valueName, keep)) {
                doomed.push_back(wide);
            }
        }
    }
    // The earlier entry named by the server name (the unnamed value for an empty name) is this
    // installation's only when it runs the same program; another installation's stays.
    const std::wstring named = base::Widen(name);
    if (const auto old = StringValue(run, named);
        old && base::EqualsIgnoreCase(base::Narrow(*old), command) && !base::EqualsIgnoreCase(name, keep)) {
        doomed.push_back(named);
    }
    for (const std::wstring& value : doomed) {
        ::RegDeleteValueW(run, value.c_str());
    }
    ::RegCloseKey(run);
}

std::unique_ptr<Autostart> MakeWin32Autostart() {
    return std::make_unique<RunKeyAutostart>();
}

}  // namespace platform
