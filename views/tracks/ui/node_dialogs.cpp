/*
 * Runs three modal dialogs and applies their results. Each dialog reads its edits in accept and
 * stays open when a number is refused, and the functions that open them go on only after RunModal
 * reports Accepted. A node adjustment keeps its amount in NodeAdjustAmount and its percent choice
 * in MainOptions, then changes the nodes behind an undo level with playback stopped. The volume
 * dialog hands value and trim back to its caller, and its button opens the node adjustment on top
 * of it. The range dialog writes straight to MainOptions, where the node bands find it.
 */
#include "views/tracks/ui/node_dialogs.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "audiowork/editing/audio_undo.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "editing/undo_history.h"
#include "editing/volume_nodes.h"
#include "mixer/mixer_output.h"
#include "platform/messages.h"
#include "plugins/plugin_host.h"
#include "settings/main_options.h"
#include "song/shared_globals.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/menu_texts.h"

namespace vx {

// Besides accept, a click on the percent box stores the amount here, clamped for the mode just
// chosen.
int32_t NodeAdjustAmount = 0;

namespace {

// Needs the final size, so the constructors call it after setFixedSize: a 330 by 130 dialog gets
// its corner 165 pixels left of the pointer and 65 above it.
void CentreOnPointer(QWidget* w) {
  const QPoint at = QCursor::pos();
  w->move(at.x() - w->width() / 2, at.y() - w->height() / 2);
}

// The range test comes before the array access, so a number outside 1..48 or a missing TrackVars
// gives false. Types from 2 up count as audio.
bool IsAudioTrack(int32_t t) { return Song.TrackVars && t >= 1 && t <= 48 && Song.TrackVars->TrackType[t] >= 2; }

QPushButton* FindButton(QDialog* d, const char* name) { return d->findChild<QPushButton*>(name); }

// The whole song, nodes past the song and audio ends included, when From equals Thru.
void NodeRange(int32_t& from, int32_t& thru) {
  from = FromValue;
  thru = ThruValue;
  if (from == thru) {
    from = 0;
    thru = kLastNodeTick;
  }
}

// Posting returns at once and leaves the redraw to the message queue; sending has the window
// handle it before the call returns. Without a Tracks window nothing happens.
void RedrawTracksWindow(bool post) {
  if (!TArrangerWindow::Instance) return;
  if (post) PostMessage(TArrangerWindow::Instance->Handle(), WM_USER + 1, 0, 0);
  else SendMessage(TArrangerWindow::Instance->Handle(), WM_USER + 1, 0, 0);
}

}  // namespace

TNodeVolAdjustDlg::TNodeVolAdjustDlg(int32_t track, int32_t kind, QWidget* owner) : QDialog(owner) {
  setObjectName("NodeVolAdjustDlg");
  TrNum = track;
  NodeEditType = kind;
  setFixedSize(330, 130);
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(12, 10, 306, 18);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(12, 32, 80, 21);
  CheckBox1 = new QCheckBox(QString::fromStdString(PS(5755)), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(110, 32, 210, 21);
  Label2->setToolTip(QString::fromStdString(PS(5756)));
  Edit1->setToolTip(QString::fromStdString(PS(5756)));
  CheckBox1->setToolTip(QString::fromStdString(PS(5757)));
  AddOkCancelHelpRow(this, 80);
  OKButton = FindButton(this, "OKButton");
  CancelButton = FindButton(this, "CancelButton");
  if (QPushButton* help = FindButton(this, "HelpButton")) help->hide();
  // Unequal marks mean a selected area, the same test NodeRange makes later, so the title matches
  // what will be changed.
  const bool range = FromValue != ThruValue;
  if (NodeEditType == 1) setWindowTitle(range ? "Change level of all nodes (selected area) by" : "Change level of all nodes by");
  else setWindowTitle(QString::fromStdString(range ? PS(5754) : PS(5753)));
  Edit1->setText(QString::number(NodeAdjustAmount));
  // Gain of an audio track is in dB and has no percent mode: the box is moved out of sight and
  // stays unchecked, and the saved percent option is not loaded.
  if (AudioGain()) CheckBox1->move(-10000, CheckBox1->y());
  else CheckBox1->setChecked(MainOptions.GetBool(MainOpt::NodeAdjustByPercent));
  // Comes after the box has its state, since the text depends on it. Setting the box from code
  // does not emit clicked, so CheckBoxClick does not do this here.
  UpdateLabel();
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBoxClick(); });
  CentreOnPointer(this);
}

