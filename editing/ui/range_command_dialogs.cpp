/*
 * Asks for the settings of the range commands and of drag-and-drop edits, without carrying out the
 * edits. Constructors fill the controls from remembered options, and the accept() methods write
 * them back only after their checks pass, so a cancelled or rejected dialog leaves those options
 * as they were. The list of recent ranges works differently: selecting a row changes the song's
 * range and play position at once, and SelectRecentRange() puts the saved range back on cancel.
 */
#include "editing/ui/range_command_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "audiowork/editing/crossfade_pieces.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "transport/position_displays.h"
#include "settings/time_texts.h"
#include "editing/clipboard_options.h"
#include "editing/range_helpers.h"
#include "editing/song_range_edits.h"
#include "core/ui/dialog_buttons.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"

namespace vx {


namespace {

// Tag 0 leaves the box untagged, to be reached through its pointer. The width is fixed at 170, so
// a caller with a longer text must resize the box.
QCheckBox* Check(QWidget* parent, const char* name, const QString& text, int tag, int x, int y, bool on) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(QString::fromUtf8(name));
  if (tag) SetTag(c, tag);
  c->setGeometry(x, y, 170, 19);
  c->setChecked(on);
  return c;
}

// Qt makes radio buttons with the same parent exclusive, so the parent passed here decides which
// buttons form one choice.
QRadioButton* Radio(QWidget* parent, const char* name, const QString& text, int tag, int x, int y, bool on) {
  auto* r = new QRadioButton(text, parent);
  r->setObjectName(QString::fromUtf8(name));
  SetTag(r, tag);
  r->setGeometry(x, y, 200, 19);
  r->setChecked(on);
  return r;
}

// A field with tag 0 can't be read through GetIntByTag(); such fields are read with GetEditInt()
// and the pointer.
QLineEdit* Entry(QWidget* parent, const char* name, int tag, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromUtf8(name));
  if (tag) SetTag(e, tag);
  e->setGeometry(x, y, w, 21);
  return e;
}

QLabel* Label(QWidget* parent, const QString& text, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  // A label is 16 high and an entry 21, so the 3 pixel drop roughly centres the label on an entry
  // given the same y.
  l->setGeometry(x, y + 3, w, 16);
  return l;
}

QString Msg(int id) { return QString::fromStdString(PS(id)); }

}  // namespace

TCOPY::TCOPY(QWidget* owner) : TMyForm(owner) {
  setObjectName(QStringLiteral("COPY"));
  setWindowTitle(Msg(117));
  setProperty("helpContext", 49184);
  // The base form's range panel sets the starting height, so the controls below it follow if the
  // panel's size changes.
  const int y = RangePanel()->y() + RangePanel()->height() + 8;
  Events = Check(this, "Events", tr("&Events"), 101, 12, y, CopyEvents);
  TempoChanges = Check(this, "TempoChanges", tr("&Tempo Changes"), 102, 12, y + 22, CopyTempo);
  MarkersCheckBox = Check(this, "MarkersCheckBox", tr("&Markers"), 0, 12, y + 44, CopyMarkers);
  ChordSymbolsCheckbox = Check(this, "ChordSymbolsCheckbox", tr("C&hord Symbols"), 0, 150, y, SaveCopyChords());
  PartMarkersCheckBox = Check(this, "PartMarkersCheckBox", tr("&Part Markers"), 0, 150, y + 22, CopyPartMarkers);
  NodeCheckBox = Check(this, "NodeCheckBox", tr("Volume/Gain &Nodes"), 0, 150, y + 44, CopyNodes);
  UseDataFilter = Check(this, "UseDataFilter", tr("Use Data &Filter"), 203, 12, y + 66, CopyUseFilter);
  // AddOkCancelHelpRow() both places the buttons and returns the height the dialog needs.
  resize(std::max(RangePanel()->width() + 16, 300), AddOkCancelHelpRow(this, y + 96));
}

