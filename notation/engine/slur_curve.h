#pragma once
// The slur curve of a notation window: a cubic Hermite curve between the two
// end notes, bent away from the notes in between and kept a few pixels clear
// of them. The fit fills OutY_Ary, one y per pixel column of the drawing
// surface (-1 where no curve passes), which the drawing strokes and which
// chord symbols read to stand clear of the slurs.
#include <cstdint>
#include <vector>

namespace vx {

struct TSlurRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TSlur {
 public:
  static constexpr int kMaxNoteRects = 256;

  TSlur();

  double CPL_Y = 0, CPR_Y = 0;        // virtual control points before the left and after the right end
  double MaxCPL_Y = 0, MaxCPR_Y = 0;  // the farthest the control points may be pushed
  double MPL_Y = 0, MPR_Y = 0;        // the slur's end points
  TSlurRect InNoteRect_Ary[kMaxNoteRects];
  std::vector<int32_t> OutY_Ary;
  bool bAntiAlias = false;
  int32_t iCurveHeight = 25;
  int32_t iVertOffset = 6;
  double dMaxWarp = 4.0;
  int32_t iCurveStyle = 0;
  int32_t iLitePix = 0;
  int32_t iBoldPix = 0;
  int32_t iCenterPix = 2;

  void SetOutY_Ary_NumElems(int32_t numElems);
  void ClearOutY_Array();
  void SetCurveHeight(int32_t curveHeight) { iCurveHeight = curveHeight; }
  void SetVertOffset(int32_t vertOffset) { iVertOffset = vertOffset; }
  void SetAntiAlias(bool doAntiAlias) { bAntiAlias = doAntiAlias; }
  // Clamped to 0..10; the warp becomes 2.0 .. 8.0.
  void SetMaxWarp(double theMax);
  // Styles 0..11 set the three pen widths; others are ignored.
  void SetCurveStyle(int32_t curveStyle, int32_t newPenWidth);
  // The curve's y at a fraction of its width (0 left end, 1 right end).
  int32_t CalcOneHermite(double t) const;
  // Fits the curve over rectangles 0 .. numInNotePoints-1 and stores it in
  // OutY_Ary; curveUp arches upward (the slur above the notes). False when
  // nothing is to be drawn (fewer than two rectangles, or ends under one
  // pixel apart). xL and xR get the curve's first and last column.
  bool FitSlur(bool curveUp, int32_t numInNotePoints, int32_t& xL, int32_t& xR);
  // The smallest y of the curves stored over columns from..to (-1 when none).
  int32_t HighestYInColumns(int32_t from, int32_t to) const;

 private:
  void CalcControlPoints(bool curveUp, double h);
  int32_t last_() const { return static_cast<int32_t>(OutY_Ary.size()) - 1; }
};

// The y of a text at (x, y) width wide and height high moved up so that its
// bottom rests on the highest slur under it (y itself when no slur is under it).
int32_t FnChordYpos(const TSlur& slur, int32_t x, int32_t width, int32_t y, int32_t height);

}  // namespace vx
