/*
 * Allocates, presets and frees the records shared by the program and the engine.
 * AllocateSharedRecords obtains them zeroed, and SetSharedRecordDefaults then writes the start
 * values that differ from zero. The defaults dereference the records, so they may be set only once
 * all allocations have succeeded.
 */
#include "song/shared_globals.h"

#include <cstring>
#include <new>

namespace vx {

TMetroRec* MetroRec = nullptr;
TMetroRec2* MetroRec2 = nullptr;
TPortVarsRec* PortVars = nullptr;
TCircBufRec* CircBuf = nullptr;
TSMPTERec* SMPTERec = nullptr;

namespace {

// A record in zero-filled, suitably aligned storage (value-initialised, so
// every field and atomic starts at zero); an existing record is cleared.
template <typename T>
bool AllocZeroed(T*& p) {
  // An existing record is rebuilt at its old address, so pointers already handed out still lead to
  // it.
  void* block = p;
  if (!block) {
    block = ::operator new(sizeof(T), std::align_val_t{alignof(std::max_align_t)}, std::nothrow);
    if (!block) return false;
  }
  std::memset(block, 0, sizeof(T));
  p = new (block) T();
  return true;
}

// The aligned delete must match the aligned new in AllocZeroed. Setting the pointer to nil makes a
// second call harmless and lets AllocZeroed allocate again.
template <typename T>
void FreeRecord(T*& p) {
  if (p) ::operator delete(static_cast<void*>(p), std::align_val_t{alignof(std::max_align_t)});
  p = nullptr;
}

}  // namespace

bool AllocateSharedRecords() {
  // The first failure ends the chain before the defaults are written. FreeSharedRecords can still
  // follow, since it skips nil pointers.
  if (!AllocZeroed(MetroRec) || !AllocZeroed(MetroRec2) || !AllocZeroed(Song.TrackVars) ||
      !AllocZeroed(PortVars) || !AllocZeroed(Song.TempoVars) || !AllocZeroed(Song.MeterVars) ||
      !AllocZeroed(Song.Switches) || !AllocZeroed(Song.TimeVars) || !AllocZeroed(CircBuf) || !AllocZeroed(SMPTERec))
    return false;
  SetSharedRecordDefaults();
  return true;
}

void SetSharedRecordDefaults() {
  TSwitchesRec& sw = *Song.Switches;
  // Flags not listed here are not touched; they are false only because the allocation cleared the
  // record.
  for (auto* flag : {&sw.ThruOn, &sw.MetronomeOn, &sw.EngineActive, &sw.AlwaysSendStatus,
                     &sw.TrackSpecificThru, &sw.SendSPP, &sw.ChaseControllers, &sw.SoloCurrentTrack})
    flag->store(true);
  sw.SyncMode = 1;
  for (int i = 0; i <= 15; ++i) sw.RecordChannels[i] = true;
  for (int i = 0; i <= 6; ++i) sw.RecordKinds[i] = true;
  sw.MasterVolume = 127;
  sw.MasterChorus = 127;
  sw.MasterReverb = 127;

  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->TrackType[t] = 1;
  Song.TrackVars->CurrentTrack = 1;
  Song.TrackVars->Channel[0] = 0;
  Song.TrackVars->Port[0] = 1;

  PortVars->SyncPort = 1;
  PortVars->SynthSysexPort = 1;
  for (int p = 17; p <= 32; ++p) PortVars->OutHandle[p] = static_cast<uint32_t>(p);

  Song.TimeVars->NotifyInterval = 200;
  Song.TimeVars->SpeedFactor = 1.0;

  Song.TempoVars->PPQ = 120;
  Song.TempoVars->BPM = 120.0;
  // Must agree with the PPQ above: a quarter-note beat at 120 PPQ has 120 ticks.
  Song.MeterVars->TicksperBeat = 120;

  SMPTERec->FrameRate = 30;
  SMPTERec->Format = 3;
  SMPTERec->OffsetInFrames = 0.0;

  MetroRec->OnRecord = true;
  MetroRec->OnPlay = false;
  MetroRec->Port = 1;
  // A note-on for MIDI channel 10, the General MIDI drum channel, where note 42 is the closed
  // hi-hat.
  MetroRec->Status = 0x99;
  MetroRec->Note = 42;
  MetroRec->Velocity = 127;
  MetroRec->Length = 2;

  // The first beat is louder than the other three.
  const uint8_t velocities[4] = {127, 107, 107, 107};
  for (int b = 1; b <= 4; ++b) {
    MetroRec2->BeatNote[b] = 42;
    MetroRec2->BeatVelocity[b] = velocities[b - 1];
  }

  CircBuf->Reset();
}

void FreeSharedRecords() {
  FreeRecord(Song.TempoVars);
  FreeRecord(Song.MeterVars);
  FreeRecord(Song.Switches);
  FreeRecord(MetroRec);
  FreeRecord(MetroRec2);
  FreeRecord(Song.TrackVars);
  FreeRecord(PortVars);
  FreeRecord(Song.TimeVars);
  FreeRecord(CircBuf);
  FreeRecord(SMPTERec);
}

}  // namespace vx
