/*
 * Works out window placement with plain integers and no window objects: callers pass in stored
 * records and measured metrics and get back rectangles or heights. PlacementTarget and IconTarget
 * share the same lower limits and the same Clamp, and differ in how far down a window may start.
 * The last two functions move the global placement table to and from a byte image in the song
 * settings, both through Value, so writing and reading keep one field order.
 */
#include "mainwindow/window_layout.h"

#include <algorithm>
#include <cstdlib>

#include "settings/song_settings.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TWindowLayoutVars WindowLayoutVars;
// Each kind owns three slots in a row, so its windows are at the returned slot and the two after
// it. A value outside the enum falls back to the piano roll's slots.
int EditKindFirstSlot(TEditWindowKind kind) {
  switch (kind) {
    case TEditWindowKind::Staff: return 18;
    case TEditWindowKind::EventList: return 21;
    case TEditWindowKind::Lyrics: return 24;
    case TEditWindowKind::AudioEdit: return 27;
    case TEditWindowKind::LeadSheet: return 30;
    case TEditWindowKind::PianoRoll: return 33;
  }
  return 33;
}

TWinRect DesktopFromScreens(const std::vector<TWinRect>& screens) {
  if (screens.empty()) return {};
  if (screens.size() == 1) return screens.front();
  // Right and bottom edges are tracked and turned back into sizes at the end. A 1920x1080 screen
  // at 0,0 with a 1280x1024 one at -1280,0 gives left -1280, width 3200 and height 1080.
  int32_t l = screens[0].Left, t = screens[0].Top, r = l + screens[0].Width, b = t + screens[0].Height;
  for (const TWinRect& s : screens) {
    l = std::min(l, s.Left);
    t = std::min(t, s.Top);
    r = std::max(r, s.Left + s.Width);
    b = std::max(b, s.Top + s.Height);
  }
  return {l, t, r - l, b - t};
}

namespace {

// The lowest left and top: MDI children are placed in the client area's
// coordinates, other windows on the desktop.
int32_t MinLeft(TPlacedKind kind, const TDesktopMetrics& m) { return kind == TPlacedKind::MdiChild ? 0 : m.Desktop.Left; }
int32_t MinTop(TPlacedKind kind, const TDesktopMetrics& m) { return kind == TPlacedKind::MdiChild ? 0 : m.Desktop.Top; }

// The lowest top a window may have. A child's limit is in client coordinates, so the frame parts
// around the client area come off the desktop height; other windows are limited by the primary
// screen's height less the taskbar, and icon makes no difference to them.
int32_t TopLimit(TPlacedKind kind, const TDesktopMetrics& m, bool icon) {
  if (kind == TPlacedKind::MdiChild) {
    const int32_t above = icon ? m.IconHeight / 2 : m.CaptionHeight * 7 / 4;
    return m.Desktop.Height - above - m.BorderWidth - m.CaptionHeight - m.MenuHeight - m.ToolBarHeight;
  }
  return m.Desktop.Top + m.ScreenHeight - m.TaskbarHeight;
}

// When the upper limit lies below the lower one, the lower wins: Clamp(50, 0, -10) is 0. Oversized
// windows thus start at the left or top edge.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, std::max(lo, hi))); }

}  // namespace

// The size is settled first because the position limits depend on it. The main window keeps its
// stored size; the others are cut to the room available.
TWinRect PlacementTarget(const WindowPlacementRec& rec, TPlacedKind kind, const TDesktopMetrics& m) {
  TWinRect r;
  if (kind == TPlacedKind::MainWindow) {
    r.Width = rec.Width;
    r.Height = rec.Height;
  } else {
    r.Width = std::min(rec.Width, m.Desktop.Width - 2 * m.FrameWidth);
    const int32_t tool = kind == TPlacedKind::MdiChild ? m.ToolBarHeight : 0;
    r.Height = std::min(rec.Height, m.MainClientHeight - tool - m.StatusBarHeight);
  }
  // The whole width stays on the desktop where it fits; a window saved on a
  // monitor that is gone comes back at the desktop's edge.
  const int32_t right = MinLeft(kind, m) + m.Desktop.Width - std::min(r.Width, m.Desktop.Width);
  // On a 1920 wide desktop starting at 0, a window 800 wide saved at 2500 comes back at 1120.
  r.Left = Clamp(rec.Left, MinLeft(kind, m), right);
  const int32_t bottom = std::min(TopLimit(kind, m, false), MinTop(kind, m) + m.Desktop.Height - std::min(r.Height, m.Desktop.Height));
  r.Top = Clamp(rec.Top, MinTop(kind, m), bottom);
  return r;
}

