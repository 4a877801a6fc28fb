// The Preferences dialog as a user meets it: the program's own start-up
// offscreen with capture MIDI devices and the null audio device, the dialog
// opened from Options > "&Preferences..." (Ctrl+F5), controls set and the
// dialog closed; what was stored is checked in the program, in the settings
// files and after a restart.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QProgressBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "audio/base/audio_time.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/audio_thread.h"
#include "audioengine/format_codes.h"
#include "audiowork/editing/insert_wave.h"
#include "core/dialog_globals.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/progress_forms.h"
#include "editing/import/batch_convert.h"
#include "editing/ui/key_merge_dialogs.h"
#include "editing/undo_history.h"
#include "mainwindow/load_a_file.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "platform/devices/audio.h"
#include "platform/devices/midi.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "setup/ui/audio_settings_frame.h"
#include "setup/ui/driver_setup_dialog.h"
#include "setup/ui/file_pref_frame.h"
#include "setup/ui/preferences_dialog.h"
#include "song/song_audio_format.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "song/event_list.h"
#include "tests/audio/wav_test_helpers.h"
#include "engine/vxseq32.h"
#include "audiowork/editing/insert_wave.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

std::vector<std::string>& Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}

// A format-1 Standard MIDI File at 120 ticks a quarter: four notes a quarter
// apart; a long one plays a fifth note 100 bars later.
std::string SmfAt120(bool longSong = false) {
  std::string trk;
  auto add = [&](std::initializer_list<int> b) {
    for (int c : b) trk += static_cast<char>(c);
  };
  for (int i = 0; i < 4; ++i) {
    add({i == 0 ? 0 : 60, 0x90, 60 + i, 100});
    add({60, 0x80, 60 + i, 0});
  }
  if (longSong) {
    add({0x82, 0xF7, 0x00, 0x90, 72, 100});  // 48,000 ticks later
    add({60, 0x80, 72, 0});
  }
  add({0, 0xFF, 0x2F, 0x00});
  std::string f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 120, 'M', 'T', 'r', 'k'};
  const uint32_t len = static_cast<uint32_t>(trk.size());
  for (int s = 24; s >= 0; s -= 8) f += static_cast<char>(len >> s);
  return f + trk;
}

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class PreferencesEndToEnd : public test::ProgramTest {
 protected:
  using TWork = std::function<void(TTabbedPreferencesDlg*)>;

  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    setenv("VXW_AUDIO", "null", 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini = SettingsFolder + GetIniFileName();
    dir = test::MakeTempDir("prefs_e2e");
  }

  void TearDown() override {
    SetShowAlertHandler(nullptr);
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove(ini, ec);
  }

  bool Start() {
    if (!StartUp()) return false;
    // Range messages of the number fields are collected instead of popping up.
    Alerts().clear();
    SetShowAlertHandler([](const std::string& text, int32_t) { Alerts().push_back(text); });
    return true;
  }

  // Opens the dialog with Options > "&Preferences..." (Ctrl+F5) and lets work
  // drive it; work closes it.
  void OpenPreferences(TWork work, const char* item = "MenuTabbedPreferences") {
    answers.push_front([work](QDialog* d) {
      auto* p = qobject_cast<TTabbedPreferencesDlg*>(d);
      if (!p) {
        d->reject();
        return;
      }
      work(p);
      if (p->isVisible()) p->reject();
    });
    QAction* a = form->findChild<QAction*>(item);
    ASSERT_NE(a, nullptr) << item;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  void Restart() {
    form.reset();
    ResetMainWindowState();
    boxes.clear();
    ASSERT_TRUE(Start());
  }

  void OpenSong(const std::string& path) {
    AnswerFile(path);
    form->MenuOpen->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  static void Ok(TTabbedPreferencesDlg* p) { p->OKButton->click(); }

  std::string ini, dir;
};

// "Dialogs use Ctl3D Effects" off: dialogs opened afterwards (here Options > Key
// Signature) draw their frames and group boxes flat, also after a restart.
TEST_F(PreferencesEndToEnd, DialogsDropTheThreeDLookWhenItIsSwitchedOff) {
  // The look goes back for the tests after this one, whatever happens here.
  struct TKeep3D {
    ~TKeep3D() { Use3DControls = true; }
  } keep;
  ASSERT_TRUE(Start());
  QImage looked;
  const auto keyDialogFlat = [this, &looked](const char* picture) {
    bool seen = false, flat = false;
    answers.push_back([&seen, &flat, &looked, picture](QDialog* d) {
      if (auto* key = qobject_cast<TKEY*>(d)) {
        seen = true;
        looked = key->grab().toImage();
        test::SaveScreenshot(key, picture);
        auto* group = key->findChild<QGroupBox*>();
        flat = group && group->isFlat();
      }
      d->reject();
    });
    QAction* a = form->findChild<QAction*>("MenuKeySignature");
    EXPECT_NE(a, nullptr);
    if (a) a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_TRUE(seen) << "the key signature dialog did not open";
    return flat;
  };
  EXPECT_FALSE(keyDialogFlat("key_signature_3d"));
  const QImage beveled = looked;
  OpenPreferences([](TTabbedPreferencesDlg* p) {
    p->PREFERENCES1->DialogsuseCtl3DEffects->setChecked(false);
    Ok(p);
  });
  EXPECT_FALSE(Use3DControls);
  EXPECT_TRUE(keyDialogFlat("key_signature_flat"));
  EXPECT_NE(looked, beveled) << "the dialog looks as it did with the 3-D look";
  Restart();
  EXPECT_TRUE(keyDialogFlat("key_signature_flat_after_restart")) << "the choice did not last";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PreferencesEndToEnd, CtrlF5OpensTheLastPageAndCancelRecordsItAndWritesTheSettings) {
  ASSERT_TRUE(Start());
  QAction* item = form->findChild<QAction*>("MenuTabbedPreferences");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
  int shown = -1;
  OpenPreferences([&](TTabbedPreferencesDlg* p) {
    shown = p->PageControl1->currentIndex();
    EXPECT_EQ(p->PageControl1->count(), 9);
    p->PageControl1->setCurrentIndex(kPrefFile);
    std::filesystem::remove(ini);
    p->CancelButton->click();
  });
  EXPECT_EQ(shown, kPrefGeneral) << "the first opening of a run shows General";
  EXPECT_EQ(LastPreferencesPage, kPrefFile);
  EXPECT_TRUE(std::filesystem::exists(ini)) << "Cancel writes the settings file too";
  OpenPreferences([&](TTabbedPreferencesDlg* p) { shown = p->PageControl1->currentIndex(); });
  EXPECT_EQ(shown, kPrefFile);
  // The items of the Preferences pop-up open their own pages.
  for (auto [name, page] : {std::pair{"MIDISettings1", int(kPrefMidi)}, std::pair{"AudioSettings1", int(kPrefAudio)},
                            std::pair{"Preferences1", int(kPrefGeneral)}}) {
    OpenPreferences([&](TTabbedPreferencesDlg* p) { shown = p->PageControl1->currentIndex(); }, name);
    EXPECT_EQ(shown, page) << name;
  }
  // Their captions are the designed ones (the catalogue has no text of their ids).
  for (auto [name, caption] : {std::pair{"Preferences1", "Preferences..."}, std::pair{"AudioSettings1", "Audio Settings..."},
                               std::pair{"MIDISettings1", "MIDI Settings..."},
                               std::pair{"AudioPreferences1", "Audio Preferences..."}}) {
    auto* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->text().toStdString(), caption);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PreferencesEndToEnd, GeneralPageRefusesOutOfRangeSysexBuffersAndKeepsTheSettingsFile) {
  ASSERT_TRUE(Start());
  WriteIniSettings();
  const std::string before = test::ReadFileBytes(ini);
  const int32_t buffers = Ini.SysexInputBufferCount;
  bool stayed = false;
  int page = -1;
  OpenPreferences([&](TTabbedPreferencesDlg* p) {
    p->PREFERENCES1->SongTitleinWindowCaption->setChecked(ShowSongTitle == 0);
    p->PREFERENCES1->EditID107->setText("513");
    p->PREFERENCES1->UndoLevelsEdit->setText("7");
    p->PageControl1->setCurrentIndex(kPrefMidi);
    AnswerBox(QMessageBox::Ok);
    Ok(p);
    stayed = p->isVisible();
    page = p->PageControl1->currentIndex();
    EXPECT_EQ(test::ReadFileBytes(ini), before) << "a refused OK writes nothing";
    p->CancelButton->click();
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(page, kPrefGeneral);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("between 2 and 512"), std::string::npos) << boxes.back();
  EXPECT_EQ(Ini.SysexInputBufferCount, buffers);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::UndoLevels), 5) << "nothing after the refused field is stored";
}

// Every tab, the buttons of the pages, and every option of the General, Audio
// and File pages with the label naming it show their hints.
TEST_F(PreferencesEndToEnd, TabsPageButtonsAndEveryPageOptionShowTheirHints) {
  ASSERT_TRUE(Start());
  const std::pair<const char*, int> rows[] = {
      {"SongTitleinWindowCaption", 4758}, {"CheckBoxID102", 4759},           {"DialogsuseCtl3DEffects", 4760},
      {"EditID107", 4761},                {"SysexInputBuffersStat", 4761},   {"EditID109", 4762},
      {"SysexInputBufferSizeStat", 4762}, {"SilentMessageBoxesCheckbox", 4763}, {"ResetQuestionButton", 4764},
      {"UndoLevelsEdit", 4765},           {"UndoLevelsLabel", 4765},         {"UndoThresholdEdit", 4766},
      {"UndoThresholdLabel", 4766},       {"ShowHintsCheckbox", 4771},       {"TracksWindowLeftClickCheckBox", 4772},
      {"CheckBox2", 4773},                {"ResizeCheckBox", 4775},          {"CheckBox3", 4776},
      {"ComboBox1", 5302},                {"Label2", 5302}};
  bool seen = false;
  OpenPreferences([&](TTabbedPreferencesDlg* p) {
    seen = true;
    for (const auto& [name, id] : rows) {
      SCOPED_TRACE(name);
      auto* w = p->PREFERENCES1->findChild<QWidget*>(QString::fromLatin1(name));
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
      EXPECT_FALSE(w->toolTip().isEmpty());
      EXPECT_EQ(w->toolTip(), QString::fromStdString(PSHint(id)));
    }
    const std::pair<const char*, int> fileRows[] = {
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
    for (const auto& [name, id] : fileRows) {
      SCOPED_TRACE(name);
      auto* w = p->FILEPREFDialog1->findChild<QWidget*>(QString::fromLatin1(name));
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
      EXPECT_EQ(w->toolTip(), QString::fromStdString(PSHint(id)));
    }
    const std::pair<const char*, int> audioRows[] = {
        {"FileTypeCombo", 4243},    {"Label3", 4243},          {"DMASizeEdit", 4244},    {"DMAOffsetEdit", 4245},
        {"DriverTypeCombo", 4246},  {"DriversButton", 4247},   {"DefaultButton", 4248},  {"IMcheckBox", 4249},
        {"RecordIMWetCheckBox", 4250}, {"ResetEffectsButton", 4251}, {"Use16BitIOCheckBox", 4252},
        {"OffsetInMSEdit", 4253},   {"MSEdit", 4254},          {"RecordInputCombo", 4255}, {"TrackBufferCombo", 4256},
        {"InputBufferSecondsEdit", 4257}, {"EditBufferCombo", 4258}, {"TempDirectoryEdit", 4259},
        {"BrowseButton", 4259},     {"FullDuplexCheckbox", 4260}, {"AdvancedSyncCheckbox", 4261},
        {"QuickVolumeChangeCheckbox", 4262}, {"RealtimeEffectsCheckbox", 4263}, {"ThreadLabel", 4264},
        {"AudioIOThreadCombo", 4265}, {"AlwaysRecordAudioCheckbox", 4266}, {"BackupAudioTakesCheckbox", 4267},
        {"Label14", 4268},          {"Qualitycombo", 4269},    {"SubgroupCheckBox", 4270},
        {"MonoTracksCanUseStereoEffectsCheckbox", 4271}, {"Button1", 4272}, {"RecordingOffsetEdit", 4273},
        {"Label5", 4273},           {"CheckBox1", 6171}};
    for (const auto& [name, id] : audioRows) {
      SCOPED_TRACE(name);
      auto* w = p->AudioFrame1->findChild<QWidget*>(QString::fromLatin1(name));
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
      EXPECT_EQ(w->toolTip(), QString::fromStdString(PSHint(id)));
    }
    const int tabHints[9] = {4958, 4959, 4960, 4961, 4962, 4963, 4965, 4966, 4967};
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(tabHints[i]);
      ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(tabHints[i])));
      EXPECT_EQ(p->PageControl1->tabToolTip(i), QString::fromStdString(PSHint(tabHints[i])));
    }
    for (auto [w, id] : {std::pair<QWidget*, int>{p->NotationButton1, 4968}, {p->NotationButton2, 4969},
                         {p->NotationButton3, 4970}, {p->MidiButton1, 4971}, {p->MIDIButton2, 4972},
                         {p->MIDIButton3, 4973}, {p->FineTuningButton, 4974}, {p->TranzportCheckbox, 4975},
                         {p->Button1, 4976}, {p->MetronomeButton, 4977}, {p->PianoButton, 4978}}) {
      SCOPED_TRACE(id);
      ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
      EXPECT_EQ(w->toolTip(), QString::fromStdString(PSHint(id)));
    }
    p->CancelButton->click();
  });
  EXPECT_TRUE(seen);
}

