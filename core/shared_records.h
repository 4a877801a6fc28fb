#pragma once
// Records that the program and the MIDI engine library share in one address
// space. The program allocates each record once at start-up and hands its
// address to the library; both sides then read and write the same fields.
//
// Layout: the records keep the field order, widths and byte offsets of the
// 32-bit engine interface (packed, little-endian), checked by static_asserts.
// Where a record holds a pointer it is a native pointer, so the offsets after
// it and the record's size differ from the 32-bit figures; nothing may depend
// on those figures. Values that travel in 32-bit fields and mean an address
// (notification parameters, packed event payloads) are 32-bit handles from
// the platform handle table, never raw addresses.
//
// Threads: the program's main thread, the engine's timer thread and the MIDI
// input thread all touch these records. Every switch in TSwitchesRec and every
// field the engine writes while the clock runs (TimerID, CurrentTick, Looped)
// is a std::atomic; the notification ring has its own protocol (TCircBufRec).
// Other fields are written by one side while the other side only reads them,
// and multi-field updates are made with EngineActive cleared.
//
// Header-only and Qt-free: the engine library includes it without the rest of
// the core library.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/messages.h"

namespace vx {

#pragma pack(push, 1)

// A multi-byte element of a packed record read and written through memcpy:
// a plain reference to it could be misaligned.
template <typename T>
class TPackedRef {
 public:
  explicit TPackedRef(void* p) : p_(static_cast<unsigned char*>(p)) {}
  operator T() const {
    T v;
    std::memcpy(&v, p_, sizeof v);
    return v;
  }
  TPackedRef& operator=(T v) {
    std::memcpy(p_, &v, sizeof v);
    return *this;
  }
  TPackedRef& operator=(const TPackedRef& other) { return *this = static_cast<T>(other); }
  TPackedRef& operator+=(T v) { return *this = static_cast<T>(static_cast<T>(*this) + v); }
  TPackedRef& operator-=(T v) { return *this = static_cast<T>(static_cast<T>(*this) - v); }
  TPackedRef& operator++() { return *this += 1; }
  TPackedRef& operator--() { return *this -= 1; }

