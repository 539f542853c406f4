#include "supervision/supervision.h"

namespace tamix {

Supervision::Supervision(Principal& principal) : principal_(principal) {}
Supervision::~Supervision() = default;

bool Supervision::StartWinsock(std::string&) { return true; }
void Supervision::StopWinsock() {}
uint32_t Supervision::FindProcessId(std::string_view) { return 0; }
void Supervision::StartComponent(int) {}
void Supervision::StopComponent(int) {}

}  // namespace tamix