void TCOPY::accept() {
  // The order of the tests matters: DialogFrom and DialogThru are compared only once
  // ValidateFromThru() has succeeded. Either failure leaves the dialog open and the options
  // untouched.
  if (!ValidateFromThru() || !CheckThruNotLessThanFrom(DialogFrom, DialogThru)) return;
  CopyEvents = Events->isChecked();
  CopyTempo = TempoChanges->isChecked();
  CopyMarkers = MarkersCheckBox->isChecked();
  CopyChords = ChordSymbolsCheckbox->isChecked();
  CopyPartMarkers = PartMarkersCheckBox->isChecked();
  CopyNodes = NodeCheckBox->isChecked();
  CopyUseFilter = UseDataFilter->isChecked();
  TMyForm::accept();
}

TCUT::TCUT(QWidget* owner) : TMyForm(owner) {
  setObjectName(QStringLiteral("CUT"));
  setWindowTitle(Msg(118));
  setProperty("helpContext", 49183);
  const int y = RangePanel()->y() + RangePanel()->height() + 8;
  EventsCheckBox = Check(this, "EventsCheckBox", tr("&Events"), 101, 12, y, CutEvents);
  TempoChangesCheckBox = Check(this, "TempoChangesCheckBox", tr("&Tempo Changes"), 102, 12, y + 22, CutTempo);
  MarkersCheckBox = Check(this, "MarkersCheckBox", tr("&Markers"), 0, 12, y + 44, CutMarkers);
  ChordSymbolsCheckbox = Check(this, "ChordSymbolsCheckbox", tr("C&hord Symbols"), 0, 150, y, SaveCutChords());
  PartMarkersCheckBox = Check(this, "PartMarkersCheckBox", tr("&Part Markers"), 0, 150, y + 22, CutPartMarkers);
  NodeCheckBox = Check(this, "NodeCheckBox", tr("Volume/Gain &Nodes"), 0, 150, y + 44, CutNodes);
  OptionsGroupBox = new QGroupBox(tr("Options"), this);
  OptionsGroupBox->setObjectName(QStringLiteral("OptionsGroupBox"));
  SetTag(OptionsGroupBox, 200);
  OptionsGroupBox->setGeometry(8, y + 68, 280, 88);
  // The buttons are children of the group box, so their positions are relative to it and they
  // exclude only one another. CutGapMode is 1 to keep the gap, 2 to close it and 3 to use the data
  // filter.
  KeepGapRadioButton = Radio(OptionsGroupBox, "KeepGapRadioButton", tr("&Keep gap"), 201, 10, 18, ClipOpts.CutGapMode == 1);
  CloseGapRadioButton =
      Radio(OptionsGroupBox, "CloseGapRadioButton", tr("&Close gap"), 202, 10, 40, ClipOpts.CutGapMode == 2);
  UseDataFilterRadioButton =
      Radio(OptionsGroupBox, "UseDataFilterRadioButton", tr("Use Data &Filter"), 203, 10, 62, ClipOpts.CutGapMode == 3);
  SmoothAudioCutsCheckbox =
      Check(this, "SmoothAudioCutsCheckbox", tr("&Smooth audio cuts"), 0, 12, y + 162, Ini.SmoothAudioCuts != 0);
  resize(std::max(RangePanel()->width() + 16, 300), AddOkCancelHelpRow(this, y + 190));
}

void TCUT::accept() {
  if (!ValidateFromThru() || !CheckThruNotLessThanFrom(DialogFrom, DialogThru)) return;
  CutEvents = EventsCheckBox->isChecked();
  CutTempo = TempoChangesCheckBox->isChecked();
  CutMarkers = MarkersCheckBox->isChecked();
  CutPartMarkers = PartMarkersCheckBox->isChecked();
  CutChords = ChordSymbolsCheckbox->isChecked();
  CutNodes = NodeCheckBox->isChecked();
  // Keep gap is the fallback, so mode 1 is stored even if no button is checked.
  ClipOpts.CutGapMode = CloseGapRadioButton->isChecked() ? 2 : UseDataFilterRadioButton->isChecked() ? 3 : 1;
  Ini.SmoothAudioCuts = SmoothAudioCutsCheckbox->isChecked() ? 1 : 0;
  TMyForm::accept();
}

