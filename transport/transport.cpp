#include "transport/transport.h"
#include "transport/audio_chase.h"
#include "transport/record_modes.h"

#include "transport/endless_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/asio_queues.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/audio_playback.h"
#include "audioengine/format_codes.h"
#include "audioengine/preload_ring.h"
#include "audioengine/soft_synth_schedule.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/time_rounding.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "engine/vxseq32.h"
#include "platform/mmtime.h"
#include "plugins/plugin_host_install.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/settings_hooks.h"
#include "settings/song_settings.h"
#include "settings/sysex_librarian.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/play_position.h"
#include "song/song_notice.h"
#include "song/tempo_map.h"
#include "transport/engine_bar_changes.h"
#include "transport/position_displays.h"
#include "transport/recorded_takes.h"
#include "transport/transport_services.h"
#include "platform/static_init.h"

namespace vx {

TTransportServices TransportServices;

VX_CONSTINIT TRecordModesVars RecordModesVars;
// The take's record mode: true records audio with the MIDI whatever the
// record track is.
bool TakeRecordsAudioAndMidi = false;

uint32_t (*TransportClock)() = timeGetTime;

namespace {

// SongSettings offsets of the loop.
constexpr uint32_t kLoopStartTick = 6424;
constexpr uint32_t kLoopEndTick = 6428;
constexpr uint32_t kLoopCleared = 6432;
constexpr uint32_t kSongLoopMode = 6436;
constexpr uint32_t kVideoStartTick = 7816;
// MixerTable offsets.
constexpr uint32_t kMixerVolume = 0;
constexpr uint32_t kMixerExpression = 384;
constexpr uint32_t kMixerExpressionCompanion = 432;

uint32_t Now() { return TransportClock(); }

template <typename F, typename... A>
void Call(F f, A... a) {
  if (f) f(a...);
}

bool InternalSync() { return Song.Switches->SyncMode.load() <= 1; }

bool IsMidiTrack(int t) { return Song.TrackVars->TrackType[t] == 1; }
bool IsAudioTrack(int t) { return Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3; }

HWND RemotePartner() { return SettingsHooks.RemotePartnerWindow ? SettingsHooks.RemotePartnerWindow() : NullWindow; }
void PostTo(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  if (w != NullWindow) PostMessage(w, msg, wp, lp);
}

bool Preload() { return MainOptions.GetBool(MainOpt::AsioOption944); }

// The speed, pitch shift and loop as the audio playback reads them.
void HandRunToPlayback(const TSong& song) { AudioPlay.PlayRun = {song.PlaySpeed, song.PitchShiftCents, song.LoopMode}; }


// Holds the main thread for ms (the MIDI start keeps its phase to the ASIO cycle).
void SpinMs(double ms) {
  if (ms <= 0) return;
  const int64_t end = MicroTime() + static_cast<int64_t>(ms * 1000.0);
  while (MicroTime() < end) {
  }
}


uint8_t* Mixer() { return reinterpret_cast<uint8_t*>(&Song.MixerTable); }

// The channel a track plays on: its forced channel, else that of its first channel event.
int TrackChannel(int t) {
  if (Song.TrackVars->Channel[t] != 0) return Song.TrackVars->Channel[t];
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (e->EventType >= 0x80 && e->EventType <= 0xEF) return (e->EventType & 15) + 1;
  return 0;
}

void SendStartOfSongSysex() {
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (!IsMidiTrack(t) || Song.TrackVars->EventCount[t] == 0) continue;
    for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp == 0; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if (e->EventType == kSysexEventType) SendSysexEventData(e, t);
  }
}

// Input that reached the engine before recording stopped may still sit in
// its staging queue or in the ring: one idle tick (or the one running) moves
// it into the ring, and the ring is read here so the take is complete. The
// end of a count-in read here still takes its box away (a box not yet shown
// is not shown after the stop).
void FlushRecordedInput() {
  IdleTimerCallBack(0, 0, 2, 0, 0);
  WaitForEngineIdle();
  TNotification n;
  while (CircBuf->Read(n)) {
    if (n.NotifyType == kNotifyRecordedInput) AddRecordedInput(n.WParam, n.LParam);
    else if (n.NotifyType == kNotifyPosition) NotifySong(TSongChange::Position, kNoticePositionTick);
    else if (n.NotifyType == 2 && Song.TempoVars) NotifyTempoShown(Song.TempoVars->BPM);
    else if (n.NotifyType == kNotifyStatusBox && static_cast<uint8_t>(n.WParam) != 1)
      NotifySong(TSongChange::TransportState, kNoticeWaitMessage, 0, n.LParam);
  }
}

struct TBusyGuard {
  bool& flag;
  explicit TBusyGuard(bool& f) : flag(f) { flag = true; }
  ~TBusyGuard() { flag = false; }
};

}  // namespace

void ResetTransportState() {
  Song.BeginPlaybackBusy = Song.StopPlaybackBusy = Song.RestartForAudioBusy = Song.StartPlaybackBusy = false;
  Song.LastPlayStartTime = Song.LastStopTime = 0;
  PlayStartTick = Song.RewindTick = 0;
  Song.PlaySpeed = 1.0;
  Song.SpeedPitchSemitones = Song.SpeedPitchCents = 0;
  Song.PitchShiftCents = 0;
  WaveInVars.AudioTakePending = false;
  Song.LoopMode = Song.LoopRecording = false;
  Song.RecordStartTick = 0;
  Song.ClickTrackRecording = false;
  Song.RecordMidiOnly = false;
  Song.PunchSaveIn = Song.PunchSaveOut = 0;
  Song.LoopButtonOn = false;
  Song.LoopFromTransportBar = false;
  Song.MoveTakeToMatchingTrackOption = true;
  HandRunToPlayback(Song);
  ResetTakeState();
}

