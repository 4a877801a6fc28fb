#pragma once
// The range transforms as the menus run them: each shows its dialog, runs the
// data filter dialog when its option asks for it, saves one undo level with
// its code and runs its worker on DialogFrom..DialogThru. Nothing changes
// when a dialog is cancelled or the undo level is refused. The caller
// refreshes the windows afterwards.
#include <cstdint>

namespace vx {

void RunQuantizeCommand();
void RunTransposeCommand();
void RunChangeVelocitiesCommand();
void RunVelocityDynamicsCommand();
void RunRandomizeCommand();
void RunRechannelCommand();
// Asks message 1508 first; OK rechannels every MIDI track to its forced channel.
void RunRechannelAllTracksCommand();
// No dialog: the undo level (code 22) and the rechannel itself.
void RechannelAllTracks();
void RunExtractChannelsCommand();
void RunLengthCommand();
void RunFillCommand();
void RunEliminateOverlapCommand();
// The hand split of the current track; true when it ran (the caller then
// switches the notation's hand splitting on).
bool RunSplitPianoHandsCommand();
// MIDI Guitar Cleanup on the current track (stops playback first), then the report.
void RunMidiGuitarCleanup();
// Asks message 372 (no undo), then converts the selected guitar tracks.
void RunConvertGuitarTracksCommand();

}  // namespace vx
