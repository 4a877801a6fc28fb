#include "audiowork/editing/ui/region_overview_draw.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <mutex>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audiowork/editing/audio_regions.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace vx {

namespace {

QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int64_t TickBytes(int32_t tick) {
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(tick);
  return SegmentTicksToFileBytes(tick);
}

// Columns between two filled ones take the later column's values, so a
// zoomed-in region shows no gaps.
void FillGaps(std::vector<int>& hi, std::vector<int>& lo) {
  int prev = -1;
  for (int c = 0; c < static_cast<int>(hi.size()); ++c) {
    if (lo[c] == 127 && hi[c] == -128) continue;
    for (int k = prev + 1; prev >= 0 && k < c; ++k) {
      hi[k] = hi[c];
      lo[k] = lo[c];
    }
    prev = c;
  }
}

// The painter fills rectangles with the pixels a one-pixel line over them
// sets (aliased, moved at most, one device pixel a pixel).
bool ExactRects(const QPainter& p) {
  return !p.renderHints().testFlag(QPainter::Antialiasing) && p.transform().type() <= QTransform::TxTranslate &&
         p.device() && p.device()->devicePixelRatio() == 1;
}

// An opaque colour written straight into the painter's image: what a
// rectangle fill sets there when the painter fills rectangles exactly on a
// 32-bit image, draws over what is there as it is and clips to one rectangle.
struct TPixelTarget {
  uint32_t* Bits = nullptr;
  qsizetype Stride = 0;  // pixels a line
  int Dx = 0, Dy = 0;    // logical to image pixels
  QRect Clip;            // image pixels
  uint32_t Value = 0;
  bool Valid = false;
};

TPixelTarget PixelTargetOf(QPainter& p, const QColor& colour) {
  TPixelTarget t;
  if (!ExactRects(p) || colour.alpha() != 255 || p.opacity() != 1.0 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver || p.device()->devType() != QInternal::Image)
    return t;
  auto* image = static_cast<QImage*>(p.device());
  const QImage::Format f = image->format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) return t;
  const QTransform m = p.combinedTransform();
  if (m.type() > QTransform::TxTranslate || m.dx() != std::floor(m.dx()) || m.dy() != std::floor(m.dy())) return t;
  t.Dx = static_cast<int>(m.dx());
  t.Dy = static_cast<int>(m.dy());
  t.Clip = image->rect();
  if (p.hasClipping()) {
    // One rectangle of whole pixels (a path's clip, say, is left to the painter).
    const QRegion clip = p.clipRegion();
    if (clip.rectCount() > 1 || QRectF(clip.boundingRect()) != p.clipBoundingRect()) return t;
    t.Clip &= clip.boundingRect().translated(t.Dx, t.Dy);
  }
  // The painter has made the image its own (a copy taken while it paints
  // is a deep one), so its pixels are the ones it paints.
  t.Bits = reinterpret_cast<uint32_t*>(image->bits());
  t.Stride = image->bytesPerLine() / 4;
  t.Value = colour.rgba();
  t.Valid = true;
  return t;
}

