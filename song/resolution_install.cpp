/*
 * Puts the marker and clipboard scaling functions into ResolutionHooks, through which a resolution
 * change can reach them.
 */
#include "song/resolution_install.h"

#include "song/marker_list.h"
#include "song/resolution_change.h"
#include "song/song_clipboard.h"

namespace vx {

void InstallResolutionHooks() {
  ResolutionHooks.ScaleMarkerTimes = ScaleMarkerListTimes;
  ResolutionHooks.ScaleClipboardEvents = ScaleSongClipboardEvents;
  ResolutionHooks.ScaleClipboardRange = ScaleSongClipboardRange;
}

}  // namespace vx
