/*
 * Shows the song's generation switches and some program options as check boxes and writes them
 * back on OK. The constructor creates the widgets and loads their state; done stores it again, but
 * only for an accepted result. The numbered boxes come from the kBoxes table, where BoxValue and
 * StoreBox decide per row between SongGenerationSettings and the generator options. The Vivobeats
 * box is different: its click handler stores the switch at once and enables or greys the controls
 * that depend on it. RunSongSettingsDialog settles the style names before it runs the dialog
 * modally.
 */
#include "accompaniment/ui/song_settings_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "accompaniment/generator_options.h"
#include "accompaniment/generator_pickers.h"
#include "core/flash_messages.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "song/generation_settings.h"

namespace vx {

namespace {

using O = TGeneratorOption;

// What each numbered check box edits: a switch of the song's block, or a
// program option.
struct TBox {
  // Serves as the index into the CheckBox array and sets the row's height on the form, so it must
  // be unique and stay within 1 to 9.
  int Number;
  const char* Caption;
  int Msg;
  int Hint;
  int SongSwitch;  // -1: a program option
  // Read only when SongSwitch is negative; the rows for song switches put O::Count here as a
  // filler.
  O Option;
};
const TBox kBoxes[] = {
    {1, "Song has even feel", 3329, 4296, -1, O::StraightFeel},
    {2, "Styles can change patches for this song", 3330, 4297, SongGen::StylesChangePatchesForSong, O::Count},
    {3, "Silent Count-in", 4104, 4298, SongGen::SilentCountIn, O::Count},
    {4, "Force THIS SONG to Simple Arrangement (not including Drums)    ", 5966, 5970,
     SongGen::SimpleArrangementForSong, O::Count},
    {5, "Force ALL SONGS to Simple Arrangement (not including Drums)    ", 5967, 5971, -1,
     O::SimpleArrangementAllSongs},
    {6, "Force THIS SONG to Simple Drums Track (no fills)    ", 5968, 5972, SongGen::SimpleDrumsForSong, O::Count},
    {7, "Force ALL SONGS to Simple Drums Track (no fills)    ", 5969, 5973, -1, O::SimpleDrumsAllSongs},
    {8, "Ignore Slash Root of Slash Chords (eg C/E), except Bass Track", 6186, 38575, SongGen::IgnoreSlashRoots,
     O::Count},
    {9, "Avoid transpositions in Vivoparts", 6187, 38576, SongGen::AvoidVivopartTranspositions, O::Count},
};

bool Translated() { return ActiveLanguageCode != 0; }

// English uses the caption written in the code; the catalogue is asked only when another language
// is active.
QString Caption(int msg, const char* english) {
  return Translated() ? QString::fromStdString(PS(msg)) : QString::fromUtf8(english);
}

// The position is relative to the parent, which also owns the widget. VivobeatsCheckbox at 8, 14
// in a group box at 8, 40 therefore appears at 16, 54 on the form.
template <typename T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  T* c = new T(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setGeometry(x, y, w, h);
  return c;
}

// The test is for 0 or more, not for true, so a switch numbered 0 would still count as a song
// switch.
bool BoxValue(const TBox& b) {
  return b.SongSwitch >= 0 ? SongGenerationSettings.Switch(b.SongSwitch) : GenOptNumber(b.Option) != 0;
}

void StoreBox(const TBox& b, bool on) {
  if (b.SongSwitch >= 0) SongGenerationSettings.SetSwitch(b.SongSwitch, on);
  else SetGenOptNumber(b.Option, on ? 1 : 0);
}

}  // namespace

THNCustomDialog::THNCustomDialog(QWidget* owner) : TVXForm(owner) {
  setObjectName("HNCustomDialog");
  setFixedSize(608, 474);
  setWindowTitle(Translated() ? QString::fromStdString(PS(3957))
                              : QStringLiteral("Song Settings  (settings apply to this song only) "));
  VivopartsCheckBox = Make<QCheckBox>(this, "VivopartsCheckBox", 16, 12, 400, 22);
  VivopartsCheckBox->setText(Caption(3325, "Allow Vivoparts For This Song"));
  VivopartsCheckBox->setToolTip(QString::fromStdString(PSHint(4292)));
  GroupBox1 = Make<QGroupBox>(this, "GroupBox1", 8, 40, 592, 96);
  VivobeatsCheckbox = Make<QCheckBox>(GroupBox1, "VivobeatsCheckbox", 8, 14, 400, 22);
  VivobeatsCheckbox->setText(Caption(3326, "Allow Vivobeats For This Song"));
  VivobeatsCheckbox->setToolTip(QString::fromStdString(PSHint(4293)));
  SpecificVBCheckBox = Make<QCheckBox>(GroupBox1, "SpecificVBCheckBox", 24, 40, 180, 22);
  SpecificVBCheckBox->setText(Caption(3327, "&Specific Vivobeats"));
  SpecificVBCheckBox->setToolTip(QString::fromStdString(PSHint(4294)));
  VBChooseButton = Make<QPushButton>(GroupBox1, "VBChooseButton", 24, 66, 110, 24);
  VBChooseButton->setText(Caption(3328, "VB Choose..."));
  VBChooseButton->setToolTip(QString::fromStdString(PSHint(4295)));
  SpecificVBLabel = Make<QLabel>(GroupBox1, "SpecificVBLabel", 144, 66, 440, 24);
  for (const TBox& b : kBoxes) {
    const std::string name = "CheckBox" + std::to_string(b.Number);
    // Rows are 30 apart: box 1 lies at y 140 and box 9 at 140 + 30 * 8 = 380, which leaves the
    // buttons at 438 free.
    QCheckBox* c = Make<QCheckBox>(this, name.c_str(), 16, 140 + 30 * (b.Number - 1), 580, 22);
    c->setText(Caption(b.Msg, b.Caption));
    // Boxes 4 to 9 have hint numbers in these ranges and read them with PS; boxes 1 to 3 go
    // through PSHint.
    c->setToolTip(QString::fromStdString((b.Hint >= 5970 && b.Hint <= 5973) || b.Hint > 38000 ? PS(b.Hint)
                                                                                             : PSHint(b.Hint)));
    CheckBox[b.Number] = c;
  }
  Button1 = Make<QPushButton>(this, "Button1", 300, 438, 90, 28);
  Button1->setText(QStringLiteral("OK"));
  Button1->setProperty("tag", 1);
  Button1->setDefault(true);
  Button9 = Make<QPushButton>(this, "Button9", 400, 438, 90, 28);
  Button9->setText(QStringLiteral("Cancel"));
  Button9->setProperty("tag", 2);
  HelpButton = Make<QPushButton>(this, "HelpButton", 500, 438, 90, 28);
  HelpButton->setText(QStringLiteral("Help"));
  HelpButton->setProperty("tag", 3);
  setProperty("helpContext", 49401);
  if (Translated()) TranslateOKCancelHelp(this);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button9, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  // The clicked signal comes from the user's action and not from setChecked, so loading the values
  // below does not run the handler or store anything.
  connect(VivobeatsCheckbox, &QCheckBox::clicked, this, [this] { VivobeatsCheckboxClick(); });
  connect(VBChooseButton, &QPushButton::clicked, this, [this] { VBChooseButtonClick(); });

  // The values.
  VivopartsCheckBox->setChecked(SongGenerationSettings.Switch(SongGen::AllowVivopartsForSong));
  VivobeatsCheckbox->setChecked(SongGenerationSettings.Switch(SongGen::AllowVivobeatsForSong));
  SpecificVBCheckBox->setChecked(SongGenerationSettings.Switch(SongGen::SpecificVivobeats));
  for (const TBox& b : kBoxes) CheckBox[b.Number]->setChecked(BoxValue(b));
  SpecificVBLabel->setText(QString::fromStdString(GenOptText(O::SpecificVivobeatsStyle)));
  // Done by hand because loading the box does not run its click handler; without it the three
  // controls would stay enabled for a song that has Vivobeats off.
  EnableSpecific(SongGenerationSettings.Switch(SongGen::AllowVivobeatsForSong));
  SpecificVBCheckBox->setFocus();
}

void THNCustomDialog::EnableSpecific(bool on) {
  SpecificVBLabel->setEnabled(on);
  SpecificVBCheckBox->setEnabled(on);
  VBChooseButton->setEnabled(on);
}

// The switch is stored at once: it keeps its new value also after Cancel.
void THNCustomDialog::VivobeatsCheckboxClick() {
  const bool on = VivobeatsCheckbox->isChecked();
  SongGenerationSettings.SetSwitch(SongGen::AllowVivobeatsForSong, on);
  EnableSpecific(on);
}

void THNCustomDialog::VBChooseButtonClick() {
  const std::string style = RunAudioDrumPicker();
  // The label carries the choice from here on: done reads the style back from its text.
  SpecificVBLabel->setText(QString::fromStdString(style));
  activateWindow();
  // With Vivobeats allowed, a picked style ticks the box and an empty answer unticks it. Otherwise
  // the tick is left alone and the controls are greyed again.
  if (SongGenerationSettings.Switch(SongGen::AllowVivobeatsForSong)) SpecificVBCheckBox->setChecked(!style.empty());
  else EnableSpecific(false);
}

void THNCustomDialog::done(int result) {
  // A rejected dialog skips all of this, so the boxes and the style label are dropped.
  if (result == QDialog::Accepted) {
    SongGenerationSettings.SetSwitch(SongGen::AllowVivopartsForSong, VivopartsCheckBox->isChecked());
    SongGenerationSettings.SetSwitch(SongGen::AllowVivobeatsForSong, VivobeatsCheckbox->isChecked());
    SongGenerationSettings.SetSwitch(SongGen::SpecificVivobeats, SpecificVBCheckBox->isChecked());
    for (const TBox& b : kBoxes) StoreBox(b, CheckBox[b.Number]->isChecked());
    SetGenOptText(O::SpecificVivobeatsStyle, SpecificVBLabel->text().toStdString());
    // The song now allows Vivobeats while the program-wide option is off. The user is told, but
    // neither setting is changed.
    if (SongGenerationSettings.Switch(SongGen::AllowVivobeatsForSong) && GenOptNumber(O::AllowVivobeats) == 0)
      ShowFlashMessage(5000, PS(3347));
  }
  // Comes last, so the settings are stored before the base class ends the dialog.
  TVXForm::done(result);
}

void RunSongSettingsDialog() {
  THNCustomDialog dialog;
  dialog.TheVBStyle = GetAudioDrumStyleName("", true, true);
  // An empty answer is replaced by a catalogue text, so TheVBStyle has something to show and to
  // store below.
  if (dialog.TheVBStyle.empty()) dialog.TheVBStyle = PS(1007);
  // Fills the option only when it is empty, so a style name kept earlier survives. The name is cut
  // to 255 bytes.
  if (GenOptText(O::LastVivobeatsStyleName).empty())
    SetGenOptText(O::LastVivobeatsStyleName, dialog.TheVBStyle.substr(0, 255));
  RunModal(&dialog);
}

}  // namespace vx
