#pragma once
#include "launcher/view_context.h"

namespace tamix::win32 {

// The views' context is the launcher's, shared with the Qt window.
using ViewContext = tamix::ViewContext;

}  // namespace tamix::win32
