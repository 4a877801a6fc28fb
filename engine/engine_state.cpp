#include "engine/engine_state.h"

#include <cstdio>
#include <thread>

#include "platform/error_box.h"
#include "platform/mmtime.h"
#include "platform/mmtimer_rest.h"

#if __has_include("platform/handles.h")
#include "platform/handles.h"
#include "platform/static_init.h"
#define VX_ENGINE_HAVE_HANDLES 1
#endif

namespace vx::engine {

// The metronome record in use until the program assigns its own.
namespace {
TMetroRec OwnMetroRec{};
}

TTrackVarsRec* Tracks = nullptr;
TPortVarsRec* Ports = nullptr;
TTimeVarsRec* Time = nullptr;
TTempoVarsRec* Tempo = nullptr;
VX_CONSTINIT TEngineVars EngineVars;
TSMPTERec* Smpte = nullptr;
MeterVarsRec* Meter = nullptr;
TMetroRec* Metro = &OwnMetroRec;
TMetroRec2* Metro2 = nullptr;
TCircBufRec* Ring = nullptr;

std::atomic<HWND> NotifyWindow{0};
HWND SecondWindow = 0;
uint8_t LanguageCode = 0;
std::atomic<const TLanguageModule*> LanguageModule{nullptr};

std::atomic<uint8_t> TimerPeriod{10};
std::atomic<int32_t> WaveTrack{-1};

TMessageRing<TOutMsg, 300> MainRing;
TMessageRing<TOutMsg, 300> RetryRing;
TMessageRing<TOutMsg, 1000> ThruRing;
TMessageRing<TStagedNote, 200> InputStaging;
TMessageRing<TStagedNote, 200> SurfaceStaging;

void WakeIdleClock() { WakeRestingTimer(&EngineVars.IdleWake); }
std::atomic<uint8_t> LastStatus[33];

int64_t Now = 0;
int32_t StartDelayMs = 0;
int32_t StartTick = 0;

TempoRec* TempoCursor = nullptr;
TempoRec* TempoHead = nullptr;
TempoRec* TempoTail = nullptr;
MeterRec* MeterCursor = nullptr;
MeterRec* MeterHead = nullptr;
MeterRec* MeterTail = nullptr;
double TicksPerMs = 0.24;

int32_t LoopStart = 0;
int32_t LoopEnd = 0;
std::vector<TEngineBarChange> BarChanges;

// --- Suspension --------------------------------------------------------------

// One flag keeps the timer tick, the input callback and the caller's-thread
// sections apart. The timer only tries it and skips the tick when it is
// taken; the others wait for it. A thread that holds it may nest sections.
namespace {
std::atomic<bool> EngineLock{false};
thread_local int t_depth = 0;

bool TryLockEngine() {
  bool expected = false;
  return EngineLock.compare_exchange_strong(expected, true, std::memory_order_acquire, std::memory_order_relaxed);
}
void LockEngine() {
  for (int spins = 0; !TryLockEngine(); ++spins) {
    if (spins < 64) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}
void UnlockEngine() { EngineLock.store(false, std::memory_order_release); }
}  // namespace

bool EnterTick() {
  if (!TryLockEngine()) return false;
  if (!EngineVars.Sw || !EngineVars.Sw->EngineActive.load(std::memory_order_acquire)) {
    UnlockEngine();
    return false;
  }
  t_depth = 1;
  return true;
}

void LeaveTick() {
  t_depth = 0;
  UnlockEngine();
}

bool EnterInput() {
  const uint32_t start = timeGetTime();
  for (;;) {
    LockEngine();
    if (!EngineVars.Sw) break;
    if (EngineVars.Sw->EngineActive.load(std::memory_order_acquire)) {
      t_depth = 1;
      return true;
    }
    UnlockEngine();
    // The program is rewriting what the callback reads: wait for it, but not
    // for ever (a message that waited half a second is dropped).
    if (timeGetTime() - start > 500) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  UnlockEngine();
  return false;
}

void LeaveInput() { LeaveTick(); }


static void WaitForTickToEnd() {
  if (t_depth > 0) return;
  LockEngine();
  UnlockEngine();
}

TSuspend::TSuspend() {
  if (t_depth++ == 0) LockEngine();
}
TSuspend::~TSuspend() {
  if (--t_depth == 0) UnlockEngine();
}

// --- Helpers -----------------------------------------------------------------

int64_t NowMs() { return static_cast<int64_t>(timeGetTime()); }

// While the clock is stopped the main window does not poll the ring at its
// playing pace (it may rest), so the first record after a drain also posts
// WM_USER+1, which drains at once. The main window clears NotifyPending
// after a drain, fences and looks at the ring again; the fence here pairs
// with that, so between the two sides no record is left unsignalled.
bool Notify(uint8_t type, int32_t wParam, int32_t lParam) {
  if (!Ring || !EngineVars.Sw) return false;
  const HWND window = NotifyWindow.load(std::memory_order_relaxed);
  const bool signalled = WriteNotification(*Ring, *EngineVars.Sw, window, NowMs(), type, wParam, lParam);
  if (type == kNotifyStopRequest || EngineVars.Sw->ClockRunning.load(std::memory_order_acquire)) return signalled;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (signalled || !EngineVars.Sw->NotifyPending.load(std::memory_order_acquire))
    return PostMessage(window, WM_USER + 1, 0, 0) || signalled;
  return false;
}

int32_t AddressParam(const void* p) {
#ifdef VX_ENGINE_HAVE_HANDLES
  return static_cast<int32_t>(RegisterHandle(const_cast<void*>(p)));
#else
  // Until the handle table exists the address is carried by its low 32 bits.
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
#endif
}

bool AddressParamLive(int32_t param) {
#ifdef VX_ENGINE_HAVE_HANDLES
  return param != 0 && HandleTarget(static_cast<THandle>(param)) != nullptr;
#else
  return param != 0;
#endif
}

void EngineErrorBox(const std::string& text, const std::string& caption) { vx::ShowSystemErrorBox(text, caption); }

// --- Load and unload ---------------------------------------------------------

namespace {

// Runs when the library is loaded: the state the engine starts in.
__attribute__((constructor)) void EngineLoaded() {
  for (auto& s : LastStatus) s.store(0, std::memory_order_relaxed);
  MainRing.Reset();
  RetryRing.Reset();
  ThruRing.Reset();
  InputStaging.Reset();
  SurfaceStaging.Reset();
  EngineVars.CaptureBuffer.store(nullptr);
  EngineVars.CaptureOn.store(false);
  EngineVars.WaveInHandle = EngineVars.WaveOutHandle = 0;
  EngineVars.WaitingForSync.store(false);
  OwnMetroRec = TMetroRec{};
  Metro = &OwnMetroRec;
  ClearNoteEnds();
  ResetSchedulerState();
}

// Runs when the library is unloaded: releases the copies the engine holds.
// Neither stops a timer nor closes a port; the program does both at exit.
__attribute__((destructor)) void EngineUnloaded() {
  for (auto& g : EngineVars.GainNodes) std::vector<GainNodeElement>().swap(g);
  std::vector<TEngineBarChange>().swap(BarChanges);
  Metro = &OwnMetroRec;
}

}  // namespace

}  // namespace vx::engine

using namespace vx::engine;

extern "C" {

VXSEQ_EXPORT void WaitForEngineIdle() { WaitForTickToEnd(); }

VXSEQ_EXPORT uint32_t EngineRingOverflows(uint8_t ring) {
  switch (ring) {
    case vx::kEngineRingMain: return MainRing.Dropped();
    case vx::kEngineRingRetry: return RetryRing.Dropped();
    case vx::kEngineRingThru: return ThruRing.Dropped();
    case vx::kEngineRingInputStaging: return InputStaging.Dropped();
    case vx::kEngineRingSurfaceStaging: return SurfaceStaging.Dropped();
    case vx::kEngineRingCapture: return EngineVars.CaptureDropped.load();
    case vx::kEngineNoteEndsSentEarly: return EngineVars.NoteEndsSentEarly.load();
    default: return 0;
  }
}

}  // extern "C"
