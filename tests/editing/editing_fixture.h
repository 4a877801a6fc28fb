#pragma once
// A song for the editing tests: empty slots of MIDI tracks, fresh filters and
// an empty undo history with no parts or hooks of other subsystems.
#include <tuple>
#include <vector>

#include "core/event_pool.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "editing/range_helpers.h"
#include "editing/song_clipboard_release.h"
#include "editing/undo_history.h"
#include "song/event_list.h"
#include "tests/song/event_list_fixture.h"

namespace vx::test {

// One event's fields that matter: time, type, data bytes, duration.
using Ev = std::tuple<int32_t, uint8_t, uint8_t, uint8_t, uint16_t>;

class EditingTest : public EventListTest {
 protected:
  using Ev = test::Ev;
  void SetUp() override {
    EventListTest::SetUp();
    InitDataFilters();
    ClearUndoSongParts();
    UndoHooks = TUndoHooks{};
    EngineEditHooks = TEngineEditHooks{};
    CreateUndoHistory();
    ClearSongClipboard();
    RangeHelpersVars.MovedEventCount = 0;
    Song.TrackVars->CurrentTrack = 1;
    for (int s = 1; s <= kSongTrackCount; ++s) Song.TrackVars->TrackType[s] = 1;
  }
  void TearDown() override {
    SetEventPoolFailAfter(-1);
    DestroyUndoHistory();
    ClearSongClipboard();
    ClearUndoSongParts();
    UndoHooks = TUndoHooks{};
    EngineEditHooks = TEngineEditHooks{};
    EventListTest::TearDown();
  }

  static EvPntr Add(int slot, int32_t tick, uint8_t type, uint8_t b, uint8_t c = 100, uint16_t dur = 10) {
    return InsertEvent(slot, type, b, c, tick, dur, false);
  }

  // Every field that matters of a chain, walking to its last node.
  static std::vector<Ev> Chain(EvPntr first, EvPntr last) {
    std::vector<Ev> out;
    if (!first) return out;
    for (EvPntr e = first;; e = e->next) {
      out.emplace_back(e->TimeStamp, e->EventType, e->ByteB, e->ByteC, e->Dur);
      if (e == last || !e->next) break;
    }
    return out;
  }
  static std::vector<Ev> Slot(int slot) { return Chain(Song.TrackEventHeads[slot], Song.TrackEventTails[slot]); }
};

}  // namespace vx::test
