/*
 * Turns a tick and a signed count into a span of time, picks the region that starts at or before
 * it on each channel and loads that region's samples as floats. ReadSampsStartingFromTick drives
 * the rest: it works out the span, allocates zeroed buffers, has ChaseTick choose the regions and
 * calls ReadSampsFromFile once per channel. SegmentTicksToMsFloat relies on the segment chosen
 * just before it, so each ChaseTempoSegment and its conversion stay together under TempoLock.
 */
#include "audiowork/editing/track_sample_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/audio_undo.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace vx {

namespace {

// The last region of slot starting at or before tick.
EvPntr RegionAtOrBefore(int32_t slot, int32_t tick) {
  // The list is taken to be in time order, so the walk stops at the first later event. It ends at
  // the slot's tail without following that event's next pointer.
  EvPntr found = nullptr;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
    if (e->TimeStamp > tick) break;
    if (e->EventType == kAudioEventType) found = e;
  }
  return found;
}

// The caller must hold TempoLock.
double RegionStartMs(const EvRec* e) {
  ChaseTempoSegment(e->TimeStamp);
  return SegmentTicksToMsFloat(e->TimeStamp);
}

}  // namespace

const TWaveEvent* TTrackSampReader::RecoverPWavEventFromEvPntr(const EvRec* event) {
  if (!event || event->EventType != kAudioEventType) return nullptr;
  return GetWaveEvent(event);
}

// Both pointers are cleared first, so a slot without audio leaves them null. The right one is
// looked up only for type 3 in slots up to kSongTrackCount, since its slot lies that many higher.
void TTrackSampReader::ChaseTick(int32_t searchTick) {
  EvPtrLt = EvPtrRt = nullptr;
  if (!IsAudioSlot(TrackNum) || !Song.TrackEventHeads[TrackNum]) return;
  EvPtrLt = RegionAtOrBefore(TrackNum, searchTick);
  if (Song.TrackVars->TrackType[TrackNum] == 3 && TrackNum <= kSongTrackCount)
    EvPtrRt = RegionAtOrBefore(TrackNum + kSongTrackCount, searchTick);
}

