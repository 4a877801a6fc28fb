/*
 * Writes a new BPM into the tempo record in force, recalculates the map's times, and brings the
 * playing engine or the stopped song into line with them at the current tick.
 */
#include "editing/tempo_edits.h"

#include "engine/vxseq32.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "songfiles/seq_events.h"
#include "songfiles/song_file_hooks.h"

namespace vx {

bool SetTempoInForce(TSong& song, double bpm) {
  // Both refusals come before the first write, so a false return leaves the song as it was,
  // SongModified included.
  if (!song.TempoVars || !TempoHead || !song.Switches || !song.TimeVars) return false;
  const bool running = song.Switches->ClockRunning;
  if (running && SeqAnyAudioTrackHasData()) return false;
  song.SongModified = true;
  const int32_t now = song.TimeVars->CurrentTick;
  song.Switches->TempoOverride = true;
  song.TempoVars->BPM = bpm;
  if (TempoRec* r = TempoCursor ? TempoCursor : TempoTail) r->Tempo = bpm;
  RecalcTempoMapMs(song);
  // The engine reads the map while it plays: it rests while it is rewritten.
  song.Switches->EngineActive = false;
  if (running) {
    DLLChaseTempo(now);
  } else {
    ChaseTempoToTick(now, song);
    if (SongFileHooks.RealignAudioEventsToTempo) SongFileHooks.RealignAudioEventsToTempo();
  }
  CalcSongStart(now);
  song.Switches->EngineActive = true;
  song.Switches->TempoOverride = false;
  return true;
}

}  // namespace vx
