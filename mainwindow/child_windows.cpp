/*
 * Keeps the open editing windows in one list per kind and passes changes on to them by window
 * message or by callbacks in ChildWindowOps. Add and WindowClosed maintain the lists, and the
 * fan-out functions walk copies of them, since a handler may come back and alter a list during the
 * walk. Fixed windows such as markers, guitar and mixer are reached through their own handles, and
 * null handles are skipped. The current-track functions share Song.TrackVars and ChildWindowsVars,
 * which remember the track last made current and its selected flag.
 */
#include "mainwindow/child_windows.h"

#include <algorithm>

#include "core/window_handles.h"
#include "mainwindow/main_window_state.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

TChildWindowOps ChildWindowOps;
VX_CONSTINIT TChildWindowsVars ChildWindowsVars;

namespace {

// Fan-out order of the kinds.
constexpr TEditWindowKind kFanOutOrder[] = {TEditWindowKind::EventList, TEditWindowKind::Lyrics,
                                            TEditWindowKind::Staff,     TEditWindowKind::LeadSheet,
                                            TEditWindowKind::AudioEdit, TEditWindowKind::PianoRoll};
// Location-update order of the kinds.
constexpr TEditWindowKind kLocationOrder[] = {TEditWindowKind::PianoRoll, TEditWindowKind::EventList,
                                              TEditWindowKind::Staff,     TEditWindowKind::LeadSheet,
                                              TEditWindowKind::Lyrics,    TEditWindowKind::AudioEdit};

void SendIfWindow(HWND wnd, uint32_t msg) {
  if (wnd != NullWindow) SendMessage(wnd, msg, 0, 0);
}

}  // namespace

bool TEditWindowLists::Add(TEditWindowKind kind, HWND window) {
  TEditWindowList& l = List(kind);
  // The limit is tested before anything changes, so a refused window leaves the list and its
  // Present flag as they were.
  if (static_cast<int>(l.Windows.size()) >= kMaxEditWindowsOfKind) return false;
  l.Windows.push_back(window);
  l.Present = true;
  return true;
}

void TEditWindowLists::WindowClosed(TEditWindowKind kind, HWND window) {
  TEditWindowList& l = List(kind);
  if (!l.Present || l.Windows.empty()) return;
  auto it = std::find(l.Windows.begin(), l.Windows.end(), window);
  if (it == l.Windows.end()) return;
  l.Windows.erase(it);
  if (kind == TEditWindowKind::Lyrics && ChildWindowOps.FocusMainWindow) ChildWindowOps.FocusMainWindow();
  // Present falls back to false here for the piano roll alone. The other kinds keep it set with an
  // empty list until Clear, so Present doesn't prove that a window is open.
  if (kind == TEditWindowKind::PianoRoll && l.Windows.empty()) l.Present = false;
}

void TEditWindowLists::SendToKind(TEditWindowKind kind, uint8_t type, WPARAM wParam, LPARAM lParam) const {
  const TEditWindowList& l = List(kind);
  if (!l.Present) return;
  // For kinds other than audio edit the upper bits are dropped: 0x12345 arrives as 0x2345. Audio
  // edit windows get the low 32 bits.
  WPARAM w = kind == TEditWindowKind::AudioEdit ? static_cast<WPARAM>(static_cast<uint32_t>(wParam))
                                                 : static_cast<WPARAM>(static_cast<uint16_t>(wParam));
  // A handler may close a window: walk a copy.
  const std::vector<HWND> windows = l.Windows;
  for (HWND wnd : windows) SendMessage(wnd, WM_USER + type, w, lParam);
}

void TEditWindowLists::UpdateEventWindows(WPARAM change, HWND sender) const {
  for (TEditWindowKind kind : kFanOutOrder) {
    const TEditWindowList& l = List(kind);
    // UpdateEventWindows makes the change number the message number, so change 1 arrives as
    // WM_USER + 1 and change 2 as WM_USER + 2.
    if (!l.Present || l.Windows.empty()) continue;
    const std::vector<HWND> windows = l.Windows;
    for (HWND wnd : windows)
      if (wnd != sender) SendMessage(wnd, WM_USER + static_cast<uint32_t>(change), 0, 0);
  }
  SendIfWindow(MainWin.MarkersWindowHandle, WM_USER + 1);
  // The guitar window hears of data changes alone, under its own message number, and not when it
  // sent the change itself. The markers window above is told whatever the change or sender.
  if (change == 1 && sender != MainWin.GuitarWindowHandle) SendIfWindow(MainWin.GuitarWindowHandle, WM_USER + 6);
  if (MainWin.BigPianoWindowHandle != NullWindow && ChildWindowOps.BigPianoRefresh) ChildWindowOps.BigPianoRefresh();
}

