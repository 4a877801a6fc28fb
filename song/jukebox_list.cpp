#include "song/jukebox_list.h"

namespace vx {

std::string JukeboxListText;

}  // namespace vx
