#pragma once
#include <cstdint>
#include <string>

namespace standin {

// The three servers: the stand-in is the one whose name its own file name holds.
struct Role {
    const char* name;
    const char* conf;
    const char* portKey;
    uint16_t defaultPort;
};

inline constexpr Role kRoles[] = {
    {"login", "conf/login_athena.conf", "login_port", 6900},
    {"char", "conf/char_athena.conf", "char_port", 6121},
    {"map", "conf/map_athena.conf", "map_port", 5121},
};

inline const Role* RoleOf(const std::string& ownName) {
    for (const Role& role : kRoles) {
        if (ownName.find(role.name) != std::string::npos) {
            return &role;
        }
    }
    return nullptr;
}

}  // namespace standin
