#pragma once
// How a saved window setup reopens editing windows: per kind, the command
// that opens a new window of the kind (as its menu item does) and the value
// the window setup keeps for it (its track). The subsystems that own the
// menu commands fill the table at start-up; a kind without an entry reopens
// nothing.
#include <array>
#include <cstdint>

#include "mainwindow/child_windows.h"

class QWidget;

namespace vx {

struct TEditWindowLauncher {
  // Opens a new window of the kind; nil when none was opened.
  QWidget* (*Open)() = nullptr;
  // The per-kind value the setup stores for an open window (its track).
  int32_t (*KindValue)(QWidget* window) = nullptr;
};
extern std::array<TEditWindowLauncher, kEditWindowKindCount> EditWindowLaunchers;

inline TEditWindowLauncher& EditWindowLauncher(TEditWindowKind kind) {
  return EditWindowLaunchers[static_cast<int>(kind)];
}

}  // namespace vx
