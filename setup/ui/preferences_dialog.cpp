/*
 * Runs the modal preferences dialog with its nine tab pages. ShowPreferences builds it on the
 * stack and picks the page; the constructor makes the controls and then lets FrameCreate fill them
 * from the settings. OK goes through FormCloseQuery, which asks the Audio, File and General pages
 * in turn to check and store their values and returns to the first one that refuses. Cancel skips
 * those checks. Both ways out end in CloseCommon, which writes the ini settings. Other parts of
 * the program are reached through PreferencesHooks, whose slots are tested before each call.
 */
#include "setup/ui/preferences_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/settings_hooks.h"
#include "setup/ui/audio_settings_frame.h"
#include "setup/ui/driver_setup_dialog.h"
#include "setup/ui/file_pref_frame.h"
#include "setup/ui/master_tune_dialog.h"
#include "setup/ui/metronome_dialogs.h"
#include "setup/ui/midi_options_dialogs.h"
#include "setup/ui/setup_dialog_parts.h"
#include "setup/ui/smpte_dialog.h"
#include "song/shared_globals.h"

namespace vx {

TPreferencesHooks PreferencesHooks;
// Lives outside the dialog because ShowPreferences destroys the dialog object on return.
uint8_t LastPreferencesPage = 0;

namespace {

// Help context numbers by page index. The order must match the kPref indexes, the sheet names, the
// captions and the tab hints; a page added or moved has to change in all of them.
constexpr int kPageHelp[9] = {49304, 49311, 49305, 49302, 49351, 49358, 49215, 49214, 49245};

// A null Switches counts as a stopped clock.
bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// Makes a button of fixed height at a fixed place. Push buttons in a QDialog are auto-default, so
// without setAutoDefault(false) a focused page button would take the Enter key from OK.
QPushButton* PageButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int w = 220) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(x, y, w, 26);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// ---- General page ----

TPREFERENCES::TPREFERENCES(QWidget* parent) : QWidget(parent) {
  // Only the controls are made here, at fixed coordinates; their values and the track type list
  // come from FrameCreate, which must run before the page is shown or stored.
  setObjectName(QStringLiteral("PREFERENCES1"));
  SongTitleinWindowCaption = SetupCheck(this, "SongTitleinWindowCaption", SetupCaption(246, "&Song Title in Window Caption"), 10, 8, 300);
  SetTag(SongTitleinWindowCaption, 101);
  CheckBoxID102 = SetupCheck(this, "CheckBoxID102", SetupCaption(247, "Enable &Undo For Event Level Editing"), 10, 32, 300);
  SetTag(CheckBoxID102, 102);
  DialogsuseCtl3DEffects = SetupCheck(this, "DialogsuseCtl3DEffects", SetupCaption(1208, "Dialogs use &Ctl3D Effects"), 10, 56, 300);
  SetTag(DialogsuseCtl3DEffects, 105);
  SilentMessageBoxesCheckbox = SetupCheck(this, "SilentMessageBoxesCheckbox", SetupCaption(1802, "Silent &Message Boxes"), 10, 80, 300);
  ShowHintsCheckbox = SetupCheck(this, "ShowHintsCheckbox", SetupCaption(3138, "&Enable Flyby Hints"), 10, 104, 300);

  // The edit field is created and assigned inside the setBuddy call, which ties the caption's
  // shortcut letter to it. Tags 107 and 109 matter later: CloseQueryRoutine finds these two fields
  // by tag, while the undo fields have tag 0 and are read through their pointers.
  SetupLabel(this, "SysexInputBuffersStat", SetupCaption(1243, "Syse&x Input Buffers:"), 330, 10, 170)->setBuddy(
      EditID107 = SetupEdit(this, "EditID107", 107, 510, 8, 70));
  SetupLabel(this, "SysexInputBufferSizeStat", SetupCaption(1258, "Sysex Input Buffer Si&ze:"), 330, 40, 170)->setBuddy(
      EditID109 = SetupEdit(this, "EditID109", 109, 510, 38, 70));
  SetupLabel(this, "UndoLevelsLabel", SetupCaption(2171, "&Number of Undo Levels:"), 330, 70, 170)->setBuddy(
      UndoLevelsEdit = SetupEdit(this, "UndoLevelsEdit", 0, 510, 68, 70));
  auto* thresholdLabel = SetupLabel(this, "UndoThresholdLabel", SetupCaption(2172, "Undo &warning message threshold (in megs):"), 330, 100, 175);
  thresholdLabel->setWordWrap(true);
  thresholdLabel->setFixedHeight(34);
  thresholdLabel->setBuddy(UndoThresholdEdit = SetupEdit(this, "UndoThresholdEdit", 0, 510, 100, 70));

  TracksWindowLeftClickCheckBox = SetupCheck(this, "TracksWindowLeftClickCheckBox",
      SetupCaption(3191, "&Left click on track-type icon in Tracks Window shows pop-up menu"), 10, 142, 580);
  CheckBox2 = SetupCheck(this, "CheckBox2",
      TranslateDialogTexts ? QString::fromStdString(PS(4164))
                           : QStringLiteral("Click and drag MIDI tracks to other programs as .MIDI files"),
      10, 166, 580);
  ResizeCheckBox = SetupCheck(this, "ResizeCheckBox",
      SetupCaption(4160, "When resizing the program, resize and cascade the windows inside the main window"), 10, 190, 580);
  CheckBox3 = SetupCheck(this, "CheckBox3",
      SetupCaption(4176, "Advance current time after dragging/dropping a file onto the Tracks Window"), 10, 214, 580);
  SetupLabel(this, "Label2", SetupCaption(5301, "Initial Track Type:"), 10, 246, 130);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(145, 243, 180, 24);
  ResetQuestionButton = PageButton(this, "ResetQuestionButton", SetupCaption(1844, "Restore 'Never Ask Again' Questions"), 10, 280, 300);
  connect(ResetQuestionButton, &QPushButton::clicked, this, [this] { ResetQuestionButtonClick(); });
  // Each option's hint, on the control and on the label that names it.
  const std::pair<const char*, int> hints[] = {
      {"SongTitleinWindowCaption", 4758}, {"CheckBoxID102", 4759},           {"DialogsuseCtl3DEffects", 4760},
      {"EditID107", 4761},                {"SysexInputBuffersStat", 4761},   {"EditID109", 4762},
      {"SysexInputBufferSizeStat", 4762}, {"SilentMessageBoxesCheckbox", 4763}, {"ResetQuestionButton", 4764},
      {"UndoLevelsEdit", 4765},           {"UndoLevelsLabel", 4765},         {"UndoThresholdEdit", 4766},
      {"UndoThresholdLabel", 4766},       {"ShowHintsCheckbox", 4771},       {"TracksWindowLeftClickCheckBox", 4772},
      {"CheckBox2", 4773},                {"ResizeCheckBox", 4775},          {"CheckBox3", 4776},
      {"ComboBox1", 5302},                {"Label2", 5302}};
  // Controls are looked up by object name, so a renamed control loses its hint without any error:
  // findChild gives null and the entry is skipped.
  for (const auto& [name, id] : hints)
    if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setToolTip(QString::fromStdString(PSHint(id)));
}

// Loads the stored options into the controls. The track type list is cleared first, so that a
// second call does not double its entries.
void TPREFERENCES::FrameCreate() {
  ComboBox1->clear();
  for (int id : {2256, 2257, 2258}) ComboBox1->addItem(QString::fromStdString(PS(id)));
  // The option counts from 1 and the list from 0. A stored 2 selects index 1; a stored 0 is
  // clamped to 1 and selects index 0, and a stored 9 is clamped to 3 and selects index 2.
  ComboBox1->setCurrentIndex(std::clamp<int>(MainOptions.GetByte(MainOpt::InitialTrackType), 1, 3) - 1);
  SongTitleinWindowCaption->setChecked(ShowSongTitle != 0);
  CheckBoxID102->setChecked(EventLevelUndo != 0);
  DialogsuseCtl3DEffects->setChecked(Use3DControls);
  SetEditInt(EditID107, Ini.SysexInputBufferCount);
  SetEditInt(EditID109, Ini.SysexInputBufferSize);
  SilentMessageBoxesCheckbox->setChecked(SilentMessageBoxes);
  SetEditInt(UndoLevelsEdit, MainOptions.GetByte(MainOpt::UndoLevels));
  SetEditInt(UndoThresholdEdit, MainOptions.GetInt32(MainOpt::UndoWarningMB));
  ShowHintsCheckbox->setChecked(MainOptions.GetBool(MainOpt::FlyByHints));
  TracksWindowLeftClickCheckBox->setChecked(MainOptions.GetBool(MainOpt::TrackIconClickOpensMenu));
  CheckBox2->setChecked(MainOptions.GetBool(MainOpt::DragMidiTracksAsFiles));
  ResizeCheckBox->setChecked(MainOptions.GetBool(MainOpt::ResizeCascadesChildren));
  CheckBox3->setChecked(MainOptions.GetBool(MainOpt::AdvanceAfterFileDrop));
}

// Checks and stores the page. A number that sets error ends the routine at once with false, so the
// options after it stay as they were and FormCloseQuery brings this page to the front. The
// accepted ranges are 2 to 512 buffers, a buffer size of 64 to 1024, 1 to 100 undo levels and a
// threshold of 0 to 20000.
bool TPREFERENCES::CloseQueryRoutine() {
  ShowSongTitle = SongTitleinWindowCaption->isChecked() ? 1 : 0;
  EventLevelUndo = CheckBoxID102->isChecked() ? 1 : 0;
  Use3DControls = DialogsuseCtl3DEffects->isChecked();
  int32_t error = 0;
  const int32_t buffers = GetIntByTag(this, 107, 2, 512, error, Ini.SysexInputBufferCount);
  if (error != 0) return false;
  Ini.SysexInputBufferCount = buffers;
  const int32_t size = GetIntByTag(this, 109, 64, 1024, error, Ini.SysexInputBufferSize);
  if (error != 0) return false;
  Ini.SysexInputBufferSize = size;
  // Read before the new value is stored, because the trimming further down compares the two.
  const int32_t oldLevels = MainOptions.GetByte(MainOpt::UndoLevels);
  const int32_t levels = GetEditInt(UndoLevelsEdit, 1, 100, error, oldLevels);
  if (error != 0) return false;
  const int32_t threshold = GetEditInt(UndoThresholdEdit, 0, 20000, error, MainOptions.GetInt32(MainOpt::UndoWarningMB));
  if (error != 0) return false;
  // Both undo numbers have passed their checks by now, so one is not stored without the other. The
  // upper limit of 100 levels fits the byte.
  MainOptions.SetByte(MainOpt::UndoLevels, static_cast<uint8_t>(levels));
  MainOptions.SetInt32(MainOpt::UndoWarningMB, threshold);
  // Turns the list index back into the option's count from 1. With nothing selected the index is
  // -1, which becomes 0 and stores 1.
  MainOptions.SetByte(MainOpt::InitialTrackType, static_cast<uint8_t>(std::max(0, ComboBox1->currentIndex()) + 1));
  SilentMessageBoxes = SilentMessageBoxesCheckbox->isChecked();
  // Comes after ShowSongTitle has been set above, so the hook sees the new choice.
  if (PreferencesHooks.UpdateTitle) PreferencesHooks.UpdateTitle();
  MainOptions.SetBool(MainOpt::FlyByHints, ShowHintsCheckbox->isChecked());
  MainOptions.SetBool(MainOpt::TrackIconClickOpensMenu, TracksWindowLeftClickCheckBox->isChecked());
  MainOptions.SetBool(MainOpt::AdvanceAfterFileDrop, CheckBox3->isChecked());
  // Only a lower limit needs trimming: going from 50 to 20 calls the hook with 20, while going
  // from 20 to 50 calls nothing.
  if (levels < oldLevels && PreferencesHooks.TrimUndoHistory) PreferencesHooks.TrimUndoHistory(levels);
  MainOptions.SetBool(MainOpt::DragMidiTracksAsFiles, CheckBox2->isChecked());
  MainOptions.SetBool(MainOpt::ResizeCascadesChildren, ResizeCheckBox->isChecked());
  return true;
}

// A yes clears both option bytes at once, without waiting for OK, and Cancel does not bring them
// back. The window is raised after either answer, since the message box may have left another
// window in front.
void TPREFERENCES::ResetQuestionButtonClick() {
  if (YesNoMessageBox(PS(1843))) {
    MainOptions.SetByte(MainOpt::NeverAskAgain1, 0);
    MainOptions.SetByte(MainOpt::NeverAskAgain2, 0);
  }
  if (QWidget* w = window()) {
    w->raise();
    w->activateWindow();
  }
}

// ---- The dialog ----

TTabbedPreferencesDlg::TTabbedPreferencesDlg(QWidget* owner) : TVXForm(owner) {
  // The order of construction matters: the tabs come first because the frames need them as
  // parents, then the buttons, and the stored values last, when the controls they fill exist.
  setObjectName(QStringLiteral("TabbedPreferencesDlg"));
  setWindowTitle(QString::fromStdString(PS(245)));
  resize(660, 610);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setGeometry(8, 8, 644, 556);
  static const char* const kSheetNames[9] = {"GeneralTabSheet", "AudioTabSheet", "FilePrefTabSheet",
                                             "BigLyricsTabSheet", "NotationTabSheet", "MIDITabSheet",
                                             "SMPTETabSheet", "MetronomeTabSheet", "PianoTabSheet"};
  const QString captions[9] = {SetupCaption(2107, "&1-General"), SetupCaption(2108, "&2-Audio"),
                               SetupCaption(2109, "&3-File"),    SetupCaption(2110, "&4-Big Lyrics Window"),
                               SetupCaption(2111, "&5-Notation"), SetupCaption(2112, "&6-MIDI"),
                               SetupCaption(3270, "&8-SMPTE"),   SetupCaption(3271, "&9-Metronome"),
                               SetupCaption(3272, "10 - Piano")};
  // addTab takes ownership of the parentless page, and i becomes its tab index, so one kPref value
  // serves for both Pages and PageControl1. The number in a caption is not that index: SMPTE is
  // captioned 8 but is page 6.
  for (int i = 0; i < 9; ++i) {
    Pages[i] = new QWidget;
    Pages[i]->setObjectName(QString::fromLatin1(kSheetNames[i]));
    PageControl1->addTab(Pages[i], captions[i]);
  }
  // Every tab's caption is shown whole: the dialog widens to the row of tabs.
  PageControl1->setElideMode(Qt::ElideNone);
  // The 16 is spare room beside the tabs. A row of 700 gives 716, more than 644, so the tab widget
  // becomes 716 wide and the dialog 732, keeping 8 on each side. A row of 600 gives 616 and
  // changes nothing.
  const int tabsWidth = PageControl1->tabBar()->sizeHint().width() + 16;
  if (tabsWidth > PageControl1->width()) {
    PageControl1->resize(tabsWidth, PageControl1->height());
    resize(tabsWidth + 16, height());
  }
  PREFERENCES1 = new TPREFERENCES(Pages[kPrefGeneral]);
  PREFERENCES1->setGeometry(0, 0, 640, 520);
  AudioFrame1 = new TAudioSettingsFrame(Pages[kPrefAudio]);
  AudioFrame1->setGeometry(0, 0, 640, 520);
  FILEPREFDialog1 = new TFilePrefDialog(Pages[kPrefFile]);
  FILEPREFDialog1->setGeometry(0, 0, 640, 520);
  // With the hook empty, LyricOptions stays null and the page stays blank; the closing code tests
  // the pointer for this reason.
  if (PreferencesHooks.MakeLyricOptionsPage) LyricOptions = PreferencesHooks.MakeLyricOptionsPage(Pages[kPrefBigLyrics]);

  NotationButton1 = PageButton(Pages[kPrefNotation], "NotationButton1", SetupCaption(2114, "&Notation Options..."), 12, 16);
  NotationButton2 = PageButton(Pages[kPrefNotation], "NotationButton2", SetupCaption(2115, "Notation &Print Options..."), 12, 52);
  NotationButton3 = PageButton(Pages[kPrefNotation], "NotationButton3", SetupCaption(2116, "&Lead Sheet Options..."), 12, 88);
  // which is captured by value and is also the number the hook receives: 0, 1 or 2 for the three
  // buttons in order. With no hook nothing opens, so the handler returns without raising the
  // dialog.
  for (int which = 0; which < 3; ++which) {
    QPushButton* b = which == 0 ? NotationButton1 : which == 1 ? NotationButton2 : NotationButton3;
    connect(b, &QPushButton::clicked, this, [this, which] {
      if (!PreferencesHooks.ShowNotationOptions) return;
      PreferencesHooks.ShowNotationOptions(which);
      RaiseAgain();
    });
  }

  TranzportCheckbox = SetupCheck(Pages[kPrefMidi], "TranzportCheckbox", SetupCaption(3161, "Enable Tran&zPort (if present)"), 12, 16, 300);
  MidiButton1 = PageButton(Pages[kPrefMidi], "MidiButton1", SetupCaption(2117, "MIDI &Out..."), 12, 52);
  MIDIButton2 = PageButton(Pages[kPrefMidi], "MIDIButton2", SetupCaption(2118, "MIDI &Thru..."), 12, 88);
  MIDIButton3 = PageButton(Pages[kPrefMidi], "MIDIButton3", SetupCaption(2119, "MIDI &Devices..."), 12, 124);
  FineTuningButton = PageButton(Pages[kPrefMidi], "FineTuningButton", SetupCaption(3160, "&Master Tuning..."), 12, 160);
  // The clock is read at each click, not when the dialog is built, so playback started or stopped
  // in the meantime is noticed.
  connect(MidiButton1, &QPushButton::clicked, this, [this] {
    if (ClockRunning() && PreferencesHooks.StopPlayback) PreferencesHooks.StopPlayback();
    ShowMidiOutDialog();
    RaiseAgain();
  });
  connect(MIDIButton2, &QPushButton::clicked, this, [this] {
    if (ClockRunning() && PreferencesHooks.StopPlayback) PreferencesHooks.StopPlayback();
    // Hands the Thru dialog a callback that reads the Panic slot when it is called and does
    // nothing if the slot is empty.
    ShowMidiThruDialog([] {
      if (PreferencesHooks.Panic) PreferencesHooks.Panic();
    });
    RaiseAgain();
  });
  connect(MIDIButton3, &QPushButton::clicked, this, [this] {
    // Asking for a stop is no proof of one: the slot may be empty or the clock may still run. That
    // is why the clock is read again before the driver setup, which is skipped if it still runs.
    if (ClockRunning() && PreferencesHooks.StopPlayback) PreferencesHooks.StopPlayback();
    // The devices change only once playback has stopped.
    if (!ClockRunning() && SettingsHooks.ShowMidiDriverSetup) SettingsHooks.ShowMidiDriverSetup(false);
    // Runs whether or not the driver setup was shown.
    if (PreferencesHooks.RestartMidiInputIfWanted) PreferencesHooks.RestartMidiInputIfWanted();
    RaiseAgain();
  });
  connect(FineTuningButton, &QPushButton::clicked, this, [] { ShowMasterTuning(); });

  Button1 = PageButton(Pages[kPrefSmpte], "Button1", SetupCaption(3266, "SMPTE Settings..."), 12, 16);
  connect(Button1, &QPushButton::clicked, this, [] { ShowSMPTEDialog(); });
  MetronomeButton = PageButton(Pages[kPrefMetronome], "MetronomeButton", SetupCaption(3267, "Metronome Settings..."), 12, 16);
  connect(MetronomeButton, &QPushButton::clicked, this, [] { ShowMetronomeDialog(); });
  PianoButton = PageButton(Pages[kPrefPiano], "PianoButton", SetupCaption(3268, "Piano Settings..."), 12, 16);
  // The hints of the tabs (the numbers skip the page that is gone) and of the pages' buttons.
  static const int kTabHints[9] = {4958, 4959, 4960, 4961, 4962, 4963, 4965, 4966, 4967};
  // Goes by page index, so kTabHints needs one entry for each tab in tab order.
  for (int i = 0; i < 9; ++i) PageControl1->setTabToolTip(i, QString::fromStdString(PSHint(kTabHints[i])));
  // The first entry names its pair type so that the braced list has a type to deduce; the other
  // entries convert to it.
  for (auto [w, id] : {std::pair<QWidget*, int>{NotationButton1, 4968}, {NotationButton2, 4969}, {NotationButton3, 4970},
                       {MidiButton1, 4971}, {MIDIButton2, 4972}, {MIDIButton3, 4973}, {FineTuningButton, 4974},
                       {TranzportCheckbox, 4975}, {Button1, 4976}, {MetronomeButton, 4977}, {PianoButton, 4978}})
    w->setToolTip(QString::fromStdString(PSHint(id)));
  connect(PianoButton, &QPushButton::clicked, this, [this] {
    if (PreferencesHooks.ShowPianoSettings) PreferencesHooks.ShowPianoSettings();
  });

  OKButton = PageButton(this, "OKButton", QStringLiteral("OK"), 390, 574, 80);
  SetTag(OKButton, 1);
  // Enter presses OK, as PageButton has taken auto-default from the other buttons.
  OKButton->setDefault(true);
  CancelButton = PageButton(this, "CancelButton", QStringLiteral("Cancel"), 478, 574, 80);
  SetTag(CancelButton, 2);
  HelpButton = PageButton(this, "HelpButton", QStringLiteral("Help"), 566, 574, 80);
  SetTag(HelpButton, 3);
  TranslateOKCancelHelp(this);
  // accept and reject are virtual, so these connections reach the overrides below, with their
  // checks and closing steps, and not just QDialog's versions.
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  // Keeps the help context in step with the visible tab. The clamp covers the -1 that QTabWidget
  // reports when it has no current page.
  connect(PageControl1, &QTabWidget::currentChanged, this,
          [this](int i) { setProperty("helpContext", kPageHelp[std::clamp(i, 0, 8)]); });

  // While the song plays, the Audio page stays grey for the dialog's whole life.
  if (ClockRunning()) {
    AudioFrame1->DisableForPlayback();
    // Only the caption's colour changes; the tab itself can still be selected.
    PageControl1->tabBar()->setTabTextColor(kPrefAudio, palette().color(QPalette::Disabled, QPalette::WindowText));
  }
  AudioFrame1->FrameCreate();
  FILEPREFDialog1->FrameCreate();
  PREFERENCES1->FrameCreate();
  // The state at opening, kept so that CloseCommon acts on the control surface only when the
  // choice has changed.
  OldTranzPortEnabled = Ini.TranzportEnabled != 0;
  TranzportCheckbox->setChecked(OldTranzPortEnabled);
}

// Page numbers outside the range go to the nearest page, so 12 shows page 8.
void TTabbedPreferencesDlg::ShowPage(int page) {
  PageControl1->setCurrentIndex(std::clamp(page, 0, 8));
  // Set here as well because currentChanged is not emitted when the wanted page is already
  // current, as with page 0 in a new dialog.
  setProperty("helpContext", kPageHelp[PageControl1->currentIndex()]);
}

// Brings the dialog back to the front after another dialog or a hook may have covered it.
void TTabbedPreferencesDlg::RaiseAgain() {
  raise();
  activateWindow();
}

// Pages are asked one after the other, and the first refusal ends the round: later pages are not
// asked, and the refusing page is shown for correction. The lyric options and the common steps
// follow only after every asked page has agreed, because they must not run while the dialog stays
// open. With ok false no page is asked.
bool TTabbedPreferencesDlg::FormCloseQuery(bool ok) {
  // An index of -1 would turn into 255 in the byte, so it is raised to 0 first.
  LastPreferencesPage = static_cast<uint8_t>(std::max(0, PageControl1->currentIndex()));
  if (ok) {
    if (!AudioFrame1->CloseQueryRoutine()) {
      ShowPage(kPrefAudio);
      return false;
    }
    if (!FILEPREFDialog1->CloseQueryRoutine()) {
      ShowPage(kPrefFile);
      return false;
    }
    if (!PREFERENCES1->CloseQueryRoutine()) {
      ShowPage(kPrefGeneral);
      return false;
    }
  }
  if (LyricOptions && PreferencesHooks.CloseLyricOptionsPage) PreferencesHooks.CloseLyricOptionsPage(LyricOptions, ok);
  CloseCommon();
  return true;
}

// The closing steps shared by OK and Cancel. The checkbox is stored first and then compared with
// the state at opening: from on to off calls TranzportClose, from off to on calls TranzportOpen,
// and no change calls neither. An open that answers false, or an empty open slot, brings up the
// message.
void TTabbedPreferencesDlg::CloseCommon() {
  Ini.TranzportEnabled = TranzportCheckbox->isChecked() ? 1 : 0;
  if ((Ini.TranzportEnabled != 0) != OldTranzPortEnabled) {
    if (Ini.TranzportEnabled == 0) {
      if (PreferencesHooks.TranzportClose) PreferencesHooks.TranzportClose();
    } else if (!PreferencesHooks.TranzportOpen || !PreferencesHooks.TranzportOpen()) {
      OKMessageBox(PS(2715));
    }
  }
  // Comes last so that the file receives the TranzPort choice and whatever the pages stored in Ini
  // before.
  WriteIniSettings();
}

// The base accept ends the modal run, so it is called only once FormCloseQuery has agreed;
// otherwise the dialog stays open on the refusing page.
void TTabbedPreferencesDlg::accept() {
  if (FormCloseQuery(true)) TVXForm::accept();
}

// Does not go through FormCloseQuery, so an invalid number on a page cannot hold the dialog open.
// It therefore has to record the page and close the lyric options itself, here with false for
// Cancel.
void TTabbedPreferencesDlg::reject() {
  AudioFrame1->CancelRoutine();
  if (LyricOptions && PreferencesHooks.CloseLyricOptionsPage) PreferencesHooks.CloseLyricOptionsPage(LyricOptions, false);
  LastPreferencesPage = static_cast<uint8_t>(std::max(0, PageControl1->currentIndex()));
  CloseCommon();
  TVXForm::reject();
}

// A negative page means the one last closed on: after closing on page 5, a call with -1 opens page
// 5 again. The call returns when the modal run ends.
void ShowPreferences(int8_t page) {
  TTabbedPreferencesDlg d(nullptr);
  d.ShowPage(page < 0 ? LastPreferencesPage : page);
  RunModal(&d);
}

}  // namespace vx
