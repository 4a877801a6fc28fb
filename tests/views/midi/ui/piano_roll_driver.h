#pragma once
// Drives the piano roll's tool row as a user does.
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "views/midi/ui/piano_roll.h"

namespace vx::test {

// Clicks the snap (or insert-duration) button and picks a duration item of
// the menu it opens, by its index in the duration table.
inline void ChoosePianoRollDuration(TPianoRoll& roll, bool snap, int index) {
  (snap ? roll.SnapSpdButton : roll.InsertDurSpdButton)->click();
  roll.DurItems[index]->trigger();
  roll.DurPopMenu->hide();
}

}  // namespace vx::test
