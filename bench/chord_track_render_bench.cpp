// The chords of a 2,000-bar 4/4 song rendered as block chords on track 48: a
// change every two beats through four chords with sevenths and a slash bass.
#include <benchmark/benchmark.h>

#include "chords/chord_track_render.h"
#include "core/tension_map.h"
#include "engine/vxseq32.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"

namespace {

// Builds the song's maps and chord slots once, outside the timing, then renders the whole chord
// track in each pass. A failed allocation ends the benchmark before anything touches the maps.
void BM_RenderChordTrack2000Bars(benchmark::State& state) {
  using namespace vx;
  if (!AllocateSharedRecords() || !InitTempoMap() || !InitMeterMap() || !AllocTensionMap()) {
    state.SkipWithError("song records");
    return;
  }
  InitDLLTensionMap(TensionMap);
  ChaseTempoToTick(0);
  ChaseMeterToTick(0);
  ClearSongChordArrays();
  const char* chords[4] = {"Cmaj7", "Am7", "Dm7/C", "G7"};
  // A slot is one beat, so 2,000 bars take 8,000 slots and a step of 2 is half a bar: slots 0, 2,
  // 4 and 6 get the four chords and slot 8 starts over.
  for (int32_t slot = 0; slot < 8000 && slot <= kLastChordSlotIndex; slot += 2) {
    uint16_t first = 0, second = 0;
    ParseChordText(chords[(slot / 2) % 4], first, second);
    SongChords[slot] = first;
  }
  UpdateLastChordSlot();
  Song.TimeVars->EndTick = MeasureToTick(2001) - 1;
  Song.TimeVars->AudioEndTick = MeasureToTick(2001) - 1;
  ChordTrackRenderVars.ChordPlayingSettings.PumpingChordType = 1;
  for (auto _ : state) {
    // Drops the notes of the pass before, so that each render starts from an empty track; this
    // freeing is part of the measured time.
    FreeTrackEvents(kChordRenderTrack);
    Song.TrackVars->TrackType[kChordRenderTrack] = 1;
    benchmark::DoNotOptimize(RenderChordTrack(true));
  }
  state.counters["notes"] = ChordTrackRenderVars.ChordNotesEmitted;
  FreeTrackEvents(kChordRenderTrack);
}
BENCHMARK(BM_RenderChordTrack2000Bars)->Unit(benchmark::kMillisecond);

}  // namespace
