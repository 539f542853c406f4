#pragma once
#include <array>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "core/subsystem_links.h"
#include "platform/system_names.h"
#include "support/fake_clock.h"
#include "support/fake_dialogs.h"
#include "support/memory_settings.h"
#include "support/recording_log.h"
#include "support/recording_servers.h"
#include "upgrade/upgrade.h"
#include "upgrade/upgrade_files.h"

namespace tamix::testing {

// The paths below the fake root /srv as the launcher builds them on this system ("\\srv\\..." on
// Windows); the rest of the text, the sources under /new included, stays as written.
inline std::string Local(const std::string& text) {
    static const std::regex path("/srv(/[^ ,;()]*)?");
    std::string out;
    size_t at = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), path); it != std::sregex_iterator(); ++it) {
        out +=
            text.substr(at, static_cast<size_t>(it->position()) - at) + platform::SystemSeparators(it->str());
        at = static_cast<size_t>(it->position() + it->length());
    }
    return out + text.substr(at);
}

// Files by path with their time text; every change is recorded ("copy A -> B", "mkdir F"). A copy
// or folder creation whose target or source is in Failing fails with "<path>: broken".
class FakeFiles : public UpgradeFiles {
  public:
    bool FileExists(const std::string& path) override { return Times.count(path) != 0; }
    bool FolderExists(const std::string& path) override { return Folders.count(path) != 0; }
    bool LastModified(const std::string& path, std::string& text, std::string& error) override {
        if (Failing.count(path) != 0) {
            error = path + ": broken";
            return false;
        }
        text = Times.at(path);
        return true;
    }
    bool CreateFolder(const std::string& path, std::string& error) override {
        Changes.push_back("mkdir " + path);
        if (Failing.count(path) != 0) {
            error = path + ": broken";
            return false;
        }
        Folders.insert(path);
        return true;
    }
    bool SourceUsable(const std::string& path, std::string& error) override {
        if (Unusable.count(path) != 0) {
            error = path + ": unusable";
            return false;
        }
        return true;
    }
    bool BackupFolderUsable(const std::string& folder, const std::string&, std::string& error) override {
        if (Unusable.count(folder) != 0) {
            error = folder + ": unusable";
            return false;
        }
        return true;
    }
    bool CopyReplacing(const std::string& from, const std::string& to, std::string& error) override {
        Changes.push_back("copy " + from + " -> " + to);
        for (const std::string& path : {from, to}) {
            if (Failing.count(path) != 0) {
                error = path + ": broken";
                return false;
            }
        }
        Times[to] = Times.count(from) ? Times[from] : "";
        return true;
    }

    bool CopyAsNew(const std::string& from, const std::string& to, bool& taken, std::string& error) override {
        taken = Times.count(to) != 0 || Appearing.count(to) != 0;
        if (taken) {
            Changes.push_back("refused " + from + " -> " + to);
            error = to + ": File exists";
            Times[to] = "";
            return false;
        }
        return CopyReplacing(from, to, error);
    }

    std::map<std::string, std::string> Times;
    // Paths that another process creates between the existence check and the copy.
    std::set<std::string> Appearing;
    std::set<std::string> Folders;
    std::set<std::string> Failing;
    // FROM files or backup folders that the checks before the stops refuse.
    std::set<std::string> Unusable;
    std::vector<std::string> Changes;
};

// The file dialog's arguments, which the shared fake does not keep.
class RecordingDialogs : public FakeDialogs {
  public:
    std::string OpenFile(const std::string& title, const std::string& filter,
                         const std::string& initialFolder) override {
        Filters.push_back(filter);
        Initial.push_back(initialFolder);
        return FakeDialogs::OpenFile(title, filter, initialFolder);
    }
    std::vector<std::string> Filters;
    std::vector<std::string> Initial;
};

// A form with the main tab strip, and the upgrade built on it over the fakes above. files == nullptr
// uses the real file system.
class UpgradeHarness {
  public:
    explicit UpgradeHarness(std::string appFolder, UpgradeFiles* files) {
        auto& tabs = form.Add<controls::TabStrip>("SSTab1");
        for (const char* caption : {"Status", "Configuration", "Upgrade Server", "Randomizer"}) {
            tabs.AddTab(caption);
        }
        tabs.Tab(1);
        clock.SetNow(2010, 3, 3, 14, 7, 30);
        upgrade = std::make_unique<Upgrade>(
            UpgradeLinks{form, log, settings, servers, clock, dialogs, std::move(appFolder), files});
    }

    template <class T>
    T& Get(std::string_view name, int index = -1) {
        return form.Get<T>(name, index);
    }
    controls::TextBox& nPath(int i) { return Get<controls::TextBox>("nPath", i); }
    controls::Label& oPath(int i) { return Get<controls::Label>("oPath", i); }
    controls::OptionButton& optMode(int k) { return Get<controls::OptionButton>("optMode", k); }
    controls::CheckBox& chk_Opts(int k) { return Get<controls::CheckBox>("chk_Opts", k); }
    controls::Button& UpdateNow() { return Get<controls::Button>("UpdateNow"); }
    controls::TabStrip& SSTab1() { return Get<controls::TabStrip>("SSTab1"); }

    controls::Form form;
    RecordingLog log;
    MemorySettings settings;
    RecordingServers servers;
    FakeClock clock;
    RecordingDialogs dialogs;
    std::unique_ptr<Upgrade> upgrade;
};

}  // namespace tamix::testing
