/*
 * Lays out the audio settings page and carries values between its controls and the option stores:
 * Ini, MainOptions, the DMA slots in ConfigVars and the song format globals. The constructor only
 * builds and connects the controls; FrameCreate fills them and takes the Old... values, so it has
 * to run before CancelRoutine or CloseQueryRoutine can restore or compare anything. File type,
 * driver type, track buffer and 16-bit I/O act as soon as they are changed, while most other
 * controls are read in CloseQueryRoutine. That routine checks and stores the fields, converts the
 * song's audio if asked, and then restarts whatever the changes affect. Initializing is the shared
 * guard that keeps selections set by code from being handled as the user's choices.
 */
#include "setup/ui/audio_settings_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_ports.h"
#include "audioengine/audio_thread.h"
#include "audioengine/format_codes.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "core/file_dialog_options.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/progress_forms.h"
#include "platform/devices/audio.h"
#include "settings/config_file.h"
#include "settings/driver_setup.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/window_positions.h"
#include "setup/ui/audio_device_dialogs.h"
#include "setup/ui/preferences_dialog.h"
#include "setup/ui/setup_dialog_parts.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"

namespace vx {

namespace {

// One entry of the file type list: sample width in bits, rate in Hz, and the tail of the caption,
// which FrameCreate puts after the width and message 1598.
struct TFileType {
  uint8_t Bits;
  int32_t Rate;
  const char* Shown;
};
// The position here is the combo box index, and other code relies on it:
// SetTheSamplingRateAndBitResolution accepts 0 to 7, and FileTypeComboChange tries the devices for
// 0 to 5 only. A reordered table needs both changed with it.
constexpr TFileType kFileTypes[8] = {{24, 96000, ", 96"}, {24, 48000, ", 48"}, {24, 44100, ", 44.1"},
                                     {24, 22050, ", 22.05"}, {16, 96000, ", 96"}, {16, 48000, ", 48"},
                                     {16, 44100, ", 44.1"}, {16, 22050, ", 22.05"}};

// Without a Switches object the clock counts as stopped.
bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }
// Reads the stored option, not the combo box, so during a driver change the answer flips at the
// moment the option is written.
bool DriverIsAsioChoice() { return MainOptions.GetByte(MainOpt::AudioDriver) == 1; }
// A hook that is not installed counts as no audio in the song, which leaves the format and the
// temporary folder free to change.
bool SongHoldsAudio() { return PreferencesHooks.SongHoldsAudio && PreferencesHooks.SongHoldsAudio(); }

// A caption that holds for the MME driver only: its message and "(MME only)",
// translated or not.
QString MmeOnly(int id, const char* designed) {
  // The built-in text stands in only when the catalogue does not hold the message; the suffix,
  // message 3155, is added in both cases.
  return (MessageIdHeld(static_cast<uint16_t>(id)) ? QString::fromStdString(PS(id)) : QString::fromUtf8(designed)) +
         QStringLiteral(" ") + QString::fromStdString(PS(3155));
}

// The object name matters beyond debugging: the constructor looks controls up by it to attach
// their hints.
QComboBox* Combo(QWidget* parent, const char* name, int x, int y, int w) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setGeometry(x, y, w, 22);
  return c;
}

// With auto-default off, pressing Enter in one of the edit fields does not click this button as
// the dialog's default.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(x, y, w, 24);
  b->setAutoDefault(false);
  return b;
}

// The input level meter window closes before devices change, and the devices
// get a second to settle.
void CloseInputMeterWindow() {
  // With the meters hidden there is nothing to close, and the one-second wait is skipped too.
  if (WinPos.VUMetersVisible == 0) return;
  // The window is found by its object name among the top-level windows, so this page needs no
  // knowledge of its class.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("VUForm")) w->close();
  WaitDispatchingMessages(1000);
}

}  // namespace

// Gives the table index of a format, for example 2 for 24 bits at 44100 Hz, or -1 for a pair not
// in the table. FrameCreate passes the -1 on to the combo box, which then shows no selection.
int FileTypeIndexOf(int32_t bits, int32_t rate) {
  for (int i = 0; i < 8; ++i)
    if (kFileTypes[i].Bits == bits && kFileTypes[i].Rate == rate) return i;
  return -1;
}

