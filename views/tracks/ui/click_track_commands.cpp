/*
 * Renumbers, firms up or clears the bar clicks on the track held in ClickTrack. Each command first
 * makes sure of a track, then stops a running transport, and opens its undo level before it
 * touches an event. MakeNthClickTrackBar also asks its questions and makes its spacing checks
 * ahead of the undo level, so that backing out leaves no trace in the history. Edits end by
 * marking the song as modified and redrawing. Bar numbers are derived from the clicks themselves,
 * so deleting or inserting clicks shifts the numbers of later bars.
 */
#include "views/tracks/ui/click_track_commands.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/base/audio_time.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/custom_choice_dialog.h"
#include "core/ui/message_boxes.h"
#include "editing/click_track.h"
#include "editing/range_helpers.h"
#include "editing/track_operations.h"
#include "editing/ui/align_dialog.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/undo_history.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/track_settings.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"

namespace vx {

namespace {

// Upper end of the range when nothing is selected.
constexpr int32_t kLastTick = 0xFFFFFF;

void StopIfRunning() {
  if (Song.Switches && Song.Switches->ClockRunning.load()) StopPlayback(true);
}

void Redraw(TArrangerWindow* tracks) {
  if (tracks) tracks->BlastTheEntireOVUScreen();
}

void TellMainWindowDataChanged() {
  if (ArrangerServices.MainWindowMessage) ArrangerServices.MainWindowMessage(WM_USER + 10, 1, false);
}

// The tick ms milliseconds after a tick, rounded.
int32_t TickAfterMs(int32_t tick, double ms) {
  return static_cast<int32_t>(std::nearbyint(MsToTicksFloat(false, TicksToMsFloat(tick) + ms)));
}

double MsBetween(int32_t from, int32_t thru) { return TicksToMsFloat(thru) - TicksToMsFloat(from); }

// Bar 0 stands for the stretch before the first bar and starts at tick 0.
int32_t TickOfBar(int32_t bar) { return bar <= 0 ? 0 : TickOfClickBarBeat(ClickTrack, bar, 1); }

// Deletes the click near the location (when there is one) and forgets it.
void DeleteNear(EvPntr& near, int32_t nearTick) {
  if (!near) return;
  DeleteNearestClickEvent(nearTick);
  // The pointer is cleared through the reference, so a second call within the same command does
  // nothing. The tick is passed separately because the event must not be read once it is deleted.
  near = nullptr;
}

// The first definite bar click after tick; false when none. The click
// track's cursor is set at tick and moved on to that click.
bool NextDefiniteBarClickAfter(int32_t tick, int32_t& next) {
  const int track = ClickTrack;
  EvPntr head = Song.TrackEventHeads[track];
  if (!head) return false;
  // The search below moves on from the cursor and would step past a head that is itself the
  // answer, so that case is settled first.
  if (head->TimeStamp > tick && IsDefiniteBarClick(head)) {
    Song.TrackEventCursors[track] = head;
    next = head->TimeStamp;
    return true;
  }
  EvPntr at = head;
  // Finds the last event at or before tick, relying on time order. The walk ends at the track's
  // tail pointer, not only at a null next.
  for (EvPntr e = head; e && e->TimeStamp <= tick; e = e == Song.TrackEventTails[track] ? nullptr : e->next) at = e;
  Song.TrackEventCursors[track] = at;
  if (!NextDefiniteBarClick(track)) return false;
  next = Song.TrackEventCursors[track]->TimeStamp;
  return true;
}

}  // namespace

bool PrepareClickTrack(TArrangerWindow* tracks, int flashMs) {
  if (!IsMidiOrEmptyTrack(ClickTrack)) {
    ClickTrack = RunSelectTrackDialog(ClickTrack, tracks, 0, true, PS(5997));
    Redraw(tracks);
  }
  if (ClickTrack == 0) {
    if (flashMs > 0) ShowFlashMessage(flashMs, PS(6089));
    return false;
  }
  return CheckClickTrackUsable();
}

bool AddClickTrackUndoLevel() {
  UndoVars.GenericUndoText = PS(6066);
  return AddUndoLevel(254, false, ClickTrack);
}

void AutoRealignIfOn() {
  if (AutoRealignToClickTrack) RunAlignToClickTrackDialog();
}

void ConvertSoftBarsToHardBars(TArrangerWindow* tracks) {
  if (!PrepareClickTrack(tracks, 7000)) return;
  StopIfRunning();
  if (!AddClickTrackUndoLevel()) return;
  // Equal From and Thru values mean no selection, and the whole track is converted.
  const bool range = FromValue != ThruValue;
  const int32_t from = range ? FromValue : 0;
  const int32_t thru = range ? ThruValue : kLastTick;
  if (Song.TrackVars->EventCount[ClickTrack] <= 0) return;
  // Both ends of the range are included. Only the pitch byte changes, so the events keep their
  // times and order.
  for (EvPntr e = Song.TrackEventHeads[ClickTrack]; e; e = e == Song.TrackEventTails[ClickTrack] ? nullptr : e->next)
    if (e->TimeStamp >= from && e->TimeStamp <= thru && IsInferredBarClick(e)) e->ByteB = kDefiniteBarClickPitch;
  Song.SongModified = true;
  Redraw(tracks);
  TellMainWindowDataChanged();
}

void RemoveAllClickEvents(TArrangerWindow* tracks) {
  if (!PrepareClickTrack(tracks, 7000)) return;
  StopIfRunning();
  if (!AddClickTrackUndoLevel()) return;
  EraseTrack(ClickTrack, true);
  Song.SongModified = true;
  Redraw(tracks);
}

// Works from three numbers: bar, the bar count before the spot; a, the last definite bar; and n,
// the number wanted. If n is above bar, clicks are added up to the spot, otherwise bars are
// removed. Inferred bars after the spot are spaced again at the end.
void MakeNthClickTrackBar(TArrangerWindow* tracks) {
  if (!IsMidiOrEmptyTrack(ClickTrack)) {
    ClickTrack = RunSelectTrackDialog(ClickTrack, tracks, 0, true, PS(5997));
    if (!IsMidiOrEmptyTrack(ClickTrack)) {
      ShowFlashMessage(7000, PS(6072));
      return;
    }
  }
  StopIfRunning();
  const int track = ClickTrack;
  int32_t t = Arranger.RightClickTick;
  EvPntr near = FindNearestClickInTime(track, t);
  const bool nearIsBar = near && IsDefiniteBarClick(near);
  int32_t bar = 0, beat = 0, ref = t;
  if (nearIsBar) {
    t = near->TimeStamp;
    // Looking one tick before a definite bar click gives the bar that ends there. The suggested
    // number is then bar + 1, the click's present number.
    ref = t - 1;
    ClickTrackBarAndBeatAt(track, std::max(0, t - 1), bar, beat);
  } else {
    ClickTrackBarAndBeatAt(track, t, bar, beat);
  }
  const int32_t nearTick = near ? near->TimeStamp : 0;
  int32_t a = BarOfLastDefiniteBarClick(track, ref);
  // A definite beat click in a later bar than the last definite bar click also fixes the count, so
  // the current bar is kept as the starting point.
  if (a < BarOfLastDefiniteBeatClick(track, ref)) a = bar;
  int32_t n = std::max(1, nearIsBar ? bar + 1 : bar);
  if (!InputIntegerValue(n, 1, 2000, 4, 0, PS(6073), tracks)) return;
  int32_t prev = -1;
  // With only inferred bars after bar a, counting restarts at a. prev remembers this for the
  // removal branch.
  if (a < bar) {
    prev = a;
    bar = a;
  }
  if (n > bar) {
    // Bars are added before the location, evenly in time.
    int32_t k = n - bar;
    int32_t from = TickOfBar(bar);
    const int32_t limit = TickAfterMs(t, 200);
    if (MsBetween(from, t) / k < 200) {
      k = n - a;
      from = TickOfBar(a);
      if (k < 1) {
        ShowFlashMessage(1000, PS(6086));
        return;
      }
      const uint8_t numerator = MeterHead ? MeterHead->Numerator : 4;
      // The shortest bar allowed depends on the numerator: 4 needs 200 ms, 3 needs 150 ms. Without
      // a meter event 4 is assumed.
      if (MsBetween(from, t) / k < numerator * 200.0 / 4) {
        ShowFlashMessage(10000, PS(6087) + " " + std::to_string(n) + " " + PS(6088));
        return;
      }
      bar = a;
    }
    if (!AddClickTrackUndoLevel()) return;
    for (int32_t b = 1; b <= bar; ++b)
      if (EvPntr e = ClickEventOfBarBeat(track, b, 1); e && e->ByteB != 64 && e->ByteB != 67)
        e->ByteB = kDefiniteBarClickPitch;
    EvPntr first = bar >= 1 ? ClickEventOfBarBeat(track, bar, 1) : nullptr;
    // Remembered now because the deletion starting at from also takes this bar's click, and the
    // new one is made definite again after the insertion.
    const bool keepDefinite = first && first->ByteB == kDefiniteBarClickPitch;
    const bool hadNear = near != nullptr;
    DeleteNear(near, nearTick);
    DeleteTrackEventsInRange(from, limit, track, false);
    // Turns a count of steps into a count of clicks with both ends included: bar 5 to bar 9 gives
    // 4, then 5. Starting from bar 0 there is no earlier click, so reaching bar 5 gives 5, then 4,
    // then 5.
    if (bar == 0) --k;
    if (k > 1) ++k;
    if (k < 1) {
      if (hadNear) InsertEvenBarClicks(track, t, t, true, false, 1);
      Song.SongModified = true;
      Redraw(tracks);
      return;
    }
    InsertEvenBarClicks(track, from, t, true, true, k);
    if (keepDefinite)
      if (EvPntr e = ClickEventOfBarBeat(track, bar, 1)) e->ByteB = kDefiniteBarClickPitch;
  } else {
    // Bars before the location are taken away.
    int choice = 0;
    // With 8 bars before the spot and n = 5, 8 - 5 + 1 = 4 bars have to go, which makes the former
    // bar 9 bar 5.
    const std::string removed = std::to_string(bar - n + 1);
    if (n >= 2) {
      const std::string text = PS(6074) + " " + std::to_string(bar) + " " + PS(6075) + " " + PS(6076) + " " + removed +
                               " " + PS(6077) + " " + std::to_string(n) + "?";
      choice = CustomChoiceDialog(text, {PS(6078) + " " + removed + " " + PS(6079), PS(6078) + " " + removed + " " + PS(6080),
                                         PS(6081), PS(6082)},
                                  tracks);
      if (choice == 4) choice = 0;
    } else {
      const std::string text = PS(6074) + " " + std::to_string(bar) + " " + PS(6083) + " " + PS(6084);
      choice = TwoButtonMessageBox(text, PS(6085), PS(6082)) ? 1 : 0;
    }
    if (choice == 0) return;
    if (!AddClickTrackUndoLevel()) return;
    // The inferred bars after the last definite one go first. The start is one tick past that
    // bar's click, which stays.
    if (prev != -1) {
      const int32_t from = prev == 0 ? 0 : TickOfBar(prev) + 1;
      DeleteNear(near, nearTick);
      DeleteTrackEventsInRange(from, t, track, false);
    }
    if (n > 1 && (choice == 1 || choice == 2)) {
      // Both limits are looked up before the deletion below renumbers the bars. With bar = 8 and n
      // = 5, choice 1 removes bars 1 to 4 and choice 2 removes bars 5 to 8.
      const int32_t from = choice == 1 ? TickOfBar(1) : TickOfBar(n);
      const int32_t thru = choice == 1 ? TickOfBar(bar - n + 1) : TickOfBar(bar);
      DeleteNear(near, nearTick);
      DeleteTrackEventsInRange(from, thru, track, false);
      InsertBarClickEvent(t);
    } else {
      const int32_t limit = TickAfterMs(t, 200);
      const int32_t from = TickOfBar(1);
      DeleteNear(near, nearTick);
      // For n = 1 everything from tick 0 goes and a single click is set at the spot. Otherwise the
      // click of bar 1 stays, and n bars are spread evenly from there to the spot.
      DeleteTrackEventsInRange(n == 1 ? 0 : from + 1, limit, track, false);
      if (n == 1) InsertBarClickEvent(t);
      else InsertEvenBarClicks(track, from, t, true, false, n);
    }
  }
  if (n != bar) {
    // The inferred bars up to the next definite one are spaced again.
    int32_t next = 0;
    if (NextDefiniteBarClickAfter(t, next)) {
      const int32_t c = DeleteInferredBarClicks(t + 1, next, track);
      // The count takes in the clicks at both ends: 3 deleted inferred clicks give 5.
      if (c > 0) InsertEvenBarClicks(track, t, next, false, false, c + 2);
    }
  }
  Song.SongModified = true;
  Redraw(tracks);
  TellMainWindowDataChanged();
  AutoRealignIfOn();
}

}  // namespace vx
