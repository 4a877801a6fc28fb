#include "mainwindow/ui/main_form_trackmeters.h"

#include "audioengine/live_level_hooks.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form_notices.h"
#include "platform/messages.h"
#include "platform/mmtime.h"
#include "song/shared_globals.h"
#include "transport/record_modes.h"
#include "views/tracks/track_vu.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

TArrangerWindow* ShownTracksWindow() {
  TArrangerWindow* w = TArrangerWindow::Instance;
  return w && w->isVisible() ? w : nullptr;
}

// The position the recorded tables take: the window's Now while it exists.
// The song position now: the Tracks window's own marker lags behind it while
// its timer waits, and a stale mark time would clear the marks after it.
int32_t RecordNow() { return Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0; }

}  // namespace

void InstallTrackMeters() {
  TracksLiveLevelHooks.Shown = [] { return TrackVu.TracksLiveLevelsShown.load(std::memory_order_relaxed); };
  TracksLiveLevelHooks.SetPosition = &SetLiveLevelPosition;
  TracksLiveLevelHooks.AddAnAudioVULevel = &AddAnAudioVULevel;
}

void PostTracksVUDraw() {
  TArrangerWindow* w = ShownTracksWindow();
  TrackVu.TracksLiveLevelsShown.store(w != nullptr, std::memory_order_relaxed);
  if (w && TracksWindowHandle != NullWindow && timeGetTime() > TrackVu.NextVUDrawTime)
    PostMessage(TracksWindowHandle, WM_USER + 105, 0, 0);
}

void TracksRecordedInputLevel(int32_t level) {
  if (!Song.TrackVars) return;
  const int32_t rt = Song.TrackVars->RecordTrack;
  const bool audioTrack = rt >= 1 && rt <= 48 && (Song.TrackVars->TrackType[rt] == 2 || Song.TrackVars->TrackType[rt] == 3);
  // A take of audio and MIDI shows the input level on a MIDI record track too.
  if (!audioTrack && !TakeRecordsAudioAndMidi) return;
  StoreRecordedVULevel(level, RecordNow(), static_cast<int64_t>(timeGetTime()));
}

void TrackMetersNoticed(const TSongNotice& n) {
  if (n.Kind == kNoticeTrackLevel) {
    if (ShownTracksWindow() && Song.TimeVars) AddAMidiVULevel(n.A, n.B, Song.TimeVars->CurrentTick.load());
  } else if (n.Kind == kNoticeRecordedNote) {
    StoreRecordedMIDINote(n.A, RecordNow());
  }
}

}  // namespace vx
