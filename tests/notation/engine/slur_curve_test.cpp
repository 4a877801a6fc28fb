// The slur curve: its arch between two notes, how it bends away from the
// notes in between and keeps its clearance, and where a chord above it sits.
#include "notation/engine/slur_curve.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vx {
namespace {

TSlurRect RectAt(int32_t x, int32_t top, int32_t h = 5) { return {x - h, top, x + h, top + 2 * h}; }

// The curve's extreme over its columns: the smallest y (up) or the largest (down).
int32_t CurveApex(const TSlur& s, int32_t xL, int32_t xR, bool up) {
  int32_t best = up ? INT32_MAX : INT32_MIN;
  for (int32_t x = xL; x <= xR; ++x) best = up ? std::min(best, s.OutY_Ary[x]) : std::max(best, s.OutY_Ary[x]);
  return best;
}

TEST(SlurCurve, TwoNotesAtOneHeightArchByAQuarterOfTheArchParameter) {
  // Narrower than 8 x 25 pixels the arch parameter is half the width; wider, 100.
  struct Case {
    int32_t Width;
    int32_t Rise;
  } cases[] = {{80, 10}, {160, 20}, {400, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Width);
    for (bool up : {true, false}) {
      TSlur s;
      s.InNoteRect_Ary[0] = RectAt(100, 200);
      s.InNoteRect_Ary[1] = RectAt(100 + c.Width, 200);
      int32_t xL = 0, xR = 0;
      ASSERT_TRUE(s.FitSlur(up, 2, xL, xR));
      EXPECT_EQ(xL, 100);
      EXPECT_EQ(xR, 100 + c.Width);
      // The ends lie 6 pixels beyond the notes (above the tops, below the bottoms).
      const int32_t end = up ? 200 - 6 : 210 + 6;
      EXPECT_EQ(s.OutY_Ary[xL], end);
      EXPECT_EQ(s.OutY_Ary[xR], end);
      EXPECT_EQ(CurveApex(s, xL, xR, up), up ? end - c.Rise : end + c.Rise);
      EXPECT_EQ(s.OutY_Ary[xL - 1], -1) << "no curve outside its columns";
    }
  }
}

TEST(SlurCurve, NotesInTheWayBendTheCurveAndKeepTheirClearance) {
  struct Case {
    const char* Name;
    int32_t MiddleTop;  // of the notes between two ends at 200
  } cases[] = {{"a little high", 185}, {"far above the ends", 120}, {"near the left end", 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSlur s;
    s.InNoteRect_Ary[0] = RectAt(100, 200);
    const int32_t midX = std::string(c.Name) == "near the left end" ? 130 : 200;
    s.InNoteRect_Ary[1] = RectAt(midX, c.MiddleTop);
    s.InNoteRect_Ary[2] = RectAt(midX + 20, c.MiddleTop + 5);
    s.InNoteRect_Ary[3] = RectAt(300, 200);
    int32_t xL = 0, xR = 0;
    ASSERT_TRUE(s.FitSlur(true, 4, xL, xR));
    for (int i = 1; i <= 2; ++i) {
      const TSlurRect& r = s.InNoteRect_Ary[i];
      for (int32_t x = r.Left; x <= r.Right; x += r.Right - r.Left)
        EXPECT_LE(s.OutY_Ary[x], r.Top - s.iVertOffset) << "column " << x;
    }
  }
  // Under the notes the same holds below their bottoms.
  TSlur s;
  s.InNoteRect_Ary[0] = RectAt(100, 100);
  s.InNoteRect_Ary[1] = RectAt(200, 140);
  s.InNoteRect_Ary[2] = RectAt(300, 100);
  int32_t xL = 0, xR = 0;
  ASSERT_TRUE(s.FitSlur(false, 3, xL, xR));
  EXPECT_GE(s.OutY_Ary[195], 150 + s.iVertOffset);
  EXPECT_GE(s.OutY_Ary[205], 150 + s.iVertOffset);
}

TEST(SlurCurve, NothingIsDrawnWithoutTwoNotesApart) {
  TSlur s;
  int32_t xL = 0, xR = 0;
  s.InNoteRect_Ary[0] = RectAt(100, 200);
  EXPECT_FALSE(s.FitSlur(true, 1, xL, xR));
  s.InNoteRect_Ary[1] = RectAt(100, 180);
  EXPECT_FALSE(s.FitSlur(true, 2, xL, xR)) << "both ends in one column";
  EXPECT_EQ(std::count(s.OutY_Ary.begin(), s.OutY_Ary.end(), -1), static_cast<long>(s.OutY_Ary.size()));
  // Columns past the surface are neither stored nor fatal.
  s.SetOutY_Ary_NumElems(150);
  s.InNoteRect_Ary[1] = RectAt(400, 200);
  ASSERT_TRUE(s.FitSlur(true, 2, xL, xR));
  EXPECT_NE(s.OutY_Ary[149], -1);
}

TEST(SlurCurve, AChordSitsWithItsBottomOnTheHighestPointOfTheSlurUnderIt) {
  TSlur s;
  s.InNoteRect_Ary[0] = RectAt(100, 200);
  s.InNoteRect_Ary[1] = RectAt(300, 200);
  int32_t xL = 0, xR = 0;
  ASSERT_TRUE(s.FitSlur(true, 2, xL, xR));
  const int32_t top = CurveApex(s, 180, 219, true);
  // A text reaching into the curve rests on its highest point within the text's width.
  EXPECT_EQ(FnChordYpos(s, 180, 40, top - 5, 12), top - 12);
  // One wholly above it, one beside it, and one of no width stay.
  EXPECT_EQ(FnChordYpos(s, 180, 40, top - 30, 12), top - 30);
  EXPECT_EQ(FnChordYpos(s, 400, 40, top - 5, 12), top - 5);
  EXPECT_EQ(FnChordYpos(s, 180, 0, top - 5, 12), top - 5);
}

}  // namespace
}  // namespace vx
