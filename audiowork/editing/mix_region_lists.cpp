/*
 * Merges two event chains by working out where their regions lie, rendering each side of a stretch
 * to a temporary wave file and summing the two files into a new one. MixRegionLists drives it: the
 * clipped spans of both chains are sorted and joined into stretches, and each stretch passes
 * through RenderPart twice and MixTwoWaveFiles once before it becomes a region. The other events
 * are copied in only after the last stretch has succeeded. Write failures are also reported
 * through the shared RegionFileVars flags.
 */
#include "audiowork/editing/mix_region_lists.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include "audio/base/wave_file.h"
#include "audio/formats/ovu_file.h"
#include "audiowork/editing/audio_regions.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/error_box_hook.h"
#include "core/file_paths.h"
#include "core/message_catalogue.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace vx {

namespace {

struct TSpan {
  int32_t From, Thru;  // ticks, both inside the range
};

// The ticks each region of the chain covers, clipped to from..thru.
void CollectSpans(EvPntr chain, int32_t from, int32_t thru, std::vector<TSpan>& spans) {
  // A region from 50 to 300 in the range 100..500 gives the span 100..300; one starting at 600
  // gives 600..500, which is empty and dropped.
  for (EvPntr e = chain; e; e = e->next) {
    if (e->EventType != kAudioEventType) continue;
    int64_t end;
    {
      std::lock_guard<std::mutex> lock(TempoLock);
      end = RegionEndTickByBytes(e);
    }
    const int32_t a = std::max(from, e->TimeStamp);
    // The minimum is taken in 64 bits, so an end beyond the int32 range is cut to thru before it
    // is narrowed.
    const int32_t b = int32_t(std::min<int64_t>(thru, end));
    if (a <= b) spans.push_back({a, b});
  }
}

// The stretches to mix: overlapping spans, and spans less than a millisecond apart, join.
std::vector<TSpan> Groups(std::vector<TSpan> spans) {
  // With starts in ascending order a span can only join the last group, so one pass is enough.
  std::sort(spans.begin(), spans.end(), [](const TSpan& x, const TSpan& y) { return x.From < y.From; });
  std::vector<TSpan> groups;
  for (const TSpan& s : spans) {
    if (!groups.empty()) {
      TSpan& g = groups.back();
      // Thru is inclusive, hence the + 1: 0..479 and 480..959 join. The second test compares
      // rounded milliseconds: a group ending at 10 takes a span starting at 11 but not one
      // starting at 12.
      const bool joins = s.From <= g.Thru + 1 || TickToMsRounded(s.From) - TickToMsRounded(g.Thru) <= 1;
      if (joins) {
        // The maximum matters for a span lying inside the group: 100..200 must not shorten 0..959.
        g.Thru = std::max(g.Thru, s.Thru);
        continue;
      }
    }
    groups.push_back(s);
  }
  return groups;
}

// A render of the chain's audio over from..thru starting at from; empty name
// when the chain has none there, false when it could not be written.
bool RenderPart(EvPntr chain, int32_t from, int32_t thru, std::string& name, int64_t& bytes, int64_t& dataOffset) {
  name.clear();
  bytes = 0;
  if (!chain) return true;
  EvPntr last = ChainTail(chain);
  std::string file = NewTempWaveFileName();
  int32_t start = from;
  const int32_t n = RenderTrackAudioRangeToFile(file, chain, last, from, thru, bytes, start, true, true, false);
  if (n < 0) return false;
  // Zero means nothing was rendered, which is no error: the reserved name is returned, and the
  // empty name tells the mixer to use silence.
  if (n == 0) {
    GiveBackTempWaveFileName();
    bytes = 0;
    return true;
  }
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(file, info)) {
    ::remove(file.c_str());
    return false;
  }
  // Offset and size are taken from the finished file's header, as the mixer seeks to the one and
  // reads exactly the other.
  dataOffset = info.DataOffset;
  bytes = info.DataSize;
  name = file;
  return true;
}

// A source that cannot be read whole fails the mix: its audio would
// otherwise be mixed in as silence.
bool SourceUnreadable(const std::string& file) {
  ShowErrorBox(PS(3931) + ": " + file, PS(28));
  return false;
}

}  // namespace

