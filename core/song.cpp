#include "core/song.h"

namespace vx {

TSong Song;

}  // namespace vx
