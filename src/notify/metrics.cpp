#include "notify/metrics.h"

#include <cmath>
#include <cstdio>

namespace tamix {

namespace {

// A label value: backslash, quote and line end escaped.
std::string LabelValue(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += c;
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string Number(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<int64_t>(value));
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

void Family(std::string& out, const std::string& name, const char* type, const char* help) {
    out += "# TYPE " + name + " " + type + "\n# HELP " + name + " " + help + "\n";
}

}  // namespace

std::string OpenMetricsText(const std::vector<ServerFigures>& servers, double uptimeSeconds,
                            const std::string& version, const std::string& installation) {
    std::string out;
    const std::string inst = "installation=\"" + LabelValue(installation) + "\"";
    const auto label = [&](const ServerFigures& s) {
        return "{" + inst + ",server=\"" + LabelValue(s.server) + "\"";
    };
    Family(out, "tamix_server_state", "gauge", "1 for the server's current status word.");
    for (const ServerFigures& s : servers) {
        for (const char* word : kStateWords) {
            out += "tamix_server_state" + label(s) + ",state=\"" + word + "\"} " +
                   (s.state == word ? "1" : "0") + "\n";
        }
    }
    const struct {
        const char* name;
        const char* type;
        const char* help;
        double (*value)(const ServerFigures&);
    } families[] = {
        {"tamix_server_up", "gauge", "1 while the server runs and answers.",
         [](const ServerFigures& s) { return s.up ? 1.0 : 0.0; }},
        {"tamix_server_pid", "gauge", "The server's process id, 0 when none is held.",
         [](const ServerFigures& s) { return double(s.pid); }},
        {"tamix_server_start_time_seconds", "gauge", "When the held process was started, 0 when none.",
         [](const ServerFigures& s) { return s.startTime; }},
        {"tamix_server_restarts", "counter", "Restarts after a crash or a freeze kill.",
         [](const ServerFigures& s) { return double(s.restarts); }},
        {"tamix_server_freeze_kills", "counter", "Kills of the frozen server.",
         [](const ServerFigures& s) { return double(s.freezeKills); }},
        {"tamix_server_crash_loop_waits", "counter", "Waits before a retry after quick ends in a row.",
         [](const ServerFigures& s) { return double(s.crashLoopWaits); }},
        {"tamix_server_last_crash_time_seconds", "gauge", "When it last crashed, 0 when not in this run.",
         [](const ServerFigures& s) { return s.lastCrashTime; }},
    };
    for (const auto& family : families) {
        Family(out, family.name, family.type, family.help);
        const std::string sample =
            std::string(family.name) + (std::string(family.type) == "counter" ? "_total" : "");
        for (const ServerFigures& s : servers) {
            out += sample + label(s) + "} " + Number(family.value(s)) + "\n";
        }
    }
    Family(out, "tamix_launcher_uptime_seconds", "gauge", "Seconds since the launcher started.");
    out += "tamix_launcher_uptime_seconds{" + inst + "} " + Number(std::floor(uptimeSeconds)) + "\n";
    Family(out, "tamix_launcher", "info", "The launcher's version.");
    out += "tamix_launcher_info{" + inst + ",version=\"" + LabelValue(version) + "\"} 1\n";
    out += "# EOF\n";
    return out;
}

}  // namespace tamix
