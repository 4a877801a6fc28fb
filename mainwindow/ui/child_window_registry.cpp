/*
 * Keeps one factory pointer for each standing window and each edit window kind, in two tables
 * indexed by the enum values. Registering again replaces the earlier factory, and looking up an
 * unfilled slot gives null, which callers must check for.
 */
#include "mainwindow/ui/child_window_registry.h"

#include <array>

#include "core/message_catalogue.h"

namespace vx {

namespace {

// Starts out all null. Indexes are not checked, so the count has to grow with the enum; Comments,
// value 9, fills the last of ten slots.
std::array<TChildWindowFactory, kStandingWindowCount> g_standing{};
std::array<TChildWindowFactory, kEditWindowKindCount> g_edit{};

}  // namespace

void RegisterStandingWindow(TStandingWindow which, TChildWindowFactory factory) {
  g_standing[static_cast<int>(which)] = factory;
}

TChildWindowFactory StandingWindowFactory(TStandingWindow which) { return g_standing[static_cast<int>(which)]; }

void RegisterEditWindow(TEditWindowKind kind, TChildWindowFactory factory) {
  g_edit[static_cast<int>(kind)] = factory;
}

TChildWindowFactory EditWindowFactory(TEditWindowKind kind) { return g_edit[static_cast<int>(kind)]; }

void ClearChildWindowRegistry() {
  g_standing = {};
  g_edit = {};
}

// The shortcut digits do not follow the enum order: Comments is value 9 but Ctrl-5. MeterMap has
// no shortcut.
std::string StandingWindowCaption(TStandingWindow which) {
  switch (which) {
    case TStandingWindow::Tracks: return PS(62) + " (Ctrl-1)";
    case TStandingWindow::Bars: return PS(55) + " (Ctrl-2)";
    case TStandingWindow::Chords: return PS(901) + " (Ctrl-3)";
    case TStandingWindow::TempoMap: return PS(57) + " (Ctrl-4)";
    case TStandingWindow::Comments: return PS(58) + " (Ctrl-5)";
    case TStandingWindow::Sysex: return PS(59) + " (Ctrl-6)";
    case TStandingWindow::Guitar: return PS(60) + " (Ctrl-7)";
    case TStandingWindow::Mixer: return PS(61) + " (Ctrl-8)";
    case TStandingWindow::TrackSheet: return PS(2182) + " (Ctrl-9)";
    case TStandingWindow::MeterMap: return PS(56);
  }
  return {};
}

}  // namespace vx
