#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace platform {

// The real registry, under HKEY_CURRENT_USER (writing HKEY_LOCAL_MACHINE needs an administrator).
// The first time a key under Software\Tamix\Servers is used while the user has no such key yet, the
// string values an older installation left for it under HKEY_LOCAL_MACHINE (both registry views, and
// their VirtualStore copies, which win as they did for the old program) are copied into the user's
// key, once. Only REG_SZ values are strings; a value of another type reads as missing.
class Win32Registry : public Registry {
  public:
    Win32Registry() = default;

    std::optional<std::string> ReadString(std::string_view key, std::string_view name) override;
    bool WriteString(std::string_view key, std::string_view name, std::string_view data) override;
    void DeleteValue(std::string_view key, std::string_view name) override;
    // HKEY_CURRENT_USER\Software\Tamix\Servers\<key> of the installation last used.
    std::string Location() const override;

  private:
    // Copies an older installation's values into each missing user key from Software\Tamix\Servers
    // down to `key`, asking each key only once.
    void CarryOver(const std::string& key);
    void CarryOverOne(const std::string& key);

    std::set<std::string> asked_;  // upper-cased keys already looked at
    std::string installation_;     // the last installation key used, as written
};

// A key path as the registry takes it: no leading or trailing "\", no empty parts; "" when there is
// no key at all.
std::string RegistryKeyPath(std::string_view key);

std::unique_ptr<Registry> MakeWin32Registry();

}  // namespace platform