TEST_F(PreferencesEndToEnd, NotationPageButtonsCloseTheWindowTheyOpenedForTheirOptions) {
  ASSERT_TRUE(Start());
  const std::string song = dir + "notes.mid";
  test::WriteFileBytes(song, SmfAt120());
  OpenSong(song);
  // The open windows of a kind; a closed lead sheet stays in the list, hidden.
  auto count = [this](TEditWindowKind kind) {
    size_t n = 0;
    for (HWND h : form->EditWindows.List(kind).Windows) {
      if (kind != TEditWindowKind::LeadSheet) ++n;
      else if (TLeadSheetWindow* w = TLeadSheetWindow::FromHandle(h); w && w->isVisible()) ++n;
    }
    return n;
  };
  ASSERT_EQ(count(TEditWindowKind::Staff), 0u);
  // Notation Options, Notation Print Options and Lead Sheet Options, each
  // answered with Cancel; none of them leaves its window behind.
  struct TCase {
    const char* Button;
    TEditWindowKind Kind;
  };
  for (const TCase& c : {TCase{"NotationButton1", TEditWindowKind::Staff}, TCase{"NotationButton2", TEditWindowKind::Staff},
                         TCase{"NotationButton3", TEditWindowKind::LeadSheet}}) {
    size_t during = 0;
    answers.push_back([&, kind = c.Kind](QDialog* d) {
      during = count(kind);
      d->reject();
    });
    OpenPreferences([&](TTabbedPreferencesDlg* p) {
      p->PageControl1->setCurrentIndex(kPrefNotation);
      p->findChild<QPushButton*>(c.Button)->click();
      p->CancelButton->click();
    });
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_EQ(during, 1u) << c.Button << ": the options ran with a window of their kind";
    EXPECT_EQ(count(c.Kind), 0u) << c.Button;
  }
  // A notation window the user had open stays open.
  form->OpenEditWindow(TEditWindowKind::Staff);
  ASSERT_EQ(count(TEditWindowKind::Staff), 1u);
  answers.push_back([](QDialog* d) { d->reject(); });
  OpenPreferences([](TTabbedPreferencesDlg* p) {
    p->NotationButton1->click();
    p->CancelButton->click();
  });
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(count(TEditWindowKind::Staff), 1u);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PreferencesEndToEnd, LoweringUndoLevelsTrimsTheHistoryToTheNewNumber) {
  ASSERT_TRUE(Start());
  OpenSong([this] {
    const std::string path = dir + "song.mid";
    test::WriteFileBytes(path, SmfAt120());
    return path;
  }());
  for (uint8_t command = 1; command <= 5; ++command) ASSERT_TRUE(AddUndoLevel(command, true, 0));
  ASSERT_EQ(UndoVars.UndoHistory->Tail, 5);
  const uint8_t fourth = UndoVars.UndoHistory->UndoHistoryArray[4], fifth = UndoVars.UndoHistory->UndoHistoryArray[5];
  OpenPreferences([](TTabbedPreferencesDlg* p) {
    p->PREFERENCES1->UndoLevelsEdit->setText("2");
    Ok(p);
  });
  EXPECT_EQ(MainOptions.GetByte(MainOpt::UndoLevels), 2);
  EXPECT_EQ(UndoVars.UndoHistory->Tail, 2);
  EXPECT_EQ(UndoVars.UndoHistory->UndoHistoryArray[1], fourth) << "the oldest levels go";
  EXPECT_EQ(UndoVars.UndoHistory->UndoHistoryArray[2], fifth);
}

