/*
 * Builds the settings dialog of the big piano and carries values between its controls, the options
 * store and the open piano window. DisplaySettings copies the options to the controls, GetSettings
 * checks and stores them the other way, and ApplyToWindow passes the stored size to the window.
 * The options are the shared state: a handler that changes them calls DisplaySettings or
 * ApplyToWindow afterwards, as neither side follows by itself. Update, the defaults and the
 * percent buttons take effect at once, before the dialog is closed.
 */
#include "views/performance/ui/big_piano_options_dialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "core/message_catalogue.h"
#include "core/ui/controls/value_edit_dialog.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "platform/beep.h"
#include "settings/main_options.h"
#include "views/performance/big_piano_keys.h"
#include "views/performance/ui/big_piano_window.h"

namespace vx {

namespace {

constexpr int kHelpContext = 50023;

int DeviceWidth(QWidget* w) {
  // A widget without a screen falls back to the primary one; 1024 stands in when there is none at
  // all.
  QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 1024;
}

// The parent owns the new box and deletes it with the dialog, as with the other helpers here.
QCheckBox* Check(QWidget* parent, const char* name, int tag, int id, const char* text, int hint, QRect r) {
  auto* c = new QCheckBox(DesignedText(id, text), parent);
  c->setObjectName(name);
  c->setProperty("tag", tag);
  CatalogueHint(c, hint, false);
  c->setGeometry(r);
  return c;
}

QComboBox* List(QWidget* parent, const char* name, int tag, int hint, QRect r) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setProperty("tag", tag);
  CatalogueHint(c, hint, false);
  c->setGeometry(r);
  return c;
}

// Labels such as LowestNote are not kept as members; DisplaySettings finds the ones it greys by
// the object name given here. A hint of 0 leaves the label without a catalogue hint.
QLabel* Label(QWidget* parent, const char* name, int tag, int id, const char* text, QRect r, int hint = 0) {
  auto* l = new QLabel(DesignedText(id, text), parent);
  if (hint) CatalogueHint(l, hint, false);
  l->setObjectName(name);
  l->setProperty("tag", tag);
  l->setGeometry(r);
  return l;
}

QPushButton* Button(QWidget* parent, const char* name, int tag, const QString& text, QRect r) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setProperty("tag", tag);
  b->setGeometry(r);
  return b;
}

QLineEdit* Memo(QWidget* parent, const char* name, int tag, QRect r) {
  auto* m = new QLineEdit(parent);
  m->setObjectName(name);
  m->setProperty("tag", tag);
  // Four characters are enough for the largest size GetSettings accepts, 5000.
  m->setMaxLength(4);
  m->setGeometry(r);
  return m;
}

}  // namespace

// Changes stored options; the controls and an open piano window need a refresh afterwards, as the
// SettoDefaults handler does.
void SetBigPianoDefaults() {
  SetBigPianoSizeDefaults();
  using namespace BigPianoOpt;
  MainOptions.SetByte(GuideNotesFor, 3);
  MainOptions.SetByte(BigPianoFoldNotes, 1);
  MainOptions.SetInt32(BigPianoLeft, 0);
  MainOptions.SetInt32(BigPianoTop, 0);
  MainOptions.SetByte(BigPianoLowestNote, 36);
  MainOptions.SetByte(BigPianoOctaves, 4);
  MainOptions.SetByte(AutoSetRange, 1);
  MainOptions.SetByte(SendNotesToNotation, 1);
  MainOptions.SetByte(ShowGuideNotes, 1);
  MainOptions.SetByte(BigPianoNoteNames, 1);
  MainOptions.SetByte(BigPianoNoteColors, 0);
  MainOptions.SetByte(AutoLowestNote, 36);
  MainOptions.SetByte(AutoOctaves, 4);
}

