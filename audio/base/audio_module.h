#pragma once
// The audio engine's module-level state at program start and the small
// services several audio paths share.
#include <atomic>
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

struct TWaveEvent;

// Start values hold before any song is loaded or device opened.
extern uint8_t AudioChannelsSetting;   // 2
extern uint8_t RenderMode;             // 1 mono mixdown, 2 stereo
// Read by the audio thread's completion handling while the main thread sets them.
extern std::atomic<int32_t> AudioOutputPortCount;   // 0..16
extern std::atomic<int32_t> AudioInputPortCount;    // 0..16
extern int32_t MMEBlockBytes;
extern double SpeedRatio;
extern uint8_t InputStopped;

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

// The box for a failed wave-out open.
void ShowWaveOutError(uint32_t code);

// Asks the transport to stop (a failed device or driver), as a notice on the
// engine-to-main ring that the main window reads: keepTake keeps what was
// recorded. A full ring drops it.
void RequestTransportStop(bool keepTake);

}  // namespace vx
