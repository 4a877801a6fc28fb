// The Tracks window's level meters (the 100 ms draw of every strip) and the
// live drawing of a recording over the rows being recorded.
#include <QPainter>
#include <algorithm>
#include <limits>

#include "audio/base/audio_module.h"
#include "audioengine/wave_devices.h"
#include "mixer/mixer_output.h"
#include "platform/mmtime.h"
#include "settings/ini_variables.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "transport/transport.h"
#include "views/tracks/track_vu.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/recorded_paint.h"

namespace vx {

// The flag keeps a message that arrives during a draw from starting a second one inside it.
void TArrangerWindow::DrawAllVUMetersMsg() {
  if (!NowDrawingVUMeters) DrawAllVUMeters();
}

// There are three cases: the clock runs and the levels are drawn; it has just stopped and the
// meters are drawn once more, now empty; or it has been still for longer and just the next time is
// set.
void TArrangerWindow::DrawAllVUMeters() {
  if (!Song.TrackVars || !Song.Switches || !Song.TimeVars) return;
  NowDrawingVUMeters = true;
  // The next draw time is put out of reach while drawing. Each way out from here has to set it to
  // 100 ms from now and clear NowDrawingVUMeters, or the meters would stop for good.
  TrackVu.NextVUDrawTime = std::numeric_limits<uint32_t>::max();
  const bool playing = Song.Switches->ClockRunning.load();
  if (playing) {
    TrackVu.VUPlaybackHappening = true;
  } else if (TrackVu.VUPlaybackHappening) {
    // Playback ended: every meter falls to zero once.
    TrackVu.VUPlaybackHappening = false;
    ResetTrackVU(0);
    DisplaySettings.LastLeftVULevel.fill(-1.0f);
    DisplaySettings.LastRightVULevel.fill(-1.0f);
    for (auto* strip : TrkInfoCompositeFrameAry)
      if (strip) strip->ResetVuMeters();
  } else {
    TrackVu.NextVUDrawTime = timeGetTime() + 100;
    NowDrawingVUMeters = false;
    return;
  }
  // Only the current and selected tracks play when the solo switch is on with
  // the solo-current-track option (on by default); either alone is not enough.
  const bool onlySelected = Song.Switches->SoloMode.load() && Song.Switches->SoloCurrentTrack.load();
  const int index = VURingIndexOfTick(std::max(0, Song.TimeVars->CurrentTick.load()));
  // After the end of playback this loop still runs once, over levels already reset, which is what
  // brings the meters down on the screen.
  for (int t = 1; t <= 48; ++t) {
    // A track that does not sound is reset before its level is read below, so both windows show it
    // at rest.
    if (playing && (Song.TrackVars->PlayState[t] != 2 ||
                    (onlySelected && t != Song.TrackVars->CurrentTrack && !IsTrackSelected(t)))) {
      ResetTrackVU(t);
    }
    // The Mixer's strip shows the same levels (read before the Tracks
    // window's strip takes them from the ring).
    const float left = VULevelAt(t, false, index), right = VULevelAt(t, true, index);
    if (TTrkInfoCompositeFrame* strip = StripOfTrack(t)) {
      strip->DrawTheVuMeters(index, false);
      // The levels are kept by track number, since a strip can pass to another track when the rows
      // scroll.
      DisplaySettings.LastLeftVULevel[static_cast<size_t>(t)] = strip->LastLeftLevel;
      DisplaySettings.LastRightVULevel[static_cast<size_t>(t)] = strip->LastRightLevel;
    }
    if (MixOut.NewMixerView) MixOut.NewMixerView->DrawOneTrackVUMeters(t, left, right);
  }
  TrackVu.NextVUDrawTime = timeGetTime() + 100;
  NowDrawingVUMeters = false;
}

// Counts the rows a take fills, from the record track down. Type 1, a single input port or loop
// recording fill one row. Otherwise there is one per port, doubled for type 2 with stereo
// recording: two ports give up to four rows.
int32_t TArrangerWindow::RecordingTrackCount() const {
  const int32_t rt = std::clamp(Song.TrackVars->RecordTrack, 1, 48);
  const uint8_t type = Song.TrackVars->TrackType[rt];
  const int32_t ports = AudioMod.AudioInputPortCount.load();
  if (type == 1 || ports == 1 || Song.LoopRecording) return 1;
  int32_t n = std::max(1, ports);
  if (type == 2 && Ini.StereoRecording) n *= 2;
  int32_t count = 1;
  // A later track that holds events of another type ends the run. With four rows wanted from track
  // 10 and such a track at 12, the count is 2.
  for (int t = rt + 1; t <= 48 && count < n; ++t) {
    if (Song.TrackVars->EventCount[t] > 0 && Song.TrackVars->TrackType[t] != type) break;
    ++count;
  }
  return count;
}

// Gives the part of each visible recording row that the take has filled so far, or nothing when no
// recording is under way. fromTick is set once a start before Now is known; on the earlier exits
// it keeps the caller's value.
std::vector<TArrangerWindow::TLiveRecordingRect> TArrangerWindow::LiveRecordingRects(int32_t& fromTick) const {
  std::vector<TLiveRecordingRect> out;
  if (!Song.Switches || !Song.TimeVars || !Song.TrackVars || !Song.Switches->ClockRunning.load() || !Song.Switches->Recording.load())
    return out;
  int32_t start = Song.RecordStartTick;
  const bool punch = Song.Switches->PunchOn.load();
  if (punch) {
    // With punch on, the take begins at the later of the record start and the punch-in, and
    // nothing is shown once the punch range lies left of the page.
    start = std::max(start, Song.TimeVars->PunchIn);
    if (start > Song.TimeVars->PunchOut || Song.TimeVars->PunchOut < ScreenFrom) return out;
  }
  if (start >= Now) return out;
  fromTick = start;
  const int left = start <= ScreenFrom ? OVULeftMargin : std::max(OVULeftMargin, TickToX(start));
  int right = Now > ScreenThru ? AdjustedClientWidth() : TickToX(Now);
  // Past the punch-out the picture stops growing there, though Now runs on.
  if (punch && Song.TimeVars->PunchOut < Now) right = std::max(OVULeftMargin, TickToX(Song.TimeVars->PunchOut));
  if (right <= left) return out;
  const int32_t first = std::clamp(Song.TrackVars->RecordTrack, 1, 48);
  const int32_t n = RecordingTrackCount();
  for (int t = first; t < first + n && t <= 48; ++t) {
    if (t < TopTrack || t > BottomTrack) continue;
    const int top = TrackNumToWindowYPos(t);
    const int h = TrackRowHeight[t];
    int bottom = std::min(top + h, LanesBottom());
    const int fullBottom = bottom;
    // Rect gives up the lower half to the node band while Full keeps the whole row: a row 100 high
    // gives 50 and 100. Where the lanes' bottom has already cut the row short, Rect can come out
    // empty and the row is left out.
    if (NodeBandVisible && h >= kNodeBandMinRow) bottom -= h / 2;
    if (bottom <= top) continue;
    // QRect built from two points includes both, hence the 1 taken off right and bottom.
    out.push_back({t, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)),
                   QRect(QPoint(left, top), QPoint(right - 1, fullBottom - 1))});
  }
  return out;
}

