/*
 * Builds and runs the two audio driver dialogs, one for ASIO and one for the wave devices. Each
 * constructor fills its lists from the drivers and ports in use and keeps a copy of what Cancel
 * must put back. OK and Cancel both go through done, which lets FormCloseQuery apply or restore
 * the choice and closes the dialog only when that returns true. The ASIO dialog works on the
 * shared AsioDrv and AsioBufs while it is open: a clicked driver is loaded just long enough to
 * show it, and the chosen one is loaded again on closing.
 */
#include "setup/ui/audio_device_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "audio/base/audio_module.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_ports.h"
#include "audioengine/wave_in_record.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "setup/ui/setup_dialog_parts.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "transport/transport.h"

namespace vx {

TAudioDialogHooks AudioDialogHooks;

namespace {

// The parent widget owns the new control and deletes it, so the dialogs keep plain pointers.
template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* c = new T(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setGeometry(x, y, w, h);
  return c;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  auto* l = Make<QLabel>(parent, name, x, y, w, 17);
  l->setText(text);
  return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  auto* b = Make<QPushButton>(parent, name, x, y, w, 25);
  b->setText(text);
  // Otherwise Qt would make a focused button the default one in a dialog, and Enter would press it
  // instead of OK.
  b->setAutoDefault(false);
  return b;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The hook may be empty, in which case nothing further happens.
void ApplyFormatChange() {
  if (AudioDialogHooks.ApplyAudioFormatChange) AudioDialogHooks.ApplyAudioFormatChange();
}

// The JACK driver has no panel of its own: the server is set up in its own program.
const char kJackPanelText[] =
    "The JACK audio server is set up in its own program (for example QjackCtl or the desktop's audio "
    "settings): its sample rate and buffer size are used here as they are.";

}  // namespace

// ---- ASIO Audio Drivers ----

TASIODriverDialog::TASIODriverDialog(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("ASIODriverDialog"));
  setWindowTitle(Q(PS(3978)));
  resize(560, 432);
  Label1 = MakeLabel(this, "Label1", Q(PS(3979)), 10, 8, 250);
  ListBox1 = Make<QListWidget>(this, "ListBox1", 10, 28, 250, 80);
  InputPortsLabel = MakeLabel(this, "InputPortsLabel", Q(PS(3982)), 10, 114, 250);
  InputPortsListBox = Make<QListWidget>(this, "InputPortsListBox", 10, 134, 250, 90);
  InputPortsListBox->setSelectionMode(QAbstractItemView::MultiSelection);
  OutputPortsLabel = MakeLabel(this, "OutputPortsLabel", Q(PS(3983)), 10, 230, 250);
  OutputPortsListBox = Make<QListWidget>(this, "OutputPortsListBox", 10, 250, 250, 90);
  OutputPortsListBox->setSelectionMode(QAbstractItemView::MultiSelection);
  Label2 = MakeLabel(this, "Label2", Q(PS(3981)), 280, 8, 130);
  ResamplerQualityCombo = Make<QComboBox>(this, "ResamplerQualityCombo", 420, 5, 130, 24);
  AlwaysOnASIOCheckbox = Make<QCheckBox>(this, "AlwaysOnASIOCheckbox", 280, 36, 270, 20);
  AlwaysOnASIOCheckbox->setText(Q(PS(3984)));
  CheckBox1 = Make<QCheckBox>(this, "CheckBox1", 280, 58, 270, 20);
  CheckBox1->setText(Q(PS(3985)));
  BufferMSLabel = MakeLabel(this, "BufferMSLabel", Q(PS(4230)), 280, 86, 170);
  MSEdit = Make<QLineEdit>(this, "MSEdit", 460, 83, 90, 22);
  DriverInfoBox = Make<QGroupBox>(this, "DriverInfoBox", 280, 112, 270, 272);
  DriverInfoBox->setTitle(Q(PS(3986)));
  // Each entry holds the address of a label member, so the loop below can assign it. The English
  // texts stand until DisplayDriverInfo replaces them, which happens in the constructor only when
  // a driver is already loaded.
  const struct {
    QLabel** Field;
    const char* Name;
    const char* Text;
  } info[] = {{&lblName, "lblName", "name : "},
              {&lblVersion, "lblVersion", "version : "},
              {&lblInputChannels, "lblInputChannels", "input channels :"},
              {&lblOutputChannels, "lblOutputChannels", "output channels :"},
              {&lblCanSampleRate, "lblCanSampleRate", "allowed sample rates :"},
              {&lblBufferSizes, "lblBufferSizes", "buffer sizes :"},
              {&FormatLabel, "FormatLabel", "data format:"},
              {&lblbuffersizeinms, "lblbuffersizeinms", "Buffer size in MS:"},
              {&lblSamplingRateUsed, "lblSamplingRateUsed", "Actual ASIO Sample rate used:"}};
  // The long texts wrap onto a second line.
  const int heights[] = {17, 17, 17, 17, 30, 30, 30, 17, 30};
  // The heights follow the order of info. The last label starts at 18 + 175 + 16 = 209 and ends at
  // 239, inside the box's height of 272.
  int y = 18;
  for (size_t k = 0; k < std::size(info); ++k) {
    *info[k].Field = MakeLabel(DriverInfoBox, info[k].Name, QString::fromLatin1(info[k].Text), 8, y, 256);
    (*info[k].Field)->setWordWrap(true);
    (*info[k].Field)->resize(256, heights[k]);
    (*info[k].Field)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    y += heights[k] + 2;
  }
  AsioControlPanelButton =
      MakeButton(this, "AsioControlPanelButton", Q(PS(3980)), 10, 352, 250);
  OKButton = MakeButton(this, "OKButton", QStringLiteral("OK"), 280, 398, 85);
  CancelButton = MakeButton(this, "CancelButton", QStringLiteral("Cancel"), 372, 398, 85);
  HelpButton = MakeButton(this, "HelpButton", QStringLiteral("Help"), 464, 398, 85);
  OKButton->setDefault(true);
  SetTag(OKButton, 1);
  SetTag(CancelButton, 2);
  SetTag(HelpButton, 3);
  TranslateOKCancelHelp(this);

