#include "song/song.h"

namespace vx {

TSong Song;

}  // namespace vx
