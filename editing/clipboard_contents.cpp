/*
 * Holds the one clipboard instance and its event count, initially zero.
 */
#include "editing/clipboard_contents.h"

namespace vx {

TClipboardContents ClipboardContents;
int32_t ClipboardEventCount = 0;

}  // namespace vx