  ListAsioDrivers(AsioDrv.AsioDriverList);
  // This entry takes row 0, so rows and driver indexes differ by one: index -1, no driver, is row
  // 0, and index 2 is row 3. The handlers below rely on this shift.
  ListBox1->addItem(Q(PS(1007)));
  for (const TAsioDriverDesc& d : AsioDrv.AsioDriverList) ListBox1->addItem(Q(d.name));
  ClickedOnDifferentDriver = false;
  OriginalASIODriverIndex = AsioDrv.SelectedAsioDriverIndex;
  // Pairs count from 1. Input pair j is kept at j - 1 (0 to 15) and output pair j at 15 + j (16 to
  // 31); FormCloseQuery uses the same layout to put them back.
  for (int j = 1; j <= 16; ++j) {
    originalPairs_[static_cast<size_t>(j - 1)] = AsioPairOn(true, j);
    originalPairs_[static_cast<size_t>(15 + j)] = AsioPairOn(false, j);
  }
  // No handler is connected yet, so setting the row does not run DriverSelectionChanged, which
  // would reset the pairs and unload the driver in use.
  ListBox1->setCurrentRow(AsioDrv.SelectedAsioDriverIndex + 1);
  PossiblyDisplayASIOPorts();
  for (int msg = 3542; msg <= 3545; ++msg) ResamplerQualityCombo->addItem(Q(PS(msg)));
  // The option counts from 1 and the combo from 0. A stored 0 shows the first entry and a stored 9
  // the fourth, so the index stays within the four entries; OK adds the 1 back.
  ResamplerQualityCombo->setCurrentIndex(std::clamp<int>(MainOptions.GetByte(kAsioResamplerQualityOption), 1, 4) - 1);
  AlwaysOnASIOCheckbox->setChecked(MainOptions.GetBool(MainOpt::AsioOption944));
  CheckBox1->setChecked(MainOptions.GetBool(MainOpt::WarnUntestedAsioFormats));
  MSEdit->setText(QString::number(MainOptions.GetSmallInt(kAsioPreloadMsOption)));