// Places the controls at fixed positions and connects them, without loading any setting; the lists
// stay empty until FrameCreate.
TAudioSettingsFrame::TAudioSettingsFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AudioFrame1"));
  auto* group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("GroupBox1"));
  group->setGeometry(6, 2, 300, 140);
  SetupLabel(group, "Label3", SetupCaption(1594, "Audio File Type"), 8, 6, 120);
  FileTypeCombo = Combo(group, "FileTypeCombo", 130, 4, 160);
  SetupLabel(group, "Label1", MmeOnly(1595, "DMA Size:"), 8, 34, 172);
  DMASizeEdit = SetupEdit(group, "DMASizeEdit", 0, 184, 32, 80);
  SetupLabel(group, "Label2", MmeOnly(1596, "DMA Offset:"), 8, 62, 172);
  DMAOffsetEdit = SetupEdit(group, "DMAOffsetEdit", 0, 184, 60, 80);
  DefaultButton = Button(group, "DefaultButton", MmeOnly(1601, "Default"), 8, 94, 160);

  SetupLabel(this, "DriverTypeLabel", SetupCaption(3916, "Audio Driver Type"), 316, 6, 130);
  DriverTypeCombo = Combo(this, "DriverTypeCombo", 450, 4, 96);
  DriversButton = Button(this, "DriversButton", SetupCaption(1797, "&Drivers..."), 550, 3, 80);
  SetupLabel(this, "OffsetLabel", SetupCaption(1597, "Offset In MS:"), 316, 34, 256);
  OffsetInMSEdit = SetupEdit(this, "OffsetInMSEdit", 0, 574, 32, 56);
  SetupLabel(this, "BufferMSLabel", MmeOnly(1988, "Output Buffer Milliseconds:"), 316, 60, 256);
  MSEdit = SetupEdit(this, "MSEdit", 0, 574, 58, 56);
  SetupLabel(this, "InputBufferSecondsLabel", MmeOnly(1906, "Input Buffer Seconds:"), 316, 86, 256);
  InputBufferSecondsEdit = SetupEdit(this, "InputBufferSecondsEdit", 0, 574, 84, 56);
  SetupLabel(this, "Label5", SetupCaption(3145, "Recording Offset MS (MME Only): "), 316, 112, 256);
  RecordingOffsetEdit = SetupEdit(this, "RecordingOffsetEdit", 0, 574, 110, 56);

  SetupLabel(this, "TempDirLabel", SetupCaption(1605, "Audio Temp Directory"), 6, 150, 140);
  TempDirectoryEdit = SetupEdit(this, "TempDirectoryEdit", 0, 150, 148, 380);
  BrowseButton = Button(this, "BrowseButton", SetupCaption(1907, "Browse"), 540, 147, 90);

  SetupLabel(this, "InputChannelLabel", SetupCaption(1989, "Input Channel for MONO Tracks:"), 6, 180, 210);
  RecordInputCombo = Combo(this, "RecordInputCombo", 220, 178, 130);
  SetupLabel(this, "TrackBufferLabel", SetupCaption(1602, "Track Buffer Size:"), 360, 180, 130);
  TrackBufferCombo = Combo(this, "TrackBufferCombo", 500, 178, 130);
  SetupLabel(this, "Label4", SetupCaption(3140, "Buffer Size for Edit/Save:"), 6, 206, 210);
  EditBufferCombo = Combo(this, "EditBufferCombo", 220, 204, 130);
  SetupLabel(this, "Label14", SetupCaption(3141, "Speed Change Quality:"), 360, 206, 140);
  Qualitycombo = Combo(this, "Qualitycombo", 500, 204, 130);
  SetupLabel(this, "ThreadLabel", SetupCaption(1991, "Audio I/O Thread") + QStringLiteral(" ") + QString::fromStdString(PS(3155)), 6, 232, 210);
  AudioIOThreadCombo = Combo(this, "AudioIOThreadCombo", 220, 230, 260);

  FullDuplexCheckbox = SetupCheck(this, "FullDuplexCheckbox", SetupCaption(1606, "Full Duplex (Record/Play at same time)"), 6, 260, 310);
  QuickVolumeChangeCheckbox = SetupCheck(this, "QuickVolumeChangeCheckbox", SetupCaption(1647, "&Quick Volume Change"), 6, 282, 310);
  AdvancedSyncCheckbox = SetupCheck(this, "AdvancedSyncCheckbox", MmeOnly(1669, "&Advanced MIDI to Audio Sync"), 6, 304, 310);
  RealtimeEffectsCheckbox = SetupCheck(this, "RealtimeEffectsCheckbox", SetupCaption(1990, "&Realtime Effects Enabled"), 6, 326, 310);
  // The two longest captions take whole rows below the columns.
  Use16BitIOCheckBox = SetupCheck(this, "Use16BitIOCheckBox", MmeOnly(2122, "&Use 16-bit I/O for higher bit res. file types"), 6, 440, 620);
  AlwaysRecordAudioCheckbox = SetupCheck(this, "AlwaysRecordAudioCheckbox", SetupCaption(2368, "Al&ways record audio too, if current track is MIDI"), 6, 348, 310);
  BackupAudioTakesCheckbox = SetupCheck(this, "BackupAudioTakesCheckbox", SetupCaption(2369, "&Backup most recent audio take"), 6, 370, 310);
  SubgroupCheckBox = SetupCheck(this, "SubgroupCheckBox", SetupCaption(3142, "Unassigned Output Ports Work As Subgroups"), 320, 260, 310);
  MonoTracksCanUseStereoEffectsCheckbox = SetupCheck(this, "MonoTracksCanUseStereoEffectsCheckbox", SetupCaption(3143, "Mono Tracks can use effects in Stereo mode"), 320, 282, 310);
  IMcheckBox = SetupCheck(this, "IMcheckBox", SetupCaption(3917, "Enable Input Monitoring (ASIO Only)"), 320, 304, 310);
  RecordIMWetCheckBox = SetupCheck(this, "RecordIMWetCheckBox", SetupCaption(3918, "Allow IM effects recording (ASIO only)"), 320, 326, 310);
  CheckBox1 = SetupCheck(this, "CheckBox1", SetupCaption(6172, "Use smaller MME buffers if song has gain nodes"), 6, 462, 620);
  ResetEffectsButton = Button(this, "ResetEffectsButton", SetupCaption(3139, "Reset Realtime Effects"), 320, 352, 200);
  Button1 = Button(this, "Button1", SetupCaption(3144, "Soft Synth Latency Adjust..."), 320, 382, 200);
  // Each control's hint, on the control and on the label that names it.
  const std::pair<const char*, int> hints[] = {
      {"FileTypeCombo", 4243},          {"Label3", 4243},
      {"DMASizeEdit", 4244},            {"Label1", 4244},
      {"DMAOffsetEdit", 4245},          {"Label2", 4245},
      {"DriverTypeCombo", 4246},        {"DriverTypeLabel", 4246},
      {"DriversButton", 4247},          {"DefaultButton", 4248},
      {"IMcheckBox", 4249},             {"RecordIMWetCheckBox", 4250},
      {"ResetEffectsButton", 4251},     {"Use16BitIOCheckBox", 4252},
      {"OffsetInMSEdit", 4253},         {"OffsetLabel", 4253},
      {"MSEdit", 4254},                 {"BufferMSLabel", 4254},
      {"RecordInputCombo", 4255},       {"InputChannelLabel", 4255},
      {"TrackBufferCombo", 4256},       {"TrackBufferLabel", 4256},
      {"InputBufferSecondsEdit", 4257}, {"InputBufferSecondsLabel", 4257},
      {"EditBufferCombo", 4258},        {"Label4", 4258},
      {"TempDirectoryEdit", 4259},      {"TempDirLabel", 4259},
      {"BrowseButton", 4259},           {"FullDuplexCheckbox", 4260},
      {"AdvancedSyncCheckbox", 4261},   {"QuickVolumeChangeCheckbox", 4262},
      {"RealtimeEffectsCheckbox", 4263}, {"ThreadLabel", 4264},
      {"AudioIOThreadCombo", 4265},     {"AlwaysRecordAudioCheckbox", 4266},
      {"BackupAudioTakesCheckbox", 4267}, {"Label14", 4268},
      {"Qualitycombo", 4269},           {"SubgroupCheckBox", 4270},
      {"MonoTracksCanUseStereoEffectsCheckbox", 4271}, {"Button1", 4272},
      {"RecordingOffsetEdit", 4273},    {"Label5", 4273},
      {"CheckBox1", 6171}};
  // findChild searches all levels, so the controls inside GroupBox1 are reached from the page as
  // well. A name that matches no control is skipped silently, so renaming a control without its
  // entry above loses the hint.
  for (const auto& [name, id] : hints)
    if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setToolTip(QString::fromStdString(PSHint(id)));

  // Qt sends currentIndexChanged for changes made by code as well as by the user. The guard in
  // this and the next three connections lets the lists be refilled or put back without changing
  // settings or devices.
  connect(FileTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) {
    if (!Initializing) FileTypeComboChange();
  });
  connect(DriverTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) {
    if (!Initializing) DriverTypeComboChange();
  });
  connect(TrackBufferCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) {
    if (!Initializing) TrackBufferComboChange();
  });
  connect(RecordInputCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) {
    if (!Initializing) RecordInputComboChange();
  });
  // There is no guard here because the handler checks Initializing itself. During FrameCreate it
  // merely writes back the value that was just read.
  connect(Use16BitIOCheckBox, &QCheckBox::toggled, this, [this](bool) { Use16BitIOCheckBoxClick(); });
  connect(DriversButton, &QPushButton::clicked, this, [this] { DriversButtonClick(); });
  connect(DefaultButton, &QPushButton::clicked, this, [this] { DefaultButtonClick(); });
  connect(ResetEffectsButton, &QPushButton::clicked, this, [this] { ResetEffectsButtonClick(); });
  connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButtonClick(); });

  connect(Button1, &QPushButton::clicked, this, [] {
    if (DriverSetupHooks.ShowLatencyAdjust) DriverSetupHooks.ShowLatencyAdjust();
  });
}

