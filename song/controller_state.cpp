/*
 * Collects the last program, controller and pitch wheel values found in a stretch of the event
 * lists and writes them back as new events at another tick. CaptureControllerState fills one table
 * entry per slot and channel, later events overwriting earlier ones. The insert functions read
 * that table, so a capture has to come first; with an empty table they do nothing.
 */
#include "song/controller_state.h"

#include <cstring>

#include "song/event_list.h"
#include "song/shared_globals.h"

namespace vx {

namespace {
// MIDI data bytes stop at 127, so 255 cannot be mistaken for a captured value.
constexpr uint8_t kNone = 255;
constexpr uint8_t kVolumeNodeCC = 87;
}  // namespace

TCapturedChannelState::TCapturedChannelState() { std::memset(Controllers, kNone, sizeof Controllers); }

std::vector<TCapturedChannelState> CapturedControllerState;

void CaptureControllerState(int32_t fromTick, int32_t thruTick, bool withPatch, bool selectedOnly, int onlySlot) {
  CapturedControllerState.assign(size_t(kTrackSlotCount) * 16, TCapturedChannelState{});
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if ((selectedOnly && !IsTrackSelected(s)) || (onlySlot != -1 && s != onlySlot)) continue;
    // The slots above kSongTrackCount share the settings of the track that many places lower.
    const int track = s > kSongTrackCount ? s - kSongTrackCount : s;
    const int fixed = Song.TrackVars->Channel[track];
    const bool hasFixed = fixed >= 1 && fixed <= 16;
    // The patch is stored before the walk, so a program change inside the range replaces it.
    if (withPatch && hasFixed && Song.TrackVars->Patch[track] >= 0)
      CapturedControllerState[size_t(s - 1) * 16 + size_t(fixed - 1)].Program = uint8_t(Song.TrackVars->Patch[track]);
    for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next) {
      if (e->TimeStamp < fromTick) continue;
      // Stopping here relies on the slot being in time order.
      if (e->TimeStamp > thruTick) break;
      const uint8_t kind = e->EventType & 0xF0;
      if (kind != 0xB0 && kind != 0xC0 && kind != 0xE0) continue;
      const int ch = hasFixed ? fixed - 1 : (e->EventType & 0x0F);
      TCapturedChannelState& st = CapturedControllerState[size_t(s - 1) * 16 + size_t(ch)];
      if (kind == 0xB0 && e->ByteB < 128 && e->ByteB != kVolumeNodeCC) st.Controllers[e->ByteB] = e->ByteC & 0x7F;
      if (kind == 0xC0) st.Program = e->ByteB & 0x7F;
      if (kind == 0xE0) {
        st.WheelLsb = e->ByteB & 0x7F;
        st.WheelMsb = e->ByteC & 0x7F;
      }
    }
  }
}

void InsertCapturedControllerState(int32_t tick) {
  if (CapturedControllerState.empty()) return;
  for (int s = 1; s <= kTrackSlotCount; ++s)
    for (int ch = 0; ch < 16; ++ch) {
      const TCapturedChannelState& st = CapturedControllerState[size_t(s - 1) * 16 + size_t(ch)];
      // InsertEvent puts a new event ahead of those with the same tick. Each channel's events
      // therefore end up in reverse: wheel first, then controllers from 127 down to 0, the program
      // last, and after them whatever already stood at that tick.
      if (st.Program != kNone) InsertEvent(s, uint8_t(0xC0 | ch), st.Program, 0, tick, 0, false);
      for (int c = 0; c < 128; ++c)
        if (st.Controllers[c] != kNone) InsertEvent(s, uint8_t(0xB0 | ch), uint8_t(c), st.Controllers[c], tick, 0, false);
      if (st.WheelLsb != kNone) InsertEvent(s, uint8_t(0xE0 | ch), st.WheelLsb, st.WheelMsb, tick, 0, false);
    }
  CapturedControllerState.clear();
}

// The table is kept here, so this can run for several slots in turn, but it has to run before
// InsertCapturedControllerState, which empties it.
void InsertCapturedPrograms(int slot, int32_t tick) {
  if (CapturedControllerState.empty()) return;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (slot != -1 && s != slot) continue;
    for (int ch = 0; ch < 16; ++ch) {
      const TCapturedChannelState& st = CapturedControllerState[size_t(s - 1) * 16 + size_t(ch)];
      if (st.Program != kNone) InsertEvent(s, uint8_t(0xC0 | ch), st.Program, 0, tick, 0, true);
    }
  }
}

}  // namespace vx
