// The engine's clock: the periodic timer with its idle and play callbacks,
// the conversion between absolute milliseconds and song ticks through the
// tempo segment in TempoVars, the speed factor, re-basing, and the chase of
// every track's play cursor and the tempo and meter cursors to a tick.
#include <algorithm>
#include <cmath>

#include "core/time_rounding.h"
#include "engine/engine_state.h"
#include "platform/devices/midi.h"
#include "platform/mmtimer_rest.h"

namespace vx::engine {

namespace {

// A track counts as having events when its list has a first event.
bool HasEvents(int t) { return EngineVars.TrackPlay[t].First != nullptr; }

// Start of the bar k bars after the bar holding tick, under the meter chased
// to tick. Bars are counted from the meter's own start, so a meter change
// that does not fall on tick 0 still gives whole bars.
int64_t BarStart(int32_t tick, int k) {
  ChaseMeterToTick(tick);
  const int64_t bar = static_cast<int64_t>(Meter->TicksperBeat) * Meter->Numerator;
  if (bar <= 0) return tick;
  return Meter->MeterOffset + (TruncInt64(static_cast<long double>(tick - Meter->MeterOffset) / bar) + k) * bar;
}

void ComputeLoopLengths() {
  for (int t = 1; t <= kSongTrackCount; ++t) {
    TTrackPlay& tp = EngineVars.TrackPlay[t];
    tp.LoopLen = 0;
    if (Tracks && Tracks->LoopCount[t] != 0 && HasEvents(t) && tp.Last && Meter)
      tp.LoopLen = PinToInt32(BarStart(tp.Last->TimeStamp, 1) - BarStart(tp.First->TimeStamp, 0));
  }
  if (Meter && Time) ChaseMeterToTick(Time->CurrentTick.load(std::memory_order_relaxed));
}

}  // namespace

void LoadTempoFromCursor() {
  if (!Tempo) return;
  TempoRec* r = TempoCursor ? TempoCursor : TempoTail;
  if (r) {
    Tempo->BPM = r->Tempo;
    Tempo->SegmentTick = r->Time;
    Tempo->SegmentMs = r->Ms;
  }
  Tempo->TicksPerSecond = Tempo->BPM / 60.0 * Tempo->PPQ;
  Tempo->TicksPerFrame = Tempo->TicksPerSecond / 30.0;
  TicksPerMs = Tempo->TicksPerSecond / 1000.0;
  EngineVars.MsPerTick = Tempo->TicksPerSecond > 0 ? 1000.0 / Tempo->TicksPerSecond : 0.0;
  EngineVars.TicksPerClock = static_cast<int32_t>(RoundHalfEven(Tempo->PPQ / 24.0L));
}

void ChaseTempoInternal(int32_t tick) {
  TempoRec* c = TempoHead;
  while (c && c != TempoTail && c->next && c->next->Time <= tick) c = c->next;
  TempoCursor = c;
  LoadTempoFromCursor();
  if (c == TempoTail) TempoCursor = nullptr;
}

static void LoadMeterFromCursor(MeterRec* r) {
  if (!Meter || !r) return;
  Meter->Numerator = r->Numerator;
  Meter->Denominator = r->Denominator;
  Meter->MeasureOffset = r->Measure;
  Meter->MeterOffset = r->Time;
  const int32_t ppq = Tempo ? Tempo->PPQ : 120;
  Meter->TicksperBeat = r->Denominator ? static_cast<int32_t>(TruncInt64(4.0L / r->Denominator * ppq)) : ppq;
}

void ChaseMeterToTick(int32_t tick) {
  MeterRec* c = MeterHead;
  while (c && c != MeterTail && c->next && c->next->Time <= tick) c = c->next;
  LoadMeterFromCursor(c);
  MeterCursor = c == MeterTail ? nullptr : c;
}

void ChaseMeterByMeasure(int32_t measure) {
  MeterRec* c = MeterHead;
  while (c && c != MeterTail && c->next && c->next->Measure <= measure) c = c->next;
  LoadMeterFromCursor(c);
  MeterCursor = c;
}

int32_t MeasureToTick(int32_t measure) {
  if (!Meter) return 0;
  ChaseMeterByMeasure(std::max(1, measure));
  return PinToInt32(static_cast<int64_t>(Meter->TicksperBeat) * Meter->Numerator * (measure - Meter->MeasureOffset) +
                    Meter->MeterOffset);
}

int64_t MsAt(int32_t tick) {
  if (!Tempo) return 0;
  return RoundHalfEven(static_cast<long double>(RoundHalfEven(static_cast<long double>(tick - Tempo->SegmentTick) * EngineVars.MsPerTick)) +
                   Tempo->SegmentMs);
}

int64_t ScaledMsAt(int32_t tick) {
  if (!Time || Time->CurrentTick.load(std::memory_order_relaxed) == 0) return 0;
  const int64_t ms = MsAt(tick);
  const double f = Time->SpeedFactor;
  if (f == 1.0 || f <= 0.0) return ms;
  return RoundHalfEven(ms * (1.0L / f));
}

int32_t RealTimeToTicksInternal(int64_t ms) {
  if (!Time || !Tempo) return 0;
  const long double rel = static_cast<long double>(ms - Time->ClockStartMs - RoundHalfEven(Tempo->SegmentMs));
  return PinToInt32(RoundHalfEven(rel * TicksPerMs) + Tempo->SegmentTick);
}

int64_t DueUsAt(int32_t tick) {
  if (!Time || !Tempo || TicksPerMs <= 0 || !EngineVars.Sw || EngineVars.Sw->SyncMode.load() != 1 ||
      EngineVars.WaitingForSync.load())
    return 0;
  long double ms = static_cast<long double>(Time->ClockStartMs) + RoundHalfEven(Tempo->SegmentMs) +
                   (tick - Tempo->SegmentTick) / static_cast<long double>(TicksPerMs);
  const double f = Time->SpeedFactor;
  if (f > 0.0 && f != 1.0) ms = Time->StartTimeMs + (ms - Time->StartTimeMs) / f;
  return static_cast<int64_t>(std::llround(ms * 1000.0L));
}

TSendAt::TSendAt(int32_t tick) { SetMidiSendTime(DueUsAt(tick)); }
TSendAt::~TSendAt() { SetMidiSendTime(0); }

void ComputeNextTicks() {
  EngineVars.NextEventTick = kMaxInt;
  EngineVars.NextTrack = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    TTrackPlay& tp = EngineVars.TrackPlay[t];
    if (!HasEvents(t) || !tp.Cursor) continue;
    tp.NextTick = PinToInt32(static_cast<int64_t>(tp.Cursor->TimeStamp) +
                             static_cast<int64_t>(tp.LoopLen) * tp.RepeatIndex);
    if (tp.Live && tp.NextTick < EngineVars.NextEventTick) {
      EngineVars.NextEventTick = tp.NextTick;
      EngineVars.NextTrack = t;
    }
  }
  if (Time && EngineVars.Sw && Time->EndTick < EngineVars.NextEventTick) {
    EngineVars.NextEventTick = Time->EndTick;
    EngineVars.Sw->SongPlaying.store(false);
    EngineVars.SavedSongPlaying = false;
  }
  if (Meter && Time && Tempo && Meter->TicksperBeat > 0) {
    const int32_t cur = Time->CurrentTick.load(std::memory_order_relaxed);
    int64_t beat = TruncInt64(static_cast<long double>(cur - Meter->MeterOffset) / Meter->TicksperBeat) *
                       Meter->TicksperBeat + Meter->MeterOffset;
    if (Tempo->PPQ > 0 && cur % Tempo->PPQ != 0) beat += Meter->TicksperBeat;
    EngineVars.NextBeatTick = PinToInt32(beat);
  }
}