int32_t TTrackSampReader::ReadSampsFromFile(const TWaveEvent& region, int32_t destOffset, float* dest, int32_t count,
                                            int64_t readOffset) {
  WaveFileInfoRec info{};
  if (count <= 0 || readOffset < 0 || !ReadWaveFileInfo(region.TempFileName, info, region.FileOffset)) return 0;
  const int bytes = info.Bits == 24 ? 3 : 2;
  // The region's own data only: a region inside a song file is followed by
  // the next region's headers, which are not samples.
  const int64_t available = int64_t(region.WaveDataSize) / bytes - readOffset;
  // With 600 data bytes of 3 bytes each and readOffset 150, 50 samples remain. An offset past the
  // data makes this zero or negative, and nothing is read.
  const int64_t n = std::min<int64_t>(count, available);
  if (n <= 0) return 0;
  const int fd = ::open(region.TempFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::vector<uint8_t> raw(size_t(n) * bytes);
  int64_t got = 0;
  const int64_t at = int64_t(info.DataOffset) + readOffset * bytes;
  // pread may deliver less than asked, so it is repeated until the buffer is full, the file ends
  // or an error comes. Only whole samples count afterwards.
  while (got < int64_t(raw.size())) {
    const ssize_t r = ::pread(fd, raw.data() + got, raw.size() - size_t(got), off_t(at + got));
    if (r <= 0) break;
    got += r;
  }
  ::close(fd);
  const int32_t frames = int32_t(got / bytes);
  for (int32_t i = 0; i < frames; ++i) {
    const uint8_t* p = raw.data() + size_t(i) * bytes;
    float v;
    if (bytes == 2) {
      v = float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * (1.0f / 32768.0f);
    } else {
      int32_t s = p[0] | (p[1] << 8) | (p[2] << 16);
      // Carries the sign of a 24-bit value into 32 bits: 0xFFFFFF is 16777215, less 16777216 gives
      // -1.
      if (s & 0x800000) s -= 0x1000000;
      v = float(s) * (1.0f / 8388608.0f);
    }
    dest[destOffset + i] = v;
  }
  return frames;
}

bool TTrackSampReader::ReadSampsStartingFromTick(int32_t trackNum, int32_t startTick, bool readTicksNotSampFrames,
                                                 int32_t count) {
  TrackNum = trackNum;
  TrackBytesPerSample = SongFileBits == 24 ? 3 : 2;
  if (trackNum < 1 || trackNum > kTrackSlotCount) return false;
  const uint8_t type = Song.TrackVars->TrackType[trackNum];
  if ((type != 2 && type != 3) || !Song.TrackEventHeads[trackNum]) return false;
  NumChans = type == 3 ? 2 : 1;
  const double rate = SongSampleRate;
  const int32_t minFrames = int32_t(std::lround(rate * 0.01));
  const bool backwards = count < 0;
  // Widened before abs, because the smallest int32_t has no positive counterpart.
  int64_t n = std::abs(int64_t(count));
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    StartTick = startTick;
    ChaseTempoSegment(startTick);
    StartMs = SegmentTicksToMsFloat(startTick);
    if (readTicksNotSampFrames) {
      // A count of 0 still covers one tick.
      n = std::max<int64_t>(n, 1);
      if (backwards) {
        EndTick = StartTick;
        EndMs = StartMs;
        StartTick = int32_t(std::max<int64_t>(0, int64_t(EndTick) - n));
        ChaseTempoSegment(StartTick);
        StartMs = SegmentTicksToMsFloat(StartTick);
      } else {
        EndTick = int32_t(std::min<int64_t>(int64_t(StartTick) + n, INT32_MAX));
        ChaseTempoSegment(EndTick);
        EndMs = SegmentTicksToMsFloat(EndTick);
      }
      NumSampFrames = int32_t(std::lround((EndMs - StartMs) * 0.001 * rate));
    } else {
      n = std::max<int64_t>(n, minFrames);
      NumSampFrames = int32_t(std::min<int64_t>(n, INT32_MAX / 8));
      if (backwards) {
        EndTick = StartTick;
        EndMs = StartMs;
        StartMs = std::max(0.0, EndMs - NumSampFrames / (rate * 0.001));
        StartTick = int32_t(std::lround(MsToTicksFloat(false, StartMs)));
      } else {
        EndMs = StartMs + NumSampFrames / (rate * 0.001);
        EndTick = int32_t(std::lround(MsToTicksFloat(false, EndMs)));
      }
    }
  }
  // The 10 ms minimum, 441 frames at 44100, holds for tick spans too.
  NumSampFrames = std::max(NumSampFrames, minFrames);
  // Each read has buffers of its own; the previous ones are freed.
  PFloatBufLt.reset(new (std::nothrow) float[size_t(NumSampFrames) + 4]());
  PFloatBufRt.reset(NumChans == 2 ? new (std::nothrow) float[size_t(NumSampFrames) + 4]() : nullptr);
  SampsReadLt = SampsReadRt = 0;
  if (!PFloatBufLt || (NumChans == 2 && !PFloatBufRt)) return false;
  ChaseTick(StartTick);
  PWavLt = RecoverPWavEventFromEvPntr(EvPtrLt);
  if (!PWavLt) return false;
  PWavRt = NumChans == 2 ? RecoverPWavEventFromEvPntr(EvPtrRt) : nullptr;
  auto offsetOf = [&](const EvRec* e) {
    std::lock_guard<std::mutex> lock(TempoLock);
    // Frames from the region's start to the read's start: a region at 1000 ms read from 1250 ms at
    // 44100 gives 11025. The lambda takes TempoLock itself, so it must be called without it.
    return std::max<int64_t>(0, std::llround((StartMs - RegionStartMs(e)) * 0.001 * rate));
  };
  SampsReadLt = ReadSampsFromFile(*PWavLt, 0, PFloatBufLt.get(), NumSampFrames, offsetOf(EvPtrLt));
  if (PWavRt) SampsReadRt = ReadSampsFromFile(*PWavRt, 0, PFloatBufRt.get(), NumSampFrames, offsetOf(EvPtrRt));
  return SampsReadLt >= NumSampFrames && (NumChans == 1 || SampsReadRt >= NumSampFrames);
}

}  // namespace vx