bool MixTwoWaveFiles(const std::string& dest, const std::string& a, int64_t aBytes, int64_t aOffset,
                     const std::string& b, int64_t bBytes, int64_t bOffset) {
  const int width = SongFileBits == 24 ? 3 : 2;
  const int64_t total = std::max(aBytes, bBytes);
  std::ifstream fa, fb;
  if (!a.empty()) {
    fa.open(a, std::ios::binary);
    if (!fa || !fa.seekg(aOffset)) return SourceUnreadable(a);
  }
  if (!b.empty()) {
    fb.open(b, std::ios::binary);
    if (!fb || !fb.seekg(bOffset)) return SourceUnreadable(b);
  }
  std::ofstream out(dest, std::ios::binary | std::ios::trunc);
  bool written = bool(out);
  uint8_t header[kMonoWaveHeaderBytes];
  MakeMonoWaveHeader(header, total);
  if (written) written = bool(out.write(reinterpret_cast<const char*>(header), sizeof header));
  // A block is a whole number of samples (32768 bytes at 16 bits, 49152 at 24), so no sample is
  // split between two passes.
  const int64_t block = int64_t(width) * 16384;
  std::vector<uint8_t> x(static_cast<size_t>(block)), y(static_cast<size_t>(block));
  auto readInto = [](std::ifstream& f, std::vector<uint8_t>& buf, int64_t want) {
    f.read(reinterpret_cast<char*>(buf.data()), want);
    return f.gcount() == want;
  };
  for (int64_t done = 0; done < total && written;) {
    const int64_t n = std::min(block, total - done);
    // Clearing both buffers on each pass supplies the silence after the shorter source ends;
    // otherwise samples of the previous block would be mixed in again.
    std::fill(x.begin(), x.end(), 0);
    std::fill(y.begin(), y.end(), 0);
    // With 40000 bytes in a 16-bit mix of 100000, the second pass reads the remaining 7232 and the
    // third skips this source.
    if (fa.is_open() && done < aBytes && !readInto(fa, x, std::min(n, aBytes - done))) return SourceUnreadable(a);
    if (fb.is_open() && done < bBytes && !readInto(fb, y, std::min(n, bBytes - done))) return SourceUnreadable(b);
    MixSampleBlocks(x.data(), y.data(), n, width);
    written = bool(out.write(reinterpret_cast<const char*>(x.data()), n));
    done += n;
  }
  // Closing flushes what is still buffered, so a full disk may show only here; the stream is
  // therefore tested after it.
  out.close();
  if (written && out) return true;
  RegionFileVars.CopyCameOutShort = true;
  if (!RegionFileVars.DiskFullWarned) {
    ShowErrorBox(PS(1550), PS(28));
    RegionFileVars.DiskFullWarned = true;
  }
  return false;
}

// The length is in bytes, not samples, and a trailing partial sample is left untouched. The sum
// replaces first.
void MixSampleBlocks(uint8_t* first, const uint8_t* second, int64_t bytes, int width) {
  if (width == 3) {
    for (int64_t i = 0; i + 2 < bytes; i += 3) {
      auto get = [](const uint8_t* p) {
        int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        // Sign extension from 24 bits: FF FF FF reads as 16777215 and becomes -1.
        return (v & 0x800000) ? v - 0x1000000 : v;
      };
      const int32_t s = std::clamp(get(first + i) + get(second + i), -8388608, 8388607);
      first[i] = uint8_t(s);
      first[i + 1] = uint8_t(s >> 8);
      first[i + 2] = uint8_t(s >> 16);
    }
    return;
  }
  for (int64_t i = 0; i + 1 < bytes; i += 2) {
    const int32_t a = int16_t(first[i] | (first[i + 1] << 8)), b = int16_t(second[i] | (second[i + 1] << 8));
    // The sum is formed in 32 bits, so 30000 + 10000 reaches the clamp as 40000 and is stored as
    // 32767.
    const int32_t s = std::clamp(a + b, -32768, 32767);
    first[i] = uint8_t(s);
    first[i + 1] = uint8_t(s >> 8);
  }
}

bool MixRegionLists(int32_t fromTick, int32_t thruTick, EvPntr a, EvPntr b, EvPntr& mixed) {
  mixed = nullptr;
  std::vector<TSpan> spans;
  CollectSpans(a, fromTick, thruTick, spans);
  CollectSpans(b, fromTick, thruTick, spans);
  EvPntr regions = nullptr;
  bool ok = true;
  for (const TSpan& g : Groups(spans)) {
    std::string fa, fb;
    int64_t na = 0, nb = 0, oa = 0, ob = 0;
    ok = RenderPart(a, g.From, g.Thru, fa, na, oa) && RenderPart(b, g.From, g.Thru, fb, nb, ob);
    std::string name;
    // When neither side rendered any audio, name stays empty and the stretch yields no region.
    if (ok && (na > 0 || nb > 0)) {
      name = NewTempWaveFileName();
      ok = MixTwoWaveFiles(name, fa, na, oa, fb, nb, ob);
    }
    // The two renders are only intermediate and go whether or not the mix succeeded.
    EraseWithOverview(fa);
    EraseWithOverview(fb);
    if (!ok) {
      EraseWithOverview(name);
      break;
    }
    if (name.empty()) continue;
    NoteOwnTempFile(name);
    EvPntr e = nullptr;
    MakeAudioEventFromWaveFile(name, e);
    if (!e) continue;
    e->TimeStamp = g.From;
    TWaveEvent* w = GetWaveEvent(e);
    w->MS = TickToMsRounded(g.From);
    int32_t size = 0;
    w->OvuPtr = LoadOrBuildOvuFile(PathNoExt(name), size, 0);
    w->OvuSize = w->OvuPtr ? size : 0;
    regions = MergeChainsInTimeOrder(regions, e);
  }
  if (!ok) {
    // Regions finished for earlier stretches are freed too, so a failure leaves mixed null as set
    // at the start.
    EvPntr tail = ChainTail(regions);
    FreeCopiedChain(regions, tail);
    return false;
  }
  // Every other event of both lists in the range stays where it was.
  for (EvPntr chain : {a, b}) {
    if (!chain) continue;
    EvPntr last = ChainTail(chain), cursor = chain, made = nullptr, head = nullptr, tail = nullptr;
    CopyTrackEventsInRange(cursor, chain, last, made, head, tail, fromTick, thruTick, 0, false, true, false, 0, false,
                           true, true, true);
    regions = MergeChainsInTimeOrder(regions, head);
  }
  mixed = regions;
  return true;
}

}  // namespace vx
