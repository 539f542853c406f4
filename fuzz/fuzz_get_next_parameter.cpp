// Taking pairs off any attribute list ends, and every call shortens the list or empties it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "docstore/docstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string list(reinterpret_cast<const char*>(data), size);
    docstore::Document node;
    std::string name, value;
    while (true) {
        size_t before = list.size();
        node.GetNextParameter(list, name, value);
        if (name.empty()) {
            break;
        }
        if (list.size() >= before && !list.empty()) {
            std::abort();
        }
    }
    return 0;
}
