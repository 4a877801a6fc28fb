/*
 * Declares two plain records and the free functions that create, configure, run and release them:
 * a control record for the grain schedule and a voice record that reaches it through its Control
 * pointer. The control counts time in samples while the voice takes periods and latency in
 * milliseconds, so values change unit on the way between them. Inputs and results travel through
 * raw pointers that carry no size, so the arrays behind them have to fit the lengths given to the
 * setters.
 */
#pragma once
// Pitch-synchronous overlap-add shifter of a harmony voice and its grain
// scheduler: two alternating faders cut two-period grains out of the input
// ring around pitch marks and re-space them at the target period.
#include <cstdint>

#include "harmony/ring_buffer.h"

namespace vx {

struct rpl_ShifterFader {
  double Phase, PhaseInc;
  int32_t Active;
  double Delay, Rate, EndDelay;
  double BaseOffset;
  double Spare;
  int32_t MarkUnvoiced;
  double MarkPeriod, MarkRateExp;
  int32_t Stopped;  // output index reached in the current block
};

// A forward declaration is enough because the control record holds only a pointer to this type.
struct rpl_ShifterCallbacks;

enum : int32_t { rpl_Shifter_Normal = 0, rpl_Shifter_Hold = 1 };

struct rpl_HybridShifterControl {
  // ports
  const int32_t* InputLength;
  const double* Period;  // samples
  const int32_t* Voicing;
  const double* RandomDelay;
  const double* Aux;  // period ratio, formant coupling
  const double* FormantFactor;
  // One slot per fader, matching the two entries of Faders; the voice record's Delays and Phases
  // have the same shape.
  double* FaderDelays[2];
  double* FaderPhases[2];
  double* SpareBlocks[4];
  // sizes
  int32_t BlockLength, RingLength, AuxWidth, HalfWidth, ShifterType;
  double DefaultPeriod, LatencySamples;
  int32_t HistoryLength, HistoryMask;
  double* PeriodHistory;
  int32_t* UnvoicedHistory;
  double* AuxHistory;
  int64_t NewestBlock;
  // trigger clock and mark
  double Time;
  double CurrentRandomDelay;
  int32_t MarkUnvoiced;
  double MarkPosition, MarkPeriod, MarkRate, MarkRateExp, MarkCatchup, GrainPeriod, OutputPeriod;
  double BaseDelay, LowestDelay, LargestDelay, Limit;
  // Held by value, so the fader state lives and dies with the control record.
  rpl_ShifterFader Faders[2];
  int32_t State;
  const rpl_ShifterCallbacks* Callbacks;
};

rpl_HybridShifterControl* rpl_HybridShifterControlNew();
void rpl_HybridShifterControlFree(rpl_HybridShifterControl* c);
int rpl_HybridShifterControlSetSizeParameters(rpl_HybridShifterControl* c, int32_t blockLength, int32_t ringLength,
                                              int32_t auxWidth, int32_t halfWidth, double defaultPeriod,
                                              double latencySamples, int32_t shifterType);
int rpl_HybridShifterControlProcess(rpl_HybridShifterControl* c);

struct rpl_PitchShifter {
  const double* Input;
  // Held as a pointer, so the caller can change the length between calls without another setter
  // call, unlike BlockLength, which is a plain value.
  const int32_t* InputLengthPtr;
  // In milliseconds, whereas the control's Period is in samples: at 44100 Hz, 10 ms is 441
  // samples.
  const double* PeriodMs;
  const int32_t* Voicing;
  const double* RandomDelay;
  const double* Aux;
  const double* FormantFactor;
  double* Output;
  int32_t BlockLength, RingLength, AuxWidth, HalfWidth;
  double DefaultPeriod, LatencyMs, SampleRate;
  int32_t ShifterType, ReaderMode, WindowLength;
  double PeriodSamples;
  int32_t OwnLength;
  int32_t WriteIndex;
  double* Ring;
  double* Window;
  double* Delays[2];
  double* Phases[2];
  double* Grains[2];
  double* Spare[4];
  rpl_CB_Write* Writer;
  rpl_CB_Read* Readers[2];
  rpl_HybridShifterControl* Control;
};

rpl_PitchShifter* rpl_PitchShifterNew(int32_t blockLength);
void rpl_PitchShifterFree(rpl_PitchShifter* s);
// Latency is given here in milliseconds but in samples to the control's size setter, so 20 ms at
// 44100 Hz corresponds to 882 samples there.
int rpl_PitchShifterSetParameters(rpl_PitchShifter* s, int32_t blockLength, int32_t ringLength, int32_t auxWidth,
                                  int32_t halfWidth, double defaultPeriod, double latencyMs, int32_t shifterType,
                                  int32_t readerMode, int32_t windowLength, double sampleRate);
int rpl_PitchShifterSetInputPointer(rpl_PitchShifter* s, const double* input, const int32_t* length);
int rpl_PitchShifterSetPitchPointer(rpl_PitchShifter* s, const double* periodMs);
int rpl_PitchShifterSetVoicingPointer(rpl_PitchShifter* s, const int32_t* voicing);
int rpl_PitchShifterSetDelayPointer(rpl_PitchShifter* s, const double* delay);
int rpl_PitchShifterSetAuxPointer(rpl_PitchShifter* s, const double* aux);
int rpl_PitchShifterSetFormantPointer(rpl_PitchShifter* s, const double* factor);
int rpl_PitchShifterSetOutputPointer(rpl_PitchShifter* s, double* output);
int rpl_PitchShifterProcess(rpl_PitchShifter* s);
// Window weight of a fader phase (0..2).
double rpl_PitchShifterWindow(const rpl_PitchShifter* s, double phase);

}  // namespace vx
