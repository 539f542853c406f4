// The settings hive is outside input: any text parses, and what is written back parses to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/registry_hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const platform::HiveText hive = platform::ParseHive(text);
    const std::string written = platform::FormatHive(hive);
    const platform::HiveText again = platform::ParseHive(written);
    if (platform::FormatHive(again) != written) {
        std::abort();
    }
    return 0;
}