bool IsPlaying() { return Song.Switches && Song.Switches->ClockRunning.load(); }

void AssignAllTrackPointers(TSong& song) {
  for (int t = 1; t <= kSongTrackCount; ++t) {
    EvPntr first = song.TrackVars->EventCount[t] > 0 ? song.TrackEventHeads[t] : nullptr;
    EvPntr last = first ? song.TrackEventTails[t] : nullptr;
    EvPntr cursor = first ? (song.TrackEventCursors[t] ? song.TrackEventCursors[t] : first) : nullptr;
    AssignTrackPointer(cursor, first, last, t);
  }
}

int32_t CountInLengthMs() {
  std::lock_guard<std::mutex> lock(TempoLock);
  const int32_t tick = Song.TimeVars->CurrentTick.load();
  ChaseMeterToTickPrivate(tick);
  const int64_t ticks = static_cast<int64_t>(PrivateMeterVars.Numerator) * PrivateMeterVars.TicksperBeat * CountInBars();
  TTempoChaseHint hint;
  const TempoRec* seg = FindTempoAtTick(tick, hint);
  const double bpm = seg && seg->Tempo > 0 ? seg->Tempo : 120.0;
  const double ppq = Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  return static_cast<int32_t>(RoundHalfEven(ticks * 60000.0 / (bpm * ppq)));
}

int32_t CountInLengthFrames() {
  const double rate = DriverRate();
  return static_cast<int32_t>(RoundHalfEven(CountInLengthMs() * rate / 1000.0));
}

namespace {

// The loop of a start: the loop button's From..Thru, else the song's own
// loop; only with internal sync and a range that is not empty. Sets LoopMode,
// stores the range in the song settings and hands it to the engine; answers
// the loop start (0 without a loop).
//
// Under MIDI clock or time code sync the engine sets the position from each
// clock or quarter frame received, so a jump back to the loop's start would
// be undone at the next one and every pass would send the loop's events in
// one burst; the run follows the master instead. An empty range would jump
// back on every timer tick. The Loop switch's range is still kept with the
// song.
int32_t ChooseLoopRange(TSong& song) {
  int32_t loopStart = 0, loopEnd = 0;
  if (song.LoopButtonOn) {
    // The loop type: chosen bars, the whole song, the song section, the highlighted region.
    EndlessLoopRange(MainOptions.GetByte(MainOpt::LoopType), loopStart, loopEnd);
  } else if (SongSettings.GetByte(kSongLoopMode) != 0) {
    loopStart = SongSettings.GetInt32(kLoopStartTick);
    loopEnd = SongSettings.GetInt32(kLoopEndTick);
  }
  song.LoopMode = loopEnd > loopStart && InternalSync() && (song.LoopButtonOn || SongSettings.GetByte(kSongLoopMode) != 0);
  // The coming run's speed and pitch choose its block size, not the last run's.
  HandRunToPlayback(song);
  if (song.LoopMode) {
    // A loop spans at least four audio buffers, so that the audio splices
    // one loop end per block; a position past the new end starts at the
    // loop's start.
    const int32_t longer = LengthenShortLoop(loopStart, loopEnd);
    if (longer > loopEnd) {
      loopEnd = longer;
      if (song.TimeVars->CurrentTick.load() > loopEnd) song.TimeVars->CurrentTick.store(loopStart);
    }
  }
  if (song.LoopMode || song.LoopButtonOn) {
    SongSettings.SetInt32(kLoopStartTick, loopStart);
    SongSettings.SetInt32(kLoopEndTick, loopEnd);
  }
  SetLoopPoints(song.LoopMode, song.LoopMode ? loopStart : 0, song.LoopMode ? loopEnd : 0);
  return song.LoopMode ? loopStart : 0;
}

}  // namespace

void StartPlayback(TSong& song) {
  if (song.StartPlaybackBusy || song.BeginPlaybackBusy) return;
  TBusyGuard guard(song.StartPlaybackBusy);
  if (DriverIsAsio()) {
    const uint32_t since = Now() - song.LastStopTime;
    if (since < 1000) WaitDispatchingMessages(1000 - since);
  }
  ChooseLoopRange(song);
  // Past the song's end (its audio counts too: a position inside the audio
  // after the last MIDI event plays from there) the song starts from 0, with
  // a loop as without one: the run reaches the loop from the song's start.
  if (song.TimeVars->CurrentTick.load() > std::max(song.TimeVars->EndTick, song.TimeVars->AudioEndTick))
    song.TimeVars->CurrentTick.store(0);
  NotifySong(TSongChange::TransportState, kNoticePlayButton, 1);
  song.Switches->Recording.store(false);
  song.Switches->MetronomeOn.store(MetroRec && MetroRec->OnPlay);
  song.RecordStartTick = song.TimeVars->CurrentTick.load();
  Takes.ScratchEventCount = 0;
  BeginPlayback(song);
  if (song.LoopMode) UpdateTitleAndPunchState();
}

