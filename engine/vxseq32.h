#pragma once
// The MIDI engine library's exported interface. The program links the library
// and calls these by name; every export is extern "C" with default
// visibility, everything else in the library is hidden.
//
// The engine keeps pointers to the program's shared records (assigned once at
// start-up) and walks the track lists of slots 1..48 on its multimedia timer.
// Threads: the exports run on the caller's thread; the timer callbacks on the
// multimedia timer thread; MidiInCallBack on the MIDI input thread.
//
// Suspending the engine: the program clears Switches.EngineActive while it
// writes what the timer and input callbacks read. A callback that had already
// begun may still be reading, so after clearing the switch the program calls
// WaitForEngineIdle before it writes (TEngineSuspension below does both).
// Meanwhile timer ticks are skipped and MIDI input waits (at most 500 ms).
#include <cstddef>
#include <cstdint>

#include "core/shared_records.h"
#include "platform/devices/midi.h"
#include "platform/mmtimer.h"

namespace vx {
class TLanguageModule;

// One per-bar change as the engine copies it: the part-action bytes of the 48
// tracks, the repeat section that starts at the bar and the bar number.
struct TEngineBarChange {
  uint8_t PartActions[48];
  int32_t RepeatNumBars;   // > 0: a repeat section of that many bars starts here
  int32_t NumberRepeats;   // how many times the section is repeated
  int32_t Bar;             // measure number (from 1)
};

// Rings whose overflow the engine counts (EngineRingOverflows).
enum : uint8_t {
  kEngineRingMain = 1,
  kEngineRingRetry = 2,
  kEngineRingThru = 3,
  kEngineRingInputStaging = 4,
  kEngineRingSurfaceStaging = 5,
  kEngineRingCapture = 6,
  kEngineNoteEndsSentEarly = 7,
};
}  // namespace vx

#define VXSEQ_EXPORT __attribute__((visibility("default")))

