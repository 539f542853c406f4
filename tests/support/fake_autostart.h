#pragma once
#include <map>
#include <string>
#include <string_view>

#include "platform/autostart.h"

namespace tamix::testing {

// The Run list in memory: name -> command.
class FakeAutostart : public platform::Autostart {
  public:
    bool Write(std::string_view name, std::string_view command) override {
        ++WriteCount;
        Entries[std::string(name)] = std::string(command);
        return true;
    }
    void Delete(std::string_view name) override {
        ++DeleteCount;
        Entries.erase(std::string(name));
    }
    std::map<std::string, std::string> Entries;
    int WriteCount = 0;
    int DeleteCount = 0;
};

}  // namespace tamix::testing
