#include "song/clipboard_contents.h"

namespace vx {

TClipboardContents ClipboardContents;

}  // namespace vx
