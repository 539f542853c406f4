// Configuration files are outside input: the value readers of their lines take any bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/conf_values.h"
#include "core/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // One value, or two (bind_ip and the announced address) split at the first NUL.
    const size_t nul = text.find('\0');
    const std::string first(text.substr(0, nul));
    const std::optional<std::string> second =
        nul == std::string_view::npos ? std::nullopt : std::optional<std::string>(text.substr(nul + 1));
    const tamix::ConfPort port = tamix::ReadConfPort(first);
    if (port.reading == tamix::PortReading::Read && (port.port < 1 || port.port > 65535)) {
        __builtin_trap();
    }
    (void)tamix::ConfHost(first);
    if (tamix::ProbeAddress(first, second).empty()) {
        __builtin_trap();
    }
    (void)tamix::ParseInt32(first);
    (void)tamix::NumberText(tamix::LeadingNumber(first));
    (void)tamix::WholeTextToInt32(first);
    return 0;
}
