#include "editing/tempo_edits.h"

#include "engine/vxseq32.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "songfiles/seq_events.h"
#include "songfiles/song_file_hooks.h"

namespace vx {

bool SetTempoInForce(double bpm) {
  if (!Song.TempoVars || !TempoHead || !Song.Switches || !Song.TimeVars) return false;
  const bool running = Song.Switches->ClockRunning;
  if (running && SeqAnyAudioTrackHasData()) return false;
  Song.SongModified = true;
  const int32_t now = Song.TimeVars->CurrentTick;
  Song.Switches->TempoOverride = true;
  Song.TempoVars->BPM = bpm;
  if (TempoRec* r = TempoCursor ? TempoCursor : TempoTail) r->Tempo = bpm;
  RecalcTempoMapMs();
  // The engine reads the map while it plays: it rests while it is rewritten.
  Song.Switches->EngineActive = false;
  if (running) {
    DLLChaseTempo(now);
  } else {
    ChaseTempoToTick(now);
    if (SongFileHooks.RealignAudioEventsToTempo) SongFileHooks.RealignAudioEventsToTempo();
  }
  CalcSongStart(now);
  Song.Switches->EngineActive = true;
  Song.Switches->TempoOverride = false;
  return true;
}

}  // namespace vx
