#pragma once
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/subsystem_links.h"

namespace tamix::testing {

// Settings in memory; every write is recorded ("name=value"), and writes of the names in Refused fail.
class MemorySettings : public SettingsAccess {
  public:
    std::string ReadSetting(std::string_view name, std::string_view def) override {
        auto it = Values.find(std::string(name));
        return it == Values.end() ? std::string(def) : it->second;
    }
    bool WriteSetting(std::string_view name, std::string_view data) override {
        Writes.push_back(std::string(name) + "=" + std::string(data));
        if (Refused.count(std::string(name)) != 0) {
            return false;
        }
        Values[std::string(name)] = std::string(data);
        return true;
    }
    std::string Value(const std::string& name) const {
        auto it = Values.find(name);
        return it == Values.end() ? "<missing>" : it->second;
    }
    std::map<std::string, std::string> Values;
    std::set<std::string> Refused;
    std::vector<std::string> Writes;
};

}  // namespace tamix::testing
