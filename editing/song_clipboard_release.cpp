/*
 * Frees every clipboard slot's events, then resets the counts and releases the crossfade source
 * pieces.
 */
#include "editing/song_clipboard_release.h"

#include "audiowork/editing/crossfade_pieces.h"
#include "editing/undo_history.h"
#include "song/event_list.h"

namespace vx {

void ClearSongClipboard() {
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    // Row 0 holds the clipboard's own track kinds; kinds 2 and 3 make the release include audio.
    const uint8_t kind = UndoVars.UndoLevelTrackKinds[0][s];
    if (SongClipboard.First[s])
      FreeEventRange(SongClipboard.Cursor[s], SongClipboard.First[s], SongClipboard.Last[s], kind == 2 || kind == 3);
    SongClipboard.First[s] = SongClipboard.Last[s] = SongClipboard.Cursor[s] = nullptr;
    UndoVars.UndoLevelTrackKinds[0][s] = 0;
  }
  ClipboardEventCount = 0;
  ClipboardLastTrack = 0;
  FreeEdgePieces(CrossfadePiecesVars.SourceEdgePieces);
}

}  // namespace vx
