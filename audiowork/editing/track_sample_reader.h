#pragma once
// Reads a short stretch of one audio track's samples as floats, from a tick
// forwards or backwards by ticks or sample frames, straight from the region
// files (one region per channel: the one starting at or before the start).
// Used where new audio is blended with the track's existing audio at the
// edges of a span. Main thread; conversions hold TempoLock.
#include <cstdint>
#include <memory>
#include <string>

#include "core/shared_records.h"

namespace vx {

struct TWaveEvent;

class TTrackSampReader {
 public:
  TTrackSampReader() = default;
  TTrackSampReader(const TTrackSampReader&) = delete;
  TTrackSampReader& operator=(const TTrackSampReader&) = delete;

  EvPntr EvPtrLt = nullptr, EvPtrRt = nullptr;
  const TWaveEvent* PWavLt = nullptr;
  const TWaveEvent* PWavRt = nullptr;
  // One float per frame; the right buffer only for stereo. Frames not read stay 0.
  std::unique_ptr<float[]> PFloatBufLt, PFloatBufRt;
  int32_t NumSampFrames = 0;
  int32_t SampsReadLt = 0, SampsReadRt = 0;
  int32_t TrackNum = 0;
  int32_t NumChans = 0;
  int32_t TrackBytesPerSample = 2;
  int32_t StartTick = 0, EndTick = 0;
  double StartMs = 0, EndMs = 0;

  // A negative count reads backwards, ending at startTick. True only when
  // every requested frame was read on every channel; the buffers (when
  // allocated) are usable either way. A second read replaces the first's buffers.
  bool ReadSampsStartingFromTick(int32_t trackNum, int32_t startTick, bool readTicksNotSampFrames, int32_t count);
  // Reads up to count samples from readOffset (in samples) of the region's
  // data into dest[destOffset..], as floats; never past the region's data.
  // The frames read (0 when the file does not open).
  static int32_t ReadSampsFromFile(const TWaveEvent& region, int32_t destOffset, float* dest, int32_t count,
                                   int64_t readOffset);
  void ChaseTick(int32_t searchTick);
  static const TWaveEvent* RecoverPWavEventFromEvPntr(const EvRec* event);
};

}  // namespace vx
