#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controls/event.h"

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

    // The root's executables sorted by name: regular files with an execute bit, and "*.exe".
    static std::vector<std::string> ListExecutables(const std::string& serverRoot);

  private:
    bool ReadConf(const std::string& file, std::string& text);
    void ParseCharConf(const std::string& text);
    void ParseMapConf(const std::string& text);
    bool ParsePort(const std::string& file, std::string_view value, int line, int32_t& port);
    void Fatal(const std::string& text);
    // One launcher per installation; false when another holds it (and the program is to end).
    bool LockInstallation();

    Principal& principal_;
    // Lines whose port is not a number; logged once the log settings are loaded.
    std::vector<std::string> confWarnings_;
    std::array<controls::CheckBox*, 4> autokill_{};  // chkAK(0..3), bound once
    std::array<controls::TextBox*, 3> timeouts_{};   // TTO(0..2)
    std::vector<controls::Connection> connections_;
};

}  // namespace tamix
