#include "settings/transport_state.h"

#include "settings/config_file.h"
#include "settings/main_options.h"
#include "song/shared_globals.h"

namespace vx {

bool DriverIsAsio() { return MainOptions.GetByte(MainOpt::AudioDriver) == 1; }

uint8_t CountInBars() {
  if (Song.Switches->Recording.load() && Song.Switches->PunchOn.load() && MainOptions.GetBool(7292) &&
      (MainOptions.GetBool(7290) || MainOptions.GetBool(7291)))
    return 0;
  return ConfigVars.CountInBarCount;
}

}  // namespace vx