// The columns' vertical lines (top <= bottom in each) in one call: written
// into the painter's image when it allows; as one-pixel-wide rectangles,
// which the painter fills row by row, when it draws them exactly (aliased,
// moved at most); else as lines.
void DrawColumnLines(QPainter& p, const std::vector<QLine>& lines, const QColor& colour) {
  if (lines.empty()) return;
  if (const TPixelTarget t = PixelTargetOf(p, colour); t.Valid) {
    // The columns' clipped spans, then the image a line at a time (the
    // pixels of a line lie together; a column's lie a line apart).
    thread_local std::vector<int> tops, bottoms;
    int xMin = INT_MAX, xMax = INT_MIN, yMin = INT_MAX, yMax = INT_MIN;
    for (const QLine& l : lines) {
      const int x = l.x1() + t.Dx;
      if (x < t.Clip.left() || x > t.Clip.right()) continue;
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
    }
    p.setPen(colour);
    if (xMin > xMax) return;
    tops.assign(static_cast<size_t>(xMax - xMin + 1), INT_MAX);
    bottoms.assign(tops.size(), INT_MIN);
    for (const QLine& l : lines) {
      const int x = l.x1() + t.Dx;
      if (x < xMin || x > xMax) continue;
      const int y1 = std::max(std::min(l.y1(), l.y2()) + t.Dy, t.Clip.top());
      const int y2 = std::min(std::max(l.y1(), l.y2()) + t.Dy, t.Clip.bottom());
      if (y1 > y2) continue;
      int& top = tops[static_cast<size_t>(x - xMin)];
      int& bottom = bottoms[static_cast<size_t>(x - xMin)];
      if (top != INT_MAX) {
        // Two lines in a column: each written as it is.
        for (const QLine& m : lines) {
          const int mx = m.x1() + t.Dx;
          if (mx < t.Clip.left() || mx > t.Clip.right()) continue;
          const int m1 = std::max(std::min(m.y1(), m.y2()) + t.Dy, t.Clip.top());
          const int m2 = std::min(std::max(m.y1(), m.y2()) + t.Dy, t.Clip.bottom());
          uint32_t* px = t.Bits + static_cast<qsizetype>(m1) * t.Stride + mx;
          for (int y = m1; y <= m2; ++y, px += t.Stride) *px = t.Value;
        }
        return;
      }
      top = y1;
      bottom = y2;
      yMin = std::min(yMin, y1);
      yMax = std::max(yMax, y2);
    }
    const int n = xMax - xMin + 1;
    const int* tp = tops.data();
    const int* bp = bottoms.data();
    // Without branches: the peaks are as good as random.
    for (int y = yMin; y <= yMax; ++y) {
      uint32_t* row = t.Bits + static_cast<qsizetype>(y) * t.Stride + xMin;
      int i = 0;
#if defined(__SSE2__)
      const __m128i yy = _mm_set1_epi32(y), value = _mm_set1_epi32(static_cast<int>(t.Value));
      for (; i + 4 <= n; i += 4) {
        const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tp + i));
        const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bp + i));
        // Outside: the top below y or the bottom above it.
        const __m128i out = _mm_or_si128(_mm_cmpgt_epi32(top, yy), _mm_cmpgt_epi32(yy, bottom));
        auto* at = reinterpret_cast<__m128i*>(row + i);
        const __m128i old = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(out, old), _mm_andnot_si128(out, value)));
      }
#endif
      for (; i < n; ++i) {
        const uint32_t in = static_cast<uint32_t>((tp[i] <= y) & (y <= bp[i]));
        row[i] = (row[i] & (in - 1)) | (t.Value & (0u - in));
      }
    }
    return;
  }
  if (!ExactRects(p)) {
    p.setPen(colour);
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
    return;
  }
  thread_local std::vector<QRect> rects;
  rects.clear();
  rects.reserve(lines.size());
  for (const QLine& l : lines)
    rects.emplace_back(l.x1(), std::min(l.y1(), l.y2()), 1, std::abs(l.y2() - l.y1()) + 1);
  const QBrush brush = p.brush();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRects(rects.data(), static_cast<int>(rects.size()));
  p.setBrush(brush);
  p.setPen(colour);
}

