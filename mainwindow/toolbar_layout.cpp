/*
 * Computes positions and visibility for the two tool bar rows, the transport bar and the Views
 * decoration as plain numbers. For the tool bars, data flows in one direction: hiding sets each
 * element's Enabled, placing the elements uses that to get the panel widths, and placing the
 * panels uses those widths. The results are written into the same structure that holds the inputs,
 * and each layout recomputes them. The Views decoration reads these results, so it has to be
 * placed after the tool bars are laid out.
 */
#include "mainwindow/toolbar_layout.h"

#include <algorithm>

namespace vx {

namespace {

// The order here doesn't affect what is hidden, because LayoutRow tests the width only after a
// priority level has gone from every group of the row.
constexpr TToolGroup kUpperGroups[] = {TToolGroup::File, TToolGroup::Tools, TToolGroup::Views, TToolGroup::MIDI,
                                       TToolGroup::Perform};
// Used both for hiding and for placing the panels, so this order is also the one on screen.
constexpr TToolGroup kLowerGroups[] = {TToolGroup::Audio, TToolGroup::Markers, TToolGroup::Utilities,
                                       TToolGroup::Help};
// The panels' order on screen: Perform stands before MIDI.
constexpr TToolGroup kUpperPanelOrder[] = {TToolGroup::File, TToolGroup::Tools, TToolGroup::Views,
                                           TToolGroup::Perform, TToolGroup::MIDI};

// Decides which elements of one row stay enabled and returns the width left. Only elements that
// start a column count towards it; hiding a stacked one frees no width.
template <size_t N>
int32_t LayoutRow(TToolBarLayout& bar, const TToolGroup (&groups)[N], int32_t available, int32_t topPriority) {
  int32_t rowWidth = 0;
  for (TToolGroup g : groups)
    for (TToolElement& e : bar[g].Elements) {
      // Everything is enabled again first, so elements hidden by an earlier, narrower layout can
      // come back.
      e.Enabled = true;
      if (e.Upper) rowWidth += e.RowWidth;
    }
  for (TToolGroup g : groups) {
    TToolGroupLayout& group = bar[g];
    if (!group.Collapsed) continue;
    // Starts at 1 so that a collapsed group keeps its first element, which Shown() tests.
    for (size_t i = 1; i < group.Elements.size(); ++i) {
      group.Elements[i].Enabled = false;
      if (group.Elements[i].Upper) rowWidth -= group.Elements[i].RowWidth;
    }
  }
  if (rowWidth > available) {
    // A whole priority level goes at once, and the loop stops above 1, so elements of priority 1
    // or 0 stay even if the row is still too wide. With 500 available and a width of 560, a level
    // worth 40 leaves 520 and the next level goes too.
    for (int32_t p = topPriority; p >= 2; --p) {
      for (TToolGroup g : groups)
        for (TToolElement& e : bar[g].Elements)
          if (e.Enabled && e.Priority == p) {
            e.Enabled = false;
            if (e.Upper) rowWidth -= e.RowWidth;
          }
      if (rowWidth < available) break;
    }
  }
  return rowWidth;
}

// Needs Enabled settled by LayoutRow. prev is the last enabled element, so hidden ones leave no
// gap. Columns overlap by one pixel: two elements 24 wide stand at 1 and 24, the right edge is 48
// and the panel becomes 50 wide.
void PlaceElements(TToolGroup g, TToolGroupLayout& group) {
  const TToolElement* prev = nullptr;
  int32_t right = 0;
  for (size_t i = 0; i < group.Elements.size(); ++i) {
    TToolElement& e = group.Elements[i];
    e.Top = e.IsButton ? 2 : 1;
    if ((g == TToolGroup::File && i == 5) || (g == TToolGroup::Tools && i == 3)) e.Top = 5;
    if (!e.Enabled) {
      e.Left = kOutOfSight;
      continue;
    }
    if (!prev) {
      e.Left = 1;
    } else if (e.Upper) {
      e.Left = prev->Left + prev->Width - 1;
    } else {
      e.Left = prev->Left;
      e.Top = prev->Top + prev->Height + (g == TToolGroup::Utilities && i == 4 ? 2 : 0);
    }
    // The maximum is kept because a stacked element may reach less far right than the one above
    // it.
    right = std::max(right, e.Left + e.Width);
    prev = &e;
  }
  group.PanelWidth = right + 2;
}

}  // namespace

// The index is the element's place in its group. Consecutive false entries pile up in one column:
// in Markers, 2 and 3 both go below 1. A value outside the enum gives an empty list.
std::vector<bool> DesignedUpperFlags(TToolGroup g) {
  switch (g) {
    case TToolGroup::File: return std::vector<bool>(8, true);
    case TToolGroup::Tools: return {true, true, false, true, true, false, true};
    case TToolGroup::Views: {
      std::vector<bool> v(18, true);
      v[6] = false;  // the meter map under the tempo map
      return v;
    }
    case TToolGroup::MIDI: return std::vector<bool>(7, true);
    case TToolGroup::Perform: return std::vector<bool>(5, true);
    case TToolGroup::Audio: return {true, true, true, true, true, false};
    case TToolGroup::Markers: return {true, true, false, false, true, false};
    case TToolGroup::Utilities: return {true, true, false, true, false, true, true};
    case TToolGroup::Help: return {true, true, true, true, false};
  }
  return {};
}

void AdjustUpperToolbarWidths(TToolBarLayout& bar, int32_t clientWidth) {
  // Both rows must be packed before PlaceElements runs, since it reads Enabled and produces the
  // panel widths that placeRow adds up.
  bar.UpperRowWidth = LayoutRow(bar, kUpperGroups, clientWidth, kUpperRowTopPriority);
  bar.LowerRowWidth = LayoutRow(bar, kLowerGroups, clientWidth - bar.SongPanelWidth, kLowerRowTopPriority);
  for (int g = 0; g < kToolGroupCount; ++g) PlaceElements(static_cast<TToolGroup>(g), bar.Groups[g]);

  // Panels follow each other with a gap of 3; a hidden group moves out of
  // sight. Returns the row's last shown panel.
  const auto placeRow = [&bar](const auto& order, int32_t next) -> TToolGroupLayout* {
    TToolGroupLayout* last = nullptr;
    for (TToolGroup g : order) {
      TToolGroupLayout& group = bar[g];
      if (!group.Shown()) {
        group.PanelLeft = kOutOfSight;
        continue;
      }
      group.PanelLeft = next;
      // A panel at 1 that is 50 wide puts the next one at 54.
      next += group.PanelWidth + 3;
      last = &group;
    }
    return last;
  };
  // Widened only after the whole row is placed; inside the loop the large width would push the
  // following panels away.
  if (TToolGroupLayout* lastUpper = placeRow(kUpperPanelOrder, 1)) lastUpper->PanelWidth = kLastPanelWidth;

  bar.SongPanelLeft = 1;
  // The shown width is separate from SongPanelWidth, which is an input and must survive for the
  // next layout. It is the one widened when the lower row shows no group.
  bar.SongPanelShownWidth = bar.SongPanelWidth;
  TToolGroupLayout* lastLower = placeRow(kLowerGroups, bar.SongPanelLeft + bar.SongPanelWidth + 3);
  if (lastLower)
    lastLower->PanelWidth = kLastPanelWidth;
  else
    bar.SongPanelShownWidth = kLastPanelWidth;
}

// Each limit is the smallest width of its class, tested from the widest down: 1281 gives W1281,
// 1280 gives W1153 and 1152 gives Narrow.
TTransportClass TransportWidthClass(int32_t windowWidth) {
  if (windowWidth >= 1920) return TTransportClass::W1920;
  if (windowWidth >= 1680) return TTransportClass::W1680;
  if (windowWidth >= 1440) return TTransportClass::W1440;
  if (windowWidth >= 1281) return TTransportClass::W1281;
  if (windowWidth >= 1153) return TTransportClass::W1153;
  return TTransportClass::Narrow;
}

TTransportBarLayout LayoutTransportBar(int32_t windowWidth, int32_t clientWidth, int32_t image1Width,
                                       int32_t image23Width, int32_t image25Width) {
  struct Row {
    int32_t transport, first, last, loop, time, selection, font, fromLeft, fromWidth, vuLeft, vuWidth, inId, outId;
    TVolumeLabelSize label;
    int32_t slider, audioSettings;
  };
  // Rows follow the order of TTransportClass and values the order of Row's fields, since both are
  // matched by position.
  static constexpr Row kRows[] = {
      {605, 27, 445, 501, 301, 200, 8, 71, 100, 70, 237, 1777, 1778, TVolumeLabelSize::Big, 183, 539},
      {595, 27, 445, 501, 295, 183, 8, 63, 100, 70, 237, 1777, 1778, TVolumeLabelSize::Big, 183, 525},
      {571, 27, 445, 501, 210, 165, 8, 58, 100, 70, 237, 1777, 1778, TVolumeLabelSize::Medium, 105, 429},
      {560, 27, 445, 501, 210, 147, 6, 48, 96, 47, 127, 5557, 5558, TVolumeLabelSize::Medium, 105, 297},
      {541, 19, 436, 492, 198, 147, 6, 48, 96, 47, 127, 5557, 5558, TVolumeLabelSize::Small, 70, kOutOfSight},
  };
  TTransportBarLayout l;
  l.Class = TransportWidthClass(windowWidth);
  const bool narrow = l.Class == TTransportClass::Narrow;
  // Six classes share five rows: Narrow starts from the W1153 row and is then reduced below.
  const Row& r = kRows[narrow ? 4 : static_cast<int>(l.Class)];
  l.TransportPanelWidth = r.transport;
  l.FirstButtonLeft = r.first;
  l.LastButtonLeft = r.last;
  l.LoopButtonLeft = r.loop;
  l.TimePanelWidth = r.time;
  l.SelectionPanelWidth = r.selection;
  l.SelectionFontSize = r.font;
  l.FromPanelLeft = r.fromLeft;
  l.FromPanelWidth = r.fromWidth;
  l.VUFrameLeft = r.vuLeft;
  l.VUFrameWidth = r.vuWidth;
  l.InputLabelId = r.inId;
  l.OutputLabelId = r.outId;
  l.VolumeLabel = r.label;
  l.VolumeSliderWidth = r.slider;
  l.AudioSettingsLeft = r.audioSettings;
  if (narrow) {
    // The side pictures are hidden and the bar closes up by their widths.
    l.ImagesShown = false;
    l.TransportPanelWidth -= image1Width;
    // The lower limits keep wide pictures from pushing controls off the left edge: 19 less a
    // picture of 30 would be -11 and becomes 2.
    l.FirstButtonLeft = std::max(2, l.FirstButtonLeft - image1Width);
    l.LastButtonLeft -= image1Width;
    l.LoopButtonLeft -= image1Width;
    l.TimePanelWidth = std::max(110, l.TimePanelWidth - image23Width);
    l.VUFrameLeft = std::max(2, l.VUFrameLeft - image25Width);
    l.NowFontSize = 10;
    l.NowFontBold = true;
    l.NowPanelWidth = 100;
  }
  // Each panel starts 3 after the one before, so this must follow the narrow adjustments. In W1920
  // the lefts are 608, 912 and 1115, and a client width of 1900 leaves 785 for the levels panel.
  l.TimePanelLeft = l.TransportPanelWidth + 3;
  l.SelectionPanelLeft = l.TimePanelLeft + l.TimePanelWidth + 3;
  l.LevelsPanelLeft = l.SelectionPanelLeft + l.SelectionPanelWidth + 3;
  l.LevelsPanelWidth = std::max(0, clientWidth - l.LevelsPanelLeft);
  return l;
}

const char* VolumeLabelPicture(TVolumeLabelSize size) {
  switch (size) {
    case TVolumeLabelSize::Big: return "levels_mastervolume_label_big.bmp";
    case TVolumeLabelSize::Medium: return "levels_mastervolume_label_medium.bmp";
    case TVolumeLabelSize::Small: return "levels_mastervolume_label_small.bmp";
  }
  return "";
}

// Matches exact widths only; a slider width without a case here gets an empty name.
const char* VolumeSliderBackground(int32_t sliderWidth) {
  switch (sliderWidth) {
    case 183: return "VolBackground_183.bmp";
    case 105: return "VolBackground_105.bmp";
    case 70: return "VolBackground_70.bmp";
    case 100: return "VolBackground_100.bmp";
    case 176: return "VolBackground_176.bmp";
  }
  return "";
}

TViewsDecoration PlaceViewsDecoration(const TToolGroupLayout& views, const std::array<int32_t, 4>& pictureWidths) {
  TViewsDecoration d;
  // Views elements: 0 the title (Image6), 8 the first divider (Image7), 15 the second (Image8).
  if (views.Collapsed || views.Elements.size() < 16 || !views.Shown()) return d;
  const TToolElement& title = views.Elements[0];
  const TToolElement& divider1 = views.Elements[8];
  const TToolElement& divider2 = views.Elements[15];
  const int32_t panel = views.PanelWidth;
  const auto place = [&](int i, int32_t left, int32_t width, bool mayBeBeyond) {
    if (width <= 0 || (mayBeBeyond && left >= panel)) return;
    d.Left[i] = left;
    // In a panel 200 wide, a picture of 20 at 190 is cut to 8; one at 198 has no room and goes out
    // of sight.
    d.Width[i] = std::max<int32_t>(0, std::min(width, panel - 2 - left));
    if (d.Width[i] == 0) d.Left[i] = kOutOfSight;
  };
  const int32_t titleRight = title.Left + title.Width;
  if (divider1.Enabled) {
    const int32_t w = pictureWidths[0];
    // With the title ending at 60 and the divider at 100, a picture of 20 lands at 70. One of 50
    // would centre at 55, over the title, so it is held at 60.
    place(0, std::max(titleRight, titleRight + (divider1.Left - titleRight - w) / 2), w, false);
  }
  // Stretched to fit instead of taking a picture's width: a panel of 200 and a title ending at 60
  // give 136.
  place(1, titleRight, panel - 4 - titleRight, false);
  if (divider1.Enabled && divider2.Enabled) {
    const int32_t from = divider1.Left + divider1.Width, w = pictureWidths[2];
    place(2, std::max(from, from + (divider2.Left - from - w) / 2), w, true);
  }
  if (divider2.Enabled) place(3, divider2.Left + divider2.Width, pictureWidths[3], true);
  return d;
}

}  // namespace vx