TEST_F(PreferencesEndToEnd, FilePageConvertsTheSongAndKeepsEveryOfferedResolutionAcrossARestart) {
  ASSERT_TRUE(Start());
  const std::string song = dir + "ppq120.mid";
  test::WriteFileBytes(song, SmfAt120());
  OpenSong(song);
  ASSERT_EQ(Song.TempoVars->PPQ, 120);
  OpenPreferences([this](TTabbedPreferencesDlg* p) {
    TFilePrefDialog* f = p->FILEPREFDialog1;
    f->ConvertPPQofLoadedFilesto->setChecked(true);
    f->ResCombo->setCurrentIndex(12);  // 960
    AnswerBox(QMessageBox::Yes);
    Ok(p);
  });
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), PS(1271));
  EXPECT_EQ(Song.TempoVars->PPQ, 960);
  EXPECT_EQ(Ini.FavoritePPQ, 960);

  const std::string saved = dir + "SAVED.MID";
  AnswerFile(saved);
  form->MenuSaveAs->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(saved));
  if (std::system("command -v midicsv >/dev/null 2>&1") == 0) {
    std::istringstream csv(RunCommand("midicsv '" + saved + "'"));
    std::vector<int> onTimes;
    std::string line;
    int division = 0;
    while (std::getline(csv, line)) {
      int trackNo, time;
      char kind[32];
      if (std::sscanf(line.c_str(), "%d, %d, %31[^,]", &trackNo, &time, kind) != 3) continue;
      if (std::string(kind) == "Header") std::sscanf(line.c_str(), "%*d, %*d, Header, %*d, %*d, %d", &division);
      if (std::string(kind) == "Note_on_c" && line.substr(line.rfind(',') + 1) != " 0")
        onTimes.push_back(time);
    }
    EXPECT_EQ(division, 960);
    EXPECT_EQ(onTimes, (std::vector<int>{0, 960, 1920, 2880})) << "every time multiplied by 8";
  }

  // 1920 is offered, stored and read back by the next start.
  OpenPreferences([](TTabbedPreferencesDlg* p) {
    p->FILEPREFDialog1->ConvertPPQofLoadedFilesto->setChecked(false);
    p->FILEPREFDialog1->ResCombo->setCurrentIndex(13);
    Ok(p);
  });
  EXPECT_EQ(Ini.FavoritePPQ, 1920);
  Restart();
  EXPECT_NE(test::ReadFileBytes(ini).find("FavoritePPQ=1920"), std::string::npos);
  EXPECT_EQ(Ini.FavoritePPQ, 1920);
  int selected = -1;
  OpenPreferences([&](TTabbedPreferencesDlg* p) { selected = p->FILEPREFDialog1->ResCombo->currentIndex(); });
  EXPECT_EQ(selected, 13);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The File page's "Don't save forced Ch Meta Event" box: a saved MIDI file