extern "C" {

// Set-up and handles
VXSEQ_EXPORT bool DLLCompatibleWithProgram(double ProgramVersion);
VXSEQ_EXPORT double GetMIDIDLLVersion();
VXSEQ_EXPORT void PassHandles(vx::HWND NotifyWindow, vx::HWND SecondWindow);
VXSEQ_EXPORT void SetLanguage(uint8_t Code);
VXSEQ_EXPORT void SetHResourceDLL(const vx::TLanguageModule* Module);
VXSEQ_EXPORT void SetTimerPeriod(uint8_t Ms);
VXSEQ_EXPORT void SetBankMode(uint8_t Mode);
VXSEQ_EXPORT void EnableSpecialControllers(bool On);
VXSEQ_EXPORT void EnableOrDisableDLLBuffer(bool On, vx::TCaptureRing* Buffer);
// Whether a capture ring is on; a sysex message sent (piece by piece) or
// received (buffer by buffer) copied into it.
VXSEQ_EXPORT bool CaptureRingEnabled();
VXSEQ_EXPORT void AddSysexToCapture(bool Sent, const uint8_t* Bytes, size_t Count);
VXSEQ_EXPORT void SetWaveTrack(int32_t Track);
VXSEQ_EXPORT void SetSysexInputBufferSize(uint16_t Bytes);
VXSEQ_EXPORT void InitDLLTensionMap(void* Dest);
VXSEQ_EXPORT void SetThisVariable(int32_t Selector, int32_t Value);
VXSEQ_EXPORT void PassAudioPortHandles(uint32_t WaveIn, uint32_t WaveOut);
VXSEQ_EXPORT void GetDMAInfo();
VXSEQ_EXPORT void GetAudioPositionData(int32_t* Position, int32_t* Time);
VXSEQ_EXPORT void GetAudioInPositionData(int32_t* Position, int32_t* Time);
VXSEQ_EXPORT int64_t AudioIODifference(int32_t* Count);

// Shared-record assignment
VXSEQ_EXPORT void AssignTrackVars(vx::TTrackVarsRec* Rec);
VXSEQ_EXPORT void AssignPortVars(vx::TPortVarsRec* Rec);
VXSEQ_EXPORT void AssignTimeVars(vx::TTimeVarsRec* Rec);
VXSEQ_EXPORT void AssignTempoVars(vx::TTempoVarsRec* Rec);
VXSEQ_EXPORT void AssignSwitches(vx::TSwitchesRec* Rec);
VXSEQ_EXPORT void AssignSMPTERec(vx::TSMPTERec* Rec);
VXSEQ_EXPORT void AssignMeterVars(vx::MeterVarsRec* Rec);
VXSEQ_EXPORT void AssignMetroRec(vx::TMetroRec* Rec);
VXSEQ_EXPORT void AssignMetroRec2(vx::TMetroRec2* Rec);
VXSEQ_EXPORT void AssignCircBuf(vx::TCircBufRec* Ring);
VXSEQ_EXPORT void AssignTrackPointer(vx::EvRec* Cursor, vx::EvRec* First, vx::EvRec* Last, int32_t Track);
VXSEQ_EXPORT void AssignTempo(vx::TempoRec* Cursor, vx::TempoRec* Head, vx::TempoRec* Tail);
VXSEQ_EXPORT void AssignMeter(vx::MeterRec* Cursor, vx::MeterRec* Head, vx::MeterRec* Tail);
// Arrays: 48 node arrays (track 1 first); Counts: their 48 lengths.
VXSEQ_EXPORT void AssignGainNodeArray(const vx::GainNodeElement* const* Arrays, const int32_t* Counts,
                                      bool Disable, uint8_t StartController);
VXSEQ_EXPORT void AssignBarChanges(const vx::TEngineBarChange* List, int32_t Count);
VXSEQ_EXPORT void AssignConductorVars(int32_t LoopStart, int32_t LoopEnd, int32_t NextLoopEnd, bool Repeat,
                                      bool UseNext);
VXSEQ_EXPORT void SetLoopPoints(bool On, int32_t StartTick, int32_t EndTick);
// Input note-ons and note-offs are reported, thru or not: a notification of
// type kNotifyInputNote with the message in LParam.
VXSEQ_EXPORT void ReportInputNotes(bool On);
namespace vx {
constexpr uint8_t kNotifyInputNote = 20;  // beside the kNotify types of core/shared_records.h
}

// Transport and timing
VXSEQ_EXPORT bool StartIdleClock();
VXSEQ_EXPORT bool StartClock();
VXSEQ_EXPORT void StopClock();
VXSEQ_EXPORT bool BeginPlay(uint8_t CountInBars, int32_t StartDelayMs);
VXSEQ_EXPORT bool InCountDown();
VXSEQ_EXPORT int32_t MSBeforeCountDownEnds();
VXSEQ_EXPORT void AbortSync();
VXSEQ_EXPORT void CalcSongStart(int32_t Tick);
VXSEQ_EXPORT int32_t RealTimeToTicks(int64_t Ms);
VXSEQ_EXPORT int32_t DLLChaseTime(int32_t Tick);
VXSEQ_EXPORT void DLLChaseTempo(int32_t Tick);
VXSEQ_EXPORT void WaitForBufferToEmpty();
VXSEQ_EXPORT void TimerCallBack(vx::UINT uTimerID, vx::UINT uMsg, vx::DWORD_PTR dwUser, vx::DWORD_PTR dw1,
                                vx::DWORD_PTR dw2);
VXSEQ_EXPORT void IdleTimerCallBack(vx::UINT uTimerID, vx::UINT uMsg, vx::DWORD_PTR dwUser, vx::DWORD_PTR dw1,
                                    vx::DWORD_PTR dw2);

// MIDI output
VXSEQ_EXPORT bool OpenMidiOut(uint8_t Port);
VXSEQ_EXPORT void CloseMidiOut(uint8_t Port);
VXSEQ_EXPORT vx::MIDIHDR* AllocateOutBuffer(uint8_t Port, int32_t Size);
VXSEQ_EXPORT bool SendSysexBuffer(uint8_t Port, vx::MIDIHDR* Header);
VXSEQ_EXPORT void DeleteOutBuffer(vx::MIDIHDR** Header);
VXSEQ_EXPORT void SendOut(uint8_t Port, uint8_t Status, int32_t Data1, int32_t Data2, uint8_t DataBytes);
VXSEQ_EXPORT void SendOutAndHighlightNote(uint8_t Port, uint8_t Status, int32_t Data1, int32_t Data2,
                                          uint8_t DataBytes, uint8_t Track);
VXSEQ_EXPORT void SendOutForMIDIPlugin(uint8_t Port, uint8_t Status, int32_t Data1, int32_t Data2,
                                       uint8_t DataBytes);
// Records a message a soft synth was sent into the output capture ring (while
// capture is on) under its port, 32 for ports 1..16; nothing is played.
VXSEQ_EXPORT void AddDXiToDLLBuffer(uint8_t Port, uint8_t Status, int32_t Data1, int32_t Data2, uint8_t DataBytes);
VXSEQ_EXPORT void SendMixerMessage(uint8_t Port, uint8_t Status, uint8_t Data1, uint8_t Data2, uint8_t DataBytes);
VXSEQ_EXPORT void SendOutAllPorts(uint8_t Status);
VXSEQ_EXPORT void SendControllerChanges(uint8_t Controller, uint8_t Value);
VXSEQ_EXPORT uint8_t ForegroundSendMidiEvent(vx::EvRec* Event, bool QueueNoteOff, int32_t Track, int32_t PortMode);
VXSEQ_EXPORT void SendPatch(int32_t Track, int32_t Program);
VXSEQ_EXPORT void CacheThePatches(bool Drums);
VXSEQ_EXPORT void ShutOffSustainedNotes(bool Notify);
VXSEQ_EXPORT void SendNoteOffs(bool Notify);
VXSEQ_EXPORT void SendNoteOffsWithoutController123(bool Notify);
VXSEQ_EXPORT void ThruSweep();
VXSEQ_EXPORT uint8_t FNOutputPort(int32_t Track);

// MIDI input
VXSEQ_EXPORT bool OpenMidiIn(vx::HWND Window, uint8_t Port, bool ToWindow);
VXSEQ_EXPORT vx::MMRESULT StartMidiIn(uint8_t Port);
VXSEQ_EXPORT void ResetMidiIn(uint8_t Port);
VXSEQ_EXPORT void CloseMidiIn(uint8_t Port);
VXSEQ_EXPORT bool AllocateInBuffer(uint8_t Port);
VXSEQ_EXPORT void DeleteInBuffer(vx::MIDIHDR** Header);
VXSEQ_EXPORT vx::MMRESULT TranzportOpenMidiIn(int32_t Device);
VXSEQ_EXPORT void MidiInCallBack(uint32_t hMidiIn, vx::UINT wMsg, vx::DWORD_PTR dwInstance, vx::DWORD_PTR dwParam1,
                                 vx::DWORD_PTR dwParam2);

// Returns once no timer tick that saw the engine active is still running
// (at once on the timer thread itself). See TEngineSuspension.
VXSEQ_EXPORT void WaitForEngineIdle();
// Entries dropped because a ring was full (kEngineRing...), and note ends
// sent before their time because the note-end queue was full.
VXSEQ_EXPORT uint32_t EngineRingOverflows(uint8_t Ring);

}  // extern "C"

namespace vx {

// Clears EngineActive for the scope and waits for a running tick to finish,
// so the program may write what the timer callbacks read; restores the
// previous value at the end.
class TEngineSuspension {
 public:
  explicit TEngineSuspension(TSwitchesRec& sw) : sw_(sw), was_(sw.EngineActive.exchange(false)) {
    WaitForEngineIdle();
  }
  ~TEngineSuspension() { sw_.EngineActive.store(was_); }
  TEngineSuspension(const TEngineSuspension&) = delete;
  TEngineSuspension& operator=(const TEngineSuspension&) = delete;

 private:
  TSwitchesRec& sw_;
  bool was_;
};

}  // namespace vx
