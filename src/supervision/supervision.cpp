#include "supervision/supervision.h"

#include <filesystem>
#include <stdexcept>

#include "controls/button.h"
#include "controls/form.h"
#include "controls/list_controls.h"
#include "controls/option_button.h"
#include "controls/scheduler.h"
#include "controls/text_box.h"
#include "core/number_text.h"
#include "core/principal.h"
#include "core/settings_store.h"
#include "core/status_log.h"
#include "platform/clock.h"
#include "platform/network.h"
#include "platform/platform.h"
#include "supervision/component_texts.h"
#include "supervision/port_probe.h"

namespace tamix {

Supervision::Supervision(Principal& principal) : principal_(principal) {
    for (int i = 0; i < kComponentCount; ++i) {
        const auto& texts = kComponentTexts[i];
        timers_[i].delay = &TimerNamed(texts.delayTimer);
        timers_[i].probe = &TimerNamed(texts.probeTimer);
        timers_[i].countdown = &TimerNamed(texts.countdownTimer);
        timers_[i].watchdog = &TimerNamed(texts.watchdogTimer);
    }
    ConnectControls();
}

Supervision::~Supervision() {
    // The scheduler may outlive the window; its timers must not call back into a dead object.
    for (int i = 0; i < kComponentCount; ++i) {
        timers_[i].delay->Tick.Disconnect(tickIds_[i][0]);
        timers_[i].probe->Tick.Disconnect(tickIds_[i][1]);
        timers_[i].countdown->Tick.Disconnect(tickIds_[i][2]);
        timers_[i].watchdog->Tick.Disconnect(tickIds_[i][3]);
    }
}

controls::Timer& Supervision::TimerNamed(const char* name) {
    controls::Timer* timer = principal_.Scheduler().FindTimer(name);
    if (!timer) {
        throw std::logic_error(std::string("supervision timer missing: ") + name);
    }
    return *timer;
}

void Supervision::ConnectControls() {
    auto& form = principal_.Form();
    for (int i = 0; i < 5; ++i) {
        form.Get<controls::Button>("bStart", i).Click.Connect([this, i] { StartClick(i); });
    }
    for (int i = 0; i < kComponentCount; ++i) {
        form.Get<controls::ComboBox>("Prior", i).Click.Connect([this, i] { PriorClick(i); });
        controls::Control* show = form.Find("opt_ShowWin", i);
        if (auto* option = dynamic_cast<controls::OptionButton*>(show)) {
            option->Click.Connect([this, i] { ShowWinClick(i); });
        } else if (auto* button = dynamic_cast<controls::Button*>(show)) {
            button->Click.Connect([this, i] { ShowWinClick(i); });
        }
        auto& tto = form.Get<controls::TextBox>("TTO", i);
        tto.Change.Connect([this, i] { ConvertTimeout(i); });

        tickIds_[i][0] = timers_[i].delay->Tick.Connect([this, i] { DelayTick(i); });
        tickIds_[i][1] = timers_[i].probe->Tick.Connect([this, i] { ProbeTick(i); });
        tickIds_[i][2] = timers_[i].countdown->Tick.Connect([this, i] { CountdownTick(i); });
        tickIds_[i][3] = timers_[i].watchdog->Tick.Connect([this, i] { CrashTick(i); });
    }
}

bool Supervision::StartWinsock(std::string& errorText) {
    const std::string setting =
        principal_.settings().ReadRegValue(RegRoot::HKEY_LOCAL_MACHINE, kServersKey, "Winsock", "&H202");
    // A value that is not a version number asks for the default version.
    const uint16_t version = ParseWinsockVersion(setting).value_or(0x202);
    const int32_t code = principal_.Platform().network->Startup(version);
    if (code != 0) {
        errorText = WinsockErrorText(code);
        return false;
    }
    return true;
}

void Supervision::StopWinsock() {
    principal_.Platform().network->Cleanup();
}

bool Supervision::ProbePort(const std::string& host, int32_t port) {
    if (!probe_) {
        probe_ = std::make_unique<PortProbe>(*principal_.Platform().network);
    }
    return probe_->ProbePort(host, port);
}

std::string Supervision::ExeText(int i) const {
    return principal_.Form().Get<controls::ComboBox>("Exes", i).Text();
}

std::string Supervision::PriorityText(int i) const {
    return principal_.Form().Get<controls::ComboBox>("Prior", i).Text();
}

std::optional<int32_t> Supervision::ConvertTimeout(int i) {
    auto value = WholeTextToInt32(principal_.Form().Get<controls::TextBox>("TTO", i).Text());
    if (value) {
        lastTimeout_[i] = value;
    }
    return value;
}

int32_t Supervision::TimeoutSeconds(int i) {
    // An emptied box keeps counting with the last number it held.
    if (auto value = ConvertTimeout(i)) {
        return *value;
    }
    return lastTimeout_[i].value_or(kComponentTexts[i].defaultTimeout);
}

bool Supervision::UpgradeTriggerSelected(int option) const {
    auto* button = dynamic_cast<controls::OptionButton*>(principal_.Form().Find("optMode", option));
    return button && button->Value();
}

std::vector<platform::ProcessEntry> Supervision::RootEntries(std::span<const std::string_view> exeNames) {
    root_.Root(principal_.ServerRoot);
    return root_.Find(*principal_.Platform().processes, exeNames);
}

int64_t Supervision::NowSeconds() {
    return principal_.Platform().clock->TickMs() / 1000;
}

std::string Supervision::NowText() {
    return DateTimeText(principal_.Platform().clock->Now());
}

}  // namespace tamix
