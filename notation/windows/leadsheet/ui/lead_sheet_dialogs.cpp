/*
 * Builds and runs three modal dialogs of the lead sheet: one for its memo, one for its track,
 * notation and page options, and one for margins, opened from the options. Each constructor fills
 * its controls from shared records such as MainOptions and PrintSet, and the overridden done()
 * writes values back before the base class closes the dialog. The memo is stored however its
 * dialog ends; the other two read their fields on OK and stay open when a value is refused. The
 * options form shows one track at a time, so the controls of the current track must be stored
 * before another track takes their place.
 */
#include "notation/windows/leadsheet/ui/lead_sheet_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log_font.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "core/ui/message_boxes.h"
#include "notation/windows/ui/print_options_dialog.h"
#include "core/window_handles.h"
#include "song/shared_globals.h"
#include "core/text_helpers.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/staff_object.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "platform/messages.h"
#include "notation/windows/ui/notation_print.h"
#include "settings/main_options.h"
#include "song/lead_sheet_options.h"

namespace vx {

namespace {

QString Caption(int id) { return QString::fromStdString(PS(id)); }

// Qt makes push buttons in a dialog auto-default, so that Enter presses the one with the focus.
// With that off, Enter goes to the button the caller marks with setDefault, which is OK in these
// dialogs.
QPushButton* Button(QWidget* owner, const char* name, const QString& text) {
  auto* b = new QPushButton(text, owner);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

// An empty face name or a height of 0 leaves that part of the memo's present font as it is.
// strnlen keeps the read inside the field when the name fills it without a terminator. The height
// may have either sign and its size is taken as pixels, so -16 and 16 both give 16. Bold needs a
// weight of exactly 700.
void ApplyMemoFont(QPlainTextEdit* memo, const TLogFontRec& f, bool keepStyles) {
  QFont font = memo->font();
  const std::string face(f.lfFaceName, strnlen(f.lfFaceName, sizeof f.lfFaceName));
  if (!face.empty()) font.setFamily(QString::fromStdString(face));
  if (f.lfHeight != 0) font.setPixelSize(std::abs(f.lfHeight));
  // Styles are added, never taken away, while the dialog is open.
  font.setBold((keepStyles && font.bold()) || f.lfWeight == 700);
  font.setItalic((keepStyles && font.italic()) || f.lfItalic != 0);
  font.setUnderline((keepStyles && font.underline()) || f.lfUnderline != 0);
  font.setStrikeOut((keepStyles && font.strikeOut()) || f.lfStrikeOut != 0);
  memo->setFont(font);
}

}  // namespace

// ---------------------------------------------------------------- memo

TLeadSheetMemoDlg::TLeadSheetMemoDlg(QWidget* owner) : TVXForm(owner) {
  setObjectName("LeadSheetMemoDlg");
  setWindowTitle(Caption(3948));
  auto* outer = new QVBoxLayout(this);
  Button1 = Button(this, "Button1", Caption(3949));
  Button1->setToolTip(QString::fromStdString(PSHint(4542)));
  Label1 = new QLabel(Caption(3950), this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setToolTip(QString::fromStdString(PSHint(4544)));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setMinimumSize(633, 201);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // done() compares the typed text with the result of this same call to decide whether the memo
  // has changed.
  Memo1->setPlainText(QString::fromStdString(GetLeadSheetMemoForSave()));
  // With keepStyles false the styles come from the stored record alone, whatever the widget's
  // default font had.
  ApplyMemoFont(Memo1, MainOptions.GetLogFont(kLeadSheetMemoFontOffset), false);
  Label2 = new QLabel(Caption(3951), this);
  Label2->setObjectName("Label2");
  Label2->setAlignment(Qt::AlignCenter);
  auto* buttons = new QHBoxLayout;
  OK = Button(this, "OK", Caption(270));
  OK->setDefault(true);
  Cancel = Button(this, "Cancel", Caption(271));
  buttons->addStretch(1);
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  buttons->addWidget(MakeHelpButton(this, 49333));
  buttons->addStretch(1);
  outer->addWidget(Button1, 0, Qt::AlignHCenter);
  outer->addWidget(Label1);
  outer->addWidget(Memo1, 1);
  outer->addWidget(Label2);
  outer->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Narrower than the screen: the dialog takes the screen's width from its
  // left edge and the memo all of it but 50 pixels; the rest stays centred.
  adjustSize();
  // The width is compared after adjustSize, so it is the one the layout asks for. With 1920 pixels
  // available, the memo becomes 1870 wide and the dialog 1920, its top edge left where it was. A
  // dialog already as wide as the screen, or a system that reports no primary screen, keeps the
  // adjusted size.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    if (width() < area.width()) {
      Memo1->setFixedWidth(area.width() - 50);
      outer->setAlignment(Memo1, Qt::AlignLeft);
      resize(area.width(), height());
      move(area.left(), y());
    }
  }
}

void TLeadSheetMemoDlg::Button1Click() {
  // The font dialog works on a local record, so cancelling it leaves both the stored font and the
  // memo untouched.
  TLogFontRec f = MainOptions.GetLogFont(kLeadSheetMemoFontOffset);
  // Gives the font dialog a face to start from when none has been stored; the copy stops one byte
  // short of the end of the field.
  if (f.lfFaceName[0] == 0) std::strncpy(f.lfFaceName, "Times New Roman", sizeof f.lfFaceName - 1);
  if (!ChooseFontDialog(f, false)) return;
  // In the Windows font record these two values stand for default pitch with no family and for the
  // default character set, so they replace whatever the font dialog returned there.
  f.lfPitchAndFamily = 0;
  f.lfCharSet = 1;
  MainOptions.SetLogFont(kLeadSheetMemoFontOffset, f);
  // The option record has just taken the choice exactly, while the open memo also keeps styles it
  // already had. Choosing a regular face over a bold one therefore shows as bold until the dialog
  // is opened again, when the constructor passes false.
  ApplyMemoFont(Memo1, f, true);
}

// Qt's accept() and reject() both end in done(), so storing here covers OK, Cancel and Escape with
// one piece of code.
void TLeadSheetMemoDlg::done(int r) {
  // However the dialog closes, what was typed becomes the memo (nothing
  // typed is lost); a changed memo marks the song modified.
  const std::string text = Memo1->toPlainText().toStdString();
  // Comparing first means that closing with equal text neither rewrites the memo nor sets the
  // modified flag.
  if (text != GetLeadSheetMemoForSave()) {
    SetLeadSheetMemo(text);
    Song.SongModified = true;
  }
  TVXForm::done(r);
}

void RunLeadSheetMemoDialog(QWidget* owner) {
  TLeadSheetMemoDlg dialog(owner);
  RunModal(&dialog);
}

// ---------------------------------------------------------------- options

const TLeadSheetPreset LeadSheetPresets[9] = {{1716, 0, 0},  {1717, 17, 10}, {1718, 25, 8}, {1719, 25, 6}, {1720, 33, 6},
                                              {1721, 33, 4}, {1722, 41, 4},  {1723, 41, 2}, {1724, 61, 2}};

// Size 33 counts as 100 percent, so 17 is about 51.5 percent and 61 about 184.8.
// LeadSheetFontSizeOfPercent is the way back.
double LeadSheetFontPercent(uint8_t size) { return size / 33.0 * 100.0; }

// With the default rounding mode, 50 percent is 16.5 and becomes 16, and 150 percent is 49.5 and
// becomes 50. The 50 to 300 percent that ValidateDialog asks for gives 16 to 99, which fits the
// byte.
uint8_t LeadSheetFontSizeOfPercent(double percent) {
  // Halves round to even, as the options record's reals do.
  return static_cast<uint8_t>(std::nearbyint(percent / 100.0 * 33.0));
}

namespace {

// Keeps the text inside the limits ValidateDialog passes for this field, so an out-of-range stored
// size still starts as an acceptable entry. Size 16 is about 48.5 percent and shows as 50, which
// converts back to 16; size 0 also shows as 50.
std::string FontPercentText(uint8_t size) {
  const double p = LeadSheetFontPercent(size);
  if (p < 50) return "50";
  if (p > 300) return "300";
  return RealToStr(p);
}

}  // namespace

TLeadSheetOptionsForm::TLeadSheetOptionsForm(QWidget* owner) : TVXForm(owner) {
  setObjectName("LeadSheetOptions");
  setWindowTitle(Caption(1715));
  // The cast gives null when the owner is not a lead sheet window. The form then starts with just
  // track 1 ticked, and later steps that update the window are skipped.
  sheet_ = qobject_cast<TLeadSheetWindow*>(owner);
  // Tracks count from 1 here, so the track number is the index and entry 0 is not filled.
  for (int32_t t = 1; t <= kSongTrackCount; ++t) BigTrackArray[t] = sheet_ ? sheet_->IsTrackSelected(t) : t == 1;
  // TheTrackNum indexes BigTrackArray and the per-track options, so it is held to a real track
  // number from the start.
  TheTrackNum = sheet_ ? std::clamp(sheet_->TrackNumber, 1, kSongTrackCount) : 1;
  auto hint = [](QWidget* w, int id) { w->setToolTip(QString::fromStdString(PSHint(id))); };
  // A tag of 0 means that no tag is set. The boxes are created as children of the form; those
  // later added to the track grid are moved by Qt under its group box.
  auto check = [&](const char* name, int tag, const QString& caption, int hintId, bool on) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(name);
    if (tag) SetTag(c, tag);
    hint(c, hintId);
    c->setChecked(on);
    return c;
  };

