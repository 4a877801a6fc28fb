#pragma once
// The audio region carried by an event of kind 126. The event keeps a handle
// of the record (song/event_payload.h); the record owns its temporary wave
// file name and its overview block.
#include <cstdint>
#include <string>

namespace vx {

struct TWaveEvent {
  int32_t WaveDataSize = 0;
  int32_t FileSize = 0;
  int32_t FileDataOffset = 0;
  int32_t OvuSize = 0;
  int32_t MS = 0;
  int32_t NewOffset = 0;
  // 0 when the region's audio sits in a temporary wave file of its own.
  int32_t FileOffset = 0;
  std::string TempFileName;
  // Overview data, a global-memory block released with GlobalFreeRec.
  void* OvuPtr = nullptr;
};

// A zeroed record; nil when memory is exhausted.
TWaveEvent* NewWaveEvent();
// Releases the overview block, the file name and the record.
void DisposeWaveEvent(TWaveEvent* w);

}  // namespace vx
