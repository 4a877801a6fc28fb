#include "mainwindow/engine_notify.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "song/shared_globals.h"
#include "core/shared_records.h"
#include "core/window_handles.h"
#include "platform/mmtime.h"
#include "core/memory.h"
#include "core/text_helpers.h"
#include "engine/vxseq32.h"
#include "mainwindow/main_window_state.h"
#include "platform/handles.h"
#include "platform/messages.h"
#include "settings/sysex_librarian.h"
#include "mixer/mixer_output.h"
#include "settings/ini_variables.h"
#include "settings/settings_hooks.h"
#include "transport/record_modes.h"
#include "transport/recorded_takes.h"
#include "song/song_notice.h"
#include "transport/audio_chase.h"
#include "transport/transport.h"
#include "transport/transport_services.h"

namespace vx {

bool EngineDrainEnabled = false;
int64_t (*EngineNotifyClock)() = [] { return static_cast<int64_t>(timeGetTime()); };

namespace {

constexpr int kMaxPerCallWhilePlaying = 25;

int64_t Now() { return EngineNotifyClock(); }

bool IsNoteOn(uint8_t status) { return status >= 0x90 && status <= 0x9F; }

// The key a played event sounds on: its track's transpose, folded into
// 0..127 by octaves as the engine folds it when sending.
uint8_t HeardNote(uint8_t note, int transpose) {
  const int n = note + transpose;
  if (n > 127) return static_cast<uint8_t>(note + 12 * ((127 - note) / 12));
  if (n < 0) return static_cast<uint8_t>(note % 12);
  return static_cast<uint8_t>(n);
}

// A recorded note-on goes to the Tracks window's live display when the
// record track is a MIDI track, or when the take records audio and MIDI.
void RecordedInputShown(int32_t lParam) {
  const auto status = static_cast<uint8_t>(lParam & 0xFF);
  const auto vel = static_cast<uint8_t>((lParam >> 16) & 0xFF);
  if (!IsNoteOn(status) || vel == 0 || !Song.TrackVars) return;
  const int32_t rt = Song.TrackVars->RecordTrack;
  if ((rt >= 1 && rt <= 48 && Song.TrackVars->TrackType[rt] == 1) || TakeRecordsAudioAndMidi)
    NotifySong(TSongChange::Notes, kNoticeRecordedNote, static_cast<uint8_t>((lParam >> 8) & 0xFF));
}

// A note played (type 9: the message itself; type 12: the queued event,
// with bit 8 of the track marking its release).
void NoteShown(const TNotification& n) {
  int32_t track = n.WParam;
  uint8_t status = 0, note = 0, vel = 0;
  const EvRec* e = nullptr;
  if (n.NotifyType == kNotifyNote) {
    status = static_cast<uint8_t>(n.LParam & 0xFF);
    note = static_cast<uint8_t>((n.LParam >> 8) & 0xFF);
    vel = static_cast<uint8_t>((n.LParam >> 16) & 0xFF);
  } else {
    e = static_cast<const EvRec*>(HandleTarget(static_cast<THandle>(n.LParam)));
    if (!e || !IsNoteOn(e->EventType) || e->ByteB > 127 || e->ByteC > 127) return;
    status = e->EventType;
    note = e->ByteB;
    vel = (track & 0x100) ? 0 : e->ByteC;
    track &= 0xFF;
    // The keyboards and the fretboard show the key heard, not the key written.
    if (Song.TrackVars && track >= 1 && track <= kTrackSlotCount && Song.TrackVars->Transpose[track] != 0)
      note = HeardNote(note, Song.TrackVars->Transpose[track]);
  }
  if ((status & 0xE0) == 0x80) {
    TSongNotice guitar;
    guitar.What = TSongChange::Notes;
    guitar.Kind = kNoticeGuitarNote;
    guitar.A = track;
    guitar.B = (status & 0x0F) + 1;
    guitar.C = note;
    guitar.D = (status & 0xF0) == 0x80 ? 0 : vel;
    guitar.Event = e;
    NotifySong(guitar);
  }
  if (IsNoteOn(status) && vel > 0) NotifySong(TSongChange::Notes, kNoticeTrackLevel, track, vel);
  NotifySong(TSongChange::Notes, kNoticeKeyboardNote, track, status, note, vel);
}

// Controller 85 value 35 of the current track while playing: the fretboard
// marks the string's latest note as bent. The engine reports it a second
// time with the track in bits 8..15 and the channel (1..16) below.
void GuitarBendMark(const TNotification& n) {
  if (MainWin.GuitarWindowHandle == NullWindow || !Song.TrackVars || !Song.Switches->ClockRunning) return;
  if ((n.LParam & 0xFFFF) != 85 || ((n.LParam >> 16) & 0xFF) != 35 || n.WParam >= 0x10000) return;
  if (((n.WParam >> 8) & 0xFF) != Song.TrackVars->CurrentTrack) return;
  SendMessage(MainWin.GuitarWindowHandle, WM_USER + 5, static_cast<WPARAM>(n.WParam & 0xFF), 0);
}

// A pitch-bend event played: the fretboard bends (or ends the bend of) its string.
void GuitarPitchWheel(const TNotification& n) {
  if (MainWin.GuitarWindowHandle == NullWindow || !Song.Switches->ClockRunning) return;
  const auto* e = static_cast<const EvRec*>(HandleTarget(static_cast<THandle>(n.LParam)));
  if (!e || (e->EventType & 0xF0) != 0xE0 || e->ByteB > 127 || e->ByteC > 127) return;
  const int32_t bend = e->ByteC * 128 + e->ByteB - 8192;
  const WPARAM channel = static_cast<WPARAM>((e->EventType & 0x0F) + 1);
  if (bend != 0) SendMessage(MainWin.GuitarWindowHandle, WM_USER + 7, channel, bend);
  else SendMessage(MainWin.GuitarWindowHandle, WM_USER + 8, channel, 0);
}

}  // namespace

std::string TempoCaption(double bpm) {
  char buf[48];
  if (bpm >= 1000) std::snprintf(buf, sizeof buf, "%.0f", std::round(bpm));
  else std::snprintf(buf, sizeof buf, "%.3f", bpm);
  return buf;
}

std::string PassedTempoCaption(double bpm) {
  if (bpm >= 1000) return TempoCaption(bpm);
  std::string text;
  RealToStr3(text, bpm);
  return text;
}

int EngineNotifyMsg() {
  if (!EngineDrainEnabled || !CircBuf || !Song.Switches) return 0;
  if (Song.TimeVars) Song.TimeVars->NotifyInterval =
        (!TransportServices.ProgramIsForeground || TransportServices.ProgramIsForeground()) ? 30 : 400;
  Song.Switches->NotifyPending = true;
  bool restart = false;
  bool jukebox = false;
  int handled = 0;
  TNotification n;
  while (CircBuf->Peek(n)) {
    const bool running = Song.Switches->ClockRunning;
    if (running && n.DueMs != 0 && n.DueMs > Now()) break;
    if (running && handled >= kMaxPerCallWhilePlaying) break;
    CircBuf->Read(n);
    ++handled;
    switch (n.NotifyType) {
      case kNotifyRecordedInput:
        // Step recording has its own window, which takes the input.
        if (Song.Switches->StepRecording) {
          NotifySong(TSongChange::Notes, kNoticeStepRecordInput, n.LParam);
          break;
        }
        if (!Song.Switches->Recording) break;
        if (MemAvailBlocks() - Takes.ScratchEventCount <= 0) {
          StopPlayback(true);
          break;
        }
        AddRecordedInput(n.WParam, n.LParam);
        RecordedInputShown(n.LParam);
        break;
      case kNotifyNote:
        NoteShown(n);
        break;
      case kNotifyInputNote:
        NotifySong(TSongChange::Notes, kNoticeInputNote, n.LParam & 0xFF, (n.LParam >> 8) & 0x7F,
                   (n.LParam >> 16) & 0x7F);
        break;
      case kNotifyPosition:
        NotifySong(TSongChange::Position, kNoticePositionTick);
        break;
      case 2:  // a tempo change was passed
        if (Song.TempoVars) NotifyTempoShown(Song.TempoVars->BPM);
        break;
      case kNotifyStopRequest: {
        if (!Song.Switches->ClockRunning) break;
        // A loop in force for this run (the loop button, the song's or a
        // window's loop) keeps playing through the song's end.
        if (!Song.Switches->Recording && Song.LoopMode) break;
        StopPlayback(true);
        if (Ini.AutoSyncChase && n.WParam == 1) restart = true;
        if (Song.Switches->SyncMode == 1 && Song.TimeVars && Song.TimeVars->CurrentTick >= Song.TimeVars->EndTick && !Song.Switches->Recording &&
            SettingsHooks.JukeboxMode && SettingsHooks.JukeboxMode())
          jukebox = true;
        break;
      }
      case kNotifyStatusBox:
        NotifySong(TSongChange::TransportState, kNoticeWaitMessage, static_cast<uint8_t>(n.WParam) == 1, n.LParam);
        break;
      case kNotifyController:
        MixerControllerReported(n.WParam, n.LParam);
        GuitarBendMark(n);
        break;
      case kNotifyController84:
        // A hand-position event of the current track moves the fretboard.
        if (MainWin.GuitarWindowHandle != NullWindow && Song.TrackVars && n.WParam == Song.TrackVars->CurrentTrack)
          SendMessage(MainWin.GuitarWindowHandle, WM_USER + 1, 0, n.LParam);
        break;
      case kNotifyPitchWheel:
        GuitarPitchWheel(n);
        break;
      case kNotifyAudioTrackMixer:
        MixerAudioAutomationReported(n.WParam, n.LParam);
        break;
      case kNotifySysexInput:
        // A filled sysex input buffer: the librarian takes it (and frees it).
        if (MainWin.SysexWindowHandle != NullWindow) {
          SendMessage(MainWin.SysexWindowHandle, WM_USER + 4, static_cast<WPARAM>(n.WParam), static_cast<LPARAM>(n.LParam));
        } else if (auto* hdr = static_cast<MIDIHDR*>(HandleTarget(static_cast<THandle>(n.LParam)))) {
          ReleaseHandle(static_cast<THandle>(n.LParam));
          DeleteInBuffer(&hdr);
        }
        break;
      case kNotifySysexEventSent:
        // The engine met a sysex event while playing: its bytes go out now.
        SendSysexEventData(static_cast<EvPntr>(HandleTarget(static_cast<THandle>(n.LParam))), n.WParam);
        break;
      case kNotifyQueuedNote: {
        // The Tracks window's strip level; the notation and lead sheet
        // windows and the piano roll light the note the scheduler played or ended.
        NoteShown(n);
        const auto* e = static_cast<const EvRec*>(HandleTarget(static_cast<THandle>(n.LParam)));
        if (e && e->EventType >= 0x90 && e->EventType <= 0x9F && e->ByteB < 128 && e->ByteC < 128) {
          NotifySong(TSongChange::Notes, kNoticeStaffMsg, 3, n.WParam, n.LParam);
          NotifySong(TSongChange::Notes, kNoticeLeadSheetMsg, 3, n.WParam, n.LParam);
          TSongNotice lit;
          lit.What = TSongChange::Notes;
          lit.Kind = kNoticePianoRollNote;
          lit.A = n.WParam & 0xFF;
          lit.B = (n.WParam & 0x100) ? 0 : e->ByteC;
          lit.Event = e;
          NotifySong(lit);
        }
        break;
      }
      case kNotifyAudioStop:
        // A failed audio device or driver: WParam 1 keeps the take.
        if (Song.Switches->ClockRunning || Song.Switches->Recording) StopPlayback(n.WParam != 0);
        break;
      case kNotifyExternalSync:
        // MIDI clock or MTC moved the song or locked: the audio follows.
        ChaseAudioTime(n.WParam, n.LParam);
        break;
      case kNotifyLyric:
        NotifySong(TSongChange::Position, kNoticeLyricPassed);
        break;
      case kNotifySurfaceInput:
        NotifySong(TSongChange::Notes, kNoticeSurfaceInput, n.LParam);
        break;
      default:
        // The count-in's end needs nothing here: the record button follows
        // the recording state. The record is consumed.
        break;
    }
  }
  Song.Switches->NotifyPending = false;
  // A record written during the drain found it pending and posted nothing;
  // with the clock stopped no fast timer comes by for it, so it is asked for.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!Song.Switches->ClockRunning && CircBuf->PendingCount() > 0 && MainWindowHandle != NullWindow)
    PostMessage(MainWindowHandle, WM_USER + 1, 0, 0);
  if (restart) StartPlayback();
  if (jukebox) NotifySong(TSongChange::TransportState, kNoticeJukeboxAdvance);
  return handled;
}

}  // namespace vx