// carries each track's forced channel until the box is ticked.
TEST_F(PreferencesEndToEnd, FilePageDecidesWhetherMidiFilesCarryTheForcedChannel) {
  ASSERT_TRUE(Start());
  const std::string song = dir + "notes.mid";
  test::WriteFileBytes(song, SmfAt120());
  OpenSong(song);
  ASSERT_GT(Song.TrackVars->EventCount[1], 0);
  Song.TrackVars->Channel[1] = 5;
  // The program's record 4 (the track's channel) with channel 5.
  const std::string record("\xFF\x7F\x07\x00\x00\x00\x6A\x00\x04\x05", 10);
  auto saveAs = [this](const std::string& name) {
    AnswerFile(name);
    form->MenuSaveAs->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    return test::ReadFileBytes(name);
  };
  EXPECT_NE(saveAs(dir + "WITH.MID").find(record), std::string::npos);
  OpenPreferences([](TTabbedPreferencesDlg* p) {
    p->FILEPREFDialog1->DisableForcedCh->setChecked(true);
    Ok(p);
  });
  const std::string without = saveAs(dir + "WITHOUT.MID");
  ASSERT_FALSE(without.empty());
  EXPECT_EQ(without.find(record), std::string::npos);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The File page's WMA format is the one the WMA writers use: after a restart
// the batch converter opens on it and the suffix it keeps is its own.
TEST_F(PreferencesEndToEnd, FilePageWmaFormatIsTheBatchConvertersAfterARestart) {
  ASSERT_TRUE(Start());
  OpenPreferences([](TTabbedPreferencesDlg* p) {
    p->FILEPREFDialog1->ComboBox3->setCurrentIndex(11);
    Ok(p);
  });
  Restart();
  EXPECT_EQ(BatchWmaQuality(), 12);
  int shown = -1;
  std::string suffix;
  answers.push_back([&](QDialog* d) {
    if (auto* c = d->findChild<QComboBox*>("ComboBox3")) shown = c->currentIndex();
    if (auto* e = d->findChild<QLineEdit*>("Edit3")) suffix = e->text().toStdString();
    d->reject();
  });
  QAction* batch = form->findChild<QAction*>("BatchConvert");
  ASSERT_NE(batch, nullptr);
  batch->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(shown, 11);
  EXPECT_EQ(suffix, "_Render");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PreferencesEndToEnd, SongsOpenedLaterTakeThePreferredResolutionAlsoAfterARestart) {
  ASSERT_TRUE(Start());
  OpenPreferences([this](TTabbedPreferencesDlg* p) {
    p->FILEPREFDialog1->ConvertPPQofLoadedFilesto->setChecked(true);
    p->FILEPREFDialog1->ResCombo->setCurrentIndex(12);  // 960
    AnswerBox(QMessageBox::No);  // the open song keeps its own resolution
    Ok(p);
  });
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "set in the dialog" : "read back from the settings file");
    const std::string song = dir + "later" + std::to_string(run) + ".mid";
    test::WriteFileBytes(song, SmfAt120());
    OpenSong(song);
    EXPECT_EQ(Song.TempoVars->PPQ, 960);
    if (run == 0) Restart();
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PreferencesEndToEnd, FilePageChecksTheBackupLimits) {
  ASSERT_TRUE(Start());
  struct TCase {
    const char* perSong;
    const char* perDrive;
    std::string box;    // a message box expected
    std::string alert;  // a range alert expected
  };
  const TCase cases[] = {
      {"30", "25", PS(2610), ""},
      {"5", "19", "", "between 20 and 1000000"},
      {"0", "100", "", "between 1 and 1000000"},
  };
  for (const TCase& c : cases) {
    boxes.clear();
    Alerts().clear();
    bool stayed = false;
    int page = -1;
    OpenPreferences([&](TTabbedPreferencesDlg* p) {
      p->FILEPREFDialog1->Edit1->setText(c.perSong);
      p->FILEPREFDialog1->Edit2->setText(c.perDrive);
      if (!c.box.empty()) AnswerBox(QMessageBox::Ok);
      Ok(p);
      stayed = p->isVisible();
      page = p->PageControl1->currentIndex();
    });
    EXPECT_TRUE(stayed) << c.perSong << "/" << c.perDrive;
    EXPECT_EQ(page, kPrefFile);
    if (!c.box.empty()) {
      ASSERT_GE(boxes.size(), 2u);
      EXPECT_EQ(boxes[1], c.box);
    } else {
      ASSERT_EQ(Alerts().size(), 1u) << c.perSong << "/" << c.perDrive;
      EXPECT_NE(Alerts()[0].find(c.alert), std::string::npos) << Alerts()[0];
    }
    EXPECT_EQ(MainOptions.GetInt32(MainOpt::BackupsPerSong), 5);
    EXPECT_EQ(MainOptions.GetInt32(MainOpt::BackupsPerDrive), 10000);
  }
  // Accepted limits reach the options and survive a restart.
  OpenPreferences([](TTabbedPreferencesDlg* p) {
    p->FILEPREFDialog1->Edit1->setText("7");
    p->FILEPREFDialog1->Edit2->setText("70");
    Ok(p);
  });
  Restart();
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::BackupsPerSong), 7);
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::BackupsPerDrive), 70);
}

