#include "frontend/qt/run_qt.h"

namespace tamix {

int RunQt(int, char**, platform::Platform&, const std::string&) { return 1; }

}  // namespace tamix
