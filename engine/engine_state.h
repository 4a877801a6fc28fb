#pragma once
// The engine library's private state: the assigned records, the rings, the
// clock and chase state, and the suspension that keeps the timer callbacks
// away from data the caller's thread is writing. Hidden from the program.
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/shared_records.h"
#include "engine/message_ring.h"
#include "engine/vxseq32.h"

namespace vx::engine {

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr int32_t kLargest24 = 16777215;

// Records of the program (nil until assigned; MetroRec starts on a block of our own).
extern TTrackVarsRec* Tracks;
extern TPortVarsRec* Ports;
extern TTimeVarsRec* Time;
extern TTempoVarsRec* Tempo;
extern TSMPTERec* Smpte;
extern MeterVarsRec* Meter;
extern TMetroRec* Metro;
extern TMetroRec2* Metro2;
extern TCircBufRec* Ring;

extern std::atomic<HWND> NotifyWindow;
extern HWND SecondWindow;
extern uint8_t LanguageCode;
extern std::atomic<const TLanguageModule*> LanguageModule;

// Settings.
extern std::atomic<uint8_t> TimerPeriod;
extern std::atomic<int32_t> WaveTrack;

// Output.
extern TMessageRing<TOutMsg, 300> MainRing;
extern TMessageRing<TOutMsg, 300> RetryRing;
extern TMessageRing<TOutMsg, 1000> ThruRing;
extern TMessageRing<TStagedNote, 200> InputStaging;
extern TMessageRing<TStagedNote, 200> SurfaceStaging;
extern std::atomic<uint8_t> LastStatus[33];  // per port 1..32
void WakeIdleClock();

// Clock.
enum class TTimerKind : uint8_t { None, Idle, Play };
extern int64_t Now;
extern int32_t StartDelayMs;
extern int32_t StartTick;

// Tempo and meter cursors (nil: no further change ahead) and derived values.
extern TempoRec* TempoCursor;
extern TempoRec* TempoHead;
extern TempoRec* TempoTail;
extern MeterRec* MeterCursor;
extern MeterRec* MeterHead;
extern MeterRec* MeterTail;
extern double TicksPerMs;

// Per track 1..48.
struct TTrackPlay {
  EvRec* Cursor = nullptr;
  EvRec* First = nullptr;
  EvRec* Last = nullptr;
  int32_t NextTick = 0;
  int32_t LoopLen = 0;
  uint16_t RepeatIndex = 0;
  bool Live = false;
};

extern int32_t LoopStart;
extern int32_t LoopEnd;
extern std::vector<TEngineBarChange> BarChanges;

// --- Suspension --------------------------------------------------------------

// A tick of either timer callback: false (and nothing to do) while the engine
// is suspended or EngineActive is clear.
bool EnterTick();
void LeaveTick();
// The input callback's section: waits while the caller's thread holds the
// engine or the program has cleared EngineActive; false when it gave up.
bool EnterInput();
void LeaveInput();

// Keeps the timer and input callbacks out for the scope (any thread; nests).
class TSuspend {
 public:
  TSuspend();
  ~TSuspend();
  TSuspend(const TSuspend&) = delete;
  TSuspend& operator=(const TSuspend&) = delete;
};

// --- Helpers shared by the units ---------------------------------------------

int64_t NowMs();
// Writes a notification (timer thread or caller's thread).
bool Notify(uint8_t type, int32_t wParam, int32_t lParam);
// A 32-bit parameter that stands for an address.
int32_t AddressParam(const void* p);
// True while a handle from AddressParam still stands for a live record.
bool AddressParamLive(int32_t param);
// Text of an engine message (language module first), at most 255 bytes.
std::string EngineText(uint16_t id);
// Shows an error the way the engine's message boxes would (standard error:
// the library has no windows).
void EngineErrorBox(const std::string& text, const std::string& caption);

// Output (output.cpp).
uint32_t SendShort(uint32_t handle, uint32_t message);
template <uint32_t N>
bool Enqueue(TMessageRing<TOutMsg, N>& ring, uint32_t handle, uint32_t message);
template <uint32_t N>
void Drain(TMessageRing<TOutMsg, N>& ring);
extern template bool Enqueue<300>(TMessageRing<TOutMsg, 300>&, uint32_t, uint32_t);
extern template bool Enqueue<1000>(TMessageRing<TOutMsg, 1000>&, uint32_t, uint32_t);
extern template void Drain<300>(TMessageRing<TOutMsg, 300>&);
extern template void Drain<1000>(TMessageRing<TOutMsg, 1000>&);
uint32_t PortHandle(int port);
void SendOutMessage(uint8_t port, uint32_t message, bool pluginMark);
bool SendEventWithRunningStatus(int dataBytes, uint8_t status, uint8_t data1, int portMode, int track,
                                uint8_t data2);
bool ScheduledSendEvent(EvRec* e, int track);
uint8_t SendMidiEvent(EvRec* e, bool queueNoteOff, int32_t track, int32_t portMode);
void DirectControllerSweep(uint8_t controller, uint8_t value);
void ShutOffSustainedNotesDirect(bool notify);
void DrainStaging();
void DrainThru();
// Releases every held thru note (input.cpp); from the main thread through
// the main ring and CircBuf, from the input thread through the thru ring and
// the staging ring.
void ReleaseHeldThruNotes(bool fromInputThread);
void ChaseControllersAtStart();
// Clears the external-sync state of the input side (a run begins waiting).
void ResetSyncInput();
// After an external sync source locked: song position, MTC set-up and start
// or continue, as a run with the internal clock begins (scheduler.cpp).
void StartOutputsAfterSync();

struct TEngineVars {
  TSwitchesRec* Sw = nullptr;
  uint8_t BankMode = 1;
  std::atomic<uint16_t> SysexInBufferSize{128};
  std::atomic<bool> SpecialControllers{true};
  std::atomic<bool> MtcOutputOn{true};
  std::atomic<bool> MetronomeOnSoftSynth{true};
  std::atomic<bool> CaptureOn{false};
  std::atomic<TCaptureRing*> CaptureBuffer{nullptr};
  std::atomic<uint32_t> CaptureDropped{0};
  // Where the next sysex byte goes in the capture ring's byte ring (guarded
  // by the capture lock).
  uint32_t CaptureSysexPos = 0;
  std::atomic<uint32_t> NoteEndsSentEarly{0};
  // Bumped by every push onto the rings the idle clock drains; the idle clock
  // rests on it while they are empty (WakeIdleClock after a push).
  std::atomic<uint32_t> IdleWake{0};
  std::atomic<TTimerKind> InstalledCallback{TTimerKind::None};
  std::atomic<bool> StopRequest{false};
  std::atomic<int32_t> StopParam{0};
  bool FirstTickDone = false;
  int64_t StartMoment = 0;
  int64_t LastNoticeMs = 0;
  double MsPerTick = 1000.0 / 240.0;
  int32_t TicksPerClock = 5;
  TTrackPlay TrackPlay[kSongTrackCount + 1]{};
  int32_t NextEventTick = kMaxInt;
  int32_t NextTrack = 0;
  int32_t NextBeatTick = 0;