void TEditWindowLists::UpdateEventLocation() const {
  if (ChildWindowOps.TracksUpdateLocation) ChildWindowOps.TracksUpdateLocation();
  for (TEditWindowKind kind : kLocationOrder) {
    const TEditWindowList& l = List(kind);
    // A kind whose callback hasn't been filled in is passed over, as is one that never had a
    // window.
    auto fn = ChildWindowOps.UpdateLocation[static_cast<int>(kind)];
    if (!l.Present || !fn) continue;
    const std::vector<HWND> windows = l.Windows;
    for (HWND wnd : windows) fn(wnd);
  }
  if (ChildWindowOps.ChordsUpdateLocation) ChildWindowOps.ChordsUpdateLocation();
  if (MainWin.MarkersWindowHandle != NullWindow && ChildWindowOps.MarkersUpdateLocation)
    ChildWindowOps.MarkersUpdateLocation();
  if (ChildWindowOps.BigClockUpdateTime) ChildWindowOps.BigClockUpdateTime();
}

void TEditWindowLists::UpdateLyricLocation() const {
  const TEditWindowList& l = List(TEditWindowKind::Lyrics);
  auto fn = ChildWindowOps.UpdateLocation[static_cast<int>(TEditWindowKind::Lyrics)];
  if (!l.Present || !fn) return;
  const std::vector<HWND> windows = l.Windows;
  for (HWND wnd : windows) fn(wnd);
}

int TEditWindowLists::OpenCount() const {
  int n = 0;
  // Counts the lists themselves and not Present, which can outlast the windows.
  for (const auto& l : lists_) n += static_cast<int>(l.Windows.size());
  return n;
}

void TEditWindowLists::Clear() { lists_ = {}; }

// The numbers aren't consecutive and don't follow the enum's order, so they can't be computed from
// the kind.
uint32_t ClosingNoticeMessage(TEditWindowKind kind) {
  switch (kind) {
    case TEditWindowKind::EventList: return WM_USER + 11;
    case TEditWindowKind::Staff: return WM_USER + 12;
    case TEditWindowKind::Lyrics: return WM_USER + 13;
    case TEditWindowKind::AudioEdit: return WM_USER + 14;
    case TEditWindowKind::LeadSheet: return WM_USER + 17;
    case TEditWindowKind::PianoRoll: return WM_USER + 18;
  }
  return 0;
}

namespace {

// The new current track and the windows that follow it; the old one's
// selected flag is set by the caller.
void TakeCurrentTrack(int32_t track) {
  // The flag is saved and CurrentTrack set before any message goes out, so a handler that reads
  // the current track during SendMessage already sees the new one. LastCurrentTrack still names
  // the previous track until the messages have been sent.
  ChildWindowsVars.LastCurrentTrackSelected = Song.TrackVars->Selected[track];
  Song.TrackVars->CurrentTrack = track;
  SendIfWindow(BarsWindowHandle, WM_USER + 8);
  SendIfWindow(TracksWindowHandle, WM_USER + 8);
  SendIfWindow(TrackSheetHandle, WM_USER + 8);
  // Posted and not sent, so the main window handles it from its message queue later and this call
  // doesn't wait for it.
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 7, 0, 0);
  SendIfWindow(MixerHandle, WM_USER + 6);
  ChildWindowsVars.LastCurrentTrack = track;
}

bool IsNewCurrentTrack(int32_t track) {
  // Choosing the track that is already current counts as no change, so a window that answers the
  // notice by setting the same track again doesn't start another round.
  return Song.TrackVars && track >= 1 && track <= kSongTrackCount && track != Song.TrackVars->CurrentTrack;
}

}  // namespace

void ChangeCurrentTrack(int32_t track) {
  if (!IsNewCurrentTrack(track)) return;
  const int32_t old = Song.TrackVars->CurrentTrack;
  // The track being left is checked against the slot count, while a new track must lie within the
  // song track count.
  if (old >= 1 && old <= kTrackSlotCount) Song.TrackVars->Selected[old] = false;
  TakeCurrentTrack(track);
}

void ChangeCurrentTrackKeepingSelection(int32_t track) {
  if (!IsNewCurrentTrack(track)) return;
  const int32_t last = ChildWindowsVars.LastCurrentTrack;
  // If track 3 was unselected when it became current and is selected meanwhile, moving on to track
  // 5 clears its flag again. This must come before TakeCurrentTrack, which overwrites the saved
  // flag with that of track 5.
  if (last != track && last >= 1 && last <= kSongTrackCount)
    Song.TrackVars->Selected[last] = ChildWindowsVars.LastCurrentTrackSelected;
  TakeCurrentTrack(track);
}

}  // namespace vx
