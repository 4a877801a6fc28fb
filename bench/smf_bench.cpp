// Reads and writes a Standard MIDI File of 1,000,000 events and reports events
// per second both ways.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "song/song_chords.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/song_file_io.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "platform/paths.h"
#include "songfiles/smf_reader.h"
#include "songfiles/smf_writer.h"
#include "song/marker_edit.h"

namespace {

// Builds a song directly as linked event records, then times writing it to a MIDI file and reading
// it back. Both cases start from BuildSong, which resets the song state through InitSong, so
// neither depends on the other having run. Rates are based on events in the file, where a note
// counts as two, and not on records in memory, where it is one.
constexpr int kEvents = 1000000;
constexpr int kTracks = 16;

void InitSong() {
  // Both cases come through here, so the records are allocated only on the first call; the resets
  // below run every time.
  static bool done = false;
  if (!done) {
    vx::AllocateSharedRecords();
    vx::InitTempoMap();
    vx::InitMeterMap();
    vx::InitTextPool();
    done = true;
  }
  vx::ResetEventLists();
  vx::ResetTempoMap();
  vx::ResetMeterMap();
  vx::ClearMarkers();
  vx::ClearSongChordArrays();
  vx::ResetSongTexts();
  vx::Song.TempoVars->PPQ = 480;
  for (int s = 1; s <= vx::kTrackSlotCount; ++s) {
    vx::Song.TrackVars->Patch[s] = -1;
    vx::Song.TrackVars->BankMSB[s] = 255;
    vx::Song.TrackVars->BankLSB[s] = 255;
    vx::Song.TrackVars->Port[s] = 1;
    vx::Song.TrackVars->TrackType[s] = 1;
  }
}

// 1,000,000 file events: notes (on and off) and controllers on 16 tracks.
void BuildSong() {
  InitSong();
  const int perTrack = kEvents / kTracks;
  for (int s = 1; s <= kTracks; ++s) {
    vx::EvPntr head = nullptr, tail = nullptr;
    int written = 0;
    // Counts file events, not records. Four records give three notes and a controller, or 7
    // events, so a track reaches exactly 62,500 after 35,714 records.
    for (int i = 0; written < perTrack; ++i) {
      vx::EvPntr e = nullptr;
      vx::AllocEvRec(e, vx::kEvRecSize);
      const bool note = i % 4 != 3;
      // s runs from 1 to 16, so s - 1 fits the low four bits, the MIDI channel.
      e->EventType = uint8_t((note ? 0x90 : 0xB0) | (s - 1));
      e->ByteB = uint8_t(note ? 36 + i % 48 : 7);
      e->ByteC = uint8_t(note ? 100 : i % 128);
      // Records start 60 ticks apart and notes last 50, so each note ends before the next record
      // begins.
      e->TimeStamp = i * 60;
      e->Dur = note ? 50 : 0;
      written += note ? 2 : 1;
      if (tail) tail->next = e; else head = e;
      tail = e;
    }
    // The track has at least one record, so tail is set here; this ends the list for anything that
    // walks it.
    tail->next = nullptr;
    vx::Song.TrackEventHeads[s] = head;
    vx::Song.TrackEventTails[s] = tail;
    vx::Song.TrackEventCursors[s] = head;
  }
}

std::string BenchFile() { return vx::TempFolderPath() + "smf_bench.MID"; }

void BM_WriteMidiFile(benchmark::State& state) {
  BuildSong();
  const std::string path = BenchFile();
  for (auto _ : state) {
    vx::WriteMIDIFile(path, false, false, false);
    if (vx::FileIOError != 0) state.SkipWithError("write failed");
  }
  state.counters["events_per_second"] =
      benchmark::Counter(double(kEvents) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time rather than CPU time, so waiting for the disk counts as well.
BENCHMARK(BM_WriteMidiFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadMidiFile(benchmark::State& state) {
  BuildSong();
  const std::string path = BenchFile();
  // Written once, outside the timed loop, so only reading is measured.
  vx::WriteMIDIFile(path, false, false, false);
  for (auto _ : state) {
    // The reader gets a fresh copy of the name on each pass, since an empty name afterwards is
    // taken as a failed read.
    std::string file = path;
    vx::ReadMIDIFile(file, false, false, false, false);
    // The built song has 571,424 records, since a note's on and off share one; half a million is
    // therefore the limit, not the million events of the file.
    if (file.empty() || vx::TotalEventCount < kEvents / 2) state.SkipWithError("read failed");
  }
  state.counters["events_per_second"] =
      benchmark::Counter(double(kEvents) * double(state.iterations()), benchmark::Counter::kIsRate);
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadMidiFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
