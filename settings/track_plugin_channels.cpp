/*
 * Derives a track's plug-in input width from its type: 2 gives one channel, 3 gives two, and the
 * stereo option makes both two.
 */
#include "settings/track_plugin_channels.h"

#include "settings/main_options.h"
#include "song/shared_globals.h"

namespace vx {

bool MonoTracksFedAsStereo() { return MainOptions.GetBool(MainOpt::MonoEffectsInStereo); }

int TrackPluginInputChans(int track) {
  if (!Song.TrackVars || track < 1 || track > 48) return 0;
  const int type = Song.TrackVars->TrackType[track];
  if (type != 2 && type != 3) return 0;
  return MonoTracksFedAsStereo() ? 2 : type - 1;
}

}  // namespace vx