  // Track-specific settings.
  auto* trackBox = new QGroupBox(Caption(2400), this);
  trackBox->setObjectName("TrackGroupBox");
  hint(trackBox, 4565);
  auto* trackGrid = new QGridLayout(trackBox);
  TrackNumCombo = new QComboBox(trackBox);
  TrackNumCombo->setObjectName("TrackNumCombo");
  hint(TrackNumCombo, 4565);
  SelectedCheckBox = check("SelectedCheckBox", 0, Caption(2401), 4566, BigTrackArray[TheTrackNum]);
  IncludeTrebleClefStat = check("IncludeTrebleClefStat", 101, Caption(400), 4567, TrackIncludeTreble(TheTrackNum));
  IncludeBassClefStat = check("IncludeBassClefStat", 102, Caption(401), 4567, TrackIncludeBass(TheTrackNum));
  auto* tabLabel = new QLabel(Caption(2411), trackBox);
  tabLabel->setObjectName("TabLabel");
  TabComboBox = new QComboBox(trackBox);
  TabComboBox->setObjectName("TabComboBox");
  hint(TabComboBox, 4568);
  for (int id = 2351; id <= 2356; ++id) TabComboBox->addItem(Caption(id));
  // The list has six entries, 0 to 5, so a larger stored type shows as the last one instead of
  // leaving the combo without a choice.
  TabComboBox->setCurrentIndex(std::min<int>(TrackTablatureType(TheTrackNum), 5));
  trackGrid->addWidget(TrackNumCombo, 0, 0, 1, 2);
  trackGrid->addWidget(SelectedCheckBox, 1, 0);
  trackGrid->addWidget(IncludeTrebleClefStat, 1, 1);
  trackGrid->addWidget(IncludeBassClefStat, 2, 1);
  trackGrid->addWidget(tabLabel, 3, 0);
  trackGrid->addWidget(TabComboBox, 3, 1);

