/*
 * Builds labels, edits, check boxes and the button row for dialogs laid out in fixed pixels. The
 * builders pass the parent to Qt, which then owns and deletes the widget, so callers keep plain
 * pointers.
 */
#include "setup/ui/setup_dialog_parts.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/vx_form.h"

namespace vx {

// The 3 pixel drop lines a label up with a SetupEdit given the same y: at y 150 the label covers
// 153 to 169 beside a field covering 150 to 171.
QLabel* SetupLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromUtf8(name));
  l->setGeometry(x, y + 3, w, 16);
  return l;
}

QLineEdit* SetupEdit(QWidget* parent, const char* name, int tag, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromUtf8(name));
  // Tag 0 means the field gets no tag.
  if (tag) SetTag(e, tag);
  e->setGeometry(x, y, w, 21);
  return e;
}

QCheckBox* SetupCheck(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(QString::fromUtf8(name));
  c->setGeometry(x, y, w, 20);
  return c;
}

void SetupButtons(QDialog* d, int x, int y) {
  PlaceOkCancelHelpButtons(d, {"OKButton", "CancelButton", "HelpButton"}, QStringLiteral("Help"), x, y, 75, 85);
  TranslateOKCancelHelp(d);
}

void SetEditInt(QLineEdit* e, int value) { e->setText(QString::number(value)); }

QString SetupCaption(int id, const char* designed) {
  return TranslateDialogTexts ? QString::fromStdString(PS(id)) : QString::fromUtf8(designed);
}

}  // namespace vx
