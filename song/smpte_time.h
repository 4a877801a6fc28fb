#pragma once
// SMPTE time (hours:minutes:seconds:frames) of ticks through the tempo map,
// with the song's frame-rate code and SMPTE offset, including the 30-frame
// drop-frame correction. The conversions run on the main thread.
#include <atomic>
#include <cstdint>

#include "core/shared_records.h"
// A negative frame count is reported through InvalidSMPTEFramesHook.
#include "core/ui_services.h"

namespace vx {

// The engine-active switch while a conversion has cleared it.
extern bool SavedEngineActive;

// Frames per second of a frame-rate code: 24 for 0, 25 for 1, 30 otherwise.
uint8_t FramesPerSecondOfCode(uint8_t code);

double SMPTEToFrames(uint8_t fps, uint8_t code, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames);
void FramesToSMPTE(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames, double count);
void FramesToSMPTEExact(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames, double count);
double TempoMsInFrames();
void ChaseTempoToFrames(double count30);
void SuspendEngine();
void ResumeEngine();

// The SMPTE time of a tick. Called with TimeVars->CurrentTick itself, it uses
// TempoVars as the engine keeps it for the play position (no chase, the
// engine is not suspended); with any other tick it chases there and back.
void TickToSMPTE(int32_t tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames);
void TickToSMPTE(std::atomic<int32_t>& tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames);
void TickToSMPTEExact(int32_t tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames);
void TickToSMPTEExact(std::atomic<int32_t>& tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds,
                      uint8_t& frames);
// As TickToSMPTE with the given tempo record in place of TempoVars.
void TempoRecToSMPTE(const TempoRec& rec, int32_t tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds,
                     uint8_t& frames);
int32_t SMPTEToTick(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames);

}  // namespace vx
