/*
 * Lets the user choose MIDI input and output devices, order the outputs, and set the timer period,
 * two delays and the default soft synth with its trim. The constructor saves the current port
 * set-up in before_, then fills the controls from the live settings. OK checks the fields, gathers
 * them into one TDriverChoice and closes only when ApplyDriverChoice reports it applied. A refused
 * OK may leave ports changed; portsTouched_ records that so Cancel can restore before_.
 */
#include "setup/ui/driver_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cmath>

#include "audioengine/format_codes.h"
#include "core/dialog_globals.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/port_setup.h"
#include "setup/ui/setup_dialog_parts.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

constexpr int kDriverSetupHelp = 49218;

QString Q(const std::string& s) { return QString::fromStdString(s); }

QListWidget* DeviceList(QWidget* parent, const char* name, int tag, int x, int y) {
  auto* l = new QListWidget(parent);
  l->setObjectName(QString::fromUtf8(name));
  SetTag(l, tag);
  l->setSelectionMode(QAbstractItemView::MultiSelection);
  l->setGeometry(x, y, 250, 150);
  return l;
}

// Names come back in row order, so for the outputs the order on screen becomes the order handed to
// ApplyDriverChoice.
std::vector<std::string> SelectedItems(const QListWidget* list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) names.push_back(list->item(i)->text().toStdString());
  return names;
}

}  // namespace