// Paste needs only a start time, so this form has a From panel and no Thru. With oneTrack it also
// asks for a destination track, which changes the title and help page.
TPASTE::TPASTE(QWidget* owner, bool oneTrack) : TMyForm2(owner, vx::ShowSMPTE), OneTrack(oneTrack) {
  setObjectName(QStringLiteral("PASTE"));
  setWindowTitle(oneTrack ? Msg(2359) : Msg(319) + Msg(2360));
  setProperty("helpContext", oneTrack ? 49186 : 49185);
  int y = FromPanel()->y() + FromPanel()->height() + 8;
  QLabel* repetitions = Label(this, Msg(103), 12, y, 90);
  MemoID200 = Entry(this, "MemoID200", 200, 110, y, 60);
  repetitions->setBuddy(MemoID200);
  MemoID200->setText(QString::number(ClipOpts.PasteRepetitions));
  // TrNumMemo stays null when pasting to the original tracks; accept() tests that pointer to tell
  // the two forms apart.
  if (oneTrack) {
    QLabel* destination = Label(this, Msg(2781), 180, y, 110);
    TrNumMemo = Entry(this, "TrNumMemo", 0, 292, y, 40);
    destination->setBuddy(TrNumMemo);
    TrNumMemo->setText(QString::number(Song.TrackVars->CurrentTrack));
  }
  y += 30;
  auto* modes = new QGroupBox(tr("Paste Mode"), this);
  modes->setGeometry(8, y, 330, 108);
  // PasteMode counts the buttons from top to bottom, 1 to 4. The tags are a separate numbering:
  // the merge button has tag 210 but mode 4.
  Overwriteexistingdata = Radio(modes, "Overwriteexistingdata", tr("&Overwrite existing data"), 201, 10, 18,
                                ClipOpts.PasteMode == 1);
  Creategaponselectedtracks = Radio(modes, "Creategaponselectedtracks", tr("Create gap on &selected tracks"), 202,
                                    10, 40, ClipOpts.PasteMode == 2);
  Creategaponalltracks =
      Radio(modes, "Creategaponalltracks", tr("Create gap on &all tracks"), 203, 10, 62, ClipOpts.PasteMode == 3);
  Mergewithexistingdata =
      Radio(modes, "Mergewithexistingdata", tr("&Merge with existing data"), 210, 10, 84, ClipOpts.PasteMode == 4);
  // Steps past the group box, 108 high, plus a gap of 8.
  y += 116;
  Events = Check(this, "Events", tr("&Events"), 101, 12, y, PasteEvents);
  TempoChanges = Check(this, "TempoChanges", tr("&Tempo Changes"), 102, 12, y + 22, PasteTempo);
  MarkersCheckbox = Check(this, "MarkersCheckbox", tr("Mar&kers"), 0, 12, y + 44, PasteMarkers);
  ChordSymbolsCheckbox = Check(this, "ChordSymbolsCheckbox", tr("C&hord Symbols"), 0, 180, y, SavePasteChords());
  NodeCheckBox = Check(this, "NodeCheckBox", tr("Volume/Gain &Nodes"), 0, 180, y + 22, PasteNodes);
  CrossfadeCheckbox = Check(this, "CrossfadeCheckbox", tr("&Crossfade audio"), 0, 180, y + 44, MainOptions.GetBool(MainOpt::CrossfadeWhenPasting));
  AdvanceNowCheckbox = Check(this, "AdvanceNowCheckbox", tr("Advance the Now pointer after the paste"), 0, 12,
                             y + 66, MainOptions.GetBool(MainOpt::PasteAdvanceNow));
  // The text is too long for the 170 pixels that Check() gives.
  AdvanceNowCheckbox->resize(320, 19);
  resize(std::max(FromPanel()->width() + 16, 346), AddOkCancelHelpRow(this, y + 96));
}