  const std::pair<QWidget*, int> hints[] = {
      {Label1, 4212}, {ListBox1, 4212}, {AsioControlPanelButton, 4213}, {Label2, 4214},
      {ResamplerQualityCombo, 4214}, {AlwaysOnASIOCheckbox, 4215}, {BufferMSLabel, 4216}, {MSEdit, 4216},
      {CheckBox1, 4217}, {InputPortsLabel, 4218}, {InputPortsListBox, 4218}, {OutputPortsLabel, 4219},
      {OutputPortsListBox, 4219}, {DriverInfoBox, 4220}, {lblName, 4221}, {lblVersion, 4222},
      {lblInputChannels, 4223}, {lblOutputChannels, 4224}, {lblCanSampleRate, 4225}, {lblBufferSizes, 4226},
      {FormatLabel, 4227}, {lblbuffersizeinms, 4228}, {lblSamplingRateUsed, 4229}};
  for (const auto& [w, id] : hints) w->setToolTip(Q(PSHint(id)));

  connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int) { DriverSelectionChanged(); });
  connect(AsioControlPanelButton, &QPushButton::clicked, this, [this] { AsioControlPanelButtonClick(); });
  connect(OKButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
}

// Writes the captions first and adds values as the driver answers, so a failed channel, buffer or
// rate query leaves a bare caption. Without a loaded driver only the captions remain, which is how
// the values of an earlier driver disappear.
void TASIODriverDialog::DisplayDriverInfo() {
  const auto named = [](int msg) { return Q(PS(msg)) + QStringLiteral(" : "); };
  const QString inFormat = Q(PS(3554)) + QLatin1Char(' ');
  const QString outFormat = Q(PS(3555)) + QLatin1Char(' ');
  const QString bufferMs = Q(PS(3561)) + QLatin1Char(' ');
  const QString rateUsed = Q(PS(3564)) + QLatin1Char(' ');
  lblName->setText(named(3549));
  lblVersion->setText(named(3550));
  lblInputChannels->setText(named(3551));
  lblOutputChannels->setText(named(3552));
  lblCanSampleRate->setText(named(3553));
  lblBufferSizes->setText(Q(PS(3556)) + QLatin1Char(' '));
  FormatLabel->setText(inFormat);
  lblbuffersizeinms->setText(bufferMs);
  lblSamplingRateUsed->setText(rateUsed);
  if (!AsioDrv.AsioDriver) return;
  char name[32] = {};
  AsioDrv.AsioDriver->GetDriverName(name);
  lblName->setText(named(3549) + QString::fromUtf8(name));
  char version[16];
  // The dollar sign, eight hex digits and the end mark need 10 of the 16 characters; version 18
  // shows as $00000012.
  std::snprintf(version, sizeof version, "$%08X", static_cast<uint32_t>(AsioDrv.AsioDriver->GetDriverVersion()));
  lblVersion->setText(named(3550) + QString::fromLatin1(version));
  int32_t ins = 0, outs = 0;
  if (AsioDrv.AsioDriver->GetChannels(ins, outs) == ASE_OK) {
    lblInputChannels->setText(named(3551) + QString::number(ins));
    lblOutputChannels->setText(named(3552) + QString::number(outs));
  }
  QString rates = named(3553);
  for (int r : {22050, 44100, 48000, 96000})
    rates += QStringLiteral("%1 <%2> ").arg(r).arg(Q(AsioDrv.AsioDriver->CanSampleRate(r) == ASE_OK ? PS(3548) : PS(3547)));
  lblCanSampleRate->setText(rates.trimmed());
  // Channel 0 stands for its whole direction here; the formats of the other channels are not asked
  // for.
  TAsioChannelInfo in, out;
  in.channel = 0;
  in.isInput = 1;
  out.channel = 0;
  out.isInput = 0;
  const bool hasIn = AsioDrv.AsioDriver->GetChannelInfo(in) == ASE_OK;
  const bool hasOut = AsioDrv.AsioDriver->GetChannelInfo(out) == ASE_OK;
  FormatLabel->setText(inFormat + (hasIn ? Q(AsioSampleTypeName(in.type)) : QString()) +
                       QString(13, QLatin1Char(' ')) + outFormat +
                       (hasOut ? Q(AsioSampleTypeName(out.type)) : QString()));
  int32_t minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
  // The first arg call fills %1 and %2 together and each later one replaces the lowest marker
  // left, so the calls must keep the order of the template.
  if (AsioDrv.AsioDriver->GetBufferSize(minSize, maxSize, preferred, granularity) == ASE_OK)
    lblBufferSizes->setText(QStringLiteral("%1 %2=%3 %4=%5 %6=%7 %8=%9")
                                .arg(Q(PS(3556)), Q(PS(3557)))
                                .arg(minSize)
                                .arg(Q(PS(3558)))
                                .arg(maxSize)
                                .arg(Q(PS(3559)))
                                .arg(preferred)
                                .arg(Q(PS(3560)))
                                .arg(granularity));
  double rate = 0;
  // A rate of 0 counts as no answer, since it is the divisor below.
  if (AsioDrv.AsioDriver->GetSampleRate(rate) == ASE_OK && rate > 0) {
    // 441 samples at 44100 give 10 and show without decimals; 1024 at 48000 give 21.333 and show
    // as 21.33.
    const double ms = preferred / rate * 1000;
    const QString shown = ms == std::floor(ms) ? QString::number(static_cast<int64_t>(ms)) : QString::number(ms, 'f', 2);
    lblbuffersizeinms->setText(bufferMs + shown);
    // Rounded before the comparison, so a driver that reports 44099.9996 still matches a song rate
    // of 44100.
    const long r = std::lround(rate);
    lblSamplingRateUsed->setText(rateUsed + QString::number(r) + QLatin1Char(' ') +
                                 Q(r == SongSampleRate ? PS(3562) : PS(3563)));
  }
}

