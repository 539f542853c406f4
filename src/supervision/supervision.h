#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tamix {

class Principal;

// Finding, starting, stopping and watching the three servers.
class Supervision {
public:
    explicit Supervision(Principal& principal);
    ~Supervision();

    // Start-up step 2; on failure errorText holds the text for the critical message box.
    bool StartWinsock(std::string& errorText);
    void StopWinsock();

    uint32_t FindProcessId(std::string_view exeName);
    void StartComponent(int i);
    void StopComponent(int i);

private:
    Principal& principal_;
};

}  // namespace tamix