namespace {

// Where a punch-in take with a pre-roll of bars and beats starts: that many
// bars before the punch-in's bar (the next bar when the punch-in lies nearer
// its start), then that many beats earlier, never after the punch-in or before 0.
int32_t PreRollStartTick(int32_t punchInTick, int32_t bars, int32_t beats) {
  const int32_t punchIn = std::max(punchInTick, 0);
  int32_t bar = TickToMeasure(punchIn);
  // A punch-in nearer the next bar's start counts from that bar.
  if (MeasureToTick(bar + 1) - punchIn < punchIn - MeasureToTick(bar)) ++bar;
  int32_t position = MeasureToTick(std::max(bar - bars, 1));
  position = std::max(position - TicksPerBeatAtTick(position) * beats, 0);
  return std::max(std::min(position, punchIn), 0);
}

// A stereo input recorded onto a mono audio track puts its right channel on
// the next track: that track becomes a mono audio track as the take starts,
// so the windows show the pair while it records.
void PrepareStereoPairTake(TSong& song, bool mixerMovesOnly) {
  const int t = song.TrackVars->RecordTrack;
  if (mixerMovesOnly || Ini.StereoRecording == 0 || t < 1 || t >= kSongTrackCount || song.TrackVars->TrackType[t] != 2)
    return;
  const int next = t + 1;
  const uint8_t old = song.TrackVars->TrackType[next];
  if (old == 2 || !IsEmptyOrMonoAudioTrack(next)) return;
  song.TrackVars->TrackType[next] = 2;
  SetTrackRegenerationMark(next, true);
  AdjustTrackForTypeChange(next, old, 2);
  PostTo(TrackSheetHandle, WM_USER + 1, 0, 0);
  PostTo(BarsWindowHandle, WM_USER + 1, 0, 0);
  PostTo(TracksWindowHandle, WM_USER + 1, 0, 0);
}

}  // namespace

void StartRecording(TSong& song) {
  if (song.StartPlaybackBusy || song.BeginPlaybackBusy || song.Switches->ClockRunning.load()) return;
  TBusyGuard guard(song.StartPlaybackBusy);
  const bool mixerMovesOnly = SongSettings.GetByte(kRecordOnlyMixerMoves) != 0;
  // No MIDI input: the take still records (audio, the keyboards), with a warning.
  const int32_t current = song.TrackVars->CurrentTrack;
  if (PortVars && PortVars->InPortCount == 0 && current >= 1 && current <= kSongTrackCount && IsMidiTrack(current) &&
      !mixerMovesOnly)
    ShowFlashMessage(4000, PS(64));
  song.Switches->Recording.store(true);
  song.TrackVars->RecordTrack = song.TrackVars->CurrentTrack >= 1 ? song.TrackVars->CurrentTrack : 1;
  song.Switches->MetronomeOn.store(MetroRec && MetroRec->OnRecord);
  song.ClickTrackRecording = RecordModesVars.RecordClickTrackMode;
  RecordModesVars.RecordClickTrackMode = false;
  if (song.ClickTrackRecording) song.Switches->MetronomeOn.store(false);
  TakeRecordsAudioAndMidi =
      RecordModesVars.RecordModeOverride ? RecordModesVars.OverrideRecordMode == 1 : MainOptions.GetBool(MainOpt::AlwaysRecordAudio);
  RecordModesVars.RecordModeOverride = false;
  Takes.MoveTakeToMatchingTrack = song.MoveTakeToMatchingTrackOption;
  Call(TransportServices.EndJukeboxMode);
  // Loop recording and punch-in exclude each other: the loop wins.
  if (song.LoopButtonOn && InternalSync() && song.Switches->PunchOn.load()) {
    ShowFlashMessage(7000, PS(4039));
    song.Switches->PunchOn.store(false);
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 311, 1, 0);
  }
  // A take loops only with the Loop switch on and the program's own clock; a
  // window's loop in force does not carry over into a take.
  int32_t loopStart = 0;
  if (song.LoopButtonOn && InternalSync()) {
    loopStart = ChooseLoopRange(song);
  } else {
    song.LoopMode = false;
    HandRunToPlayback(song);
    SetLoopPoints(false, 0, 0);
  }
  song.LoopRecording = song.LoopMode;
  if (song.Switches->PunchOn.load() && MainOptions.GetByte(MainOpt::PunchFromFromThru) == 1) {
    song.PunchSaveIn = song.TimeVars->PunchIn;
    song.PunchSaveOut = song.TimeVars->PunchOut;
    song.TimeVars->PunchIn = FromValue;
    song.TimeVars->PunchOut = ThruValue;
  }
  // A loop take starts at the loop's start, and the main window shows that
  // position before the run begins.
  if (song.LoopMode) {
    ChaseAllTracks(loopStart);
    song.TimeVars->CurrentTick.store(loopStart);
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 4, 0, 0);
    DispatchPostedMessages();
  }
  // A punch-in take starts its pre-roll before the punch-in point.
  const int32_t preBars = MainOptions.GetByte(MainOpt::PreRollBars), preBeats = MainOptions.GetByte(MainOpt::PreRollBeats);
  if (song.Switches->PunchOn.load() && (preBars > 0 || preBeats > 0)) {
    const int32_t start = PreRollStartTick(song.TimeVars->PunchIn, preBars, preBeats);
    ChaseAllTracks(start);
    song.TimeVars->CurrentTick.store(start);
  }
  song.RecordStartTick = song.TimeVars->CurrentTick.load();
  PrepareStereoPairTake(song, mixerMovesOnly);
  FreeScratchTake();
  NoteTakeStartMixer();
  NotifySong(TSongChange::TransportState, kNoticeRecordButton, 1);
  BeginPlayback(song);
  if (song.LoopMode) UpdateMainTitle();
}