  // Notation settings shared with the Print Options.
  ClefSignStat = check("ClefSignStat", 103, Caption(402), 4569, PrintSet.ClefEveryLine != 0);
  KeySignatureStat = check("KeySignatureStat", 104, Caption(403), 4570, PrintSet.KeySigEveryLine != 0);
  FirstBarIsLeadIn = check("FirstBarIsLeadIn", 109, Caption(405), 4572, NotationVars.PrintFirstBarIsLeadIn);
  ChordSymbols = check("ChordSymbols", 119, Caption(484), 4575, PrintSet.PrintChordSymbols != 0);
  ChordsAboveEachTrackCheckbox = check("ChordsAboveEachTrackCheckbox", 0, Caption(1499), 4574,
                                       MainOptions.GetByte(MainOpt::ChordsAboveEachTrack) != 0);
  auto* grid = new QGridLayout;
  // The tag matters beyond the layout: ValidateDialog finds the fields 108, 117 and 118 by it, so
  // a tag changed here must change there too. The buddy link lets a shortcut in the label move the
  // focus to its edit.
  auto edit = [&](const char* name, int tag, int labelTag, int labelCaption, int hintId, const std::string& text, int row) {
    auto* label = new QLabel(Caption(labelCaption), this);
    if (labelTag) SetTag(label, labelTag);
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    e->setObjectName(name);
    if (tag) SetTag(e, tag);
    hint(e, hintId);
    label->setBuddy(e);
    grid->addWidget(label, row, 0);
    grid->addWidget(e, row, 1);
    return e;
  };
  EditID108 = edit("EditID108", 108, -3, 410, 4571, std::to_string(PrintSet.PrintBarsPerLine), 0);
  auto* resolutionLabel = new QLabel(Caption(425), this);
  resolutionLabel->setObjectName("Resolution");
  SetTag(resolutionLabel, -7);
  ComboBoxID150 = new QComboBox(this);
  ComboBoxID150->setObjectName("ComboBoxID150");
  SetTag(ComboBoxID150, 150);
  hint(ComboBoxID150, 4573);
  // Without meter data the beat is taken as a quarter. Only then, or with a denominator of 4, do
  // the first four entries get the captions 464 to 467; otherwise all sixteen are plain numbers.
  const bool quarterBeat = !Song.MeterVars || Song.MeterVars->Denominator == 4;
  for (int r = 1; r <= 16; ++r)
    ComboBoxID150->addItem(quarterBeat && r <= 4 ? Caption(463 + r) : QString::number(r));
  // Entry r - 1 stands for resolution r, so a stored 4 selects index 3, and ValidateDialog adds
  // the 1 back. The clamp keeps a stored 0 or 17 inside the list.
  ComboBoxID150->setCurrentIndex(std::clamp<int>(PrintSet.NotationResolution, 1, 16) - 1);
  resolutionLabel->setBuddy(ComboBoxID150);
  grid->addWidget(resolutionLabel, 1, 0);
  grid->addWidget(ComboBoxID150, 1, 1);
  EditID117 = edit("EditID117", 117, -5, 412, 4576, std::to_string(PrintBarNumberOffset), 2);
  EditID118 = edit("EditID118", 118, -6, 413, 4577, NoteNameWithOctave(ClefSplit), 3);
  BarNumCombo = new QComboBox(this);
  BarNumCombo->setObjectName("BarNumCombo");
  hint(BarNumCombo, 4578);
  for (int id = 2678; id <= 2681; ++id) BarNumCombo->addItem(Caption(id));
  // Entry 0 means no bar numbers, and entries 1 to 3 stand for modes 0 to 2. With numbers shown
  // and mode 1 stored, index 2 is selected.
  BarNumCombo->setCurrentIndex(PrintSet.ShowBarNumbers ? std::min<int>(MainOptions.GetByte(MainOpt::BarNumberMode), 2) + 1 : 0);
  grid->addWidget(BarNumCombo, 4, 0, 1, 2);
  ShowTitleCheckBox = check("ShowTitleCheckBox", 0, Caption(1712), 4579, MainOptions.GetByte(0) != 0);
  auto* checks = new QVBoxLayout;
  for (QCheckBox* c : {ClefSignStat, KeySignatureStat, FirstBarIsLeadIn, ChordSymbols, ChordsAboveEachTrackCheckbox,
                       ShowTitleCheckBox})
    checks->addWidget(c);

