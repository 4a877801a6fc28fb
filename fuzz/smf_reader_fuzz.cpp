// Feeds arbitrary bytes to the MIDI file reader (as a file, a karaoke file,
// an import, a read into the song clipboard) and to the clipboard's reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "song/song_chords.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "song/song_clipboard.h"
#include "songfiles/seq_events.h"
#include "songfiles/smf_reader.h"
#include "songfiles/smf_writer.h"
#include "song/marker_edit.h"
#include "tests/support/error_box_stub.h"

namespace {

// Puts the shared song state back to a known start, so that one input's leftovers cannot change
// how the next one behaves. The allocation and init calls run on the first call alone and come
// before the resets and the writes through Song, which need those records in place.
void ResetSong() {
  static bool once = false;
  if (!once) {
    vx::AllocateSharedRecords();
    vx::InitTempoMap();
    vx::InitMeterMap();
    vx::InitTextPool();
    vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
    once = true;
  }
  // Slots count from 1. Clearing all three pointers after the free keeps the next call from
  // freeing the same chain again and leaves no cursor into released events.
  for (int s = 1; s <= vx::kTrackSlotCount; ++s) {
    vx::SeqFreeChain(vx::SongClipboard.First[s], vx::SongClipboard.Last[s]);
    vx::SongClipboard.First[s] = vx::SongClipboard.Last[s] = vx::SongClipboard.Cursor[s] = nullptr;
  }
  vx::ResetEventLists();
  vx::ClearTextPool();
  vx::ResetTempoMap();
  vx::ResetMeterMap();
  vx::ClearMarkers();
  vx::ClearSongChordArrays();
  vx::Song.TempoVars->PPQ = 480;
  for (int s = 1; s <= vx::kTrackSlotCount; ++s) vx::Song.TrackVars->TrackType[s] = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte is options, and the rest is the MIDI data. The remainder by 5 picks the reader
  // while single bits set flags, so the two overlap: 42 gives case 2 with its last flag on, then
  // Karaoke on and Format0 off.
  const uint8_t mode = data[0];
  ++data;
  --size;
  ResetSong();
  std::string name = "fuzz.MID";
  switch (mode % 5) {
    case 0: vx::ReadMIDIData(data, size, name, false, false, false, false); break;
    case 1: vx::ReadMIDIData(data, size, name, false, true, false, false); break;
    case 2: vx::ReadMIDIData(data, size, name, false, false, true, (mode & 8) != 0); break;
    case 3: vx::ReadMIDIData(data, size, name, true, false, false, false); break;
    default: vx::ReadSMFFromMemory(data, size, (mode & 8) != 0); break;
  }
  // What was read must write back out.
  vx::TSmfBuildOptions o;
  o.Format0 = (mode & 16) != 0;
  o.Karaoke = (mode & 32) != 0;
  std::vector<uint8_t> out;
  vx::BuildSMF(o, out);
  return 0;
}