// Disabling the page already greys out its children. Disabling these controls one by one as well
// makes them stay disabled even if the page itself is enabled again, since Qt does not re-enable a
// child that was disabled explicitly.
void TAudioSettingsFrame::DisableForPlayback() {
  setEnabled(false);
  for (QWidget* w : {static_cast<QWidget*>(DriversButton), static_cast<QWidget*>(BrowseButton),
                     static_cast<QWidget*>(DefaultButton), static_cast<QWidget*>(Use16BitIOCheckBox),
                     static_cast<QWidget*>(FullDuplexCheckbox), static_cast<QWidget*>(QuickVolumeChangeCheckbox),
                     static_cast<QWidget*>(AdvancedSyncCheckbox), static_cast<QWidget*>(RealtimeEffectsCheckbox)})
    w->setEnabled(false);
}

// Makes a table entry the song's format and the preferred one at once. An index outside 0 to 7,
// such as -1 for no selection, changes nothing.
void TAudioSettingsFrame::SetTheSamplingRateAndBitResolution(int item) {
  if (item < 0 || item > 7) return;
  SongSampleRate = kFileTypes[item].Rate;
  SongFileBits = kFileTypes[item].Bits;
  // Bytes per second of a single channel: 24 bits at 44100 Hz give 3 * 44100 = 132300. It is
  // derived from the two globals above, so code that changes them has to compute it again.
  MonoFileBytesPerSecond = (SongFileBits / 8) * SongSampleRate;
  Ini.PreferredSamplingRate = SongSampleRate;
  Ini.PreferredBitResolution = SongFileBits;
}