TDRIVERS::TDRIVERS(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("DRIVERS"));
  setWindowTitle(SetupCaption(125, "MIDI Driver Setup "));
  setProperty("helpContext", kDriverSetupHelp);
  resize(560, 400);
  before_ = CurrentPortSetup();

  CountMidiDevices();
  InputDriversLabel = SetupLabel(this, "InputDriversLabel", Q(PS(126)), 12, 8, 250);
  ListBoxID101 = DeviceList(this, "ListBoxID101", 101, 12, 28);
  InputDriversLabel->setBuddy(ListBoxID101);
  OutputDriversLabel = SetupLabel(this, "OutputDriversLabel", Q(PS(127)), 290, 8, 250);
  ListBoxID102 = DeviceList(this, "ListBoxID102", 102, 290, 28);
  OutputDriversLabel->setBuddy(ListBoxID102);
  MoveToTop = new QPushButton(Q(PS(1992)), this);
  MoveToTop->setObjectName(QStringLiteral("MoveToTop"));
  MoveToTop->setGeometry(290, 182, 250, 25);
  connect(MoveToTop, &QPushButton::clicked, this, [this] { MoveSelectedToTop(); });

  auto* label1 = SetupLabel(this, "Label1", Q(PS(128)), 12, 218, 300);
  EditID103 = SetupEdit(this, "EditID103", 103, 330, 218);
  label1->setBuddy(EditID103);
  auto* outLabel = SetupLabel(this, "OutputDelayLabel", TranslateDialogTexts ? Q(PS(2120)) : QStringLiteral("Visual Delay (Synth Latency) in MS:"), 12, 244, 300);
  OutputDelayEdit = SetupEdit(this, "OutputDelayEdit", 104, 330, 244);
  outLabel->setBuddy(OutputDelayEdit);
  auto* audioLabel = SetupLabel(this, "AudioDelayLabel",
                                TranslateDialogTexts ? Q(PS(2121))
                                                     : QStringLiteral("Audio Delay in MS (usually same as visual delay):"), 12, 270, 310);
  AudioDelayEdit = SetupEdit(this, "AudioDelayEdit", 104, 330, 270);
  audioLabel->setBuddy(AudioDelayEdit);
  LatencyAdjustBtn = new QPushButton(Q(PS(3923)), this);
  LatencyAdjustBtn->setObjectName(QStringLiteral("LatencyAdjustBtn"));
  LatencyAdjustBtn->setGeometry(400, 256, 140, 25);
  // ShowDelays runs afterwards because the latency dialog may have changed the values; it also
  // replaces anything typed in the two delay fields.
  connect(LatencyAdjustBtn, &QPushButton::clicked, this, [this] {
    if (DriverSetupHooks.ShowLatencyAdjust) DriverSetupHooks.ShowLatencyAdjust();
    ShowDelays();
  });

  auto* label2 = SetupLabel(this, "Label2", SetupCaption(2373, "Default DXi/VSTi Synth:"), 12, 300, 160);
  DxiCombo = new QComboBox(this);
  DxiCombo->setObjectName(QStringLiteral("DxiCombo"));
  DxiCombo->setGeometry(175, 300, 200, 22);
  label2->setBuddy(DxiCombo);
  // Item 0 is "none", then the plug-in host's synth list when real-time
  // effects are on; its last entry (add a synth) is not offered here.
  if (MainOptions.GetBool(MainOpt::RealTimeEffects) && DriverSetupHooks.FillSoftSynthList) {
    int numPlugins = 0;
    DriverSetupHooks.FillSoftSynthList(DxiCombo, numPlugins);
    if (numPlugins > 0) DxiCombo->removeItem(DxiCombo->count() - 1);
  }
  // Without real-time effects or a hook the list would be empty; this row keeps index 0 meaning no
  // synth, which DxiComboChange and accept() rely on.
  if (DxiCombo->count() == 0) DxiCombo->addItem(QStringLiteral("(none)"));
  auto* label3 = SetupLabel(this, "Label3", SetupCaption(3922, "Vol. Trim:"), 390, 300, 70);
  Edit1 = SetupEdit(this, "Edit1", 0, 460, 300, 50);
  label3->setBuddy(Edit1);
  ShowTrim();
  ReRouteCheckbox = SetupCheck(this, "ReRouteCheckbox",
                               SetupCaption(2374, "Re-Route MIDI playback to default Dxi/VSTi Synth"), 12, 328, 400);
  SetupButtons(this, 290, 362);

  struct THint {
    QWidget* W;
    int Id;
  };
  for (THint h : {THint{ListBoxID101, 4508}, THint{InputDriversLabel, 4508}, THint{ListBoxID102, 4509},
                  THint{OutputDriversLabel, 4509}, THint{MoveToTop, 4510}, THint{label2, 4511},
                  THint{EditID103, 4512}, THint{label1, 4512}, THint{OutputDelayEdit, 4008},
                  THint{outLabel, 4008}, THint{AudioDelayEdit, 4007}, THint{audioLabel, 4007},
                  THint{Edit1, 3894}, THint{label3, 3894}, THint{LatencyAdjustBtn, 3895},
                  THint{ReRouteCheckbox, 2346}, THint{DxiCombo, 2347}})
    h.W->setToolTip(Q(PSHint(h.Id)));

  ShowDelays();
  const std::vector<std::string> inputs = MidiInputDriverNames();
  const std::vector<bool> inSel = InitialInputSelection(inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    ListBoxID101->addItem(Q(inputs[i]));
    ListBoxID101->item(static_cast<int>(i))->setSelected(inSel[i]);
  }
  std::vector<std::string> outputs = MidiOutputDriverNames();
  // The returned count is the number of rows at the top of outputs that start selected, so order
  // and count must come from the same call.
  const int count = OrderOutputsByPorts(outputs);
  FillOutputList(outputs, count);
  SetEditInt(EditID103, TimerPeriod);
  ReRouteCheckbox->setChecked(Song.Switches && Song.Switches->RouteToSoftSynth.load());
  // The hook is asked only when the list holds more than one row; an index outside the list falls
  // back to row 0.
  const int item = DxiCombo->count() > 1 && DriverSetupHooks.DefaultSynthItem ? DriverSetupHooks.DefaultSynthItem() : 0;
  DxiCombo->setCurrentIndex(item >= 0 && item < DxiCombo->count() ? item : 0);
  // Connected after the first index is set, so opening the dialog does not load a synth.
  connect(DxiCombo, &QComboBox::currentIndexChanged, this, [this](int index) { DxiComboChange(index); });
  Initialized = true;
}

// The trim of the default soft synth, shown and edited while there is one.
void TDRIVERS::ShowTrim() {
  // The value stays 0 when there is no hook. The field holds whole decibels, with halves rounded
  // away from zero: 2.5 shows as 3 and -2.5 as -3.
  double trim = 0;
  const bool synth = DriverSetupHooks.SoftSynthTrimDB && DriverSetupHooks.SoftSynthTrimDB(trim);
  SetEditInt(Edit1, static_cast<int32_t>(std::lround(trim)));
  // The enabled state doubles as the flag by which accept() decides whether to read and store a
  // trim.
  Edit1->setEnabled(synth);
}

// Loads the picked synth at once instead of waiting for OK. Row 0 and the index -1 of an empty
// selection do nothing, so when a failed load sets the combo back to 0, the nested call returns at
// the first test.
void TDRIVERS::DxiComboChange(int index) {
  if (!Initialized || index <= 0) return;
  if (DriverSetupHooks.LoadDefaultSynth && DriverSetupHooks.LoadDefaultSynth(index)) {
    ShowTrim();
    return;
  }
  ErrorMessageBox("Error loading the synth into the default slot.");
  DxiCombo->setCurrentIndex(0);
}