// Adds rows without clearing, so both lists must be empty on entry: the constructor has just made
// them, and DriverSelectionChanged clears them first.
void TASIODriverDialog::PossiblyDisplayASIOPorts() {
  if (!AsioDrv.AsioDriver) return;
  DisplayDriverInfo();
  int32_t ins = 0, outs = 0;
  if (AsioDrv.AsioDriver->GetChannels(ins, outs) != ASE_OK) {
    ErrorMessageBox("GetChannels failed");
    return;
  }
  for (bool input : {true, false}) {
    QListWidget* list = input ? InputPortsListBox : OutputPortsListBox;
    // Five channels give two pairs, and the odd last channel gets no row. More than 16 pairs are
    // not shown, as the pair flags are handled for 1 to 16.
    const int pairs = std::min((input ? ins : outs) / 2, 16);
    for (int j = 1; j <= pairs; ++j) {
      TAsioChannelInfo a, b;
      // Channels count from 0, so pair 3 covers channels 4 and 5.
      a.channel = 2 * j - 2;
      a.isInput = input;
      b.channel = 2 * j - 1;
      b.isInput = input;
      AsioDrv.AsioDriver->GetChannelInfo(a);
      AsioDrv.AsioDriver->GetChannelInfo(b);
      list->addItem(QStringLiteral("(%1,%2) ").arg(2 * j - 2).arg(2 * j - 1) + QString::fromUtf8(a.name) +
                    QStringLiteral(" + ") + QString::fromUtf8(b.name));
    }
    // The selection is taken from the pair flags, so these must be set before this method is
    // called. Row j - 1 shows pair j.
    for (int j = 1; j <= pairs; ++j) list->item(j - 1)->setSelected(AsioPairOn(input, j));
  }
}

namespace {

// A song that plays stops before the driver changes under it.
bool LoadDriverAfterStop(const std::string& name) {
  // Switches may be null, which counts as not playing.
  if (Song.Switches && Song.Switches->SongPlaying.load()) StopPlayback(false);
  return LoadAsioDriver(name);
}

}  // namespace

