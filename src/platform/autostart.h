#pragma once
#include <string_view>

namespace platform {

// The logon Run list: one entry per name.
class Autostart {
public:
    virtual ~Autostart() = default;
    virtual bool Write(std::string_view name, std::string_view command) = 0;
    virtual void Delete(std::string_view name) = 0;
};

}  // namespace platform