int32_t ChaseTimeInternal(int32_t tick) {
  if (!Tracks || !Meter || !Tempo || !Time) return kMaxInt;
  ComputeLoopLengths();
  for (int t = 1; t <= kSongTrackCount; ++t) {
    TTrackPlay& tp = EngineVars.TrackPlay[t];
    tp.RepeatIndex = 0;
    int32_t target = tick;
    const uint16_t loops = Tracks->LoopCount[t];
    if (loops != 0 && HasEvents(t) && tick >= tp.First->TimeStamp && tp.LoopLen > 0) {
      const uint16_t q = static_cast<uint16_t>(TruncInt64(static_cast<long double>(tick - tp.First->TimeStamp) / tp.LoopLen));
      tp.RepeatIndex = q;
      target = loops < q ? tick : PinToInt32(tick - static_cast<int64_t>(q) * tp.LoopLen);
    }
    tp.Live = false;
    if (HasEvents(t) && Tracks->PlayState[t] != 0) {
      EvRec* c = tp.First;
      while (c->TimeStamp < target && c != tp.Last && c->next) c = c->next;
      tp.Cursor = c;
      if (c->TimeStamp >= target) {
        tp.Live = true;
      } else if (tp.RepeatIndex < loops) {
        tp.Live = true;
        tp.RepeatIndex++;
        tp.Cursor = tp.First;
      }
    }
  }
  ChaseTempoInternal(tick);
  ChaseMeterToTick(tick);
  ComputeNextTicks();
  return GainNodeChase(tick);
}

