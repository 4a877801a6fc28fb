/*
 * Shows the piano keyboard's display settings in a modal dialog and applies them on OK.
 * RunPianoSettingsDialog settles the height limit and a default height, then the constructor fills
 * the controls from Ini and MainOptions and remembers mode, height and octaves. On OK, done lets
 * ReadValues check and store the numbers, stores the rest, tells the open big piano what differs
 * from the remembered values and saves the settings. Ini and MainOptions are shared with the rest
 * of the program, so a value counts as soon as it is stored, not only when the dialog closes.
 */
#include "views/performance/ui/piano_settings_dialog.h"

#include <QLabel>

#include "core/message_catalogue.h"
#include "core/ui/controls/value_edit_dialog.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/select_all_on_enter.h"
#include "platform/beep.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "views/performance/ui/big_sizeable_piano.h"

namespace vx {

// Main window height that limits the piano's height; 0 means not measured yet.
// RunPianoSettingsDialog fills it once, so later resizing of the main window doesn't move the
// limit.
int PianoStartupHeight = 0;

// A third of the measured height, rounded down: 1000 gives 333. Before any measurement the limit
// is 200.
int MaxPianoHeight() { return PianoStartupHeight > 0 ? PianoStartupHeight / 3 : 200; }

namespace {

constexpr int kHelpContext = 49245;

QLabel* Label(QWidget* parent, const QString& text, QRect r) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(r);
  return l;
}

// Builds a number box owned by its parent. It accepts any text while typing; the range is checked
// in ReadValues.
QLineEdit* Memo(QWidget* parent, const char* name, QRect r) {
  auto* m = new QLineEdit(parent);
  m->setObjectName(name);
  m->setGeometry(r);
  m->setAlignment(Qt::AlignRight);
  SelectAllOnEnter(m);
  return m;
}

// A control's hint, wrapped as hints are.
QString PianoHint(int id) { return QString::fromStdString(PSHint(id)); }

}  // namespace

