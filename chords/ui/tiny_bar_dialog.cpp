/*
 * Builds a modal dialog that asks how to treat an odd first bar and returns the answer as a small
 * code. RunTinyBarDialog words the dialog by comparing the two bar lengths, runs it and then reads
 * Barmode, which the constructor loads from MainOptions and done() overwrites on closing. kCodes
 * links button order to code in both directions, so loading and saving must list the buttons
 * alike.
 */
#include "chords/ui/tiny_bar_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "settings/main_options.h"

namespace vx {

namespace {

// Entry i is the code of the button at position i: the fourth button gives 0, the fifth gives 4.
// The stored option is matched against these codes, so changing one changes what a saved choice
// means.
constexpr uint8_t kCodes[5] = {1, 2, 3, 0, 4};

}  // namespace

TTinyBarDialog::TTinyBarDialog(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("TinyBarDialog"));
  setWindowTitle(QStringLiteral("First Bar of Song is tiny"));
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  RadioGroup1 = new QGroupBox(LanguageCaption(3902, "What would you like to do for the first bar?"), this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  auto* group = new QVBoxLayout(RadioGroup1);
  // The buttons share RadioGroup1 as parent, and Qt keeps sibling radio buttons exclusive, so
  // checking one clears the others.
  auto radio = [&](const char* name, int id, const char* text) {
    auto* r = new QRadioButton(LanguageCaption(id, text), RadioGroup1);
    r->setObjectName(QString::fromLatin1(name));
    group->addWidget(r);
    return r;
  };
  RadioButton1 = radio("RadioButton1", 3903, "Insert silence at the beginning to make a full first bar");
  RadioButton2 = radio("RadioButton2", 3904, "Delete the first bar from the song");
  RadioButton3 = radio("RadioButton3", 3905, "Combine the first and second bar into a single bar");
  RadioButton4 = radio("RadioButton4", 3906, "Keep the first bar, but  use a time signature change");
  RadioButton5 = radio("RadioButton5", 3907, "Keep the first bar, but use a tempo change");
  CheckBox1 = new QCheckBox(LanguageCaption(3908, "Always show this dialog (when appropriate)"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  Button1 = new QPushButton(LanguageCaption(270, "OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(RadioGroup1);
  layout->addWidget(CheckBox1);
  layout->addWidget(Button1, 0, Qt::AlignHCenter);

  if (CatalogueHasId(5008) || LanguageDLL) {
    const QString hint = QString::fromStdString(PSHint(5008));
    RadioGroup1->setToolTip(hint);
    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5}) r->setToolTip(hint);
  }
  if (CatalogueHasId(5009) || LanguageDLL) CheckBox1->setToolTip(QString::fromStdString(PSHint(5009)));

  // A stored byte that is not in kCodes checks no button; Barmode then keeps that byte unless the
  // user picks one.
  Barmode = MainOptions.GetByte(MainOpt::TinyBarChoice);
  QRadioButton* buttons[5] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
  for (int i = 0; i < 5; ++i)
    if (kCodes[i] == Barmode) buttons[i]->setChecked(true);
  CheckBox1->setChecked(MainOptions.GetBool(MainOpt::TinyBarAlwaysShow));
}

void TTinyBarDialog::done(int result) {
  // However it closes (OK or the system button), the checked choice counts.
  QRadioButton* buttons[5] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
  for (int i = 0; i < 5; ++i)
    if (buttons[i]->isChecked()) Barmode = kCodes[i];
  // Only the check box is stored here; the choice leaves through Barmode.
  MainOptions.SetBool(MainOpt::TinyBarAlwaysShow, CheckBox1->isChecked());
  TVXForm::done(result);
}

int RunTinyBarDialog(double firstBarMs, double secondBarMs) {
  TTinyBarDialog dialog(MainFormWidget());
  // Equal lengths take this branch too. The first button gets another caption but still returns 1,
  // so the caller must compare the lengths itself to know which action was offered.
  if (firstBarMs >= secondBarMs) {
    dialog.Label1->setText(QString::fromStdString(PS(3898)));
    dialog.setWindowTitle(QString::fromStdString(PS(3899)));
    dialog.RadioButton1->setText(QString::fromStdString(PS(3900)));
  } else if (firstBarMs > 200) {
    // 1500 ms before a bar of 2000 ms lands here; 200 ms or less takes the last branch.
    dialog.Label1->setText(QString::fromStdString(PS(3896)));
    dialog.setWindowTitle(QString::fromStdString(PS(3897)));
  } else {
    dialog.setWindowTitle(QString::fromStdString(PS(3901)));
    dialog.Label1->setText(QString::fromStdString(PS(4145)));
  }
  RunModal(&dialog);
  return dialog.Barmode;
}

}  // namespace vx
