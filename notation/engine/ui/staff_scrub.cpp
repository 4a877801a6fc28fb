// StaffWinObj2: scrub mode. Dragging along the staff with the button held
// plays and lights every note of the track that sounds at the pointer's
// tick, and stops it again when the pointer leaves it; near the edges the
// window turns the page.
#include <algorithm>
#include <cmath>

#include "core/window_handles.h"
#include "notation/engine/ui/staff_drawing.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {

namespace {
// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
}  // namespace

// Builds the set of notes sounding at theNow, one per pitch with the later start winning, and
// sends only the differences from ScrubbedNoteOnArray. A note that goes on sounding is therefore
// not struck again at each mouse move.
void StaffWinObj2::PossiblyPlayScrubbedNotes(int32_t theNow) {
  const int t = TrackNumber;
  if (!Song.TrackEventHeads[t]) return;
  EvPntr found[128] = {};
  // A note that began more than 12 quarters before the pointer is not found, even if it still
  // sounds.
  const int32_t from = std::max(0, theNow - 12 * PPQ());
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    if (e->TimeStamp > theNow) break;
    if (e->TimeStamp < from) continue;
    if (e->EventType >= 0x90 && e->EventType <= 0x9F && e->ByteC > 0 && e->TimeStamp <= theNow &&
        theNow < e->TimeStamp + e->Dur)
      found[e->ByteB & 0x7F] = e;
  }
  auto send = [&](const EvRec& e) {
    if (StaffEditHooks.SendEvent) StaffEditHooks.SendEvent(t, e);
  };
  for (int i = 0; i < 128; ++i) {
    EvPntr s = ScrubbedNoteOnArray[i];
    if (found[i] && found[i] != s) {
      // When another note of the same pitch takes over, only the light moves; no event is sent.
      if (!s) send(*found[i]);
      else HighlightNote(static_cast<WPARAM>(t + 256), s);
      HighlightNote(static_cast<WPARAM>(t), found[i]);
    } else if (s && !found[i]) {
      EvRec off = *s;
      // A note-on with velocity 0 is a note-off in MIDI. The change is made on a copy, so the
      // song's note keeps its velocity.
      off.ByteC = 0;
      send(off);
      HighlightNote(static_cast<WPARAM>(t + 256), s);
    }
  }
  std::copy(std::begin(found), std::end(found), std::begin(ScrubbedNoteOnArray));
  NEChaseTime(Now);
}

// Empties each slot after its note-off, so a second call sends nothing.
void StaffWinObj2::ShutOffScrubbedNotes() {
  const int t = TrackNumber;
  for (EvPntr& s : ScrubbedNoteOnArray) {
    if (!s) continue;
    EvRec off = *s;
    off.ByteC = 0;
    if (StaffEditHooks.SendEvent) StaffEditHooks.SendEvent(t, off);
    HighlightNote(static_cast<WPARAM>(t + 256), s);
    s = nullptr;
  }
}

void StaffWinObj2::AdjustNowToX(int32_t x) {
  x &= 0xFFFF;
  // With SignatureWidth 100, NoteRollWidth 600 and TicksPerScreen 1920, x = 250 lies 150 / 600 *
  // 1920 = 480 ticks after FirstQNoteTime.
  Now = FirstQNoteTime + Round(std::max(0, x - SignatureWidth) / static_cast<double>(std::max(NoteRollWidth, 1)) *
                                   TicksPerScreen);
  if (Song.TimeVars) Song.TimeVars->CurrentTick = Now;
  ChaseTempoToTick(Now);
  ChaseMeterToTick(Now);
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 4, 0, 0);
}

// Returns 1 or -1 when the page should turn forward or back, else 0. Notes are updated only when
// no turn is due.
int StaffWinObj2::ScrubModeRoutine(int32_t x, int32_t y) {
  if (IsPlaying() || y <= HeaderH || !MouseLBIsDown) return 0;
  int turn = 0;
  if (x > NoteRollWidth + SignatureWidth - 3) {
    turn = 1;
  } else if (x < SignatureWidth - Round(HalfofNoteWidth * 2.0) && HPos > 1) {
    turn = -1;
  } else if (x > SignatureWidth) {
    AdjustNowToX(x);
  }
  if (turn == 0) PossiblyPlayScrubbedNotes(Now);
  return turn;
}

}  // namespace vx
