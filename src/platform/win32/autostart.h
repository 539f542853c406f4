#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/autostart.h"

namespace platform {

// The Run key of HKEY_CURRENT_USER: one value per installation, "<name> [<key>]" (the name alone
// could be another installation's), holding the command as given (the quoted launcher path, and
// --root "ROOT" for a launcher that lives elsewhere). Writing also removes this installation's
// entries under an earlier name, and the value an earlier version named by the server name alone
// when it runs this same command.
class RunKeyAutostart : public Autostart {
  public:
    // `runKey` below HKEY_CURRENT_USER; another key only for tests.
    explicit RunKeyAutostart(std::string runKey = std::string(kRunKey));

    bool Write(std::string_view key, std::string_view name, std::string_view command) override;
    void Delete(std::string_view key, std::string_view name, std::string_view command) override;
    std::string LastError() const override { return lastError_; }

    // The value's name for an installation.
    static std::string ValueName(std::string_view key, std::string_view name);

    static constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

  private:
    // Removes the installation's values other than `keep`, and the old value named `name` when it
    // runs `command`.
    void RemoveOthers(std::string_view key, std::string_view name, std::string_view command,
                      const std::string& keep);

    std::string runKey_;
    std::string lastError_;
};

std::unique_ptr<Autostart> MakeWin32Autostart();

}  // namespace platform
