// The video window from the main window: a loaded video (or a song's video
// of the same name) opens it; the transport starts, checks and pauses it in
// step with the song; its buttons reach the transport; Window > Show Video
// Window reopens the last file.
#include <QAction>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/base/audio_time.h"
#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/ui/file_dialogs.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/ui/window_arrangement.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/main_form_performance.h"
#include "platform/mmtime.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "transport/position_displays.h"
#include "transport/transport.h"
#include "views/performance/ui/media_form.h"
#include "views/performance/ui/video_settings_dialog.h"
#include "views/performance/video_sync.h"

namespace vx {

namespace {

// Keeps one video window in step with the song. A start notice or VideoTimerDuties leads to
// StartSyncedVideo, later timer calls lead to SyncVideoToSong, and a stop notice leads to
// PauseSyncedVideo. They share VideoSync, whose Started flag decides between a start and a drift
// check. Conversions pass through song milliseconds: VideoTimeNow turns the current tick into a
// video position in seconds, and TickAtSongMs leads back to a tick. InstallVideoWindow fills the
// hooks through which the window's buttons reach the transport.
std::string VideoCaption() { return MessageIdHeld(5901) ? PS(5901) : "Video Window"; }

bool ClockRuns() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// Gives 0 without TimeVars and for a negative tick, so the callers need no check of their own.
int32_t CurrentTick() { return Song.TimeVars ? std::max(0, Song.TimeVars->CurrentTick.load()) : 0; }

double SongMsAt(int32_t tick) { return TicksToMsFloat(tick); }

int32_t TickAtSongMs(double ms) {
  return static_cast<int32_t>(std::lround(MsToTicksFloat(false, std::max(0.0, ms))));
}

double VideoTimeNow() {
  return VideoTimeAt(SongMsAt(CurrentTick()), SongSettings.GetInt32(kSongVideoOffsetMs), VideoSync.StartMs);
}

void VideoNoticed(const TSongNotice& n);

// The window follows the song's start, stop and speed until it is destroyed.
TMediaForm2* VideoWindowMade() {
  // Only a newly made window is subscribed to the notices, so asking again does not add a second
  // subscription.
  if (TMediaForm2* w = TMediaForm2::Instance) return w;
  auto* w = new TMediaForm2(MainForm());
  FollowSongNotices(w, &VideoNoticed);
  return w;
}

// Moves the song to `tick` (stopped) and lets every window follow.
void PlaceSong(int32_t tick) {
  if (!Song.TimeVars) return;
  ChaseAllTracks(tick);
  Song.TimeVars->CurrentTick = tick;
  UpdatePositionDisplays(0, false);
  if (TMainForm* f = MainForm()) f->EditWindows.UpdateEventLocation();
}

void StartSyncedVideo() {
  TMediaForm2* w = TMediaForm2::Instance;
  TVideoStartState s;
  s.SyncOn = VideoSync.SyncOn;
  s.Started = VideoSync.Started;
  // w is used below without a null check of its own, so VideoMayStart must refuse a state whose
  // WindowExists is false.
  s.WindowExists = w != nullptr;
  s.SpeedFactor = Song.PlaySpeed;
  s.Recording = Song.Switches && Song.Switches->Recording.load();
  s.SyncMethod = MainOptions.GetByte(VideoOpt::VideoSyncMethod);
  if (!VideoMayStart(s)) return;
  // Must be set before VideoTimeNow is called below, which reads StartMs. A negative start tick
  // counts as 0.
  VideoSync.StartMs = static_cast<int32_t>(std::lround(SongMsAt(std::max(0, SongSettings.GetInt32(kSongVideoStartTick)))));
  if (!w->VideoLoaded()) return;
  TVideoPlayer& p = w->Player();
  // Rate and position are set while the player is paused, so that Play begins at the song's place
  // and speed.
  p.SetMute(true);
  p.Pause();
  p.SetRate(Song.PlaySpeed);
  p.SetPosition(VideoTimeNow());
  // From here on VideoTimerDuties checks the drift instead of trying to start.
  VideoSync.Started = true;
  p.Play();
  VideoSync.Running = true;
}

// The drift check: the video is moved to the song (or, with the song
// following the video, the song restarted at the video's place) once the two
// differ by the tolerance or more.
void SyncVideoToSong() {
  TMediaForm2* w = TMediaForm2::Instance;
  if (!w || !w->VideoLoaded()) return;
  const uint32_t now = timeGetTime();
  if (!DriftCheckDue(now, VideoSync.LastSyncTime, MainOptions.GetInt32(VideoOpt::VideoSyncIntervalSec))) return;
  TVideoPlayer& p = w->Player();
  const double expected = VideoTimeNow();
  // Both positions are in seconds. With the song at 12.50 and the video at 12.38 the difference is
  // 0.12; if that needs correcting, the label gets 120 milliseconds.
  const double actual = p.Position();
  const double diff = std::fabs(expected - actual);
  if (!DriftNeedsCorrection(expected, actual, MainOptions.GetInt32(VideoOpt::VideoDriftToleranceMs))) {
    // Zero is the value PauseSyncedVideo stores to reset the check, so a clock reading of exactly
    // 0 is kept as 1.
    VideoSync.LastSyncTime = now == 0 ? 1 : now;
    return;
  }
  if (MainOptions.GetByte(VideoOpt::VideoSyncMethod) == 1) {
    // PlaceSong works on a stopped song, hence stop, move, start. The place comes from the video's
    // actual position, not from the expected one.
    StopPlayback(true);
    PlaceSong(TickAtSongMs(SongMsAtVideoTime(actual, SongSettings.GetInt32(kSongVideoOffsetMs), VideoSync.StartMs)));
    StartPlayback();
  } else {
    p.SetPosition(expected);
  }
  // Stamped after the correction, so that a reset to 0 by PauseSyncedVideo during the stop above
  // would not remain.
  VideoSync.LastSyncTime = now == 0 ? 1 : now;
  w->SetDiffLabel(static_cast<int32_t>(std::lround(diff * 1000)));
}

void PauseSyncedVideo() {
  // Cleared even when sync is off or no video is loaded; the flags below change only when a video
  // was really paused.
  VideoSync.LastSyncTime = 0;
  TMediaForm2* w = TMediaForm2::Instance;
  if (!VideoSync.SyncOn || !w || !w->VideoLoaded()) return;
  w->Player().Pause();
  VideoSync.Started = false;
  VideoSync.Running = false;
}

// "<2" and the time bar with sync on: the song moves, and the video with it.
void MoveSongTo(double videoSeconds) {
  TMediaForm2* w = TMediaForm2::Instance;
  // Read before the stop, because it decides afterwards whether to restart the song or only show
  // the frame.
  const bool wasPlaying = ClockRuns();
  if (wasPlaying) StopPlayback(true);
  videoSeconds = std::max(0.0, videoSeconds);
  PlaceSong(TickAtSongMs(SongMsAtVideoTime(videoSeconds, SongSettings.GetInt32(kSongVideoOffsetMs), VideoSync.StartMs)));
  if (wasPlaying) StartPlayback();
  else if (w) w->ShowFrameAt(videoSeconds);
}

namespace {

// The video window is a window of its own, kept inside the main window's
// frame like the other windows that open beside the song.
void KeepInsideMainWindow(QWidget* w) {
  if (TMainForm* f = MainForm()) FitTopLevelWindow(w, f->frameGeometry());
}

}  // namespace

// Returns an empty string on success, otherwise the reason, which the user has already seen in an
// error box. An MP4 without a picture width only brings a message and still counts as opened.
std::string OpenVideoFile(const std::string& caption, const std::string& file) {
  if (!std::filesystem::exists(file)) {
    ShowErrorBox(PS(1), "");
    return PS(1);
  }
  TMediaForm2* w = VideoWindowMade();
  const std::string why = w->OpenMediaWindow(file, caption);
  if (!why.empty()) {
    ShowErrorBox(file + "\n\n" + why, VideoCaption());
    return why;
  }
  if (w->Player().Info().Width == 0 && NameEnding(file, 4) == ".MP4") ShowFlashMessage(7000, PS(5902));
  KeepInsideMainWindow(w);
  return {};
}

void OpenCompanionVideo(const std::string& songFile) {
  const std::filesystem::path song(songFile);
  // The first match wins: for song.mid, song.MP4 is tried before song.AVI. Both spellings matter
  // where file names are case-sensitive. No match is no error.
  for (const char* ext : {".MP4", ".AVI", ".WMV", ".MKV", ".mp4", ".avi", ".wmv", ".mkv"}) {
    std::filesystem::path v = song;
    v.replace_extension(ext);
    std::error_code ec;
    if (std::filesystem::is_regular_file(v, ec)) {
      OpenVideoFile(VideoCaption(), v.string());
      return;
    }
  }
}

void ShowVideoWindow() {
  TMediaForm2* w = VideoWindowMade();
  // The last file is opened only when no video is loaded and the file still exists; otherwise the
  // window just comes forward as it is.
  if (!w->VideoLoaded() && !VideoSync.LastMediaFile.empty() && std::filesystem::exists(VideoSync.LastMediaFile)) {
    OpenVideoFile(VideoCaption(), VideoSync.LastMediaFile);
    return;
  }
  if (w->isMinimized()) w->showNormal();
  w->show();
  KeepInsideMainWindow(w);
  w->raise();
  w->activateWindow();
}

}  // namespace

void VideoTimerDuties() {
  TMediaForm2* w = TMediaForm2::Instance;
  if (!w || !ClockRuns()) return;
  if (!VideoSync.Started) {
    // With a start tick of 1920, tick 1919 does nothing and 1920 tries to start. A refused start
    // leaves Started false, so the next call tries again.
    if (CurrentTick() >= SongSettings.GetInt32(kSongVideoStartTick)) StartSyncedVideo();
  } else {
    SyncVideoToSong();
  }
}

void CopyVideoBesideSong(const std::string& songFile) {
  TMediaForm2* w = TMediaForm2::Instance;
  if (!w || !w->VideoLoaded() || songFile.empty()) return;
  const std::filesystem::path video(w->Player().FileName());
  const std::string ext = NameEnding(video.string(), 4);
  if (ext != ".MP4" && ext != ".AVI" && ext != ".WMV" && ext != ".MKV") return;
  std::filesystem::path target(songFile);
  // The video keeps its own extension: clip.mp4 beside song.mid becomes song.mp4.
  target.replace_extension(video.extension());
  std::error_code ec;
  // A file already standing under the target name is never overwritten.
  if (std::filesystem::exists(target, ec) || std::filesystem::equivalent(target, video, ec)) return;
  w->Player().Pause();
  // Copied beside and renamed, so a failed copy leaves no half video.
  const std::filesystem::path temp = target.string() + ".part";
  std::filesystem::copy_file(video, temp, std::filesystem::copy_options::overwrite_existing, ec);
  // The copy keeps the video's date.
  if (!ec) {
    // A separate error code, so failing to set the date does not count as a failed copy.
    std::error_code dateError;
    const auto date = std::filesystem::last_write_time(video, dateError);
    if (!dateError) std::filesystem::last_write_time(temp, date, dateError);
  }
  if (!ec) std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    ShowFlashMessage(7000, target.string() + ": the video could not be copied beside the song.");
  }
}