TEST_F(PreferencesEndToEnd, AudioPageFormatBuffersFolderAndThread) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(SongFileBits, 16);
  ASSERT_EQ(SongSampleRate, 44100);

  // 24-bit 48 kHz without audio tracks: applied at once, no question; Cancel takes it back.
  int32_t rateWhileOpen = 0, bitsWhileOpen = 0, bytesWhileOpen = 0;
  OpenPreferences([&](TTabbedPreferencesDlg* p) {
    p->PageControl1->setCurrentIndex(kPrefAudio);
    EXPECT_EQ(p->AudioFrame1->FileTypeCombo->currentIndex(), 6);
    p->AudioFrame1->FileTypeCombo->setCurrentIndex(1);
    rateWhileOpen = SongSampleRate, bitsWhileOpen = SongFileBits, bytesWhileOpen = MonoFileBytesPerSecond;
    p->CancelButton->click();
  });
  EXPECT_EQ(rateWhileOpen, 48000);
  EXPECT_EQ(bitsWhileOpen, 24);
  EXPECT_EQ(bytesWhileOpen, 144000);
  EXPECT_EQ(SongSampleRate, 44100);
  EXPECT_EQ(SongFileBits, 16);
  OpenPreferences([&](TTabbedPreferencesDlg* p) {
    p->AudioFrame1->FileTypeCombo->setCurrentIndex(1);
    Ok(p);
  });
  EXPECT_EQ(SongSampleRate, 48000);
  EXPECT_EQ(SongFileBits, 24);
  EXPECT_EQ(MonoFileBytesPerSecond, 144000);
  EXPECT_EQ(Ini.PreferredSamplingRate, 48000);
  EXPECT_EQ(Ini.PreferredBitResolution, 24);
  EXPECT_TRUE(unexpected.empty()) << "no question without audio tracks: " << unexpected.front();

  // Output buffer 29 ms: the range message, the page stays open.
  Alerts().clear();
  bool stayed = false;
  int page = -1;
  OpenPreferences([&](TTabbedPreferencesDlg* p) {
    p->AudioFrame1->MSEdit->setText("29");
    Ok(p);
    stayed = p->isVisible();
    page = p->PageControl1->currentIndex();
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(page, kPrefAudio);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("between 30 and 4000"), std::string::npos) << Alerts()[0];

  // A temporary folder typed without its separator is stored with one; one
  // that cannot be made is refused.
  const std::string folder = dir + "audio temp";
  AnswerBox(QMessageBox::Yes);  // create it?
  OpenPreferences([&](TTabbedPreferencesDlg* p) {
    p->AudioFrame1->TempDirectoryEdit->setText(QString::fromStdString(folder));
    Ok(p);
  });
  EXPECT_EQ(TempFolder, folder + "/");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  test::WriteFileBytes(dir + "plain", "x");
  boxes.clear();
  stayed = false;
  OpenPreferences([&](TTabbedPreferencesDlg* p) {
    p->AudioFrame1->TempDirectoryEdit->setText(QString::fromStdString(dir + "plain/sub/"));
    AnswerBox(QMessageBox::Yes);
    AnswerBox(QMessageBox::Ok);
    Ok(p);
    stayed = p->isVisible();
  });
  EXPECT_TRUE(stayed);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1], PS(1590));
  EXPECT_EQ(boxes[2], PS(1591));
  EXPECT_EQ(TempFolder, folder + "/");

  // The audio I/O thread: Main Thread ends it, a discrete thread starts it again.
  OpenPreferences([](TTabbedPreferencesDlg* p) {
    p->AudioFrame1->AudioIOThreadCombo->setCurrentIndex(0);
    Ok(p);
  });
  EXPECT_EQ(AudioThread, nullptr);
  EXPECT_TRUE(MainThreadCompletions());
  OpenPreferences([](TTabbedPreferencesDlg* p) {
    p->AudioFrame1->AudioIOThreadCombo->setCurrentIndex(2);
    Ok(p);
  });
  EXPECT_NE(AudioThread, nullptr);
  EXPECT_FALSE(MainThreadCompletions());
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioThread), 2);

  // The mono input channel and the track buffer reach the engine's own
  // values, which recording and the region reads use.
  OpenPreferences([](TTabbedPreferencesDlg* p) {
    p->AudioFrame1->RecordInputCombo->setCurrentIndex(1);  // "Right"
    p->AudioFrame1->TrackBufferCombo->setCurrentIndex(1);  // 16384
    Ok(p);
  });
  EXPECT_EQ(Ini.MonoInputChannel, 1);
  EXPECT_EQ(Ini.TrackBufferBytes, 16384);

  // The format, the thread, the folder, the channel and the buffer come back
  // with the next start.
  Restart();
  const std::string written = test::ReadFileBytes(ini);
  EXPECT_NE(written.find("AudioRecordChannel=1"), std::string::npos);
  EXPECT_NE(written.find("TrackBufferSize=16384"), std::string::npos);
  EXPECT_EQ(Ini.PreferredSamplingRate, 48000);
  EXPECT_EQ(Ini.PreferredBitResolution, 24);
  EXPECT_EQ(TempFolder, folder + "/");
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioThread), 2);
  EXPECT_EQ(Ini.MonoInputChannel, 1);
  EXPECT_EQ(Ini.TrackBufferBytes, 16384);
}

