#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace platform {

// The parsed text of a .reg hive. Values other than plain strings keep their text as it stood.
struct HiveValue {
    std::string Name;  // empty = the key's unnamed value ("@")
    bool IsString = false;
    std::string Data;  // the string, when IsString
    std::string Raw;   // everything after "=", as written (continuation lines included)
};

struct HiveKey {
    std::string Path;  // as in the brackets, e.g. "HKEY_LOCAL_MACHINE\Software\Tamix"
    std::vector<HiveValue> Values;
};

struct HiveText {
    std::vector<HiveKey> Keys;
};

HiveText ParseHive(std::string_view text);
std::string FormatHive(const HiveText& hive);
// The key path as the hive stores it: no leading or trailing "\", no empty parts.
std::string NormalKeyPath(std::string_view key);

// HKEY_LOCAL_MACHINE kept in one .reg text file. Every call reads the file afresh (another launcher
// may have written it); every change is written to a temporary file and renamed into place, under
// an exclusive lock on a lock file beside it. A batch holds the lock, reads the file once and
// writes it once at its end (a write inside a batch answers true once it is held for that store).
// Failures are silent.
class RegistryHive : public Registry {
  public:
    explicit RegistryHive(std::string path);
    ~RegistryHive() override;
    RegistryHive(const RegistryHive&) = delete;
    RegistryHive& operator=(const RegistryHive&) = delete;

    std::optional<std::string> ReadString(std::string_view key, std::string_view name) override;
    bool WriteString(std::string_view key, std::string_view name, std::string_view data) override;
    void DeleteValue(std::string_view key, std::string_view name) override;
    void BeginBatch() override;
    void EndBatch() override;

    const std::string& Path() const { return path_; }

    // $TAMIX_REGISTRY, else $XDG_CONFIG_HOME/tamix-launcher/registry.reg, else
    // ~/.config/tamix-launcher/registry.reg.
    static std::string DefaultPath();

  private:
    std::string path_;
    int batchDepth_ = 0;
    int batchLockFd_ = -1;
    bool batchReadable_ = false;  // the file was read (or is missing) at the batch's start
    bool batchDirty_ = false;
    HiveText batchHive_;
};

}  // namespace platform
