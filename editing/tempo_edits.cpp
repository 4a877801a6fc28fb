#include "editing/tempo_edits.h"

#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "engine/vxseq32.h"
#include "songfiles/seq_events.h"
#include "songfiles/song_file_hooks.h"

namespace vx {

bool SetTempoInForce(double bpm) {
  if (!TempoVars || !TempoHead || !Switches || !TimeVars) return false;
  const bool running = Switches->ClockRunning;
  if (running && SeqAnyAudioTrackHasData()) return false;
  SongModified = true;
  const int32_t now = TimeVars->CurrentTick;
  Switches->TempoOverride = true;
  TempoVars->BPM = bpm;
  if (TempoRec* r = TempoCursor ? TempoCursor : TempoTail) r->Tempo = bpm;
  RecalcTempoMapMs();
  // The engine reads the map while it plays: it rests while it is rewritten.
  Switches->EngineActive = false;
  if (running) {
    DLLChaseTempo(now);
  } else {
    ChaseTempoToTick(now);
    if (SongFileHooks.RealignAudioEventsToTempo) SongFileHooks.RealignAudioEventsToTempo();
  }
  CalcSongStart(now);
  Switches->EngineActive = true;
  Switches->TempoOverride = false;
  return true;
}

}  // namespace vx
