/*
 * Fits a cubic curve between two end notes, bends it clear of the notes between, and stores it as
 * one y per pixel column. FitSlur takes the ends from InNoteRect_Ary, gets control points from
 * CalcControlPoints, pushes them while a note is still hit, then shifts the whole curve for
 * clearance and writes OutY_Ary. HighestYInColumns and FnChordYpos read that array afterwards to
 * place text. Since y grows downward, an upward slur has the smaller y values. A fit writes just
 * its own columns, so several slurs gather in the array until ClearOutY_Array empties it.
 */
#include "notation/engine/slur_curve.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {
// Rounds halves to even, as the curve's stored columns always have.
double RoundEven(double v) { return std::nearbyint(v); }
// A fit that cannot clear a note after this many steps is drawn as it stands.
constexpr int kMaxFitSteps = 20000;
}  // namespace

TSlur::TSlur() { SetOutY_Ary_NumElems(3000); }

// Resizing also wipes every stored curve, because assign refills all columns with -1. A negative
// count gives an empty array, for which last_() is -1 and column loops do nothing.
void TSlur::SetOutY_Ary_NumElems(int32_t numElems) { OutY_Ary.assign(static_cast<size_t>(std::max(numElems, 0)), -1); }

void TSlur::ClearOutY_Array() { std::fill(OutY_Ary.begin(), OutY_Ary.end(), -1); }

// The result is a multiple of the end-to-apex distance: 5 gives 0.6 * 5 + 2 = 5. At 0 it is 2, the
// factor the starting control points use, so no room to bend is left.
void TSlur::SetMaxWarp(double theMax) { dMaxWarp = 0.6 * std::clamp(theMax, 0.0, 10.0) + 2; }

void TSlur::SetCurveStyle(int32_t curveStyle, int32_t newPenWidth) {
  if (curveStyle < 0 || curveStyle > 11) return;
  iCurveStyle = curveStyle;
  newPenWidth = std::clamp(newPenWidth, 1, 25);
  // Centre, bold and light pen widths of each style.
  static const int32_t kStyles[12][3] = {{0, 0, 0}, {2, 0, 0}, {1, 0, 3}, {1, 3, 0}, {2, 0, 4}, {2, 4, 0},
                                         {2, 0, 5}, {2, 5, 0}, {2, 0, 6}, {2, 6, 0}, {1, 3, 5}, {2, 4, 6}};
  // Only style 0 takes the caller's pen width; the other styles have theirs from the table.
  iCenterPix = curveStyle == 0 ? newPenWidth : kStyles[curveStyle][0];
  iBoldPix = kStyles[curveStyle][1];
  iLitePix = kStyles[curveStyle][2];
}

// The end slopes come from the control points, and t = 0 and t = 1 give the end points. With both
// ends at 100 and both control points at 300 the slopes are -100 and 100, and the middle is 100 -
// 50 + 25 = 75: control points below the ends lift the arch.
int32_t TSlur::CalcOneHermite(double t) const {
  const double p0 = MPL_Y, p1 = MPR_Y;
  const double m0 = (MPR_Y - CPL_Y) / 2, m1 = (CPR_Y - MPL_Y) / 2;
  const double y = p0 + m0 * t - (3 * (p0 - p1) + 2 * m0 + m1) * t * t + (2 * (p0 - p1) + m0 + m1) * t * t * t;
  return static_cast<int32_t>(RoundEven(y));
}

void TSlur::CalcControlPoints(bool curveUp, double h) {
  const double d = MPR_Y - MPL_Y;
  // c is at least as large as d, so the apex lies beyond both ends even on a steep slur, and both
  // control points fall on the side away from the arch.
  const double c = std::sqrt(h * h + d * d);
  const double mid = MPL_Y + d / 2;
  if (curveUp) {
    const double apex = mid - c;
    CPL_Y = MPL_Y + RoundEven(2 * (MPL_Y - apex));
    CPR_Y = MPR_Y + RoundEven(2 * (MPR_Y - apex));
    MaxCPL_Y = MPL_Y + RoundEven(dMaxWarp * (MPL_Y - apex));
    MaxCPR_Y = MPR_Y + RoundEven(dMaxWarp * (MPR_Y - apex));
  } else {
    const double apex = mid + c;
    CPL_Y = MPL_Y - RoundEven(2 * (apex - MPL_Y));
    CPR_Y = MPR_Y - RoundEven(2 * (apex - MPR_Y));
    MaxCPL_Y = MPL_Y - RoundEven(dMaxWarp * (apex - MPL_Y));
    MaxCPR_Y = MPR_Y - RoundEven(dMaxWarp * (apex - MPR_Y));
  }
}