 private:
  unsigned char* p_;
};

// An array indexed from Low to High, as the records declare their per-slot
// and per-port tables (slot numbers from 1, element 0 for MIDI thru).
// Elements without alignment needs are reached by reference, others through TPackedRef.
template <typename T, int Low, int High>
struct TRangeArray {
  T Items[High - Low + 1];
  decltype(auto) operator[](int i) {
    if constexpr (alignof(T) == 1) {
      return (Items[i - Low]);
    } else {
      return TPackedRef<T>(reinterpret_cast<unsigned char*>(this) + (i - Low) * sizeof(T));
    }
  }
  decltype(auto) operator[](int i) const {
    if constexpr (alignof(T) == 1) {
      return (Items[i - Low]);
    } else {
      T v;
      std::memcpy(&v, reinterpret_cast<const unsigned char*>(this) + (i - Low) * sizeof(T), sizeof v);
      return v;
    }
  }
  static constexpr int low() { return Low; }
  static constexpr int high() { return High; }
};

// ---------------------------------------------------------------------------
// Event node (one per event of a track slot's singly linked list).

struct EvRec;
using EvPntr = EvRec*;

struct EvRec {
  EvPntr next;         // following event of the same list
  uint8_t EventType;   // 0x80-0xEF channel message, 125 payload, 126 audio region, 127 text
  uint8_t ByteB;       // first data byte (or bits 24-31 of a packed handle)
  uint8_t ByteC;       // second data byte (or bits 16-23 of a packed handle)
  int32_t TimeStamp;   // ticks from the song start, 0..16,777,215
  uint16_t Dur;        // note length, text-pool index, or bits 0-15 of a packed handle
  uint32_t ScoreBits;  // notation flags
  double StartMs;      // filled on demand by edits that keep absolute time
  double DurMs;
};
static_assert(offsetof(EvRec, EventType) == sizeof(EvPntr));
static_assert(offsetof(EvRec, ByteB) == sizeof(EvPntr) + 1);
static_assert(offsetof(EvRec, ByteC) == sizeof(EvPntr) + 2);
static_assert(offsetof(EvRec, TimeStamp) == sizeof(EvPntr) + 3);
static_assert(offsetof(EvRec, Dur) == sizeof(EvPntr) + 7);
static_assert(offsetof(EvRec, ScoreBits) == sizeof(EvPntr) + 9);
static_assert(offsetof(EvRec, StartMs) == sizeof(EvPntr) + 13);
static_assert(offsetof(EvRec, DurMs) == sizeof(EvPntr) + 21);
static_assert(sizeof(EvRec) == sizeof(EvPntr) + 29);  // 33 with a 32-bit next, 37 here

// Track slots: 1..48 are the song's tracks, t+48 the audio partner of t.
constexpr int kSongTrackCount = 48;
constexpr int kTrackSlotCount = 96;

// ---------------------------------------------------------------------------
// Tempo and meter maps (lists owned by the program, walked by the engine).

struct TempoRec {
  TempoRec* next;
  double Tempo;  // quarter notes per minute
  int32_t Time;  // tick at which the tempo starts
  double Ms;     // milliseconds from the song start to Time
};
static_assert(offsetof(TempoRec, Tempo) == sizeof(void*));
static_assert(offsetof(TempoRec, Time) == sizeof(void*) + 8);
static_assert(offsetof(TempoRec, Ms) == sizeof(void*) + 12);
static_assert(sizeof(TempoRec) == sizeof(void*) + 20);  // 24 with 32-bit pointers

struct MeterRec {
  MeterRec* next;
  MeterRec* last;
  uint16_t Measure;     // measure (from 1) at which the meter starts
  int32_t Time;         // tick of that measure's start
  uint8_t Numerator;    // beats per measure
  uint8_t Denominator;  // note value of the beat
};
static_assert(offsetof(MeterRec, Measure) == 2 * sizeof(void*));
static_assert(offsetof(MeterRec, Time) == 2 * sizeof(void*) + 2);
static_assert(offsetof(MeterRec, Numerator) == 2 * sizeof(void*) + 6);
static_assert(offsetof(MeterRec, Denominator) == 2 * sizeof(void*) + 7);
static_assert(sizeof(MeterRec) == 2 * sizeof(void*) + 8);  // 16 with 32-bit pointers

// The meter in force at the last chased position (global MeterVars, and the
// private copy of the conversions).
struct MeterVarsRec {
  uint8_t Numerator;
  uint8_t Denominator;
  uint16_t MeasureOffset;  // the meter record's Measure
  int32_t MeterOffset;     // the meter record's Time
  int32_t TicksperBeat;    // Trunc(4 / Denominator x PPQ)
};
static_assert(offsetof(MeterVarsRec, MeasureOffset) == 2);
static_assert(offsetof(MeterVarsRec, MeterOffset) == 4);
static_assert(offsetof(MeterVarsRec, TicksperBeat) == 8);
static_assert(sizeof(MeterVarsRec) == 12);

// ---------------------------------------------------------------------------
// The track table (global TrackVars). The engine only reads it.

struct TTrackVarsRec {
  TRangeArray<bool, 1, 96> Selected;
  TRangeArray<uint8_t, 0, 96> PlayState;        // 0 not played, 1 muted, 2 plays
  TRangeArray<int8_t, 0, 96> Transpose;         // element 0: thru key offset
  TRangeArray<int8_t, 0, 96> VelocityOffset;    // element 0: thru velocity offset
  TRangeArray<int8_t, 1, 96> Patch;             // -1 none
  TRangeArray<uint8_t, 1, 96> BankMSB;          // 255 none
  TRangeArray<uint8_t, 1, 96> BankLSB;          // 255 none
  TRangeArray<uint8_t, 0, 96> Channel;          // 0 keep, 1..16; element 0: thru channel
  TRangeArray<uint8_t, 0, 96> Port;             // 1..32; element 0: thru port
  TRangeArray<uint16_t, 1, 96> LoopCount;
  TRangeArray<int32_t, 1, 96> EventCount;
  uint8_t UsedTrackCount;
  uint8_t LastUsedTrack;
  int32_t CurrentTrack;
  int32_t RecordTrack;
  TRangeArray<uint8_t, 1, 96> TrackType;        // 1 MIDI, 2 mono audio, 3 stereo audio
  bool AudioPlaying;
  TRangeArray<bool, 1, 96> Solo;
};
static_assert(offsetof(TTrackVarsRec, PlayState) == 96);
static_assert(offsetof(TTrackVarsRec, Transpose) == 193);
static_assert(offsetof(TTrackVarsRec, VelocityOffset) == 290);
static_assert(offsetof(TTrackVarsRec, Patch) == 387);
static_assert(offsetof(TTrackVarsRec, BankMSB) == 483);
static_assert(offsetof(TTrackVarsRec, BankLSB) == 579);
static_assert(offsetof(TTrackVarsRec, Channel) == 675);
static_assert(offsetof(TTrackVarsRec, Port) == 772);
static_assert(offsetof(TTrackVarsRec, LoopCount) == 869);
static_assert(offsetof(TTrackVarsRec, EventCount) == 1061);
static_assert(offsetof(TTrackVarsRec, UsedTrackCount) == 1445);
static_assert(offsetof(TTrackVarsRec, LastUsedTrack) == 1446);
static_assert(offsetof(TTrackVarsRec, CurrentTrack) == 1447);
static_assert(offsetof(TTrackVarsRec, RecordTrack) == 1451);
static_assert(offsetof(TTrackVarsRec, TrackType) == 1455);
static_assert(offsetof(TTrackVarsRec, AudioPlaying) == 1551);
static_assert(offsetof(TTrackVarsRec, Solo) == 1552);
static_assert(sizeof(TTrackVarsRec) == 1648);

// AudioPlaying is written by the audio thread (a drained device) and the main
// thread (start and stop): every access goes through these.
inline bool AudioPlayingFlag(TTrackVarsRec& t) { return std::atomic_ref<bool>(t.AudioPlaying).load(); }
inline void SetAudioPlayingFlag(TTrackVarsRec& t, bool v) { std::atomic_ref<bool>(t.AudioPlaying).store(v); }

// ---------------------------------------------------------------------------
// MIDI ports (global PortVars). MIDI handles are 32-bit ids of the platform
// MIDI layer; ports 17..32 hold the soft-synth pseudo handles 17..32.

struct TPortVarsRec {
  uint8_t InDeviceCount;
  uint8_t OutDeviceCount;
  uint8_t InPortCount;
  uint8_t OutPortCount;
  uint8_t SyncPort;        // 1..16: MIDI clock, Song Position Pointer and MTC
  uint8_t SynthSysexPort;  // receives the mixer's parameter messages
  TRangeArray<int32_t, 1, 32> InDeviceID;
  TRangeArray<int32_t, 1, 32> OutDeviceID;
  TRangeArray<uint32_t, 1, 32> OutHandle;  // 0 = closed
  uint32_t SurfaceOutHandle;
  uint32_t* SurfaceInHandleAddr;  // where the engine stores the surface input handle
  uint32_t SurfaceInHandle;
  int32_t SurfaceInEvents;  // counted by the engine's input callback
};
static_assert(offsetof(TPortVarsRec, InDeviceID) == 6);
static_assert(offsetof(TPortVarsRec, OutDeviceID) == 134);
static_assert(offsetof(TPortVarsRec, OutHandle) == 262);
static_assert(offsetof(TPortVarsRec, SurfaceOutHandle) == 390);
static_assert(offsetof(TPortVarsRec, SurfaceInHandleAddr) == 394);
static_assert(offsetof(TPortVarsRec, SurfaceInHandle) == 394 + sizeof(void*));
static_assert(offsetof(TPortVarsRec, SurfaceInEvents) == 398 + sizeof(void*));
static_assert(sizeof(TPortVarsRec) == 402 + sizeof(void*));  // 406 with a 32-bit pointer

// ---------------------------------------------------------------------------
// Transport time (global TimeVars).

struct alignas(4) TTimeVarsRec {
  std::atomic<int32_t> TimerID;      // running multimedia timer, 0 none (engine)
  uint16_t NotifyInterval;           // ms between position notifications
  uint16_t SPPDelay;                 // ms waited after Song Position Pointer
  std::atomic<int32_t> CurrentTick;  // play position (engine while playing)
  int32_t EndTick;
  int32_t PunchIn;
  int32_t PunchOut;
  int32_t AudioEndTick;
  double SpeedFactor;                // 1.0 = the tempo map's own speed
  uint8_t Reserved[4];
  std::atomic<bool> Looped;          // set by the engine at each loop jump
  int64_t StartTimeMs;               // clock origin (timeGetTime of position 0 ms)
  int64_t ClockStartMs;
  int64_t InputStartMs;
};
static_assert(offsetof(TTimeVarsRec, NotifyInterval) == 4);
static_assert(offsetof(TTimeVarsRec, SPPDelay) == 6);
static_assert(offsetof(TTimeVarsRec, CurrentTick) == 8);
static_assert(offsetof(TTimeVarsRec, EndTick) == 12);
static_assert(offsetof(TTimeVarsRec, PunchIn) == 16);
static_assert(offsetof(TTimeVarsRec, PunchOut) == 20);
static_assert(offsetof(TTimeVarsRec, AudioEndTick) == 24);
static_assert(offsetof(TTimeVarsRec, SpeedFactor) == 28);
static_assert(offsetof(TTimeVarsRec, Looped) == 40);
static_assert(offsetof(TTimeVarsRec, StartTimeMs) == 41);
static_assert(offsetof(TTimeVarsRec, ClockStartMs) == 49);
static_assert(offsetof(TTimeVarsRec, InputStartMs) == 57);
static_assert(offsetof(TTimeVarsRec, InputStartMs) + 8 == 65);  // padded to 68 for the atomics

// ---------------------------------------------------------------------------
// The tempo in force at the current position (global TempoVars, and the
// tempo-segment caches laid out the same way).

struct TTempoVarsRec {
  int32_t PPQ;            // ticks per quarter note
  double BPM;
  double TicksPerFrame;   // ticks per 30-fps SMPTE frame
  double SegmentMs;       // Ms of the current tempo record
  int32_t SegmentTick;    // Time of the current tempo record
  double TicksPerSecond;  // BPM / 60 x PPQ
};
static_assert(offsetof(TTempoVarsRec, BPM) == 4);
static_assert(offsetof(TTempoVarsRec, TicksPerFrame) == 12);
static_assert(offsetof(TTempoVarsRec, SegmentMs) == 20);
static_assert(offsetof(TTempoVarsRec, SegmentTick) == 28);
static_assert(offsetof(TTempoVarsRec, TicksPerSecond) == 32);
static_assert(sizeof(TTempoVarsRec) == 40);

// ---------------------------------------------------------------------------
// Transport switches (global Switches).

// Receives short messages for soft-synth ports 17..32; non-zero means not taken.
using TSoftSynthSendProc = int32_t (*)(void* data, uint32_t pseudoHandle, int32_t zero, uint32_t message);
using TTickCallbackProc = void (*)(void* data);

// A method pointer: code and the object it is called on (native pointers).
struct TSoftSynthSendMethod {
  TSoftSynthSendProc Code;
  void* Data;
};
struct TTickCallbackMethod {
  TTickCallbackProc Code;
  void* Data;
};

struct TSwitchesRec {
  std::atomic<bool> ClockRunning;       // the play timer runs (engine)
  std::atomic<bool> ThruOn;
  std::atomic<bool> PunchOn;
  std::atomic<bool> SoloMode;
  std::atomic<bool> MetronomeOn;
  // The timer callbacks may service the rings and play. The program clears it
  // (and restores it) around writes to data the callbacks read.
  std::atomic<bool> EngineActive;
  std::atomic<bool> AlwaysSendStatus;
  std::atomic<bool> Recording;
  std::atomic<bool> StepRecording;
  std::atomic<bool> TrackSpecificThru;
  std::atomic<bool> SongPlaying;
  std::atomic<bool> SendSPP;
  std::atomic<bool> SendClock;
  std::atomic<bool> ChaseControllers;
  std::atomic<bool> SysexBusy;
  std::atomic<bool> MainWindowBusy;
  std::atomic<bool> TempoOverride;
  std::atomic<bool> NotifyPending;      // engine sets, main window clears
  std::atomic<bool> SoloCurrentTrack;
  std::atomic<uint8_t> SyncMode;        // 1 internal, 2 MIDI clock, 3 MTC
  std::atomic<int32_t> NotifyDelayMs;   // added to a notification's due time
  TRangeArray<std::atomic<bool>, 0, 15> RecordChannels;
  TRangeArray<std::atomic<bool>, 0, 6> RecordKinds;  // index = status high nibble - 8
  std::atomic<uint8_t> MasterVolume;
  std::atomic<uint8_t> MasterChorus;
  std::atomic<uint8_t> MasterReverb;
  std::atomic<bool> AllowCountIn;
  std::atomic<bool> MetronomeOffAfterCountIn;
  std::atomic<bool> SilentCountIn;
  std::atomic<bool> RouteToSoftSynth;
  // Written by the program only while the engine is suspended or stopped.
  TSoftSynthSendMethod SoftSynthSend;
  TTickCallbackMethod TickCallback;
  std::atomic<bool> TickCallbackOn;
};
static_assert(sizeof(std::atomic<bool>) == 1 && sizeof(std::atomic<uint8_t>) == 1);
static_assert(offsetof(TSwitchesRec, EngineActive) == 5);
static_assert(offsetof(TSwitchesRec, NotifyPending) == 17);
static_assert(offsetof(TSwitchesRec, SyncMode) == 19);
static_assert(offsetof(TSwitchesRec, NotifyDelayMs) == 20);
static_assert(offsetof(TSwitchesRec, RecordChannels) == 24);
static_assert(offsetof(TSwitchesRec, RecordKinds) == 40);
static_assert(offsetof(TSwitchesRec, MasterVolume) == 47);
static_assert(offsetof(TSwitchesRec, RouteToSoftSynth) == 53);
static_assert(offsetof(TSwitchesRec, SoftSynthSend) == 54);
static_assert(offsetof(TSwitchesRec, TickCallback) == 54 + 2 * sizeof(void*));
static_assert(offsetof(TSwitchesRec, TickCallbackOn) == 54 + 4 * sizeof(void*));
static_assert(sizeof(TSwitchesRec) == 55 + 4 * sizeof(void*));  // 71 with 32-bit pointers

// ---------------------------------------------------------------------------
// SMPTE settings (global SMPTERec).

struct TSMPTERec {
  uint8_t FrameRate;      // frames per second of Format: 24, 25 or 30
  uint8_t MTCFrameRate;   // frames per second of the MTC stream
  uint8_t Format;         // 0 = 24, 1 = 25, 2 = 30 drop frame, 3 = 30 non-drop
  double OffsetInFrames;  // the offset as a frame count (drop-frame rules applied)
  uint8_t OffsetHours;
  uint8_t OffsetMinutes;
  uint8_t OffsetSeconds;
  uint8_t OffsetFrames;
};
static_assert(offsetof(TSMPTERec, OffsetInFrames) == 3);
static_assert(offsetof(TSMPTERec, OffsetHours) == 11);
static_assert(offsetof(TSMPTERec, OffsetFrames) == 14);
static_assert(sizeof(TSMPTERec) == 15);

// ---------------------------------------------------------------------------
// Metronome (globals MetroRec and MetroRec2).

struct TMetroRec {
  bool OnRecord;
  bool OnPlay;
  uint8_t Port;      // 1..32
  uint8_t Status;    // note-on with channel
  uint8_t Note;
  uint8_t Velocity;
  uint8_t Length;    // click length in ticks, 0..20
};
static_assert(offsetof(TMetroRec, Length) == 6);
static_assert(sizeof(TMetroRec) == 7);

struct TMetroRec2 {
  TRangeArray<uint8_t, 1, 4> BeatNote;      // 0 = none
  TRangeArray<uint8_t, 1, 4> BeatVelocity;
  bool RepeatPattern;
  bool ThreeBeatPattern;
  uint8_t Reserved[25];
};
static_assert(offsetof(TMetroRec2, BeatVelocity) == 4);
static_assert(offsetof(TMetroRec2, RepeatPattern) == 8);
static_assert(offsetof(TMetroRec2, ThreeBeatPattern) == 9);
static_assert(sizeof(TMetroRec2) == 35);

// ---------------------------------------------------------------------------
// Output capture ring (a block of the program given to the engine): 1,000
// entries of {port, message}, then the engine's write index and the reader's
// index (both 1..1000), then the ring of system-exclusive bytes sent and
// received (positions 0..64,000). A sysex message takes two entries: the
// direction (1 sent, 0 received) in place of the port, and as message the
// bytes F0 (then F7), the ring position of its first (then last) byte, high
// byte first, and 0.

struct TCaptureEntry {
  uint16_t Port;
  int32_t Message;
};
static_assert(sizeof(TCaptureEntry) == 6);

struct alignas(2) TCaptureRing {
  TRangeArray<TCaptureEntry, 1, 1000> Entries;
  std::atomic<uint16_t> WriteIndex;
  std::atomic<uint16_t> ReadIndex;
  uint8_t SysexData[64001];
};
static_assert(offsetof(TCaptureRing, WriteIndex) == 6000);
static_assert(offsetof(TCaptureRing, ReadIndex) == 6002);
static_assert(offsetof(TCaptureRing, SysexData) == 6004);
static_assert(offsetof(TCaptureRing, SysexData) + sizeof(TCaptureRing::SysexData) == 70005);

#pragma pack(pop)

// One gain node as the engine copies them (natural alignment: 8 bytes).
struct GainNodeElement {
  int32_t TimeStamp;
  uint8_t Level;
  uint8_t Channel;
};
static_assert(sizeof(GainNodeElement) == 8);

// ---------------------------------------------------------------------------
// Notification ring from the engine to the main window (global CircBuf).

// Notification types (TCircBufEntry.NotifyType).
enum : uint8_t {
  kNotifyRecordedInput = 1,
  kNotifyPosition = 3,
  kNotifySysexInput = 4,
  kNotifyStopRequest = 6,
  kNotifyStatusBox = 7,
  kNotifyController = 8,
  kNotifyNote = 9,
  kNotifyController84 = 10,
  kNotifyAudioTrackMixer = 11,
  kNotifyQueuedNote = 12,
  kNotifyCountIn = 13,
  kNotifyLyric = 14,
  kNotifySysexEventSent = 15,
  kNotifyExternalSync = 16,
  kNotifyPitchWheel = 17,
  kNotifySurfaceInput = 18,
  // The audio side asks the transport to stop (a failed device or driver):
  // WParam 1 keeps the take.
  kNotifyAudioStop = 19,
};

// A notification as the reader receives it.
struct TNotification {
  uint8_t NotifyType;
  int64_t DueMs;
  int32_t WParam;
  int32_t LParam;  // a 32-bit handle where the type carries an address
};

#pragma pack(push, 1)

struct TCircBufEntry {
  uint8_t NotifyType;
  int64_t DueMs;
  int32_t WParam;
  int32_t LParam;
  // The first reserved byte holds the entry's state: 0 free, 1 being written,
  // 2 written and not yet read.
  std::atomic<uint8_t> State;
  uint8_t Reserved[3];
};
static_assert(offsetof(TCircBufEntry, DueMs) == 1);
static_assert(offsetof(TCircBufEntry, WParam) == 9);
static_assert(offsetof(TCircBufEntry, LParam) == 13);
static_assert(offsetof(TCircBufEntry, State) == 17);
static_assert(sizeof(TCircBufEntry) == 21);

// 1,000 entries. Writers never overwrite an entry that has not been read: a
// write into a full ring is dropped and counted in Overflows, which the main
// window can show, so recorded MIDI or a stop request never vanishes silently.
//
// Threads:
//  - Write: the engine's timer thread and engine exports running on the
//    program's thread (several writers at once are safe; no locks).
//  - Read, Peek, PendingCount: the main window's thread only (one reader).
//  - Reset: at set-up (AssignCircBuf), while no writer or reader runs.
//  - OverflowCount: any thread.
struct alignas(4) TCircBufRec {
  static constexpr int32_t kCapacity = 1000;