bool KillTimer() {
  if (!Time) return false;
  const int32_t id = Time->TimerID.load();
  if (id == 0) return true;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (timeKillEvent(static_cast<UINT>(id)) == TIMERR_NOERROR) {
      Time->TimerID.store(0);
      timeEndPeriod(TimerPeriod.load());
      if (EngineVars.Sw) EngineVars.Sw->ClockRunning.store(false);
      return true;
    }
  }
  return false;
}

namespace {

bool StartTimer(TTimerKind kind) {
  if (!Time) return false;
  EngineVars.LastInputTick.store(0);
  TIMECAPS caps{};
  timeGetDevCaps(&caps, sizeof(caps));
  const uint8_t period = TimerPeriod.load();
  timeBeginPeriod(period);
  // A due message goes out on the first tick after its time: at most a
  // period late, and a few ms more on a busy machine.
  SetMidiScheduleLead((static_cast<int64_t>(period) + 4) * 1000);
  EngineVars.StopRequest.store(false);
  EngineVars.FirstTickDone = false;
  EngineVars.InstalledCallback.store(kind);
  const UINT id = timeSetEvent(period, 5, kind == TTimerKind::Play ? &TimerCallBack : &IdleTimerCallBack, 2,
                               TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  Time->TimerID.store(static_cast<int32_t>(id));
  if (id == 0) timeEndPeriod(period);
  return id != 0;
}

}  // namespace

}  // namespace vx::engine

using namespace vx;
using namespace vx::engine;

extern "C" {

// Only one timer runs at a time: a running one is stopped first, so the idle
// and play callbacks never drain the rings side by side.
VXSEQ_EXPORT bool StartIdleClock() {
  if (Time && Time->TimerID.load() != 0) StopClock();
  return StartTimer(TTimerKind::Idle);
}

VXSEQ_EXPORT bool StartClock() {
  StopClock();
  const bool ok = StartTimer(TTimerKind::Play);
  if (ok && EngineVars.Sw) EngineVars.Sw->ClockRunning.store(true);
  return ok;
}

VXSEQ_EXPORT void StopClock() {
  const bool hadTimer = Time && Time->TimerID.load() != 0;
  const bool killed = KillTimer();
  if (EngineVars.InstalledCallback.load() == TTimerKind::Play) EngineVars.CountingIn.store(false);
  // The callback is gone with its timer; a later stop with no timer (as
  // StartClock makes before it starts) leaves a new count-in alone.
  if (hadTimer && killed) EngineVars.InstalledCallback.store(TTimerKind::None);
}

VXSEQ_EXPORT void SetTimerPeriod(uint8_t Ms) {
  if (Ms == 0 || Ms == TimerPeriod.load()) return;
  const bool running = Time && Time->TimerID.load() != 0;
  if (running) StopClock();
  TimerPeriod.store(Ms);
  if (running) StartIdleClock();
}

VXSEQ_EXPORT int32_t RealTimeToTicks(int64_t Ms) { return RealTimeToTicksInternal(Ms); }

VXSEQ_EXPORT void CalcSongStart(int32_t Tick) {
  if (!Time) return;
  TSuspend s;
  const int64_t now = NowMs();
  if (Time->CurrentTick.load() == 0) Time->StartTimeMs = now;
  else Time->StartTimeMs = now - ScaledMsAt(Tick);
  Time->ClockStartMs = Time->StartTimeMs;
}

VXSEQ_EXPORT void DLLChaseTempo(int32_t Tick) {
  TSuspend s;
  ChaseTempoInternal(Tick);
}

VXSEQ_EXPORT int32_t DLLChaseTime(int32_t Tick) {
  TSuspend s;
  return ChaseTimeInternal(Tick);
}

VXSEQ_EXPORT void TimerCallBack(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  if (!EnterTick()) return;
  if (!EngineVars.FirstTickDone) {
    EngineVars.FirstTickDone = true;
    const int64_t now = NowMs();
    const int32_t cur = Time->CurrentTick.load();
    Time->StartTimeMs = now + StartDelayMs - (cur != 0 ? ScaledMsAt(cur) : 0);
    Time->ClockStartMs = Time->StartTimeMs;
    EngineVars.LastNoticeMs = Time->StartTimeMs;
    Time->InputStartMs = Time->StartTimeMs;
    EngineVars.StartMoment = now + StartDelayMs;
  }
  PlayTickBody();
  LeaveTick();
}

// With the rings empty the idle clock rests until the next push wakes it
// (a message queued, MIDI thru, staged input); a send its driver refused
// keeps it ticking until the retry goes out.
VXSEQ_EXPORT void IdleTimerCallBack(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  const uint32_t seen = EngineVars.IdleWake.load();
  if (!EnterTick()) return;
  const bool done = IdleTickBody();
  LeaveTick();
  if (done) RestTimerUntilWoken(&EngineVars.IdleWake, seen);
}

}  // extern "C"