namespace {

// What a start decided about audio and sync, for its later phases.
struct TStartPlan {
  bool asio = false;
  bool internal = false;
  bool inputWanted = false;
  // With the driver's audio playing, the MIDI waits for the audio to come
  // out of the driver's two buffers: as a start delay, or as the lead by
  // which a count-in's wait ends early.
  int32_t startDelayMs = 0;
  int32_t countInLeadMs = 0;
};

// Mixer expression, start and rewind positions.
void PrepareStartPosition(TSong& song) {
  if (uint8_t* mixer = Mixer()) {
    for (int t = 1; t <= kSongTrackCount; ++t)
      if (IsMidiTrack(t) && mixer[kMixerExpression + t - 1] == 0) {
        mixer[kMixerExpression + t - 1] = 127;
        mixer[kMixerExpressionCompanion + t - 1] = 127;
      }
  }
  song.LastPlayStartTime = Now();
  song.TimeVars->Looped.store(false);
  SongSettings.SetInt32(kLoopCleared, 0);
  WaveInVars.AudioTakePending = false;

  if (song.LoopMode && song.TimeVars->CurrentTick.load() < SongSettings.GetInt32(kLoopStartTick))
    song.TimeVars->CurrentTick.store(SongSettings.GetInt32(kLoopStartTick));
  PlayStartTick = song.RewindTick = song.TimeVars->CurrentTick.load();

  ShutOffSustainedNotes(true);
  NotifySong(TSongChange::TransportState, kNoticeGuitarCleared);
  NotifySong(TSongChange::TransportState, kNoticeMenuEnable, 1);
}

// The tracks, bar changes, meter and tempo maps to the engine; patches cached.
void HandSongToEngine(TSong& song) {
  AssignAllTrackPointers(song);
  AssignBarChangesToEngine();
  AssignMeter(MeterCursor ? MeterCursor : MeterHead, MeterHead, MeterTail);
  AssignTempo(TempoCursor ? TempoCursor : TempoHead, TempoHead, TempoTail);

  if (Ini.CachePatches) {
    SetWaitCursor(true);
    CacheThePatches(true);
    SetWaitCursor(false);
  }
}

// Wave-in and the ASIO driver for this start, speed and pitch, the audio
// tracks' playback; false when the preload buffers cannot be had.
bool PrepareAudioForStart(TSong& song, TStartPlan& plan) {
  const int rt = song.TrackVars->RecordTrack;
  const bool recording = song.Switches->Recording.load();
  plan.inputWanted = recording && !song.RecordMidiOnly && !song.ClickTrackRecording &&
                     ((rt >= 1 && rt <= kSongTrackCount && IsAudioTrack(rt)) || TakeRecordsAudioAndMidi);
  if (plan.inputWanted || WaveInDevicesOpen()) StopWaveIn();

  if (plan.asio && AsioDrv.AsioRunning.load() && (!Preload() || (recording && song.PlaySpeed != 1.0) || AudioLatencyMs > 0))
    StopAsioWithTakes();

  if (recording && (song.PlaySpeed != 1.0 || song.PitchShiftCents != 0)) {
    song.SpeedPitchCents = song.SpeedPitchSemitones = 0;
    song.PlaySpeed = 1.0;
    song.PitchShiftCents = 0;
    NotifySong(TSongChange::TransportState, kNoticeSpeedMenu, 100);
  }
  song.TimeVars->SpeedFactor = song.PlaySpeed;
  HandRunToPlayback(song);
  if (plan.inputWanted) StartWaveIn(0);

  if (plan.internal) {
    // An audio recording runs its input alone: the tracks are only chased.
    PreloadVars.PreloadAllocationFailed = false;
    if (plan.inputWanted) ChaseAllTracks(song.TimeVars->CurrentTick.load());
    else if (StartAudioPlayback(false, song)) SetAudioPlayingFlag(*song.TrackVars, true);
    // Without its preload rings the song would play its MIDI alone: no start.
    if (PreloadVars.PreloadAllocationFailed) return false;
    if (WaveDev.WaveFilePlayMode && WaveDev.AudioOutputActive.load()) SetAudioPlayingFlag(*song.TrackVars, true);
    if (AudioPlayingFlag(*song.TrackVars) && plan.asio) {
      const int32_t twoBuffers = 2 * AsioBufferMs();
      if (recording && song.Switches->MetronomeOn.load()) plan.countInLeadMs = twoBuffers;
      else plan.startDelayMs = twoBuffers;
    }
  }
  return true;
}

// MTC rate and engine switches, start-of-song sysex and chased expression.
void PrepareOutputsForStart(TSong& song, const TStartPlan& plan) {
  SMPTERec->MTCFrameRate = SMPTERec->FrameRate;
  SetThisVariable(1, Ini.SendMTC);
  SetThisVariable(2, !plan.asio ? 0 : (AsioAlwaysOn() ? 2 : 1));

  SendStartOfSongSysex();

  if (song.Switches->ChaseControllers.load()) {
    if (uint8_t* mixer = Mixer()) {
      for (int t = 1; t <= kSongTrackCount; ++t) {
        const uint8_t port = song.TrackVars->Port[t];
        const int ch = TrackChannel(t);
        if (!IsMidiTrack(t) || song.TrackVars->EventCount[t] == 0 || port < 1 || port > 16 || ch == 0) continue;
        SendOut(port, static_cast<uint8_t>(0xB0 + ch - 1), 11, mixer[kMixerExpression + t - 1], 2);
      }
    }
  }
}

// The gain-node envelopes of this run, for the engine and for the audio mix:
// built before the audio side mixes its first blocks.
void AssignGainNodesForStart() {
  if (TransportServices.AssignGainNodes) TransportServices.AssignGainNodes();
  else AssignGainNodeArray(nullptr, nullptr, MainOptions.GetBool(MainOpt::GainNodeOption), 102);
}

// With an always-on driver and buffers longer than 45 ms, the engine's clock
// starts at the same place in the driver's cycle every run: the song's audio
// then sounds from the next switch, a fixed few ms after the MIDI starts (or,
// with a count-in, after the count-in ends). Busy-waits up to three times.
void AlignStartToDriverCycle(TSong& song, const TStartPlan& plan) {
  if (!plan.asio || !Preload() || AudioLatencyMs > 0 || !AsioDrv.AsioRunning.load()) return;
  const int32_t b = AsioBufferMs();
  if (b <= 45 || AsioBufs.AsioBufferFrames <= 0) return;
  const bool countIn = song.Switches->MetronomeOn.load() &&
                       (song.Switches->Recording.load() || (song.Switches->SongPlaying.load() && song.Switches->AllowCountIn.load()));
  // d: ms from now to the moment the clock should start relative to the
  // switch; the window [low, high] around the aim counts as aligned.
  int32_t aim = b, low = 15, high = 35, lead = 25;
  if (countIn) {
    aim = b - (CountInLengthMs() - CountInLengthFrames() / AsioBufs.AsioBufferFrames * b);
    low = 39, high = 55, lead = 49;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int32_t e = MsSinceAsioBufferSwitch();
    const int32_t d = !countIn ? b - e : (e <= aim ? aim - e : b - e + aim);
    if (d >= low && d <= high) return;
    SpinMs(d > high ? d - lead : std::max(0, d + b - lead));
  }
}

// Starts the engine and then the audio devices, after a count-in when there
// is one.
void StartEngineAndAudio(TSong& song, const TStartPlan& plan) {
  if (!BeginPlay(CountInBars(), plan.startDelayMs / 2)) {
    ShowErrorBox(PS(750), SettingsBoxCaption);
    song.BeginPlaybackBusy = false;
    StopPlayback(false, song);
    song.BeginPlaybackBusy = true;
  } else {
    PostTo(RemotePartner(), WM_USER + 8, 0,
           song.Switches->Recording.load() ? 2 : (song.Switches->SongPlaying.load() ? 1 : 0));
    if (song.LoopButtonOn && plan.internal) UpdateMainTitle();
    const auto afterStart = [&] {
      if (AudioLatencyMs > 0) SpinMs(AudioLatencyMs);
      if (song.Switches->ClockRunning.load() && plan.internal) {
        if (plan.inputWanted) StartAudioInput(false);
        else RestartAudioOutput();
      }
    };
    if (InCountDown()) {
      const int32_t lead = static_cast<int32_t>(RoundHalfEven(plan.countInLeadMs / 2.0));
      while (InCountDown() && song.Switches->ClockRunning.load() && MSBeforeCountDownEnds() > lead) {
        ProcessAllMessagesNoYield();
        SpinMs(1);
      }
      afterStart();
    } else if (plan.internal) {
      afterStart();
      if (song.TimeVars->CurrentTick.load() > SongSettings.GetInt32(kVideoStartTick))
        NotifySong(TSongChange::TransportState, kNoticeVideoStarted);
    }
    if (TransportServices.NotationRedrawsForPlayback && TransportServices.NotationRedrawsForPlayback())
      NotifySong(TSongChange::TransportState, kNoticeStaffMsg, 1, 0, 0);
  }
}

}  // namespace

