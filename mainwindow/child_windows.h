#pragma once
// The lists of open editing windows and the operations that reach every
// window of a kind: messages, the data and From/Thru fan-out, the move to
// the playback position, closing notices and the current-track change.
// Windows are known by their handles (platform/messages.h).
#include <array>
#include <cstdint>
#include <vector>

#include "platform/messages.h"

namespace vx {

enum class TEditWindowKind : int { EventList, Staff, Lyrics, AudioEdit, LeadSheet, PianoRoll };
constexpr int kEditWindowKindCount = 6;
constexpr int kMaxEditWindowsOfKind = 10;

struct TEditWindowList {
  std::vector<HWND> Windows;
  bool Present = false;  // set when the first window of the kind opens
};

// What each kind of window does on a location update; filled by the windows
// themselves when they are built.
struct TChildWindowOps {
  std::array<void (*)(HWND), kEditWindowKindCount> UpdateLocation{};
  void (*TracksUpdateLocation)() = nullptr;
  void (*ChordsUpdateLocation)() = nullptr;
  void (*MarkersUpdateLocation)() = nullptr;
  void (*BigClockUpdateTime)() = nullptr;
  // The big piano recomputes its guide notes, range and caption.
  void (*BigPianoRefresh)() = nullptr;
  // The lyrics window's closing gives the keyboard focus back to the main window.
  void (*FocusMainWindow)() = nullptr;
};
extern TChildWindowOps ChildWindowOps;

class TEditWindowLists {
 public:
  TEditWindowList& List(TEditWindowKind kind) { return lists_[static_cast<int>(kind)]; }
  const TEditWindowList& List(TEditWindowKind kind) const { return lists_[static_cast<int>(kind)]; }

  // False (nothing added) when ten windows of the kind are open already.
  bool Add(TEditWindowKind kind, HWND window);
  // A window-closed notice: the window leaves its list.
  void WindowClosed(TEditWindowKind kind, HWND window);
  // WM_USER + type to every window of the kind (wParam's low 16 bits, except
  // for audio edit windows, which get it whole).
  void SendToKind(TEditWindowKind kind, uint8_t type, WPARAM wParam, LPARAM lParam) const;
  // The WM_USER+10 fan-out: change 1 data, 2 From/Thru; sender is skipped.
  void UpdateEventWindows(WPARAM change, HWND sender) const;
  // Moves every window to the playback position.
  void UpdateEventLocation() const;
  // Moves the lyrics windows alone to the playback position.
  void UpdateLyricLocation() const;
  int OpenCount() const;
  void Clear();

 private:
  std::array<TEditWindowList, kEditWindowKindCount> lists_;
};

// The closing-notice message of each kind (WM_USER+11 .. +18).
uint32_t ClosingNoticeMessage(TEditWindowKind kind);

// Makes a track current (1..48) and tells the windows that follow it; the
// track left is no longer selected.
void ChangeCurrentTrack(int32_t track);
// The same for a window that makes the track it works on current: the track
// made current last gets back the selected flag it had then.
void ChangeCurrentTrackKeepingSelection(int32_t track);

struct TChildWindowsVars {
  // The track that was current last (read by the keyboard displays).
  int32_t LastCurrentTrack = 1;
  // The selected flag LastCurrentTrack had when it became current; it gets it
  // back when a window makes another track current while keeping selections
  // (ChangeCurrentTrackKeepingSelection). Deselecting all tracks clears it.
  bool LastCurrentTrackSelected = false;
};
extern TChildWindowsVars ChildWindowsVars;

}  // namespace vx
