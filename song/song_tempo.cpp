#include "song/song_tempo.h"

#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {

double SlowestSongTempo() {
  double slowest = 0;
  for (const TempoRec* t = TempoHead; t; t = t->next)
    if (t->Tempo > 0 && (slowest == 0 || t->Tempo < slowest)) slowest = t->Tempo;
  if (slowest > 0) return slowest;
  // An empty map: the tempo in force.
  return Song.TempoVars && Song.TempoVars->BPM > 0 ? Song.TempoVars->BPM : 120.0;
}

}  // namespace vx