void TArrangerWindow::PaintLiveRecording(QPainter& p) {
  int32_t from = 0;
  const std::vector<TLiveRecordingRect> rows = LiveRecordingRects(from);
  if (rows.empty()) return;
  // UpdateTimeMarker compares this with a later Now to see that a recording loop has gone back to
  // its start.
  LastRecordedNow = Now;
  const bool audio = WaveDev.AudioRecording.load();
  for (const TLiveRecordingRect& row : rows) {
    if (audio) {
      // Notes in the upper half, input levels in the lower half of the row.
      const int mid = row.Rect.top() + (row.Rect.height()) / 2;
      PossiblyDrawRecordedNotes(p, *this, row.Track, from, Now,
                                QRect(QPoint(row.Rect.left(), row.Rect.top()), QPoint(row.Rect.right(), mid - 1)));
      // The levels reach down to the bottom of Full, so they also cover the node band's half of a
      // tall row.
      PossiblyDrawRecordedVULevels(p, *this, row.Track, from, Now,
                                   QRect(QPoint(row.Rect.left(), mid), QPoint(row.Rect.right(), row.Full.bottom())));
    } else {
      PossiblyDrawRecordedNotes(p, *this, row.Track, from, Now, row.Rect);
      PossiblyDrawRecordedVULevels(p, *this, row.Track, from, Now, row.Rect);
    }
  }
}

}  // namespace vx
