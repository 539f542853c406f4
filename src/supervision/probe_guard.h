#pragma once
#include "core/component.h"

namespace tamix {

// Freeze probing needs a port the server can listen on: probing a missing or impossible port would
// see a healthy server as frozen and kill it after every timeout.
inline bool FreezeProbingPossible(const Component& component) {
    return component.Port >= 1 && component.Port <= 65535;
}

}  // namespace tamix
