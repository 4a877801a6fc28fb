// The track sheet's grid font on screens of different densities.
#include <gtest/gtest.h>

#include <QFont>

#include "views/midi/ui/track_sheet.h"

namespace vx {
namespace {

TEST(TrackSheetGridFont, IsRaisedToTenPointsOnlyAboveNinetySixDotsPerInch) {
  struct TCase {
    int Dpi;
    int PixelSize;    // the font as the sheet sets it, or
    double Points;    // a font given in points (PixelSize 0)
    double Expected;  // its size in points on that screen
  };
  const TCase cases[] = {
      {96, 13, 0, 13 * 72.0 / 96},  // at 96: left as it is
      {72, 13, 0, 13},              // a coarse screen: left as it is
      {120, 13, 0, 10},             // 7.8 points: raised
      {144, 13, 0, 10},             // 6.5 points: raised
      {120, 0, 12, 12},             // already 10 points or more
      {120, 0, 9, 10},
  };
  for (const TCase& c : cases) {
    QFont f("Arial");
    if (c.PixelSize) f.setPixelSize(c.PixelSize);
    else f.setPointSizeF(c.Points);
    const QFont out = TrackSheetGridFont(f, c.Dpi);
    const double points = out.pointSizeF() > 0 ? out.pointSizeF() : out.pixelSize() * 72.0 / c.Dpi;
    EXPECT_NEAR(points, c.Expected, 0.01) << "dpi " << c.Dpi << " px " << c.PixelSize << " pt " << c.Points;
  }
}

}  // namespace
}  // namespace vx
