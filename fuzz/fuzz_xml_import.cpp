// Any text must import without a crash or a hang, and whatever was read must export and read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docstore/docstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool stop : {false, true}) {
        auto node = std::make_shared<docstore::Document>();
        node->StopOnLoadError(stop);
        node->XMLImport(text);
        std::string exported = node->XMLExport();
        auto copy = std::make_shared<docstore::Document>();
        copy->XMLImport(exported);
        copy->XMLExport();
    }
    auto named = std::make_shared<docstore::Document>();
    named->Name("Rules");
    named->XMLImport(text);
    return 0;
}