  // Page settings of the window.
  auto* pageBox = new QGroupBox(this);
  pageBox->setObjectName("PageSettingsGroupBox");
  auto* pageGrid = new QGridLayout(pageBox);
  SizeCombo = new QComboBox(pageBox);
  SizeCombo->setObjectName("SizeCombo");
  hint(SizeCombo, 4580);
  for (const TLeadSheetPreset& p : LeadSheetPresets) SizeCombo->addItem(Caption(p.Message));
  // Entry 0 carries no size of its own and stays selected when no preset fits. The search starts
  // at 1 and needs both values to agree: font size 25 with 6 staves selects entry 3, while 25 with
  // 7 staves stays at 0.
  SizeCombo->setCurrentIndex(0);
  for (int i = 1; i < 9; ++i)
    if (LeadSheetPresets[i].FontSize == NotationSet.LeadSheetFontSize &&
        LeadSheetPresets[i].Staves == MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage)) {
      SizeCombo->setCurrentIndex(i);
      break;
    }
  // Qt sends activated for a choice made by the user, not for setCurrentIndex, so picking the
  // matching preset above stores nothing.
  connect(SizeCombo, &QComboBox::activated, this, [this](int i) { SizeComboChange(i); });
  auto* stavesLabel = new QLabel(Caption(1713), pageBox);
  stavesLabel->setObjectName("StavesperpageLabel");
  // Uses the same 2 to 20 limits as ValidateDialog, so a stored 0 is shown as 2.
  EditID116 = new QLineEdit(
      QString::number(std::clamp<int>(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 2, 20)), pageBox);
  EditID116->setObjectName("EditID116");
  SetTag(EditID116, 116);
  hint(EditID116, 4581);
  auto* fontLabel = new QLabel(Caption(1714), pageBox);
  fontLabel->setObjectName("FontSizeLabel");
  FontSizeEdit = new QLineEdit(QString::fromStdString(FontPercentText(NotationSet.LeadSheetFontSize)), pageBox);
  FontSizeEdit->setObjectName("FontSizeEdit");
  hint(FontSizeEdit, 4582);
  stavesLabel->setBuddy(EditID116);
  fontLabel->setBuddy(FontSizeEdit);
  tabLabel->setBuddy(TabComboBox);
  pageGrid->addWidget(SizeCombo, 0, 0, 1, 2);
  pageGrid->addWidget(stavesLabel, 1, 0);
  pageGrid->addWidget(EditID116, 1, 1);
  pageGrid->addWidget(fontLabel, 2, 0);
  pageGrid->addWidget(FontSizeEdit, 2, 1);

  auto* buttons = new QHBoxLayout;
  Margins = Button(this, "Margins", Caption(406));
  SetTag(Margins, 110);
  hint(Margins, 4583);
  OK = Button(this, "OK", Caption(270));
  OK->setDefault(true);
  Cancel = Button(this, "Cancel", Caption(271));
  buttons->addWidget(Margins);
  buttons->addStretch(1);
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  buttons->addWidget(MakeHelpButton(this, 49333));
  // The margins dialog stores its values on its own OK, so cancelling the options afterwards does
  // not take them back.
  connect(Margins, &QPushButton::clicked, this, [this] {
    TLSMARGINS margins(this);
    RunModal(&margins);
  });
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // FillTrackNumCombo clears and refills this combo from inside the handler. Since activated
  // ignores changes made by code, that refill does not call the handler again.
  connect(TrackNumCombo, &QComboBox::activated, this, [this](int i) { TrackNumComboChange(i); });
  // clicked is sent for the user's action but not for setChecked, so ShowTrackControls can set the
  // box without running the handler.
  connect(SelectedCheckBox, &QCheckBox::clicked, this, [this] { SelectedCheckBoxClick(); });

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(trackBox);
  left->addLayout(checks);
  auto* right = new QVBoxLayout;
  right->addLayout(grid);
  right->addWidget(pageBox);
  columns->addLayout(left);
  columns->addLayout(right);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(columns);
  outer->addLayout(buttons);
  FillTrackNumCombo();
}

