#pragma once
// The transposition and capo menu: concert key, instrument transpositions,
// a guitar capo, a guitar tuned down, or any number of semitones. It
// changes no song data, only the visual transposition, the clef split and
// the capo setting the drawing reads.
#include <QPoint>

#include <cstdint>
#include <string>

class QMenu;
class QWidget;

namespace vx {

// The guitar window lives above the notation; the program's start-up fills this.
struct TTransposeMenuHooks {
  // The guitar window lays itself out again for the new capo or tuning.
  void (*ReconfigureGuitar)() = nullptr;
  // The chord sheet redraws its chords at the new transposition.
  void (*RedrawChordSheet)() = nullptr;
};
extern TTransposeMenuHooks TransposeMenuHooks;

// Fills a menu with the commands (7000..7132); the action data holds each command number.
void BuildTransposeMenu(QMenu* menu);
// Carries out one command number; the chord sheet's own numbers are ignored.
void HandleTransposeMenuCommand(int32_t command);
// Shows the menu at a screen point and carries out the chosen command; the
// guitar window and the open windows then follow it.
void ShowTransposeMenu(const QPoint& at, QWidget* owner);
// Every editing window and the chord sheet redraw after a change.
void NotifyTransposeChanged();

}  // namespace vx
