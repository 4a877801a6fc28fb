#pragma once
// An empty song for each test: fresh shared records and maps, empty track
// slots and text pool, every slot played, the position at tick 0.
#include <string>
#include <vector>

#include "song/event_list.h"
#include "song/text_pool.h"
#include "song_maps_fixture.h"

namespace vx::test {

class EventListTest : public SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    ResetEventLists();
    ASSERT_TRUE(InitTextPool());
    ClearTextPool();
    for (int s = 1; s <= kTrackSlotCount; ++s) Song.TrackVars->PlayState[s] = 2;
  }
  void TearDown() override {
    ResetEventLists();
    ClearTextPool();
  }

  // Appends events (tick, note) to the scratch list in the given order.
  static void BuildScratch(const std::vector<std::pair<int32_t, uint8_t>>& events) {
    for (const auto& [tick, note] : events) {
      EvPntr e = nullptr;
      AllocEvRec(e, kEvRecSize);
      ASSERT_NE(e, nullptr);
      e->EventType = 0x90;
      e->ByteB = note;
      e->ByteC = 100;
      e->TimeStamp = tick;
      e->Dur = 10;
      if (!ScratchHead)
        ScratchHead = e;
      else
        ScratchTail->next = e;
      ScratchTail = e;
    }
  }

  // The slot's events as (tick, note), walking to its tail.
  static std::vector<std::pair<int32_t, uint8_t>> Events(int slot) {
    std::vector<std::pair<int32_t, uint8_t>> out;
    if (!Song.TrackEventHeads[slot]) return out;
    for (EvPntr e = Song.TrackEventHeads[slot];; e = e->next) {
      out.emplace_back(e->TimeStamp, e->ByteB);
      if (e == Song.TrackEventTails[slot]) break;
    }
    return out;
  }
};

}  // namespace vx::test
