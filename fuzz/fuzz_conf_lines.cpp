// Configuration files are outside input: the line rule and the number readers take any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/conf_lines.h"
#include "core/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tamix::ScanConfLines(text, {"login_port:", "char_port:", "server_name:"},
                         [](size_t, std::string_view value, int) {
                             (void)tamix::ParseInt32(value);
                             (void)tamix::NumberText(tamix::LeadingNumber(value));
                             (void)tamix::WholeTextToInt32(value);
                         });
    return 0;
}
