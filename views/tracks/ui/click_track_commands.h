#pragma once
// The click-track commands of the track menu that renumber or firm up the
// click track's bars: make the right-clicked spot the Nth bar, convert the
// inferred bars of the selection (or the whole track) to definite ones, and
// remove every click. Each opens one undo level that captures the click
// track only; a refused level changes nothing.
class QWidget;

namespace vx {

class TArrangerWindow;

void MakeNthClickTrackBar(TArrangerWindow* tracks);
void ConvertSoftBarsToHardBars(TArrangerWindow* tracks);
void RemoveAllClickEvents(TArrangerWindow* tracks);
// The common start of the click commands: a click track that is neither
// MIDI nor empty is chosen again; false when none is usable (with the
// alert flashed for flashMs, no alert for 0).
bool PrepareClickTrack(TArrangerWindow* tracks, int flashMs);
// The undo level of a click edit (message 6066); false when refused.
bool AddClickTrackUndoLevel();
// The alignment runs after an edit while auto-realign is on.
void AutoRealignIfOn();

}  // namespace vx