// Loads the clicked driver only to read its details, then unloads it. The pair flags get their
// starting values before the lists are filled, because the lists take their selection from them;
// after that the user's choice of pairs lives in the lists alone until FormCloseQuery reads it.
void TASIODriverDialog::DriverSelectionChanged() {
  // Tells Cancel that the driver and its pairs may have changed and must be restored.
  ClickedOnDifferentDriver = true;
  InputPortsListBox->clear();
  OutputPortsListBox->clear();
  const int row = ListBox1->currentRow();
  // Row 0 has no driver behind it, and Qt gives -1 when no row is current; neither may reach the
  // index row - 1 below.
  if (row <= 0) {
    DisplayDriverInfo();
    return;
  }
  if (LoadDriverAfterStop(AsioDrv.AsioDriverList[static_cast<size_t>(row - 1)].name)) {
    // The former driver's pairs say nothing about this one, so all 32 flags are cleared before the
    // first output pair, and the first input pair if there are inputs, is turned on.
    for (int j = 1; j <= 16; ++j) {
      SetAsioPairOn(true, j, false);
      SetAsioPairOn(false, j, false);
    }
    SetAsioPairOn(false, 1, true);
    int32_t ins = 0, outs = 0;
    AsioBufs.AsioInputsOn = AsioDrv.AsioDriver->GetChannels(ins, outs) == ASE_OK && ins >= 1;
    if (AsioBufs.AsioInputsOn) SetAsioPairOn(true, 1, true);
    PossiblyDisplayASIOPorts();
  } else {
    DisplayDriverInfo();
  }
  // The choice takes effect only with OK.
  UnloadAsioDriver();
}

// A click in the list leaves no driver loaded, so the one of the current row is loaded for the
// panel and unloaded at the end. A driver that was already loaded is used as it is and stays
// loaded.
void TASIODriverDialog::AsioControlPanelButtonClick() {
  const int row = ListBox1->currentRow();
  const bool loadedHere = !AsioDrv.AsioDriver;
  if (loadedHere) {
    if (row <= 0) {
      OKMessageBox(PS(3546));
      return;
    }
    if (!LoadDriverAfterStop(AsioDrv.AsioDriverList[static_cast<size_t>(row - 1)].name)) {
      ErrorMessageBox(PS(2599));
      return;
    }
  }
  // The dialog takes no input while the call runs, so the driver cannot be switched or unloaded
  // through it meanwhile.
  setEnabled(false);
  const ASIOError e = AsioDrv.AsioDriver->ControlPanel();
  setEnabled(true);
  raise();
  if (e == ASE_NotPresent) OKMessageBox(kJackPanelText);
  // The panel may have changed the buffer size or the rate, so the values are read again, and this
  // must come before the unload.
  DisplayDriverInfo();
  if (loadedHere) UnloadAsioDriver();
}