TWinRect IconTarget(const WindowPlacementRec& rec, TPlacedKind kind, const TDesktopMetrics& m) {
  TWinRect r{0, 0, rec.IconWidth, rec.IconHeight};
  // A negative stored icon width counts as 0 for the limit but is returned unchanged.
  const int32_t right = MinLeft(kind, m) + m.Desktop.Width - std::min(std::max(rec.IconWidth, 0), m.Desktop.Width);
  r.Left = Clamp(rec.IconLeft, MinLeft(kind, m), right);
  r.Top = Clamp(rec.IconTop, MinTop(kind, m), TopLimit(kind, m, true));
  return r;
}

void NoteFrameResize(TFrameResizeState& s, int32_t width, int32_t height) {
  // The comparison is with the last accepted size, so small steps add up: from a width of 1000,
  // 1030 changes nothing but 1060 is accepted. The flag is only set here; clearing it is up to the
  // user of the state.
  if (std::abs(width - s.Width) > kLargeResizePixels || std::abs(height - s.Height) > kLargeResizePixels) {
    s.Width = width;
    s.Height = height;
    s.RelayoutNeeded = true;
  }
}

int32_t TotalToolHeightFor(bool toolBarShown, bool pianoShown, int32_t toolBarArea, int32_t transportStrip,
                           int32_t pianoPanel) {
  if (toolBarShown && pianoShown) return pianoPanel + toolBarArea + transportStrip - 2;
  if (toolBarShown) return toolBarArea + transportStrip - 1;
  if (pianoShown) return pianoPanel - 1;
  return 0;
}

namespace {

void PutInt32(uint32_t off, int32_t v) {
  // Shifting the unsigned form gives defined bytes for negative values: -2 is stored as FE FF FF
  // FF.
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) SongSettings.SetByte(off + i, static_cast<uint8_t>(u >> (8 * i)));
}

int32_t GetInt32(uint32_t off) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(SongSettings.GetByte(off + i)) << (8 * i);
  return static_cast<int32_t>(u);
}

int32_t& Value(WindowPlacementRec& p, int i) {
  // The order here is the stored layout: field i lies at byte i * 4 of its record, so reordering
  // would misread setups already saved. The index must be 0 to 10.
  int32_t* fields[] = {&p.Left,   &p.Top,      &p.Width,   &p.Height,    &p.State,     &p.Track,
                       &p.Active, &p.IconLeft, &p.IconTop, &p.IconWidth, &p.IconHeight};
  return *fields[i];
}

}  // namespace

void CopyPlacementsToSongSettings() {
  for (int w = 0; w < kWindowPlacementCount; ++w) {
    WindowPlacementRec& p = WinPos.WindowPlacements[w];
    // Eleven values of 4 bytes make 44 per window, so slot 15 starts at byte 660.
    for (int i = 0; i < 11; ++i) PutInt32(static_cast<uint32_t>(w * 44 + i * 4), Value(p, i));
  }
}

void CopySongSettingsToPlacements() {
  for (int w = 0; w < kWindowPlacementCount; ++w) {
    WindowPlacementRec& p = WinPos.WindowPlacements[w];
    // Values are taken as stored, with no range check; PlacementTarget and IconTarget do the
    // limiting.
    for (int i = 0; i < 11; ++i) Value(p, i) = GetInt32(static_cast<uint32_t>(w * 44 + i * 4));
  }
}

}  // namespace vx
