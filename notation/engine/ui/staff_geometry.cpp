// StaffWinObj2: a staff window's geometry kept in step with its size, zoom
// and bars per line: client size and scroll ranges, note-area widths and the
// ticks a line shows, the zoom of the notation fonts, and the line
// arithmetic that finds the measure and the tick span of a screen line when
// bars-per-line markers change the line length along the song.
#include <algorithm>
#include <cmath>

#include "notation/engine/notation_settings.h"
#include "notation/engine/ui/staff_drawing.h"
#include "settings/main_options.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"

namespace vx {

namespace {
// Turns the client size, the zoom percentage and the meter list into scroll ranges, widths, ticks
// per window and lyric offsets. A resize enters through WMSize, which recomputes widths and ticks,
// then fonts, scroll range and From/Thru heights, and repaints last; a zoom step runs the same
// chain from the fonts on. The line arithmetic uses the member TicksPerScreen as its result slot
// and puts the old value back. Rounding takes halves to the even neighbour in the default mode, so
// 2.5 gives 2.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
}  // namespace

// Counted in quarter notes, cut down to a multiple of the first meter's numerator: at 480 ticks
// per quarter, an end at 9000 is 18 quarters and gives 16 in 4/4.
int32_t StaffWinObj2::SongHRange() const {
  const int32_t ppq = PPQ();
  const int32_t n = MeterHead && MeterHead->Numerator > 0 ? MeterHead->Numerator : 4;
  const int32_t endTick = Song.TimeVars ? Song.TimeVars->EndTick : 0;
  return std::min<int32_t>(32766, std::max<int32_t>(QNotesPerWindow, endTick / ppq / n * n));
}

// Returns true only when it repainted. A minimised window keeps its last real size, and before
// Initialized only the rectangles and scroll values are set.
bool StaffWinObj2::WMSize(int32_t clientWidth, int32_t clientHeight, bool minimised) {
  const int32_t oldW = WClient, oldH = HClient;
  Minimised = minimised;
  if (!minimised) {
    WClient = clientWidth;
    HClient = clientHeight;
  }
  VRange = std::max(ScreenHeight, 480) - HClient;
  InValidationRect = QRect(QPoint(0, HeaderH - Round(HeaderH / 3.0)), QPoint(WClient - 1, HClient - 1));
  TimeLineRect = QRect(QPoint(0, HeaderH - Round(HeaderH / 3.5)), QPoint(WClient, HeaderH));
  HeaderRect = QRect(QPoint(0, 0), QPoint(WClient, HeaderH));
  VPos = std::clamp(std::min(VPos, VRange), 0, std::max(VRange, 0));
  CurY = -VPos;
  HRange = SongHRange();
  if (!Initialized) return false;
  ComputeWindowSizeParameters();
  if (minimised || (WClient == oldW && HClient == oldH)) return false;
  RebuildFonts();
  AdjustVPosAndRange();
  RecalcFromThruY();
  RepaintNoteArea();
  return true;
}

void StaffWinObj2::ComputeWindowSizeParameters() {
  ExtraMeasureWidth = Printing && PrintVal == 2 ? 0 : HalfofNoteWidth;
  NoteWindowWidth = WClient;
  NoteRollWidth = std::max(1, WClient - SignatureWidth - ExtraMeasureWidth);
  CurrentNoteRollWidth = WClient - SignatureWidth - ExtraMeasureWidth;
  if (CurrentNoteRollWidth <= NoteRollWidth - ExtraMeasureWidth) {
    ExtraMeasureWidth = 0;
    CurrentNoteRollWidth = std::max(1, WClient - SignatureWidth);
    TotalTicksPerScreen = TicksPerScreen;
  } else {
    // The extra strip shows ticks beyond the line itself: 900 pixels plus 10 extra at 7200 ticks
    // per screen give 7280.
    TotalTicksPerScreen = Round(static_cast<double>(NoteRollWidth + ExtraMeasureWidth) / NoteRollWidth * TicksPerScreen);
  }
  WidthRatio = std::min(1.0, static_cast<double>(CurrentNoteRollWidth) / NoteRollWidth);
  const int32_t ppq = PPQ();
  // At least one quarter note, even when the window is too narrow for any note area.
  TicksPerWindow = std::max(ppq, Round(TicksPerScreen * WidthRatio));
  QNotesPerWindow = static_cast<uint8_t>(std::clamp(TicksPerWindow / ppq, 1, 255));
  TotalTicksPerWindow = TotalTicksPerScreen - TicksPerScreen + TicksPerWindow;
}

void StaffWinObj2::AdjustVPosAndRange() {
  // The page scales with the zoom: a larger staff leaves more to scroll.
  const int32_t zoom = std::clamp<int32_t>(MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent), 10, 1000);
  // At 150 percent a screen height of 1000 becomes 1500, so a client height of 900 leaves 600 to
  // scroll.
  const int32_t scaled = Round(std::max(ScreenHeight, 480) * (zoom > 0 ? zoom / 100.0 : 1.0));
  VRange = std::max(0, scaled - HClient);
  VPos = std::clamp(VPos, 0, VRange);
  CurY = -VPos;
}

int32_t StaffWinObj2::NextZoomPercent(int32_t percent, int zoom) {
  int32_t z = percent;
  if (zoom == 1) z = Round(z * 110.0 / 100.0);
  else if (zoom == 0) z = Round(z * 100.0 / 110.0);
  z = std::clamp(z, 10, 1000);
  // Snaps to 100 so that repeated steps come back to the normal size: 92 zoomed in gives 101,
  // which becomes 100.
  if (z >= 96 && z <= 104) z = 100;
  return z;
}

