// The play scheduler: BeginPlay prepares a run, and the play timer's body
// turns elapsed time into a tick position and sends everything that has
// become due, in tick order: MIDI clock, tempo and meter changes, MTC quarter
// frames, metronome clicks, track events, note ends and gain-node levels.
#include <algorithm>
#include <set>
#include <string>
#include <thread>

#include "core/time_rounding.h"
#include "engine/engine_state.h"

namespace vx::engine {

namespace {

// Song position pointers carry 14 bits: positions above this are not sent.
constexpr int32_t kMaxSongPosition = 16383;

// Only the first ActiveCount entries count. BeginPlay fills them in rising track order with the
// tracks that have events and a play state, and ChooseNext looks at no others.
int ActiveTracks[kSongTrackCount];
int ActiveCount = 0;
// Tells TrackStep whether NextEventTick belongs to a note end or to the event of a track.
bool NoteOffDue = false;
// The earliest tick at which a further round of PlayTickBody has work to do; kMaxInt means nothing
// is pending.
int32_t NextDueTick = kMaxInt;
int32_t ClickEndTick = kMaxInt;
int32_t CountInBeat = 0;
int32_t SavedNextBeat = 0;
// Counts how often the end of the current region has been reached. Anchor is a tick that
// identifies that region in the loop queries.
int32_t RepeatCounter = 0;
int32_t Anchor = 0;
double NextClockTick = 0;
int32_t ClockCount = 0;
// MTC out.
double QuarterFrames = 0;
int32_t NextQuarterFrameTick = kMaxInt;
// The time label being sent, with the song's offset included. QuarterFrames counts the same moment
// in frames without the offset, because it is converted back to ticks.
int MtcH = 0, MtcM = 0, MtcS = 0, MtcF = 0;
// Gain nodes.
int GainIndex[kSongTrackCount + 1];
bool GainActive[kSongTrackCount + 1];
// The last gain node before the start tick, or -1 when there is none. BeginPlay sends its level so
// that a start in mid-song has the right gain.
int GainBefore[kSongTrackCount + 1];
uint16_t GainRepeat[kSongTrackCount + 1];
int32_t NextGainTick = kMaxInt;
int NextGainTrack = 0;
// Loop snapshot.
TTrackPlay Snapshot[kSongTrackCount + 1];

int32_t Nearest(long double x) { return PinToInt32(RoundHalfEven(x)); }

// The text of a status box posted to the main window. The main thread reads
// it after the post, maybe after a later play posted another one, so each
// distinct text is kept, unchanged, for the rest of the run. BeginPlay, the
// only caller, runs on the main thread.
const char* StatusBoxText(uint16_t id) {
  static std::set<std::string> texts;
  // Inserting into a std::set does not move its existing elements, so pointers handed out earlier
  // stay valid.
  return texts.insert(EngineText(id)).first->c_str();
}

void SetStop(int32_t param) {
  // The parameter is stored before the request, so whoever sees the request also finds its
  // parameter.
  EngineVars.StopParam.store(param);
  EngineVars.StopRequest.store(true);
}

// --- Loop queries ------------------------------------------------------------

bool LoopActive() { return EngineVars.LoopOn || EngineVars.ConductorEnd != -1; }

// A user loop or a conductor section overrides the repeats written into the bars.
bool BarRepeatsActive() {
  if (BarChanges.empty() || LoopActive()) return false;
  for (const auto& b : BarChanges)
    if (b.RepeatNumBars > 0) return true;
  return false;
}

// Region of a bar change: [start, end) with its repeats; false when none
// applies. The meter chases it needs leave the meter state as it was.
bool RegionAt(int32_t a, int32_t& start, int32_t& end, int32_t& repeats) {
  const MeterVarsRec savedVars = *Meter;
  MeterRec* const savedCursor = MeterCursor;
  bool found = false;
  for (const auto& b : BarChanges) {  // the last region containing a
    if (b.RepeatNumBars == 0) continue;
    const int32_t s = MeasureToTick(b.Bar), e = MeasureToTick(b.Bar + b.RepeatNumBars);
    // The end tick is outside the region, so two adjacent regions do not both claim it.
    if (s <= a && a < e) {
      // The stored value is the number of passes: one repeat means 2. At the first end LoopJump
      // raises RepeatCounter to 1, and 2 > 1 jumps back; at the second it becomes 2 and playback
      // goes on.
      start = s, end = e, repeats = b.NumberRepeats + 1;
      found = true;
    }
  }
  if (!found)
    for (const auto& b : BarChanges) {  // else the first region after a
      if (b.RepeatNumBars == 0) continue;
      const int32_t s = MeasureToTick(b.Bar);
      // Takes the first match in list order, which is the nearest region only while BarChanges is
      // sorted by bar.
      if (s > a) {
        start = s, end = MeasureToTick(b.Bar + b.RepeatNumBars), repeats = b.NumberRepeats + 1;
        found = true;
        break;
      }
    }
  *Meter = savedVars;
  MeterCursor = savedCursor;
  return found;
}

// A conductor section comes first, then the user loop, then the bar repeats. kMaxInt means that
// there is no region at or after the tick.
int32_t LoopStartAt(int32_t a) {
  if (EngineVars.ConductorStart != -1) return EngineVars.ConductorStart;
  if (BarChanges.empty() || EngineVars.LoopOn) return LoopStart;
  int32_t s, e, r;
  return RegionAt(a, s, e, r) ? s : kMaxInt;
}

int32_t LoopEndAt(int32_t a) {
  if (EngineVars.ConductorEnd != -1) return EngineVars.ConductorEnd;
  if (BarChanges.empty() || EngineVars.LoopOn) return LoopEnd;
  int32_t s, e, r;
  return RegionAt(a, s, e, r) ? e : kMaxInt;
}

// User loops and conductor sections report kMaxInt passes, so the pass count does not end them.
int32_t RepeatsAt(int32_t a) {
  if (BarChanges.empty() || EngineVars.LoopOn || EngineVars.ConductorStart != -1) return kMaxInt;
  int32_t s, e, r;
  return RegionAt(a, s, e, r) ? r : kMaxInt;
}

// --- Sending helpers ----------------------------------------------------------

void SendDirect(uint32_t handle, uint32_t msg) {
  if (SendShort(handle, msg) != 0) Enqueue(RetryRing, handle, msg);
}

void SendPatches() {
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (EngineVars.TrackPlay[t].First && Tracks->Patch[t] != -1) SendPatch(t, Tracks->Patch[t]);
}

// Song time at tick p as (h, m, s, f) in the format's frame rate.
void SongTimeAt(int32_t p, bool withOffset, int& h, int& m, int& s, int& f, double* frames30 = nullptr) {
  // Moves the shared tempo state to p so that the segment fields below apply to it. The last line
  // moves it back to the current tick, which the callers rely on.
  ChaseTempoInternal(p);
  // Counts frames at 30 per second: a segment starting at 2000 ms gives 60, and 480 ticks into it
  // at 960 ticks per second add 15, for 75 in all. At 24 frames per second that becomes 60, or 2 s
  // and 12 frames.
  long double f30 = Nearest((p - Tempo->SegmentTick) * 30.0L / Tempo->TicksPerSecond) + Tempo->SegmentMs * 0.03L;
  if (frames30) *frames30 = static_cast<double>(f30);
  const int fr = Smpte ? Smpte->FrameRate : 30;
  if (withOffset && Smpte) {
    // The offset is a time label: its frames count at the format's rate, and
    // a drop-frame label is ahead of the frames really elapsed by the numbers
    // it skipped.
    f30 += Smpte->OffsetHours * 108000.0L + Smpte->OffsetMinutes * 1800.0L + Smpte->OffsetSeconds * 30.0L +
           Smpte->OffsetFrames * 30.0L / (fr > 0 ? fr : 30);
    if (Smpte->Format == 2) {
      const int minutes = Smpte->OffsetHours * 60 + Smpte->OffsetMinutes;
      // An offset of one hour takes off 2 * (60 - 6) = 108 frames.
      f30 -= 2 * (minutes - minutes / 10);
    }
  }
  const int c = fr == 24 ? 24 : fr == 25 ? 25 : 30;
  const int64_t n = RoundHalfEven(fr / 30.0L * f30);
  h = static_cast<int>(n / (3600 * c));
  m = static_cast<int>((n / (60 * c)) % 60);
  s = static_cast<int>((n / c) % 60);
  f = static_cast<int>(n % c);
  if (Smpte && Smpte->Format == 2) {
    // Adds back the numbers a drop-frame label skips: 1800 elapsed frames become 1802, the label
    // 0:01:00 frame 2.
    const int64_t n2 = n + 108 * h + 2 * m - 2 * (m / 10);
    const int m2 = static_cast<int>((n2 / (60 * c)) % 60);
    h = static_cast<int>(n2 / (3600 * c));
    s = static_cast<int>((n2 / c) % 60);
    f = static_cast<int>(n2 % c);
    // Adding the skipped numbers can itself carry into a new minute, which skips two more. Elapsed
    // frame 3598 first gives 3600, that is 0:02:00 frame 0, and is corrected to frame 2.
    if (m2 != m && m2 % 10 != 0) f += 2;
    m = m2;
  }
  ChaseTempoInternal(Time->CurrentTick.load());
}

// Queues the song position on every port; true when the caller must then
// wait SPPDelay (outside the engine section).
bool SongPositionOut() {
  const int32_t cur = Time->CurrentTick.load();
  // A song position unit is six MIDI clocks, and the next unit after the current tick is chosen.
  // With 20 ticks per clock, tick 480 gives 480 / 120 + 1 = 5, so the next clock is due at tick
  // 600. Tick 0 gives 0.
  const int32_t s = cur != 0 ? PinToInt32(TruncInt64(cur / (6.0L * std::max(1, EngineVars.TicksPerClock))) + 1) : 0;
  ClockCount = 6 * s;
  NextClockTick = 6.0 * s * EngineVars.TicksPerClock;
  // The clock counters above are set even when no position is sent, because SendClock works
  // without it.
  if (s > kMaxSongPosition || !EngineVars.Sw->SendSPP.load()) return false;
  for (int p = 1; p <= OutPortCount() && p <= 16; ++p) {
    // The position is split into two 7-bit data bytes, low part first: 200 goes out as 72 and 1.
    Enqueue(MainRing, PortHandle(p), 0xF2u | ((s & 0x7F) << 8) | (((s >> 7) & 0x7F) << 16));
    LastStatus[p].store(0xF2);
  }
  return true;
}

void MtcSetUp() {
  if (!EngineVars.MtcOutputOn.load() || !Smpte) return;
  static const uint8_t rates[4] = {24, 25, 30, 30};
  Smpte->MTCFrameRate = rates[Smpte->Format & 3];
  Tempo->TicksPerFrame = Tempo->TicksPerSecond / 30.0;
  double f30 = 0;
  // The label is read without the offset first to get the frame count, and again with the offset
  // at the end, since only the label sent to devices includes it.
  SongTimeAt(Time->CurrentTick.load(), false, MtcH, MtcM, MtcS, MtcF, &f30);
  QuarterFrames = MtcH * 3600.0 * Smpte->MTCFrameRate + MtcM * 60.0 * Smpte->MTCFrameRate +
                  MtcS * 1.0 * Smpte->MTCFrameRate + MtcF;
  // Drop-frame labels skip two frame numbers each minute but every tenth: the
  // count of frames really elapsed is the label's count less those skipped.
  if (Smpte->Format == 2) QuarterFrames -= 108.0 * MtcH + 2.0 * (MtcM - MtcM / 10);
  // The reverse of SongTimeAt: 75 frames in a segment starting at 2000 ms, with 32 ticks per
  // frame, give (75 - 60) * 32 = 480 ticks after the segment's start.
  NextQuarterFrameTick = Nearest((30.0L / Smpte->MTCFrameRate * QuarterFrames - Tempo->SegmentMs * 0.03L) *
                                 Tempo->TicksPerFrame) + Tempo->SegmentTick;
  SongTimeAt(Time->CurrentTick.load(), true, MtcH, MtcM, MtcS, MtcF);
}

int MetronomePort() { return EngineVars.Sw->RouteToSoftSynth.load() ? 32 : (Metro ? Metro->Port : 1); }

void Click(int beat, bool on) {
  if (!Metro2 || !Metro) return;
  const int L = Metro2->ThreeBeatPattern ? 3 : 4;
  // With a repeating pattern of four, beat 5 plays as 1 and beat 8 as 4. Without it, every beat
  // above 4 uses the fourth entry through the clamp below.
  if (Metro2->RepeatPattern && beat > L) {
    beat %= L;
    if (beat == 0) beat = L;
  }
  const int index = std::clamp(beat, 1, 4);
  // The click is ended by the same message with velocity 0.
  const uint32_t msg = Metro->Status | (Metro2->BeatNote[index] << 8) | ((on ? Metro2->BeatVelocity[index] : 0) << 16);
  int port = MetronomePort();
  // A port above 16 is usable only when the software synth has a callback and the metronome is
  // allowed on it; otherwise the click goes to port 1.
  if (!((EngineVars.Sw->SoftSynthSend.Code && EngineVars.MetronomeOnSoftSynth.load()) || port <= 16)) port = 1;
  if (port < 1 || port > 32) return;
  LastStatus[port].store(Metro->Status);
  if (OutPortCount() > 0 || (port > 16 && EngineVars.Sw->SoftSynthSend.Code)) SendDirect(PortHandle(port), msg);
}

void EndCountIn() {
  // Start is sent for tick 0 and Continue for a later position. The saved flag is tested because
  // BeginPlay switched SendClock off for the count-in.
  if (EngineVars.SavedSendClock) SendOutAllPorts(StartTick != 0 ? 0xFB : 0xFA);
  EngineVars.Sw->SendClock.store(EngineVars.SavedSendClock);
  EngineVars.NextBeatTick = SavedNextBeat;
  ClickEndTick = EngineVars.WaitingForSync.load() ? kMaxInt : EngineVars.NextBeatTick + (Metro ? Metro->Length : 0);
  // Puts the next beat out of reach, so the metronome stays on but does not click again during the
  // song.
  if (EngineVars.Sw->MetronomeOffAfterCountIn.load()) EngineVars.NextBeatTick = kLargest24;
  EngineVars.CountingIn.store(false);
  EngineVars.Sw->SongPlaying.store(EngineVars.SavedSongPlaying);
  Time->CurrentTick.store(StartTick);
  const int64_t now = NowMs();
  // Sets the start time so that the elapsed time matches the start tick: if StartTick lies at 3000
  // ms and it is now 10000, the start time becomes 7000.
  Time->StartTimeMs = StartTick == 0 ? now : now - ScaledMsAt(StartTick);
  Time->ClockStartMs = Time->StartTimeMs;
  Time->InputStartMs = Time->StartTimeMs;
  Notify(kNotifyStatusBox, 0, 0);
}

void ChooseNext() {
  EngineVars.NextEventTick = kMaxInt;
  EngineVars.NextTrack = 0;
  for (int i = 0; i < ActiveCount; ++i) {
    const int t = ActiveTracks[i];
    // The strict comparison gives a tie to the track that comes first in ActiveTracks.
    if (EngineVars.TrackPlay[t].Live && EngineVars.TrackPlay[t].NextTick < EngineVars.NextEventTick) {
      EngineVars.NextEventTick = EngineVars.TrackPlay[t].NextTick;
      EngineVars.NextTrack = t;
    }
  }
  NoteOffDue = false;
  // A note end wins a tie with an event, so a key struck again on the same tick is released first.
  if (!NoteEndsEmpty() && EarliestNoteEndDue() <= EngineVars.NextEventTick) {
    EngineVars.NextEventTick = EarliestNoteEndDue();
    NoteOffDue = true;
  }
}

bool IsSoloed(int t) {
  // Track numbers above kSongTrackCount share the solo switch of the song track that many places
  // lower.
  const int midi = t > kSongTrackCount ? t - kSongTrackCount : t;
  return Tracks->Solo[midi];
}

// Handles at most one gain node and one event or note end per call. PlayTickBody calls it again
// while more is due.
void TrackStep(bool anySolo) {
  const int32_t cur = Time->CurrentTick.load();
  if (!EngineVars.GainNodesOff && cur >= NextGainTick && NextGainTrack > 0 && GainActive[NextGainTrack]) {
    const int t = NextGainTrack;
    const auto& nodes = EngineVars.GainNodes[t];
    const int ch = Tracks->Channel[t] == 0 ? 0 : Tracks->Channel[t] - 1;
    const int port = Tracks->Port[t];
    if (GainIndex[t] < static_cast<int>(nodes.size()) && port <= 16) {
      const TSendAt at(NextGainTick);
      // The level is doubled, capped at 127 and sent as expression, controller 11: 50 becomes 100
      // and 80 becomes 127.
      const uint32_t msg = (0xB0u | ch) | (11u << 8) | (std::min(127u, 2u * nodes[GainIndex[t]].Level) << 16);
      SendDirect(PortHandle(port), msg);
    }
    if (++GainIndex[t] >= static_cast<int>(nodes.size())) GainActive[t] = false;
    NextGainTick = kMaxInt;
    for (int u = 1; u <= kSongTrackCount; ++u)
      if (GainActive[u] && GainIndex[u] < static_cast<int>(EngineVars.GainNodes[u].size())) {
        const int32_t g = EngineVars.GainNodes[u][GainIndex[u]].TimeStamp + EngineVars.TrackPlay[u].LoopLen * GainRepeat[u];
        if (g < NextGainTick) NextGainTick = g, NextGainTrack = u;
      }
  }
  if (cur >= EngineVars.NextEventTick) {
    const TSendAt at(EngineVars.NextEventTick);
    if (!NoteOffDue) {
      const int t = EngineVars.NextTrack;
      if (t >= 1) {
        TTrackPlay& tp = EngineVars.TrackPlay[t];
        // While punch recording, the old events of the recorded track are held back from PunchIn
        // to PunchOut, both included.
        const bool punched = EngineVars.Sw->Recording.load() && EngineVars.Sw->PunchOn.load() && t == Tracks->RecordTrack &&
                             Time->PunchIn <= EngineVars.NextEventTick && EngineVars.NextEventTick <= Time->PunchOut;
        // Only the send depends on these conditions. The cursor advances in any case, so a
        // silenced track stays in time and can come back at the right place.
        if (Tracks->PlayState[t] == 2 && (!anySolo || IsSoloed(t)) && !punched) ScheduledSendEvent(tp.Cursor, t);
        // Last ends the pass even if more events are linked behind it. With LoopLen 1920 and a
        // first event at tick 0, the second pass starts at NextTick 1920.
        if (tp.Cursor != tp.Last && tp.Cursor->next) {
          tp.Cursor = tp.Cursor->next;
        } else if (Tracks->LoopCount[t] > tp.RepeatIndex) {
          tp.RepeatIndex++;
          tp.Cursor = tp.First;
        } else {
          tp.Live = false;
        }
        tp.NextTick = PinToInt32(static_cast<int64_t>(tp.Cursor->TimeStamp) + static_cast<int64_t>(tp.LoopLen) * tp.RepeatIndex);
      }
    } else {
      TNoteEnd n;
      if (TakeEarliestNoteEnd(n)) SendNoteEndNow(n, true, false);
      NoteOffDue = false;
    }
    ChooseNext();
  }
  // The song is over once no event, no note end and no audio is left. A stop is requested only
  // without recording and in sync mode 1.
  if (EngineVars.NextEventTick == kMaxInt && NoteEndsEmpty() && !AudioPlayingFlag(*Tracks)) {
    EngineVars.Sw->SongPlaying.store(false);
    if (!EngineVars.Sw->Recording.load() && EngineVars.Sw->SyncMode.load() == 1) SetStop(0);
  }
}

void LoopJump() {
  RepeatCounter++;
  // Read before the conductor's next end is moved in, because the time shift below must use the
  // end that was just reached.
  const int32_t e = LoopEndAt(Anchor);
  if (EngineVars.ConductorEnd != -1 && EngineVars.ConductorUseNext) {
    EngineVars.ConductorUseNext = false;
    EngineVars.ConductorEnd = EngineVars.ConductorNextEnd;
  }
  ChaseTempoInternal(e);
  const int64_t m = ScaledMsAt(e);
  // The flag tells the audio side of a jump back; the end of a section's
  // last pass plays straight on and is none.
  if (LoopActive() || RepeatsAt(Anchor) > RepeatCounter) Time->Looped.store(true);
  if (LoopActive()) {
    EngineVars.Sw->SongPlaying.store(true);
    if (EngineVars.ConductorEnd == -1) {
      // Restores the track state that BeginPlay saved at the loop start, which spares a search
      // through the events on every pass.
      for (int t = 1; t <= kSongTrackCount; ++t) EngineVars.TrackPlay[t] = Snapshot[t];
      Time->CurrentTick.store(LoopStart);
      ChaseTempoInternal(LoopStart);
      ChaseMeterToTick(LoopStart);
      ComputeNextTicks();
    } else {
      Time->CurrentTick.store(EngineVars.ConductorStart);
      GainNodeChase(LoopStartAt(Anchor));
      ChaseTimeInternal(LoopStartAt(Anchor));
      // A section that does not repeat gets an end that is out of reach, so the next pass plays
      // on.
      if (!EngineVars.ConductorRepeat) EngineVars.ConductorEnd = kMaxInt;
    }
  } else if (RepeatsAt(Anchor) > RepeatCounter) {
    const int32_t s = LoopStartAt(Anchor);
    Time->CurrentTick.store(s);
    EngineVars.Sw->SongPlaying.store(true);
    GainNodeChase(s);
    ChaseTimeInternal(s);
  } else {
    // Looks just past the old end for the next region and starts its count afresh. If there is
    // none, Anchor becomes kMaxInt.
    Anchor = LoopStartAt(LoopEndAt(Anchor) + 1);
    RepeatCounter = 0;
  }
  // Shifts the start time by the stretch jumped over: going back from 8000 ms to 2000 ms adds
  // 6000, so the clock reads 2000 at the jump.
  Time->StartTimeMs += m - ScaledMsAt(Time->CurrentTick.load());
  Time->ClockStartMs = Time->StartTimeMs;
  // The ends of the notes still sounding lie beyond the jump, so they are released now, followed
  // by the sustain pedal. The queue is then empty before ChooseNext picks the first event after
  // the jump.
  ShutOffSustainedNotesDirect(true);
  DirectControllerSweep(64, 0);
  Drain(MainRing);
  ChooseNext();
}

}  // namespace

void StartOutputsAfterSync() {
  // The position is queued before Start or Continue, so a device knows where to begin when the
  // start message arrives.
  SongPositionOut();
  MtcSetUp();
  if (EngineVars.Sw->SendClock.load()) SendOutAllPorts(Time->CurrentTick.load() != 0 ? 0xFB : 0xFA);
}

void ResetSchedulerState() {
  ActiveCount = 0;
  NoteOffDue = false;
  NextDueTick = kMaxInt;
  EngineVars.CountingIn.store(false);
  EngineVars.LoopOn = false;
  EngineVars.ConductorStart = EngineVars.ConductorEnd = EngineVars.ConductorNextEnd = -1;
  NextGainTick = kMaxInt;
}

// Finds the next gain node at or after the tick for each track, and sets NextGainTick and
// NextGainTrack to the earliest. Returns kMaxInt when no node is left.
int32_t GainNodeChase(int32_t tick) {
  NextGainTick = kMaxInt;
  NextGainTrack = 0;
  if (EngineVars.GainNodesOff || !Tracks) return kMaxInt;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    GainActive[t] = false;
    GainIndex[t] = 0;
    GainBefore[t] = -1;
    GainRepeat[t] = 0;
    const auto& nodes = EngineVars.GainNodes[t];
    if (nodes.empty() || !EngineVars.TrackPlay[t].First || Tracks->TrackType[t] != 1) continue;
    int32_t target = tick;
    const int32_t len = EngineVars.TrackPlay[t].LoopLen;
    if (Tracks->LoopCount[t] != 0 && len > 0 && tick >= nodes[0].TimeStamp) {
      // Finds the loop pass and the place inside it: with LoopLen 1920 and the first node at tick
      // 0, tick 4000 is pass 2 at target 160.
      const uint16_t q = static_cast<uint16_t>((tick - nodes[0].TimeStamp) / len);
      GainRepeat[t] = q;
      if (Tracks->LoopCount[t] >= q) target = tick - q * len;
    }
    int i = 0;
    while (i < static_cast<int>(nodes.size()) && nodes[i].TimeStamp < target) GainBefore[t] = i++;
    if (i < static_cast<int>(nodes.size())) {
      GainIndex[t] = i;
      GainActive[t] = true;
    } else if (GainRepeat[t] < Tracks->LoopCount[t]) {
      // All nodes of this pass are behind the tick but another pass follows, so the first node of
      // that pass is next.
      GainRepeat[t]++;
      GainIndex[t] = 0;
      GainActive[t] = true;
    }
    if (GainActive[t]) {
      const int32_t g = nodes[GainIndex[t]].TimeStamp + len * GainRepeat[t];
      if (g < NextGainTick) NextGainTick = g, NextGainTrack = t;
    }
  }
  return NextGainTick;
}

