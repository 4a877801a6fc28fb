#pragma once
// An empty song for the targets whose readers write into it: the shared
// records, maps and text pool made once through the program's start-up
// routines, every slot emptied, played and of MIDI kind before each input, and
// error boxes silent.
#include <cstdlib>
#include <string>

#include "core/song_texts.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "tests/support/error_box_stub.h"

namespace vx_fuzz {

inline void FreshSong(int32_t ppq = 480) {
  static const bool ready = [] {
    if (!vx::AllocateSharedRecords() || !vx::InitTempoMap() || !vx::InitMeterMap() || !vx::InitTextPool())
      std::abort();
    vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
    return true;
  }();
  (void)ready;
  vx::ResetEventLists();
  vx::ClearTextPool();
  vx::Song.TempoVars->PPQ = ppq;
  vx::ResetTempoMap();
  vx::ResetMeterMap();
  vx::ResetSongTexts();
  for (int s = 1; s <= vx::kTrackSlotCount; ++s) {
    vx::Song.TrackVars->TrackType[s] = 1;
    vx::Song.TrackVars->PlayState[s] = 2;
  }
}

}  // namespace vx_fuzz