// The range runs from entry 1 to just past entry kSongTrackCount, leaving out the unused entry 0.
int32_t TLeadSheetOptionsForm::CountSelectedTracks() const {
  return static_cast<int32_t>(std::count(BigTrackArray + 1, BigTrackArray + kSongTrackCount + 1, true));
}

// The star in front of a ticked track is part of the item text, so the list is rebuilt whenever a
// tick or the current track changes. Clearing it loses the selection, which is put back from
// TheTrackNum; row 0 is track 1.
void TLeadSheetOptionsForm::FillTrackNumCombo() {
  TrackNumCombo->clear();
  for (int32_t t = 1; t <= kSongTrackCount; ++t)
    TrackNumCombo->addItem(QString::fromStdString((BigTrackArray[t] ? "* " : "  ") + PS(74) + " " + std::to_string(t) +
                                                  " - " + TrackNames[t]));
  TrackNumCombo->setCurrentIndex(TheTrackNum - 1);
}

// The two clef switches are indexed from track - 1, but the tablature type from the track number
// itself: track 3 uses offsets 2, 2 and 3. ValidateDialog follows the same scheme. A combo with no
// choice reports -1, which is stored as type 0.
void TLeadSheetOptionsForm::StoreTrackControls() {
  MainOptions.SetBool(MainOpt::TrackSwitches1 + TheTrackNum - 1, IncludeTrebleClefStat->isChecked());
  MainOptions.SetBool(MainOpt::TrackSwitches2 + TheTrackNum - 1, IncludeBassClefStat->isChecked());
  MainOptions.SetByte(MainOpt::TrackTabType + TheTrackNum, static_cast<uint8_t>(std::max(TabComboBox->currentIndex(), 0)));
  BigTrackArray[TheTrackNum] = SelectedCheckBox->isChecked();
}

