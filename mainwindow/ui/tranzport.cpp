/*
 * Runs a control surface with buttons, a wheel, lights and a two-line display over MIDI. Input
 * arrives through TranzportNoticed, and TranzportButton splits it into wheel turns for Wheel and
 * presses for Press, which call the main form or change the song's tables directly.
 * TranzportButtonDown records which buttons are down, so the wheel and some buttons act
 * differently while another button is held. Output goes through SendNote for lights and SendLong
 * for text, and both do nothing without the output handle that TranzportOpen sets. The time of the
 * last surface message decides whether text is written while the clock runs.
 */
#include "mainwindow/ui/tranzport.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/dialog_globals.h"
#include "core/ui/alerter_form.h"
#include "core/window_handles.h"
#include "song/event_list.h"
#include "song/event_text_lines.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/ui/message_boxes.h"
#include "engine/vxseq32.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/marker_jump.h"
#include "mainwindow/rhythm_solo.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/punch_state.h"
#include "platform/devices/midi.h"
#include "platform/mmtime.h"
#include "transport/position_displays.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "transport/transport.h"
#include "song/marker_edit.h"
#include "song/mixer_table.h"
#include "song/track_notice.h"
#include "songfiles/seq_events.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TTranzportVars TranzportVars;
namespace {

constexpr uint8_t kLightNotes[8] = {0, 16, 8, 115, 120, 86, 95, 0};
constexpr int kCells = 20;
constexpr uint8_t kShift = 121, kPrevMarker = 84, kNextMarker = 85, kPause = 95;

bool Held(uint8_t note) { return TranzportVars.TranzportButtonDown[note]; }

uint32_t OutHandle() { return PortVars ? PortVars->SurfaceOutHandle : 0; }

// The characters of a UTF-8 text, one code point each (a broken byte counts alone).
std::vector<uint32_t> CodePoints(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation
    // byte such as 0x80 matches none of the tests and counts as one.
    const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
    size_t k = 1;
    for (; k < static_cast<size_t>(len) && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += k;
  }
  return out;
}

// Counts by lead bytes as CodePoints does but returns bytes, so the cut falls between characters:
// n = 1 on a text starting C3 A9 returns both bytes.
std::string FirstChars(const std::string& text, size_t n) {
  size_t i = 0, chars = 0;
  while (i < text.size() && chars < n) {
    const auto b = static_cast<uint8_t>(text[i]);
    i += b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    ++chars;
  }
  return text.substr(0, std::min(i, text.size()));
}

size_t CharCount(const std::string& text) { return CodePoints(text).size(); }

void SendLong(const std::vector<uint8_t>& bytes) {
  const uint32_t out = OutHandle();
  if (!out) return;
  std::vector<char> data(bytes.begin(), bytes.end());
  MIDIHDR hdr{};
  hdr.lpData = data.data();
  hdr.dwBufferLength = static_cast<DWORD>(data.size());
  if (midiOutPrepareHeader(out, &hdr, sizeof hdr) != MMSYSERR_NOERROR) return;
  // The driver may still be reading data and hdr, which are local to this call, so the loop polls
  // for MHDR_DONE, sleeping 1 ms up to 100 times, before the header is unprepared.
  if (midiOutLongMsg(out, &hdr, sizeof hdr) == MMSYSERR_NOERROR)
    for (int i = 0; i < 100 && !(hdr.dwFlags.load() & MHDR_DONE); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  midiOutUnprepareHeader(out, &hdr, sizeof hdr);
}

// Packs a note-on with velocity 127 for lit and 0 for dark: note 95 on is 0x7F5F90.
void SendNote(uint8_t note, bool on) {
  if (const uint32_t out = OutHandle())
    midiOutShortMsg(out, 0x90u | (static_cast<uint32_t>(note) << 8) | (on ? 127u << 16 : 0u));
}

int CurrentTrack() { return Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1; }

// Closes the program's own message box as its OK (Yes) or Cancel (No)
// button would.
void AnswerOwnBox(bool ok) {
  auto* box = qobject_cast<TMsgBoxDlg*>(QApplication::activeModalWidget());
  if (!box) return;
  QPushButton* b = ok ? box->OK : box->Cancel;
  if (b && b->isVisible()) b->click();
}

void SetTempo(double bpm) {
  if (TMainForm* f = MainForm()) {
    f->UpdateTheTempo(bpm);
    return;
  }
  const int32_t now = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  TTempoChaseHint hint;
  TempoRec* r = FindTempoAtTick(now, hint);
  InsertTempo(r ? r->Time : 0, false, bpm);
  ChaseTempoToTick(now);
  Song.SongModified = true;
}

// Only the direction counts: a fast turn of 5 moves as far as a turn of 1. The buttons held choose
// the target: none the tempo, SHIFT or previous marker the volume, next marker the patch.
void Wheel(int step) {
  if (step == 0) return;
  step = step > 0 ? 1 : -1;
  const int t = CurrentTrack();
  if (!Held(kShift) && !Held(kPrevMarker) && !Held(kNextMarker)) {
    if (SeqAnyAudioTrackHasData() || !Song.TempoVars) return;
    // Rounding first lands on whole tempos: 120.4 turned up gives 121. At 500 a turn up clamps
    // back to 500, and the next line skips SetTempo.
    const double bpm = std::clamp(std::round(Song.TempoVars->BPM) + step, 8.0, 500.0);
    if (bpm != std::round(Song.TempoVars->BPM)) SetTempo(bpm);
    TranzportUpdateDisplay();
    return;
  }
  if (Held(kShift) || Held(kPrevMarker)) {
    const int by = Held(kShift) ? 5 : 1;
    int v = Song.MixerTable.Volume[t];
    // Steps are cut at the ends: with SHIFT, 125 goes to 127 and 3 goes to 0.
    if (step > 0 && v < 127) v = std::min(127, v + by);
    else if (step < 0 && v > 0) v = std::max(0, v - by);
    if (v != Song.MixerTable.Volume[t]) {
      Song.MixerTable.Volume[t] = static_cast<uint8_t>(v);
      NotifyArrangerThatTrkInfoChanged(t, kTrkVolume);
    }
  }
  if (!Held(kPrevMarker) && Held(kNextMarker) && Song.TrackVars && Song.TrackVars->TrackType[t] == 1) {
    int p = Song.TrackVars->Patch[t];
    // The lowest value is -1, one below patch 0, which the display shows as P=--.
    if (step < 0 && p >= 0) --p;
    else if (step > 0 && p < 127) ++p;
    if (p != Song.TrackVars->Patch[t]) {
      Song.TrackVars->Patch[t] = static_cast<int8_t>(p);
      NotifyArrangerThatTrkInfoChanged(t, kTrkPatch);
    }
    Song.SongModified = true;
  }
  TranzportUpdateDisplay();
}

// The windows that show track states draw them again.
void RefreshTrackWindows() {
  if (TracksWindowHandle != NullWindow) PostMessage(TracksWindowHandle, WM_USER + 1, 1, 0);
  if (MixerHandle != NullWindow) PostMessage(MixerHandle, WM_USER + 1, 0, 0);
}

// ADD MARKER: a marker at the current time, refused while the button is held
// over a tick that already has one, so a held or repeated press stores one.
void AddMarkerFromControlSurface() {
  const int32_t tick = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  const bool refuse = TranzportConnected() && Held(82);
  if (!InsertMarker("(added from TranzPort)", tick, refuse)) {
    if (refuse && MarkerList.Count < kMaxMarkers) ShowAlert(PS(2682), 1500);
    return;
  }
  Song.SongModified = true;
  PostMessage(BarsWindowHandle, WM_USER + 1, 0, 0);
  PostMessage(TracksWindowHandle, WM_USER + 1, 0, 0);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  if (MainWin.MarkersWindowHandle != NullWindow) PostMessage(MainWin.MarkersWindowHandle, WM_USER + 1, 0, 0);
}

// Runs a pressed button's command; false for notes without a label.
bool Press(uint8_t note) {
  // The result tells TranzportButton whether to rewrite the display. That caller has already
  // stored the button as down, so Held(note) is true here for the button itself.
  TMainForm* f = MainForm();
  const bool playOrRecordDown = IsPlaying() || (Song.Switches && Song.Switches->Recording.load());
  switch (note) {
    case 0:
      if (!playOrRecordDown && !Held(kPause) && f && f->isEnabled()) f->RecordButtonClick();
      return true;
    case 8:
      if (Song.Switches && Song.TrackVars) {
        const bool on = !Song.Switches->SoloMode.load();
        Song.Switches->SoloMode.store(on);
        if (on && Held(kShift)) {
          // The rhythm section first, then the selected tracks join it.
          SoloMatchingInstrumentTracks();
          for (int t = 1; t <= kSongTrackCount; ++t)
            if (IsTrackSelected(t)) Song.TrackVars->Solo[t] = true;
        } else if (on) {
          SoloSelectedTracks();
        } else {
          ClearAllSolo();
        }
        TranzportSetLed(3, on);
        TranzportSetLed(2, on);
        RefreshTrackWindows();
      }
      return false;
    case 16:
      if (Song.TrackVars) {
        const int t = CurrentTrack();
        // State 1 becomes 2, any other state becomes 1. Returning true leads through
        // TranzportUpdateDisplay to TranzportMuteLed, which sets light 1 to match.
        Song.TrackVars->PlayState[t] = Song.TrackVars->PlayState[t] == 1 ? 2 : 1;
        if (TrackSheetHandle != NullWindow) PostMessage(TrackSheetHandle, WM_USER + 1, 0, 0);
        RefreshTrackWindows();
      }
      return true;
    case 48:
    case 49:
      if (Song.TrackVars) {
        // Stops at the ends instead of wrapping: track 1 stays 1 on note 48, track 48 stays 48 on
        // note 49.
        Song.TrackVars->CurrentTrack = std::clamp(CurrentTrack() + (note == 48 ? -1 : 1), 1, 48);
        // Every track view marks the new current track.
        if (TrackSheetHandle != NullWindow) PostMessage(TrackSheetHandle, WM_USER + 1, 0, 0);
        RefreshTrackWindows();
      }
      return true;
    case 76:
      if (f) {
        if (Held(kShift)) f->MenuRedoClick();
        else f->MenuUndoClick();
      }
      return true;
    case 86:
      // The main window's Loop command: it restarts a running playback, ticks
      // its menu item and sets light 5. A loop switched on from the surface
      // outlasts a stop, as one from the Endless Loop dialog does.
      if (QAction* loop = f ? f->findChild<QAction*>(QStringLiteral("Loop1")) : nullptr) {
        loop->trigger();
      } else {
        Song.LoopButtonOn = !Song.LoopButtonOn;
        TranzportSetLed(5, Song.LoopButtonOn);
      }
      Song.LoopFromTransportBar = false;
      return true;
    case 87:
      if (!Held(kShift)) AnswerOwnBox(true);
      else if (f) f->MenuOpenPreviousFileClick();
      return true;
    case 88:
      if (!Held(kShift)) AnswerOwnBox(false);
      else if (f) f->MenuOpenNextFileClick();
      return true;
    case 91:
      if (f) f->RewindButtonClick();
      return false;
    case 92:
      if (f) f->FastFwdButtonClick();
      return true;
    case 93:
      if (f) f->StopButtonClick();
      // Cleared here without waiting for the release message; while it stayed set, case 0 would
      // refuse to record.
      TranzportVars.TranzportButtonDown[kPause] = false;
      return true;
    case 94:
      if (!playOrRecordDown && f) f->PlayButtonClick();
      TranzportVars.TranzportButtonDown[kPause] = false;
      return true;
    case kPause:
      if (!playOrRecordDown && f) f->RecordButtonClick();
      // Zero makes TranzportShowText return while the clock runs, so the update that follows this
      // press leaves the display alone until another message arrives from the surface.
      TranzportVars.TranzportLastActivity = 0;
      return true;
    case 120:
      if (Song.Switches && !Song.Switches->ClockRunning.load()) {
        Song.Switches->PunchOn.store(!Song.Switches->PunchOn.load());
        // The punch button's picture, the Punch In menu item and light 4 follow.
        if (f) RefreshPunchState(*f);
        else TranzportPunchLed();
      }
      return true;
    case 82:
      AddMarkerFromControlSurface();
      return true;
    case kPrevMarker:
    case kNextMarker:
      // Without SHIFT the marker buttons only change what the wheel does.
      if (Held(kShift)) JumpToMarker(note == kNextMarker);
      return true;
    case 103:
    case 115:
    case kShift:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<uint8_t> TranzportDisplayMessage(uint8_t cell, const std::string& text) {
  std::vector<uint8_t> m = {0xF0, 0x00, 0x01, 0x40, 0x10, 0x00, cell};
  const std::vector<uint32_t> chars = CodePoints(text);
  // Writes 20 cells whatever the text's length, so a short text also blanks what an earlier,
  // longer one left.
  for (int i = 0; i < kCells; ++i) {
    const uint32_t c = i < static_cast<int>(chars.size()) ? chars[static_cast<size_t>(i)] : 0x20;
    // Sysex data bytes stay below 128: other characters show as spaces.
    m.push_back(c >= 0x20 && c <= 0x7E ? static_cast<uint8_t>(c) : 0x20);
  }
  m.push_back(0xF7);
  return m;
}

bool TranzportConnected() { return OutHandle() != 0; }

void TranzportSetLed(uint8_t light, bool on) {
  if (light < 8) SendNote(kLightNotes[light], on);
}

// Note 0 and note 95 both run the record command in Press, so both are lit together.
void TranzportRecordLedOn() {
  TranzportSetLed(0, true);
  SendNote(kPause, true);
}

void TranzportRecordLedOff() {
  TranzportSetLed(0, false);
  SendNote(kPause, false);
}

void TranzportPunchLed() { TranzportSetLed(4, Song.Switches && Song.Switches->PunchOn.load()); }

void TranzportMuteLed() {
  if (Song.TrackVars) TranzportSetLed(1, Song.TrackVars->PlayState[CurrentTrack()] != 2);
}

void TranzportShowText(std::string top, std::string bottom) {
  if (!TranzportConnected()) return;
  // While the clock runs, text is sent only within 3 seconds of a surface message: last activity
  // at 10000 ms lets a call at 12500 through and stops one at 13500.
  if (Song.Switches && Song.Switches->ClockRunning.load() &&
      (TranzportVars.TranzportLastActivity == 0 || timeGetTime() - TranzportVars.TranzportLastActivity > 3000))
    return;
  if (CharCount(top) > kCells) {
    // Must come before top is cut. A 25-character title puts its last 5 characters in front of
    // bottom, whose own end may then fall off at 20.
    bottom = top.substr(FirstChars(top, kCells).size()) + bottom;
    top = FirstChars(top, kCells);
  }
  SendLong(TranzportDisplayMessage(0, top));
  SendLong(TranzportDisplayMessage(kCells, FirstChars(bottom, kCells)));
}

void TranzportUpdateDisplay() {
  if (!TranzportConnected()) return;
  // The whole title: TranzportShowText carries characters past the 20th over.
  std::string top = SongTitle;
  // A title whose first 20 characters equal message 474 gives way to the file name:
  // /songs/waltz.mid shows as waltz.mid. With no current file the title stays.
  if (FirstChars(SongTitle, kCells) == PS(474) && !CurrentSongFile.empty()) {
    const size_t slash = CurrentSongFile.find_last_of("/\\");
    top = slash == std::string::npos ? CurrentSongFile : CurrentSongFile.substr(slash + 1);
  }
  const int t = CurrentTrack();
  std::string bottom = std::to_string(Song.TempoVars ? static_cast<int>(std::lround(Song.TempoVars->BPM)) : 120) +
                       " Tr=" + std::to_string(t) + " V=" + std::to_string(Song.MixerTable.Volume[t]);
  if (Song.TrackVars && Song.TrackVars->TrackType[t] == 1) {
    const int patch = Song.TrackVars->Patch[t];
    // Patches are stored from 0 and shown with the track's base added: with a base of 1, patch 0
    // reads P=1.
    bottom += patch < 0 ? " P=--" : " P=" + std::to_string(patch + GetPatchNumberBase(t));
  }
  TranzportShowText(top, bottom);
  TranzportMuteLed();
}

void TranzportButton(uint32_t message) {
  // Set before the message is handled, so display updates it causes pass the 3-second test in
  // TranzportShowText.
  TranzportVars.TranzportLastActivity = timeGetTime();
  const uint8_t status = message & 0xFF, d1 = (message >> 8) & 0x7F, d2 = (message >> 16) & 0x7F;
  if ((status & 0xF0) == 0xB0 && d1 == 60) {
    // Values 1 to 16 turn up and 65 to 80 turn down: 3 gives 3, 66 gives -2. Other values give 0,
    // which Wheel ignores.
    const int step = d2 >= 1 && d2 <= 16 ? d2 : d2 >= 65 && d2 <= 80 ? 64 - d2 : 0;
    Wheel(step);
    return;
  }
  if ((status & 0xF0) != 0x90) return;
  // Velocity 0 is a release: it is stored, then handling ends, so commands run on the press alone.
  TranzportVars.TranzportButtonDown[d1] = d2 != 0;
  if (d2 == 0) return;
  if (Press(d1)) TranzportUpdateDisplay();
}

void TranzportClose() {
  if (!PortVars || !PortVars->SurfaceOutHandle) return;
  // Lights and farewell text go out while the output handle is still set; once it is 0, SendNote
  // and SendLong do nothing.
  for (uint8_t light = 0; light < 8; ++light) TranzportSetLed(light, false);
  TranzportVars.TranzportLastActivity = timeGetTime();  // the goodbye shows even while playing
  const std::string name = PS(2728).empty() ? "Tessarelium" : PS(2728);
  TranzportShowText(name + " ", PS(2729));
  midiOutClose(PortVars->SurfaceOutHandle);
  if (PortVars->SurfaceInHandle) {
    midiInStop(PortVars->SurfaceInHandle);
    midiInClose(PortVars->SurfaceInHandle);
    PortVars->SurfaceInHandle = 0;
  }
  PortVars->SurfaceOutHandle = 0;
}

bool TranzportOpen() {
  TranzportClose();
  TranzportVars.TranzportButtonDown.fill(false);
  if (!PortVars) return false;
  auto isSurface = [](std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name.find("TRANZPORT") != std::string::npos;
  };
  std::string outName, inName;
  int found = 0;
  const UINT outs = midiOutGetNumDevs(), ins = midiInGetNumDevs();
  for (UINT id = 0; id < outs; ++id) {
    MIDIOUTCAPS caps{};
    if (midiOutGetDevCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR && isSurface(caps.szPname)) {
      outName = caps.szPname;
      ++found;
    }
  }
  for (UINT id = 0; id < ins; ++id) {
    MIDIINCAPS caps{};
    if (midiInGetDevCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR && isSurface(caps.szPname)) {
      inName = caps.szPname;
      ++found;
    }
  }
  // One matching output and one matching input make 2. A second surface with both devices makes 4,
  // and nothing is opened.
  if (found != 2) return false;
  PortVars->SurfaceInHandleAddr = &PortVars->SurfaceInHandle;
  // Each device opens by the id it was found at, however high.
  if (!outName.empty()) {
    const int id = FindMidiOutDevice(outName);
    HMIDIOUT h = 0;
    if (id >= 0 && midiOutOpen(&h, static_cast<UINT>(id), 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
      PortVars->SurfaceOutHandle = h;
  }
  if (!inName.empty()) {
    const int id = FindMidiInDevice(inName);
    if (id >= 0) TranzportOpenMidiIn(id);
  }
  TranzportUpdateDisplay();
  SilentMessageBoxes = true;
  return true;
}

// Surface input comes in as a notice, with the packed short message in field A.
void TranzportNoticed(const TSongNotice& n) {
  if (n.Kind == kNoticeSurfaceDisplay) TranzportUpdateDisplay();
  else if (n.Kind == kNoticeSurfaceInput) TranzportButton(static_cast<uint32_t>(n.A));
}

}  // namespace vx