// "Browse" on the Audio page puts the chosen folder into the temporary folder
// field; once the song holds audio it refuses with its message and the field
// stays.
TEST_F(PreferencesEndToEnd, BrowseChoosesTheAudioTempFolderUntilTheSongHoldsAudio) {
  const std::string wave = "/usr/share/sounds/alsa/Front_Center.wav";
  if (!std::filesystem::exists(wave)) GTEST_SKIP() << "alsa-utils missing";
  ASSERT_TRUE(Start());
  const std::string chosen = dir + "chosen temp";
  std::filesystem::create_directories(chosen);
  QString shown;
  OpenPreferences([&](TTabbedPreferencesDlg* p) {
    p->PageControl1->setCurrentIndex(kPrefAudio);
    EXPECT_TRUE(p->AudioFrame1->BrowseButton->isVisibleTo(p));
    AnswerFile(chosen);
    p->AudioFrame1->BrowseButton->click();
    shown = p->AudioFrame1->TempDirectoryEdit->text();
    p->CancelButton->click();
  });
  EXPECT_EQ(shown.toStdString(), chosen + "/");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, wave, false, false, 0, false));
  boxes.clear();
  const std::string before = TempFolder;
  OpenPreferences([&](TTabbedPreferencesDlg* p) {
    p->PageControl1->setCurrentIndex(kPrefAudio);
    AnswerBox(QMessageBox::Ok);
    p->AudioFrame1->BrowseButton->click();
    shown = p->AudioFrame1->TempDirectoryEdit->text();
    p->CancelButton->click();
  });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], PS(2588));
  EXPECT_EQ(shown.toStdString(), before);
}