TBIGPIANOOPTIONSDIALOG::TBIGPIANOOPTIONSDIALOG(QWidget* owner) : TVXForm(owner) {
  setObjectName("BIGPIANOOPTIONSDIALOG");
  setWindowTitle(DesignedText(5783, "Big Piano Settings"));
  setProperty("helpContext", kHelpContext);
  setFixedSize(560, 420);
  Label(this, "KeyboardRange", 48, 5791, "Keyboard Range", QRect(10, 8, 260, 18), 5809);
  AutoSetKeyboardRange =
      Check(this, "AutoSetKeyboardRange", 235, 5792, "AutoSet Keyboard Range", 5810, QRect(20, 30, 250, 20));
  Label(this, "LowestNote", 44, 5784, "Lowest Note", QRect(20, 58, 110, 20));
  ComboBoxID46 = List(this, "ComboBoxID46", 46, 5811, QRect(130, 56, 140, 24));
  Label(this, "ofOctaves", 45, 5785, "# of Octaves", QRect(20, 88, 110, 20));
  ComboBoxID47 = List(this, "ComboBoxID47", 47, 5812, QRect(130, 86, 140, 24));
  Showoutofrangenotes =
      Check(this, "Showoutofrangenotes", 237, 5786, "Show out-of-range notes", 5813, QRect(20, 116, 250, 20));
  SendNotestoNotationWindow = Check(this, "SendNotestoNotationWindow", 115, 5787, "&Send Notes to Notation Window",
                                    5814, QRect(20, 140, 250, 20));
  Label(this, "NoteGuides", 49, 5793, "Note Guides", QRect(290, 8, 260, 18), 5816);
  ShowGuideNotesforScale =
      Check(this, "ShowGuideNotesforScale", 335, 5794, "Show Guide Notes for Scale", 5817, QRect(300, 30, 250, 20));
  Label(this, "ShowGuidesfor", 199, 5795, "Show Guides for", QRect(300, 58, 110, 20), 5824);
  ComboBoxID200 = List(this, "ComboBoxID200", 200, 5824, QRect(410, 56, 140, 24));
  Label(this, "NoteNames", 51, 5796, "Note Names", QRect(290, 92, 260, 18), 5818);
  Label(this, "NoteNameType", 189, 5797, "Note Name Type", QRect(300, 116, 110, 20), 5819);
  ComboBoxID201 = List(this, "ComboBoxID201", 201, 5819, QRect(410, 114, 140, 24));
  Label(this, "NoteColors", 179, 5798, "Note Colors", QRect(300, 146, 110, 20), 5820);
  ComboBoxID202 = List(this, "ComboBoxID202", 202, 5820, QRect(410, 144, 140, 24));
  CheckBoxID954 =
      Check(this, "CheckBoxID954", 954, 5799, "Show Out-of-Scale notes in Yellow", 5821, QRect(300, 176, 250, 20));
  Label(this, "Size", 50, 5788, "Size", QRect(10, 210, 260, 18), 5815);
  // The dialog is not placed yet, so the owner's screen is measured. A screen 1920 wide gives a
  // default width of 1915 and a height of 1915 / 5 = 383.
  const int w = DeviceWidth(owner) - 5;
  Heightdef80 = Label(this, "Heightdef80", 205, 0, "Height (default=80)", QRect(20, 234, 170, 20));
  Heightdef80->setText(DesignedText(5802, "'Height def=") + QString::number(std::lround(w / 5.0)));
  MemoID226 = Memo(this, "MemoID226", 226, QRect(200, 232, 60, 22));
  MemoID226->setToolTip(QString::fromStdString(PS(5825)));
  Label1 = Label(this, "Label1", 206, 0, "Width (default=768)", QRect(20, 262, 170, 20));
  Label1->setText(DesignedText(5846, "Width def=") + QString::number(w));
  MemoID227 = Memo(this, "MemoID227", 227, QRect(200, 260, 60, 22));
  auto* note = Label(this, "LabelID203", 203, 5790,
                     "Note: To visually size the Big Piano, drag the bottom of the piano window.", QRect(20, 290, 520, 20));
  note->setWordWrap(true);
  ButtonID209 = Button(this, "ButtonID209", 209, "40%", QRect(280, 232, 60, 24));
  ButtonID210 = Button(this, "ButtonID210", 210, "50%", QRect(345, 232, 60, 24));
  ButtonID211 = Button(this, "ButtonID211", 211, "75%", QRect(410, 232, 60, 24));
  ButtonID212 = Button(this, "ButtonID212", 212, "100%", QRect(475, 232, 60, 24));
  for (QPushButton* b : {ButtonID209, ButtonID210, ButtonID211, ButtonID212})
    b->setToolTip(QString::fromStdString(PS(5826)));
  SettoDefaults = Button(this, "SettoDefaults", 1209, DesignedText(5800, "Set to Defaults"), QRect(20, 330, 130, 26));
  SettoDefaults->setToolTip(QString::fromStdString(PS(5822)));
  Update = Button(this, "Update", 213, DesignedText(5801, "Update"), QRect(160, 330, 90, 26));
  Update->setToolTip(QString::fromStdString(PS(5823)));
  OK = Button(this, "OK", 1, "OK", QRect(280, 380, 80, 26));
  OK->setDefault(true);
  Cancel = Button(this, "Cancel", 2, "Cancel", QRect(370, 380, 80, 26));
  Help = Button(this, "Help", 3, "Help", QRect(460, 380, 80, 26));
  TranslateOKCancelHelp(this);

  // Entry i stands for note i * 12, and GetSettings relies on that: entry 5 is note 60, middle C.
  for (int i = 0; i < 10; ++i)
    ComboBoxID46->addItem("C " + QString::number(i) + (i == 5 ? DesignedText(5803, "middle C") : QString()));
  // Entry 0 means one octave, hence the + 1 and - 1 where the index is stored and shown.
  for (int i = 1; i <= 10; ++i) ComboBoxID47->addItem(QString::number(i));
  // The position in these three lists is what the options store, so an entry moved or put in
  // between would change the meaning of saved settings.
  static const char* const kGuides[] = {"None", "Root Only", "Chord Tones", "Scale Tone"};
  static const char* const kNames[] = {"None", "Absolute", "Rel. to key"};
  static const char* const kColours[] = {"None", "Absolute", "Rel. to Key", "Rel. to Chord"};
  // The catalogue numbers run on without a gap: 5772 to 5775, 5776 to 5778 and 5779 to 5782, so a
  // longer list would run into the next one's texts.
  for (int i = 0; i < 4; ++i) ComboBoxID200->addItem(DesignedText(5772 + i, kGuides[i]));
  for (int i = 0; i < 3; ++i) ComboBoxID201->addItem(DesignedText(5776 + i, kNames[i]));
  for (int i = 0; i < 4; ++i) ComboBoxID202->addItem(DesignedText(5779 + i, kColours[i]));

  connect(OK, &QPushButton::clicked, this, [this] {
    if (GetSettings()) done(Accepted);
  });
  connect(Cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
  connect(Help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  connect(Update, &QPushButton::clicked, this, [this] {
    if (GetSettings()) ApplyToWindow();
  });
  connect(SettoDefaults, &QPushButton::clicked, this, [this] {
    // GetSettings is left out here: a bad size in an edit must not stop the reset, and the
    // controls are overwritten anyway.
    SetBigPianoDefaults();
    DisplaySettings();
    ApplyToWindow();
  });
  connect(ButtonID209, &QPushButton::clicked, this, [this] { PercentX(40); });
  connect(ButtonID210, &QPushButton::clicked, this, [this] { PercentX(50); });
  connect(ButtonID211, &QPushButton::clicked, this, [this] { PercentX(75); });
  connect(ButtonID212, &QPushButton::clicked, this, [this] { PercentX(100); });
  // The enabled states follow these two boxes.
  connect(AutoSetKeyboardRange, &QCheckBox::clicked, this, [this] {
    // The click has to be stored before DisplaySettings, which sets the boxes from the options and
    // would undo it.
    if (GetSettings()) DisplaySettings();
  });
  connect(ShowGuideNotesforScale, &QCheckBox::clicked, this, [this] {
    if (GetSettings()) DisplaySettings();
  });
  // Last in the constructor, since it uses the filled lists and looks up labels by name.
  DisplaySettings();
}

void TBIGPIANOOPTIONSDIALOG::DisplaySettings() {
  using namespace BigPianoOpt;
  const bool automatic = MainOptions.GetBool(AutoSetRange);
  // setChecked does not emit clicked, so filling the boxes does not call the handlers that lead
  // back here.
  AutoSetKeyboardRange->setChecked(automatic);
  // A stored byte can exceed the list: 255 / 12 = 21 is brought down to 9.
  ComboBoxID46->setCurrentIndex(std::clamp(MainOptions.GetByte(BigPianoLowestNote) / 12, 0, 9));
  ComboBoxID47->setCurrentIndex(std::clamp(MainOptions.GetByte(BigPianoOctaves) - 1, 0, 9));
  Showoutofrangenotes->setChecked(MainOptions.GetBool(BigPianoFoldNotes));
  SendNotestoNotationWindow->setChecked(MainOptions.GetBool(SendNotesToNotation));
  ShowGuideNotesforScale->setChecked(MainOptions.GetBool(ShowGuideNotes));
  ComboBoxID200->setCurrentIndex(std::min<int>(MainOptions.GetByte(GuideNotesFor), 3));
  ComboBoxID201->setCurrentIndex(std::min<int>(MainOptions.GetByte(BigPianoNoteNames), 2));
  ComboBoxID202->setCurrentIndex(std::min<int>(MainOptions.GetByte(BigPianoNoteColors), 3));
  CheckBoxID954->setChecked(MainOptions.GetBool(ShowOutOfScaleNotes));
  MemoID226->setText(QString::number(MainOptions.GetInt32(BigPianoHeightOpt)));
  MemoID227->setText(QString::number(MainOptions.GetInt32(BigPianoWidth)));
  // With the automatic range on, the manual range controls and their labels are greyed. A label
  // name that does not match the constructor's is passed over by the null test.
  for (QWidget* w : {static_cast<QWidget*>(ComboBoxID46), static_cast<QWidget*>(ComboBoxID47),
                     static_cast<QWidget*>(Showoutofrangenotes), findChild<QWidget*>("LowestNote"),
                     findChild<QWidget*>("ofOctaves")})
    if (w) w->setEnabled(!automatic);
  ComboBoxID200->setEnabled(MainOptions.GetBool(ShowGuideNotes));
  if (QWidget* l = findChild<QWidget*>("ShowGuidesfor")) l->setEnabled(MainOptions.GetBool(ShowGuideNotes));
}

// Callers go on only after true; on false the controls keep what was typed, as nothing refreshes
// them.
bool TBIGPIANOOPTIONSDIALOG::GetSettings() {
  using namespace BigPianoOpt;
  // The boxes and lists are stored first; a size that fails its check keeps
  // its old value (and the dialog open on it), the rest stays stored.
  MainOptions.SetBool(AutoSetRange, AutoSetKeyboardRange->isChecked());
  MainOptions.SetBool(BigPianoFoldNotes, Showoutofrangenotes->isChecked());
  MainOptions.SetBool(SendNotesToNotation, SendNotestoNotationWindow->isChecked());
  MainOptions.SetBool(ShowGuideNotes, ShowGuideNotesforScale->isChecked());
  // An empty selection is -1, which would be stored as 255 in a byte; it counts as entry 0.
  MainOptions.SetByte(GuideNotesFor, static_cast<uint8_t>(std::max(ComboBoxID200->currentIndex(), 0)));
  MainOptions.SetByte(BigPianoNoteNames, static_cast<uint8_t>(std::max(ComboBoxID201->currentIndex(), 0)));
  MainOptions.SetByte(BigPianoNoteColors, static_cast<uint8_t>(std::max(ComboBoxID202->currentIndex(), 0)));
  MainOptions.SetBool(ShowOutOfScaleNotes, CheckBoxID954->isChecked());
  const int lowest = std::max(ComboBoxID46->currentIndex(), 0) * 12;
  MainOptions.SetByte(BigPianoLowestNote, static_cast<uint8_t>(lowest));
  // The octave limit depends on the lowest note, so k is found after it. If k were 4, a choice of
  // 6 would be stored as 4.
  const int k = MaxOctavesFrom(lowest);
  MainOptions.SetByte(BigPianoOctaves, static_cast<uint8_t>(std::clamp(ComboBoxID47->currentIndex() + 1, 1, k)));
  MainOptions.SetByte(AutoOctaves, static_cast<uint8_t>(std::clamp<int>(MainOptions.GetByte(AutoOctaves), 1, k)));
  int height = 0, width = 0;
  const bool heightOk = ReadValueEdit(this, MemoID226, 80, 5000, height);
  if (heightOk) MainOptions.SetInt32(BigPianoHeightOpt, height);
  // Only the first failing size is reported and focused.
  const bool widthOk = heightOk ? ReadValueEdit(this, MemoID227, 86, 5000, width)
                                : CheckValueText(MemoID227->text(), 86, 5000, width) == TValueTextCheck::Ok;
  // A good width is kept even when the height failed: height 70 with width 900 stores 900, leaves
  // the old height and returns false.
  if (widthOk) MainOptions.SetInt32(BigPianoWidth, width);
  return heightOk && widthOk;
}

void TBIGPIANOOPTIONSDIALOG::ApplyToWindow() {
  TBigPianoWindow* w = TBigPianoWindow::Instance;
  // There may be no piano window; the options are stored all the same.
  if (!w) return;
  // The window is made 20 pixels higher than the stored height: 383 gives 403.
  w->resize(MainOptions.GetInt32(BigPianoOpt::BigPianoWidth), MainOptions.GetInt32(BigPianoOpt::BigPianoHeightOpt) + 20);
  w->ReconfigureBigPianoWindows();
}

void TBIGPIANOOPTIONSDIALOG::PercentX(int percent) {
  // The other controls are stored first, because DisplaySettings below refills them from the
  // options and unsaved choices would be lost.
  if (!GetSettings()) return;
  int32_t width = 0, height = 0;
  BigPianoPresetSize(DeviceWidth(this), percent, width, height);
  MainOptions.SetInt32(BigPianoOpt::BigPianoWidth, width);
  MainOptions.SetInt32(BigPianoOpt::BigPianoHeightOpt, height);
  // Shows the new sizes in the edits; without it the next GetSettings would store the old text
  // again.
  DisplaySettings();
  ApplyToWindow();
}

int RunBigPianoOptionsDialog(QWidget* owner) {
  // The dialog lives on the stack, so the choices pass through the options and not through the
  // dialog.
  TBIGPIANOOPTIONSDIALOG dlg(owner ? owner : MainFormWidget());
  const int result = RunModal(&dlg);
  if (result == QDialog::Accepted) {
    // Looked up after the dialog has closed, so no pointer from before the modal loop is relied
    // on.
    if (TBigPianoWindow* w = TBigPianoWindow::Instance) {
      w->resize(MainOptions.GetInt32(BigPianoOpt::BigPianoWidth),
                MainOptions.GetInt32(BigPianoOpt::BigPianoHeightOpt) + 20);
      w->ReconfigureBigPianoWindows();
    }
  }
  return result;
}

}  // namespace vx