// The DMA values are kept per format: the code, held to 1 to 18, selects slot 0 to 17. After a
// format change the fields must be filled again, or they would still show the former slot's
// numbers.
void TAudioSettingsFrame::FillEditControls() {
  const size_t slot = static_cast<size_t>(std::clamp(AudioFormatCode(), 1, 18) - 1);
  SetEditInt(DMASizeEdit, ConfigVars.ConfigSlots18[slot].DmaSize);
  SetEditInt(DMAOffsetEdit, ConfigVars.ConfigSlots18[slot].DmaOffset);
  SetEditInt(OffsetInMSEdit, Ini.AudioOffsetMs);
  SetEditInt(MSEdit, MainOptions.GetWord(MainOpt::AudioOutputBufferMs));
  SetEditInt(InputBufferSecondsEdit, MainOptions.GetByte(MainOpt::AudioInputBufferSeconds));
  SetEditInt(RecordingOffsetEdit, MainOptions.GetInt32(MainOpt::AudioRecordOffsetMs));
}

// Checks and stores the two DMA fields only; the other number fields wait for CloseQueryRoutine.
// The values go to the slot of the format now in force, so this has to run before the format is
// switched. False means a field was refused and the caller must not go on.
bool TAudioSettingsFrame::ValidateEditControls() {
  const size_t slot = static_cast<size_t>(std::clamp(AudioFormatCode(), 1, 18) - 1);
  int32_t error = 0;
  const int32_t size = GetEditInt(DMASizeEdit, -50000, 50000, error, ConfigVars.ConfigSlots18[slot].DmaSize);
  if (error != 0) return false;
  ConfigVars.ConfigSlots18[slot].DmaSize = size;
  const int32_t offset = GetEditInt(DMAOffsetEdit, -50000, 50000, error, ConfigVars.ConfigSlots18[slot].DmaOffset);
  if (error != 0) return false;
  ConfigVars.ConfigSlots18[slot].DmaOffset = offset;
  return true;
}

// Loads every control from the stored settings and remembers the values that CancelRoutine puts
// back and CloseQueryRoutine compares with. Initializing stays set throughout, because filling a
// combo box changes its index and would otherwise run the change handlers.
void TAudioSettingsFrame::FrameCreate() {
  Initializing = true;
  OldSamplingRate = SongSampleRate;
  OldBitResolution = SongFileBits;
  OldPreferredSamplingRate = Ini.PreferredSamplingRate;
  OldPreferredBitResolution = Ini.PreferredBitResolution;
  OldForce16Bit = MainOptions.GetBool(MainOpt::Force16BitAudio);

  FileTypeCombo->clear();
  for (const TFileType& t : kFileTypes)
    FileTypeCombo->addItem(QStringLiteral("%1-").arg(t.Bits) + QString::fromStdString(PS(1598)) + QString::fromLatin1(t.Shown));
  // A song format missing from the table gives -1. OldFileType keeps that, so any real choice made
  // later counts as a change.
  const int item = FileTypeIndexOf(SongFileBits, SongSampleRate);
  FileTypeCombo->setCurrentIndex(item);
  OldFileType = static_cast<int8_t>(item);
  LastFileTypeIndex = item;

  RecordInputCombo->clear();
  for (int id : {1599, 1600, 1979}) RecordInputCombo->addItem(QString::fromStdString(PS(id)));
  // Entry 2 means stereo; entries 0 and 1 are the mono channels, and a stored channel above 1 is
  // shown as 1.
  RecordInputCombo->setCurrentIndex(Ini.StereoRecording != 0 ? 2 : std::min<int>(Ini.MonoInputChannel, 1));
  AudioIOThreadCombo->clear();
  for (int id : {1980, 1981, 1982, 2349}) AudioIOThreadCombo->addItem(QString::fromStdString(PS(id)));
  AudioIOThreadCombo->setCurrentIndex(std::min<int>(MainOptions.GetByte(MainOpt::AudioThread), 3));

  // The folder chooser is offered while the file-dialog helper can be used.
  BrowseButton->setVisible(FileHelperAvailable && FileHelperUsable);
  TempDirectoryEdit->setText(QString::fromStdString(TempFolder));
  // The format cannot be swapped under a running clock, and the folder cannot be moved while audio
  // of the song lives in it.
  if (ClockRunning()) FileTypeCombo->setEnabled(false);
  if (SongHoldsAudio()) TempDirectoryEdit->setEnabled(false);

  TrackBufferCombo->clear();
  for (int i = 1; i <= 8; ++i) TrackBufferCombo->addItem(QString::number(8192 * i));
  // Rounds the stored size to the nearest multiple of 8192 and keeps it within the eight entries.
  // For example, 20000 gives (20000 + 4096) / 8192 = 2, which is index 1, shown as 16384.
  TrackBufferCombo->setCurrentIndex(std::clamp(static_cast<int>((Ini.TrackBufferBytes + 4096) / 8192), 1, 8) - 1);
  FullDuplexCheckbox->setChecked(Ini.FullDuplex);
  QuickVolumeChangeCheckbox->setChecked(Ini.QuickVolumeChange != 0);
  AdvancedSyncCheckbox->setChecked(Ini.AdvancedMidiAudioSync != 0);
  RealtimeEffectsCheckbox->setChecked(MainOptions.GetBool(MainOpt::RealTimeEffects));
  Use16BitIOCheckBox->setChecked(OldForce16Bit);
  FillEditControls();

  DriverTypeCombo->clear();
  DriverTypeCombo->addItems({QStringLiteral("MME (ALSA)"), QStringLiteral("ASIO (JACK)")});
  DriverTypeCombo->setCurrentIndex(DriverIsAsioChoice() ? 1 : 0);
  AlwaysRecordAudioCheckbox->setChecked(MainOptions.GetBool(MainOpt::AlwaysRecordAudio));
  BackupAudioTakesCheckbox->setChecked(MainOptions.GetBool(MainOpt::BackupPreviousTake));
  Qualitycombo->clear();
  for (int id = 2720; id <= 2727; ++id) Qualitycombo->addItem(QString::fromStdString(PS(id)));
  // The option counts from 1 to 8 and the list from 0 to 7; CloseQueryRoutine adds the 1 back.
  Qualitycombo->setCurrentIndex(std::clamp<int>(MainOptions.GetByte(MainOpt::TimeStretchQuality), 1, 8) - 1);
  EditBufferCombo->clear();
  for (int id = 3146; id <= 3153; ++id) EditBufferCombo->addItem(QString::fromStdString(PS(id)));
  // Entry i stands for 512 << i bytes, from 512 to 65536, so a stored 4096 selects entry 3. A size
  // matching no entry leaves the box empty, and CloseQueryRoutine then keeps the stored size
  // instead of replacing it.
  EditBufferCombo->setCurrentIndex(-1);
  for (int i = 0; i < 8; ++i)
    if ((512 << i) == MainOptions.GetInt32(MainOpt::EditBufferBytes)) EditBufferCombo->setCurrentIndex(i);
  SubgroupCheckBox->setChecked(MainOptions.GetBool(MainOpt::OutputPortsAsSubgroups));
  OldUseStereo = MainOptions.GetBool(MainOpt::MonoEffectsInStereo);
  MonoTracksCanUseStereoEffectsCheckbox->setChecked(OldUseStereo);
  IMcheckBox->setChecked(MainOptions.GetBool(MainOpt::InputMonitoring));
  RecordIMWetCheckBox->setChecked(MainOptions.GetBool(MainOpt::RecordMonitorEffects));
  CheckBox1->setChecked(MainOptions.GetBool(MainOpt::SmallerBuffersWithGainNodes));
  Initializing = false;
}