  TRangeArray<TCircBufEntry, 1, 1000> Entries;
  std::atomic<int32_t> WriteIndex;  // next entry a writer claims, 1..1000
  std::atomic<int32_t> ReadIndex;   // next entry the main window reads, 1..1000
  std::atomic<int32_t> Overflows;   // the spare word: writes dropped because the ring was full

  static int32_t NextIndex(int32_t i) { return i >= kCapacity ? 1 : i + 1; }

  void Reset() {
    for (int i = 1; i <= kCapacity; ++i) Entries[i].State.store(0, std::memory_order_relaxed);
    WriteIndex.store(1, std::memory_order_relaxed);
    ReadIndex.store(1, std::memory_order_relaxed);
    Overflows.store(0, std::memory_order_release);
  }

  // Appends an entry; false (and one more overflow) when the ring is full.
  bool Write(uint8_t type, int64_t dueMs, int32_t wParam, int32_t lParam) {
    // A writer first claims the entry at WriteIndex (state 0 -> 1) and then
    // moves WriteIndex on; only the claimant of an entry can move the index
    // past it, so two writers never fill the same entry.
    for (int attempt = 0; attempt < 4096; ++attempt) {
      const int32_t w = WriteIndex.load(std::memory_order_acquire);
      if (w < 1 || w > kCapacity) break;
      TCircBufEntry& e = Entries[w];
      uint8_t state = 0;
      if (!e.State.compare_exchange_strong(state, 1, std::memory_order_acq_rel)) {
        if (state == 2) break;  // the entry has not been read: full
        continue;               // another writer is claiming it
      }
      int32_t expected = w;
      if (!WriteIndex.compare_exchange_strong(expected, NextIndex(w), std::memory_order_acq_rel)) {
        e.State.store(0, std::memory_order_release);  // our index was stale
        continue;
      }
      e.NotifyType = type;
      e.DueMs = dueMs;
      e.WParam = wParam;
      e.LParam = lParam;
      e.State.store(2, std::memory_order_release);
      return true;
    }
    Overflows.fetch_add(1, std::memory_order_relaxed);
    return false;
  }