// Rebuilds the list with its first selectedCount rows selected: with four items and a count of 2,
// rows 0 and 1 are selected, 2 and 3 are not.
void TDRIVERS::FillOutputList(const std::vector<std::string>& items, int selectedCount) {
  ListBoxID102->clear();
  for (size_t i = 0; i < items.size(); ++i) {
    ListBoxID102->addItem(Q(items[i]));
    ListBoxID102->item(static_cast<int>(i))->setSelected(static_cast<int>(i) < selectedCount);
  }
}

void TDRIVERS::ShowDelays() {
  SetEditInt(OutputDelayEdit, Song.Switches ? Song.Switches->NotifyDelayMs.load() : 0);
  SetEditInt(AudioDelayEdit, AudioLatencyMs);
}

// Texts and selection flags are copied into two vectors with matching indexes before
// FillOutputList clears the list. The vx:: prefix is needed to reach the free function, as the
// plain name finds this member.
int TDRIVERS::MoveSelectedToTop() {
  std::vector<std::string> items;
  std::vector<bool> selected;
  for (int i = 0; i < ListBoxID102->count(); ++i) {
    items.push_back(ListBoxID102->item(i)->text().toStdString());
    selected.push_back(ListBoxID102->item(i)->isSelected());
  }
  const int count = vx::MoveSelectedToTop(items, selected);
  FillOutputList(items, count);
  return count;
}

// Every field is read and checked before ApplyDriverChoice, so a value out of range returns with
// the dialog open and nothing applied.
void TDRIVERS::accept() {
  int32_t error = 0;
  TDriverChoice choice;
  choice.NotifyDelayMs = GetEditInt(OutputDelayEdit, 0, 2000, error, 0);
  if (error) return;
  choice.AudioLatencyMs = GetEditInt(AudioDelayEdit, 0, 2000, error, 0);
  if (error) return;
  choice.TimerPeriod = static_cast<uint8_t>(GetEditInt(EditID103, 1, 20, error, 10));
  if (error) return;
  int32_t trim = 0;
  if (Edit1->isEnabled()) {
    trim = GetEditInt(Edit1, -24, 24, error, 0);
    if (error) return;
  }
  // Item 0 of the soft-synth list is "none": nothing to re-route to.
  choice.RouteToSoftSynth = ReRouteCheckbox->isChecked() && DxiCombo->currentIndex() > 0;
  choice.Inputs = SelectedItems(ListBoxID101);
  choice.Outputs = SelectedItems(ListBoxID102);
  const TDriverApplyResult result = ApplyDriverChoice(choice);
  // Only TooManyPorts counts as leaving the ports as they were. A refusal never clears the flag,
  // so an earlier failed OK still makes Cancel restore the ports.
  if (result != TDriverApplyResult::TooManyPorts) portsTouched_ = true;
  if (result != TDriverApplyResult::Applied) {
    raise();
    activateWindow();
    return;
  }
  // The new ports are to stay from here on, so there is nothing left for reject() to restore.
  portsTouched_ = false;
  if (Edit1->isEnabled() && DriverSetupHooks.SetSoftSynthTrimDB) DriverSetupHooks.SetSoftSynthTrimDB(trim);
  // The wave output's own rate against the song's: a mismatch is told.
  CheckWaveOutMixFormat();
  TVXForm::accept();
}

void TDRIVERS::showEvent(QShowEvent* event) {
  TVXForm::showEvent(event);
  // Under the Japanese interface each device list is four lines of its face high.
  if (ActiveLanguageCode != 10) return;
  // QFontInfo gives the size of the font really in use. At 12 pixels the height is (12 + 2) * 4 =
  // 56, replacing the 150 set by DeviceList.
  const int h = (QFontInfo(font()).pixelSize() + 2) * 4;
  for (QListWidget* l : {ListBoxID101, ListBoxID102}) l->resize(l->width(), h);
}

void TDRIVERS::reject() {
  // Cancel keeps the set-up that was in force when the dialog opened, also
  // after a refused OK closed or changed the ports.
  if (portsTouched_) RestorePortSetup(before_);
  else FillUnusedOutputPorts();
  portsTouched_ = false;
  TVXForm::reject();
}

// The inner block destroys the dialog before FinishMidiDriverSetup runs. That call is made after
// Cancel too; the return value tells the caller which it was.
bool ShowMidiDriverSetup(bool atStartup) {
  bool ok = false;
  {
    TDRIVERS dialog(MainFormWidget());
    ok = RunModal(&dialog) == QDialog::Accepted;
  }
  FinishMidiDriverSetup(atStartup);
  return ok;
}

}  // namespace vx
