#pragma once
#include <map>
#include <string>
#include <string_view>

#include "platform/autostart.h"

namespace tamix::testing {

// The Run list in memory, by entry key.
class FakeAutostart : public platform::Autostart {
  public:
    struct Entry {
        std::string Name, Command;
    };
    bool Write(std::string_view key, std::string_view name, std::string_view command) override {
        ++WriteCount;
        Entries[std::string(key)] = Entry{std::string(name), std::string(command)};
        return true;
    }
    void Delete(std::string_view key, std::string_view, std::string_view) override {
        ++DeleteCount;
        Entries.erase(std::string(key));
    }
    std::string ChoiceTip() const override { return Tip.empty() ? Autostart::ChoiceTip() : Tip; }
    std::map<std::string, Entry> Entries;
    std::string Tip;  // "" speaks as the Windows Run list
    int WriteCount = 0;
    int DeleteCount = 0;
};

}  // namespace tamix::testing