// Repetitions, track and start time are all checked before the first option is stored, so an error
// in a later field can't leave half of the settings changed.
void TPASTE::accept() {
  int32_t err = 0;
  const int32_t reps = GetIntByTag(this, 200, 1, 65535, err, ClipOpts.PasteRepetitions);
  if (err != 0) return;
  int32_t track = Song.TrackVars->CurrentTrack;
  if (TrNumMemo) {
    // The entry has no tag, so it is read through its pointer. The track must be from 1 to
    // kSongTrackCount.
    track = GetEditInt(TrNumMemo, 1, kSongTrackCount, err, track);
    if (err != 0) return;
  }
  if (!ValidateFrom()) return;
  ClipOpts.PasteRepetitions = reps;
  // Merge is the fallback when none of the other three buttons is checked.
  ClipOpts.PasteMode = Overwriteexistingdata->isChecked() ? 1
              : Creategaponselectedtracks->isChecked() ? 2
              : Creategaponalltracks->isChecked()      ? 3
                                                       : 4;
  PasteEvents = Events->isChecked();
  PasteTempo = TempoChanges->isChecked();
  PasteMarkers = MarkersCheckbox->isChecked();
  PasteChords = ChordSymbolsCheckbox->isChecked();
  PasteNodes = NodeCheckBox->isChecked();
  MainOptions.SetBool(MainOpt::CrossfadeWhenPasting, CrossfadeCheckbox->isChecked());
  MainOptions.SetBool(MainOpt::PasteAdvanceNow, AdvanceNowCheckbox->isChecked());
  if (TrNumMemo) {
    // The typed track becomes the current one and the selection of every slot is cleared, so an
    // earlier selection of several tracks doesn't remain beside the single destination. Slots
    // count from 1.
    Song.TrackVars->CurrentTrack = track;
    for (int s = 1; s <= kTrackSlotCount; ++s) Song.TrackVars->Selected[s] = false;
  }
  TMyForm2::accept();
}

TSLIDE::TSLIDE(QWidget* owner) : TMyForm(owner) {
  setObjectName(QStringLiteral("SLIDE"));
  setWindowTitle(Msg(261));
  setProperty("helpContext", 49192);
  const int y = RangePanel()->y() + RangePanel()->height() + 8;
  QLabel* amount = Label(this, tr("&Amount:"), 12, y, 60);
  MemoID101 = Entry(this, "MemoID101", 101, 80, y, 70);
  amount->setBuddy(MemoID101);
  MemoID101->setText(QString::number(ClipOpts.SlideAmount));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(160, y, 80, 21);
  ComboBox1->addItem(Msg(1758));
  ComboBox1->addItem(Msg(1759));
  // Only a stored value of 1 picks the second unit; other values fall back to the first.
  ComboBox1->setCurrentIndex(ClipOpts.SlideUnits == 1 ? 1 : 0);
  UseDataFilter = Check(this, "UseDataFilter", tr("Use Data &Filter"), 102, 12, y + 30, ClipOpts.SlideUseFilter);
  resize(std::max(RangePanel()->width() + 16, 290), AddOkCancelHelpRow(this, y + 60));
}

void TSLIDE::accept() {
  int32_t err = 0;
  // A negative amount is allowed. The limits are the same for both units, so the number is checked
  // without looking at the combo box.
  const int32_t amount = GetIntByTag(this, 101, -32767, 32767, err, ClipOpts.SlideAmount);
  if (err != 0) return;
  if (!ValidateFromThru() || !CheckThruNotLessThanFrom(DialogFrom, DialogThru)) return;
  ClipOpts.SlideAmount = amount;
  ClipOpts.SlideUnits = static_cast<uint8_t>(ComboBox1->currentIndex() == 1 ? 1 : 0);
  ClipOpts.SlideUseFilter = UseDataFilter->isChecked();
  TMyForm::accept();
}

namespace {

// The range of list row `row` (rows are newest first).
const TRecentRange& RowRange(int row) { return ClipOpts.RecentRanges[ClipOpts.RecentRangeCount - 1 - row]; }

// Previewing, confirming and restoring all come through here, so each of them also moves the play
// position to the start of the range. The range and tick are set before the displays are
// refreshed, and the optional callback runs last, when the new state is complete.
void ApplyRange(int32_t from, int32_t thru) {
  FromValue = from;
  ThruValue = thru;
  Song.TimeVars->CurrentTick.store(from);
  ChaseAllTracks(from);
  UpdateNowDisplay(false);
  RefreshFromThruDisplays();
  if (RecentRangePreviewed) RecentRangePreviewed();
}

}  // namespace

