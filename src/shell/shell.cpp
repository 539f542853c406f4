#include "shell/shell.h"

namespace tamix {

Shell::Shell(Principal& principal) : principal_(principal) {}
Shell::~Shell() = default;

void Shell::SetupTray(const std::string&) {}

bool Shell::RequestClose() { return false; }
void Shell::UnloadLauncher() {}

}  // namespace tamix