  // The next unread entry without consuming it.
  bool Peek(TNotification& out) const {
    const int32_t r = ReadIndex.load(std::memory_order_relaxed);
    const TCircBufEntry& e = Entries[r];
    if (e.State.load(std::memory_order_acquire) != 2) return false;
    out.NotifyType = e.NotifyType;
    out.DueMs = e.DueMs;
    out.WParam = e.WParam;
    out.LParam = e.LParam;
    return true;
  }

  // Consumes the next unread entry.
  bool Read(TNotification& out) {
    if (!Peek(out)) return false;
    const int32_t r = ReadIndex.load(std::memory_order_relaxed);
    Entries[r].State.store(0, std::memory_order_release);
    ReadIndex.store(NextIndex(r), std::memory_order_release);
    return true;
  }

  // Entries written and not yet read (a snapshot while writers run).
  int32_t PendingCount() const {
    const int32_t w = WriteIndex.load(std::memory_order_acquire);
    const int32_t r = ReadIndex.load(std::memory_order_acquire);
    const int32_t n = (w - r + kCapacity) % kCapacity;
    if (n == 0 && Entries[r].State.load(std::memory_order_acquire) == 2) return kCapacity;
    return n;
  }

  int32_t OverflowCount() const { return Overflows.load(std::memory_order_relaxed); }
};
static_assert(offsetof(TCircBufRec, WriteIndex) == 21000);
static_assert(offsetof(TCircBufRec, ReadIndex) == 21004);
static_assert(offsetof(TCircBufRec, Overflows) == 21008);
static_assert(sizeof(TCircBufRec) == 21012);

#pragma pack(pop)

// Writes one notification the way the engine reports to the main window: the
// entry is due at nowMs + NotifyDelayMs; a window message (WM_USER+1 with the
// record's parameters) is posted only for a stop request found with no
// notification pending; every other record waits for the main window's
// polling. False when nothing new was signalled: the ring was full (the
// record is dropped and counted), a notification was already pending (for
// every type but 3), or posting failed.
// Called by the engine's timer thread and by engine exports on their caller's thread.
inline bool WriteNotification(TCircBufRec& ring, TSwitchesRec& sw, HWND notifyWindow, int64_t nowMs,
                              uint8_t type, int32_t wParam, int32_t lParam) {
  const int64_t due = nowMs + sw.NotifyDelayMs.load(std::memory_order_relaxed);
  if (!ring.Write(type, due, wParam, lParam)) return false;
  if (sw.NotifyPending.load(std::memory_order_acquire) && type != kNotifyPosition) return false;
  if (type == kNotifyStopRequest &&
      !PostMessage(notifyWindow, WM_USER + 1, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)))
    return false;
  sw.NotifyPending.store(true, std::memory_order_release);
  return true;
}

}  // namespace vx
