#include "song/song_tempo.h"

#include "song/tempo_map.h"

namespace vx {

double SlowestSongTempo() {
  double slowest = 0;
  for (const TempoRec* t = TempoHead; t; t = t->next)
    if (t->Tempo > 0 && (slowest == 0 || t->Tempo < slowest)) slowest = t->Tempo;
  return slowest > 0 ? slowest : 120.0;
}

}  // namespace vx
