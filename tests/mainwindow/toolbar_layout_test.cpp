#include "mainwindow/toolbar_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "mainwindow/button_properties.h"

namespace vx {
namespace {

// Every group as the program builds it: a title image of priority 1 (30
// wide), then buttons 40 wide whose priorities run through 2..top so that
// each level holds one or two buttons.
TToolBarLayout Fixture() {
  TToolBarLayout bar;
  int upper = 0, lower = 0;
  for (int g = 0; g < kToolGroupCount; ++g) {
    const auto group = static_cast<TToolGroup>(g);
    const bool upperRow = g <= static_cast<int>(TToolGroup::Perform);
    const std::vector<bool> columns = DesignedUpperFlags(group);
    for (size_t i = 0; i < columns.size(); ++i) {
      TToolElement e;
      e.Upper = columns[i];
      if (i == 0) {
        e.Priority = 1;
        e.RowWidth = e.Width = 30;
        e.Height = 70;
      } else {
        e.IsButton = true;
        int& n = upperRow ? upper : lower;
        e.Priority = upperRow ? 41 - (n++ % 40) : 15 - (n++ % 14);
        e.RowWidth = e.Width = 40;
        e.Height = 34;
      }
      bar.Groups[g].Elements.push_back(e);
    }
  }
  bar.SongPanelWidth = 300;
  return bar;
}

int32_t FullRowWidth(const TToolBarLayout& bar, bool upperRow) {
  int32_t w = 0;
  for (int g = 0; g < kToolGroupCount; ++g)
    if ((g <= static_cast<int>(TToolGroup::Perform)) == upperRow)
      for (const TToolElement& e : bar.Groups[g].Elements)
        if (e.Upper) w += e.RowWidth;
  return w;
}

std::set<int32_t> HiddenLevels(const TToolBarLayout& bar, bool upperRow) {
  std::set<int32_t> out;
  for (int g = 0; g < kToolGroupCount; ++g)
    if ((g <= static_cast<int>(TToolGroup::Perform)) == upperRow)
      for (const TToolElement& e : bar.Groups[g].Elements)
        if (!e.Enabled) out.insert(e.Priority);
  return out;
}

// Narrowing the window hides the highest priorities first, one level after
// the other, stopping at the first level at which the row fits; priority 1
// never goes, even when the row still does not fit.
TEST(ToolBarLayout, PrioritiesAreHiddenFromTheTopDownToTwo) {
  const struct {
    bool upperRow;
    int32_t top;
  } rows[] = {{true, kUpperRowTopPriority}, {false, kLowerRowTopPriority}};
  for (const auto& row : rows) {
    TToolBarLayout bar = Fixture();
    const int32_t full = FullRowWidth(bar, row.upperRow);
    const int32_t offset = row.upperRow ? 0 : bar.SongPanelWidth;
    int32_t previousLowest = row.top + 1;
    for (int32_t width = full + offset + 40; width >= 100; width -= 37) {
      AdjustUpperToolbarWidths(bar, width);
      const int32_t available = width - offset;
      const std::set<int32_t> hidden = HiddenLevels(bar, row.upperRow);
      const int32_t rowWidth = row.upperRow ? bar.UpperRowWidth : bar.LowerRowWidth;
      SCOPED_TRACE("upper row " + std::to_string(row.upperRow) + " width " + std::to_string(width));
      EXPECT_EQ(hidden.count(1), 0u) << "priority 1 never goes";
      if (hidden.empty()) {
        EXPECT_LE(full, available);
        continue;
      }
      const int32_t lowest = *hidden.begin();
      EXPECT_EQ(*hidden.rbegin(), row.top);
      EXPECT_EQ(static_cast<int32_t>(hidden.size()), row.top - lowest + 1) << "the levels go without gaps";
      EXPECT_LE(lowest, previousLowest) << "a narrower window never shows more";
      previousLowest = lowest;
      if (lowest > 2) {
        EXPECT_LT(rowWidth, available);
        // One level less would not have been enough.
        int32_t withLevel = rowWidth;
        for (const auto& group : bar.Groups)
          for (const TToolElement& e : group.Elements)
            if (!e.Enabled && e.Priority == lowest && e.Upper) withLevel += e.RowWidth;
        EXPECT_GE(withLevel, available);
      }
    }
    EXPECT_EQ(previousLowest, 2) << "the narrowest window hides down to level 2";
  }
}

// Hand-checked positions of a wide window: elements overlap by one pixel,
// stacked ones sit under their column, panels follow with a gap of 3, the
// last one of each row runs to the right edge.
TEST(ToolBarLayout, WideWindowPlacesEveryElement) {
  TToolBarLayout bar = Fixture();
  AdjustUpperToolbarWidths(bar, 4000);
  const auto& file = bar[TToolGroup::File];
  EXPECT_EQ(file.Elements[0].Left, 1);
  EXPECT_EQ(file.Elements[0].Top, 1);
  EXPECT_EQ(file.Elements[1].Left, 30);
  EXPECT_EQ(file.Elements[1].Top, 2);
  EXPECT_EQ(file.Elements[2].Left, 69);
  EXPECT_EQ(file.Elements[5].Top, 5) << "the File sub-group's title";
  EXPECT_EQ(file.PanelLeft, 1);
  EXPECT_EQ(file.PanelWidth, 1 + 30 - 1 + 7 * 39 + 1 + 2);
  const auto& tools = bar[TToolGroup::Tools];
  EXPECT_EQ(tools.PanelLeft, file.PanelLeft + file.PanelWidth + 3);
  EXPECT_EQ(tools.Elements[2].Left, tools.Elements[1].Left) << "redo under undo";
  EXPECT_EQ(tools.Elements[2].Top, tools.Elements[1].Top + 34);
  EXPECT_EQ(tools.Elements[3].Top, 5);
  // Perform stands before MIDI, and MIDI reaches the right edge.
  EXPECT_LT(bar[TToolGroup::Perform].PanelLeft, bar[TToolGroup::MIDI].PanelLeft);
  EXPECT_EQ(bar[TToolGroup::MIDI].PanelWidth, kLastPanelWidth);
  EXPECT_EQ(bar[TToolGroup::Audio].PanelLeft, 1 + 300 + 3);
  EXPECT_EQ(bar[TToolGroup::Help].PanelWidth, kLastPanelWidth);
  const auto& util = bar[TToolGroup::Utilities];
  EXPECT_EQ(util.Elements[4].Top, util.Elements[3].Top + 34 + 2) << "the load panel sits 2 lower";
}

// A collapsed group shows its title only and its panel shrinks to it; the
// widths it frees keep buttons of other groups shown; expanding restores.
TEST(ToolBarLayout, CollapsedGroupShowsItsTitleOnly) {
  TToolBarLayout bar = Fixture();
  const int32_t full = FullRowWidth(bar, true);
  AdjustUpperToolbarWidths(bar, full - 100);
  const std::set<int32_t> before = HiddenLevels(bar, true);
  ASSERT_FALSE(before.empty());

  bar[TToolGroup::Views].Collapsed = true;
  AdjustUpperToolbarWidths(bar, full - 100);
  const auto& views = bar[TToolGroup::Views];
  EXPECT_TRUE(views.Elements[0].Enabled);
  for (size_t i = 1; i < views.Elements.size(); ++i) {
    EXPECT_FALSE(views.Elements[i].Enabled);
    EXPECT_EQ(views.Elements[i].Left, kOutOfSight);
  }
  EXPECT_EQ(views.PanelWidth, 1 + 30 + 2);
  for (size_t i = 1; i < bar[TToolGroup::File].Elements.size(); ++i)
    EXPECT_TRUE(bar[TToolGroup::File].Elements[i].Enabled) << "room freed by the collapse";
  EXPECT_EQ(bar[TToolGroup::Perform].PanelLeft, views.PanelLeft + views.PanelWidth + 3);

  bar[TToolGroup::Views].Collapsed = false;
  AdjustUpperToolbarWidths(bar, full + 10);
  EXPECT_TRUE(HiddenLevels(bar, true).empty()) << "widening restores every button";
}

// When the last group of a row is hidden (a skin that gives its title a
// priority), the one before it reaches the right edge; with none left the
// song panel does.
TEST(ToolBarLayout, LastShownPanelReachesTheRightEdge) {
  TToolBarLayout bar = Fixture();
  bar[TToolGroup::Help].Elements[0].Priority = 15;
  AdjustUpperToolbarWidths(bar, 600);
  EXPECT_EQ(bar[TToolGroup::Help].PanelLeft, kOutOfSight);
  EXPECT_EQ(bar[TToolGroup::Utilities].PanelWidth, kLastPanelWidth);
  EXPECT_EQ(bar.SongPanelShownWidth, 300);

  for (TToolGroup g : {TToolGroup::Audio, TToolGroup::Markers, TToolGroup::Utilities})
    bar[g].Elements[0].Priority = 14;
  AdjustUpperToolbarWidths(bar, 400);
  EXPECT_EQ(bar.SongPanelShownWidth, kLastPanelWidth);

  bar[TToolGroup::MIDI].Elements[0].Priority = 41;
  AdjustUpperToolbarWidths(bar, 300);
  EXPECT_EQ(bar[TToolGroup::MIDI].PanelLeft, kOutOfSight);
  EXPECT_EQ(bar[TToolGroup::Perform].PanelWidth, kLastPanelWidth);
}

TEST(ToolBarLayout, TransportBarSwitchesClassAtTheBoundaries) {
  const struct {
    int32_t width;
    TTransportClass cls;
    int32_t transport, time, selection, audioSettings, input;
    TVolumeLabelSize label;
    int32_t slider;
  } cases[] = {
      {1920, TTransportClass::W1920, 605, 301, 200, 539, 1777, TVolumeLabelSize::Big, 183},
      {1919, TTransportClass::W1680, 595, 295, 183, 525, 1777, TVolumeLabelSize::Big, 183},
      {1680, TTransportClass::W1680, 595, 295, 183, 525, 1777, TVolumeLabelSize::Big, 183},
      {1679, TTransportClass::W1440, 571, 210, 165, 429, 1777, TVolumeLabelSize::Medium, 105},
      {1440, TTransportClass::W1440, 571, 210, 165, 429, 1777, TVolumeLabelSize::Medium, 105},
      {1439, TTransportClass::W1281, 560, 210, 147, 297, 5557, TVolumeLabelSize::Medium, 105},
      {1281, TTransportClass::W1281, 560, 210, 147, 297, 5557, TVolumeLabelSize::Medium, 105},
      {1280, TTransportClass::W1153, 541, 198, 147, kOutOfSight, 5557, TVolumeLabelSize::Small, 70},
      {1153, TTransportClass::W1153, 541, 198, 147, kOutOfSight, 5557, TVolumeLabelSize::Small, 70},
      {1152, TTransportClass::Narrow, 541 - 12, 198 - 20, 147, kOutOfSight, 5557, TVolumeLabelSize::Small, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const TTransportBarLayout l = LayoutTransportBar(c.width, c.width - 8, 12, 20, 9);
    EXPECT_EQ(l.Class, c.cls);
    EXPECT_EQ(l.TransportPanelWidth, c.transport);
    EXPECT_EQ(l.TimePanelWidth, c.time);
    EXPECT_EQ(l.SelectionPanelWidth, c.selection);
    EXPECT_EQ(l.AudioSettingsLeft, c.audioSettings);
    EXPECT_EQ(l.InputLabelId, c.input);
    EXPECT_EQ(l.OutputLabelId, c.input + 1);
    EXPECT_EQ(l.VolumeLabel, c.label);
    EXPECT_EQ(l.VolumeSliderWidth, c.slider);
    EXPECT_EQ(l.ImagesShown, c.cls != TTransportClass::Narrow);
    EXPECT_EQ(l.TimePanelLeft, l.TransportPanelWidth + 3);
    EXPECT_EQ(l.SelectionPanelLeft, l.TimePanelLeft + l.TimePanelWidth + 3);
    EXPECT_EQ(l.LevelsPanelLeft + l.LevelsPanelWidth, c.width - 8) << "the levels take the rest";
  }
  const TTransportBarLayout narrow = LayoutTransportBar(1000, 992, 12, 20, 9);
  EXPECT_EQ(narrow.FirstButtonLeft, 19 - 12);
  EXPECT_EQ(narrow.LoopButtonLeft, 492 - 12);
  EXPECT_EQ(narrow.VUFrameLeft, 47 - 9);
  EXPECT_EQ(narrow.NowPanelWidth, 100);
  EXPECT_TRUE(narrow.NowFontBold);
  EXPECT_STREQ(VolumeSliderBackground(183), "VolBackground_183.bmp");
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The Views decoration: centred in the divider gaps, the line from the
// title to 4 pixels before the panel's edge, cut at the panel, out of sight
// when collapsed, beyond the panel or without its landmarks.
TEST(ToolBarLayout, ViewsDecorationSitsInTheDividerGaps) {
  TToolBarLayout bar = Fixture();
  AdjustUpperToolbarWidths(bar, 4000);
  const TToolGroupLayout& views = bar[TToolGroup::Views];
  const TToolElement &title = views.Elements[0], &d1 = views.Elements[8], &d2 = views.Elements[15];
  ASSERT_TRUE(d1.Enabled && d2.Enabled);
  const int32_t titleRight = title.Left + title.Width;
  TViewsDecoration d = PlaceViewsDecoration(views, {20, 0, 30, 50});
  EXPECT_EQ(d.Left[0], titleRight + (d1.Left - titleRight - 20) / 2);
  EXPECT_EQ(d.Width[0], 20);
  EXPECT_EQ(d.Left[1], titleRight);
  EXPECT_EQ(d.Left[1] + d.Width[1], views.PanelWidth - 4);
  const int32_t d1Right = d1.Left + d1.Width;
  EXPECT_EQ(d.Left[2], d1Right + (d2.Left - d1Right - 30) / 2);
  EXPECT_EQ(d.Left[3], d2.Left + d2.Width);
  EXPECT_EQ(d.Left[3] + d.Width[3], std::min(d2.Left + d2.Width + 50, views.PanelWidth - 2)) << "cut at the panel";

  // A picture wider than its gap starts at the gap's left edge.
  d = PlaceViewsDecoration(views, {5000, 0, 0, 0});
  EXPECT_EQ(d.Left[0], titleRight);
  EXPECT_EQ(d.Left[2], kOutOfSight) << "no picture";

  TToolGroupLayout narrow = views;
  narrow.PanelWidth = d2.Left;  // the second divider's follower starts beyond the panel
  d = PlaceViewsDecoration(narrow, {20, 0, 30, 50});
  EXPECT_EQ(d.Left[3], kOutOfSight);

  TToolGroupLayout hidden = views;
  hidden.Elements[15].Enabled = false;
  d = PlaceViewsDecoration(hidden, {20, 0, 30, 50});
  EXPECT_EQ(d.Left[2], kOutOfSight);
  EXPECT_EQ(d.Left[3], kOutOfSight);
  EXPECT_LT(d.Left[0], kOutOfSight);

  TToolGroupLayout collapsed = views;
  collapsed.Collapsed = true;
  d = PlaceViewsDecoration(collapsed, {20, 0, 30, 50});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.Left[i], kOutOfSight) << i;
}

}  // namespace
}  // namespace vx