namespace {

// Sends every MIDI clock due at or before a tick.
void SendClocksThrough(int32_t tick) {
  while (EngineVars.Sw->SendClock.load() && NextClockTick <= tick) {
    if (OutPortCount() > 0) SendDirect(PortHandle(Ports->SyncPort), 0xF8);
    NextClockTick += EngineVars.TicksPerClock;
    ClockCount++;
  }
}

}  // namespace

// One timer tick: empties the rings, turns the time into a tick, handles a loop end and then sends
// what is due. Each round of the main loop takes at most one step of each kind, so late output is
// interleaved in tick order.
void PlayTickBody() {
  Now = NowMs();
  Drain(RetryRing);
  Drain(MainRing);
  DrainStaging();
  if (EngineVars.Sw->TickCallbackOn.load() && EngineVars.Sw->TickCallback.Code) EngineVars.Sw->TickCallback.Code(EngineVars.Sw->TickCallback.Data);
  // Scales only the time since the start: at a factor of 0.5, 1000 ms after the start count as
  // 500.
  if (Time->SpeedFactor != 1.0)
    Now = TruncInt64((Now - Time->StartTimeMs) * static_cast<long double>(Time->SpeedFactor)) + Time->StartTimeMs;
  const bool waiting = EngineVars.WaitingForSync.load();
  if (!waiting) {
    Time->CurrentTick.store(RealTimeToTicksInternal(Now));
    // The end of the last pass comes through here as well; LoopJump then moves on to the next
    // region instead of jumping back.
    if ((LoopActive() || BarRepeatsActive()) && Time->CurrentTick.load() >= LoopEndAt(Anchor) &&
        RepeatsAt(Anchor) - 1 >= RepeatCounter && !(EngineVars.Sw->Recording.load() && EngineVars.CountingIn.load())) {
      // A late timer tick can pass the loop end with events still due before
      // it: send those first, as if the clock had stopped just short of the end.
      const int32_t reached = Time->CurrentTick.load();
      const int32_t end = LoopEndAt(Anchor);
      if (EngineVars.Sw->SongPlaying.load() && EngineVars.NextEventTick < end && end > 0) {
        bool solo = false;
        for (int t = 1; t <= kSongTrackCount && !solo; ++t) solo = Tracks->Solo[t];
        // TrackStep sends whatever lies at or before the current tick, so stopping one tick short
        // keeps events on the loop end itself from going out.
        Time->CurrentTick.store(end - 1);
        while (EngineVars.Sw->SongPlaying.load() && EngineVars.NextEventTick < end) TrackStep(solo);
        Time->CurrentTick.store(reached);
      }
      LoopJump();
    }
  }
  const bool countIn = EngineVars.CountingIn.load();
  if (!countIn && !waiting && MeterCursor && MeterCursor->next &&
      MeterCursor->next->Time <= Time->CurrentTick.load())
    ChaseMeterToTick(Time->CurrentTick.load());
  bool anySolo = false;
  for (int t = 1; t <= kSongTrackCount && !anySolo; ++t) anySolo = Tracks->Solo[t];
  do {
    const int32_t cur = Time->CurrentTick.load();
    if (EngineVars.Sw->SendClock.load() && cur >= NextClockTick) {
      const TSendAt at(Nearest(NextClockTick));
      if (OutPortCount() > 0) SendDirect(PortHandle(Ports->SyncPort), 0xF8);
      NextClockTick += EngineVars.TicksPerClock;
      ClockCount++;
    }
    if (!EngineVars.CountingIn.load() && !waiting && !EngineVars.Sw->TempoOverride.load() && TempoCursor && TempoCursor->next &&
        TempoCursor->next->Time <= cur) {
      TempoCursor = TempoCursor->next;
      // The tempo is loaded before the cursor is cleared at the last entry. A null cursor means
      // that no further tempo change follows.
      LoadTempoFromCursor();
      if (TempoCursor == TempoTail) TempoCursor = nullptr;
    }
    if (EngineVars.MtcOutputOn.load() && EngineVars.Sw->SyncMode.load() == 1 && Smpte && cur >= NextQuarterFrameTick) {
      const double c = TruncInt64(QuarterFrames / 2) * 2;
      // A full time code takes eight pieces spread over two frames. At 75.25 frames the even frame
      // below is 74, so this is piece 1.25 * 4 = 5, the high part of the minutes.
      const int piece = static_cast<int>((QuarterFrames - c) * 4 + 0.5);
      int data = 0;
      switch (piece) {
        case 0: data = 0x00 + (MtcF & 15); break;
        case 1: data = 0x10 + ((MtcF >> 4) & 1); break;
        case 2: data = 0x20 + (MtcS & 15); break;
        case 3: data = 0x30 + ((MtcS >> 4) & 3); break;
        case 4: data = 0x40 + (MtcM & 15); break;
        case 5: data = 0x50 + ((MtcM >> 4) & 3); break;
        case 6: data = 0x60 + (MtcH & 15); break;
        // The last piece carries the top bit of the hour together with the frame rate code in the
        // two bits above it.
        default: data = 0x70 + ((MtcH >> 4) & 1) + 2 * (Smpte->Format & 3); break;
      }
      QuarterFrames += 0.25;
      if (piece == 7) {
        // The time advances by two frames per full message.
        for (int k = 0; k < 2; ++k) {
          if (MtcF < Smpte->MTCFrameRate - 1) { MtcF++; continue; }
          MtcF = 0;
          if (MtcS < 59) { MtcS++; continue; }
          MtcS = 0;
          if (MtcM < 59) {
            MtcM++;
            // In drop-frame format a minute starts at frame 2, except each tenth one.
            if (Smpte->Format == 2 && MtcM % 10 != 0) MtcF += 2;
            continue;
          }
          MtcM = 0;
          MtcH = MtcH < 23 ? MtcH + 1 : 0;
        }
      }
      {
        const TSendAt at(NextQuarterFrameTick);
        SendDirect(PortHandle(Ports->SyncPort), 0xF1u | (static_cast<uint32_t>(data) << 8));
      }
      // Worked out anew from the frame count each time, so rounding errors do not add up over a
      // long song.
      NextQuarterFrameTick = Nearest((30.0L / Smpte->MTCFrameRate * QuarterFrames - Tempo->SegmentMs * 0.03L) *
                                     Tempo->TicksPerFrame) + Tempo->SegmentTick;
    }
    if (EngineVars.Sw->MetronomeOn.load() && !waiting && Meter->TicksperBeat > 0) {
      if (cur >= EngineVars.NextBeatTick) {
        const TSendAt at(EngineVars.NextBeatTick);
        EngineVars.NextBeatTick += Meter->TicksperBeat;
        // The beat in the bar counts from 0: at tick 2400, with 480 ticks per beat, four beats and
        // no offset, 5 % 4 is 1, which Click receives as beat 2.
        const int beat = Meter->Numerator ? static_cast<int>(((cur - Meter->MeterOffset) / Meter->TicksperBeat) % Meter->Numerator) : 0;
        if (EngineVars.CountingIn.load()) {
          CountInBeat++;
          if (CountInBeat == Meter->Numerator - 1) Notify(kNotifyCountIn, 0, 0);
        }
        // Once the song plays, clicks for ports above 16 are not sent from here; during the
        // count-in they are.
        if (EngineVars.CountingIn.load() || MetronomePort() <= 16) {
          ClickEndTick = cur + (Metro ? Metro->Length : 0);
          if (!(EngineVars.CountingIn.load() && EngineVars.Sw->SilentCountIn.load())) Click(beat + 1, true);
        }
      } else if (cur >= ClickEndTick) {
        const TSendAt at(ClickEndTick);
        const int beat = Meter->Numerator ? static_cast<int>(((ClickEndTick - Meter->MeterOffset) / Meter->TicksperBeat) % Meter->Numerator) : 0;
        if (!EngineVars.CountingIn.load() && MetronomePort() > 16) ClickEndTick = kLargest24;
        else ClickEndTick += Meter->TicksperBeat;
        if (!(EngineVars.CountingIn.load() && EngineVars.Sw->SilentCountIn.load())) Click(beat + 1, false);
      }
    }
    if (EngineVars.Sw->SongPlaying.load()) {
      // Noted before TrackStep, which moves NextEventTick on to the following event.
      const int32_t stepTick = std::min(cur, EngineVars.NextEventTick);
      TrackStep(anySolo);
      // After a stalled timer the step that ends the song comes with clocks
      // still owed before it: they go out, so a device following the clock
      // reaches the end with the song.
      if (!EngineVars.Sw->SongPlaying.load()) SendClocksThrough(stepTick);
    }
    if (EngineVars.CountingIn.load()) {
      if (cur >= EngineVars.CountInEndTick) EndCountIn();
      else if (EngineVars.NextBeatTick >= EngineVars.CountInEndTick) EngineVars.NextBeatTick = kLargest24;
    }
    // Collects the next tick of the kinds of output handled above. One left out here would have to
    // wait for another round or the next timer tick. Without a playing song the value stays at
    // kMaxInt and the loop runs once.
    NextDueTick = kMaxInt;
    if (EngineVars.Sw->SongPlaying.load()) {
      NextDueTick = std::min(EngineVars.NextEventTick, NextGainTick);
      if (!EngineVars.Sw->TempoOverride.load() && TempoCursor && TempoCursor->next)
        NextDueTick = std::min(NextDueTick, TempoCursor->next->Time);
      if (EngineVars.Sw->SendClock.load()) NextDueTick = std::min(NextDueTick, Nearest(NextClockTick));
      if (EngineVars.Sw->MetronomeOn.load()) NextDueTick = std::min({NextDueTick, EngineVars.NextBeatTick, ClickEndTick});
      if (EngineVars.MtcOutputOn.load() && EngineVars.Sw->SyncMode.load() == 1) NextDueTick = std::min(NextDueTick, NextQuarterFrameTick);
    }
    // Played-through notes are sent in every round, so a long catch-up does not hold them back.
    DrainThru();
  } while (EngineVars.Sw->SongPlaying.load() && Time->CurrentTick.load() >= NextDueTick);

  if (Now - EngineVars.LastNoticeMs > Time->NotifyInterval) {
    if (Now >= EngineVars.StartMoment) Notify(kNotifyPosition, 0, 0);
    EngineVars.LastNoticeMs = Now;
  }
  // In sync mode 3, more than 500 ms without time code asks for a stop. The wait for the first
  // sync is exempt.
  if (EngineVars.Sw->SyncMode.load() == 3 && Now - EngineVars.LastMtcArrival > 500 && !waiting) SetStop(EngineVars.Sw->Recording.load() ? 0 : 1);
  if (!EngineVars.Sw->SongPlaying.load() && !EngineVars.Sw->Recording.load() && !AudioPlayingFlag(*Tracks) && EngineVars.Sw->SyncMode.load() == 1 &&
      !EngineVars.CountingIn.load())
    SetStop(0);
  if (EngineVars.StopRequest.load()) Notify(kNotifyStopRequest, EngineVars.StopParam.load(), 0);
}

}  // namespace vx::engine

