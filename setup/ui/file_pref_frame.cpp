/*
 * Shows the file-related preferences and writes them back to Ini, MainOptions and a few global
 * switches. The constructor only builds the controls; FrameCreate must run before the page is
 * used, since it fills the two combo boxes and copies in the current values. CloseQueryRoutine
 * does the reverse and returns false when a backup limit is refused. Two settings can also bring
 * up a question there: automatic rechannelling, and converting the open song to the preferred PPQ,
 * for which ChangedRes records whether the resolution box changed.
 */
#include "setup/ui/file_pref_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "core/file_dialog_options.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "setup/ui/preferences_dialog.h"
#include "setup/ui/setup_dialog_parts.h"
#include "song/shared_globals.h"

namespace vx {

// Filled by FrameCreate, so the names are empty until the page has been set up; entry i belongs to
// the stored format number i + 1.
std::array<std::string, 17> WmaProfileNames;
// Row i of ResCombo stands for entry i here, both when the list is filled and when the choice is
// stored, so the rows must keep this order.
const std::array<int32_t, 15> kPreferencePPQs = {48, 72, 96, 120, 144, 168, 192, 216, 240, 384, 480, 768, 960, 1920, 3840};

TFilePrefDialog::TFilePrefDialog(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FILEPREFDialog1"));
  CheckBoxID103 = SetupCheck(this, "CheckBoxID103", SetupCaption(248, "&Load Mixer Settings from .SEQ files."), 10, 6, 300);
  SetTag(CheckBoxID103, 103);
  CheckBoxID104 = SetupCheck(this, "CheckBoxID104", SetupCaption(249, "&Save Mixer Settings to .SEQ files."), 10, 28, 300);
  SetTag(CheckBoxID104, 104);
  auto* group1 = new QGroupBox(this);
  group1->setObjectName(QStringLiteral("GroupBox1"));
  group1->setGeometry(330, 4, 300, 64);
  ConvertPPQofLoadedFilesto = SetupCheck(group1, "ConvertPPQofLoadedFilesto", SetupCaption(1242, "Convert &PPQ of Loaded Files to:"), 8, 6, 280);
  SetTag(ConvertPPQofLoadedFilesto, 108);
  ResCombo = new QComboBox(group1);
  ResCombo->setObjectName(QStringLiteral("ResCombo"));
  SetTag(ResCombo, 109);
  ResCombo->setGeometry(8, 32, 140, 24);
  // Fires for changes made by code as well as by the user, so filling the box sets the flag too;
  // FrameCreate therefore clears it as its last step.
  connect(ResCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { ChangedRes = true; });

  DisableForcedCh = SetupCheck(this, "DisableForcedCh", SetupCaption(1511, "&Don't save forced Ch Meta Event in .MID files"), 10, 74, 600);
  AutoRechannelCheckBox = SetupCheck(this, "AutoRechannelCheckBox", SetupCaption(2113, "&Automatically Rechannel track data when saving to .MID"), 10, 96, 600);
  GMLyricsCheckBox = SetupCheck(this, "GMLyricsCheckBox", SetupCaption(1922, "Write Lyrics in &General MIDI lyric format"), 10, 118, 600);
  AdvancedLFNCheckbox = SetupCheck(this, "AdvancedLFNCheckbox", SetupCaption(1739, "Long File Names use &custom open/save dialog"), 10, 140, 600);
  FillBlankTracksCheckbox = SetupCheck(this, "FillBlankTracksCheckbox", SetupCaption(1909, "&Fill blank track names with patch names"), 10, 162, 600);
  OpenLyricsWindowCheckbox = SetupCheck(this, "OpenLyricsWindowCheckbox", SetupCaption(1908, "Open &Lyrics Window for track with most lyrics"), 10, 184, 600);
  BootupInLastFolderCheckbox = SetupCheck(this, "BootupInLastFolderCheckbox", SetupCaption(2370, "&Bootup in folder of last session"), 10, 206, 600);
  ReloadRecentFileCheckBox = SetupCheck(this, "ReloadRecentFileCheckBox", SetupCaption(2371, "Automatically &reload most recent file from last session"), 10, 228, 600);
  IndependentOpenAndSaveAsCheckbox = SetupCheck(this, "IndependentOpenAndSaveAsCheckbox",
      SetupCaption(3919, "&Open and Save As dialogs remember last folder independently"), 10, 250, 600);
  CheckBox3 = SetupCheck(this, "CheckBox3", SetupCaption(5372, "Automatically open comments &window for songs with comments"), 10, 272, 600);
  BeepAfterRenderCheckBox = SetupCheck(this, "BeepAfterRenderCheckBox", SetupCaption(5424, "Beep after rending the song to a file"), 10, 294, 600);

  auto* group2 = new QGroupBox(this);
  group2->setObjectName(QStringLiteral("GroupBox2"));
  group2->setGeometry(10, 320, 620, 110);
  CheckBox1 = SetupCheck(group2, "CheckBox1", SetupCaption(3156, "Create &backup file when overwriting a .SEQ file"), 8, 6, 500);
  SetupLabel(group2, "Label1", SetupCaption(3157, "Max backups per song:"), 8, 34, 190)->setBuddy(Edit1 = SetupEdit(group2, "Edit1", 0, 200, 32, 90));
  SetupLabel(group2, "Label2", SetupCaption(3158, "Max backups per hard drive:"), 300, 34, 190)->setBuddy(Edit2 = SetupEdit(group2, "Edit2", 0, 500, 32, 100));
  CheckBox2 = SetupCheck(group2, "CheckBox2", SetupCaption(3159, "When limit is reached, put old backups in &Recycle Bin instead of deleting"), 8, 64, 600);

  SetupLabel(this, "Label3", SetupCaption(5521, "Format when saving to WMA:"), 10, 442, 180);
  ComboBox3 = new QComboBox(this);
  ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
  ComboBox3->setGeometry(195, 438, 430, 24);
  // Each option's hint, on the control and on the label that names it.
  const std::pair<const char*, int> hints[] = {
      {"CheckBoxID103", 4438},           {"CheckBoxID104", 4439},
      {"ConvertPPQofLoadedFilesto", 4440}, {"ResCombo", 4440},
      {"DisableForcedCh", 4441},         {"AutoRechannelCheckBox", 4442},
      {"AdvancedLFNCheckbox", 4443},     {"FillBlankTracksCheckbox", 4444},
      {"OpenLyricsWindowCheckbox", 4445}, {"GMLyricsCheckBox", 4446},
      {"BootupInLastFolderCheckbox", 4447}, {"ReloadRecentFileCheckBox", 4448},
      {"IndependentOpenAndSaveAsCheckbox", 4449}, {"CheckBox1", 4450},
      {"Edit1", 4451},                   {"Label1", 4451},
      {"Edit2", 4452},                   {"Label2", 4452},
      {"CheckBox2", 4453},               {"CheckBox3", 5373},
      {"BeepAfterRenderCheckBox", 5425}, {"ComboBox3", 5522},
      {"Label3", 5522}};
  // findChild also searches nested widgets, so controls inside the group boxes are found. A name
  // without a widget is skipped silently, so renaming a control loses its hint.
  for (const auto& [name, id] : hints)
    if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setToolTip(QString::fromStdString(PSHint(id)));
}

void TFilePrefDialog::FrameCreate() {
  ResCombo->clear();
  // Row 0 (48) is shown if the stored PPQ is not in the table; a stored 480 selects row 10.
  int selected = 0;
  for (size_t i = 0; i < kPreferencePPQs.size(); ++i) {
    ResCombo->addItem(QStringLiteral("%1 ").arg(kPreferencePPQs[i]) + QString::fromStdString(PS(729)));
    if (kPreferencePPQs[i] == Ini.FavoritePPQ) selected = static_cast<int>(i);
  }
  ResCombo->setCurrentIndex(selected);
  CheckBoxID103->setChecked(Ini.LoadMixerSettings != 0);
  CheckBoxID104->setChecked(Ini.SaveMixerSettings != 0);
  ConvertPPQofLoadedFilesto->setChecked(Ini.ConvertToFavoritePPQ != 0);
  // The box is worded as a negative, so it is ticked when the setting is 0; CloseQueryRoutine
  // inverts it again.
  DisableForcedCh->setChecked(SaveForcedChannelMeta == 0);
  AutoRechannelCheckBox->setChecked(UseForcedChannel != 0);
  GMLyricsCheckBox->setChecked(MainOptions.GetBool(MainOpt::GMLyricFormat));
  AdvancedLFNCheckbox->setChecked(UseHelperFileDialog != 0);
  FillBlankTracksCheckbox->setChecked(MainOptions.GetBool(MainOpt::FillBlankTrackNames));
  OpenLyricsWindowCheckbox->setChecked(MainOptions.GetBool(MainOpt::OpenLyricsWindow));
  BootupInLastFolderCheckbox->setChecked(MainOptions.GetBool(MainOpt::StartInLastSongFolder));
  ReloadRecentFileCheckBox->setChecked(MainOptions.GetBool(MainOpt::ReloadLastSong));
  IndependentOpenAndSaveAsCheckbox->setChecked(MainOptions.GetBool(MainOpt::SeparateDialogFolders));
  CheckBox1->setChecked(MainOptions.GetBool(MainOpt::MakeBackups));
  SetEditInt(Edit1, MainOptions.GetInt32(MainOpt::BackupsPerSong));
  SetEditInt(Edit2, MainOptions.GetInt32(MainOpt::BackupsPerDrive));
  CheckBox2->setChecked(MainOptions.GetBool(MainOpt::BackupsToRecycleBin));
  CheckBox3->setChecked(MainOptions.GetBool(MainOpt::OpenCommentsWindow));
  BeepAfterRenderCheckBox->setChecked(MainOptions.GetBool(MainOpt::BeepAfterRender));
  ComboBox3->clear();
  for (int i = 0; i < 17; ++i) {
    WmaProfileNames[static_cast<size_t>(i)] = PS(5440 + i);
    ComboBox3->addItem(QString::fromStdString(WmaProfileNames[static_cast<size_t>(i)]));
  }
  // The stored format counts from 1 and the rows from 0: 1 selects row 0 and 17 selects row 16. A
  // stored 0 gives -1, which leaves no row selected, and saving turns that back into 0.
  ComboBox3->setCurrentIndex(static_cast<int>(MainOptions.GetByte(MainOpt::WmaFormat)) - 1);
  ChangedRes = false;
}

// Settings are written as the function goes. By the time a limit is refused, the mixer, channel,
// PPQ and two backup switches are already stored, while the limits and everything after them are
// not.
bool TFilePrefDialog::CloseQueryRoutine() {
  // Kept from before the overwrite so that the question below comes only when the option goes from
  // off to on, not on every save.
  const bool wasForced = UseForcedChannel != 0;
  Ini.LoadMixerSettings = CheckBoxID103->isChecked() ? 1 : 0;
  Ini.SaveMixerSettings = CheckBoxID104->isChecked() ? 1 : 0;
  SaveForcedChannelMeta = DisableForcedCh->isChecked() ? 0 : 1;
  UseForcedChannel = AutoRechannelCheckBox->isChecked() ? 1 : 0;
  if (UseForcedChannel != 0 && !wasForced) {
    if (YesNoMessageBoxEx(PS(3713) + "\n\r\n\r" + PS(3714) + "\n\r\n\r" + PS(3715), 0)) {
      OKMessageBox(PS(3717));
    } else {
      // A refusal takes back both the setting and the tick, so the page and the stored value
      // agree.
      UseForcedChannel = 0;
      AutoRechannelCheckBox->setChecked(false);
      OKMessageBox(PS(3716));
    }
  }
  Ini.ConvertToFavoritePPQ = ConvertPPQofLoadedFilesto->isChecked() ? 1 : 0;
  // With no row selected the index is -1 and the stored PPQ stays as it is.
  if (const int i = ResCombo->currentIndex(); i >= 0 && i < static_cast<int>(kPreferencePPQs.size()))
    Ini.FavoritePPQ = kPreferencePPQs[static_cast<size_t>(i)];
  MainOptions.SetBool(MainOpt::MakeBackups, CheckBox1->isChecked());
  MainOptions.SetBool(MainOpt::BackupsToRecycleBin, CheckBox2->isChecked());
  int32_t error = 0;
  // Accepts 1 to 1000000 here and 20 to 1000000 for the drive. A failing field ends the routine at
  // once, so the second is not checked until the first is right.
  const int32_t perSong = GetEditInt(Edit1, 1, 1000000, error, MainOptions.GetInt32(MainOpt::BackupsPerSong));
  if (error != 0) return false;
  const int32_t perDrive = GetEditInt(Edit2, 20, 1000000, error, MainOptions.GetInt32(MainOpt::BackupsPerDrive));
  if (error != 0) return false;
  // The drive total must cover at least one song's full allowance: 50 per song with 30 per drive
  // is refused, 50 with 50 passes.
  if (perDrive < perSong) {
    ErrorMessageBox(PS(2610));
    return false;
  }
  MainOptions.SetInt32(MainOpt::BackupsPerSong, perSong);
  MainOptions.SetInt32(MainOpt::BackupsPerDrive, perDrive);
  UseHelperFileDialog = AdvancedLFNCheckbox->isChecked() ? 1 : 0;
  MainOptions.SetBool(MainOpt::FillBlankTrackNames, FillBlankTracksCheckbox->isChecked());
  MainOptions.SetBool(MainOpt::GMLyricFormat, GMLyricsCheckBox->isChecked());
  MainOptions.SetBool(MainOpt::StartInLastSongFolder, BootupInLastFolderCheckbox->isChecked());
  MainOptions.SetBool(MainOpt::ReloadLastSong, ReloadRecentFileCheckBox->isChecked());
  MainOptions.SetBool(MainOpt::OpenLyricsWindow, OpenLyricsWindowCheckbox->isChecked());
  MainOptions.SetBool(MainOpt::SeparateDialogFolders, IndependentOpenAndSaveAsCheckbox->isChecked());
  MainOptions.SetBool(MainOpt::OpenCommentsWindow, CheckBox3->isChecked());
  MainOptions.SetBool(MainOpt::BeepAfterRender, BeepAfterRenderCheckBox->isChecked());
  MainOptions.SetByte(MainOpt::WmaFormat, static_cast<uint8_t>(ComboBox3->currentIndex() + 1));
  if (PreferencesHooks.UpdateTitle) PreferencesHooks.UpdateTitle();
  // With the clock running the song keeps its resolution and no question is asked; the preferences
  // above are already stored, so the result is still true.
  if (Song.Switches && Song.Switches->ClockRunning.load()) return true;
  // The tests run left to right, so the question appears only when the song's PPQ is known and
  // differs from the preferred one, conversion is switched on and the resolution box was changed.
  // With a song at 120 and 480 picked, yes passes 480 to the hook; no still returns true with the
  // preference kept.
  if (Song.TempoVars && Ini.FavoritePPQ != Song.TempoVars->PPQ && Ini.ConvertToFavoritePPQ != 0 && ChangedRes && YesNoMessageBox(PS(1271)) &&
      PreferencesHooks.ConvertSongResolution)
    PreferencesHooks.ConvertSongResolution(Ini.FavoritePPQ);
  return true;
}

}  // namespace vx
