// Reading and engraving a 200-bar, two-staff piece at 480 PPQ bar by bar on
// both staves, micro-chord detection on, with a window that draws nothing.
// The piece: scale runs, chords with accidentals, ties over bar lines,
// triplets, a quintuplet beat every 8 bars, lyrics.
#include <benchmark/benchmark.h>

#include <memory>

#include "song/event_list.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/staff_fill.h"
#include "notation/engine/notation_settings.h"

namespace vx {
namespace {

constexpr int kBars = 200;
constexpr int kPPQ = 480;

void BuildPiece() {
  AllocateSharedRecords();
  InitTempoMap();
  InitMeterMap();
  ResetEventLists();
  Song.TempoVars->PPQ = kPPQ;
  Song.TrackVars->TrackType[1] = 1;
  SongKeySig = 0;
  ChordNoteSeparationMS = ChordTotalSeparationMS = 63;
  NotationSet.AutoDetectMicroChords = 1;
  NotationSet.MinimizeRests = 1;
  const int q = kPPQ;
  const int scale[8] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int bar = 0; bar < kBars; ++bar) {
    const int t0 = bar * 4 * q;
    switch (bar % 4) {
      case 0:  // a run of sixteenths and eighths
        for (int i = 0; i < 8; ++i) InsertEvent(1, 0x90, scale[i] + 12, 90, t0 + i * q / 4, q / 4, false);
        for (int i = 0; i < 4; ++i) InsertEvent(1, 0x90, scale[7 - i] + 12, 90, t0 + 2 * q + i * q / 2, q / 2, false);
        break;
      case 1:  // chords with accidentals, the last one tied over the bar line
        for (int n : {61, 66, 70}) InsertEvent(1, 0x90, n + 12, 80, t0, 2 * q, false);
        for (int n : {63, 68, 75}) InsertEvent(1, 0x90, n, 80, t0 + 2 * q + 7, 3 * q, false);
        break;
      case 2:  // triplets
        for (int i = 0; i < 6; ++i) InsertEvent(1, 0x90, scale[i] + 12, 85, t0 + i * q / 3, q / 3, false);
        InsertEvent(1, 0x90, 79, 85, t0 + 3 * q, q, false);
        break;
      default:  // a quintuplet beat every 8 bars, else quarters
        if (bar % 8 == 7) {
          InsertEvent(1, 0xB0, 86, 5, t0, 0, false);
          for (int i = 0; i < 5; ++i) InsertEvent(1, 0x90, 72 + i, 90, t0 + i * q / 5, q / 5, false);
        } else {
          InsertEvent(1, 0x90, 72, 90, t0, q, false);
        }
        for (int b = 1; b < 4; ++b) InsertEvent(1, 0x90, 74 + b, 90, t0 + b * q, q, false);
    }
    // Bass: half notes with a fifth.
    for (int h = 0; h < 2; ++h) {
      InsertEvent(1, 0x90, 36 + bar % 12, 70, t0 + h * 2 * q, 2 * q, false);
      InsertEvent(1, 0x90, 43 + bar % 12, 70, t0 + h * 2 * q + 3, 2 * q, false);
    }
    EvPntr lyric = InsertEvent(1, kTextEventType, 0, 0, t0, 0, false);
    lyric->Dur = static_cast<uint16_t>(bar + 1);
  }
}

// Counts the groups handed over; draws nothing.
class TCountingStaff : public StaffWinObj1 {
 public:
  int64_t Groups = 0;
  int64_t MicroGroups = 0;
  void DrawTheNoteGroup() override { ++Groups; }
  void DrawTheMicroNoteGroup() override { ++MicroGroups; }
};

void BM_EngraveWholePiece(benchmark::State& state) {
  BuildPiece();
  auto staff = std::make_unique<TCountingStaff>();
  staff->TrackNumber = 1;
  staff->UpdateStaffTrackPointers();
  int64_t groups = 0;
  for (auto _ : state) {
    staff->Groups = staff->MicroGroups = 0;
    staff->OldTime = 0;
    staff->Notation->ClearCarriedNotes();
    staff->Notation->ClearSavedCarriedNotes();
    staff->NumberOfLyrics = 0;
    for (int bar = 1; bar <= kBars; ++bar) {
      staff->CurrentMeasure = static_cast<uint16_t>(bar);
      staff->Notation->ResetBeatPositions = true;
      staff->Notation->NotateMeasure(true, 4, staff->CurrentDivisionsPerBeat);
      staff->Notation->ResetBeatPositions = false;
      staff->Notation->NotateMeasure(false, 4, staff->CurrentDivisionsPerBeat);
      groups += staff->Notation->CurrentSlot;
    }
  }
  benchmark::DoNotOptimize(groups);
  state.counters["bars"] = kBars;
  state.counters["groups"] = static_cast<double>(staff->Groups);
  state.counters["micro_groups"] = static_cast<double>(staff->MicroGroups);
  state.counters["lyrics"] = staff->NumberOfLyrics;
}
BENCHMARK(BM_EngraveWholePiece)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx
