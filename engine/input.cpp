// MIDI input: opening input ports with their system-exclusive buffers, the
// input callback that stamps recorded messages with song ticks, MIDI thru
// with its mapping and held-note bookkeeping, following an external MIDI
// clock, and the control-surface input. The callbacks write only the input
// state, the thru ring and the staging rings; the timer moves staged
// notifications into CircBuf.
#include <algorithm>
#include <cstring>

#include "core/time_rounding.h"
#include "engine/engine_state.h"
#include "platform/devices/midi.h"

namespace vx::engine {

namespace {

// Indexed by port number, 1 to 32. A zero handle marks a port that is not open, and ResetMidiIn
// and CloseMidiIn return early on it.
HMIDIIN InHandles[33] = {};
// NowMs() taken just after midiInStart. The driver stamps messages in milliseconds from that
// start, so OnData adds this value to put a stamp on the engine's clock.
int64_t InStartMs[33] = {};
std::atomic<uint8_t> ThruPort{1};
// The port the counts in Held belong to. Held has no port of its own, so MapThru must release the
// notes before it moves on to another port.
uint8_t PrevThruPort = 1;
std::atomic<uint8_t> LastChannel{255};
// Note-ons sent to thru and not yet released, by output channel and folded key. They are counts,
// so a key struck twice needs two releases.
uint8_t Held[16][128] = {};
int HeldTotal = 0;
// MIDI clock following.
bool SyncStarted = false, SongPosReceived = false, SyncLocked = false;
// MIDI clocks from the start of the song, 24 to a quarter note. Multiplied by TicksPerClock it
// gives the song tick.
int32_t SyncClockCount = 0;

void Stage(uint8_t type, int32_t w, int32_t l) {
  InputStaging.Push(TStagedNote{type, w, l});
  WakeIdleClock();
}

// Answers the track slot whose port and channel thru uses. Slot 0 is the general one, taken when
// track-specific thru is off or the current track is out of range or not of type 1.
int ThruTarget() {
  if (EngineVars.Sw->TrackSpecificThru.load()) {
    const int t = Tracks->CurrentTrack;
    if (t >= 1 && t <= kSongTrackCount && Tracks->TrackType[t] == 1) return t;
  }
  return 0;
}

// Above 127 the played key, not the transposed one, climbs by octaves to the highest that fits:
// key 100 with transpose 30 gives 130, so 100 goes to 112 and then 124. Below 0 it drops to the
// lowest octave: key 20 with transpose -24 gives 20 % 12 = 8.
uint8_t FoldKey(int key, int transpose) {
  if (key > 127) key = 127;
  const int n = key + transpose;
  if (n > 127) {
    int r = key;
    while (r + 12 <= 127) r += 12;
    return static_cast<uint8_t>(r);
  }
  if (n < 0) return static_cast<uint8_t>(key % 12);
  return static_cast<uint8_t>(n);
}

// Releases the held notes on a port; callers hold the engine (input section or TSuspend).
void ReleaseHeldLocked(uint8_t port, uint8_t channel, bool fromInputThread) {
  if (HeldTotal == 0) return;
  const uint32_t h = PortHandle(port);
  // The input thread may write only the thru and staging rings, so it takes that route. Other
  // callers suspend the engine, then use MainRing and notify directly.
  auto out = [&](uint32_t msg, bool notify) {
    if (fromInputThread) {
      Enqueue(ThruRing, h, msg);
      if (notify) Stage(kNotifyNote, 0, static_cast<int32_t>(msg));
    } else {
      TSuspend s;
      Enqueue(MainRing, h, msg);
      if (notify) Notify(kNotifyNote, 0, static_cast<int32_t>(msg));
    }
  };
  // Controller 123 is all notes off. It goes only to ports 1 to 16; the single releases below
  // follow for any port.
  if (port >= 1 && port <= 16) out((0xB0u | (channel & 15)) | (123u << 8), false);
  // A note-on with velocity 0 acts as a note-off. One is sent for each count, so keys struck
  // several times are fully released.
  for (int c = 0; c < 16; ++c)
    for (int k = 0; k < 128; ++k)
      for (; Held[c][k] > 0; --Held[c][k]) out((0x90u | c) | (static_cast<uint32_t>(k) << 8), true);
  HeldTotal = 0;
}

// Thru mapping of one data message; false when it does not pass.
bool MapThru(uint32_t& msg, int target) {
  const uint8_t status = msg & 0xFF;
  if (status >= 0xF0) {
    switch (status) {
      // System messages that pass unchanged. Sysex, MTC quarter frames (F1) and active sensing
      // (FE) fall to the default and stop here.
      case 0xF2: case 0xF3: case 0xF6: case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFD: case 0xFF:
        return true;
      default:
        return false;
    }
  }
  if (status < 0x80) return false;
  // A track's channel is stored as 1 to 16, and 0 means the message keeps its own. A stored 10
  // becomes 9 in the status byte.
  const uint8_t c = Tracks->Channel[target] != 0 ? (Tracks->Channel[target] - 1) & 15 : (status & 15);
  const uint8_t kind = status & 0xF0;
  uint32_t d1 = (msg >> 8) & 0xFF, d2 = (msg >> 16) & 0xFF;
  const int cur = std::clamp(Tracks->CurrentTrack, 0, kTrackSlotCount);
  const bool thruOn = EngineVars.Sw->ThruOn.load();
  bool pass = true;
  uint8_t newStatus = kind | c;
  if (kind == 0x80 || kind == 0x90) {
    if (thruOn) {
      const uint8_t port = ThruPort.load();
      // Old notes must be released before the first note for the new port is counted, or their
      // releases would go to the wrong port.
      if (port != PrevThruPort) {
        ReleaseHeldLocked(PrevThruPort, c, true);
        PrevThruPort = port;
      }
      d1 = FoldKey(static_cast<int>(d1), Tracks->Transpose[cur]);
      const bool on = kind == 0x90 && d2 > 0;
      if (on) {
        // The note is shown as played; the velocity offset is for the sound.
        Stage(kNotifyNote, 0, static_cast<int32_t>(newStatus | (d1 << 8) | (d2 << 16)));
        int v = static_cast<int>(d2) + Tracks->VelocityOffset[cur];
        if (v >= 128) v = 127;
        if (v >= 0) d2 = static_cast<uint32_t>(v);
        if (Held[c][d1] < 255) Held[c][d1]++;
        HeldTotal++;
      } else {
        // Both forms of release, 0x80 and 0x90 with velocity 0, are reported with velocity 0.
        Stage(kNotifyNote, 0, static_cast<int32_t>(newStatus | (d1 << 8)));
        if (Held[c][d1] > 0) {
          Held[c][d1]--;
          HeldTotal--;
        } else {
          // Nothing is held under this key, for example because the transposition changed while it
          // was down. The sounding key is then unknown, so the message is dropped and the held
          // notes are released together.
          pass = false;
          ReleaseHeldLocked(port, c, true);
        }
      }
    }
  } else if (kind == 0xB0 && d1 == 7) {
    // Channel volume is scaled by the master volume: at master 64 a value of 100 becomes 50, at
    // 127 it stays 100.
    d2 = static_cast<uint32_t>(RoundHalfEven(EngineVars.Sw->MasterVolume.load() / 127.0L * d2));
  }
  msg = newStatus | (d1 << 8) | (d2 << 16);
  return pass;
}

// MTC following.
int MtcPiece[8] = {};
// The stages of following: piece 0 of a label has arrived, a full label has set the target, the
// target has been reached and the song runs.
bool MtcTimeValid = false, MtcTargetSet = false, MtcLocked = false;
// Both count frames at the received rate, measured from the song's SMPTE offset. A negative value
// lies before the start of the song.
double MtcReceived = 0, MtcTarget = 0;

// Frames of a time label at rate c; drop-frame labels (format 2) skip the
// first two frame numbers of every minute that is not a multiple of ten.
double FrameCount(int h, int m, int sec, int f, int c, int format) {
  if (format == 2 && sec == 0 && (f == 0 || f == 1) && m % 10 != 0) f = 2;
  double n = h * 3600.0 * c + m * 60.0 * c + sec * 1.0 * c + f;
  // Two labels are skipped in 54 minutes of an hour, which makes 108. Label 1:00:00:00 therefore
  // gives 108000 - 108 = 107892 frames.
  if (format == 2) n -= 108 * h + 2 * m - 2 * (m / 10);
  return n;
}

// Works in thirtieths of a second, the unit of TicksPerFrame. With rate 25, 50 frames are 60
// thirtieths; a segment starting at 1000 ms takes off 30, and at 32 ticks per frame the result is
// 960 ticks after SegmentTick. The tempo segment must be loaded first.
int32_t TickOfFrames(double frames) {
  const int rate = Smpte && Smpte->MTCFrameRate ? Smpte->MTCFrameRate : 30;
  return PinToInt32(RoundHalfEven((30.0L / rate * frames - Tempo->SegmentMs * 0.03L) * Tempo->TicksPerFrame) +
                    Tempo->SegmentTick);
}

void FollowMtc(uint32_t msg) {
  if (EngineVars.Sw->SyncMode.load() != 3 || !EngineVars.Sw->ClockRunning.load() || !Smpte) return;
  const int data = (msg >> 8) & 0x7F;
  const int piece = data >> 4, value = data & 15;
  if (MtcLocked) {
    // Once a target is set the pieces are no longer decoded: each message simply counts as a
    // quarter of a frame.
    MtcReceived += 0.25;
    CalcSongStart(TickOfFrames(MtcReceived));
    EngineVars.LastMtcArrival = NowMs();
    return;
  }
  if (MtcTargetSet) {
    MtcReceived += 0.25;
    if (MtcReceived >= MtcTarget) {
      MtcLocked = true;
      CalcSongStart(TickOfFrames(MtcReceived));
      StartOutputsAfterSync();
      EngineVars.LastMtcArrival = NowMs();
      Stage(kNotifyExternalSync, 1, 0);
      Stage(kNotifyStatusBox, 0, 0);
      EngineVars.WaitingForSync.store(false);
      EngineVars.Sw->SongPlaying.store(EngineVars.SavedSongPlaying.load());
    }
    return;
  }
  MtcPiece[piece] = value;
  // Following may begin in the middle of a label, so piece 7 completes a label only after a piece
  // 0 has been seen.
  if (piece == 0) MtcTimeValid = true;
  if (piece != 7 || !MtcTimeValid) return;
  const int frames = MtcPiece[0] + 16 * (MtcPiece[1] & 1);
  const int seconds = MtcPiece[2] + 16 * (MtcPiece[3] & 3);
  const int minutes = MtcPiece[4] + 16 * (MtcPiece[5] & 3);
  // Piece 7 carries the top bit of the hours and, above it, two bits of rate. Value 5 adds 16
  // hours and gives rate 2, which is 30 drop-frame.
  const int hours = MtcPiece[6] + 16 * (value & 1);
  const int rate = (value >> 1) & 3;
  static const uint8_t rates[4] = {24, 25, 30, 30};
  Smpte->MTCFrameRate = rates[rate];
  const int c = Smpte->MTCFrameRate;
  // A label takes eight quarter frames to send, so two frames have passed since the moment it
  // names when its last piece arrives.
  double received = FrameCount(hours, minutes, seconds, frames, c, rate) + 2 -
                    FrameCount(Smpte->OffsetHours, Smpte->OffsetMinutes, Smpte->OffsetSeconds, Smpte->OffsetFrames, c, rate);
  // With no offset, the last minute before midnight counts as a lead-in to the song: 23:59:58:00
  // at 25 frames becomes -48 instead of almost a day.
  if (hours == 23 && minutes == 59 && Smpte->OffsetInFrames == 0) received -= 24 * 3600.0 * c;
  MtcReceived = received;
  // The song starts at its beginning when the time code is still before it, otherwise 30 frames
  // ahead, which leaves time to chase to the target position.
  MtcTarget = received < 0 ? 0 : received + 30;
  // The tempo in force at the target's song time.
  const double ms = MtcTarget * 30.0 / c * 1000.0 / 30.0;
  TempoRec* r = TempoHead;
  while (r && r != TempoTail && r->next && r->next->Ms <= ms) r = r->next;
  // The order matters: the cursor selects the tempo to load, and TickOfFrames below needs that
  // segment and the TicksPerFrame worked out from it.
  TempoCursor = r;
  LoadTempoFromCursor();
  if (r == TempoTail) TempoCursor = nullptr;
  Tempo->TicksPerFrame = Tempo->TicksPerSecond / 30.0;
  Time->CurrentTick.store(TickOfFrames(MtcTarget));
  DLLChaseTime(Time->CurrentTick.load());
  MtcTargetSet = true;
  Stage(kNotifyExternalSync, 0, Time->CurrentTick.load());
}

// Start, Continue and Song Position count only while the engine waits for sync. Start or Continue
// arms SyncStarted, and the next clock (F8) sets the song running and locks.
void FollowClock(uint8_t status, uint32_t msg) {
  if (EngineVars.Sw->SyncMode.load() != 2 || !EngineVars.Sw->ClockRunning.load()) return;
  const bool waiting = EngineVars.WaitingForSync.load();
  switch (status) {
    case 0xFA:
      if (!waiting) return;
      // The play timer starts its clock again on its next tick, as at a start.
      EngineVars.FirstTickDone = false;
      Time->CurrentTick.store(0);
      DLLChaseTime(0);
      SyncStarted = true;
      // After a song position the program has already been told where the song stands.
      if (!SongPosReceived) Stage(kNotifyExternalSync, 0, 0);
      break;
    case 0xFB:
      if (!waiting) return;
      SyncStarted = true;
      if (!SongPosReceived) Stage(kNotifyExternalSync, 0, Time->CurrentTick.load());
      break;
    case 0xF2: {
      if (!waiting) return;
      SongPosReceived = true;
      // The position is a 14-bit count of sixteenth notes, low seven bits first, with six clocks
      // to each. A count of 16 gives 96 clocks and, at PPQ 480, tick 1920.
      const int32_t beats = static_cast<int32_t>(((msg >> 16) & 0x7F) * 128 + ((msg >> 8) & 0x7F));
      SyncClockCount = 6 * beats;
      Time->CurrentTick.store(PinToInt32(RoundHalfEven(Tempo->PPQ / 4.0L * beats)));
      DLLChaseTime(Time->CurrentTick.load());
      Stage(kNotifyExternalSync, 0, Time->CurrentTick.load());
      break;
    }
    case 0xF8:
      if (SyncLocked) {
        SyncClockCount++;
        CalcSongStart(PinToInt32(RoundHalfEven(static_cast<long double>(SyncClockCount) * EngineVars.TicksPerClock)));
      } else if (SyncStarted) {
        CalcSongStart(Time->CurrentTick.load());
        // Turns the start position back into clocks, so that the count goes on from there when the
        // song does not begin at tick 0.
        SyncClockCount = EngineVars.TicksPerClock ? PinToInt32(RoundHalfEven(static_cast<long double>(Time->CurrentTick.load()) / EngineVars.TicksPerClock)) : 0;
        SyncStarted = false;
        Stage(kNotifyExternalSync, 1, 0);
        Stage(kNotifyStatusBox, 0, 0);
        EngineVars.WaitingForSync.store(false);
        SyncLocked = true;
        EngineVars.Sw->SongPlaying.store(EngineVars.SavedSongPlaying);
      }
      break;
    case 0xFC:
      if (!waiting) {
        // The parameter is stored before the request, so whoever sees the request finds its
        // parameter in place.
        EngineVars.StopParam.store(EngineVars.Sw->Recording.load() ? 0 : 1);
        EngineVars.StopRequest.store(true);
      }
      break;
  }
}

// How far an input stamp may lie from the timer's clock (ms).
constexpr int64_t kInputStampToleranceMs = 100;

void OnData(uint32_t port, uint32_t msg, uint32_t stampMs) {
  const uint8_t status = msg & 0xFF;
  LastChannel.store(status & 0x0F);
  const int target = ThruTarget();
  uint8_t tp = Tracks->Port[target];
  if (EngineVars.Sw->RouteToSoftSynth.load() && EngineVars.Sw->SoftSynthSend.Code) tp = 32;
  else if (tp > 16 && !EngineVars.Sw->SoftSynthSend.Code) tp = Tracks->Port[0];
  // MapThru compares this with PrevThruPort, so it must be stored before the mapping.
  ThruPort.store(tp);
  if (status == 0xF1) FollowMtc(msg);
  else if (status == 0xF2 || status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC)
    FollowClock(status, msg);
  if (EngineVars.InputNotesReported.load() && (status & 0xE0) == 0x80)
    Stage(kNotifyInputNote, 0, static_cast<int32_t>(msg & 0x00FFFFFF));
  // Thru works on a copy; recording below takes the message as it was played, without
  // transposition or channel change.
  uint32_t mapped = msg;
  const bool pass = MapThru(mapped, target);
  if (pass && EngineVars.Sw->ThruOn.load() && WaveTrack.load() != Tracks->CurrentTrack) {
    const uint32_t h = PortHandle(tp);
    // Handles 17 to 32 are pseudo handles and need no open output port.
    if (OutPortCount() > 0 || (h >= 17 && h <= 32)) Enqueue(ThruRing, h, mapped);
  }
  if ((EngineVars.Sw->Recording.load() || EngineVars.Sw->StepRecording.load()) && status < 0xF0 && status >= 0x80 &&
      !EngineVars.WaitingForSync.load() && EngineVars.Sw->RecordChannels[status & 15].load() && EngineVars.Sw->RecordKinds[(status >> 4) - 8].load()) {
    // The message's own time: a device that stamps by its period (JACK) may
    // stamp up to a period ahead of the moment it hands the message over, and
    // the timer's clock is up to its own period old; a stamp further away is
    // not trusted.
    int64_t t = (port <= 32 ? InStartMs[port] : 0) + stampMs;
    const int64_t now = Now;  // the timer's clock (the engine is held)
    if (t - now > kInputStampToleranceMs || now - t > kInputStampToleranceMs) t = now;
    // Time since the start of the tempo segment, times ticks per millisecond, plus the segment's
    // first tick: 3000 ms after the input start, with a segment at 1000 ms and 0.96 ticks per ms,
    // gives 1920 + SegmentTick.
    int32_t tick = PinToInt32(RoundHalfEven((t - Time->InputStartMs - RoundHalfEven(Tempo->SegmentMs)) * static_cast<long double>(TicksPerMs)) +
                              Tempo->SegmentTick);
    // During the count-in the message goes at the start tick; how long before
    // the start it came rides along (wParam's high half), so the take can
    // give the notes played then their lengths.
    int32_t before = 0;
    if (EngineVars.CountingIn.load()) {
      before = std::clamp(EngineVars.CountInEndTick - tick, 0, 0xFFFF);
      tick = StartTick;
    }
    const int32_t last = EngineVars.LastInputTick.load();
    // Recorded ticks may repeat but not run backwards, even when a late stamp or a changed clock
    // gives an earlier time.
    if (tick < last) tick = last;
    EngineVars.LastInputTick.store(tick);
    // The tick is split: its low 16 bits go here and bits 16 to 23 into the top byte of the second
    // parameter. Tick 70000 is sent as 4464 and 1.
    Stage(kNotifyRecordedInput, static_cast<int32_t>((static_cast<uint32_t>(tick) & 0xFFFFu) | (static_cast<uint32_t>(before) << 16)),
          static_cast<int32_t>((msg & 0x00FFFFFF) | (((tick >> 16) & 0xFF) << 24)));
  }
}

// The count is a plain field of the program's record: it is written inside
// the engine section, so the program reads it with the engine suspended.
void SurfaceCallback(uint32_t, UINT wMsg, DWORD_PTR, DWORD_PTR p1, DWORD_PTR) {
  if (Ports && EnterInput()) {
    Ports->SurfaceInEvents++;
    LeaveInput();
  }
  if (wMsg == MIM_DATA && (p1 & 0xFF) < 0xF0) {
    // Staging needs no engine section, so a surface message is passed on even when EnterInput
    // refuses and the count above is skipped.
    SurfaceStaging.Push(TStagedNote{kNotifySurfaceInput, 0, static_cast<int32_t>(p1)});
    WakeIdleClock();
  }
}

}  // namespace

// Puts both followers back to their first stage. MtcPiece can keep its old values, because a label
// is used only after a new piece 0.
void ResetSyncInput() {
  MtcTimeValid = MtcTargetSet = MtcLocked = false;
  MtcReceived = MtcTarget = 0;
  SyncStarted = false;
  SongPosReceived = false;
  SyncLocked = false;
  SyncClockCount = 0;
}

// The reader's side of both staging rings, so the caller must hold the engine. Entries keep their
// order within a ring, but input goes ahead of surface messages.
void DrainStaging() {
  TStagedNote n;
  while (InputStaging.Peek(n)) {
    Notify(n.Type, n.WParam, n.LParam);
    InputStaging.Pop();
  }
  while (SurfaceStaging.Peek(n)) {
    Notify(n.Type, n.WParam, n.LParam);
    SurfaceStaging.Pop();
  }
}

void ReleaseHeldThruNotes(bool fromInputThread) {
  if (!Tracks) return;
  TSuspend s;
  const int target = EngineVars.Sw ? ThruTarget() : 0;
  // This channel serves only the all-notes-off message; held notes are released on the channels
  // they were counted under.
  const uint8_t c = Tracks->Channel[target] != 0 ? (Tracks->Channel[target] - 1) & 15 : 0;
  ReleaseHeldLocked(ThruPort.load(), c, fromInputThread);
}

}  // namespace vx::engine

using namespace vx;
using namespace vx::engine;

extern "C" {

// Messages that arrive before the program's records are set, or when EnterInput refuses, are
// dropped. After a successful EnterInput control must reach LeaveInput, so the cases break and do
// not return.
VXSEQ_EXPORT void MidiInCallBack(uint32_t, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2) {
  if (!Tempo || !Tracks || !EngineVars.Sw || !Time) return;
  if (!EnterInput()) return;
  switch (wMsg) {
    case MIM_DATA:
      OnData(static_cast<uint32_t>(dwInstance), static_cast<uint32_t>(dwParam1), static_cast<uint32_t>(dwParam2));
      break;
    case MIM_LONGDATA:
      // The address of the buffer's header goes to the program; the first parameter is 0 for a
      // complete message and 1 for a faulty one.
      Stage(kNotifySysexInput, 0, AddressParam(reinterpret_cast<void*>(dwParam1)));
      break;
    case MIM_LONGERROR:
      Stage(kNotifySysexInput, 1, AddressParam(reinterpret_cast<void*>(dwParam1)));
      break;
    case MIM_ERROR:
      // A faulty message may have been a note-off, so held notes are released.
      ReleaseHeldThruNotes(true);
      break;
    default:
      break;
  }
  LeaveInput();
}

VXSEQ_EXPORT bool OpenMidiIn(HWND Window, uint8_t Port, bool ToWindow) {
  if (!Ports || Port < 1 || Port > 32) return false;
  std::string name;
  const UINT id = static_cast<UINT>(Ports->InDeviceID[Port]);
  // The device name is wanted only for the caption of the error box, so a failure here does not
  // stop the opening.
  if (Ports->InDeviceCount > 0) {
    MIDIINCAPS caps{};
    if (midiInGetDevCaps(id, &caps, sizeof(caps)) == MMSYSERR_NOERROR)
      name.assign(caps.szPname, strnlen(caps.szPname, sizeof(caps.szPname)));
  }
  HMIDIIN h = 0;
  // With a window the messages go there and bypass MidiInCallBack. Otherwise the port number is
  // the instance value, which OnData uses to find the port's start time.
  const MMRESULT r = ToWindow ? midiInOpen(&h, id, Window, 0, CALLBACK_WINDOW)
                              : midiInOpen(&h, id, reinterpret_cast<DWORD_PTR>(&MidiInCallBack), Port, CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) {
    std::string text;
    if (r == MMSYSERR_ALLOCATED) {
      text = EngineText(20002);
    } else {
      char buf[150] = {};
      midiInGetErrorText(r, buf, sizeof(buf));
      text = buf;
      // The back end's own reason says more than the general error text.
      const std::string why = vx::MidiLastOpenError();
      if (r == MMSYSERR_ERROR && !why.empty()) text = why;
    }
    EngineErrorBox(text, EngineText(20005) + name);
    return false;
  }
  InHandles[Port] = h;
  const MMRESULT s = midiInStart(h);
  if (s != MMSYSERR_NOERROR) {
    char buf[100] = {};
    midiInGetErrorText(s, buf, sizeof(buf));
    EngineErrorBox(buf, EngineText(20004));
  }
  InStartMs[Port] = NowMs();
  return true;
}

VXSEQ_EXPORT MMRESULT StartMidiIn(uint8_t Port) {
  if (Port < 1 || Port > 32) return MMSYSERR_BADDEVICEID;
  const MMRESULT r = midiInStart(InHandles[Port]);
  // Starting sets the driver's stamps back to zero, so the base time has to be taken again.
  InStartMs[Port] = NowMs();
  return r;
}

VXSEQ_EXPORT void ResetMidiIn(uint8_t Port) {
  if (Port < 1 || Port > 32 || !InHandles[Port]) return;
  midiInStop(InHandles[Port]);
  if (midiInReset(InHandles[Port]) != MMSYSERR_NOERROR) EngineErrorBox("MidiInReset failed", "Error");
}

VXSEQ_EXPORT void CloseMidiIn(uint8_t Port) {
  if (Port < 1 || Port > 32 || !InHandles[Port]) return;
  midiInStop(InHandles[Port]);
  // The reset hands back buffers still queued; midiInClose fails while the device holds any.
  midiInReset(InHandles[Port]);
  midiInClose(InHandles[Port]);
  InHandles[Port] = 0;
}

VXSEQ_EXPORT bool AllocateInBuffer(uint8_t Port) {
  if (Port < 1 || Port > 32) return false;
  const uint16_t size = EngineVars.SysexInBufferSize.load();
  // A size of 0 still gets one byte, though the header then gives the length as 0.
  char* data = new (std::nothrow) char[size ? size : 1]();
  if (!data) {
    EngineErrorBox(EngineText(20004), "InHandle = Nil");
    return false;
  }
  MIDIHDR* hdr = new (std::nothrow) MIDIHDR();
  if (!hdr) {
    delete[] data;
    EngineErrorBox(EngineText(20004), "InHeaderPtr = Nil");
    return false;
  }
  hdr->lpData = data;
  hdr->dwBufferLength = size;
  // DeleteInBuffer reads the port back from here to find the handle.
  hdr->dwUser = Port;
  MMRESULT r = midiInPrepareHeader(InHandles[Port], hdr, sizeof(MIDIHDR));
  if (r == MMSYSERR_NOERROR) r = midiInAddBuffer(InHandles[Port], hdr, sizeof(MIDIHDR));
  if (r != MMSYSERR_NOERROR) {
    char buf[150] = {};
    midiInGetErrorText(r, buf, sizeof(buf));
    EngineErrorBox(buf, EngineText(20004));
    // The header may already be prepared when adding it failed, so it is unprepared before its
    // memory goes. On success the buffer stays with the driver until it comes back through the
    // callback.
    midiInUnprepareHeader(InHandles[Port], hdr, sizeof(MIDIHDR));
    delete[] data;
    delete hdr;
    return false;
  }
  return true;
}

// Call this after the driver has returned the buffer and while the port is still open, since
// unpreparing needs its handle. The caller's pointer is cleared, so a second call does nothing.
VXSEQ_EXPORT void DeleteInBuffer(MIDIHDR** Header) {
  if (!Header || !*Header) return;
  MIDIHDR* hdr = *Header;
  const int port = static_cast<int>(hdr->dwUser);
  if (port >= 1 && port <= 32) midiInUnprepareHeader(InHandles[port], hdr, sizeof(MIDIHDR));
  delete[] hdr->lpData;
  delete hdr;
  *Header = nullptr;
}

VXSEQ_EXPORT MMRESULT TranzportOpenMidiIn(int32_t Device) {
  if (!Ports) return MMSYSERR_INVALPARAM;
  // Cleared first, so a failed open leaves no old handle behind.
  Ports->SurfaceInHandle = 0;
  HMIDIIN h = 0;
  const MMRESULT r = midiInOpen(&h, static_cast<UINT>(Device), reinterpret_cast<DWORD_PTR>(&SurfaceCallback), 0,
                                CALLBACK_FUNCTION);
  if (r == MMSYSERR_NOERROR) {
    if (Ports->SurfaceInHandleAddr) *Ports->SurfaceInHandleAddr = h;
    Ports->SurfaceInHandle = h;
    midiInStart(h);
  }
  return r;
}

// Silences the thru port first, through controller 123 and the counted notes, then sends a
// note-off for all 128 keys to a track's port, which also reaches notes that were not counted.
VXSEQ_EXPORT void ThruSweep() {
  if (!Tracks || !EngineVars.Sw) return;
  TSuspend s;
  const int target = ThruTarget();
  const uint8_t c = Tracks->Channel[target] != 0 ? (Tracks->Channel[target] - 1) & 15 : 0;
  const uint32_t h = PortHandle(ThruPort.load());
  Enqueue(MainRing, h, (0xB0u | c) | (123u << 8));
  ReleaseHeldThruNotes(false);
  // Slot 0 is swept unless track-specific thru is on, the clock is stopped and the current track
  // is of type 1 on a port up to 16.
  int t = 0;
  const int cur = Tracks->CurrentTrack;
  if (EngineVars.Sw->TrackSpecificThru.load() && !EngineVars.Sw->ClockRunning.load() && cur >= 1 && cur <= kSongTrackCount &&
      Tracks->TrackType[cur] == 1 && Tracks->Port[cur] <= 16)
    t = cur;
  const uint8_t ch = Tracks->Channel[t] != 0 ? (Tracks->Channel[t] - 1) & 15 : c;
  const uint32_t th = PortHandle(Tracks->Port[t]);
  for (int k = 0; k < 128; ++k) Enqueue(MainRing, th, (0x80u | ch) | (static_cast<uint32_t>(k) << 8));
  Enqueue(MainRing, th, (0xB0u | ch) | (123u << 8));
}

}  // extern "C"