// Counterpart of StoreTrackControls. Call it after TheTrackNum has changed, and after the old
// track is stored, because it overwrites the controls.
void TLeadSheetOptionsForm::ShowTrackControls() {
  IncludeTrebleClefStat->setChecked(TrackIncludeTreble(TheTrackNum));
  IncludeBassClefStat->setChecked(TrackIncludeBass(TheTrackNum));
  TabComboBox->setCurrentIndex(std::min<int>(TrackTablatureType(TheTrackNum), 5));
  SelectedCheckBox->setChecked(BigTrackArray[TheTrackNum]);
}

// The order matters: the controls are stored while TheTrackNum still names the track being left,
// that track is then put right, and only afterwards does the number change and the new track get
// loaded. Switching earlier would write the old track's settings into the new one.
void TLeadSheetOptionsForm::TrackNumComboChange(int index) {
  const int32_t next = std::clamp(index + 1, 1, kSongTrackCount);
  StoreTrackControls();
  // The track left behind keeps a combination the lead sheet can draw.
  const int32_t t = TheTrackNum;
  // Tablature needs both clefs, so both are switched on after a message. ValidateDialog tests the
  // same condition on OK but refuses to close instead of changing the switches.
  if (TrackTablatureType(t) != 0 && !(TrackIncludeTreble(t) && TrackIncludeBass(t))) {
    OKMessageBox(PS(2424) + " " + std::to_string(t) + " " + PS(2425));
    MainOptions.SetBool(MainOpt::TrackSwitches1 + t - 1, true);
    MainOptions.SetBool(MainOpt::TrackSwitches2 + t - 1, true);
  }
  // A track without either clef gets the treble one back, so at least one staff remains.
  if (!TrackIncludeTreble(t) && !TrackIncludeBass(t)) {
    ErrorMessageBox(PS(472) + " " + PS(2426) + " " + std::to_string(t));
    MainOptions.SetBool(MainOpt::TrackSwitches1 + t - 1, true);
  }
  TheTrackNum = next;
  FillTrackNumCombo();
  ShowTrackControls();
}

// An eighth tick brings a message but is not undone; ValidateDialog does the limiting. With tracks
// 1 to 8 ticked, track 8 is the one left out of the window.
void TLeadSheetOptionsForm::SelectedCheckBoxClick() {
  BigTrackArray[TheTrackNum] = SelectedCheckBox->isChecked();
  if (CountSelectedTracks() > 7) OKMessageBox(PS(2427) + " 7  " + PS(2428));
  FillTrackNumCombo();
}

void TLeadSheetOptionsForm::SizeComboChange(int index) {
  if (index < 1 || index > 8) return;
  // A preset is stored at once (Cancel keeps it).
  NotationSet.LeadSheetFontSize = LeadSheetPresets[index].FontSize;
  MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, LeadSheetPresets[index].Staves);
  // Both fields must follow the preset, since ValidateDialog reads them on OK and would otherwise
  // put the old numbers back. The font text needs no limiting here because the presets lie between
  // about 51.5 and 184.8 percent.
  EditID116->setText(QString::number(LeadSheetPresets[index].Staves));
  FontSizeEdit->setText(QString::fromStdString(RealToStr(LeadSheetFontPercent(NotationSet.LeadSheetFontSize))));
}

