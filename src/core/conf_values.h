#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamix {

// Ports and hosts of the servers' configuration, read the way the servers read them. Values come from
// ConfChain::Lookup: the text after the key's colon, exactly as written.

enum class PortReading {
    Read,        // a port the server can listen on
    Missing,     // no line sets the key
    NotANumber,  // no digits lead the value (the servers read 0)
    OutOfRange,  // outside 1 ... 65535
};

struct ConfPort {
    int32_t port = 0;  // what the servers read; 0 when missing, not a number or beyond 32 bits
    PortReading reading = PortReading::Missing;
};

// The leading number after any blanks, as the servers' atoi takes it: "30221 // game port" gives 30221.
ConfPort ReadConfPort(const std::optional<std::string>& value);

// A text value as the servers take it (their "%[^\r\n]"): up to the first CR or LF, so a stray CR
// of a file whose lines end in CR CR LF stays out; without the blanks and tabs around it.
std::string ConfText(std::string_view value);
// A host as the servers resolve it: its ConfText.
std::string ConfHost(std::string_view value);

// Where this machine reaches a server: its `bind_ip` when set and not 0.0.0.0 (it listens there only),
// else the address it is announced or connected to, else 127.0.0.1.
std::string ProbeAddress(const std::optional<std::string>& bindIp,
                         const std::optional<std::string>& announced);

}  // namespace tamix
