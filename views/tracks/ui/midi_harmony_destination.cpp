/*
 * Asks where generated harmonies go and keeps the answer in the global HarmonyDestination. The
 * constructor checks the button for the stored value, and done() writes the checked one back. The
 * run function returns only whether OK was pressed, so the destination itself is read from the
 * global.
 */
#include "views/tracks/ui/midi_harmony_destination.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "views/tracks/ui/menu_texts.h"

namespace vx {

uint8_t HarmonyDestination = 2;

TGenerateMIDIHarmonyDialog::TGenerateMIDIHarmonyDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("GenerateMIDIHarmonyDialog");
  setWindowTitle(QString::fromStdString(CaptionText(5167, "Generate MIDI Harmony")));
  auto* top = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  group->setObjectName("RadioGroup1");
  auto* inner = new QVBoxLayout(group);
  static const char* const kCaptions[3] = {"Overwrite Melody Track", "Put harmonies onto a new track",
                                           "Put harmonies onto multiple new tracks"};
  for (int i = 0; i < 3; ++i) {
    // Ids 5164 to 5166 follow the order of the values 1 to 3, so captions, buttons and stored
    // values must stay aligned.
    RadioButtons[i] = new QRadioButton(QString::fromStdString(CaptionText(5164 + i, kCaptions[i])), group);
    RadioButtons[i]->setObjectName(QString("RadioButton%1").arg(i + 1));
    inner->addWidget(RadioButtons[i]);
  }
  top->addWidget(group);
  // A value outside 1..3 falls back to 2, which keeps the index below within 0..2.
  const int checked = HarmonyDestination >= 1 && HarmonyDestination <= 3 ? HarmonyDestination : 2;
  RadioButtons[checked - 1]->setChecked(true);
  setProperty("helpContext", 50009);
  const TOkCancelHelpButtons b = MakeOkCancelHelpButtons(this, {"OKButton", "CancelButton", "HelpButton"}, "Help");
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* button : {b.OK, b.Cancel, b.Help}) row->addWidget(button);
  top->addLayout(row);
  TranslateOKCancelHelp(this);
}

void TGenerateMIDIHarmonyDialog::done(int result) {
  // If no button is checked, the earlier value stays.
  for (int i = 0; i < 3; ++i)
    if (RadioButtons[i]->isChecked()) HarmonyDestination = static_cast<uint8_t>(i + 1);
  QDialog::done(result);
}

bool RunMidiHarmonyDestinationDialog() {
  TGenerateMIDIHarmonyDialog dialog;
  return RunModal(&dialog) == QDialog::Accepted;
}

}  // namespace vx
