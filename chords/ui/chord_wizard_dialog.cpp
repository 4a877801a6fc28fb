/*
 * Lets the user edit the chord interpreter's settings, held in a TCAM, before an interpretation.
 * RunChordWizardDialog hands the dialog a copy; DisplaySettings fills the controls from it, and
 * GetSettings reads them back when OK is pressed. A preset button changes the copy directly and
 * then refreshes the controls. The caller's TCAM is overwritten only after the dialog was
 * accepted. Combo indexes serve as the stored values, so item order is part of the data format.
 */
#include "chords/ui/chord_wizard_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"

namespace vx {

// Keeps a reference to cam, which must outlive the dialog. Preset buttons write to it at once,
// before OK, so a caller that wants Cancel to undo everything has to pass a copy.
TChordWizardDlg::TChordWizardDlg(TCAM& cam, QWidget* owner) : TVXForm(owner), cam_(cam) {
  setObjectName(QStringLiteral("ChordWizardDlg"));
  setWindowTitle(DesignedText(2058, "Chord Wizard"));
  setProperty("helpContext", 49357);
  // Returns the pointer it was given with its own type, so a control can be created, named and
  // assigned in one expression.
  auto named = [](auto* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  Label1 = new QLabel(DesignedText(2029, "The Bass is on channel(s) "), this);
  Edit1 = named(new QLineEdit(this), "Edit1");
  Label2 = new QLabel(DesignedText(2030, "The chording is on channel(s)"), this);
  Edit2 = named(new QLineEdit(this), "Edit2");
  Label3 = new QLabel(DesignedText(2031, "Key:"), this);
  ComboBox1 = named(new QComboBox(this), "ComboBox1");
  // Keys are numbered from 1 to 34 and combo indexes from 0, so key 13 sits at index 12;
  // DisplaySettings and GetSettings convert between the two.
  for (int k = 1; k <= 34; ++k) ComboBox1->addItem(QString::fromStdString(KeyName(k)));
  Label1->setBuddy(Edit1);
  Label2->setBuddy(Edit2);
  Label3->setBuddy(ComboBox1);

  GroupBox1 = named(new QGroupBox(DesignedText(2032, "Chord Options"), this), "GroupBox1");
  auto* options = new QGridLayout(GroupBox1);
  Label4 = new QLabel(DesignedText(2033, "Chord Resolution:"), GroupBox1);
  ComboBox2 = named(new QComboBox(GroupBox1), "ComboBox2");
  // The index is what CAMResolutionType stores, from 0 for "1 beat" to 5 for "8 bars". Adding or
  // moving an item changes the meaning of stored values and the limit of 5 in DisplaySettings.
  ComboBox2->addItems({DesignedText(2052, "1 beat"), DesignedText(2053, "2 beats"), DesignedText(2054, "1 bar"),
                       DesignedText(2055, "2 bars"), DesignedText(2056, "4 bars"), DesignedText(2057, "8 bars")});
  Label5 = new QLabel(DesignedText(2034, "Include Slash Chords:"), GroupBox1);
  ComboBox3 = named(new QComboBox(GroupBox1), "ComboBox3");
  ComboBox3->addItems({DesignedText(2049, "No Slash Chords"), DesignedText(2050, "Some Slash Chords"),
                       DesignedText(2051, "Most Slash Chords")});
  Label6 = new QLabel(DesignedText(2035, "Bass Part Type:"), GroupBox1);
  ComboBox4 = named(new QComboBox(GroupBox1), "ComboBox4");
  ComboBox4->addItems({DesignedText(2046, "Root  (more chords)"), DesignedText(2047, "Root-3-5"),
                       DesignedText(2048, "Walking bass (fewest chords)")});
  CheckBox1 = named(new QCheckBox(DesignedText(2036, "Allow Sus chords (suspended)"), GroupBox1), "CheckBox1");
  CheckBox2 = named(new QCheckBox(DesignedText(2038, "Allow 7th (seventh) chords e.g. C7"), GroupBox1), "CheckBox2");
  CheckBox3 = named(new QCheckBox(DesignedText(2037, "Allow chords with no thirds (rock tunes)"), GroupBox1), "CheckBox3");
  CheckBox4 = named(new QCheckBox(DesignedText(2039, "Lowest bass note is delayed"), GroupBox1), "CheckBox4");
  Label7 = new QLabel(DesignedText(2040, "Method:"), GroupBox1);
  ComboBox5 = named(new QComboBox(GroupBox1), "ComboBox5");
  // Index 1, "Pop/Country", is the value that DisplaySettings and GetSettings force when sevenths
  // are not allowed.
  ComboBox5->addItems({DesignedText(2044, "Jazz Leadsheet"), DesignedText(2045, "Pop/Country")});
  options->addWidget(Label4, 0, 0);
  options->addWidget(ComboBox2, 0, 1);
  options->addWidget(Label5, 1, 0);
  options->addWidget(ComboBox3, 1, 1);
  options->addWidget(Label6, 2, 0);
  options->addWidget(ComboBox4, 2, 1);
  options->addWidget(CheckBox1, 3, 0, 1, 2);
  options->addWidget(CheckBox2, 4, 0, 1, 2);
  options->addWidget(CheckBox3, 5, 0, 1, 2);
  options->addWidget(CheckBox4, 6, 0, 1, 2);
  options->addWidget(Label7, 7, 0);
  options->addWidget(ComboBox5, 7, 1);

  GroupBox2 = named(new QGroupBox(DesignedText(2019, "Presets   (for Chord Options)"), this), "GroupBox2");
  auto* presets = new QVBoxLayout(GroupBox2);
  const char* const captions[9] = {"Defaults",   "Pop (w/7ths)",  "Jazz Standard", "Rock",          "Pop (no 7th)",
                                   "Jazz (Modern)", "Pop Ballad", "Solo Pia. Pop", "Solo Pia. Jazz"};
  // One index ties together the caption, its message id, the object name and the preset applied: i
  // = 3 gives "Rock", id 2023, "Button4" and preset 3. The captions must therefore stay in the
  // order that ApplyChordWizardPresetTo expects.
  for (int i = 0; i < 9; ++i) {
    Presets[i] = new QPushButton(DesignedText(2020 + i, captions[i]), GroupBox2);
    Presets[i]->setObjectName(QStringLiteral("Button%1").arg(i + 1));
    // Keeps a focused preset button from taking over Enter from Button10, the default button.
    Presets[i]->setAutoDefault(false);
    presets->addWidget(Presets[i]);
    connect(Presets[i], &QPushButton::clicked, this, [this, i] {
      ApplyChordWizardPresetTo(cam_, static_cast<uint8_t>(i));
      DisplaySettings();
    });
  }
  Button10 = named(new QPushButton(DesignedText(2041, "OK - Interpret Chords"), this), "Button10");
  Button10->setDefault(true);
  Button11 = named(new QPushButton(DesignedText(2042, "Cancel"), this), "Button11");
  HelpButton = named(new QPushButton(DesignedText(2043, "Help"), this), "HelpButton");
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Edit1, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(Edit2, 1, 1);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(ComboBox1, 2, 1);
  grid->addWidget(GroupBox1, 3, 0, 1, 2);
  grid->addWidget(GroupBox2, 0, 2, 4, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button10);
  buttons->addWidget(Button11);
  buttons->addWidget(HelpButton);
  grid->addLayout(buttons, 4, 0, 1, 3);

  // Each control's hint; a label shares the hint of the control it names.
  const std::pair<QWidget*, int> hints[] = {
      {Label3, 5037},    {ComboBox1, 5037}, {GroupBox2, 5038}, {Label1, 5039},    {Edit1, 5039},
      {Label2, 5040},    {Edit2, 5040},     {GroupBox1, 5041}, {Label4, 5042},    {ComboBox2, 5042},
      {Label5, 5043},    {ComboBox3, 5043}, {Label6, 5044},    {ComboBox4, 5044}, {CheckBox1, 5045},
      {CheckBox2, 5046}, {CheckBox3, 5047}, {CheckBox4, 5048}, {Label7, 5049},    {ComboBox5, 5049},
      {Button10, 5050}};
  for (const auto& [w, id] : hints) CatalogueHint(w, id);
  for (QPushButton* b : Presets) CatalogueHint(b, 5038);
  // The controls are read before accept() ends the modal loop, because RunChordWizardDialog copies
  // the settings as soon as that loop returns.
  connect(Button10, &QPushButton::clicked, this, [this] {
    GetSettings();
    accept();
  });
  connect(Button11, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because it writes to the edits, combos and check boxes created above.
  DisplaySettings();
}

void TChordWizardDlg::DisplaySettings() {
  Edit1->setText(QString::fromStdString(ChannelText(cam_.CAMBassChannels)));
  Edit2->setText(QString::fromStdString(ChannelText(cam_.CAMPianoChannels)));
  // A key outside 1 to 34 selects nothing, and GetSettings turns that index of -1 back into key 0.
  ComboBox1->setCurrentIndex(cam_.CAMMIDIFIleKeyNum >= 1 && cam_.CAMMIDIFIleKeyNum <= 34 ? cam_.CAMMIDIFIleKeyNum - 1 : -1);
  // The limits are the last index of each combo, so a stored value beyond the list shows the last
  // item: 9 appears as 5, "8 bars", and is stored as 5 on OK.
  ComboBox2->setCurrentIndex(std::min<int>(cam_.CAMResolutionType, 5));
  ComboBox3->setCurrentIndex(std::min<int>(cam_.CAMSettingsSlashAllowed, 2));
  ComboBox4->setCurrentIndex(std::min<int>(cam_.CAMSettingsBass_Root_ChordTones_Walking, 2));
  CheckBox1->setChecked(cam_.AllowSUSChords);
  CheckBox2->setChecked(cam_.Allow7thChords);
  CheckBox3->setChecked(cam_.CAMSettingsAllowChordsWithNoThird);
  CheckBox4->setChecked(cam_.CAMSettingsFindBassNoteThroughoutPattern);
  ComboBox5->setCurrentIndex(std::min<int>(cam_.CAMChordMethodJazzPop, 1));
  // Without sevenths the interpretation uses the pop method whatever is shown.
  if (!cam_.Allow7thChords) cam_.CAMChordMethodJazzPop = 1;
}

// The reverse of DisplaySettings, with ReadChannelText turning the typed channel lists back into
// the form that ChannelText printed.
void TChordWizardDlg::GetSettings() {
  cam_.CAMBassChannels = ReadChannelText(Edit1->text().toStdString());
  cam_.CAMPianoChannels = ReadChannelText(Edit2->text().toStdString());
  cam_.CAMMIDIFIleKeyNum = static_cast<uint8_t>(ComboBox1->currentIndex() + 1);
  // A combo without a selection reports -1, which would become 255 in a byte; max() makes it 0,
  // the first item. The key above needs no such guard, since -1 + 1 is already 0.
  cam_.CAMResolutionType = static_cast<uint8_t>(std::max(0, ComboBox2->currentIndex()));
  cam_.CAMSettingsSlashAllowed = static_cast<uint8_t>(std::max(0, ComboBox3->currentIndex()));
  cam_.CAMSettingsBass_Root_ChordTones_Walking = static_cast<uint8_t>(std::max(0, ComboBox4->currentIndex()));
  cam_.AllowSUSChords = CheckBox1->isChecked();
  cam_.Allow7thChords = CheckBox2->isChecked();
  cam_.CAMSettingsAllowChordsWithNoThird = CheckBox3->isChecked();
  cam_.CAMSettingsFindBassNoteThroughoutPattern = CheckBox4->isChecked();
  cam_.CAMChordMethodJazzPop = static_cast<uint8_t>(std::max(0, ComboBox5->currentIndex()));
  // Has to follow both assignments it depends on, the sevenths check box and the method combo, or
  // the chosen method would overwrite the forced one.
  if (!cam_.Allow7thChords) cam_.CAMChordMethodJazzPop = 1;
}

bool RunChordWizardDialog(TCAM& cam) {
  // The dialog works on a copy: Cancel leaves the settings as they came.
  TCAM edited = cam;
  // Declared after the copy it refers to, so it is destroyed first and its reference stays valid
  // throughout.
  TChordWizardDlg dialog(edited);
  if (RunModal(&dialog) != QDialog::Accepted) return false;
  cam = edited;
  return true;
}

}  // namespace vx
