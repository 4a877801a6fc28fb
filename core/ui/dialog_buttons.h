#pragma once
// The OK, Cancel and Help row of dialogs laid out by hand, and the answer of
// a Help button or F1 while no help is installed.
class QDialog;
class QPushButton;
class QString;
class QWidget;

namespace vx {

// The buttons of an OK, Cancel and Help row.
struct TOkCancelHelpButtons {
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Help;
};

// Makes OK (default, accepts), Cancel (rejects) and Help (says no help is
// installed), tagged 1..3 and named `names`; placing and translating the
// captions is the caller's.
TOkCancelHelpButtons MakeOkCancelHelpButtons(QDialog* d, const char* const (&names)[3], const QString& helpCaption);

// The same buttons, `width` x 25 each and `step` apart from x at y.
TOkCancelHelpButtons PlaceOkCancelHelpButtons(QDialog* d, const char* const (&names)[3], const QString& helpCaption,
                                              int x, int y, int width, int step);

// Says that no help ships with the program.
void ShowNoHelp(QWidget* parent);

// The row for a dialog laid out by hand: OKButton, CancelButton and HelpButton,
// 75 x 25 each and 85 apart from x at y, none a default on Enter but OK, with
// the captions of the language module; returns the height the form needs.
int AddOkCancelHelpRow(QDialog* d, int y, int x = 12);

}  // namespace vx
