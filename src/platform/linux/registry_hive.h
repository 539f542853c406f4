#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace platform {

// The parsed text of a .reg hive. Values other than plain strings keep their text as it stood, and so
// does every line the reader cannot make sense of (comments, damaged lines), in its place: a damaged
// file may hold another installation's settings.
struct HiveValue {
    std::string Name;  // empty = the key's unnamed value ("@")
    bool IsString = false;
    std::string Data;   // the string, when IsString
    std::string Raw;    // everything after "=", as written (continuation lines included)
    bool Kept = false;  // not a value: Raw is a whole line kept as it stood
};

struct HiveKey {
    std::string Path;  // as in the brackets, e.g. "HKEY_LOCAL_MACHINE\Software\Tamix"
    std::vector<HiveValue> Values;
    // Not a key that can be read (a header without its "]", a "[-...]" deletion): Path is the whole
    // header line, and every line under it is kept as it stood.
    bool Kept = false;
};

struct HiveText {
    std::vector<std::string> Preamble;  // lines kept as they stood before the first key
    std::vector<HiveKey> Keys;
    // Nothing in the text is a hive: no header line, no key. Such a file is not rewritten over.
    bool NotAHive = false;
};

// Linear in the size of the text.
HiveText ParseHive(std::string_view text);
std::string FormatHive(const HiveText& hive);
// The key path as the hive stores it: no leading or trailing "\", no empty parts.
std::string NormalKeyPath(std::string_view key);

// HKEY_LOCAL_MACHINE kept in one .reg text file. Every call sees the file as it is now (another
// launcher may have written it), parsing it again only when it changed; every change is written to a
// temporary file and renamed into place, under an exclusive lock on a lock file beside it, and the
// temporaries that killed saves left are removed then. A batch holds the lock, reads the file once
// and writes it once at its end (a write inside a batch answers true once it is held for that store).
// A file that exists but is not a hive at all is renamed to "<file>.bad-<YYYYMMDDHHMMSS>" with one
// warning before a new one is written. A change that cannot be stored is reported (OnError) with the
// path and the reason; reads fail silently. Folders it creates are private.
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
    std::string Location() const override { return path_; }
    // Takes the group's and others' permissions away from the hive file.
    bool KeepPrivate(std::string& reason) override;

    // $TAMIX_REGISTRY, else $XDG_CONFIG_HOME/tamix-launcher/registry.reg, else
    // ~/.config/tamix-launcher/registry.reg.
    static std::string DefaultPath();

  private:
    // The file's hive, from the cache when the file is unchanged; false (and why) when it cannot be
    // read.
    bool Load(HiveText& hive, std::string& reason);
    // The file's hive as now parsed (an empty one when the file is missing); null when unreadable.
    const HiveText* Current();
    // Writes `hive` under the held lock, first setting a damaged file aside; false and why.
    bool Store(const HiveText& hive, bool damaged, std::string& reason);
    // Reports a change that could not be stored.
    void NotStored(const std::string& reason);

    std::string path_;
    struct Cached {
        bool valid = false;
        unsigned long long dev = 0, ino = 0, size = 0;
        long long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        HiveText hive;
    } cache_;
    bool batchDamaged_ = false;  // the file at the batch's start is to be set aside
    int batchDepth_ = 0;
    int batchLockFd_ = -1;
    bool batchReadable_ = false;  // the file was read (or is missing) at the batch's start
    bool batchDirty_ = false;
    bool batchRefused_ = false;  // a write of the batch was refused (no lock, or unreadable)
    std::string batchReason_;
    HiveText batchHive_;
};

}  // namespace platform
