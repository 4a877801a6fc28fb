#include "core/tempo_window_hooks.h"

namespace vx {

TTempoWindowHooks TempoWindowHooks;

}  // namespace vx