// Returns false to keep the dialog open. Each number is stored as soon as it is read, so when a
// later field is refused the earlier ones have already taken effect. The narrowing casts rely on
// the limits passed with each field, such as 1 to 8 bars or 2 to 20 staves.
bool TLeadSheetOptionsForm::ValidateDialog() {
  int32_t error = 0;
  const int32_t bars = GetIntByTag(this, 108, 1, 8, error, PrintSet.PrintBarsPerLine);
  if (error) return false;
  PrintSet.PrintBarsPerLine = static_cast<uint8_t>(bars);
  const int32_t staves = GetIntByTag(this, 116, 2, 20, error, MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage));
  if (error) return false;
  MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, static_cast<uint8_t>(staves));
  const int32_t barOffset = GetIntByTag(this, 117, -1000, 0, error, PrintBarNumberOffset);
  if (error) return false;
  PrintBarNumberOffset = barOffset;
  std::string noteText;
  const int32_t split = GetNoteByTag(this, 118, error, ClefSplit, noteText);
  if (error) return false;
  ClefSplit = static_cast<uint8_t>(split);
  const double percent = GetEditReal(FontSizeEdit, error, 50, 300, LeadSheetFontPercent(NotationSet.LeadSheetFontSize));
  if (error) return false;
  // The field holds a percentage but the setting is a size in 33rds, so 100 is stored as 33.
  NotationSet.LeadSheetFontSize = LeadSheetFontSizeOfPercent(percent);
  const int32_t t = TheTrackNum;
  // The current track is written before the two tests below, because they read the stored options
  // and not the controls. The other tracks were put right by TrackNumComboChange when they were
  // left.
  MainOptions.SetBool(MainOpt::TrackSwitches2 + t - 1, IncludeBassClefStat->isChecked());
  MainOptions.SetBool(MainOpt::TrackSwitches1 + t - 1, IncludeTrebleClefStat->isChecked());
  MainOptions.SetByte(MainOpt::TrackTabType + t, static_cast<uint8_t>(std::max(TabComboBox->currentIndex(), 0)));
  MainOptions.SetByte(0, ShowTitleCheckBox->isChecked() ? 1 : 0);
  if (TrackTablatureType(t) != 0 && !(TrackIncludeTreble(t) && TrackIncludeBass(t))) {
    // The joined message is cut to at most 299 bytes.
    ErrorMessageBox((PS(1433) + "\n\n" + PS(1434) + "\n\n" + PS(1435)).substr(0, 299));
    return false;
  }
  if (!TrackIncludeTreble(t) && !TrackIncludeBass(t)) {
    ErrorMessageBox(PS(472));
    return false;
  }
  PrintSet.ShowBarNumbers = BarNumCombo->currentIndex() != 0 ? 1 : 0;
  // With bar numbers off, the index would give -1, so the stored mode is left alone and comes back
  // when numbers are switched on again.
  if (PrintSet.ShowBarNumbers) MainOptions.SetByte(MainOpt::BarNumberMode, static_cast<uint8_t>(BarNumCombo->currentIndex() - 1));
  PrintSet.PrintChordSymbols = ChordSymbols->isChecked();
  MainOptions.SetByte(MainOpt::ChordsAboveEachTrack, ChordsAboveEachTrackCheckbox->isChecked() ? 1 : 0);
  PrintSet.ClefEveryLine = ClefSignStat->isChecked();
  PrintSet.KeySigEveryLine = KeySignatureStat->isChecked();
  NotationVars.PrintFirstBarIsLeadIn = FirstBarIsLeadIn->isChecked();
  PrintSet.NotationResolution = static_cast<uint8_t>(std::clamp(ComboBoxID150->currentIndex() + 1, 1, 16));
  // Reached only when every check has passed, and placed after the PrintSet fields have their new
  // values.
  StorePrintSettingsInSong();

  // The window's tracks: the selected ones, the first seven in track order.
  BigTrackArray[t] = SelectedCheckBox->isChecked();
  if (sheet_) {
    // TrackArray is filled from entry 1 by raising the count first. Ticks on 2, 5 and 9 give the
    // entries 2, 5 and 9, a count of 3 and TrackNumber 2. With no tick at all, the track shown in
    // the dialog is used, so the window never ends up with an empty list.
    sheet_->NumTracksSelected = 0;
    for (int32_t n = 1; n <= kSongTrackCount && sheet_->NumTracksSelected < 7; ++n)
      if (BigTrackArray[n]) sheet_->TrackArray[++sheet_->NumTracksSelected] = n;
    if (sheet_->NumTracksSelected == 0) {
      sheet_->NumTracksSelected = 1;
      sheet_->TrackArray[1] = t;
    }
    sheet_->TrackNumber = sheet_->TrackArray[1];
    // Several tracks switch this flag on; going back to a single track does not switch it off
    // here.
    if (sheet_->NumTracksSelected > 1) sheet_->AllowMultipleTracks = true;
    sheet_->UpdateCaption();
  }
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 106, 0, 0);
  return true;
}

