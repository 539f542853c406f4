#include "control/ctl_request.h"

#include <filesystem>
#include <system_error>

#include "base/path_text.h"
#include "base/text.h"
#include "control/control_paths.h"

namespace control {

namespace {

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(base::PathOf(path), error);
}

}  // namespace

int PrepareCtlRequest(const std::string& rootOrKey, const std::vector<std::string>& words, std::ostream& err,
                      const CtlOptions& options, CtlRequest& request) {
    std::string line;
    for (const std::string& word : words) {
        if (word.find_first_of("\r\n") != std::string::npos) {
            err << kCtlPrefix << "a command cannot contain a line break\n";
            return kCtlRefused;
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) {
        err << kCtlPrefix << "no command given (try: ctl help)\n";
        return kCtlRefused;
    }
    request.line = line;
    request.key = rootOrKey;
    request.target = rootOrKey;
    if (!LooksLikeSettingsKey(rootOrKey) || IsFolder(rootOrKey)) {
        const std::string root = ServerRootOf(rootOrKey.empty() ? "." : rootOrKey);
        if (!IsFolder(root)) {
            err << kCtlPrefix << "no folder " << root << "\n";
            return kCtlNoLauncher;
        }
        if (!options.keyOfRoot) {
            err << kCtlPrefix << "cannot name the launcher of " << root << "\n";
            return kCtlNoLauncher;
        }
        request.key = options.keyOfRoot(root);
        request.target = root;
    }
    return kCtlDone;
}

void PrintCtlText(std::ostream& stream, const std::string& answer, bool terminal) {
    const std::string text = terminal ? base::ShowControlCharacters(answer) : answer;
    stream << text;
    if (!text.empty() && text.back() != '\n') {
        stream << '\n';
    }
    stream.flush();
}

}  // namespace control