void StaffWinObj2::ZoomInOrOut(int zoom) {
  int32_t current = MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent);
  if (current <= 0) current = 100;
  // Stored before the calls below, because AdjustVPosAndRange reads the percentage back from the
  // options.
  MainOptions.SetSmallInt(MainOpt::NotationFontSizePercent, static_cast<int16_t>(NextZoomPercent(current, zoom)));
  RebuildFonts();
  AdjustVPosAndRange();
  RecalcFromThruY();
  RepaintNoteArea();
  if (StaffEditHooks.WriteSettings) StaffEditHooks.WriteSettings();
}

// Chases the meter to the screen's first tick, then counts whole bars from that meter: 3/4 from
// tick 7680 at measure 5, with 480 ticks per beat, puts tick 10560 in measure 7.
int32_t StaffWinObj2::CalcCurrentMeasure() {
  NChaseMeter(FirstQNoteTime);
  const MeterRec* m = NMeterPTR ? NMeterPTR : MeterHead;
  if (!m) return 1;
  const int32_t bar = std::max<int32_t>(1, m->Numerator * std::max(NTicksPerBeat, 1));
  return (FirstQNoteTime - m->Time) / bar + m->Measure;
}

// The reverse of CalcCurrentMeasure. It does no chase of its own, so NMeterPTR, NTicksPerBeat and
// CurrentMeasure must already belong together.
int32_t StaffWinObj2::CalcCurrentMeasureTime() {
  const MeterRec* m = NMeterPTR ? NMeterPTR : MeterHead;
  if (!m) return 0;
  CurrentMeasureTime = m->Time + NTicksPerBeat * (CurrentMeasure - m->Measure) * m->Numerator;
  return CurrentMeasureTime;
}

int32_t StaffWinObj2::BarsPerLineOfTime(int32_t time) {
  EvPntr bpl = nullptr, res = nullptr;
  uint8_t div = CurrentDivisionsPerBeat;
  const int32_t bars = LookForBarsPerLineMarker(time, true, bpl, res, div);
  return bars > 0 ? bars : NotationSet.OptionsBarsPerLine;
}

// CalcTicksPerScreen leaves its answer in TicksPerScreen, so the window's own value is saved and
// restored around it.
int32_t StaffWinObj2::CalcTicksOfCurrentScreen(int32_t measure) {
  const int32_t saved = TicksPerScreen;
  CalcTicksPerScreen(measure, std::max(1, BarsPerLineOfTime(MeasureToTick(measure))), false);
  const int32_t ticks = TicksPerScreen;
  TicksPerScreen = saved;
  return ticks;
}

// Walks line by line from measure 1, since markers can change any line's length. With 4-bar lines
// of 7680 ticks, measure 9 gives 7680; measure 7 falls inside a line, so the two bars from it on
// are taken off, leaving 3840.
int32_t StaffWinObj2::TicksOfPriorScreen(int32_t measure) {
  if (measure <= 1 || NotationSet.OptionsBarsPerLine == 0) return TicksPerScreen;
  const int32_t ppq = PPQ();
  const int32_t saved = TicksPerScreen;
  // The bars per line at a tick: the marker before it, or one found from it on.
  auto barsAt = [&](int32_t t) {
    EvPntr bpl = nullptr, res = nullptr;
    uint8_t div = CurrentDivisionsPerBeat;
    int32_t bars = LookForBarsPerLineMarker(t, true, bpl, res, div);
    const int32_t ahead = LookForBarsPerLineMarker(t, false, bpl, res, div);
    // A marker found forwards wins over the one before the tick.
    if (ahead > 0) bars = ahead;
    MostRecentChasedTime = t + ppq - 1;
    return bars > 0 ? bars : std::max<int32_t>(NotationSet.OptionsBarsPerLine, 1);
  };
  int32_t m = 1, t = 0, b = 1, lineTicks = saved;
  do {
    b = m + CalcTicksPerScreen(m, barsAt(t), false);
    lineTicks = TicksPerScreen;
    t = MeasureToTick(b);
    m = b;
  } while (b < measure);
  TicksPerScreen = saved;
  if (b == measure) return lineTicks;
  return std::max(0, lineTicks - (MeasureToTick(b) - MeasureToTick(measure)));
}

// Zero lies midway between the staves, and 32 units span a staff height plus half the gap. With
// height 40 and half gap 40, a point 40 pixels below zero gives 16.
int32_t StaffWinObj2::YPosToLyricY(int32_t y) const {
  const int32_t g = Round((StaffDistance - StaffHeight) / 2.0);
  const int32_t y0 = StaffTop[0] + StaffHeight + g;
  const int32_t r = Round(std::abs(y - y0) / static_cast<double>(std::max(StaffHeight + g, 1)) * 32);
  return y < y0 ? -r : r;
}

// Uses sixteenths of the staff height, measured from the first staff down to the midpoint and from
// the second staff below it; the top of the first staff gives -32.
int32_t StaffWinObj2::NewYPosToLyricY(int32_t y) const {
  const int32_t g = Round((StaffDistance - StaffHeight) / 2.0);
  const double step = StaffHeight / 16.0;
  int32_t r;
  if (y <= StaffTop[0] + StaffHeight + g) r = Round((y - StaffTop[0]) / step) - 32;
  else r = Round((y - StaffTop[1]) / step) + 10;
  return std::max(-64, r);
}

// Inverts YPosToLyricY up to rounding, then moves up by the character height.
int32_t StaffWinObj2::CalcYposOfLyricY(int32_t theLyricY, int32_t charHeight) const {
  const int32_t g = Round((StaffDistance - StaffHeight) / 2.0);
  int32_t y = StaffTop[0] + StaffHeight + g;
  if (theLyricY != 0) y += Round((StaffHeight + g) * theLyricY / 32.0);
  return y - charHeight;
}

}  // namespace vx