// The DMA fields still belong to the former format at this point, so they are stored first. If one
// is refused, the combo box goes back to the last accepted entry, under the guard so that this
// handler is not entered again.
void TAudioSettingsFrame::FileTypeComboChange() {
  if (!ValidateEditControls()) {
    Initializing = true;
    FileTypeCombo->setCurrentIndex(LastFileTypeIndex);
    Initializing = false;
    return;
  }
  const int item = FileTypeCombo->currentIndex();
  // With the clock running the song's format is left alone, and only the selected index is
  // remembered.
  if (!ClockRunning()) {
    // The format has to change before the fields are filled, since it decides which DMA slot is
    // shown.
    SetTheSamplingRateAndBitResolution(item);
    FillEditControls();
    // 16-bit at 44.1 and 22.05 kHz is what every device takes; the rest is tried.
    if (item >= 0 && item <= 5) {
      CloseInputMeterWindow();
      // Only the MME driver is tried here. A failed test just shows a message; the chosen format
      // remains in force.
      if (!DriverIsAsioChoice() && !TestOpenWaveOutDevices(true))
        ShowFlashMessage(8000, PS(1983) + "\r\r" + PS(1984));
    }
  }
  LastFileTypeIndex = item;
}

// Switches the driver at once, not when the dialog closes. The former driver is stopped while the
// option still names it, and only then is the new choice stored, because the helpers that ask for
// the driver read the option.
void TAudioSettingsFrame::DriverTypeComboChange() {
  const uint8_t stored = MainOptions.GetByte(MainOpt::AudioDriver);
  const uint8_t chosen = static_cast<uint8_t>(std::max(0, DriverTypeCombo->currentIndex()));
  // Choosing the driver already in use stops nothing and opens no dialog.
  if (chosen == stored) return;
  if (stored == 1) StopAsio();
  if (stored == 0 && WaveInMonitorWanted()) StopWaveIn();
  if (PreferencesHooks.ResetOutputMeter) PreferencesHooks.ResetOutputMeter();
  MainOptions.SetByte(MainOpt::AudioDriver, chosen);
  // Going to MME reopens the audio side straight away. For ASIO this step is skipped, as a driver
  // still has to be picked in the dialog that opens next.
  if (chosen == 0 && PreferencesHooks.ApplyAudioFormatChange) PreferencesHooks.ApplyAudioFormatChange();
  DriversButtonClick();
}

void TAudioSettingsFrame::DriversButtonClick() {
  if (WinPos.VUMetersVisible != 0) {
    // Input that runs only for the meters is stopped before their window closes; a recording or a
    // running clock keeps it going.
    if (!WaveDev.AudioRecording.load() && !ClockRunning()) StopWaveIn();
    CloseInputMeterWindow();
  }
  if (DriverIsAsioChoice()) {
    ShowAsioDriverDialog(window());
    // Leaving the ASIO dialog without a driver may have switched to MME.
    Initializing = true;
    DriverTypeCombo->setCurrentIndex(MainOptions.GetByte(MainOpt::AudioDriver) == 1 ? 1 : 0);
    Initializing = false;
  } else {
    ShowAudioDriverDialog();
  }
  // Stereo recording may be on after the dialog, so the input list follows it. With stereo off the
  // current mono entry is left as it is.
  if (Ini.StereoRecording != 0) RecordInputCombo->setCurrentIndex(2);
}

