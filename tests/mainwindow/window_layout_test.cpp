// The rules of window placement without windows: the desktop from the
// monitors, where a stored placement puts a window, the resize rule, the
// tool heights and the song settings' copy of the window setup.
#include <gtest/gtest.h>

#include "mainwindow/window_layout.h"
#include "settings/song_settings.h"

namespace vx {
namespace {

// Checks the placement arithmetic with plain numbers, so no window or display is opened. Metrics
// builds a fixed set of desktop measurements around a list of screens, and Placed builds a stored
// record; the tests feed both to the placement functions and compare whole rectangles. The resize,
// tool height and slot tests pass numbers directly. Only the last test works on shared state, the
// global WinPos and SongSettings, which it clears before use.
TDesktopMetrics Metrics(std::vector<TWinRect> screens) {
  TDesktopMetrics m;
  m.Desktop = DesktopFromScreens(screens);
  // The first screen in the list supplies the height, so the list must not be empty and the
  // primary monitor goes first.
  m.ScreenHeight = screens.front().Height;
  m.TaskbarHeight = 40;
  m.CaptionHeight = 20;
  m.BorderWidth = 4;
  m.FrameWidth = 4;
  m.MenuHeight = 20;
  m.ToolBarHeight = 100;
  m.StatusBarHeight = 20;
  m.MainClientHeight = 1000;
  m.IconHeight = 24;
  return m;
}

WindowPlacementRec Placed(int32_t left, int32_t top, int32_t width, int32_t height) {
  WindowPlacementRec r;
  r.Left = left;
  r.Top = top;
  r.Width = width;
  r.Height = height;
  return r;
}

// Rectangles are left, top, width, height. In the last case the second screen starts at -1280 and
// ends at 100 + 1024 = 1124, so the union is 1280 + 1920 = 3200 wide and 1124 high, with a
// negative left edge.
TEST(WindowLayout, TheDesktopIsThePrimaryScreenOrTheUnionOfAll) {
  EXPECT_EQ(DesktopFromScreens({{0, 0, 1920, 1080}}), (TWinRect{0, 0, 1920, 1080}));
  EXPECT_EQ(DesktopFromScreens({{0, 0, 1920, 1080}, {1920, 0, 1920, 1200}}), (TWinRect{0, 0, 3840, 1200}));
  EXPECT_EQ(DesktopFromScreens({{0, 0, 1920, 1080}, {-1280, 100, 1280, 1024}}), (TWinRect{-1280, 0, 3200, 1124}));
}

// Stored placements are kept on the desktop: a window saved on a monitor
// that is gone (far right or left of the one left) comes back inside it.
TEST(WindowLayout, StoredPlacementsAreKeptOnTheDesktop) {
  const std::vector<TWinRect> one = {{0, 0, 1920, 1080}};
  const std::vector<TWinRect> two = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
  const std::vector<TWinRect> leftOfPrimary = {{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}};
  const struct {
    const char* what;
    std::vector<TWinRect> screens;
    TPlacedKind kind;
    WindowPlacementRec rec;
    TWinRect want;
  } cases[] = {
      {"inside stays", one, TPlacedKind::MainWindow, Placed(100, 50, 800, 600), {100, 50, 800, 600}},
      {"x 3000 on one monitor", one, TPlacedKind::MainWindow, Placed(3000, 50, 800, 600), {1120, 50, 800, 600}},
      {"x 3000 on two monitors", two, TPlacedKind::MainWindow, Placed(3000, 50, 800, 600), {3000, 50, 800, 600}},
      {"x -3000 on one monitor", one, TPlacedKind::MainWindow, Placed(-3000, 50, 800, 600), {0, 50, 800, 600}},
      {"x -1000 left of the primary", leftOfPrimary, TPlacedKind::MainWindow, Placed(-1000, 50, 800, 600),
       {-1000, 50, 800, 600}},
      {"top below the task bar", one, TPlacedKind::Floating, Placed(10, 2000, 300, 200), {10, 880, 300, 200}},
      {"negative top", one, TPlacedKind::Floating, Placed(10, -50, 300, 200), {10, 0, 300, 200}},
      {"child wider than the desktop", one, TPlacedKind::MdiChild, Placed(0, 0, 5000, 300), {0, 0, 1912, 300}},
      {"child taller than the client", one, TPlacedKind::MdiChild, Placed(0, 0, 300, 5000), {0, 0, 300, 880}},
      {"child at x -3000", one, TPlacedKind::MdiChild, Placed(-3000, 10, 300, 200), {0, 10, 300, 200}},
      {"child at x 3000", one, TPlacedKind::MdiChild, Placed(3000, 10, 300, 200), {1620, 10, 300, 200}},
      {"child low", one, TPlacedKind::MdiChild, Placed(10, 3000, 300, 200), {10, 880, 300, 200}},
  };
  // A window pushed past an edge keeps its size and moves until it touches that edge: 1920 - 800 =
  // 1120 for the main window at x 3000, and 1080 - 200 = 880 for the floating one at top 2000.
  // Only the oversized children shrink, to 1920 - 8 = 1912 wide and 1000 - 120 = 880 high.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlacementTarget(c.rec, c.kind, Metrics(c.screens)), c.want);
  }
}

TEST(WindowLayout, TheMinimisedPositionIsKeptOnTheDesktop) {
  const TDesktopMetrics m = Metrics({{0, 0, 1920, 1080}});
  WindowPlacementRec r;
  r.State = 1;
  r.IconLeft = 5000;
  r.IconTop = 5000;
  r.IconWidth = 160;
  r.IconHeight = 24;
  const TWinRect icon = IconTarget(r, TPlacedKind::MdiChild, m);
  // The icon's right edge meets the desktop's right edge, so its left is 1760.
  EXPECT_EQ(icon.Left, 1920 - 160);
  // Vertically the limit is 924, because the strips taken off the 1080 desktop height have to stay
  // clear of the icon.
  EXPECT_EQ(icon.Top, 1080 - 12 - 4 - 20 - 20 - 100);
  r.IconLeft = -200;
  r.IconTop = -5;
  EXPECT_EQ(IconTarget(r, TPlacedKind::MdiChild, m).Left, 0);
  EXPECT_EQ(IconTarget(r, TPlacedKind::MdiChild, m).Top, 0);
}

// The difference counts in either direction and for either side: 1050 against 1000 is exactly 50
// and passes unnoticed, 1051 does not, and 940 is a shrink of 60.
TEST(WindowLayout, OnlyAResizeOfMoreThan50PixelsMarksARelayout) {
  const struct {
    int32_t w, h;
    bool relayout;
  } cases[] = {{1030, 800, false}, {1050, 800, false}, {1051, 800, true}, {1000, 860, true}, {940, 800, true}};
  for (const auto& c : cases) {
    TFrameResizeState s{1000, 800, false};
    NoteFrameResize(s, c.w, c.h);
    EXPECT_EQ(s.RelayoutNeeded, c.relayout) << c.w << "x" << c.h;
    // Below the limit the stored width stays 1000, so later sizes are still measured from the last
    // accepted one and small steps can add up.
    EXPECT_EQ(s.Width, c.relayout ? c.w : 1000);
  }
}

// The first flag brings in 156 + 30 and the second 80. Each group shown takes one pixel off the
// total, which gives 264, 185, 79 and 0.
TEST(WindowLayout, TotalToolHeightForEachToggleState) {
  EXPECT_EQ(TotalToolHeightFor(true, true, 156, 30, 80), 80 + 156 + 30 - 2);
  EXPECT_EQ(TotalToolHeightFor(true, false, 156, 30, 80), 156 + 30 - 1);
  EXPECT_EQ(TotalToolHeightFor(false, true, 156, 30, 80), 80 - 1);
  EXPECT_EQ(TotalToolHeightFor(false, false, 156, 30, 80), 0);
}

TEST(WindowLayout, EditingWindowKindsTakeTheirThreeSlots) {
  EXPECT_EQ(EditKindFirstSlot(TEditWindowKind::Staff), 18);
  EXPECT_EQ(EditKindFirstSlot(TEditWindowKind::EventList), 21);
  EXPECT_EQ(EditKindFirstSlot(TEditWindowKind::Lyrics), 24);
  EXPECT_EQ(EditKindFirstSlot(TEditWindowKind::AudioEdit), 27);
  EXPECT_EQ(EditKindFirstSlot(TEditWindowKind::LeadSheet), 30);
  EXPECT_EQ(EditKindFirstSlot(TEditWindowKind::PianoRoll), 33);
}

// The song settings hold the window setup in their first 1,584 bytes, each
// value little-endian in the record's order.
TEST(WindowLayout, TheSongSettingsCopyOfTheWindowSetup) {
  // Both globals may hold values from elsewhere, so they are cleared first; the zero expected at
  // byte 1584 relies on that.
  SongSettings = TSongSettingsRec{};
  for (auto& p : WinPos.WindowPlacements) p = WindowPlacementRec{};
  WinPos.WindowPlacements[1] = Placed(-2, 3, 0x01020304, 5);
  WinPos.WindowPlacements[35].IconHeight = 7;
  CopyPlacementsToSongSettings();
  // A record takes 44 bytes, so record 1 starts at 44. Its Left of -2 is stored as FE FF FF FF,
  // and Width follows 8 bytes in, at 52, with the low byte 04 first.
  EXPECT_EQ(SongSettings.GetByte(44), 0xFE);
  EXPECT_EQ(SongSettings.GetByte(47), 0xFF);
  EXPECT_EQ(SongSettings.GetByte(52), 0x04);
  EXPECT_EQ(SongSettings.GetByte(55), 0x01);
  // IconHeight is the last value of the last record: 35 * 44 + 40 = 1580, and its four bytes end
  // at 1583. Byte 1584 is the first one the copy must leave alone.
  EXPECT_EQ(SongSettings.GetByte(35 * 44 + 40), 7);
  EXPECT_EQ(SongSettings.GetByte(1584), 0);
  // Clearing the placements again proves that the values read below came back from the song
  // settings.
  for (auto& p : WinPos.WindowPlacements) p = WindowPlacementRec{};
  CopySongSettingsToPlacements();
  EXPECT_EQ(WinPos.WindowPlacements[1].Left, -2);
  EXPECT_EQ(WinPos.WindowPlacements[1].Width, 0x01020304);
  EXPECT_EQ(WinPos.WindowPlacements[35].IconHeight, 7);
}

}  // namespace
}  // namespace vx
