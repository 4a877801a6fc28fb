/*
 * Defines the shared menu hooks; an empty one throws when called.
 */
#include "accompaniment/generate_menu_hooks.h"

namespace vx {

TGenerateMenuHooks GenerateMenuHooks;

}  // namespace vx