void TAudioSettingsFrame::TrackBufferComboChange() {
  // The buffer size must not change while the clock runs, so the list jumps back to the entry of
  // the stored size, found with the same rounding as in FrameCreate.
  if (ClockRunning()) {
    QApplication::beep();
    Initializing = true;
    TrackBufferCombo->setCurrentIndex(std::clamp(static_cast<int>((Ini.TrackBufferBytes + 4096) / 8192), 1, 8) - 1);
    Initializing = false;
    return;
  }
  // Takes effect at once: index 0 stores 8192 and index 7 stores 65536.
  Ini.TrackBufferBytes = (TrackBufferCombo->currentIndex() + 1) * 8192;
}

// Only informs the user, when a mono channel is picked while there is more than one input port.
// The choice itself is stored by CloseQueryRoutine.
void TAudioSettingsFrame::RecordInputComboChange() {
  if (AudioMod.AudioInputPortCount.load() > 1 && RecordInputCombo->currentIndex() != 2)
    ShowFlashMessage(7000, PS(1985) + " " + PS(1817) + " " + PS(1986));
}

// The option is stored immediately, and CancelRoutine puts the former value back. The meter window
// is left alone while FrameCreate is setting the check box.
void TAudioSettingsFrame::Use16BitIOCheckBoxClick() {
  MainOptions.SetBool(MainOpt::Force16BitAudio, Use16BitIOCheckBox->isChecked());
  if (!Initializing) CloseInputMeterWindow();
}

// Measures the sound card and resets the related settings. The clock must be stopped, because the
// analysis needs to open the devices itself.
void TAudioSettingsFrame::DefaultButtonClick() {
  if (ClockRunning()) {
    ErrorMessageBox(PS(1592));
    return;
  }
  // The analysis opens every format in turn: a wait window shows how far it
  // got, and its Cancel leaves the formats not yet measured as they were.
  TGaugeDialog wait(this);
  wait.setObjectName("SoundCardAnalysisWait");
  wait.Gauge1->setFormat(QString::fromStdString(PS(1520)) + QStringLiteral("  %p%"));
  wait.show();
  // Lets the wait window paint itself before the long analysis takes over this thread.
  QApplication::processEvents();
  TAnalysisProgress ui;
  // Both callbacks hold a reference to the wait window, so it has to outlive the analysis.
  ui.Progress = [&wait](int32_t percent) { wait.SetProgress(percent); };
  ui.Cancelled = [&wait] {
    // The analysis keeps this thread busy, so a click on Cancel only arrives when events are
    // processed here, just before the flag is read.
    QApplication::processEvents();
    return wait.Canceled;
  };
  AnalyzeSoundCard(ui);
  wait.close();
  // From here on the steps are the same whether the analysis finished or was cancelled: offset 0,
  // the largest track buffer, and the configuration written.
  FullDuplexCheckbox->setChecked(AudioFullDuplex() != 0);
  Ini.AudioOffsetMs = 0;
  Ini.TrackBufferBytes = 65536;
  Initializing = true;
  // Index 7 is (7 + 1) * 8192 = 65536, matching the size just stored; the two lines have to be
  // changed together.
  TrackBufferCombo->setCurrentIndex(7);
  Initializing = false;
  WriteConfigFile();
  // The analysis may have changed the DMA values of the current format, so the fields are read
  // again. Otherwise the next ValidateEditControls would store the old numbers over them.
  FillEditControls();
}