// Returning before the base call is what keeps the dialog open after a refused value. Cancel skips
// validation, so ticked tracks do not reach the window, but track switches stored on a track
// change and a chosen preset remain.
void TLeadSheetOptionsForm::done(int r) {
  if (r == QDialog::Accepted) {
    if (!ValidateDialog()) return;
    // Every other open window redraws with the new settings.
    if (MainWindowHandle != NullWindow && sheet_)
      PostMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(sheet_->Handle));
    // The window's bars-per-line button shows the new count.
    if (sheet_) sheet_->SetBPLCaption();
  }
  TVXForm::done(r);
}

// True means that OK was pressed and every field accepted. False does not mean that nothing
// changed, since some choices are stored while the dialog is open.
bool RunLeadSheetOptions(QWidget* owner) {
  TLeadSheetOptionsForm dialog(owner);
  return RunModal(&dialog) == QDialog::Accepted;
}

// ---------------------------------------------------------------- margins

TLSMARGINS::TLSMARGINS(QWidget* owner) : TVXForm(owner) {
  setObjectName("LSMARGINS");
  setWindowTitle(Caption(423));
  auto* grid = new QGridLayout(this);
  // Each row: its label, its edit and its unit, all with the row's hint.
  auto row = [&](const char* name, int tag, const QString& label, const std::string& text, int unit, int r) {
    // The row with tag 105 has a hint of its own; the other four share one.
    const QString tip = QString::fromStdString(PSHint(tag == 105 ? 4564 : 4563));
    auto* l = new QLabel(label, this);
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    auto* u = new QLabel(Caption(unit), this);
    e->setObjectName(name);
    SetTag(e, tag);
    for (QWidget* w : {static_cast<QWidget*>(l), static_cast<QWidget*>(e), static_cast<QWidget*>(u)}) w->setToolTip(tip);
    l->setBuddy(e);
    grid->addWidget(l, r, 0);
    grid->addWidget(e, r, 1);
    grid->addWidget(u, r, 2);
    return e;
  };
  auto real = [](uint32_t off) { return RealToStr(MainOptions.GetReal48(off)); };
  EditID101 = row("EditID101", 101, Caption(420) + ":", real(MainOpt::PrintLayout1), 422, 0);
  EditID102 = row("EditID102", 102, Caption(421) + ":", real(MainOpt::PrintLayout2), 422, 1);
  EditID105 = row("EditID105", 105, Caption(2403), std::to_string(MainOptions.GetSmallInt(MainOpt::Value29)), 2406, 2);
  // The numbering crosses here: EditID103 goes with PrintLayout4 and EditID104 with PrintLayout3.
  // The table in done() repeats this pairing, and changing one side alone would swap the two
  // values on each OK.
  EditID103 = row("EditID103", 103, Caption(2404), real(MainOpt::PrintLayout4), 422, 3);
  EditID104 = row("EditID104", 104, Caption(2405), real(MainOpt::PrintLayout3), 422, 4);
  auto* ok = Button(this, "OK", Caption(270));
  ok->setDefault(true);
  auto* cancel = Button(this, "Cancel", Caption(271));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  grid->addWidget(ok, 5, 0);
  grid->addWidget(cancel, 5, 1);
  grid->addWidget(MakeHelpButton(this, 49333), 5, 2);
}

void TLSMARGINS::done(int r) {
  if (r == QDialog::Accepted) {
    // Read in order; each good value is stored, the first wrong one keeps the dialog open.
    int32_t error = 0;
    const std::pair<QLineEdit*, uint32_t> reals[] = {{EditID101, MainOpt::PrintLayout1},
                                                     {EditID102, MainOpt::PrintLayout2},
                                                     {EditID103, MainOpt::PrintLayout4},
                                                     {EditID104, MainOpt::PrintLayout3}};
    // Each of these accepts 0 to 2. If the third is refused, the first two are already stored, and
    // the return before the base call leaves the dialog open for a correction.
    for (auto [edit, off] : reals) {
      const double v = GetEditReal(edit, error, 0, 2, MainOptions.GetReal48(off));
      if (error) return;
      MainOptions.SetReal48(off, v);
    }
    // The whole-number distance is read after the four reals although it is the third row on
    // screen, so a wrong real is reported first. Its limit of 150 fits the 16-bit setting.
    const int32_t distance = GetEditInt(EditID105, 0, 150, error, MainOptions.GetSmallInt(MainOpt::Value29));
    if (error) return;
    MainOptions.SetSmallInt(MainOpt::Value29, static_cast<int16_t>(distance));
  }
  TVXForm::done(r);
}

}  // namespace vx
