#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/event.h"
#include "core/conf_imports.h"

namespace controls {
class CheckBox;
class TextBox;
}  // namespace controls

namespace tamix {

class Principal;

// The main window's load: the start-up sequence, CargaFilds and the autokill control handlers.
class Startup {
  public:
    explicit Startup(Principal& principal);

    // The whole start-up sequence, once. Ends early (with Principal::ExitRequested) when the
    // launcher cannot run here.
    void Load();
    // Reads the root's configuration, lists the executables and loads the settings. False when it
    // asked the program to end.
    bool CargaFilds();

    void chkAK_Click(int index);
    void TTO_Change(int index);

    // The root's executables sorted by name: regular files with an execute bit, and "*.exe". The
    // launcher's own files are left out: those named in ownNames, and ownExecutable by any name.
    static std::vector<std::string> ListExecutables(const std::string& serverRoot,
                                                    const std::vector<std::string>& ownNames = {},
                                                    const std::string& ownExecutable = "");

    // Before server i is started: its address read again from its configuration file, logged as at
    // start-up when it changed. An unreadable file leaves the address as it was, with a warning.
    void RereadAddress(int i);

  private:
    struct ConfAddress {
        std::string host;   // probed
        int32_t port = 0;   // 0 when the file gives none
        std::string shown;  // the host as written, for the address line
    };
    static ConfAddress AddressOf(int i, const ConfChain& chain, const std::optional<std::string>& bindIp,
                                 std::vector<std::string>& warnings);
    void WarnNotExecutable(const std::string& serverRoot);
    // Reads conf/<file> with its imports; false (and the end of the program) when it cannot be read.
    bool ReadConf(const std::string& file, ConfChain& chain);
    void ReadCharConf(const ConfChain& chain);
    void ReadMapConf(const ConfChain& chain);
    // Port, probed host and start-up host text of component i, from the file that names them.
    void ReadAddress(int i, const ConfChain& chain, const std::optional<std::string>& bindIp);
    void WarnProbingOff(int index);
    void RemoveLeftTemporaries(const std::string& root);
    void Fatal(const std::string& text);
    // One launcher per installation; false when another holds it (and the program is to end).
    bool LockInstallation();

    Principal& principal_;
    // Hosts as read, for the start-up lines.
    std::array<std::string, 3> addressTexts_;
    // Ports the servers cannot listen on, imports that are not read; logged once the log settings
    // are loaded.
    std::vector<std::string> confWarnings_;
    std::vector<std::string> leftTemporaries_;  // relative to the root
    bool loaded_ = false;  // the start-up lines are out: a checked autokill box is reported at once
    std::array<controls::CheckBox*, 4> autokill_{};  // chkAK(0..3), bound once
    std::array<controls::TextBox*, 3> timeouts_{};   // TTO(0..2)
    std::vector<controls::Connection> connections_;
};

}  // namespace tamix