using namespace vx;
using namespace vx::engine;

extern "C" {

VXSEQ_EXPORT bool BeginPlay(uint8_t CountInBars, int32_t StartDelayMs_) {
  if (!Tracks || !Time || !EngineVars.Sw || !Tempo || !Meter || !Ports) return false;
  bool countIn = false;
  bool sppWait = false;
  uint16_t statusText = 0;
  const uint8_t mode = EngineVars.Sw->SyncMode.load();
  {
    TSuspend s;
    CountInBeat = 0;
    RepeatCounter = 0;
    // Clears the remembered status, so the first message on each of these ports carries its status
    // byte.
    for (int p = 1; p <= 16; ++p) LastStatus[p].store(0);
    ActiveCount = 0;
    for (int t = 1; t <= Tracks->LastUsedTrack && t <= kSongTrackCount; ++t)
      if (EngineVars.TrackPlay[t].First && Tracks->PlayState[t] != 0) ActiveTracks[ActiveCount++] = t;
    if (Tracks->LastUsedTrack != 0 && ActiveCount > 0) EngineVars.Sw->SongPlaying.store(true);
    EngineVars.ConductorStart = EngineVars.ConductorEnd = EngineVars.ConductorNextEnd = -1;
    EngineVars.ConductorUseNext = false;
    const int32_t cur = Time->CurrentTick.load();
    if (EngineVars.LoopOn) {
      // The tracks are taken to the loop start only for the snapshot. The chase to the current
      // tick further down must come later, as it leaves the state from which playing begins.
      GainNodeChase(LoopStartAt(cur));
      ChaseTimeInternal(LoopStartAt(cur));
      for (int t = 1; t <= kSongTrackCount; ++t) Snapshot[t] = EngineVars.TrackPlay[t];
    }
    Anchor = LoopStartAt(cur + 1);
    GainNodeChase(cur);
    ChaseTimeInternal(cur);
    if (EngineVars.Sw->ChaseControllers.load() && cur != 0) ChaseControllersAtStart();
    if (!EngineVars.GainNodesOff) {
      for (int t = 1; t <= kSongTrackCount; ++t)
        if (EngineVars.TrackPlay[t].First && !EngineVars.GainNodes[t].empty() && Tracks->Port[t] <= 16 && Tracks->Channel[t] > 0 &&
            GainBefore[t] >= 0)
          SendMixerMessage(Tracks->Port[t], 0xB0 + (Tracks->Channel[t] - 1), EngineVars.GainStartController,
                           static_cast<uint8_t>(std::min(127, 2 * EngineVars.GainNodes[t][GainBefore[t]].Level)), 2);
    }
    EngineVars.Sw->EngineActive.store(true);
    // Old note ends must be gone before ChooseNext, which would otherwise pick one of them as the
    // next event.
    ClearNoteEnds();
    ChooseNext();
    NoteOffDue = false;
    EngineVars.WaveOutPos = EngineVars.WaveOutTime = EngineVars.WaveInPos = EngineVars.WaveInTime = 0;
    EngineVars.WaveDiff = 0;
    EngineVars.WaveDiffCount = 0;

    if (mode == 2 || mode == 3) {
      // Holds the song back until sync arrives and keeps the flag for later. Beats and clocks are
      // put out of reach meanwhile.
      EngineVars.SavedSongPlaying = EngineVars.Sw->SongPlaying.load();
      EngineVars.Sw->SongPlaying.store(false);
      statusText = mode == 2 ? 20006 : 20007;
      EngineVars.WaitingForSync.store(true);
      EngineVars.NextBeatTick = kMaxInt;
      NextClockTick = kMaxInt;
      ClockCount = 0;
      ResetSyncInput();
    } else {
      EngineVars.WaitingForSync.store(false);
    }
    ClickEndTick = EngineVars.WaitingForSync.load() ? kMaxInt : EngineVars.NextBeatTick + (Metro ? Metro->Length : 0);
    EngineVars.CountingIn.store(false);
    StartTick = cur;
    StartDelayMs = StartDelayMs_;
    NextQuarterFrameTick = kMaxInt;
    countIn = EngineVars.Sw->MetronomeOn.load() && mode == 1 && (EngineVars.Sw->Recording.load() || EngineVars.Sw->AllowCountIn.load()) &&
              CountInBars > 0;
    if (StartTick == 0) SendPatches();
    if (countIn) {
      // The count-in changes these values, so they are saved first; EndCountIn restores them.
      SavedNextBeat = EngineVars.NextBeatTick;
      EngineVars.SavedSongPlaying = EngineVars.Sw->SongPlaying.load();
      EngineVars.Sw->SongPlaying.store(false);
      sppWait = SongPositionOut();
      MtcSetUp();
      EngineVars.SavedSendClock = EngineVars.Sw->SendClock.load();
      EngineVars.Sw->SendClock.store(false);
      EngineVars.CountingIn.store(true);
      // Two bars of four beats at 480 ticks per beat end 480 * 2 * 4 = 3840 ticks after the start.
      EngineVars.CountInEndTick = Meter->TicksperBeat * CountInBars * Meter->Numerator + StartTick;
    } else if (mode == 1) {
      sppWait = SongPositionOut();
      MtcSetUp();
      if (EngineVars.Sw->SendClock.load()) SendOutAllPorts(cur != 0 ? 0xFB : 0xFA);
    }
    if (!countIn) {
      Now = 0;
      Time->StartTimeMs = 0;
    }
  }
  // Gives devices time to move to the new position. The wait lies outside the suspended section so
  // that the timer can send the queued position meanwhile.
  if (sppWait) {
    const uint32_t start = timeGetTime();
    while (timeGetTime() - start < Time->SPPDelay) std::this_thread::yield();
  }
  // What was queued above should leave before the play clock starts. The wait is bounded, so a
  // blocked port delays the start only briefly.
  WaitForBufferToEmpty();
  if (!StartClock()) return false;
  if (countIn)
    Notify(kNotifyStatusBox, 1, AddressParam(StatusBoxText(20008)));
  else if (mode != 1)
    Notify(kNotifyStatusBox, 1, AddressParam(StatusBoxText(statusText)));
  return true;
}

VXSEQ_EXPORT bool InCountDown() { return EngineVars.CountingIn.load(); }

// Returns 9999999 when no count-in is running. Otherwise the remaining ticks are converted at the
// current tempo: 960 ticks at 0.5 ms each give 480.
VXSEQ_EXPORT int32_t MSBeforeCountDownEnds() {
  if (!EngineVars.CountingIn.load() || !Time) return 9999999;
  return static_cast<int32_t>(TruncInt64((EngineVars.CountInEndTick - Time->CurrentTick.load()) * static_cast<long double>(EngineVars.MsPerTick)));
}

VXSEQ_EXPORT void AbortSync() {
  if (!Time) return;
  TSuspend s;
  EngineVars.WaitingForSync.store(false);
  // Returns to the tick where play was started. The stop itself is only requested here, and
  // PlayTickBody passes it on.
  Time->CurrentTick.store(StartTick);
  SetStop(0);
}

}  // extern "C"
