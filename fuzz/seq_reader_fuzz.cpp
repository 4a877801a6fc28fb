// Feeds arbitrary bytes to the native song reader as a song load, an append
// or a clipboard load (first byte). In the fourth mode a song that loads is
// written out again and must load again.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "song/wave_event.h"
#include "song/bar_changes.h"
#include "song/song_chords.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "core/memory.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "song/song_clipboard.h"
#include "song/mixer_table.h"
#include "platform/paths.h"
#include "settings/song_file_settings.h"
#include "songfiles/seq_reader.h"
#include "songfiles/seq_writer.h"
#include "songfiles/song_file_hooks.h"
#include "song/marker_edit.h"
#include "song/track_settings.h"
#include "song/generation_settings.h"
#include "song/lead_sheet_options.h"
#include "settings/program_start.h"
#include "tests/support/error_box_stub.h"
#include "fuzz_files.h"

using namespace vx;

namespace {

// Replaces x by a new value, so that its heap blocks are freed (an assignment
// keeps a string's block).
template <class T>
void Renew(T& x) {
  T fresh{};
  std::swap(x, fresh);
}

// Sysex payload blocks are shared by event copies and outlive the lists (the
// list operations never free them); the target frees each block once, so that
// an input leaves no heap block behind. Audio regions are freed with their
// list only in a slot typed as audio; a damaged file can put them elsewhere
// (or in the clipboard), and those are freed here once the lists are gone.
std::set<TWaveEvent*> FreePayloads() {
  std::set<void*> blocks;
  std::set<TWaveEvent*> owned, loose;
  auto collect = [&](EvPntr e, bool audioSlot) {
    for (; e; e = e->next) {
      if (e->EventType == kSysexEventType) {
        if (void* b = GetEventPayloadBlock(e)) blocks.insert(b);
      } else if (e->EventType == kAudioEventType) {
        if (auto* w = static_cast<TWaveEvent*>(GetEventPayloadBlock(e))) (audioSlot ? owned : loose).insert(w);
      }
    }
  };
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    collect(Song.TrackEventHeads[s], Song.TrackVars->TrackType[s] == 2 || Song.TrackVars->TrackType[s] == 3);
    collect(SongClipboard.First[s], false);
  }
  collect(ScratchHead, false);
  for (void* b : blocks) {
    ReleasePointerHandle(b);
    MemFree(b);
  }
  for (TWaveEvent* w : owned) loose.erase(w);
  return loose;
}

void FreshSong() {
  const std::set<TWaveEvent*> looseRegions = FreePayloads();
  // The texts a load copies into the song are freed, not only emptied: an
  // input that leaves more heap blocks behind than the one before it is run
  // again and leak-checked, which costs a scan of the whole heap.
  Renew(SongTitle);
  Renew(SongCopyright);
  Renew(SongComposer);
  Renew(SongStyle);
  for (std::string& n : TrackNames) Renew(n);
  for (TSysexBank& b : SongFileVars.SysexBanks) Renew(b);
  Renew(SongFileVars.SongFileSettings);
  Renew(LeadSheetOptions);
  for (TTrackSettings& t : TrackSettings) Renew(t);
  Renew(SongGenerationSettings);
  Renew(ProgramStartVars.WaveBankFileName);
  Renew(CurrentSongFile);
  ResetEventLists();
  ClearTextPool();
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    EvPntr walk = nullptr;
    if (SongClipboard.First[s]) FreeEventRange(walk, SongClipboard.First[s], SongClipboard.Last[s], false);
  }
  SongClipboard = TSongClipboard{};
  for (TWaveEvent* w : looseRegions) FreeWaveEvent(w);
  Song.TempoVars->PPQ = 480;
  ResetTempoMap();
  ResetMeterMap();
  ClearMarkers();
  ClearSongChordArrays();
  ClearBarChanges();
  ResetSongTexts();
  ResetTrackOverviewSettings();
  InitMixerTable();
  ResetSongFileSettings();
}

bool Init() {
  vx_fuzz::FuzzHome();
  if (!AllocateSharedRecords() || !InitTempoMap() || !InitMeterMap() || !InitTextPool()) std::abort();
  SetErrorBoxHook([](const std::string&, const std::string&) {});
  FreshSong();
  return true;
}

}  // namespace

// A load allocates and frees the song's blocks anew; with the default 256 MB
// quarantine every input touches fresh pages, which costs a third of the
// rate. 16 MB still holds every block freed within one input.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Init();
  (void)ready;
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 4;
  static const std::string in = TempFolderPath() + "fuzz_in.SEQ", out = TempFolderPath() + "fuzz_out.SEQ";
  if (!vx_fuzz::WriteFuzzFile(in, data + 1, size - 1)) return 0;
  // The song is fresh here: Init() made it so, and every input ends with
  // FreshSong(), so that no input sees what the one before it loaded.
  if (mode == 1) InsertEvent(3, 0x90, 60, 100, 0, 10, false);
  std::string name = in;
  const bool loaded = LoadSEQFile(name, mode == 2, mode == 1);
  if (loaded && mode == 3) {
    if (SaveSEQFile(out, false)) {
      FreshSong();
      std::string again = out;
      if (!LoadSEQFile(again, false, false)) __builtin_trap();
    }
  }
  FreshSong();
  return 0;
}
