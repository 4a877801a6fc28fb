#pragma once
// The child windows the main window creates are made through this registry:
// each window's own code registers its factory when it is built. A window
// without an entry is not created (there is no stand-in window).
#include <string>

#include "mainwindow/child_windows.h"

class QWidget;

namespace vx {

class TMainForm;

// The standing windows that showing the main window creates, in creation order.
enum class TStandingWindow : int {
  Tracks,      // ArrangerView
  Bars,        // BarView
  Chords,      // ChordsWindow
  TempoMap,    // TempoMap
  Sysex,       // SysexView
  Guitar,      // GuitarView
  Mixer,       // NewMixerWindow
  MeterMap,    // MeterMap
  TrackSheet,  // TrackView
  Comments,    // EditWindow
};
constexpr int kStandingWindowCount = 10;

using TChildWindowFactory = QWidget* (*)(TMainForm* owner);

void RegisterStandingWindow(TStandingWindow which, TChildWindowFactory factory);
TChildWindowFactory StandingWindowFactory(TStandingWindow which);
void RegisterEditWindow(TEditWindowKind kind, TChildWindowFactory factory);
TChildWindowFactory EditWindowFactory(TEditWindowKind kind);
void ClearChildWindowRegistry();

// The caption a standing window gets: its message text and its shortcut.
std::string StandingWindowCaption(TStandingWindow which);

}  // namespace vx