// Applies the choice on OK, restores the old one on Cancel, and returns false to keep the dialog
// open. On OK the order matters: the list selections are read, then the driver is loaded, then the
// pair flags are set, and the format change is applied before streaming starts.
bool TASIODriverDialog::FormCloseQuery(bool ok) {
  const int row = ListBox1->currentRow();
  if (ok) {
    int32_t error = 0;
    const int32_t ms = GetEditInt(MSEdit, 200, 10000, error, MainOptions.GetSmallInt(kAsioPreloadMsOption));
    // A number that GetEditInt rejects leaves the stored value alone and does not stop the dialog
    // from closing. The upper limit of 10000 fits the 16-bit option.
    if (error == 0) MainOptions.SetSmallInt(kAsioPreloadMsOption, static_cast<int16_t>(ms));
    MainOptions.SetBool(MainOpt::WarnUntestedAsioFormats, CheckBox1->isChecked());
    MainOptions.SetByte(kAsioResamplerQualityOption, static_cast<uint8_t>(ResamplerQualityCombo->currentIndex() + 1));
    MainOptions.SetBool(MainOpt::AsioOption944, AlwaysOnASIOCheckbox->isChecked());
    // Row 0 becomes -1, which the check near the end takes as no ASIO driver.
    AsioDrv.SelectedAsioDriverIndex = row - 1;
    if (row > 0) {
      // The pairs the lists show, read before loading the driver may clear them.
      std::array<bool, 32> chosen{};
      for (int j = 1; j <= InputPortsListBox->count() && j <= 16; ++j)
        chosen[static_cast<size_t>(j - 1)] = InputPortsListBox->item(j - 1)->isSelected();
      for (int j = 1; j <= OutputPortsListBox->count() && j <= 16; ++j)
        chosen[static_cast<size_t>(15 + j)] = OutputPortsListBox->item(j - 1)->isSelected();
      const std::string name = AsioDrv.AsioDriverList[static_cast<size_t>(row - 1)].name;
      if (LoadDriverAfterStop(name)) {
        // All 16 pairs are written, so those without a row are turned off: with 4 input rows,
        // input pairs 5 to 16 go off.
        for (int j = 1; j <= 16; ++j) {
          SetAsioPairOn(true, j, j <= InputPortsListBox->count() && chosen[static_cast<size_t>(j - 1)]);
          SetAsioPairOn(false, j, j <= OutputPortsListBox->count() && chosen[static_cast<size_t>(15 + j)]);
        }
        AsioBufs.AsioInputsOn = AsioPairOn(true, 1);
        ApplyFormatChange();
        // The chosen driver streams at once (soft synths, monitoring).
        if (!AsioDrv.AsioRunning.load()) StartAsioDriver();
      } else {
        // No driver is loaded, yet the choice stands (so no MME question follows).
        AsioDrv.SelectedAsioDriverIndex = row - 1;
      }
    }
    BuildAsioPortNames();
  } else if (ClickedOnDifferentDriver) {
    // Cancel: the driver and its pairs as they were when the dialog opened.
    for (int j = 1; j <= 16; ++j) {
      // The flags go back before the driver is loaded, since AsioInputsOn is worked out from them
      // right after the load.
      SetAsioPairOn(true, j, originalPairs_[static_cast<size_t>(j - 1)]);
      SetAsioPairOn(false, j, originalPairs_[static_cast<size_t>(15 + j)]);
    }
    // An index of -1 means that no driver was selected when the dialog opened, so unloading is all
    // there is to undo. The upper check keeps the index inside the list.
    if (OriginalASIODriverIndex < 0 || OriginalASIODriverIndex >= static_cast<int32_t>(AsioDrv.AsioDriverList.size())) {
      UnloadAsioDriver();
    } else if (LoadDriverAfterStop(AsioDrv.AsioDriverList[static_cast<size_t>(OriginalASIODriverIndex)].name)) {
      AsioBufs.AsioInputsOn = AsioPairOn(true, 1);
      BuildAsioPortNames();
      if (!AsioDrv.AsioRunning.load()) StartAsioDriver();
    }
  } else if (AsioDrv.AsioDriver && !AsioDrv.AsioRunning.load() && AsioAlwaysOn()) {
    // Cancel without a click in the list: the driver was not switched, but a loaded one that
    // stands idle is started when AsioAlwaysOn says so.
    StartAsioDriver();
  }
  // Reached from OK with row 0, and also from Cancel when no driver is selected. Declining the
  // question keeps the dialog open; agreeing stops ASIO and sets the driver option to 0, after
  // which DriverIsAsio returns false.
  if (AsioDrv.SelectedAsioDriverIndex == -1) {
    if (!YesNoMessageBox(PS(2586))) return false;
    StopAsio();
    MainOptions.SetByte(MainOpt::AudioDriver, 0);
    ApplyFormatChange();
  }
  return true;
}

// FormCloseQuery can show message boxes, during which done may be called again; closing_ makes
// such a call return at once. It is cleared even when the close is refused, so that a later OK or
// Cancel still works.
void TASIODriverDialog::done(int result) {
  if (closing_) return;
  closing_ = true;
  const bool close = FormCloseQuery(result == QDialog::Accepted);
  closing_ = false;
  if (close) TVXForm::done(result);
}

void ShowAsioDriverDialog(QWidget* owner) {
  // The constructor fills the driver list, so the test for an empty list has to come after it.
  // Without an owner the dialog is shown even when the list is empty.
  TASIODriverDialog d(owner);
  // No driver on this machine: nothing to choose.
  if (AsioDrv.AsioDriverList.empty() && owner) return;
  RunModal(&d);
}

// ---- Audio Drivers (wave devices) ----

