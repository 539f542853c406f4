#pragma once
#include <windows.h>

#include <string>

namespace control {

// The security of the launcher's pipe: owned by the user running it, open to that user, SYSTEM and
// the administrators (an elevated one, as root may on Linux), closed to logons over the network.
class PipeSecurity {
  public:
    PipeSecurity() = default;
    ~PipeSecurity();
    PipeSecurity(const PipeSecurity&) = delete;
    PipeSecurity& operator=(const PipeSecurity&) = delete;

    // false with error set when the user or the descriptor cannot be had.
    bool Make(std::string& error);
    SECURITY_ATTRIBUTES* Attributes() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// The SID of the user this process runs as, in its text form ("S-1-5-21-..."), or "".
std::wstring CurrentUserSid();

// Whether the pipe's other end belongs to this user, SYSTEM or the administrators: its owner as the
// system tells it. A pipe of anyone else (a program squatting the name) is not the launcher.
bool PipeOwnedByTrusted(HANDLE pipe, std::string& why);

}  // namespace control
