#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace tamix::testing {

// HKEY_LOCAL_MACHINE in memory. Key paths and value names compare ignoring case, trailing "\"
// ignored. Every successful write is recorded in order.
class FakeRegistry : public platform::Registry {
  public:
    struct Write {
        std::string Key, Name, Data;
    };

    std::optional<std::string> ReadString(std::string_view key, std::string_view name) override;
    bool WriteString(std::string_view key, std::string_view name, std::string_view data) override;
    void DeleteValue(std::string_view key, std::string_view name) override;

    // Direct access for tests (not recorded).
    void Set(std::string_view key, std::string_view name, std::string_view data);
    // A value of another type (a DWORD, say), which reads as missing.
    void SetNonString(std::string_view key, std::string_view name);
    std::optional<std::string> Get(std::string_view key, std::string_view name) const;
    bool Has(std::string_view key, std::string_view name) const;

    const std::vector<Write>& Writes() const { return writes_; }
    void ClearWrites() { writes_.clear(); }
    // When set, every write fails (and changes nothing), as without the rights.
    bool FailWrites = false;
    int Reads = 0;
    // The value names read, in order.
    std::vector<std::string> ReadNames;

  private:
    struct Value {
        bool IsString = true;
        std::string Data;
    };
    static std::string Fold(std::string_view key);
    std::map<std::string, std::map<std::string, Value>> keys_;
    std::vector<Write> writes_;
};

}  // namespace tamix::testing