void OpenVideoOfSong(const std::string& file) { OpenVideoFile(VideoCaption(), file); }

void OpenVideoBesideSong(const std::string& songFile) { OpenCompanionVideo(songFile); }

void CloseVideoWindowFile() {
  if (TMediaForm2* w = TMediaForm2::Instance) w->CloseVideo();
}

// The hooks capture nothing and look up the forms when called, so they can be installed before the
// video window exists.
void InstallVideoWindow() {
  TMediaForm2::THooks& h = TMediaForm2::Hooks;
  h.Play = [] {
    if (TMainForm* f = MainForm()) f->PlayButtonClick();
  };
  h.Stop = [] {
    if (ClockRuns()) StopPlayback(true);
  };
  h.Resync = [] {
    if (TMediaForm2* w = TMediaForm2::Instance) {
      // A running video is only moved; with the song stopped the matching frame has to be shown
      // explicitly.
      if (ClockRuns()) w->Player().SetPosition(VideoTimeNow());
      else w->ShowFrameAt(VideoTimeNow());
    }
  };
  // Going back 5 seconds from second 2 gives -3, which MoveSongTo raises to 0.
  h.GoBack = [](double seconds) { MoveSongTo(VideoTimeNow() - seconds); };
  h.PlayAtSpeed = [](int32_t percent) { PlayAtSpeed(percent); };
  h.Settings = [] {
    RunVideoSettingsDialog(TMediaForm2::Instance, MessageIdHeld(5899) ? PS(5899) : "Video Settings", kVideoHelpContext);
  };
  h.OpenWithAudio = [] {
    std::string name;
    OpenFileDialogEx("MP4", "Video Files (*.WMV;*.AVI;*.MP4;*.MKV)|*.WMV;*.AVI;*.MP4;*.MKV", "", name, MainForm());
    // A cancelled dialog leaves the name empty, and the song plays on; it is stopped only once a
    // file is chosen.
    if (name.empty()) return;
    if (ClockRuns()) StopPlayback(true);
    LoadAFile(name, true, false, false);
  };
  h.LoadFile = [](const std::string& file) {
    if (ClockRuns()) StopPlayback(true);
    LoadAFile(file, true, false, false);
  };
  h.TimeBarReleased = [](int32_t barPos) {
    TMediaForm2* w = TMediaForm2::Instance;
    if (!w) return;
    const double duration = w->Player().Duration();
    const bool wasPlaying = ClockRuns();
    if (wasPlaying) StopPlayback(true);
    // barPos is a percentage: 33 on a 95 second video places the song at 31.35 seconds of video,
    // while the stopped frame below is shown at the whole second, 31.
    PlaceSong(TickAtSongMs(SongMsAtVideoTime(barPos / 100.0 * duration, SongSettings.GetInt32(kSongVideoOffsetMs), VideoSync.StartMs)));
    if (wasPlaying) StartPlayback();
    else w->ShowFrameAt(std::trunc(barPos * duration / 100));
  };
  h.SpeedFactor = [] { return Song.PlaySpeed; };
  h.DebugMode = [] { return DebugMode; };
}

// Must run after TMainForm::BuildWindowCommands, which makes these items disabled. Run it once: a
// second call would connect each item again, and one click would then call ShowVideoWindow twice.
void BuildVideoMenu(TMainForm& form) {
  for (const char* name : {"ShowVideoWindow1", "VideoWindow1"}) {
    QAction* a = form.findChild<QAction*>(QString::fromLatin1(name));
    if (!a) continue;
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, &form, [] { ShowVideoWindow(); });
  }
}

namespace {

void VideoNoticed(const TSongNotice& n) {
  if (n.Kind == kNoticeVideoStarted) {
    StartSyncedVideo();
  } else if (n.Kind == kNoticeVideoStopped) {
    PauseSyncedVideo();
  } else if (n.Kind == kNoticeMediaRate) {
    TMediaForm2* w = TMediaForm2::Instance;
    // The rate matters only to a loaded video; StartSyncedVideo sets Song.PlaySpeed itself when it
    // starts one.
    if (!w || !w->VideoLoaded()) return;
    w->Player().SetRate(n.Value);
    w->ShowSpeed(n.Value);
  }
}

}  // namespace

}  // namespace vx
