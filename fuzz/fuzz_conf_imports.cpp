// Configuration files are outside input: a chain of imports built from any bytes is read without a
// crash or a hang, and a randomize edit of it keeps every byte of lines it does not replace.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/conf_imports.h"
#include "randomizer/battle_lines.h"

namespace {

// A root of three files that may import each other (and anything else they name).
const std::string& Root() {
    static const std::string root = [] {
        // In the working folder, which the fuzz runner removes afterwards.
        char pattern[] = "fuzz-conf-imports-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : ".");
    }();
    return root;
}

void WriteFile(const std::string& path, std::string_view content) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Up to three files, separated by NUL bytes.
    const char* names[3] = {"a.conf", "b.conf", "c.conf"};
    for (const char* name : names) {
        const size_t nul = text.find('\0');
        WriteFile(Root() + "/" + name, text.substr(0, nul));
        text = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
    }
    const tamix::ConfChain chain = tamix::ReadConfChain(Root(), "a.conf");
    (void)chain.Lookup("import");
    (void)chain.Lookup("k");
    tamix::BattleEdit edit(chain);
    for (size_t i = 0; i < chain.lines.size(); ++i) {
        const std::string_view content = chain.Content(chain.lines[i]);
        (void)tamix::OfferedValue(content);
        if (tamix::IsRuleCandidate(content)) {
            edit.Replace(i, std::string(tamix::LineName(content)));
        }
    }
    for (size_t file = 0; file < chain.files.size(); ++file) {
        if (!edit.Changed(file) && edit.FileText(file) != chain.files[file].bytes) {
            __builtin_trap();
        }
    }
    return 0;
}
