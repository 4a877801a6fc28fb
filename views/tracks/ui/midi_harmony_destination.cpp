#include "views/tracks/ui/midi_harmony_destination.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/ui/modal_run.h"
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
    RadioButtons[i] = new QRadioButton(QString::fromStdString(CaptionText(5164 + i, kCaptions[i])), group);
    RadioButtons[i]->setObjectName(QString("RadioButton%1").arg(i + 1));
    inner->addWidget(RadioButtons[i]);
  }
  top->addWidget(group);
  const int checked = HarmonyDestination >= 1 && HarmonyDestination <= 3 ? HarmonyDestination : 2;
  RadioButtons[checked - 1]->setChecked(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top->addWidget(buttons);
}

void TGenerateMIDIHarmonyDialog::done(int result) {
  for (int i = 0; i < 3; ++i)
    if (RadioButtons[i]->isChecked()) HarmonyDestination = static_cast<uint8_t>(i + 1);
  QDialog::done(result);
}

bool RunMidiHarmonyDestinationDialog() {
  TGenerateMIDIHarmonyDialog dialog;
  return RunModal(&dialog) == QDialog::Accepted;
}

}  // namespace vx
