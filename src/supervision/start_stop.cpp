#include <chrono>
#include <thread>

#include "base/product.h"
#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/tab_strip.h"
#include "controls/text_box.h"
#include "controls/timer.h"
#include "core/principal.h"
#include "platform/console_capture.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "randomizer/randomizer.h"
#include "supervision/component_texts.h"
#include "supervision/supervision.h"

namespace tamix {
namespace {

constexpr controls::Color kRunningButton{0, 192, 0};
constexpr controls::Color kIdleButton{192, 192, 192};
constexpr controls::Color kStoppedLight{128, 128, 128};
constexpr int kStatusTab = 0;

}  // namespace

void Supervision::StartClick(int index) {
    auto& form = principal_.Form();
    auto refuse = [this](const char* text) {
        principal_.Platform().dialogs->MsgBox(text, platform::MsgIcon::Exclamation, platform::MsgButtons::Ok,
                                              0, base::kProductName);
    };
    std::string exes[kComponentCount];
    for (int i = 0; i < kComponentCount; ++i) {
        exes[i] = ExeText(i);
    }
    if (exes[0].empty() || exes[1].empty() || exes[2].empty()) {
        refuse("Please, select the right servers from the list");
        return;
    }
    for (int i = 0; i < kComponentCount; ++i) {
        const int32_t timeout = TimeoutSeconds(i);
        if (form.Get<controls::TextBox>("TTO", i).Enabled() && timeout < 5) {
            refuse("The min autokill time is 5 second, please check.");
            return;
        }
    }
    if (exes[0] == exes[1] || exes[0] == exes[2] || exes[1] == exes[2]) {
        refuse("Please, select the right servers from the list!");
        return;
    }

    auto& components = principal_.Components;
    if (index == 3) {
        for (int i = 0; i < kComponentCount; ++i) {
            if (components[i].ProcessId == 0) {
                StartComponent(i);
            }
        }
        form.Get<controls::TabStrip>("SSTab1").Tab(kStatusTab);
    } else if (index == 4) {
        for (int i = 0; i < kComponentCount; ++i) {
            if (components[i].ProcessId > 0) {
                StopComponent(i);
            }
        }
    } else if (index >= 0 && index < kComponentCount) {
        const std::string& caption = form.Get<controls::Button>("bStart", index).Caption();
        if (!caption.empty() && caption.back() == 't') {
            StartComponent(index);
        } else {
            StopComponent(index);
        }
    }
}

void Supervision::StartComponent(int i) {
    auto& form = principal_.Form();
    auto& component = principal_.Components[i];
    const auto& texts = kComponentTexts[i];
    form.Get<controls::ComboBox>("Exes", i).Enabled(false);
    auto& button = form.Get<controls::Button>("bStart", i);
    button.Caption("Stop");
    button.BackColor(kRunningButton);
    if (i == kMap) {
        principal_.randomizer().RandomizeOnMapStart();
    }

    const std::string exe = ExeText(i);
    const std::string priority = PriorityText(i);
    component.ProcessId = FindProcessId(exe);
    if (component.ProcessId == 0) {
        const std::string path = principal_.AppFolder() + "/" + exe;
        if (exe.empty()) {
            FailedStart(i, path, "no executable is selected");
            return;
        }
        const platform::SpawnResult spawned = principal_.Platform().processes->Spawn(
            path, platform::ConsoleCaptureFile(principal_.ServerRoot, exe));
        if (spawned.Pid == 0) {
            FailedStart(i, path, spawned.Error);
            return;
        }
        component.ProcessId = spawned.Pid;
        principal_.AddLogEntry(texts.started + priority + " Priority]", Info);
    } else {
        principal_.AddLogEntry("[" + exe + "] was found in memory!", Info);
        principal_.AddLogEntry(texts.underControl + priority + " Priority]", Info);
        timers_[i].delay->Enabled(true);
    }
    DelayTick(i);
    SetPriority(component.ProcessId, PriorityClassOf(form.Get<controls::ComboBox>("Prior", i).ListIndex()));
    timers_[i].watchdog->Enabled(true);
}

void Supervision::Release(int i) {
    auto& t = timers_[i];
    t.watchdog->Enabled(false);
    t.probe->Enabled(false);
    t.countdown->Enabled(false);
    t.delay->Enabled(false);
    principal_.Components[i].ProcessId = 0;
}

void Supervision::FailedStart(int i, const std::string& path, const std::string& reason) {
    // Never leave a component that looks held without a process: no watchdog would ever notice.
    Release(i);
    principal_.AddLogEntry(
        std::string(kComponentTexts[i].serverName) + " can't be started: " + path + " (" + reason + ")",
        Error);
    MarkStopped(i);
}

void Supervision::StopComponent(int i) {
    Release(i);
    principal_.AddLogEntry(kComponentTexts[i].stopped, Warning);

    const std::string exe = ExeText(i);
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0;; ++round) {
        if (round > 0) {
            // A killed process takes a moment to end.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const uint32_t pid = ProcessLeftToEnd(exe);
        if (pid == 0) {
            break;
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (waited.count() >= stopGiveUpMs_) {
            principal_.AddLogEntry(std::string(kComponentTexts[i].serverName) + ": " + exe + " (process " +
                                       std::to_string(pid) + ") could not be ended, giving up",
                                   Error);
            break;
        }
        KillProcessesByName(exe);
    }
    principal_.Platform().processes->Reap();  // the servers just ended are our children
    MarkStopped(i);
}

void Supervision::MarkStopped(int i) {
    auto& form = principal_.Form();
    principal_.Components[i].Status = ComponentStatus::Stopped;
    form.Get<controls::Label>("Sem", i).BackColor(kStoppedLight);
    form.Get<controls::ComboBox>("Exes", i).Enabled(true);
    auto& button = form.Get<controls::Button>("bStart", i);
    button.Caption("Start");
    button.BackColor(kIdleButton);
}

}  // namespace tamix
