#include "views/performance/jukebox_list.h"

namespace vx {

std::string JukeboxListText;

}  // namespace vx