// Decides the unit: gain nodes of an audio track are in dB (-36..36), while those of other tracks
// are CC 11 values and may be changed by percent.
bool TNodeVolAdjustDlg::AudioGain() const { return NodeEditType == 1 && IsAudioTrack(TrNum); }

void TNodeVolAdjustDlg::UpdateLabel() {
  const bool pct = CheckBox1->isChecked();
  std::string text;
  if (NodeEditType == 0) text = pct ? PS(5751) : PS(5752);
  else if (AudioGain()) text = "Gain Node (db) adjustement (-36 to +36)";
  else text = pct ? "Gain Node (CC 11) adjustment (0% to 100%)" : "Gain Node (CC 11) adjustment (-127 to 127)";
  Label2->setText(QString::fromStdString(text));
}

// Keeps the typed amount when the mode changes, clamped to the new mode: -20 becomes 0 and 120
// becomes 100 once percent is on. Only NodeAdjustAmount changes; the text in the edit stays as
// typed until accept reads it again.
void TNodeVolAdjustDlg::CheckBoxClick() {
  UpdateLabel();
  int32_t err = 0;
  int32_t v = ParseIntInRange(Edit1->text().toStdString(), -127, 127, err, NodeAdjustAmount);
  v = CheckBox1->isChecked() ? std::clamp(v, 0, 100) : std::clamp(v, -127, 127);
  NodeAdjustAmount = v;
  MainOptions.SetBool(MainOpt::NodeAdjustByPercent, CheckBox1->isChecked());
}

// A refused number leaves the dialog open with nothing stored. The edit takes -127..127 in each
// mode and the clamp then narrows it: 50 becomes 36 for audio gain, and -20 becomes 0 in percent.
void TNodeVolAdjustDlg::accept() {
  int32_t err = 0;
  int32_t v = GetEditInt(Edit1, -127, 127, err, NodeAdjustAmount);
  if (err != 0) return;
  if (CheckBox1->isChecked() && !AudioGain()) v = std::clamp(v, 0, 100);
  else v = AudioGain() ? std::clamp(v, -36, 36) : std::clamp(v, -127, 127);
  NodeAdjustAmount = v;
  // Audio gain skips this, as its box is out of sight and its unchecked state would overwrite the
  // choice made for other tracks.
  if (!AudioGain()) MainOptions.SetBool(MainOpt::NodeAdjustByPercent, CheckBox1->isChecked());
  QDialog::accept();
}

bool RunNodeVolAdjustDialog(int32_t track, int32_t kind) {
  if (!Song.TrackVars || track < 1 || track > 48) return false;
  TNodeVolAdjustDlg d(track, kind);
  if (RunModal(&d) != QDialog::Accepted) return false;
  // False while recording, so a recording is neither stopped here nor restarted below.
  const bool playing = Song.Switches && Song.Switches->SongPlaying.load() && !Song.Switches->Recording.load();
  if (playing) StopPlayback(false);
  UndoVars.GenericUndoText = kind == 1 ? "Change Node values" : PS(5750);
  // A refused undo level leaves the nodes as they are.
  if (AddUndoLevel(254, false, track) && (!IsAudioTrack(track) || SaveAudioTrackUndo(track))) {
    // Reached only with an undo level taken and, for an audio track, its audio undo saved too. The
    // audio undo is not tried when the level was refused.
    int32_t from = 0, thru = 0;
    NodeRange(from, thru);
    if (kind == 1) ChangeAllGainNodes(track, from, thru, NodeAdjustAmount);
    else ChangeAllVolumeNodes(track, from, thru, NodeAdjustAmount);
    Song.SongModified = true;
  }
  // These messages and the restart follow a refused undo level too, and the result is still true:
  // it tells that OK was pressed, not that nodes changed.
  PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  RedrawTracksWindow(true);
  if (playing) StartPlayback();
  return true;
}

