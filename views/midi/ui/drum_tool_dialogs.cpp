/*
 * Puts two commands on the song's tracks behind modal dialogs: a remap of drum notes and patches,
 * and a split of notes onto separate tracks. Each dialog starts from global settings and writes
 * its controls back to them on OK, and the Run function then starts the work from those globals.
 * For the split, DrumSplitVars is the meeting point: presets load into it, ShowSettings copies it
 * to the 48 rows, and ValidateSettings copies the rows back. ValidateSettings therefore has to run
 * before a preset is written or the split begins.
 */
#include "views/midi/ui/drum_tool_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "core/error_box_hook.h"
#include "core/file_system.h"
#include "core/message_catalogue.h"
#include "views/midi/ui/drum_texts.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/typed_input.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui_services.h"
#include "core/ui/dialog_buttons.h"
#include "settings/ini_variables.h"
#include "views/midi/bar_window_core.h"
#include "views/midi/drum_remap.h"
#include "settings/track_services.h"
#include "views/midi/drum_split.h"

namespace vx {

namespace {

// Without a slash find_last_of gives npos, and adding 1 wraps it to 0, so a bare file name comes
// back whole.
std::string BaseName(const std::string& p) { return p.substr(p.find_last_of('/') + 1); }

std::string PresetFilter() { return PS(2707) + " (*.CSS)|*.CSS|"; }

}  // namespace

// ---- Remap ------------------------------------------------------------------------

TRemapDrums::TRemapDrums(QWidget* owner) : QDialog(owner) {
  setObjectName("RemapDrums");
  setWindowTitle(DrumText(1062, "Remap Drum Notes and/or Patches to...") + "[" + QString::fromStdString(BaseName(DrumMapFileName)) + "]");
  CheckBoxID101 = new QCheckBox(DrumText(1060, "Remap Drum Notes From General MIDI"), this);
  CheckBoxID101->setObjectName("CheckBoxID101");
  CheckBoxID101->setGeometry(12, 12, 320, 22);
  CheckBoxID101->setChecked(RemapDrumNotes);
  RemapPatchesfromGeneralMIDI = new QCheckBox(DrumText(1061, "Remap Patches from General MIDI"), this);
  RemapPatchesfromGeneralMIDI->setObjectName("RemapPatchesfromGeneralMIDI");
  RemapPatchesfromGeneralMIDI->setGeometry(12, 40, 320, 22);
  RemapPatchesfromGeneralMIDI->setChecked(RemapPatches);
  for (QCheckBox* c : {CheckBoxID101, RemapPatchesfromGeneralMIDI}) c->setToolTip(QString::fromStdString(PSHint(4845)));
  // The button row starts at y 76, and the value the helper returns serves as the dialog's height.
  resize(340, AddOkCancelHelpRow(this, 76));
}

// The two global switches change on OK alone; Cancel leaves them as they were when the dialog
// opened.
void TRemapDrums::done(int r) {
  if (r == QDialog::Accepted) {
    RemapDrumNotes = CheckBoxID101->isChecked();
    RemapPatches = RemapPatchesfromGeneralMIDI->isChecked();
  }
  QDialog::done(r);
}

void RunRemapDrums(QWidget* owner) {
  if (!Ini.DrumMapFileLoaded) {
    OKMessageBox(PS(1063));
    return;
  }
  TRemapDrums d(owner);
  if (RunModal(&d) == QDialog::Accepted) {
    // By now done() has stored both switches, so refusing here skips the remap but the next
    // opening still shows the new choice.
    if (!OKCancelMessageBox(PS(1080))) return;
    SetWaitCursor(true);
    RemapSelectedTracks(RemapDrumNotes, RemapPatches);
  }
  if (BarWindowHooks.SongChanged) BarWindowHooks.SongChanged();
  SetWaitCursor(false);
}

// ---- Split ------------------------------------------------------------------------

TTrkFrame::TTrkFrame(QWidget* parent, int row) : QFrame(parent), Row(row) {
  // Row 1 is named TrkFrame1 and the others get their number appended to that, so row 2 is
  // TrkFrame12 and row 48 is TrkFrame148.
  setObjectName(row == 1 ? QStringLiteral("TrkFrame1") : QStringLiteral("TrkFrame1%1").arg(row));
  setFixedHeight(28);
  // The row's controls are placed by hand: the frame is as wide as they need.
  setMinimumWidth(402);
  TrackNumLabel = new QLabel(this);
  TrackNumLabel->setObjectName("TrackNumLabel");
  TrackNumLabel->setGeometry(4, 4, 90, 20);
  // Row counts from 1 while the note sets count from 0: row 1 shows SplitNoteSets[0].
  Edit1 = new QLineEdit(QString::fromStdString(SplitNoteListText(DrumSplitVars.SplitNoteSets[row - 1])), this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(98, 2, 200, 22);
  Button2 = new QPushButton("...", this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(302, 2, 26, 22);
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(336, 4, 20, 20);
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName("Edit2");
  Edit2->setGeometry(358, 2, 40, 22);
  // Connected after the first text is in place, so building the row does not run Edit1Change; the
  // dialog's constructor calls it for each row at its end.
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
}

// Parses the text again at each change and lists the notes found, one to a line, in the tooltip.
// This lets the user check what the typed list means before pressing OK. A text that yields no
// notes gets the message 2712 instead.
void TTrkFrame::Edit1Change() {
  const std::vector<int> notes = ParseSplitNoteList(Edit1->text().toStdString());
  if (notes.empty()) {
    Edit1->setToolTip(DrumText(2712, "No MIDI-Notes selected"));
    return;
  }
  std::string hint = PS(2711) + "\r\r";
  for (int n : notes) {
    hint += std::to_string(n) + ": " + NoteNameWithOctave(static_cast<uint8_t>(n));
    if (!DrumNoteName(n).empty()) hint += " - " + DrumNoteName(n);
    hint += "\n\r";
  }
  Edit1->setToolTip(QString::fromStdString(hint));
}

TSplitDrumsDlg::TSplitDrumsDlg(QWidget* owner) : QDialog(owner) {
  setObjectName("SplitDrumsDlg");
  setWindowTitle(DrumText(2763, "Split Drums or MIDI-Notes to separate tracks"));
  RadioButton1 = new QRadioButton(DrumText(2764, "Auto-Fill Tracks for each MIDI note used"), this);
  RadioButton1->setObjectName("RadioButton1");
  RadioButton1->setGeometry(12, 8, 400, 22);
  RadioButton2 = new QRadioButton(DrumText(2768, "Custom"), this);
  RadioButton2->setObjectName("RadioButton2");
  RadioButton2->setGeometry(12, 34, 200, 22);
  (DrumSplitVars.SplitAutoMode ? RadioButton1 : RadioButton2)->setChecked(true);
  auto* Label4 = new QLabel(DrumText(2767, "Track"), this);
  Label4->setObjectName("Label4");
  Label4->setGeometry(16, 58, 80, 18);
  auto* Label1 = new QLabel(DrumText(2765, "MIDI Note Nums"), this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(110, 58, 200, 18);
  auto* Label2 = new QLabel(DrumText(2766, "Hard Trk#"), this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(346, 58, 100, 18);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("ScrollBox1");
  scroll->setGeometry(12, 78, 430, 260);
  // Created without a parent because setWidget below hands it, with its row frames, to the scroll
  // area.
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (int r = 1; r <= kSplitRows; ++r) {
    TrkFrameArray[r - 1] = new TTrkFrame(inner, r);
    column->addWidget(TrkFrameArray[r - 1]);
    TTrkFrame* f = TrkFrameArray[r - 1];
    connect(f->Button2, &QPushButton::clicked, this, [this, r] { ChooseNotes(r); });
    // Fixing or freeing one row can shift the automatic track of the rows below it, so all rows
    // are numbered again.
    connect(f->CheckBox1, &QCheckBox::toggled, this, [this] { UpdateCustomTracks(); });
  }
  scroll->setWidgetResizable(true);
  scroll->setWidget(inner);
  CheckBox2 = new QCheckBox(DrumText(2769, "&Write empty track if no notes found"), this);
  CheckBox2->setObjectName("CheckBox2");
  CheckBox2->setGeometry(12, 344, 300, 22);
  Button2 = new QPushButton(DrumText(2770, "Save As Preset..."), this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(12, 370, 130, 25);
  Button3 = new QPushButton(DrumText(2771, "Load Preset..."), this);
  Button3->setObjectName("Button3");
  Button3->setGeometry(150, 370, 130, 25);
  connect(Button2, &QPushButton::clicked, this, [this] {
    // Moves the controls into DrumSplitVars before the preset is written from there. A wrong row
    // ends the command before a file name is asked for.
    if (!ValidateSettings(true)) return;
    std::string chosen;
    const std::string name = SaveFileDialogEx("", "CSS", {"CSS"}, PresetFilter(), PS(2708), this, true, chosen);
    if (!name.empty()) WriteSplitPresetFile(name);
  });
  connect(Button3, &QPushButton::clicked, this, [this] {
    std::string chosen;
    const std::string name = OpenFileDialogEx("SC", PresetFilter(), PS(2710), chosen, this);
    if (!name.empty() && LoadSplitPresetFile(name)) ShowSettings();
  });
  const int bottom = AddOkCancelHelpRow(this, 404);
  auto* ok = findChild<QPushButton*>("OKButton");
  if (ok) {
    // Its caption is longer than a plain OK: the row widens to show it whole.
    ok->setText(DrumText(2772, "OK, do it now "));
    // If the caption needs 110 pixels and the button has 75, extra is 35: OK grows by 35 and the
    // two buttons beside it move right by 35. A caption that fits gives 0.
    const int extra = std::max(0, ok->sizeHint().width() - ok->width());
    ok->resize(ok->width() + extra, ok->height());
    for (const char* name : {"CancelButton", "HelpButton"})
      if (auto* b = findChild<QPushButton*>(name)) b->move(b->x() + extra, b->y());
  }
  const std::pair<QWidget*, int> hints[] = {{RadioButton1, 4870}, {RadioButton2, 4870}, {Label4, 4871},
                                            {Label1, 4872},       {Label2, 4873},       {CheckBox2, 4874},
                                            {Button2, 4875},      {Button3, 4876},      {ok, 4877}};
  // The entry for ok is null when no OKButton was found, hence the test before the tooltip is set.
  for (const auto& [w, id] : hints)
    if (w) w->setToolTip(QString::fromStdString(PSHint(id)));
  resize(456, bottom);
  // The default preset, which done() writes on each accepted OK, replaces the current settings
  // here. The row frames were built from the older values, so ShowSettings has to follow.
  if (FileExistsFF(DefaultSplitPresetPath())) LoadSplitPresetFile(DefaultSplitPresetPath());
  ShowSettings();
  // textChanged is not emitted when the text stays the same, so rows that ShowSettings left
  // unchanged would have no tooltip without this pass.
  for (TTrkFrame* f : TrkFrameArray) f->Edit1Change();
  Initialized = true;
}

void TSplitDrumsDlg::ShowSettings() {
  // The rows, the hard tracks and the empty-track switch as the settings hold
  // them (at creation and after a preset was loaded).
  for (int r = 1; r <= kSplitRows; ++r) {
    TTrkFrame* f = TrkFrameArray[r - 1];
    const uint8_t hard = DrumSplitVars.SplitHardTracks[r - 1];
    // With signals on, each changed box would run UpdateCustomTracks while later rows still show
    // old settings. One call after the loop does it for all.
    f->CheckBox1->blockSignals(true);
    f->CheckBox1->setChecked(hard != 0);
    f->CheckBox1->blockSignals(false);
    // A hard track of 0 means the row has no fixed track: the box is off and the number field
    // empty.
    f->Edit2->setText(hard != 0 ? QString::number(hard) : QString());
    f->Edit1->setText(QString::fromStdString(SplitNoteListText(DrumSplitVars.SplitNoteSets[r - 1])));
  }
  CheckBox2->setChecked(DrumSplitVars.SplitWriteEmpty != 0);
  UpdateCustomTracks();
}

// Gives each row without a fixed track the next empty one, starting the search after the current
// track. If NextEmptyTrackAfter answers 5, then 8, then 0, the first free row shows 5, the second
// 8, and the rest "<None Left>" with 0 stored. A row with a fixed track hides its label, uses up
// no number, and keeps its old SplitAutoTracks entry.
void TSplitDrumsDlg::UpdateCustomTracks() {
  int previous = Song.TrackVars ? Song.TrackVars->CurrentTrack : 1;
  bool noneLeft = false;
  for (int r = 1; r <= kSplitRows; ++r) {
    TTrkFrame* f = TrkFrameArray[r - 1];
    const bool hard = f->CheckBox1->isChecked();
    f->TrackNumLabel->setVisible(!hard);
    if (hard) continue;
    const int n = noneLeft ? 0 : NextEmptyTrackAfter(previous);
    if (n == 0) {
      noneLeft = true;
      f->TrackNumLabel->setText(DrumText(2762, "<None Left>"));
      DrumSplitVars.SplitAutoTracks[r - 1] = 0;
    } else {
      f->TrackNumLabel->setText(QStringLiteral("< %1 >").arg(n));
      DrumSplitVars.SplitAutoTracks[r - 1] = static_cast<uint8_t>(n);
      previous = n;
    }
  }
}

// Copies the controls to DrumSplitVars row by row. The first wrong row shows a message and returns
// false; the rows before it are stored by then, while the mode, the map and the empty-track switch
// are not reached.
bool TSplitDrumsDlg::ValidateSettings(bool isSave) {
  for (int r = 1; r <= kSplitRows; ++r) {
    TTrkFrame* f = TrkFrameArray[r - 1];
    if (f->CheckBox1->isChecked()) {
      int32_t error = 0;
      const int hard = ParseIntInRangeEx(f->Edit2->text().toStdString(), 1, 48, error, DrumSplitVars.SplitHardTracks[r - 1]);
      if (error != 0) {
        ShowErrorBox(PS(2705), "");
        f->Edit2->setFocus();
        f->Edit2->selectAll();
        return false;
      }
      // The range check above keeps hard within 1 to 48, so it can index TrackType. A fixed track
      // must have type 1.
      if (Song.TrackVars && Song.TrackVars->TrackType[hard] != 1) {
        ShowErrorBox(PS(2706), "");
        return false;
      }
      DrumSplitVars.SplitHardTracks[r - 1] = static_cast<uint8_t>(hard);
    } else {
      DrumSplitVars.SplitHardTracks[r - 1] = 0;
    }
    // The set holds one flag per note number, so it is cleared first; otherwise notes removed from
    // the text would stay in it. Notes 36 and 38 leave entries 36 and 38 at 1 and the others at 0.
    std::fill(std::begin(DrumSplitVars.SplitNoteSets[r - 1]), std::end(DrumSplitVars.SplitNoteSets[r - 1]), 0);
    for (int n : ParseSplitNoteList(f->Edit1->text().toStdString())) DrumSplitVars.SplitNoteSets[r - 1][n] = 1;
  }
  DrumSplitVars.SplitAutoMode = RadioButton1->isChecked();
  // Automatic mode needs no map from the rows for the split itself, but a preset being saved gets
  // one in either mode.
  if (!DrumSplitVars.SplitAutoMode || isSave) BuildSplitMapFromRows();
  DrumSplitVars.SplitWriteEmpty = CheckBox2->isChecked() ? 1 : 0;
  return true;
}

// Ticks the notes found in the row's text and turns the ticks back into text on OK. DrumSplitVars
// is not touched here; the new text gets there through ValidateSettings. Cancel leaves the row as
// it was.
void TSplitDrumsDlg::ChooseNotes(int row) {
  TTrkFrame* f = TrkFrameArray[row - 1];
  QDialog d(this);
  d.setObjectName("SplitDrumsListBoxDlg");
  d.setWindowTitle(DrumText(4016, "Choose Drums/Notes"));
  auto* list = new QListWidget(&d);
  list->setObjectName("CheckListBox1");
  list->setToolTip(QString::fromStdString(PSHint(4878)));
  list->setGeometry(12, 12, 300, 300);
  const std::vector<int> chosen = ParseSplitNoteList(f->Edit1->text().toStdString());
  for (int n = 0; n < 128; ++n) {
    std::string line = std::to_string(n) + ": " + NoteNameWithOctave(static_cast<uint8_t>(n));
    if (!DrumNoteName(n).empty()) line += " - " + DrumNoteName(n);
    auto* item = new QListWidgetItem(QString::fromStdString(line), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(std::find(chosen.begin(), chosen.end(), n) != chosen.end() ? Qt::Checked : Qt::Unchecked);
  }
  d.resize(324, AddOkCancelHelpRow(&d, 320));
  if (RunModal(&d) != QDialog::Accepted) return;
  uint8_t set[128] = {};
  // The items were added in note order, so an item's index is its note number.
  for (int n = 0; n < 128; ++n) set[n] = list->item(n)->checkState() == Qt::Checked ? 1 : 0;
  f->Edit1->setText(QString::fromStdString(SplitNoteListText(set)));
}

void TSplitDrumsDlg::done(int r) {
  if (r == QDialog::Accepted) {
    // Returning without calling QDialog::done keeps the dialog open for the user to correct the
    // row.
    if (!ValidateSettings(false)) return;
    WriteSplitPresetFile(DefaultSplitPresetPath());
  }
  QDialog::done(r);
}

void RunSplitDrums(QWidget* owner) {
  TSplitDrumsDlg d(owner);
  // SplitWithUndo takes no arguments; the choices are in DrumSplitVars because done() accepts only
  // after ValidateSettings succeeded.
  if (RunModal(&d) == QDialog::Accepted) SplitWithUndo();
}

}  // namespace vx