// The temporary folder is chosen with the folder chooser; audio in the song or
// on the clipboard lives in the folder in force, which then stays.
void TAudioSettingsFrame::BrowseButtonClick() {
  if (SongHoldsAudio()) {
    ErrorMessageBox(PS(2588));
    return;
  }
  QFileDialog dialog(window(), QString(), QString::fromStdString(TempFolder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (RunModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  QString folder = dialog.selectedFiles().front();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  // Only the text field changes here. TempFolder follows in CloseQueryRoutine, so leaving the page
  // with Cancel keeps the former folder.
  TempDirectoryEdit->setText(folder);
}

// After the user agrees, the plug-in slots are reset first, so that the mixer, the track view and
// the audio side, which are refreshed next, see the new state. A hook that is not installed is
// passed over, and the song is marked as modified in any case.
void TAudioSettingsFrame::ResetEffectsButtonClick() {
  if (!YesNoMessageBox(PS(3154))) return;
  if (PreferencesHooks.ResetPluginSlots) PreferencesHooks.ResetPluginSlots();
  if (PreferencesHooks.MixerShowEffects) PreferencesHooks.MixerShowEffects();
  if (PreferencesHooks.TracksUpdateControllers) PreferencesHooks.TracksUpdateControllers();
  if (PreferencesHooks.ApplyAudioFormatChange) PreferencesHooks.ApplyAudioFormatChange();
  Song.SongModified = true;
}

// Puts back the song format, the preferred format and the 16-bit option, which the handlers change
// while the page is open. It does not touch other settings stored at once, such as the driver type
// and the track buffer size.
void TAudioSettingsFrame::CancelRoutine() {
  SongSampleRate = OldSamplingRate;
  SongFileBits = static_cast<uint8_t>(OldBitResolution);
  // Derived from the two values just restored, so it has to be computed after them.
  MonoFileBytesPerSecond = (SongFileBits / 8) * SongSampleRate;
  Ini.PreferredSamplingRate = OldPreferredSamplingRate;
  Ini.PreferredBitResolution = static_cast<uint8_t>(OldPreferredBitResolution);
  MainOptions.SetBool(MainOpt::Force16BitAudio, OldForce16Bit);
}

// Stores the page and applies it; false keeps the dialog open. Checks that can refuse come first,
// so no conversion or device restart begins until the fields and the folder are accepted. Values
// accepted before a refusal stay stored.
bool TAudioSettingsFrame::CloseQueryRoutine() {
  // Starts out equal to the old width so that the comparison near the end sees a difference only
  // after a successful conversion. A change without song audio is noticed through the preferred
  // width and the sample rate instead.
  NewBitResolution = OldBitResolution;
  if (!ValidateEditControls()) return false;
  int32_t error = 0;
  const int32_t offset = GetEditInt(OffsetInMSEdit, -1200, 1200, error, Ini.AudioOffsetMs);
  if (error != 0) return false;
  Ini.AudioOffsetMs = offset;
  const int32_t outMs = GetEditInt(MSEdit, 30, 4000, error, MainOptions.GetWord(MainOpt::AudioOutputBufferMs));
  if (error != 0) return false;
  MainOptions.SetWord(MainOpt::AudioOutputBufferMs, static_cast<uint16_t>(outMs));
  const int32_t inSeconds = GetEditInt(InputBufferSecondsEdit, 1, 4, error, MainOptions.GetByte(MainOpt::AudioInputBufferSeconds));
  if (error != 0) return false;
  MainOptions.SetByte(MainOpt::AudioInputBufferSeconds, static_cast<uint8_t>(inSeconds));
  const int32_t recOffset = GetEditInt(RecordingOffsetEdit, 0, 200, error, MainOptions.GetInt32(MainOpt::AudioRecordOffsetMs));
  if (error != 0) return false;
  MainOptions.SetInt32(MainOpt::AudioRecordOffsetMs, recOffset);

  // The temporary folder, with its trailing separator; created when asked.
  std::string folder = TempDirectoryEdit->text().trimmed().toStdString();
  // An empty field means the default folder. The next line looks at the last character, so the
  // default must not be empty.
  if (folder.empty()) folder = DefaultTempFolder;
  if (folder.back() != '/') folder += '/';
  if (!QDir(QString::fromStdString(folder)).exists()) {
    // Declining to create the folder, or failing to create it, returns to the dialog with
    // TempFolder unchanged. mkpath also creates parent folders that do not exist yet.
    if (!YesNoMessageBox(PS(1590))) return false;
    if (!QDir().mkpath(QString::fromStdString(folder))) {
      ErrorMessageBox(PS(1591));
      return false;
    }
  }
  TempFolder = folder;
  TempDirectoryEdit->setText(QString::fromStdString(folder));

  // Choosing stereo leaves MonoInputChannel alone, so the earlier mono channel is still known when
  // stereo is turned off later.
  if (RecordInputCombo->currentIndex() == 2) {
    Ini.StereoRecording = 1;
  } else {
    Ini.MonoInputChannel = static_cast<uint8_t>(std::max(0, RecordInputCombo->currentIndex()));
    Ini.StereoRecording = 0;
  }
  Ini.FullDuplex = FullDuplexCheckbox->isChecked();
  MainOptions.SetBool(MainOpt::Force16BitAudio, Use16BitIOCheckBox->isChecked());
  // Read before the option is overwritten; the steps further down need to know whether the effects
  // were switched. The subgroup option is handled the same way.
  const bool oldEffects = MainOptions.GetBool(MainOpt::RealTimeEffects);
  MainOptions.SetBool(MainOpt::RealTimeEffects, RealtimeEffectsCheckbox->isChecked());
  Ini.QuickVolumeChange = QuickVolumeChangeCheckbox->isChecked() ? 1 : 0;
  Ini.AdvancedMidiAudioSync = AdvancedSyncCheckbox->isChecked() ? 1 : 0;
  MainOptions.SetBool(MainOpt::AlwaysRecordAudio, AlwaysRecordAudioCheckbox->isChecked());
  MainOptions.SetBool(MainOpt::BackupPreviousTake, BackupAudioTakesCheckbox->isChecked());
  MainOptions.SetByte(MainOpt::TimeStretchQuality, static_cast<uint8_t>(std::max(0, Qualitycombo->currentIndex()) + 1));
  const bool oldSubgroups = MainOptions.GetBool(MainOpt::OutputPortsAsSubgroups);
  MainOptions.SetBool(MainOpt::OutputPortsAsSubgroups, SubgroupCheckBox->isChecked());
  MainOptions.SetBool(MainOpt::MonoEffectsInStereo, MonoTracksCanUseStereoEffectsCheckbox->isChecked());
  MainOptions.SetBool(MainOpt::InputMonitoring, IMcheckBox->isChecked());
  MainOptions.SetBool(MainOpt::RecordMonitorEffects, RecordIMWetCheckBox->isChecked());
  MainOptions.SetBool(MainOpt::SmallerBuffersWithGainNodes, CheckBox1->isChecked());
  // An empty selection means the stored size fits no entry, and it is kept. Otherwise entry 3, for
  // example, stores 512 << 3 = 4096.
  if (EditBufferCombo->currentIndex() >= 0)
    MainOptions.SetInt32(MainOpt::EditBufferBytes, 512 << EditBufferCombo->currentIndex());

  // A new format with audio in the song: convert it, or keep the old format.
  const int item = FileTypeCombo->currentIndex();
  // Without audio in the song there is nothing to convert, and the format set by
  // FileTypeComboChange simply stands.
  if (item != OldFileType && SongHoldsAudio()) {
    // Returns to the format the song had when the page was opened. The explicit assignments are
    // needed after the table lookup: the old format may not be in the table (OldFileType -1), and
    // the old preferred format may differ from the song's.
    auto restoreOld = [this] {
      SetTheSamplingRateAndBitResolution(OldFileType);
      SongSampleRate = OldSamplingRate;
      SongFileBits = static_cast<uint8_t>(OldBitResolution);
      MonoFileBytesPerSecond = (SongFileBits / 8) * SongSampleRate;
      Ini.PreferredSamplingRate = OldPreferredSamplingRate;
      Ini.PreferredBitResolution = static_cast<uint8_t>(OldPreferredBitResolution);
    };
    if (!YesNoMessageBox(PS(1987))) {
      restoreOld();
      OKMessageBox(PS(1812));
    } else {
      // The globals already hold the new format here. It is saved first, then the old one is put
      // back, so that the conversion runs while the globals still describe the existing audio.
      NewSamplingRate = SongSampleRate;
      NewBitResolution = SongFileBits;
      restoreOld();
      if (PreferencesHooks.ConvertAudioTracks &&
          PreferencesHooks.ConvertAudioTracks(NewSamplingRate, static_cast<uint8_t>(NewBitResolution))) {
        // The new format comes into force only after the hook reports success, and the end of the
        // audio is then worked out again.
        SetTheSamplingRateAndBitResolution(item);
        if (PreferencesHooks.UpdateAudioEndTick) PreferencesHooks.UpdateAudioEndTick();
      } else {
        // Reached when the conversion fails or no hook is installed. The song keeps its old
        // format, so the width must not count as changed below.
        NewBitResolution = OldBitResolution;
        OKMessageBox(PS(1813));
      }
    }
  }

  // Where the devices' completions are handled, and the audio thread's priority.
  // The running state counts too: the program starts with the audio thread.
  const int thread = std::max(0, AudioIOThreadCombo->currentIndex());
  // The second half is true when choice and running state disagree: choice 0 while an audio thread
  // exists, or another choice while none does. With 0 both stored and chosen but a thread running,
  // it reads true == true and the switch is still made.
  if (thread != MainOptions.GetByte(MainOpt::AudioThread) || (thread == 0) == (AudioThread != nullptr)) {
    // Input is stopped before the thread mode changes. With the meters visible, closing their
    // window takes that role; otherwise MME monitoring is stopped directly.
    if (WinPos.VUMetersVisible != 0) {
      CloseInputMeterWindow();
    } else if (WaveInMonitorWanted() && !DriverIsAsioChoice()) {
      StopWaveIn();
      if (PreferencesHooks.ResetOutputMeter) PreferencesHooks.ResetOutputMeter();
    }
    SetAudioThreadMode(thread);
    MainOptions.SetByte(MainOpt::AudioThread, static_cast<uint8_t>(thread));
  }
  // Runs only when the effects were just turned off, not when they were off already.
  if (oldEffects && !MainOptions.GetBool(MainOpt::RealTimeEffects) && PreferencesHooks.HidePluginHost)
    PreferencesHooks.HidePluginHost();
  if (oldEffects != MainOptions.GetBool(MainOpt::RealTimeEffects) || SongSampleRate != OldSamplingRate ||
      MainOptions.GetBool(MainOpt::Force16BitAudio) != OldForce16Bit ||
      Ini.PreferredBitResolution != OldPreferredBitResolution || NewBitResolution != OldBitResolution ||
      MainOptions.GetBool(MainOpt::MonoEffectsInStereo) != OldUseStereo) {
    // The width used for device I/O: a 24-bit file type gives 16 with the option on and 24 with it
    // off, and a 16-bit type stays at 16. It is set before the hook below so that the audio side
    // reopens with the new width.
    IOBits = MainOptions.GetBool(MainOpt::Force16BitAudio) && SongFileBits > 16 ? 16 : SongFileBits;
    if (PreferencesHooks.ApplyAudioFormatChange) PreferencesHooks.ApplyAudioFormatChange();
  }
  if (DriverIsAsioChoice()) UpdateAsioPeakLimiter();
  // Monitoring again through the wave-in devices, when it was wanted.
  if (!DriverIsAsioChoice() && WaveInMonitorWanted() && !WaveInDevicesOpen() && waveInGetNumDevs() > 0 &&
      (Ini.FullDuplex || !ClockRunning() || !(Song.TrackVars && AudioPlayingFlag(*Song.TrackVars))) && !WaveDev.AudioRecording.load()) {
    // Reached only with the MME driver, a device present, no wave input open and no recording in
    // progress; without full duplex, audio must not be playing either. This also brings back
    // monitoring that was stopped above for the thread change. Audio input starts only if the
    // devices opened.
    if (StartWaveIn(1)) StartAudioInput(true);
  }
  if (oldSubgroups != MainOptions.GetBool(MainOpt::OutputPortsAsSubgroups) && PreferencesHooks.MixerRedraw)
    PreferencesHooks.MixerRedraw();
  // Bytes per sample, 3 for 24 bits and 2 for 16. It is set this late because a declined or failed
  // conversion may have put the old width back.
  SampleAlignBytes = static_cast<uint16_t>(SongFileBits / 8);
  if (!DriverIsAsioChoice()) CheckWaveOutMixFormat();
  return true;
}

}  // namespace vx