bool TSlur::FitSlur(bool curveUp, int32_t numInNotePoints, int32_t& xL, int32_t& xR) {
  const int32_t n = std::min(numInNotePoints, kMaxNoteRects) - 1;
  if (n < 1) return false;
  const TSlurRect& r0 = InNoteRect_Ary[0];
  const TSlurRect& rn = InNoteRect_Ary[n];
  MPL_Y = curveUp ? r0.Top : r0.Bottom;
  MPR_Y = curveUp ? rn.Top : rn.Bottom;
  xL = r0.Left + (r0.Right - r0.Left) / 2;
  xR = rn.Left + (rn.Right - rn.Left) / 2;
  const int32_t w = xR - xL;
  if (w < 1) return false;
  // Between level ends the curve rises h / 4, so a wide slur reaches iCurveHeight: 25 gives h =
  // 100 and a rise of 25. A slur narrower than 8 * iCurveHeight gets w / 2 and thus a flatter
  // arch.
  const double h = w < 8 * iCurveHeight ? w / 2.0 : 4.0 * iCurveHeight;
  CalcControlPoints(curveUp, h);

  // Probe points: both edges of every note between the ends.
  struct TProbe {
    double T;
    int32_t X, Top, Bottom;
  };
  std::vector<TProbe> probes;
  for (int32_t i = 1; i < n; ++i) {
    const TSlurRect& r = InNoteRect_Ary[i];
    for (int32_t x : {r.Left, r.Right}) probes.push_back({static_cast<double>(x - xL) / w, x, r.Top, r.Bottom});
  }
  // The sign depends on the direction: a collision is positive for an upward curve and negative
  // for a downward one.
  const auto depth = [&](const TProbe& p) { return CalcOneHermite(p.T) - (curveUp ? p.Top : p.Bottom); };

  int steps = 0;
  for (;;) {
    // The worst collision: the deepest note into the arch.
    const TProbe* worst = nullptr;
    int32_t worstD = 0;
    for (const TProbe& p : probes) {
      const int32_t d = depth(p);
      if (curveUp ? d > worstD : d < worstD) {
        worstD = d;
        worst = &p;
      }
    }
    if (!worst || steps > kMaxFitSteps) break;
    const double f = static_cast<double>(worst->X - xL) / w;
    // The side nearer the note bends more, and a share under a quarter is dropped. A note at f =
    // 0.8 leaves 0 for the left and 0.8 for the right, so only the right side moves.
    double fL = 1 - f, fR = f;
    if (fL < 0.25) fL = 0;
    if (fR < 0.25) fR = 0;
    const double eL = 8 * fL, eR = 8 * fR;
    bool solved = false;
    while (!solved && steps <= kMaxFitSteps) {
      // Bend the curve: push the control points toward their limits.
      const double sL = std::abs(MaxCPL_Y - CPL_Y) * fL / 5, sR = std::abs(MaxCPR_Y - CPR_Y) * fR / 5;
      if (curveUp) {
        // The note is tested before each push, so a curve that is already clear is not bent
        // further.
        while (CPL_Y < MaxCPL_Y && CPR_Y < MaxCPR_Y && ++steps <= kMaxFitSteps) {
          if (depth(*worst) <= 0) {
            solved = true;
            break;
          }
          CPL_Y += sL;
          CPR_Y += sR;
        }
      } else {
        while (CPL_Y > MaxCPL_Y && CPR_Y > MaxCPR_Y && ++steps <= kMaxFitSteps) {
          if (depth(*worst) >= 0) {
            solved = true;
            break;
          }
          CPL_Y -= sL;
          CPR_Y -= sR;
        }
      }
      if (solved) break;
      // At the warp limit: move the ends away, the one nearer the note more.
      ++steps;
      if (curveUp) {
        MPL_Y -= eL;
        MPR_Y -= eR;
        // The control points and their limits depend on the ends, so they are rebuilt and the
        // bending starts over from the new position.
        CalcControlPoints(curveUp, h);
      } else {
        MPL_Y += eL;
        MPR_Y += eR;
        CalcControlPoints(curveUp, h);
        break;
      }
    }
  }

  // Clearance: every note between keeps iVertOffset pixels of room.
  int32_t offset = curveUp ? -iVertOffset : iVertOffset;
  // The shift moves the whole curve, ends included, and only grows. For an upward curve at y 50
  // over a note top of 48 with offset 6, v is 2 and the offset becomes -8, which puts the curve at
  // 42, 6 above the note.
  for (const TProbe& p : probes) {
    const int32_t y = CalcOneHermite(p.T);
    if (curveUp) {
      const int32_t v = y + offset + iVertOffset - p.Top;
      if (v > 0) offset -= v;
    } else {
      const int32_t v = y + offset - p.Bottom - iVertOffset;
      if (v < 0) offset -= v;
    }
  }
  for (int32_t i = 0; i <= w; ++i) {
    const int32_t x = xL + i;
    // Columns off the surface are skipped, while xL and xR still report the full extent.
    if (x < 0 || x > last_()) continue;
    OutY_Ary[static_cast<size_t>(x)] = CalcOneHermite(static_cast<double>(i) / w) + offset;
  }
  return true;
}

int32_t TSlur::HighestYInColumns(int32_t from, int32_t to) const {
  int32_t best = -1;
  for (int32_t x = std::max(0, from); x <= std::min(to, last_()); ++x) {
    const int32_t y = OutY_Ary[static_cast<size_t>(x)];
    if (y != -1 && (best == -1 || y < best)) best = y;
  }
  return best;
}

// The text only moves up: at y 100 and height 20, a slur at 110 gives 90, while one at 125 leaves
// 100.
int32_t FnChordYpos(const TSlur& slur, int32_t x, int32_t width, int32_t y, int32_t height) {
  if (width == 0) return y;
  const int32_t b = slur.HighestYInColumns(x, x + width - 1);
  if (b >= 0 && b < y + height) return b - height;
  return y;
}

}  // namespace vx
