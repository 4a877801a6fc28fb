/*
 * Renders short stretches of a slot to wave files, wraps each file as a region, and blends two
 * such regions into a third. Blending decodes both pieces to floats, mixes them with a linear
 * ramp, encodes the result at the song's sample width and writes a new temporary file. Failure to
 * write is reported as false, while a range without audio is a success with a null piece. Whoever
 * receives a piece owns it and must free it before reusing the variable.
 */
#include "audiowork/editing/crossfade_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "audio/base/audio_time.h"
#include "audio/formats/ovu_file.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/file_paths.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TCrossfadePiecesVars CrossfadePiecesVars;
namespace {

// A piece lasts 10 ms; more than this many samples is never read.
constexpr int64_t kMostPieceSamples = 2000;

int SampleWidth() { return SongFileBits == 24 ? 3 : 2; }

// Cuts the link first so that only this one node is freed, and clears the caller's pointer so that
// a second call does nothing.
void FreePiece(EvPntr& piece) {
  if (!piece) return;
  piece->next = nullptr;
  EvPntr tail = piece;
  FreeCopiedChain(piece, tail);
  piece = nullptr;
}

// The piece's samples as floats (at most kMostPieceSamples).
std::vector<float> ReadPieceSamples(EvPntr piece) {
  std::vector<float> out;
  const TWaveEvent* w = piece ? GetWaveEvent(piece) : nullptr;
  if (!w || w->WaveDataSize <= 0) return out;
  const int width = SampleWidth();
  const int64_t count = std::min<int64_t>(w->WaveDataSize / width, kMostPieceSamples);
  std::vector<uint8_t> bytes(size_t(count * width));
  std::ifstream in(w->TempFileName, std::ios::binary);
  in.seekg(int64_t(w->FileOffset) + w->FileDataOffset);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // Only whole samples actually read count. A file that cannot be opened yields an empty result,
  // which the blend treats as silence.
  const int64_t got = in.gcount() / width;
  out.resize(size_t(got));
  for (int64_t i = 0; i < got; ++i) {
    const uint8_t* p = bytes.data() + i * width;
    if (width == 3) {
      int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
      // Extends the sign of a 24-bit value: 0xFFFFFF becomes 16777215 - 16777216 = -1.
      if (v & 0x800000) v -= 0x1000000;
      out[size_t(i)] = float(v / 8388608.0);
    } else {
      out[size_t(i)] = float(int16_t(p[0] | (p[1] << 8)) / 32768.0);
    }
  }
  return out;
}

// Uses the scale of ReadPieceSamples, low byte first. Full scale needs the clamp: 1.0 in 16 bits
// gives 32768, which would wrap to the most negative sample, so it is held at 32767.
void PutSample(uint8_t* p, float x, int width) {
  if (width == 3) {
    const int32_t v = int32_t(std::clamp<double>(std::lround(double(x) * 8388608.0), -8388608, 8388607));
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    return;
  }
  const int32_t v = int32_t(std::clamp<double>(std::lround(double(x) * 32768.0), -32768, 32767));
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// A region for a written piece file, with its overview.
EvPntr RegionOfFile(const std::string& name) {
  NoteOwnTempFile(name);
  EvPntr e = nullptr;
  MakeAudioEventFromWaveFile(name, e);
  if (!e) return nullptr;
  e->TimeStamp = 0;
  TWaveEvent* w = GetWaveEvent(e);
  int32_t size = 0;
  w->OvuPtr = LoadOrBuildOvuFile(PathNoExt(name), size, 0);
  w->OvuSize = w->OvuPtr ? size : 0;
  return e;
}

}  // namespace

void FreeEdgePieces(TEdgePieces& pieces, int edge) {
  for (int side = 0; side < 2; ++side)
    if (edge < 0 || edge == side)
      for (EvPntr& p : pieces[side]) FreePiece(p);
}

int32_t CrossfadeTicksAt(int32_t tick) {
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(std::max(tick, 0));
  const double ticksPerMs = TempoSegmentCache.PPQ * TempoSegmentCache.BPM / 60000.0;
  // At 480 PPQ and 120 BPM a millisecond is 0.96 ticks, so 10 ms gives 9.6, rounded to 10. The
  // floor of 1 keeps the span from vanishing at a slow tempo or low resolution.
  return std::max<int32_t>(1, int32_t(std::llround(ticksPerMs * 10.0)));
}

// Sets piece to null without freeing it, so an old piece must be released beforehand. An invalid
// range or an empty slot counts as success.
bool RenderEdgePiece(int32_t slot, int32_t fromTick, int32_t thruTick, EvPntr& piece) {
  piece = nullptr;
  if (fromTick < 0 || thruTick < fromTick || !Song.TrackEventHeads[slot]) return true;
  std::string name;
  int64_t bytes = 0;
  int32_t start = fromTick;
  const int32_t n = RenderRangeToNewWaveFile(Song.TrackEventHeads[slot], Song.TrackEventTails[slot], fromTick, thruTick, true,
                                             true, name, bytes, start);
  if (n > 0) piece = RegionOfFile(name);
  // A negative count marks a failed write; 0 means the range held no audio.
  return n >= 0;
}

bool RenderCrossfadePieces(int32_t fromTick, int32_t thruTick, bool before, TEdgePieces& pieces) {
  const int edge = before ? kEdgeBefore : kEdgeAfter;
  FreeEdgePieces(pieces, edge);
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    // A slot above kSongTrackCount is judged by the type of the track it belongs to, but by its
    // own events and selection.
    const uint8_t type = Song.TrackVars->TrackType[s > kSongTrackCount ? s - kSongTrackCount : s];
    if ((type != 2 && type != 3) || !Song.TrackEventHeads[s] || !IsTrackSelected(s)) continue;
    if (!RenderEdgePiece(s, fromTick, thruTick, pieces[edge][s])) {
      FreeEdgePieces(pieces, edge);
      return false;
    }
  }
  return true;
}

// Neither source nor target is freed or changed; the caller keeps both.
bool CrossfadePieces(EvPntr source, EvPntr target, bool before, EvPntr& out) {
  out = nullptr;
  const std::vector<float> a = ReadPieceSamples(source), b = ReadPieceSamples(target);
  const size_t n = std::max(a.size(), b.size());
  if (n == 0) return true;
  const int width = SampleWidth();
  std::vector<uint8_t> bytes(n * size_t(width));
  // g is the weight of the side fading out and 1 - g that of the other, so they always add up to
  // 1. With four samples g runs 1, 0.75, 0.5, 0.25.
  double g = 1.0;
  const double step = 1.0 / double(n);
  for (size_t i = 0; i < n; ++i) {
    // The shorter piece is continued with silence, so the longer one still fades over its full
    // length.
    const double x = i < a.size() ? a[i] : 0.0, y = i < b.size() ? b[i] : 0.0;
    const double v = before ? g * y + (1.0 - g) * x : g * x + (1.0 - g) * y;
    PutSample(bytes.data() + i * size_t(width), float(v), width);
    // The floor stops rounding errors in the repeated subtraction from making the weight negative.
    g = std::max(0.0, g - step);
  }
  const std::string name = NewTempWaveFileName();
  if (!WriteBufferAsWaveFile(name, bytes.data(), int64_t(bytes.size()))) return false;
  out = RegionOfFile(name);
  return true;
}

}  // namespace vx