// One region: columns [col0, col1) of the rectangle, col0 relative to the region's first column x0.
void DrawRegion(QPainter& p, const QRect& rect, const TWaveEvent& w, int64_t x0, int64_t regionCols,
                int32_t spp, int bps, bool centreLine, const QColor& colour) {
  const int64_t c0 = std::max<int64_t>(0, -x0);
  const int64_t c1 = std::min<int64_t>(regionCols, rect.width() - x0);
  if (c1 <= c0) return;
  const int span = static_cast<int>(c1 - c0);
  thread_local std::vector<int> hi, lo;
  thread_local std::vector<QLine> lines;
  hi.assign(static_cast<size_t>(span), -128);
  lo.assign(static_cast<size_t>(span), 127);
  lines.clear();
  lines.reserve(static_cast<size_t>(span));
  const int centre = rect.top() + rect.height() / 2;
  const int half = rect.height() / 2;
  const int64_t pixelBytes = static_cast<int64_t>(spp) * bps;
  const int64_t firstByte = c0 * pixelBytes;
  const int64_t lastByte = std::min<int64_t>(c1 * pixelBytes, w.WaveDataSize);
  const bool overview = spp >= 256;
  if (overview) {
    if (!w.OvuPtr || w.OvuSize <= 0) return;
    const auto* ovu = static_cast<const uint8_t*>(w.OvuPtr);
    const int64_t j0 = std::min<int64_t>(firstByte / bps / 256, w.OvuSize - 1);
    const int64_t j1 = std::min<int64_t>(std::max<int64_t>(lastByte - 1, firstByte) / bps / 256, w.OvuSize - 1);
    const int64_t n = j1 - j0 + 1;
    // Entry j goes to column ceil(span / n * (j - j0 + 1)) - 1 (within the
    // span); the quotient is positive, so its ceiling is its integer part,
    // one more when a fraction is left.
    const double perEntry = double(span) / n;
    // A power of two of entries a column: the quotient is exact, and the
    // column of entry j is (j - j0) / perColumn.
    const int64_t perColumn = n % span == 0 ? n / span : 0;
    if (perColumn > 0 && (perColumn & (perColumn - 1)) == 0) {
      const uint8_t* e = ovu + j0;
      for (int c = 0; c < span; ++c, e += perColumn) {
        int peak = e[0];
        for (int64_t k = 1; k < perColumn; ++k) peak = std::max<int>(peak, e[k]);
        hi[c] = peak;
        lo[c] = 0;
      }
    } else {
      // The column grows with the entry, so each column's entries follow
      // one another: their peak is kept until the column changes.
      int64_t cur = -1;
      int peak = 0;
      for (int64_t j = j0; j <= j1; ++j) {
        const double q = perEntry * static_cast<double>(j - j0 + 1);
        int64_t up = static_cast<int64_t>(q);
        if (static_cast<double>(up) < q) ++up;
        const int64_t col = std::min<int64_t>(span, std::max<int64_t>(1, up)) - 1;
        if (col != cur) {
          if (cur >= 0) {
            hi[cur] = std::max(hi[cur], peak);
            lo[cur] = std::min(lo[cur], 0);
          }
          cur = col;
          peak = ovu[j];
        } else {
          peak = std::max<int>(peak, ovu[j]);
        }
      }
      if (cur >= 0) {
        hi[cur] = std::max(hi[cur], peak);
        lo[cur] = std::min(lo[cur], 0);
      }
    }
    FillGaps(hi, lo);
    // A column's half height for each peak value (the same for every region
    // of a lane: kept for the last half height asked).
    thread_local int heightOf[256];
    thread_local int heightHalf = -1;
    if (heightHalf != half) {
      for (int v = 0; v < 256; ++v) heightOf[v] = static_cast<int>(std::lround(v / 255.0 * half));
      heightHalf = half;
    }
    for (int c = 0; c < span; ++c) {
      if (lo[c] == 127) continue;
      const int h = heightOf[std::clamp(hi[c], 0, 255)];
      const int x = rect.left() + static_cast<int>(x0 + c0) + c;
      lines.emplace_back(x, centre - h, x, centre + h);
    }
    p.setPen(colour);
    DrawColumnLines(p, lines, colour);
  } else {
    if (w.TempFileName.empty()) return;
    std::ifstream in(w.TempFileName, std::ios::binary);
    if (!in) return;
    const int64_t bytes = lastByte - firstByte;
    if (bytes <= 0) return;
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    in.seekg(w.FileDataOffset + firstByte);
    in.read(reinterpret_cast<char*>(data.data()), bytes);
    const int64_t got = in.gcount() / bps;
    for (int64_t i = 0; i < got; ++i) {
      const uint8_t* s = data.data() + i * bps;
      int v;
      if (bps == 3) v = RoundTwentyFourBitToShort(s[0] | (s[1] << 8) | (s[2] << 16));
      else v = static_cast<int16_t>(s[0] | (s[1] << 8));
      const int q = std::clamp(static_cast<int>(std::lround(v / 256.0)), -127, 127);
      const int col = static_cast<int>(i * bps / pixelBytes);
      if (col >= span) break;
      hi[col] = std::max(hi[col], q);
      lo[col] = std::min(lo[col], q);
    }
    FillGaps(hi, lo);
    for (int c = 0; c < span; ++c) {
      if (lo[c] == 127 && hi[c] == -128) continue;
      const int x = rect.left() + static_cast<int>(x0 + c0) + c;
      lines.emplace_back(x, centre + static_cast<int>(std::lround(lo[c] / 127.0 * half)), x,
                         centre + static_cast<int>(std::lround(hi[c] / 127.0 * half)));
    }
    p.setPen(colour);
    DrawColumnLines(p, lines, colour);
  }
  if (centreLine) {
    // A horizontal line: filled as a rectangle (the same pixels) when the
    // painter draws rectangles exactly.
    const QColor green(0, 255, 0);
    p.setPen(green);
    const int x1 = rect.left() + static_cast<int>(x0 + c0), x2 = rect.left() + static_cast<int>(x0 + c1) - 1;
    if (ExactRects(p)) p.fillRect(QRect(QPoint(std::min(x1, x2), centre), QPoint(std::max(x1, x2), centre)), green);
    else p.drawLine(x1, centre, x2, centre);
  }
}

}  // namespace

