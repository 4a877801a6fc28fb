#pragma once
// Small builders shared by the MIDI set-up dialogs: labelled fields, check
// boxes and the OK / Cancel / Help row laid out in designed pixels.
#include <QString>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vx {

QLabel* SetupLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 200);
QLineEdit* SetupEdit(QWidget* parent, const char* name, int tag, int x, int y, int w = 60);
QCheckBox* SetupCheck(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 260);
// OK (tag 1, default), Cancel (tag 2) and Help (tag 3, says no help ships)
// from x, y; OK calls accept(), Cancel reject().
void SetupButtons(QDialog* d, int x, int y);
// The value shown in a field.
void SetEditInt(QLineEdit* e, int value);
// A control's designed caption, or the text of message id when form texts are
// translated (a language module, translator or marker mode).
QString SetupCaption(int id, const char* designed);

}  // namespace vx