// Builds the controls without their numbers: the caller sets the fields after construction and
// showEvent fills the edits from them.
TVOLEDITDlg::TVOLEDITDlg(QWidget* owner) : QDialog(owner) {
  setObjectName("VOLEDITDlg");
  setFixedSize(330, 170);
  Label2 = new QLabel(QString::fromStdString(PS(5268)), this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(12, 12, 200, 18);
  MemoID217 = new QLineEdit(this);
  MemoID217->setObjectName("MemoID217");
  MemoID217->setGeometry(230, 10, 80, 21);
  Label1 = new QLabel(QString::fromStdString(PS(5269)), this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(12, 44, 216, 18);
  Memo1 = new QLineEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(230, 42, 80, 21);
  Label2->setToolTip(QString::fromStdString(PS(5270)));
  MemoID217->setToolTip(QString::fromStdString(PS(5270)));
  Button1 = new QPushButton(QString::fromStdString(FromValue == ThruValue ? PS(5758) : PS(5759)), this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(12, 76, 298, 25);
  Button1->setToolTip(QString::fromStdString(PS(5760)));
  AddOkCancelHelpRow(this, 120);
  // TrNum is read at the click, so it may be set after construction. The node change is applied at
  // once; cancelling the volume dialog afterwards does not take it back.
  connect(Button1, &QPushButton::clicked, this,
          [this] { RunNodeVolAdjustDialog(TrNum, MainOptions.GetByte(MainOpt::NodeDisplayType) ? 1 : 0); });
  CentreOnPointer(this);
}

void TVOLEDITDlg::showEvent(QShowEvent* e) {
  // The boost of an audio track is its own; a MIDI track's is its synth's.
  const std::string trimHint = Audio ? PS(5273) + "\n" + PS(5274) : PS(5271) + "\n " + PS(5272);
  Label1->setToolTip(QString::fromStdString(trimHint));
  Memo1->setToolTip(QString::fromStdString(trimHint));
  // Each show event writes the stored fields over the edits, so the fields must be set before the
  // dialog runs.
  MemoID217->setText(QString::number(TheValue));
  Memo1->setText(QString::number(TheTrim));
  MemoID217->selectAll();
  MemoID217->setFocus();
  QDialog::showEvent(e);
}

// Both numbers are read before either is stored, so a refused trim leaves TheValue as it was. A
// disabled trim edit is read as well and still holds the trim it was given.
void TVOLEDITDlg::accept() {
  int32_t err = 0;
  const int32_t v = GetEditInt(MemoID217, TheMinValue, TheMaxValue, err, TheValue);
  if (err != 0) return;
  const int32_t trim = GetEditInt(Memo1, -24, 24, err, TheTrim);
  if (err != 0) return;
  TheValue = v;
  TheTrim = trim;
  QDialog::accept();
}

bool RunVolEditDialog(int32_t& value, int32_t& trim, bool isAudio, int32_t minValue, int32_t maxValue,
                      int32_t helpContext, const std::string& caption, QWidget* owner, int32_t track,
                      bool editTrim) {
  // The fields must be filled before RunModal, whose show event copies them into the edits. On
  // Cancel the caller's value and trim stay untouched.
  TVOLEDITDlg d(owner);
  d.Audio = isAudio;
  d.TheValue = value;
  d.TheTrim = trim;
  d.TheMinValue = minValue;
  d.TheMaxValue = maxValue;
  d.TrNum = track;
  d.setWindowTitle(QString::fromStdString(caption));
  // The boost is the plug-in host's trim; a caller that applies it lets it be edited.
  d.Memo1->setEnabled(editTrim);
  if (helpContext == 0)
    if (QPushButton* help = FindButton(&d, "HelpButton")) help->hide();
  if (RunModal(&d) != QDialog::Accepted) return false;
  value = d.TheValue;
  trim = d.TheTrim;
  return true;
}

// Needs Song.TrackVars and a valid track number, as the type is read without a test.
bool EditVolumeAndTrim(int track, int32_t& volume, QWidget* owner) {
  const bool audio = Song.TrackVars->TrackType[track] >= 2;
  // Output ports above 16 map to synth numbers: port 17 is synth 1 and port 32 is synth 16.
  const int synth = GetTrackOutputPort(track) - 16;
  int32_t trim = 0;
  if (DXPluginHostForm)
    trim = audio ? DXPluginHostForm->GetTrackTrimDB(track)
                 : static_cast<int32_t>(std::lround(DXPluginHostForm->GetDXiTrimDB(synth)));
  // Kept as the whole number the dialog shows. A synth trim of 2.4 appears as 2, and if it is left
  // at 2 nothing is written back, so the fraction survives.
  const int32_t before = trim;
  if (!RunVolEditDialog(volume, trim, audio, 0, 127, 49153, PS(5291), owner, track, DXPluginHostForm != nullptr))
    return false;
  // The volume is already in the caller's variable here; only a changed trim goes on to the host.
  if (!DXPluginHostForm || trim == before) return true;
  if (audio) {
    DXPluginHostForm->SetTrackTrimDB(track, trim);
  } else {
    DXPluginHostForm->SetDXiTrimDB(synth, trim);
    if (synth == 16) ShowFlashMessage(10000, PS(5292) + " " + PS(5293));
  }
  return true;
}

TGainNodeRangeDlg::TGainNodeRangeDlg(QWidget* owner) : QDialog(owner) {
  setObjectName("GainNodeRangeDlg");
  setProperty("helpContext", 49360);
  setWindowTitle(QString::fromStdString(CaptionText(6179, "Gain node editing range")));
  setFixedSize(340, 180);
  auto* l1 = new QLabel(QString::fromStdString(CaptionText(6177, "Lowest dB value to edit:")), this);
  l1->setGeometry(12, 12, 180, 18);
  Edit1 = new QLineEdit(QString::number(MainOptions.GetShortInt(MainOpt::GainNodeRangeMinDB)), this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(200, 10, 60, 21);
  auto* l2 = new QLabel(QString::fromStdString(CaptionText(6178, "Highest dB value to edit:")), this);
  l2->setGeometry(12, 42, 180, 18);
  Edit2 = new QLineEdit(QString::number(MainOptions.GetShortInt(MainOpt::GainNodeRangeMaxDB)), this);
  Edit2->setObjectName("Edit2");
  Edit2->setGeometry(200, 40, 60, 21);
  Edit1->setToolTip(QString::fromStdString(PSHint(6180)));
  Edit2->setToolTip(QString::fromStdString(PSHint(6181)));
  static constexpr const char* kPresets[4][2] = {{"-64", "12"}, {"-36", "24"}, {"-36", "12"}, {"-64", "36"}};
  // A preset only fills the two edits, for example -64 and 12 for the first button; nothing is
  // stored until OK. The table is static, so the click handler can read it after the constructor
  // has returned.
  for (int i = 0; i < 4; ++i) {
    auto* b = new QPushButton(QString("%1 , +%2").arg(kPresets[i][0], kPresets[i][1]), this);
    b->setObjectName(QString("Button%1").arg(i + 1));
    b->setGeometry(12 + i * 80, 76, 76, 25);
    b->setToolTip(QString::fromStdString(PS(6182)));
    connect(b, &QPushButton::clicked, this, [this, i] {
      Edit1->setText(kPresets[i][0]);
      Edit2->setText(kPresets[i][1]);
    });
  }
  AddOkCancelHelpRow(this, 120);
}

void TGainNodeRangeDlg::accept() {
  int32_t err = 0;
  const int32_t low = GetEditInt(Edit1, -64, 63, err, 0);
  if (err != 0) return;
  const int32_t high = GetEditInt(Edit2, -64, 63, err, low);
  if (err != 0) return;
  // Equal limits are refused too, since 12 to 12 would leave a range of no height. The dialog
  // stays open with the lower limit selected for retyping.
  if (low >= high) {
    ShowFlashMessage(7000, PS(6183));
    Edit1->selectAll();
    Edit1->setFocus();
    return;
  }
  // Stored only after both limits passed, so the saved minimum is below the maximum. The range
  // -64..63 fits int8_t, so the casts lose nothing.
  MainOptions.SetShortInt(MainOpt::GainNodeRangeMinDB, static_cast<int8_t>(low));
  MainOptions.SetShortInt(MainOpt::GainNodeRangeMaxDB, static_cast<int8_t>(high));
  QDialog::accept();
}

bool RunGainNodeRangeDialog() {
  TGainNodeRangeDlg d;
  if (RunModal(&d) != QDialog::Accepted) return false;
  // Sent, not posted: accept has already stored the new range, so the window can redraw with it
  // before this returns.
  RedrawTracksWindow(false);
  return true;
}

}  // namespace vx