void DrawAudioRegionOverview(int slot, QPainter& p, int32_t firstTick, int32_t lastTick, const QRect& rect,
                             EvPntr start, EvPntr first, EvPntr last, int32_t samplesPerPixel, bool centreLine,
                             uint32_t colour) {
  if (!Song.TrackVars || slot < 1 || slot > kTrackSlotCount || !first || !last) return;
  const int t = slot > kSongTrackCount ? slot - kSongTrackCount : slot;
  const uint8_t type = Song.TrackVars->TrackType[t];
  if (type != 2 && type != 3) return;
  const int bps = std::max(1, SongFileBits / 8);
  const int32_t spp = std::max(1, samplesPerPixel);
  const int64_t pixelBytes = static_cast<int64_t>(spp) * bps;
  const int64_t screenBytes = TickBytes(firstTick) / pixelBytes * pixelBytes;
  const QColor qc = FromColorRef(colour);
  p.save();
  // Inside the painter's own clip, when it has one.
  p.setClipRect(rect, Qt::IntersectClip);
  auto draw = [&](const EvRec* e) {
    const TWaveEvent* w = GetWaveEvent(e);
    if (!w) return;
    const int64_t startBytes = TickBytes(e->TimeStamp) / pixelBytes * pixelBytes;
    const int64_t x0 = (startBytes - screenBytes) / pixelBytes;
    const int64_t cols = (w->WaveDataSize + pixelBytes - 1) / pixelBytes;
    DrawRegion(p, rect, *w, x0, cols, spp, bps, centreLine, qc);
  };
  const EvRec* straddling = FindAudioEventAtTick(first, last, firstTick);
  if (straddling) draw(straddling);
  for (EvPntr e = start ? start : first; e; e = e->next) {
    if (e->TimeStamp > lastTick) break;
    if (e->EventType == kAudioEventType && e->TimeStamp >= firstTick && e != straddling) draw(e);
    if (e == last) break;
  }
  p.restore();
}

}  // namespace vx
