/*
 * Lets the randomizer work through narrow interfaces while the Principal does the work behind
 * them. One Adapters object implements five of these interfaces and forwards each call, and it
 * also holds the random generator. Links() hands out references into that object, so the
 * PrincipalLinks must outlive whatever uses the links.
 */
#include "randomizer/principal_links.h"

#include "controls/controls.h"
#include "core/principal.h"
#include "core/settings_store.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "randomizer/random_source.h"
#include "supervision/supervision.h"

namespace tamix {

struct PrincipalLinks::Adapters : StatusLogSink,
                                  SettingsAccess,
                                  ServerControl,
                                  platform::Clock,
                                  platform::Dialogs {
    explicit Adapters(Principal& p) : principal(p) {}

    void AddLogEntry(const std::string& text, int kind) override { principal.AddLogEntry(text, kind); }

    std::string ReadSetting(std::string_view name, std::string_view def) override {
        return principal.settings().ReadSetting(name, def);
    }
    bool WriteSetting(std::string_view name, std::string_view data) override {
        return principal.settings().WriteSetting(name, data);
    }

    // The index goes straight into Components, so component must be a valid position there.
    uint32_t ProcessId(int component) const override { return principal.Components[component].ProcessId; }
    std::string SelectedExe(int component) const override {
        // The cast gives null both for a missing control and for one of another type; either way
        // the answer is an empty name.
        auto* exes = dynamic_cast<controls::ComboBox*>(principal.Form().Find("Exes", component));
        return exes ? exes->Text() : std::string();
    }
    void StartComponent(int component) override { principal.supervision().StartComponent(component); }
    void StopComponent(int component) override { principal.supervision().StopComponent(component); }
    void RestartRunningComponents() override { principal.supervision().RestartRunningComponents(); }
    void SetUpgradeStopping(bool stopping) override { principal.UpgradeStopping = stopping; }
    bool UpgradeStopping() const override { return principal.UpgradeStopping; }

    // The platform's services may be filled in after the subsystems are built.
    platform::LocalTime Now() override {
        // The clock is looked up again on each call. Until there is one, callers get a default
        // LocalTime here and 0 ticks below.
        return principal.Platform().clock ? principal.Platform().clock->Now() : platform::LocalTime{};
    }
    int64_t TickMs() override {
        return principal.Platform().clock ? principal.Platform().clock->TickMs() : 0;
    }
    platform::MsgAnswer MsgBox(const std::string& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                               int defaultButton, const std::string& title) override {
        platform::Dialogs* dialogs = principal.Platform().dialogs;
        // With no dialog service the question counts as answered with Ok, whatever buttons were
        // asked for.
        return dialogs ? dialogs->MsgBox(text, icon, buttons, defaultButton, title) : platform::MsgAnswer::Ok;
    }
    std::string OpenFile(const std::string& title, const std::string& filter,
                         const std::string& initialFolder) override {
        platform::Dialogs* dialogs = principal.Platform().dialogs;
        // An empty path stands for no dialog service.
        return dialogs ? dialogs->OpenFile(title, filter, initialFolder) : std::string();
    }

    Principal& principal;
    // Lives as long as the adapters, so links from repeated Links() calls share one generator and
    // its state.
    StandardRandomSource random;
};

PrincipalLinks::PrincipalLinks(Principal& principal)
    : principal_(principal), adapters_(std::make_unique<Adapters>(principal)) {}

// Defined here because unique_ptr needs the complete Adapters type to delete it, and the header
// only declares it.
PrincipalLinks::~PrincipalLinks() = default;

RandomizerLinks PrincipalLinks::Links() {
    Adapters& a = *adapters_;
    // The same object fills five references in the order of the struct's fields: clock, dialogs,
    // log, settings, servers. Each converts to its own base class.
    return RandomizerLinks{principal_.Form(), principal_.Scheduler(), a, a, a, a, a,
                           a.random,          principal_.AppFolder()};
}

}  // namespace tamix