TRecentFromThruRangeDlg::TRecentFromThruRangeDlg(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("RecentFromThruRangeDlg"));
  setWindowTitle(Msg(2777));
  setProperty("helpContext", 49365);
  // Taken before a row can be previewed, because a preview overwrites FromValue and ThruValue and
  // cancelling needs the originals.
  SavedFrom = FromValue;
  SavedThru = ThruValue;
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setGeometry(8, 8, 330, 200);
  for (int row = 0; row < ClipOpts.RecentRangeCount; ++row) {
    // Storage runs from oldest to newest, the opposite of the list. With five ranges, row 0 reads
    // index 4 and row 4 reads index 0, so a row must stay below RecentRangeCount.
    const TRecentRange& r = RowRange(row);
    ListBox1->addItem(Msg(3935) + " " + QString::fromStdString(TicksToBarBeatTickText(r.From)) + " " + Msg(3936) + " " +
                      QString::fromStdString(TicksToBarBeatTickText(r.Thru)));
  }
  // Row 0 is the newest range, so with two or more the one before it is preselected. This happens
  // before the signal is connected and so previews nothing; SelectRecentRange() applies the first
  // row itself.
  ListBox1->setCurrentRow(ClipOpts.RecentRangeCount >= 2 ? 1 : 0);
  // Choosing an entry shows it at once.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [](int row) {
    // Qt reports row -1 when no row is current, which must not reach RowRange().
    if (row >= 0 && row < ClipOpts.RecentRangeCount) ApplyRange(RowRange(row).From, RowRange(row).Thru);
  });
  AddOkCancelHelpRow(this, 216);
  resize(346, 252);
}

void SelectRecentRange() {
  // An empty list is first given the range now in force. If there is still no entry, there is
  // nothing to choose and no dialog opens.
  if (ClipOpts.RecentRangeCount == 0) PushRecentFromThru();
  if (ClipOpts.RecentRangeCount == 0) return;
  TRecentFromThruRangeDlg dialog(MainFormWidget());
  const int shown = dialog.ListBox1->currentRow();
  // The initial selection was made before the list's signal was connected, so its preview has to
  // be started by hand.
  if (shown >= 0) ApplyRange(RowRange(shown).From, RowRange(shown).Thru);
  if (RunModal(&dialog) == QDialog::Accepted && dialog.ListBox1->currentRow() >= 0) {
    // ChosenItem counts from 1 and 0 means no choice, so the second row is stored as 2 and the
    // next line subtracts 1 again.
    dialog.ChosenItem = static_cast<uint8_t>(dialog.ListBox1->currentRow() + 1);
    const TRecentRange chosen = RowRange(dialog.ChosenItem - 1);
    ApplyRange(chosen.From, chosen.Thru);
    // This call takes no arguments, so the chosen range has to be in force before it is recorded.
    PushRecentFromThru();
  } else {
    // On cancel the saved range goes through the same path as a preview, so the displays and the
    // callback follow it back.
    ApplyRange(dialog.SavedFrom, dialog.SavedThru);
  }
}