namespace {

// The DMA size and offset of the device format's slot (the audio settings'
// "DMA Size:" and "DMA Offset:", or the sound-card analysis) give the
// latencies the MIDI clock allows for when it follows the block devices.
void SetDeviceLatencies() {
  WaveDev.DMAFormatSlot = std::clamp(DeviceFormatCode(), 1, 18);
  const TConfigSlot& slot = ConfigVars.ConfigSlots18[static_cast<size_t>(WaveDev.DMAFormatSlot - 1)];
  const double msPerByte = 1000.0 / static_cast<double>(std::max<int64_t>(AudioBytesPerSecond(), 1));
  WaveDev.DMABufferMs = static_cast<int32_t>(std::lround(slot.DmaSize * msPerByte));
  WaveDev.DMAInputLatencyMs = static_cast<int32_t>(std::lround(1.5 * slot.DmaSize * msPerByte));
  WaveDev.DMAOutputLatencyMs = 2 * WaveDev.DMABufferMs;
  if (slot.DmaOffset != 0) {
    const int32_t offsetMs = static_cast<int32_t>(std::lround(slot.DmaOffset * msPerByte));
    WaveDev.DMAInputLatencyMs += offsetMs;
    WaveDev.DMAOutputLatencyMs += offsetMs;
  }
}

}  // namespace

