#pragma once
// The audio engine's module-level state at program start and the small
// services several audio paths share.
#include <atomic>
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

struct TWaveEvent;

struct TAudioModuleState {
  // Start values hold before any song is loaded or device opened.
  uint8_t AudioChannelsSetting = 2;   // 2
  uint8_t RenderMode = 2;             // 1 mono mixdown, 2 stereo
  // Read by the audio thread's completion handling while the main thread sets them.
  std::atomic<int32_t> AudioOutputPortCount{1};   // 0..16
  std::atomic<int32_t> AudioInputPortCount{1};    // 0..16
  int32_t MMEBlockBytes = 2048;
  double SpeedRatio = 1.0;
  uint8_t InputStopped = 1;
};
extern TAudioModuleState AudioMod;

// The one-time initialisation (later calls do nothing): derived format
// values, speed ratio and input state.
void InitAudioModule();
// Puts the start values back and runs the initialisation again (tests and a
// full audio reset).
void ResetAudioModule();

// The region record of an audio-region event (kind 126), whose ByteB, ByteC
// and Dur carry the record's handle (top byte, next byte, low 16 bits).
TWaveEvent* GetWaveEventOf(const EvRec* event);
// A zeroed region record packed into the event; false (event unchanged) when
// memory or handles run out.
bool AllocWaveEvent(EvPntr event);

// A packed 24-bit sample (low three bytes of the argument) rounded to 16
// bits: the upper two bytes, plus one when the low byte is 128 or more,
// unless they are already 0x7FFF or 0xFFFF.
int16_t RoundTwentyFourBitToShort(uint32_t sample);

// Asks the transport to stop (a failed device or driver), as a notice on the
// engine-to-main ring that the main window reads: keepTake keeps what was
// recorded. A full ring drops it.
void RequestTransportStop(bool keepTake);

}  // namespace vx