TAudioDriverForm::TAudioDriverForm() : TVXForm(nullptr) {
  setObjectName(QStringLiteral("AudioDriverForm"));
  setWindowTitle(Q(PS(1794)));
  resize(420, 380);
  OutputDriversLabel = MakeLabel(this, "OutputDriversLabel", SetupCaption(1796, "&Audio Output Driver(s)"), 10, 8, 400);
  DriversList = Make<QListWidget>(this, "DriversList", 10, 28, 400, 130);
  DriversList->setSelectionMode(QAbstractItemView::MultiSelection);
  InputDriversLabel = MakeLabel(this, "InputDriversLabel", SetupCaption(1795, "Audio &Input Driver(s)"), 10, 196, 400);
  InputDriversList = Make<QListWidget>(this, "InputDriversList", 10, 216, 400, 120);
  InputDriversList->setSelectionMode(QAbstractItemView::MultiSelection);
  MoveToTop = MakeButton(this, "MoveToTop", Q(PS(1992)), 10, 164, 240);
  OKButton = MakeButton(this, "OKButton", QStringLiteral("OK"), 140, 346, 85);
  CancelButton = MakeButton(this, "CancelButton", QStringLiteral("Cancel"), 232, 346, 85);
  HelpButton = MakeButton(this, "HelpButton", QStringLiteral("Help"), 324, 346, 85);
  OKButton->setDefault(true);
  SetTag(OKButton, 1);
  SetTag(CancelButton, 2);
  SetTag(HelpButton, 3);
  TranslateOKCancelHelp(this);
  // Taken before anything changes. FormCloseQuery may rewrite the ports and then refuse to close,
  // and a later Cancel must still find the values from the opening.
  saved_ = {AudioMod.AudioOutputPortCount.load(), AudioMod.AudioInputPortCount.load(), AsioDrv.AudioOutputPortNames, AsioDrv.AudioInputPortNames,
            AudioPortsVars.AudioOutputDeviceIds, AudioPortsVars.AudioInputDeviceIds, Ini.StereoRecording};
  // The ampersand in a caption makes a keyboard shortcut, and the buddy is the list that receives
  // the focus from it.
  OutputDriversLabel->setBuddy(DriversList);
  InputDriversLabel->setBuddy(InputDriversList);
  for (auto [w, id] : {std::pair<QWidget*, int>{DriversList, 4204}, {OutputDriversLabel, 4204},
                       {InputDriversList, 4205}, {InputDriversLabel, 4205}, {MoveToTop, 4206}})
    w->setToolTip(Q(PSHint(id)));

  // Device 0 is the wave mapper's own device here, so the list starts with it.
  for (UINT id = 0; id < waveOutGetNumDevs(); ++id) DriversList->addItem(Q(WaveOutDeviceName(static_cast<int32_t>(id))));
  for (UINT id = 0; id < waveInGetNumDevs(); ++id) {
    const std::string name = WaveInDeviceName(static_cast<int32_t>(id));
    InputDriversList->addItem(Q(name));
    // Inputs in use are only selected; unlike the outputs below, they keep their place in the
    // list.
    InputDriversList->item(InputDriversList->count() - 1)->setSelected(IsAudioInputPortName(name));
  }
  // The ports in use go to the top, in port order, selected.
  int counted = 0;
  // Ports are taken from last to first and each goes to row 0, so for ports A and B first B is
  // placed and then A above it, giving A, B. The search starts below the rows already placed, so a
  // second port of the same name finds the next matching device.
  for (int32_t n = std::min(AudioMod.AudioOutputPortCount.load(), 16); n >= 1; --n) {
    const QString name = Q(AsioDrv.AudioOutputPortNames[static_cast<size_t>(n - 1)]);
    for (int i = counted; i < DriversList->count(); ++i) {
      if (DriversList->item(i)->text().compare(name, Qt::CaseInsensitive) != 0) continue;
      DriversList->insertItem(0, DriversList->takeItem(i));
      ++counted;
      break;
    }
  }
  for (int i = 0; i < counted; ++i) DriversList->item(i)->setSelected(true);

  connect(MoveToTop, &QPushButton::clicked, this, [this] { MoveToTopClick(); });
  connect(OKButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
}

// Moves the selected rows among the first 16 to the top in their present order and returns how
// many there were. The items are noted before the first move because moving changes row numbers:
// rows 2 and 5 end up as rows 0 and 1.
int32_t TAudioDriverForm::MoveSelectedToTop() {
  std::vector<QListWidgetItem*> noted;
  for (int i = 0; i < DriversList->count() && i < 16; ++i) {
    QListWidgetItem* item = DriversList->item(i);
    if (!item->isSelected()) continue;
    item->setSelected(false);
    noted.push_back(item);
  }
  int at = 0;
  for (QListWidgetItem* item : noted) {
    // takeItem hands the item to the caller and insertItem gives it back to the list, so the noted
    // pointers stay valid throughout. The row is looked up afresh since earlier moves may have
    // shifted it.
    DriversList->insertItem(at++, DriversList->takeItem(DriversList->row(item)));
  }
  return static_cast<int32_t>(noted.size());
}

void TAudioDriverForm::MoveToTopClick() {
  const int32_t n = MoveSelectedToTop();
  // The moved items come back unselected, so they are selected again by position: they now fill
  // rows 0 to n - 1.
  DriversList->clearSelection();
  for (int i = 0; i < n; ++i) DriversList->item(i)->setSelected(true);
}

// OK rebuilds the ports from the selected rows, outputs first, and tests them before the inputs
// are touched. A refused test returns false with the ports already rewritten; another OK starts
// again from a count of 0, and Cancel restores everything from saved_.
bool TAudioDriverForm::FormCloseQuery(bool ok) {
  if (!ok) {
    AudioMod.AudioOutputPortCount.store(saved_.OutCount);
    AudioMod.AudioInputPortCount.store(saved_.InCount);
    AsioDrv.AudioOutputPortNames = saved_.OutNames;
    AsioDrv.AudioInputPortNames = saved_.InNames;
    AudioPortsVars.AudioOutputDeviceIds = saved_.OutIds;
    AudioPortsVars.AudioInputDeviceIds = saved_.InIds;
    Ini.StereoRecording = saved_.Stereo;
    return true;
  }
  AudioMod.AudioOutputPortCount.store(0);
  int selected = 0;
  for (int i = 0; i < DriversList->count(); ++i) {
    if (!DriversList->item(i)->isSelected()) continue;
    if (++selected == 17) {
      OKMessageBox(PS(1836));
      return true;
    }
    // Rows are handed over from the top down, so the order made with MoveToTop is the order in
    // which the ports are added.
    AddAudioOutputPort(DriversList->item(i)->text().toStdString());
  }
  // With no row selected a default output is set instead of leaving the count at 0 on purpose.
  if (AudioMod.AudioOutputPortCount.load() == 0) SetDefaultAudioOutputPort();
  // A failed test does not forbid the choice: OK in the message keeps it and goes on, while Cancel
  // returns to the form.
  if (!TestOpenWaveOutDevices(false) && !OKCancelMessageBox(PS(1837) + "\r\r" + PS(1970) + "\r\r" + PS(1839)))
    return false;
  AudioMod.AudioInputPortCount.store(0);
  selected = 0;
  for (int i = 0; i < InputDriversList->count(); ++i) {
    if (!InputDriversList->item(i)->isSelected()) continue;
    if (++selected == 17) {
      OKMessageBox(PS(1836));
      return true;
    }
    AddAudioInputPort(InputDriversList->item(i)->text().toStdString());
  }
  // No selected input falls back to the default one. More than one turns StereoRecording on, while
  // exactly one leaves that setting alone.
  if (AudioMod.AudioInputPortCount.load() == 0) SetDefaultAudioInputPort();
  else if (AudioMod.AudioInputPortCount.load() > 1) Ini.StereoRecording = 1;
  if (!TestOpenWaveInDevices() && !OKCancelMessageBox(PS(1840) + "\r\r" + PS(1838) + "\r\r" + PS(1839))) return false;
  // Comes after both tests, so the format change is applied only to ports that opened or that the
  // user accepted anyway.
  ApplyFormatChange();
  // The Mixer's output strips carry the port names.
  if (MixerHandle != NullWindow) PostMessage(MixerHandle, WM_USER + 1, 0, 0);
  return true;
}

void TAudioDriverForm::done(int result) {
  // A refused close leaves the form open with the user's selection still in the lists.
  if (FormCloseQuery(result == QDialog::Accepted)) TVXForm::done(result);
}

void ShowAudioDriverDialog() {
  TAudioDriverForm d;
  RunModal(&d);
}

}  // namespace vx
