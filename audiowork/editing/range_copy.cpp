/*
 * Copies or measures a track's events between two ticks, and renders its audio regions into a
 * single wave file. Both jobs turn ticks into file byte positions through the tempo map and cut
 * each region to the bytes inside the range. The tick and millisecond copies share CopyRange,
 * which builds a new chain behind CopyChainTail and reports a shortfall through
 * RegionFileVars.CopyCameOutShort. The remaining functions search, free, merge or measure such
 * chains, make one a slot's list, or wrap a finished file in an event. TempoLock is taken anew for
 * each conversion, so no caller here holds it while files are being written.
 */
#include "audiowork/editing/range_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/audio_regions.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/error_box_hook.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "song/wave_event.h"

namespace vx {

int64_t MeasuredAudioBytes = 0;

namespace {

// Last event of the chain being built, null while it is empty. CopyRange resets it and AppendCopy
// moves it on; being shared, it allows one copy at a time.
EvPntr CopyChainTail = nullptr;

bool IsRegion(const EvRec* e) { return e->EventType == kAudioEventType; }

// Appends a copy of e (text duplicated, region record left to the caller).
EvPntr AppendCopy(const EvRec* e, EvPntr& head) {
  EvPntr c = CopyEvent(e);
  if (!c) return nullptr;
  if (IsRegion(e)) {
    // The copy must never share the source's record.
    c->ByteB = c->ByteC = 0;
    c->Dur = 0;
  }
  if (CopyChainTail)
    CopyChainTail->next = c;
  else
    head = c;
  CopyChainTail = c;
  return c;
}

// A new record for region copy c of source record src holding len data bytes
// read from dataPos (0: the source's data start) into a new temporary file.
bool CopyRegionData(EvPntr c, const TWaveEvent& src, int64_t dataPos, int64_t len, int32_t ms) {
  if (!AllocWaveEvent(c)) return false;
  TWaveEvent* w = GetWaveEvent(c);
  // Length of the source's header, from the start of its wave data in the file to the first audio
  // byte. The new file starts at 0, so its audio begins at h: a 46-byte header and 1000 audio
  // bytes make a FileSize of 1046.
  const int64_t h = int64_t(src.FileDataOffset) - src.FileOffset;
  w->MS = ms;
  w->WaveDataSize = int32_t(len);
  w->FileOffset = 0;
  w->FileDataOffset = int32_t(h);
  w->FileSize = int32_t(h + len);
  NewTempWaveFileName(w->TempFileName);
  const bool ok = CopyWaveRangeToNewFile(src.TempFileName, w->TempFileName, h + len, dataPos, h, src.FileOffset);
  // The copy leaves the overview it built in RegionFileVars. The record takes the block over,
  // after a failed copy too, and the shared pointer is cleared so that the block has one owner.
  w->OvuSize = RegionFileVars.LastOvuCount;
  w->OvuPtr = RegionFileVars.LastOvuBlock;
  RegionFileVars.LastOvuBlock = nullptr;
  // The header was copied byte for byte and still states the source's sizes.
  if (ok) FixWaveHeaderSizes(w->TempFileName, len);
  return ok;
}

// TempoLock must be held by the caller. The chase selects the tempo segment that the conversion
// then works in, so the two calls belong under one lock. Code already holding the lock uses this
// rather than TickToMsRounded, which would lock the same std::mutex again.
int32_t MsOfTickLocked(int32_t tick) {
  ChaseTempoSegment(tick);
  return int32_t(SegmentTicksToMs(tick));
}

// Shared walk of the tick and millisecond copies.
int32_t CopyRange(EvPntr& cursor, EvPntr first, EvPntr last, EvPntr& newEvent, EvPntr& head, EvPntr& tail,
                  int32_t fromTick, int32_t thruTick, int32_t shiftTicks, bool byMs, int32_t shiftMs,
                  bool makeRelative, bool doCopy, bool includeNodes, bool skipRegions, bool includeOthers) {
  RegionFileVars.CopyCameOutShort = false;
  MeasuredAudioBytes = 0;
  CopyChainTail = nullptr;
  head = tail = nullptr;
  if (!first) return 0;
  int32_t count = 0;
  const int64_t fromBytes = FileBytesAtTick(fromTick);
  // thruTick belongs to the range, so the audio ends where the next tick starts: a range of 0 to
  // 479 ends at the byte position of tick 480.
  const int64_t thruBytes = FileBytesAtTick(thruTick + 1);
  // Where a copy goes, and its milliseconds.
  auto place = [&](int32_t tick, int32_t& newTick, int32_t& ms) {
    std::lock_guard<std::mutex> lock(TempoLock);
    if (byMs) {
      // In millisecond mode a relative copy ignores shiftMs and keeps its distance in ticks from
      // fromTick. Otherwise the shifted time is turned back into a tick, so the distance in ticks
      // may change with the tempo.
      const int32_t srcMs = MsOfTickLocked(tick);
      ms = makeRelative ? srcMs - MsOfTickLocked(fromTick) : srcMs + shiftMs;
      newTick = makeRelative ? tick - fromTick : MsToTicks(srcMs + shiftMs, false);
      return;
    }
    // Both adjustments can apply: tick 1000 with fromTick 960 and a shift of 480 lands on 1000 -
    // 960 + 480 = 520. The relative milliseconds are measured between the source ticks and leave
    // the shift out.
    newTick = tick;
    if (makeRelative) newTick -= fromTick;
    newTick += shiftTicks;
    ms = makeRelative ? MsOfTickLocked(tick) - MsOfTickLocked(fromTick) : MsOfTickLocked(newTick);
  };
  // The region that covers fromTick.
  const bool cursorRegionAtFrom = cursor && IsRegion(cursor) && cursor->TimeStamp == fromTick;
  // A region under the cursor that starts exactly at fromTick is left to the walk below; taking it
  // here as well would copy it twice.
  if (!cursorRegionAtFrom && !skipRegions && includeOthers) {
    if (EvPntr r = FindAudioEventAtTick(first, last, fromTick)) {
      const TWaveEvent* src = GetWaveEvent(r);
      if (src) {
        // Bytes of the region that lie before the range. A region at byte 1000 with 5000 bytes,
        // and a range from 3000 to 4000, give an offset of 2000 and a length of min(3000, 1000) =
        // 1000.
        const int64_t offset = AlignDownToSample(fromBytes - FileBytesAtTick(r->TimeStamp));
        const int64_t len = AlignDownToSample(std::min<int64_t>(src->WaveDataSize - offset, thruBytes - fromBytes));
        // Zero or less means that the region's audio ended before the range starts.
        if (len > 0) {
          const int64_t h = int64_t(src->FileDataOffset) - src->FileOffset;
          if (doCopy) {
            EvPntr c = AppendCopy(r, head);
            if (!c) {
              RegionFileVars.CopyCameOutShort = true;
              return count;
            }
            newEvent = c;
            ++count;
            int32_t t = 0, ms = 0;
            place(fromTick, t, ms);
            c->TimeStamp = t;
            if (!CopyRegionData(c, *src, int64_t(src->FileDataOffset) + offset, len, ms)) {
              RegionFileVars.CopyCameOutShort = true;
              // The unfinished copy stays in the chain, so freeing the chain from head to tail
              // reaches it too.
              tail = CopyChainTail;
              return count;
            }
          } else {
            // Each region copy gets a file with a header of its own, so the header counts towards
            // the measure.
            MeasuredAudioBytes += h + len;
            count = 1;
          }
        }
      }
    }
  }
  // No event from the cursor on starts within the range; the covering region, if there was one, is
  // the whole result.
  if (!cursor || cursor->TimeStamp > thruTick) {
    tail = CopyChainTail;
    return count;
  }
  for (EvPntr e = cursor;; e = e->next) {
    const bool inRange = e->TimeStamp >= fromTick && e->TimeStamp <= thruTick;
    const bool node = IsVolumeOrNodeController(e);
    // Volume and node controllers follow includeNodes alone and everything else follows
    // includeOthers. Regions must also pass skipRegions.
    const bool taken = inRange && (!node || includeNodes) && (node || includeOthers) && (!IsRegion(e) || !skipRegions);
    if (taken) {
      const TWaveEvent* src = IsRegion(e) ? GetWaveEvent(e) : nullptr;
      int64_t len = 0;
      // A region that starts inside the range is taken from its first byte and cut at the range's
      // end.
      if (src) len = AlignDownToSample(std::min<int64_t>(src->WaveDataSize, thruBytes - FileBytesAtTick(e->TimeStamp)));
      // A region without a record, or with no whole sample inside the range, is left out entirely
      // rather than copied as an empty event.
      if (!IsRegion(e) || (src && len > 0)) {
        if (doCopy) {
          EvPntr c = AppendCopy(e, head);
          if (!c) {
            RegionFileVars.CopyCameOutShort = true;
            break;
          }
          newEvent = c;
          ++count;
          int32_t t = 0, ms = 0;
          place(e->TimeStamp, t, ms);
          c->TimeStamp = t;
          // A region may start between ticks (its millisecond start is what
          // a tempo realignment keeps): the copy keeps that offset.
          if (src) ms += src->MS - TickToMsRounded(e->TimeStamp);
          if (src && !CopyRegionData(c, *src, 0, len, ms)) {
            RegionFileVars.CopyCameOutShort = true;
            break;
          }
        } else if (src) {
          MeasuredAudioBytes += int64_t(src->FileDataOffset) - src->FileOffset + len;
        }
      }
    }
    // The caller's cursor ends on the last event visited, not on the one after it. A break on
    // failure leaves it at the event before.
    cursor = e;
    // The null test has to come before the next event's time is read. Stopping at the first later
    // event relies on the list being in time order.
    if (e == last || !e->next || e->next->TimeStamp > thruTick) break;
  }
  tail = CopyChainTail;
  return count;
}

}  // namespace

// The lock spans both calls, because another chase between them could select a different segment.
int64_t FileBytesAtTick(int32_t tick) {
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(tick);
  return SegmentTicksToFileBytes64(tick);
}

int32_t TickToMsRounded(int32_t tick) {
  std::lock_guard<std::mutex> lock(TempoLock);
  return MsOfTickLocked(tick);
}

// The mask drops the channel, so 0xB3 counts as a controller just as 0xB0 does.
bool IsVolumeOrNodeController(const EvRec* e) {
  return (e->EventType & 0xF0) == 0xB0 && (e->ByteB == 7 || e->ByteB == 87 || e->ByteB == 102);
}

// The unnamed parameters have no effect on the copy. Milliseconds are derived from the ticks here,
// so the millisecond shift is passed as 0.
int32_t CopyTrackEventsInRange(EvPntr& cursor, EvPntr first, EvPntr last, EvPntr& newEvent, EvPntr& head,
                               EvPntr& tail, int32_t fromTick, int32_t thruTick, int32_t shiftTicks,
                               bool makeRelative, bool doCopy, bool, int32_t, bool, bool includeNodes,
                               bool skipRegions, bool includeOthers) {
  return CopyRange(cursor, first, last, newEvent, head, tail, fromTick, thruTick, shiftTicks, false, 0, makeRelative,
                   doCopy, includeNodes, skipRegions, includeOthers);
}

// Nodes, regions and all other events are taken, and the tick shift stays 0 because placement goes
// by shiftMs.
int32_t CopyTrackEventsInRangeMs(EvPntr& cursor, EvPntr first, EvPntr last, EvPntr& newEvent, EvPntr& head,
                                 EvPntr& tail, int32_t fromTick, int32_t thruTick, int32_t shiftMs,
                                 bool makeRelative, bool doCopy, bool, int32_t, bool) {
  return CopyRange(cursor, first, last, newEvent, head, tail, fromTick, thruTick, 0, true, shiftMs, makeRelative,
                   doCopy, true, false, true);
}

// The search ends after last even if the chain goes on behind it, and a null first gives null.
EvPntr FirstEventAtOrAfter(EvPntr first, EvPntr last, int32_t tick) {
  for (EvPntr e = first; e; e = e == last ? nullptr : e->next)
    if (e->TimeStamp >= tick) return e;
  return nullptr;
}

// A missing tail is looked up from the head. Both pointers are cleared at the end, so a second
// call does nothing.
void FreeCopiedChain(EvPntr& head, EvPntr& tail) {
  if (!head) return;
  if (!tail) tail = ChainTail(head);
  EvPntr walk = nullptr;
  FreeEventRange(walk, head, tail, true);
  head = tail = nullptr;
}

// Relinks the events themselves without copying them. link points at the field that receives the
// next event, which spares a special case for the head, and pick refers to a or b, so advancing it
// advances that chain. Ticks 0, 10 in a and 10, 20 in b come out as a's 0, a's 10, b's 10, b's 20.
// Both inputs must already be in time order.
EvPntr MergeChainsInTimeOrder(EvPntr a, EvPntr b) {
  EvPntr head = nullptr;
  EvPntr* link = &head;
  while (a && b) {
    EvPntr& pick = b->TimeStamp < a->TimeStamp ? b : a;
    *link = pick;
    link = &pick->next;
    pick = pick->next;
  }
  *link = a ? a : b;
  return head;
}

// An empty chain gives null and a count of 0.
EvPntr ChainTail(EvPntr head, int32_t* count) {
  int32_t n = 0;
  EvPntr t = nullptr;
  for (EvPntr e = head; e; e = e->next) {
    t = e;
    ++n;
  }
  if (count) *count = n;
  return t;
}

// The slot's previous events are not freed here; just the pointers and counts are replaced.
void SetSlotList(int32_t slot, EvPntr head) {
  int32_t count = 0;
  EvPntr tail = ChainTail(head, &count);
  Song.TrackEventHeads[slot] = Song.TrackEventCursors[slot] = head;
  Song.TrackEventTails[slot] = tail;
  // The total moves by the difference, so the old count must be read before the next line
  // overwrites it. A slot going from 10 events to 7 lowers the total by 3.
  TotalEventCount += count - Song.TrackVars->EventCount[slot];
  Song.TrackVars->EventCount[slot] = count;
}

int32_t RenderRangeToNewWaveFile(EvPntr first, EvPntr last, int32_t fromTick, int32_t thruTick, bool padStart,
                                 bool padEnd, std::string& name, int64_t& bytes, int32_t& rangeStartTick) {
  name = NewTempWaveFileName();
  // Has to start at 0, because the render adds to it.
  bytes = 0;
  rangeStartTick = fromTick;
  const int32_t n =
      RenderTrackAudioRangeToFile(name, first, last, fromTick, thruTick, bytes, rangeStartTick, true, padStart, padEnd);
  // The render returns 0 before it opens a file, so giving the name back is enough.
  if (n == 0) {
    GiveBackTempWaveFileName();
    name.clear();
    return 0;
  }
  if (n < 0 || !FixWaveHeaderSizes(name, bytes)) {
    EraseWithOverview(name);
    name.clear();
    return -1;
  }
  return n;
}

// The wave record belongs to this function until SetEventPayload succeeds, and each failure before
// that disposes of it. event is assigned at the very end, so a failure leaves the caller's pointer
// as it was.
void MakeAudioEventFromWaveFile(const std::string& fileName, EvPntr& event) {
  TWaveEvent* w = NewWaveEvent();
  if (!w) return;
  GetWaveFileInfo(fileName, *w, false);
  if (w->WaveDataSize == 0) {
    NoteOwnTempFile(fileName);
    ::unlink(fileName.c_str());
    DisposeWaveEvent(w);
    return;
  }
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  if (!e) {
    DisposeWaveEvent(w);
    return;
  }
  std::memset(static_cast<void*>(e), 0, sizeof(EvRec));
  e->EventType = kAudioEventType;
  if (!SetEventPayload(e, w)) {
    DisposeWaveEvent(w);
    FreeEvRec(e);
    return;
  }
  event = e;
}

// Works in two passes. The first lists the pieces of regions inside the range and adds up their
// lengths, so the second can write a header with its final sizes before any audio. Without write
// the first pass is all that runs.
int32_t RenderTrackAudioRangeToFile(const std::string& fileName, EvPntr first, EvPntr last, int32_t fromTick,
                                    int32_t thruTick, int64_t& bytes, int32_t& rangeStartTick, bool write,
                                    bool padStart, bool padEnd) {
  const int64_t fromBytes = FileBytesAtTick(fromTick);
  const int64_t endBytes = FileBytesAtTick(thruTick + 1);
  struct TPiece {
    std::string file;
    int64_t filePos;  // first data byte to read
    int64_t at;       // song byte position
    int64_t len;
    int64_t end;      // song byte position of the whole region's end
    int64_t gap = 0;  // silence written before the piece
  };
  std::vector<TPiece> pieces;
  int64_t firstAt = -1;
  for (EvPntr e = first; e; e = e == last ? nullptr : e->next) {
    // Events are in time order, so no later one can reach into the range.
    if (e->TimeStamp > thruTick) break;
    if (!IsRegion(e)) continue;
    const TWaveEvent* w = GetWaveEvent(e);
    if (!w || w->WaveDataSize <= 0) continue;
    const int64_t a = FileBytesAtTick(e->TimeStamp);
    const int64_t b = a + w->WaveDataSize;
    // Cuts the region to the range. A region from byte 1000 to 1500 in a range of 1200 to 1400
    // gives a piece at 1200 of 200 bytes, read from 200 bytes into its data, while its end stays
    // 1500.
    const int64_t s = std::max(a, fromBytes), t = std::min(b, endBytes);
    if (t <= s) continue;
    // Without padStart the file's audio starts at the first piece: at fromTick when the region
    // reaches back to it, else at the region's own tick.
    if (firstAt < 0) {
      firstAt = s;
      rangeStartTick = s == fromBytes ? fromTick : e->TimeStamp;
    }
    pieces.push_back({w->TempFileName, int64_t(w->FileDataOffset) + (s - a), s, AlignDownToSample(t - s), b});
  }
  if (pieces.empty()) return 0;
  // Moving the start back to the range's edge makes the room before the first piece an ordinary
  // gap.
  if (padStart) {
    firstAt = fromBytes;
    rangeStartTick = fromTick;
  }
  // Regions are not mixed: silence fills the room between one region's end
  // and the next one's start, and a region that overlaps the one before it
  // follows that one's audio whole.
  int64_t held = 0;
  int64_t prevEnd = firstAt;
  for (auto& p : pieces) {
    // After a region from 0 to 1000, one at 1500 gets a gap of 500. One at 800 gets none and is
    // written behind the first, so the output can grow longer than the stretch of song it covers.
    p.gap = std::max<int64_t>(p.at - prevEnd, 0);
    held += p.gap + p.len;
    prevEnd = p.end;
  }
  int64_t endAt = firstAt + held;
  // Padding can lengthen the file but doesn't cut it when overlapping regions have already run
  // past the range's end.
  if (padEnd) endAt = std::max(endAt, AlignDownToSample(endBytes - fromBytes) + fromBytes);
  bytes += endAt - firstAt;
  if (!write) return int32_t(pieces.size());
  // Every render starts a fresh file, written whole or erased.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  NoteOwnTempFile(fileName);
  uint8_t h[kMonoWaveHeaderBytes];
  MakeMonoWaveHeader(h, endAt - firstAt);
  bool ok = ::write(fd, h, sizeof h) == ssize_t(sizeof h);
  std::vector<uint8_t> buf(1 << 18);
  // Counts from firstAt and is moved by put alone, so the header doesn't count and the comparison
  // with endAt gives the silence still missing.
  int64_t pos = firstAt;
  auto put = [&](const uint8_t* p, int64_t n) {
    // write may take part of the data, so the rest is offered again. Once ok is false, later calls
    // write nothing.
    while (ok && n > 0) {
      const ssize_t w = ::write(fd, p, size_t(n));
      if (w <= 0) {
        ok = false;
        break;
      }
      p += w;
      n -= w;
      pos += w;
      AddFileCopyProgress(w);
    }
  };
  auto silence = [&](int64_t n) {
    // The buffer is shared with the piece loop and may still hold audio from the piece before.
    std::memset(buf.data(), 0, buf.size());
    while (ok && n > 0) {
      const int64_t k = std::min<int64_t>(n, int64_t(buf.size()));
      put(buf.data(), k);
      n -= k;
    }
  };
  for (const auto& p : pieces) {
    if (!ok) break;
    silence(p.gap);
    // If the source can't be opened, or ends early, the missing bytes go out as zeros. The piece
    // keeps its full length, so the header stays right and later pieces keep their place.
    const int in = ::open(p.file.c_str(), O_RDONLY | O_CLOEXEC);
    int64_t left = p.len;
    int64_t src = p.filePos;
    while (ok && left > 0) {
      const int64_t k = std::min<int64_t>(left, int64_t(buf.size()));
      std::memset(buf.data(), 0, size_t(k));
      if (in >= 0) {
        int64_t got = 0;
        while (got < k) {
          const ssize_t r = ::pread(in, buf.data() + got, size_t(k - got), off_t(src + got));
          if (r <= 0) break;
          got += r;
        }
      }
      put(buf.data(), k);
      src += k;
      left -= k;
    }
    if (in >= 0) ::close(in);
  }
  if (ok && pos < endAt) silence(endAt - pos);
  // errno is saved before closing the output can change it.
  int code = ok ? 0 : errno;
  // A delayed write error may show first at close, so its result counts as well.
  if (::close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    ::unlink(fileName.c_str());
    RegionFileVars.CopyCameOutShort = true;
    if (!RegionFileVars.DiskFullWarned) {
      ShowErrorBox(PS(1550) + " " + PS(1810) + " " + std::to_string(code == 0 ? 8 : code), PS(28));
      RegionFileVars.DiskFullWarned = true;
    }
    return -1;
  }
  return int32_t(pieces.size());
}

}  // namespace vx