void BeginPlayback(TSong& song) {
  if (song.BeginPlaybackBusy) return;
  song.BeginPlaybackBusy = true;
  TStartPlan plan;
  plan.asio = DriverIsAsio();
  plan.internal = InternalSync();
  PrepareStartPosition(song);
  HandSongToEngine(song);
  AssignGainNodesForStart();
  if (!PrepareAudioForStart(song, plan)) {
    song.BeginPlaybackBusy = false;
    return;
  }
  PrepareOutputsForStart(song, plan);
  SetDeviceLatencies();
  AlignStartToDriverCycle(song, plan);
  StartEngineAndAudio(song, plan);

  // With the advanced sync option the engine samples port 1's device
  // positions with its own timestamps, which the MIDI's following of the
  // audio then uses.
  if (Ini.AdvancedMidiAudioSync != 0)
    ::PassAudioPortHandles(WaveInVars.WaveInHandles[0].load(), WaveDev.WaveOutHandles[0].load());
  else
    ::PassAudioPortHandles(0, 0);

  song.BeginPlaybackBusy = false;
  song.LastPlayStartTime = Now();
  NotifySong(TSongChange::TransportState, kNoticeSpeedAndPitch);
}

namespace {

// A window's song loop ends with the playback, and so does a loop switched on
// from the transport bar; the Loop switch set otherwise stays on.
void ClearLoopsAtStop(TSong& song) {
  if (SongSettings.GetByte(kSongLoopMode) != 0) {
    SongSettings.SetByte(kSongLoopMode, 0);
    song.LoopMode = false;
    SetLoopPoints(false, 0, 0);
    NotifySong(TSongChange::TransportState, kNoticeStaffMsg, 1, 1, 0);
    NotifySong(TSongChange::TransportState, kNoticeLeadSheetMsg, 1, 1, 0);
  }
  if (song.LoopButtonOn && song.LoopFromTransportBar) {
    song.LoopButtonOn = false;
    song.LoopFromTransportBar = false;
    song.LoopMode = false;
    SetLoopPoints(false, 0, 0);
    NotifySong(TSongChange::TransportState, kNoticeLoopButtonReset);
  }
  HandRunToPlayback(song);
}

// Wave-in or the ASIO driver stops (the preload ends) with the playback.
void StopAudioDevicesAtStop(bool asio) {
  const bool inputActive = AsioInputActive();
  if (!asio) {
    if (inputActive || WaveInDevicesOpen()) StopWaveIn();
  } else {
    // The last recorded audio is still in the driver: three more buffers
    // bring it in before the input stops (a driver that stops calling back
    // is waited for no longer than those buffers and half a second).
    if (inputActive && AsioDrv.AsioRunning.load() && AsioBufferMs() > 45) {
      const int32_t from = AsioBufs.AsioSwitchCount.load();
      const int64_t giveUp = MicroTime() + (3LL * AsioBufferMs() + 500) * 1000;
      while (AsioBufs.AsioSwitchCount.load() - from < 3 && AsioDrv.AsioRunning.load() && MicroTime() < giveUp) {
      }
    }
    if (inputActive) FeedVUFromAsio();
    if (Preload()) {
      // The driver's recording ends with the preload.
      EndPreloadPlayback();
      CloseAsioTakeFiles();
    } else if (AsioDrv.AsioRunning.load()) {
      StopAsioWithTakes();
    }
  }
}

// Controllers back to rest and the MIDI clock stopped, as the options say;
// the staff and lead-sheet windows leave their playback layout.
void QuietenOutputsAtStop(TSong& song) {
  if (Ini.ZeroContinuousControllers) {
    SendControllerChanges(1, 0);
    SendControllerChanges(64, 0);
    SendControllerChanges(128, 0);
    if (AnySoftSynthLoaded() &&
        !song.Switches->RouteToSoftSynth.load()) {
      SendControllerToSoftSynths(1, 0);
      SendControllerToSoftSynths(64, 0);
      SendControllerToSoftSynths(128, 0);
    }
  }
  if (song.Switches->SendClock.load()) SendOutAllPorts(0xFC);
  if (InternalSync() &&
      !(TransportServices.NotationKeepsLayoutAtStop && TransportServices.NotationKeepsLayoutAtStop())) {
    NotifySong(TSongChange::TransportState, kNoticeStaffMsg, 1, 0, 0);
    NotifySong(TSongChange::TransportState, kNoticeLeadSheetMsg, 1, 0, 0);
  }
}

// Menus, buttons and the windows that follow playback; input monitoring
// comes back when a meter or the monitor wants it.
void RefreshWindowsAtStop(bool wasRecording, bool asio) {
  NotifySong(TSongChange::TransportState, kNoticeMenuEnable, 0);
  NotifySong(TSongChange::TransportState, kNoticePlayButton, 0);
  NotifySong(TSongChange::TransportState, kNoticeRecordButton, 0);
  Call(SettingsHooks.ClearPianoNotes);
  NotifySong(TSongChange::TransportState, kNoticeGuitarCleared);
  if (wasRecording) PostTo(TracksWindowHandle, WM_USER + 1, 0, 0);
  NotifySong(TSongChange::TransportState, kNoticeStaffMsg, 0, 0, 0);
  NotifySong(TSongChange::TransportState, kNoticeLevelMetersReset);

  const bool floating = TransportServices.FloatingMeterOpen && TransportServices.FloatingMeterOpen();
  if ((floating || WaveInMonitorWanted()) && WaveInDeviceExists()) {
    StartWaveIn(1);
    StartAudioInput(true);
  } else if (asio && floating && !WaveInMonitorWanted() && !Preload() && AsioDrv.AsioDriver && !AsioDrv.AsioRunning.load()) {
    // The floating meter reads the driver's input: the driver streams on.
    StartAsioDriver();
  }
}

}  // namespace

