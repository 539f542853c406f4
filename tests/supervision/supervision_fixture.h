#pragma once
#include <gtest/gtest.h>

#include <string>

#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/option_button.h"
#include "controls/tab_strip.h"
#include "controls/text_box.h"
#include "controls/timer.h"
#include "core/server_descriptor.h"
#include "launcher/principal.h"
#include "supervision/supervision.h"
#include "support/fake_network.h"
#include "support/fake_processes.h"
#include "support/launcher_fixture.h"
#include "support/server_names.h"

namespace tamix::testing {

inline const int kPorts[3] = {6900, 6121, 5121};
// A loaded launcher over fake processes, consoles and sockets, in virtual time. The three servers'
// executables exist in the root; every port listens until a test closes it.
class SupervisionTest : public ::testing::Test {
  public:
    SupervisionTest() {
        for (int i = 0; i < 3; ++i) {
            f.AddExecutable(kExe[i]);
            network.Listen(static_cast<uint16_t>(kPorts[i]));
        }
        // Start well after the clock's zero, which would mean "no freeze being timed".
        f.Advance(100000);
    }

    void SetUp() override {
        f.Load();
        ASSERT_FALSE(P().ExitRequested());
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(Exes(i).Text(), kExe[i]);
        }
    }

    Principal& P() { return f.principal(); }
    Supervision& S() { return P().supervision(); }
    const Component& C(int i) { return S().Record(i); }
    ServerWatcher& W(int i) { return S().Watcher(i); }
    controls::ComboBox& Exes(int i) { return f.Get<controls::ComboBox>("Exes", i); }
    controls::ComboBox& Prior(int i) { return f.Get<controls::ComboBox>("Prior", i); }
    controls::Button& Start(int i) { return f.Get<controls::Button>("bStart", i); }
    controls::CheckBox& AK(int i) { return f.Get<controls::CheckBox>("chkAK", i); }
    controls::TextBox& TTO(int i) { return f.Get<controls::TextBox>("TTO", i); }
    controls::Label& LblErr() { return f.Get<controls::Label>("lblErr"); }
    controls::Timer& Timer(const char* name) { return *f.scheduler().FindTimer(name); }

    std::string InRoot(const std::string& name) { return f.InRoot(name); }
    // A server of this installation already running.
    uint32_t Running(int i, bool hasWindow = true) {
        return processes.Add(kExe[i], InRoot(kExe[i]), hasWindow);
    }
    void Click(int index) { Start(index).PerformClick(); }

    // Log texts written since the mark.
    size_t Mark() const { return f.LogTexts().size(); }
    std::vector<std::string> Since(size_t mark) const {
        return {f.LogTexts().begin() + static_cast<std::ptrdiff_t>(mark), f.LogTexts().end()};
    }
    int KindOf(const std::string& text) const {
        for (size_t k = f.LogTexts().size(); k-- > 0;) {
            if (f.LogTexts()[k] == text) {
                return f.LogKinds()[k];
            }
        }
        return -1;
    }

    LauncherFixture f;
    FakeProcesses& processes = f.processes;
    FakeConsoleWindows& consoles = f.consoles;
    FakeNetwork& network = f.network;
};

}  // namespace tamix::testing
