#pragma once
// The song's per-bar changes as the engine plays them: each bar's part
// actions, repeat section and bar number, handed over before every start.
#include <vector>

#include "engine/vxseq32.h"

namespace vx {

// The engine's copy of BarChangeList, in the list's order.
std::vector<TEngineBarChange> EngineBarChanges();
// Hands that copy to the engine (the transport does before every start).
void AssignBarChangesToEngine();

}  // namespace vx
