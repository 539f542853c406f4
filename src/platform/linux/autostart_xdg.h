#pragma once
#include <string>
#include <string_view>

#include "platform/autostart.h"

namespace platform {

// The logon Run list as XDG autostart desktop entries, one file per name in `folder`.
class XdgAutostart : public Autostart {
  public:
    explicit XdgAutostart(std::string folder);

    // command is the quoted launcher path, as the Run entry holds it.
    bool Write(std::string_view name, std::string_view command) override;
    void Delete(std::string_view name) override;

    // The entry's file: only letters, digits, "-" and "." stay; other bytes become "_XX" (hex), so
    // no name can leave the folder and different names never share a file. Names compare ignoring
    // case, as Run entries do.
    std::string EntryPath(std::string_view name) const;
    const std::string& Folder() const { return folder_; }

    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    static std::string DefaultFolder();

  private:
    std::string folder_;
};

// The Exec= value for a command line that is one quoted path (or a bare path), quoted and escaped
// as desktop entries want it.
std::string DesktopExecValue(std::string_view command);

}  // namespace platform
