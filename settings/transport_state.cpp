/*
 * Answers questions about the driver, bit depth and count-in directly from MainOptions, the song's
 * switches and ConfigVars. It keeps no copy of its own, so a changed option counts from the next
 * call.
 */
#include "settings/transport_state.h"

#include "settings/config_file.h"
#include "settings/main_options.h"
#include "song/shared_globals.h"

namespace vx {

bool DriverIsAsio() { return MainOptions.GetByte(MainOpt::AudioDriver) == 1; }
bool MMEForce16Bit() { return !DriverIsAsio() && MainOptions.GetBool(MainOpt::Force16BitAudio); }

uint8_t CountInBars() {
  // A punch-in take with a pre-roll may start without its count-in.
  if (Song.Switches->Recording.load() && Song.Switches->PunchOn.load() &&
      MainOptions.GetBool(MainOpt::NoCountInWithPreRoll) &&
      (MainOptions.GetByte(MainOpt::PreRollBars) > 0 || MainOptions.GetByte(MainOpt::PreRollBeats) > 0))
    return 0;
  return ConfigVars.CountInBarCount;
}

}  // namespace vx