// The From panel holds the drop time here, while the global FromValue is still the time the drag
// started from. A trackNum of -1 means the edit has no track to choose.
TDragDropDialog::TDragDropDialog(QWidget* owner, int32_t time, int32_t trackNum)
    : TEventEditForm(owner, vx::ShowSMPTE), SourceTrack(trackNum) {
  setObjectName(QStringLiteral("DragDropDialog"));
  setWindowTitle(Msg(4066));
  int y = FromPanel()->y() + FromPanel()->height() + 8;
  Button1 = new QPushButton(tr("Set Drop Time to Drag Time"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(12, y, 200, 25);
  Button1->setAutoDefault(false);
  // Copies the drag's start into the time control, for a drop that changes track but not time.
  connect(Button1, &QPushButton::clicked, this, [this] { RedrawTimeControl(FromValue, false); });
  y += 34;
  // These buttons have the dialog itself as parent, so together they form one exclusive choice.
  // DragDropMode numbers them 1 to 4 from the top.
  RadioButton1 = Radio(this, "RadioButton1", tr("Move and overwrite"), 0, 12, y, ClipOpts.DragDropMode == 1);
  RadioButton2 = Radio(this, "RadioButton2", tr("Move and merge"), 0, 12, y + 22, ClipOpts.DragDropMode == 2);
  RadioButton3 = Radio(this, "RadioButton3", tr("Copy and overwrite"), 0, 12, y + 44, ClipOpts.DragDropMode == 3);
  RadioButton4 = Radio(this, "RadioButton4", tr("Copy and merge"), 0, 12, y + 66, ClipOpts.DragDropMode == 4);
  y += 96;
  EventCheckbox = Check(this, "EventCheckbox", tr("Include &Events"), 0, 12, y, ClipOpts.DragDropEvents);
  NodeCheckBox = Check(this, "NodeCheckBox", tr("Include &Nodes"), 0, 180, y, ClipOpts.DragDropNodes);
  y += 28;
  QLabel* track = Label(this, tr("&Track:"), 12, y, 60);
  TrNumMemo = Entry(this, "TrNumMemo", 0, 80, y, 50);
  TrNumMemo->setText(QString::number(trackNum));
  track->setBuddy(TrNumMemo);
  track->setVisible(trackNum != -1);
  TrNumMemo->setVisible(trackNum != -1);
  // A drop before the start of the song becomes tick 0 and one past its end becomes kMaxSongTick.
  RedrawTimeControl(std::clamp(time, 0, kMaxSongTick), false);
  resize(std::max(FromPanel()->width() + 16, 300), AddOkCancelHelpRow(this, y + 34));
}

void TDragDropDialog::accept() {
  if (!ValidateFrom()) return;
  // With the track field hidden the source track is returned unchanged, including -1.
  int32_t track = SourceTrack;
  if (TrNumMemo->isVisible()) {
    int32_t err = 0;
    track = GetEditInt(TrNumMemo, 1, kSongTrackCount, err, SourceTrack);
    if (err != 0) return;
    const auto isMidi = [](int t) { return Song.TrackVars->TrackType[t] == 1; };
    // Refuses a move between a MIDI track and a track of another type when the destination already
    // holds events; an empty destination of either type is accepted. From MIDI track 3 to a
    // non-MIDI track 5 with 12 events fails, with 0 events it passes. The range test on
    // SourceTrack comes first because the value, possibly -1, then indexes TrackType.
    if (SourceTrack >= 1 && SourceTrack <= kSongTrackCount && track != SourceTrack &&
        isMidi(SourceTrack) != isMidi(track) && Song.TrackVars->EventCount[track] > 0) {
      ShowFlashMessage(7000, PS(3477));
      // The dialog stays open with the number selected, so typing replaces it.
      TrNumMemo->setFocus();
      TrNumMemo->selectAll();
      return;
    }
  }
  ClipOpts.DragDropMode = RadioButton2->isChecked() ? 2 : RadioButton3->isChecked() ? 3 : RadioButton4->isChecked() ? 4 : 1;
  ClipOpts.DragDropEvents = EventCheckbox->isChecked();
  ClipOpts.DragDropNodes = NodeCheckBox->isChecked();
  // The result is capped again because the user may have typed a time other than the one clamped
  // in the constructor.
  TheTime = std::min(DialogFrom, kMaxSongTick);
  TrackNum = track;
  TEventEditForm::accept();
}

// The caller's time and trackNum are both inputs and results; on cancel they keep their values.
// The help page is passed in because more than one kind of edit shares this dialog.
bool RunDragDropTimeDialog(int32_t helpContext, int32_t& time, int32_t& trackNum) {
  TDragDropDialog dialog(MainFormWidget(), time, trackNum);
  dialog.setProperty("helpContext", helpContext);
  if (RunModal(&dialog) != QDialog::Accepted) return false;
  time = dialog.TheTime;
  trackNum = dialog.TrackNum;
  return true;
}

}  // namespace vx