TPIANOSETTINGS::TPIANOSETTINGS(QWidget* owner) : TVXForm(owner) {
  setObjectName("PIANOSETTINGS");
  setWindowTitle(LanguageCaption(239, "Piano Settings"));
  setProperty("helpContext", kHelpContext);
  // The controls stand at fixed coordinates and would not follow a resize.
  setFixedSize(330, 300);
  Label(this, LanguageCaption(240, "Display Mode"), QRect(12, 8, 200, 18));
  CurrentTrack = new QRadioButton(LanguageCaption(241, "&Current Track"), this);
  CurrentTrack->setToolTip(PianoHint(4750));
  CurrentTrack->setObjectName("CurrentTrack");
  CurrentTrack->setGeometry(24, 28, 290, 20);
  RadioButtonID102 = new QRadioButton(LanguageCaption(242, "&All notes except for drum channel"), this);
  RadioButtonID102->setToolTip(PianoHint(4751));
  RadioButtonID102->setObjectName("RadioButtonID102");
  RadioButtonID102->setGeometry(24, 50, 290, 20);
  MemoID103 = Memo(this, "MemoID103", QRect(200, 80, 60, 22));
  QLabel* drumLabel = Label(this, LanguageCaption(243, "&Drum Channel:"), QRect(12, 82, 150, 20));
  // The shortcut letter marked by & in a label works only with a buddy, which then receives the
  // focus.
  drumLabel->setBuddy(MemoID103);
  // The casts give both entries one type, without which the braced list would not compile. Label
  // and box thus share one hint.
  for (QWidget* w : {static_cast<QWidget*>(drumLabel), static_cast<QWidget*>(MemoID103)}) w->setToolTip(PianoHint(4757));
  BigPianoCheckBox = new QCheckBox(LanguageCaption(2145, "Big Si&zeable Piano"), this);
  BigPianoCheckBox->setToolTip(PianoHint(4752));
  BigPianoCheckBox->setObjectName("BigPianoCheckBox");
  BigPianoCheckBox->setGeometry(12, 110, 290, 20);
  HeightMemo = Memo(this, "HeightMemo", QRect(200, 136, 60, 22));
  QLabel* heightLabel = Label(this, LanguageCaption(2146, "Big Piano &Height:"), QRect(12, 138, 180, 20));
  heightLabel->setBuddy(HeightMemo);
  for (QWidget* w : {static_cast<QWidget*>(heightLabel), static_cast<QWidget*>(HeightMemo)}) w->setToolTip(PianoHint(4753));
  OctavesMemo = Memo(this, "OctavesMemo", QRect(200, 164, 60, 22));
  QLabel* octavesLabel = Label(this, LanguageCaption(2147, "Big Piano &Octaves:"), QRect(12, 166, 180, 20));
  octavesLabel->setBuddy(OctavesMemo);
  for (QWidget* w : {static_cast<QWidget*>(octavesLabel), static_cast<QWidget*>(OctavesMemo)}) w->setToolTip(PianoHint(4754));
  ShowCombo = new QComboBox(this);
  ShowCombo->setObjectName("ShowCombo");
  ShowCombo->setGeometry(12, 196, 200, 24);
  ShowCombo->setToolTip(PianoHint(4755));
  CheckBox1 = new QCheckBox(LanguageCaption(3959, "Big Piano Varies Colors by Track"), this);
  CheckBox1->setToolTip(PianoHint(4756));
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(12, 226, 300, 20);
  OK = new QPushButton(QStringLiteral("OK"), this);
  OK->setObjectName("OK");
  OK->setProperty("tag", 1);
  OK->setDefault(true);
  OK->setGeometry(60, 260, 76, 26);
  Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Cancel->setObjectName("Cancel");
  Cancel->setProperty("tag", 2);
  Cancel->setGeometry(144, 260, 76, 26);
  Help = new QPushButton(QStringLiteral("Help"), this);
  Help->setObjectName("Help");
  Help->setProperty("tag", 3);
  Help->setGeometry(228, 260, 76, 26);
  // Both buttons leave through done, so OK can't get past the checks there.
  connect(OK, &QPushButton::clicked, this, [this] { done(Accepted); });
  connect(Cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
  connect(Help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  TranslateOKCancelHelp(this);

  // The values as they stand (a failed OK already stores some of them).
  oldMode_ = MainOptions.GetByte(PianoOpt::MiniPiano);
  oldHeight_ = MainOptions.GetInt32(PianoOpt::PianoHeight);
  oldOctaves_ = MainOptions.GetByte(PianoOpt::PianoOctaves);
  MemoID103->setText(QString::number(Ini.DrumChannel));
  (Ini.PianoDisplayMode == 0 ? CurrentTrack : RadioButtonID102)->setChecked(true);
  (Ini.PianoDisplayMode == 0 ? CurrentTrack : RadioButtonID102)->setFocus();
  // The stored flag has the opposite sense: 0 means the big piano, so the box is checked for 0,
  // and done turns it round again when storing.
  BigPianoCheckBox->setChecked(MainOptions.GetByte(PianoOpt::MiniPiano) == 0);
  HeightMemo->setText(QString::number(MainOptions.GetInt32(PianoOpt::PianoHeight)));
  OctavesMemo->setText(QString::number(MainOptions.GetByte(PianoOpt::PianoOctaves)));
  ShowCombo->addItems({LanguageCaption(3928, "Show No Text"), LanguageCaption(3929, "Show Track Number"),
                       LanguageCaption(3930, "Show MIDI Channel")});
  // The list has entries 0 to 2; a larger stored value, say 7, selects the last one instead of
  // none.
  ShowCombo->setCurrentIndex(std::min<int>(MainOptions.GetByte(PianoOpt::PianoKeyText), 2));
  CheckBox1->setChecked(MainOptions.GetBool(PianoOpt::PianoColorsByTrack));
}

// Each value read is stored at once; a bad one stops there with its box.
bool TPIANOSETTINGS::ReadValues() {
  // The two radio buttons exclude each other, so whatever isn't CurrentTrack is stored as 1.
  Ini.PianoDisplayMode = CurrentTrack->isChecked() ? 0 : 1;
  int v = 0;
  // v is reused for each box, so it must be stored before the next read. The limit of 16 also
  // makes the cast to a byte lossless.
  if (!ReadValueEdit(this, MemoID103, 0, 16, v)) return false;
  Ini.DrumChannel = static_cast<uint8_t>(v);
  // With a measured main window height of 900 this accepts 25 to 300.
  if (!ReadValueEdit(this, HeightMemo, 25, MaxPianoHeight(), v)) return false;
  MainOptions.SetInt32(PianoOpt::PianoHeight, v);
  if (!ReadValueEdit(this, OctavesMemo, 5, 7, v)) return false;
  MainOptions.SetByte(PianoOpt::PianoOctaves, static_cast<uint8_t>(v));
  return true;
}

void TPIANOSETTINGS::done(int result) {
  if (result == Accepted) {
    // Returning without the base call keeps the dialog open for a correction. Cancel skips this
    // whole block and just closes.
    if (!ReadValues()) return;
    // Placed after the checks, so a refused number leaves the notes shown on the piano alone.
    ClearPianoNotes();
    MainOptions.SetByte(PianoOpt::PianoColorsByTrack, CheckBox1->isChecked() ? 1 : 0);
    MainOptions.SetByte(PianoOpt::MiniPiano, BigPianoCheckBox->isChecked() ? 0 : 1);
    // With nothing selected the index is -1, which would become 255 as a byte; the max stores 0
    // instead.
    MainOptions.SetByte(PianoOpt::PianoKeyText, static_cast<uint8_t>(std::max(ShowCombo->currentIndex(), 0)));
    // The keyboard takes a changed mode, height or octave count at once.
    const int mode = MainOptions.GetByte(PianoOpt::MiniPiano), height = MainOptions.GetInt32(PianoOpt::PianoHeight);
    const int octaves = MainOptions.GetByte(PianoOpt::PianoOctaves);
    // Without an open big piano the values are only stored. The comparison uses the values from
    // the dialog's start, so a height stored by an earlier refused OK still counts as changed.
    if (TBigSizeablePiano* big = TBigSizeablePiano::Current) {
      // A mode change sets the height again even if the number is the same. ModeChanged comes
      // last, when height and octaves are already in place.
      if (height != oldHeight_ || mode != oldMode_) big->SetHeight(height);
      if (octaves != oldOctaves_) big->SetOctaves(octaves);
      if (mode != oldMode_ && big->ModeChanged) big->ModeChanged();
    }
    // Saved last, once every value of the dialog has been stored.
    WriteIniSettings();
  }
  TVXForm::done(result);
}

void RunPianoSettingsDialog() {
  QWidget* main = MainFormWidget();
  // Without a main window the height stays 0, and the next run tries again.
  if (PianoStartupHeight == 0 && main) PianoStartupHeight = main->height();
  // A height never set takes the keyboard strip's own 40 pixels.
  if (MainOptions.GetInt32(PianoOpt::PianoHeight) == 0) MainOptions.SetInt32(PianoOpt::PianoHeight, 40);
  // Built after the default height is set, because the constructor shows the stored value and a 0
  // left in the box would fail the minimum of 25 on OK.
  TPIANOSETTINGS dlg(main);
  RunModal(&dlg);
}

}  // namespace vx
