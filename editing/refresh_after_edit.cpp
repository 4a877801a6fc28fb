/*
 * Passes a refresh request to the installed hook, if any.
 */
#include "editing/refresh_after_edit.h"

namespace vx {

TEditRefreshHooks EditRefreshHooks;

void RefreshAfterEdit() {
  if (EditRefreshHooks.RefreshAfterEdit) EditRefreshHooks.RefreshAfterEdit();
}

}  // namespace vx
