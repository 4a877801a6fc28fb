#pragma once
// The OK, Cancel and Help row of dialogs laid out by hand, and the answer of
// a Help button or F1 while no help is installed.
class QDialog;
class QWidget;

namespace vx {

// OK (default, accepts), Cancel (rejects) and Help, 75 x 25 each, 85 apart
// from x at y, tagged 1..3 and re-captioned for the language module; returns
// the height the form needs below them.
int AddOkCancelHelpRow(QDialog* d, int y, int x = 12);

// Says that no help ships with the program.
void ShowNoHelp(QWidget* parent);

}  // namespace vx