TEST_F(PreferencesEndToEnd, PlayingGreysTheAudioPageAndMidiDevicesStopsFirst) {
  ASSERT_TRUE(Start());
  const std::string song = dir + "long.mid";
  test::WriteFileBytes(song, SmfAt120(true));
  OpenSong(song);
  form->MenuPlay->trigger();
  for (int i = 0; i < 50 && !Song.Switches->ClockRunning.load(); ++i) Pump();
  ASSERT_TRUE(Song.Switches->ClockRunning.load());
  bool greyWhilePlaying = false, greyAfterStop = true, setupShown = false, stoppedFirst = false;
  answers.push_back([&](QDialog* d) {  // the Driver Setup from "MIDI &Devices..."
    setupShown = qobject_cast<TDRIVERS*>(d) != nullptr;
    stoppedFirst = !Song.Switches->ClockRunning.load();
    d->reject();
  });
  OpenPreferences([&](TTabbedPreferencesDlg* p) {
    // The page and its tab's caption are grey; the other tabs keep their colour.
    const QColor grey = p->palette().color(QPalette::Disabled, QPalette::WindowText);
    greyWhilePlaying = !p->AudioFrame1->isEnabled() && !p->AudioFrame1->DriversButton->isEnabled() &&
                       p->PageControl1->tabBar()->tabTextColor(kPrefAudio) == grey &&
                       p->PageControl1->tabBar()->tabTextColor(kPrefGeneral) != grey;
    p->MIDIButton3->click();
    greyAfterStop = !p->AudioFrame1->isEnabled();
  });
  EXPECT_TRUE(greyWhilePlaying);
  EXPECT_TRUE(setupShown);
  EXPECT_TRUE(stoppedFirst);
  EXPECT_TRUE(greyAfterStop) << "grey for the dialog's whole life";
}

TEST_F(PreferencesEndToEnd, TranzportSwitchOpensAndClosesTheSurface) {
  ASSERT_TRUE(Start());
  Ini.TranzportEnabled = 1;
  // No surface among the capture devices: switching it on says so and stays on.
  OpenPreferences([](TTabbedPreferencesDlg* p) { p->TranzportCheckbox->setChecked(false), Ok(p); });
  EXPECT_EQ(Ini.TranzportEnabled, 0);
  boxes.clear();
  AnswerBox(QMessageBox::Ok);
  OpenPreferences([](TTabbedPreferencesDlg* p) { p->TranzportCheckbox->setChecked(true), p->CancelButton->click(); });
  EXPECT_EQ(Ini.TranzportEnabled, 1) << "the switch takes effect on Cancel too";
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], PS(2715));
  EXPECT_NE(test::ReadFileBytes(ini).find("TranzPortEnabled=1"), std::string::npos);
}