  // Gain nodes (copies) and their walk.
  std::vector<GainNodeElement> GainNodes[kSongTrackCount + 1]{};
  bool GainNodesOff = true;
  uint8_t GainStartController = 102;

  // Loops and bar changes.
  bool LoopOn = false;
  int32_t ConductorStart = -1, ConductorEnd = -1, ConductorNextEnd = -1;
  bool ConductorRepeat = false, ConductorUseNext = false;
  // Input notes are reported to the program (the conductor window's control).
  std::atomic<bool> InputNotesReported{false};

  // Count-in.
  std::atomic<bool> CountingIn{false};
  int32_t CountInEndTick = 0;
  std::atomic<bool> WaitingForSync{false};
  std::atomic<bool> SavedSongPlaying{false};
  bool SavedSendClock = false;

  // Wave sampling.
  uint32_t WaveInHandle = 0, WaveOutHandle = 0;
  int32_t WaveOutPos = 0, WaveOutTime = 0, WaveInPos = 0, WaveInTime = 0;
  int64_t WaveDiff = 0;
  int32_t WaveDiffCount = 0;

  // Input.
  std::atomic<int32_t> LastInputTick{0};
  // Time of the last MTC quarter frame received (timer and input sections).
  int64_t LastMtcArrival = 0;
};
extern TEngineVars EngineVars;

int OutPortCount();

// Note-end queue (note_ends.cpp).
struct TNoteEnd {
  int32_t Due;
  uint8_t Status;
  uint8_t Note;
  uint8_t EventStatus;
  uint8_t Port;
  int32_t Track;
  // The handle the note-on was announced with (never the event's address: the
  // event may be deleted while it sounds); 0 when none was given.
  uint32_t EventHandle;
};
void ClearNoteEnds();
bool NoteEndsEmpty();
int NoteEndCount();
// Queues a note end; when the queue is full the earliest end is handed back
// in evicted (to be sent now) and true is answered for it.
bool AddNoteEnd(const TNoteEnd& e, TNoteEnd& evicted);
bool TakeEarliestNoteEnd(TNoteEnd& out);
int32_t EarliestNoteEndDue();
void SendNoteEndNow(const TNoteEnd& n, bool notify, bool viaMainRing);

// Clock and chase (clock.cpp).
int64_t MsAt(int32_t tick);
int64_t ScaledMsAt(int32_t tick);
int32_t RealTimeToTicksInternal(int64_t ms);
// The moment (MicroTime) the running clock reaches tick; 0 when the clock
// follows an outside source.
int64_t DueUsAt(int32_t tick);
// Messages sent while one lives are meant for the moment of its tick: a
// device that places messages within its period puts them there.
struct TSendAt {
  explicit TSendAt(int32_t tick);
  ~TSendAt();
  TSendAt(const TSendAt&) = delete;
  TSendAt& operator=(const TSendAt&) = delete;
};
void LoadTempoFromCursor();
void ChaseTempoInternal(int32_t tick);
void ChaseMeterToTick(int32_t tick);
void ChaseMeterByMeasure(int32_t measure);
int32_t MeasureToTick(int32_t measure);
int32_t ChaseTimeInternal(int32_t tick);
void ComputeNextTicks();
bool KillTimer();

// Scheduler (scheduler.cpp).
void PlayTickBody();
// Drains the rings; true when nothing is left for a later tick.
bool IdleTickBody();
int32_t GainNodeChase(int32_t tick);
void ResetSchedulerState();

}  // namespace vx::engine
