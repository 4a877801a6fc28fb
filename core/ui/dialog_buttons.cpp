/*
 * Builds the OK, Cancel and Help row in three layers: one makes and connects the buttons, the next
 * places them, and the last adds fixed names, sizes and translated captions. The buttons are
 * children of the dialog, so the returned pointers are valid no longer than it is.
 */
#include "core/ui/dialog_buttons.h"

#include <QDialog>
#include <QPushButton>

#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/vx_form.h"

namespace vx {

TOkCancelHelpButtons MakeOkCancelHelpButtons(QDialog* d, const char* const (&names)[3], const QString& helpCaption) {
  TOkCancelHelpButtons r{new QPushButton(QStringLiteral("OK"), d), new QPushButton(QStringLiteral("Cancel"), d),
                         new QPushButton(helpCaption, d)};
  QPushButton* buttons[3] = {r.OK, r.Cancel, r.Help};
  for (int i = 0; i < 3; ++i) {
    buttons[i]->setObjectName(QString::fromLatin1(names[i]));
    // The tags follow the array order: OK 1, Cancel 2, Help 3.
    SetTag(buttons[i], i + 1);
  }
  r.OK->setDefault(true);
  QObject::connect(r.OK, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(r.Cancel, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(r.Help, &QPushButton::clicked, d, [d] { ShowNoHelp(d); });
  return r;
}

TOkCancelHelpButtons PlaceOkCancelHelpButtons(QDialog* d, const char* const (&names)[3], const QString& helpCaption,
                                              int x, int y, int width, int step) {
  const TOkCancelHelpButtons r = MakeOkCancelHelpButtons(d, names, helpCaption);
  for (QPushButton* b : {r.OK, r.Cancel, r.Help}) {
    b->setGeometry(x, y, width, 25);
    x += step;
  }
  return r;
}

int AddOkCancelHelpRow(QDialog* d, int y, int x) {
  const TOkCancelHelpButtons r =
      PlaceOkCancelHelpButtons(d, {"OKButton", "CancelButton", "HelpButton"}, QStringLiteral("&Help"), x, y, 75, 85);
  // With auto-default off, Enter still goes to OK after the user tabs to Cancel or Help.
  for (QPushButton* b : {r.OK, r.Cancel, r.Help}) b->setAutoDefault(false);
  TranslateOKCancelHelp(d);
  // 25 for the buttons and 10 for the margin below: a row at y = 200 needs a form 235 high.
  return y + 35;
}

void ShowNoHelp(QWidget*) { OKMessageBox("No help is installed with this program."); }

}  // namespace vx