// A new song brings the audio side in line: the device
// bit depth follows the options and the song, and the master tuning is sent
// on the MIDI ports again (CC 101/100 = 0/1, data entry = the tuning).
TEST_F(PreferencesEndToEnd, NewSongAppliesTheAudioFormatAndSendsTheTuning) {
  ASSERT_TRUE(Start());
  const int device = FindMidiOutDevice("Capture Out 1");
  ASSERT_GE(device, 0);
  MainOptions.SetByte(MainOpt::AudioDriver, 0);
  MainOptions.SetSmallInt(MainOpt::MasterTuning, 100);  // 8192 + 100: MSB 64, LSB 100
  auto tuned = [device] {
    int entries = 0;
    for (const auto& r : CapturedMidiOut(static_cast<UINT>(device)))
      if (r.Bytes.size() == 3 && r.Bytes[0] == 0xB0 && r.Bytes[1] == 38 && r.Bytes[2] == 100) ++entries;
    return entries;
  };
  struct TCase {
    const char* What;
    bool Force16;
    uint8_t Expected;  // with the song's 16 bits
  } kCases[] = {{"File > New with force-16-bit", true, 16}};
  const std::string mid = dir + "/tuning.mid";
  {
    // One track, one note.
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
                                   0, 0x90, 60, 100, 60, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
    test::WriteFileBytes(mid, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
  }
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.What);
    MainOptions.SetBool(MainOpt::Force16BitAudio, c.Force16);
    IOBits = 8;  // stale
    ClearCapturedMidiOut(static_cast<UINT>(device));
    if (c.Force16) {
      form->NewFileRoutine("");
    } else {
      OpenSong(mid);
      ASSERT_TRUE(LastLoadSucceeded);
    }
    EXPECT_EQ(IOBits, c.Expected);
    // The engine sends the queued controllers on its own thread.
    QElapsedTimer waited;
    waited.start();
    while (tuned() == 0 && waited.elapsed() < 10000) {
      Pump();
      QThread::msleep(5);
    }
    EXPECT_GE(tuned(), 1) << "the tuning's fine data entry on channel 1 of port 1";
    QThread::msleep(100);
    Pump();
  }
  MainOptions.SetSmallInt(MainOpt::MasterTuning, 0);
  EXPECT_TRUE(unexpected.empty());
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The audio page's Default button analyses the sound card under a wait
// window that shows how far it got; its Cancel ends the analysis there, and
// the formats not yet measured keep what they had. The output is silenced
// while it runs and gets its volume back after; the program's end leaves the
// desktop's volume as the musician set it.
TEST_F(PreferencesEndToEnd, SoundCardAnalysisShowsItsWaitWindowAndCancelStopsIt) {
  constexpr DWORD kStartVolume = 0x80004000;
  // The output's volume before the program starts: the fixture installed the
  // audio engine already, so it is installed again as main() does.
  ShutdownAudioEngine();
  ASSERT_EQ(waveOutSetVolume(WAVE_MAPPER, kStartVolume), MMSYSERR_NOERROR);
  InstallAudioEngine();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(FormatCodesVars.WaveOutVolumeSaved);
  constexpr DWORD kUserVolume = 0x60006000;  // changed after start-up, before the analysis
  ASSERT_EQ(waveOutSetVolume(WAVE_MAPPER, kUserVolume), MMSYSERR_NOERROR);
  ConfigVars.ConfigSlots18.fill(TConfigSlot{12345, 7});
  DWORD volumeDuring = 1;
  int seenProgress = -1;
  QString seenText, seenCaption;
  bool closedAfter = false;
  OpenPreferences(
      [&](TTabbedPreferencesDlg* p) {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
          auto* wait = p->findChild<TGaugeDialog*>("SoundCardAnalysisWait");
          if (!wait || !wait->isVisible() || wait->Gauge1->value() < 30) return;
          seenProgress = wait->Gauge1->value();
          seenText = wait->Gauge1->text();
          seenCaption = wait->windowTitle();
          waveOutGetVolume(WAVE_MAPPER, &volumeDuring);
          test::SaveScreenshot(wait, "sound_card_analysis_wait");
          watch.stop();
          wait->Button1->click();
        });
        watch.start(0);
        p->AudioFrame1->DefaultButton->click();
        watch.stop();
        auto* wait = p->findChild<TGaugeDialog*>("SoundCardAnalysisWait");
        closedAfter = !wait || !wait->isVisible();
        p->CancelButton->click();
      },
      "AudioSettings1");
  ASSERT_GE(seenProgress, 30) << "the wait window was not seen while the analysis ran";
  EXPECT_LT(seenProgress, 100);
  EXPECT_EQ(seenCaption, "Please Wait...");
  EXPECT_TRUE(seenText.startsWith(QString::fromStdString(PS(1520)))) << seenText.toStdString();
  EXPECT_TRUE(closedAfter);
  EXPECT_FALSE(FormatCodesVars.SoundCardAnalysisRunning);
  // The formats measured before Cancel hold new figures, the rest their old.
  int measured = 0;
  for (const TConfigSlot& s : ConfigVars.ConfigSlots18) measured += (s.DmaSize != 12345 || s.DmaOffset != 7) ? 1 : 0;
  EXPECT_GE(measured, 5);
  EXPECT_LT(measured, 18);
  EXPECT_EQ(ConfigVars.ConfigSlots18[17].DmaSize, 12345);
  EXPECT_EQ(volumeDuring, 0u) << "the output is silenced while the formats are tried";
  DWORD volume = 0;
  ASSERT_EQ(waveOutGetVolume(WAVE_MAPPER, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, kUserVolume) << "the analysis gives the output its volume back";
  form->close();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(waveOutGetVolume(WAVE_MAPPER, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, kUserVolume) << "the program's end keeps the volume the musician set after start-up";
  waveOutSetVolume(WAVE_MAPPER, 0xFFFFFFFF);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The audio page's advanced MIDI/audio sync box: on (as it starts), the
// engine samples the playing device's position with its own timestamps while
// a song with audio plays; switched off in the dialog, it samples nothing.
TEST_F(PreferencesEndToEnd, AdvancedSyncLetsTheEngineSampleThePlayingDevice) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(Start());
  ASSERT_NE(Ini.AdvancedMidiAudioSync, 0);
  const std::string tone = test::MakeTempDir("advsync") + "tone.wav";
  test::RunCapture("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 20 sine 440 vol 0.5");
  SetSongAudioFormat(44100, 16);
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  Song.TrackVars->PlayState[1] = 2;
  UpdateSongEnd();

  // Plays from the start until the song has run 240 ticks (and, with the box
  // on, the engine has sampled the device); the engine's last sample.
  auto playAndSample = [this] {
    Song.TimeVars->CurrentTick.store(0);
    form->PlayButtonClick();
    int32_t pos = 0, at = 0;
    const bool ran = WaitFor([&] {
      GetAudioPositionData(&pos, &at);
      return Song.TimeVars->CurrentTick.load() > 240 &&
             (Ini.AdvancedMidiAudioSync == 0 || pos > 0);
    });
    form->StopButtonClick();
    WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
    EXPECT_TRUE(ran) << "tick " << Song.TimeVars->CurrentTick.load() << ", sampled " << pos;
    return pos;
  };
  EXPECT_GT(playAndSample(), 0) << "the engine sampled no device position";

  OpenPreferences(
      [](TTabbedPreferencesDlg* p) {
        p->AudioFrame1->AdvancedSyncCheckbox->setChecked(false);
        Ok(p);
      },
      "AudioSettings1");
  ASSERT_EQ(Ini.AdvancedMidiAudioSync, 0);
  EXPECT_EQ(playAndSample(), 0);
}

}  // namespace
}  // namespace vx
