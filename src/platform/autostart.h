#pragma once
#include <string>
#include <string_view>

namespace platform {

// The logon Run list: one entry per installation. `key` names the entry (the installation's settings
// key, so installations with the same server name keep apart); `name` is what it is shown as.
class Autostart {
  public:
    virtual ~Autostart() = default;
    virtual bool Write(std::string_view key, std::string_view name, std::string_view command) = 0;
    // `name` and `command` find an entry that an earlier version named by the server name.
    virtual void Delete(std::string_view key, std::string_view name, std::string_view command) = 0;
    // After a Write that failed: the entry's path and the reason, "" when there is nothing to tell.
    virtual std::string LastError() const { return {}; }
    // The tool tip of the box that turns the entry on, in the words of this system's logon.
    virtual std::string ChoiceTip() const { return "Run when Windows startup?"; }
};

}  // namespace platform
