#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/subsystem_links.h"

namespace tamix::testing {

inline const char* const kServerExe[3] = {"login-server", "char-server", "map-server"};

// The servers as a subsystem built alone sees them. Records every call in order ("stop 0",
// "start 2", "stopping 1", "restart running"); a stop ends the process, a start gives it a new pid;
// OnRestart, when set, runs at each restart.
class RecordingServers : public ServerControl {
  public:
    uint32_t ProcessId(int component) const override { return Pids[component]; }
    std::string SelectedExe(int component) const override { return Exes[component]; }
    void StartComponent(int component) override {
        Calls.push_back("start " + std::to_string(component));
        Pids[component] = 5000 + static_cast<uint32_t>(component);
    }
    // The stops end at once, or when EndStops is called while HoldStops is set (servers that take
    // their time to save).
    void StopThen(std::vector<int> components, std::function<void()> then) override {
        for (int component : components) {
            Calls.push_back("stop " + std::to_string(component) + (stopping_ ? " (upgrade stopping)" : ""));
            Pids[component] = 0;
        }
        if (HoldStops) {
            held_.push_back(std::move(then));
            return;
        }
        then();
    }
    void EndStops() {
        auto held = std::move(held_);
        held_.clear();
        for (auto& then : held) {
            then();
        }
    }
    bool HoldStops = false;
    void RestartRunningComponents() override {
        Calls.push_back("restart running");
        if (OnRestart) {
            OnRestart();
        }
    }
    void SetUpgradeStopping(bool stopping) override {
        stopping_ = stopping;
        Calls.push_back(std::string("stopping ") + (stopping ? "1" : "0"));
    }
    bool UpgradeStopping() const override { return stopping_; }

    std::array<uint32_t, 3> Pids{};
    std::array<std::string, 3> Exes{kServerExe[0], kServerExe[1], kServerExe[2]};
    std::vector<std::string> Calls;
    std::function<void()> OnRestart;

  private:
    bool stopping_ = false;
    std::vector<std::function<void()>> held_;
};

}  // namespace tamix::testing