void StopPlayback(bool keepTake, TSong& song) {
  if (song.StopPlaybackBusy) return;
  TBusyGuard guard(song.StopPlaybackBusy);
  const bool asio = DriverIsAsio();
  if (asio) {
    const uint32_t since = Now() - song.LastPlayStartTime;
    if (since < 250) WaitDispatchingMessages(250 - since);
  }
  song.LastStopTime = Now();
  SetWaitCursor(false);

  const bool wasRunning = song.Switches->ClockRunning.load();
  const bool wasRecording = song.Switches->Recording.load();
  const bool wasPlaying = song.Switches->SongPlaying.load();
  song.Switches->SongPlaying.store(false);

  StopClock();
  NotifySong(TSongChange::TransportState, kNoticeVideoStopped);
  PostTo(RemotePartner(), WM_USER + 8, 0, 0);
  if (MainOptions.GetBool(MainOpt::BigClockOpen)) NotifySong(TSongChange::TransportState, kNoticeBigClock);

  if (uint8_t* mixer = Mixer(); mixer && TransportServices.VolumeNodeLevelAt) {
    for (int t = 1; t <= kSongTrackCount; ++t) {
      const int32_t level = TransportServices.VolumeNodeLevelAt(t, song.TimeVars->CurrentTick.load());
      mixer[kMixerVolume + t - 1] = static_cast<uint8_t>(std::clamp(level, 0, 127));
    }
  }

  if (!wasRecording) PostTo(TracksWindowHandle, WM_USER + 1, 0, 0);
  PostTo(MixerHandle, WM_USER + 1, 0, 0);
  if (song.LoopMode) UpdateMainTitle();

  ClearLoopsAtStop(song);

  StopAudioDevicesAtStop(asio);
  const int rt = song.TrackVars->RecordTrack;
  const bool recordTrackAudio = rt >= 1 && rt <= kSongTrackCount && IsAudioTrack(rt);
  if (!(wasRecording && recordTrackAudio)) StopAudioPlayback();

  // A stop while already stopped (an edit making sure nothing plays) leaves the position alone.
  if (InternalSync() && (wasRunning || wasRecording)) {
    // The switch turns auto-rewind on; the options' mode says after what.
    const uint8_t mode = Ini.AutoRewind != 0 ? MainOptions.GetByte(MainOpt::AutoRewindMode) : 0;
    if (wasRecording && (mode == 1 || mode == 3)) song.TimeVars->CurrentTick.store(song.RecordStartTick);
    const bool jukebox = SettingsHooks.JukeboxMode && SettingsHooks.JukeboxMode();
    if ((wasPlaying || !wasRecording) && (mode == 2 || mode == 3) && !jukebox)
      song.TimeVars->CurrentTick.store(song.RewindTick);
  }

  song.LastStopTime = Now();
  PostTo(MainWindowHandle, WM_USER + 4, 0, 0);
  if (!StartIdleClock()) ShowErrorBox(PS(749), SettingsBoxCaption);
  song.Switches->Recording.store(false);
  if (wasRecording) FlushRecordedInput();
  SendNoteOffs(true);
  QuietenOutputsAtStop(song);
  if (WaveInVars.AudioTakePending && rt >= 1 && rt <= kSongTrackCount && IsMidiTrack(rt) && !Takes.MoveTakeToMatchingTrack)
    DiscardAudioTakeFiles();
  if (wasRecording && TakeHasMaterial()) {
    if (song.LoopRecording) FinishLoopedTakes();
    else FinishRecordedTakes(keepTake);
  } else if (wasRecording) {
    FreeScratchTake();
  }
  song.ClickTrackRecording = false;
  song.RecordMidiOnly = false;
  song.LoopRecording = false;

  RefreshWindowsAtStop(wasRecording, asio);

  NotifySong(TSongChange::Position, kNoticeChordLocation);
  if (wasRecording && song.Switches->PunchOn.load() && MainOptions.GetByte(MainOpt::PunchFromFromThru) == 1) {
    song.TimeVars->PunchIn = song.PunchSaveIn;
    song.TimeVars->PunchOut = song.PunchSaveOut;
  }
}

void RestartPlaybackForAudio(int32_t track, TSong& song) {
  if (song.RestartForAudioBusy || !AudioPlayingFlag(*song.TrackVars) || MainOptions.GetWord(MainOpt::AudioOutputBufferMs) <= 250)
    return;
  TBusyGuard guard(song.RestartForAudioBusy);
  const bool trackFits = track == -1 || (track >= 1 && track <= kSongTrackCount && IsAudioTrack(track));
  if (Ini.QuickVolumeChange && trackFits && song.Switches->ClockRunning.load() && InternalSync() && !song.Switches->Recording.load()) {
    const uint8_t songLoop = SongSettings.GetByte(kSongLoopMode);
    const bool loop = song.LoopMode;
    const uint8_t rewind = Ini.AutoRewind;
    Ini.AutoRewind = 0;
    // The restart is no stop for the user: a transport-bar loop goes on.
    const bool loopFromBar = song.LoopFromTransportBar;
    song.LoopFromTransportBar = false;
    StopPlayback(true, song);
    song.LoopFromTransportBar = loopFromBar;
    SongSettings.SetByte(kSongLoopMode, songLoop);
    song.LoopMode = loop;
    HandRunToPlayback(song);
    const int32_t keepRewind = song.RewindTick;
    StartPlayback(song);
    song.RewindTick = keepRewind;
    Ini.AutoRewind = rewind;
  }
}

