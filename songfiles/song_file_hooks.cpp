/*
 * Holds the one hook table; a missing busy hook counts as not busy.
 */
#include "songfiles/song_file_hooks.h"

namespace vx {

TSongFileHooks SongFileHooks;

bool SongFileQuiet() { return SongFileHooks.IsJukeboxOrBatchBusy && SongFileHooks.IsJukeboxOrBatchBusy(); }

}  // namespace vx
