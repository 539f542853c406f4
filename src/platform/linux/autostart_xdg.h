#pragma once
#include <string>
#include <string_view>

#include "platform/autostart.h"

namespace platform {

// The logon Run list as XDG autostart desktop entries, one file per name in `folder`.
class XdgAutostart : public Autostart {
  public:
    explicit XdgAutostart(std::string folder);

    // command is the quoted launcher path, as the Run entry holds it. Both also remove the entry an
    // earlier version wrote under the server name, when it runs this same command (it is this
    // installation's; another one's stays).
    bool Write(std::string_view key, std::string_view name, std::string_view command) override;
    void Delete(std::string_view key, std::string_view name, std::string_view command) override;
    std::string LastError() const override { return lastError_; }
    std::string ChoiceTip() const override { return "Run when you log in?"; }

    // The entry's file, "tamix-launcher.<key>.desktop": only letters, digits, "-" and "." of the key
    // stay; other bytes become "_XX" (hex), so no key can leave the folder and different keys never
    // share a file. Keys compare ignoring case.
    std::string EntryPath(std::string_view key) const;
    // The file an earlier version named by the server name: "tamix-launcher-<name>.desktop".
    std::string NamedEntryPath(std::string_view name) const;
    const std::string& Folder() const { return folder_; }

    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    static std::string DefaultFolder();

  private:
    std::string folder_;
    std::string lastError_;
};

// The Exec= value for a command line that is one quoted path (or a bare path), quoted and escaped
// as desktop entries want it.
std::string DesktopExecValue(std::string_view command);

}  // namespace platform