void ChaseAudioTime(int32_t what, int32_t tick, TSong& song) {
  if (InternalSync() || !song.TrackVars) return;
  const bool inputStopped = !WaveDev.AudioRecording.load();
  const bool outputStarted = WaveDev.AudioOutputActive.load();
  if (what == 0) {
    // A wave-out device follows the clock by itself.
    for (const auto& h : WaveDev.WaveOutHandles)
      if (h.load() != 0) return;
    ChaseAllTracks(tick);
    PlayStartTick = tick;
    if ((inputStopped || outputStarted) && StartAudioPlayback(!inputStopped, song)) SetAudioPlayingFlag(*song.TrackVars, true);
  } else if (what == 1) {
    if (!inputStopped) StartAudioInput(false);
    if (inputStopped || outputStarted) RestartAudioOutput();
  }
}

bool CanFollowAudio() { return Ini.QuickVolumeChange && InternalSync() && !Song.Switches->Recording.load(); }

void SpeedPitchCorrection(int32_t percent, int16_t& semitones, int16_t& cents) {
  if (percent <= 0) {
    semitones = cents = 0;
    return;
  }
  const int32_t c = static_cast<int32_t>(std::trunc(1200.0 * std::log2(100.0 / percent)));
  semitones = static_cast<int16_t>(-(c / 100));
  cents = static_cast<int16_t>(-(c - 100 * (c / 100)));
}

namespace {

// A change the always-on driver must not stream through: the driver stops
// first and streams again at once after it, also for a song without audio
// (soft synths and monitoring go on through it).
template <typename Change>
void WithAlwaysOnDriverRestarted(Change change) {
  const bool alwaysOn = AsioAlwaysOn();
  if (alwaysOn) StopAsioWithTakes();
  change();
  if (alwaysOn && AsioDrv.AsioDriver && !AsioDrv.AsioRunning.load()) StartAsioDriver();
}

}  // namespace

void PlayAtSpeed(int32_t percent) {
  if (Song.Switches->Recording.load() || percent <= 0) return;
  if (percent / 100.0 == Song.PlaySpeed && Song.Switches->ClockRunning.load()) return;
  if (Song.Switches->ClockRunning.load()) StopPlayback(false);
  WithAlwaysOnDriverRestarted([percent] {
    Song.PlaySpeed = percent / 100.0;
    SpeedPitchCorrection(percent, Song.SpeedPitchSemitones, Song.SpeedPitchCents);
  });
  StartPlayback();
  NotifySong(TSongChange::TransportState, kNoticeSpeedMenu, percent);
  {
    TSongNotice rate;
    rate.What = TSongChange::TransportState;
    rate.Kind = kNoticeMediaRate;
    rate.Value = Song.PlaySpeed;
    NotifySong(rate);
  }
}

void SetPlaySpeedWhileStopped(double percent) {
  if (percent <= 0) return;
  const int32_t rounded = static_cast<int32_t>(std::lround(percent));
  WithAlwaysOnDriverRestarted([percent, rounded] {
    Song.PlaySpeed = percent / 100.0;
    SpeedPitchCorrection(rounded, Song.SpeedPitchSemitones, Song.SpeedPitchCents);
  });
  NotifySong(TSongChange::TransportState, kNoticeSpeedMenu, rounded);
}

void SetAudioTranspose(int32_t cents) {
  WithAlwaysOnDriverRestarted([cents] { Song.PitchShiftCents = cents; });
}

std::string SpeedText() { return std::to_string(static_cast<int>(RoundHalfEven(Song.PlaySpeed * 100.0))) + "%"; }

std::string PitchText() {
  if (Song.PitchShiftCents == 0) return "0.00";
  char buf[32];
  if (Song.PitchShiftCents % 100 == 0) std::snprintf(buf, sizeof buf, "%d", Song.PitchShiftCents / 100);
  else std::snprintf(buf, sizeof buf, "%.2f", Song.PitchShiftCents / 100.0);
  return buf;
}

void NotifyTempoShown(double bpm) {
  TSongNotice n;
  n.What = TSongChange::TempoMeter;
  n.Kind = kNoticeTempoShown;
  n.Value = bpm;
  NotifySong(n);
}

bool HandleTransportNotification(const TNotification& n) {
  switch (n.NotifyType) {
    case kNotifyRecordedInput:
      AddRecordedInput(n.WParam, n.LParam);
      return true;
    case kNotifyStopRequest:
      StopPlayback(true);
      return true;
    case kNotifyAudioStop:
      if (IsPlaying() || Song.Switches->Recording.load()) StopPlayback(n.WParam != 0);
      return true;
    case kNotifyPosition:
      UpdatePositionDisplays(0, true);
      return true;
    default:
      return false;
  }
}

}  // namespace vx
