// The MIDI Driver Setup as a user meets it: the program's own start-up
// offscreen with capture outputs "A", "B" and "C"; a settings file that names
// a device no longer present leads to the missing-device message and the
// dialog; the device picked there plays the song and is opened by the next
// start without asking.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <filesystem>

#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/folders.h"
#include "platform/devices/midi.h"
#include "platform/devices/audio.h"
#include "core/flash_messages.h"
#include "song/song_audio_format.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "plugins/plugin_host.h"
#include "setup/ui/driver_setup_dialog.h"
#include "song/shared_globals.h"
#include <QSpinBox>

#include "mainwindow/ui/latency_adjust_dialog.h"
#include "settings/main_options.h"
#include "settings/patch_names.h"
#include "settings/port_setup.h"
#include "mainwindow/ui/tool_bars.h"
#include "plugins/plugin_choice.h"
#include "setup/ui/preferences_dialog.h"
#include "settings/program_start.h"
#include "setup/ui/master_tune_dialog.h"
#include "setup/ui/metronome_dialogs.h"
#include "setup/ui/midi_options_dialogs.h"
#include "setup/ui/smpte_dialog.h"
#include "transport/transport.h"
#include <QRadioButton>
#include <QFontInfo>
#include "core/language_text.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/mainwindow/ui/window_views.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

class MidiSetupEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    setenv("VXW_MIDI_CAPTURE_OUTS", "A,B,C", 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini = SettingsFolder + GetIniFileName();
    dir = test::MakeTempDir("midisetup_e2e");
  }

  void TearDown() override {
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove(ini, ec);  // the next test program starts fresh
    unsetenv("VXW_MIDI_CAPTURE_OUTS");
    MidiRescanDevices();
  }

  // The Driver Setup dialog is answered by selecting only the named outputs
  // and pressing OK.
  void AnswerDriverSetup(std::vector<QString> outputs) {
    answers.push_back([this, outputs](QDialog* d) {
      auto* drivers = qobject_cast<TDRIVERS*>(d);
      if (!drivers) {
        d->reject();
        return;
      }
      seenOutputs.clear();
      for (int i = 0; i < drivers->ListBoxID102->count(); ++i) {
        QListWidgetItem* item = drivers->ListBoxID102->item(i);
        seenOutputs.push_back(item->text().toStdString());
        item->setSelected(std::find(outputs.begin(), outputs.end(), item->text()) != outputs.end());
      }
      drivers->findChild<QPushButton*>("OKButton")->click();
    });
  }

  // Starts with outputs A and B as ports 1 and 2 and the test song loaded.
  void StartWithTwoPorts() {
    test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nA\nB\n");
    ASSERT_TRUE(StartUp());
    ASSERT_EQ(PortVars->OutPortCount, 2);
    const std::string midi = dir + "song.mid";
    const auto bytes = test::SmfTestFile();
    test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
    AnswerFile(midi);
    form->MenuOpen->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  // Opens an Options item whose dialog the answer works.
  template <typename TDialog>
  void RunOptionsItem(const char* name, std::function<void(TDialog*)> work) {
    answers.push_back([work](QDialog* d) {
      auto* dialog = qobject_cast<TDialog*>(d);
      if (!dialog) {
        d->reject();
        return;
      }
      work(dialog);
    });
    QAction* item = form->findChild<QAction*>(name);
    ASSERT_NE(item, nullptr) << name;
    item->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  }

  static std::vector<std::vector<uint8_t>> Sent(int device) {
    std::vector<std::vector<uint8_t>> out;
    for (const CapturedMidiRec& r : CapturedMidiOut(device)) out.push_back(r.Bytes);
    return out;
  }

  std::string ini, dir;
  std::vector<std::string> seenOutputs;
};

TEST_F(MidiSetupEndToEnd, MissingDeviceLeadsToTheDialogAndTheChosenDevicePlays) {
  test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nGone\n");
  AnswerBox(QMessageBox::Ok);  // the missing-device message
  AnswerDriverSetup({"B"});
  ASSERT_TRUE(StartUp());
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("'Gone'"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("is not installed on your system."), std::string::npos) << boxes[0];
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  EXPECT_EQ(seenOutputs, (std::vector<std::string>{"A", "B", "C"}));

  ASSERT_EQ(PortVars->OutPortCount, 1);
  EXPECT_EQ(Ini.OutputPortNames[1], "B");
  for (int p = 2; p <= 16; ++p) {
    EXPECT_EQ(Ini.OutputPortNames[p], "(B)") << p;
    EXPECT_EQ(PortVars->OutHandle[p], PortVars->OutHandle[1]) << p;
  }
  EXPECT_NE(test::ReadFileBytes(ini).find("[Output Ports]\r\nB\r\n"), std::string::npos);

  // A MIDI file played with Play arrives on B and nowhere else.
  const std::string midi = dir + "song.mid";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
  AnswerFile(midi);
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  const int a = FindMidiOutDevice("A"), b = FindMidiOutDevice("B"), c = FindMidiOutDevice("C");
  for (int d : {a, b, c}) ClearCapturedMidiOut(d);
  auto notesOn = [](int device) {
    int n = 0;
    for (const CapturedMidiRec& r : CapturedMidiOut(device))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] > 0) ++n;
    return n;
  };
  form->MenuPlay->trigger();
  for (int i = 0; i < 300 && notesOn(b) == 0; ++i) {
    Pump();
    QThread::msleep(10);
  }
  form->MenuStop->trigger();
  Pump();
  EXPECT_GT(notesOn(b), 0);
  EXPECT_TRUE(CapturedMidiOut(a).empty());
  EXPECT_TRUE(CapturedMidiOut(c).empty());

  // The next start opens B without asking.
  form.reset();
  ResetMainWindowState();
  boxes.clear();
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_EQ(PortVars->OutPortCount, 1);
  EXPECT_EQ(Ini.OutputPortNames[1], "B");
  EXPECT_EQ(PortVars->OutDeviceID[1], b);
}

// A first start (an empty settings folder): the patch-name text is converted
// and the conversion confirmed, then the MIDI Driver Setup dialog asks for
// the devices. The next start asks nothing and opens the device chosen; one
// after the patch-name text was edited converts and confirms again.
TEST_F(MidiSetupEndToEnd, FirstStartConfirmsThePatchNamesAndAsksForTheDevices) {
  firstStart = true;
  AnswerBox(QMessageBox::Ok);  // the conversion's confirmation
  AnswerDriverSetup({"C"});
  answers.back() = [choose = answers.back()](QDialog* d) {
    test::SaveScreenshot(d, "first_start_midi_driver_setup");
    choose(d);
  };
  // Then the accompaniment folders, taken as offered.
  bool foldersAsked = false;
  answers.push_back([&foldersAsked](QDialog* d) {
    auto* ok = d->findChild<QPushButton*>("OKButton");
    foldersAsked = d->objectName() == "SelectFoldersDialog" && ok;
    if (ok) ok->click(); else d->reject();
  });
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], PS(788));
  EXPECT_TRUE(foldersAsked);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  // The MIDI Driver Setup dialog was the second.
  EXPECT_EQ(seenOutputs, (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_EQ(PortVars->OutPortCount, 1);
  EXPECT_EQ(Ini.OutputPortNames[1], "C");
  EXPECT_NE(test::ReadFileBytes(ini).find("[Output Ports]\r\nC\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(PatchCacheFileName()));
  EXPECT_GT(FindPatchListByName("General MIDI"), 0);

  struct TRestart {
    const char* what;
    bool editText;
    std::vector<std::string> boxes;
  };
  const TRestart restarts[] = {
      {"second start", false, {}},
      {"patch names edited", true, {PS(788)}},
  };
  for (const TRestart& r : restarts) {
    SCOPED_TRACE(r.what);
    // Exit stores the options, the folders among them.
    form->MenuExit->trigger();
    Pump();
    form.reset();
    ResetMainWindowState();
    boxes.clear();
    if (r.editText) {
      const std::string text = PatchTextFileName();
      test::WriteFileBytes(text, test::ReadFileBytes(text) + "\r\n[My Module]\r\n0=Grand\r\n");
      // Written after the cache: a second later than it, as an edit would be.
      std::filesystem::last_write_time(
          text, std::filesystem::last_write_time(PatchCacheFileName()) + std::chrono::seconds(3));
      AnswerBox(QMessageBox::Ok);
    }
    ASSERT_TRUE(StartUp());
    EXPECT_EQ(boxes, r.boxes);
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    ASSERT_EQ(PortVars->OutPortCount, 1);
    EXPECT_EQ(Ini.OutputPortNames[1], "C");
    EXPECT_EQ(FindPatchListByName("My Module") > 0, r.editText);
  }
}

// Start-up restarts the MIDI input the way the MIDI set-up does, once the
// ports are open and before start-up ends: the options ask for it by default.
// A listed device that another program holds: the engine's own box says why,
// with the note on drivers that cannot share with the audio driver; then the
// MIDI Driver Setup asks for the devices, and the one chosen is opened.
TEST_F(MidiSetupEndToEnd, ADeviceHeldElsewhereIsToldInTheEnginesBox) {
  HMIDIOUT other = 0;
  ASSERT_EQ(midiOutOpen(&other, static_cast<UINT>(FindMidiOutDevice("B")), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nA\nB\n");
  AnswerBox(QMessageBox::Ok);
  AnswerDriverSetup({"A"});
  const bool started = StartUp();
  midiOutClose(other);
  ASSERT_TRUE(started);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].find(PS(20002)), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find(PS(20011)), std::string::npos) << boxes[0];
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  ASSERT_EQ(PortVars->OutPortCount, 1);
  EXPECT_EQ(PortVars->OutDeviceID[1], FindMidiOutDevice("A"));
  EXPECT_NE(PortVars->OutHandle[1], 0u);
}

TEST_F(MidiSetupEndToEnd, StartUpRestartsTheMidiInputOnceThePortsAreOpen) {
  setenv("VXW_MIDI_LOOPBACK_INS", "Keys", 1);
  MidiRescanDevices();
  test::WriteFileBytes(ini, "[Input Ports]\nKeys\n[Output Ports]\nA\n");
  test::InstallFirstStartSettings(SettingsFolderPath(), "");
  form = std::make_unique<TMainForm>();
  ASSERT_TRUE(form->FormCreate());
  ASSERT_TRUE(MainOptions.GetBool(MainOpt::RestartMidiInputAfterSetup));
  static void (*installed)() = nullptr;
  static int calls = 0, inputsOpen = 0;
  static bool afterStartUp = false;
  installed = PreferencesHooks.RestartMidiInputIfWanted;
  ASSERT_NE(installed, nullptr);
  calls = inputsOpen = 0;
  afterStartUp = false;
  PreferencesHooks.RestartMidiInputIfWanted = [] {
    ++calls;
    inputsOpen = PortVars ? PortVars->InPortCount : 0;
    afterStartUp = MainWin.StartupFinished;
    installed();
  };
  form->show();
  ASSERT_TRUE(WaitFor([] { return MainWin.StartupFinished; }));
  PreferencesHooks.RestartMidiInputIfWanted = installed;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(inputsOpen, 1) << "the input port was not open yet";
  EXPECT_FALSE(afterStartUp);
  EXPECT_FALSE(MidiInputsClosing()) << "the input is left closing";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  unsetenv("VXW_MIDI_LOOPBACK_INS");
}

TEST_F(MidiSetupEndToEnd, OptionsMenuOpensTheDialogWithTheOpenPortsOnTopAndSelected) {
  test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nA\nC\n");
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_EQ(PortVars->OutPortCount, 2);

  QAction* item = form->findChild<QAction*>("MenuMIDIDevices");
  ASSERT_NE(item, nullptr);
  std::vector<std::string> selected;
  answers.push_back([&](QDialog* d) {
    auto* drivers = qobject_cast<TDRIVERS*>(d);
    ASSERT_NE(drivers, nullptr);
    test::SaveScreenshot(drivers, "midi_driver_setup");
    for (int i = 0; i < drivers->ListBoxID102->count(); ++i) {
      seenOutputs.push_back(drivers->ListBoxID102->item(i)->text().toStdString());
      if (drivers->ListBoxID102->item(i)->isSelected()) selected.push_back(seenOutputs.back());
    }
    // Choose C, then B, and move them up: the list order is kept.
    for (int i = 0; i < drivers->ListBoxID102->count(); ++i)
      drivers->ListBoxID102->item(i)->setSelected(drivers->ListBoxID102->item(i)->text() != "A");
    drivers->MoveToTop->click();
    drivers->findChild<QPushButton*>("OKButton")->click();
  });
  item->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(seenOutputs, (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(selected, (std::vector<std::string>{"A", "C"}));
  ASSERT_EQ(PortVars->OutPortCount, 2);
  EXPECT_EQ(Ini.OutputPortNames[1], "C");
  EXPECT_EQ(Ini.OutputPortNames[2], "B");
  EXPECT_EQ(Ini.OutputPortNames[3], "(B)");
  EXPECT_NE(test::ReadFileBytes(ini).find("[Output Ports]\r\nC\r\nB\r\n"), std::string::npos);
}

// Under the Japanese interface the dialog takes the Japanese face at 9
// points, and each device list is four lines of that face high.
TEST_F(MidiSetupEndToEnd, JapaneseInterfaceMakesEachDeviceListFourLinesHigh) {
  test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nA\n");
  ASSERT_TRUE(StartUp());
  ActiveLanguageCode = 10;
  struct Reset {
    ~Reset() { ActiveLanguageCode = 0; }
  } reset;
  int inputs = 0, outputs = 0, fourLines = 0, points = 0;
  RunOptionsItem<TDRIVERS>("MenuMIDIDevices", [&](TDRIVERS* d) {
    test::SaveScreenshot(d, "midi_driver_setup_japanese");
    inputs = d->ListBoxID101->height();
    outputs = d->ListBoxID102->height();
    points = d->font().pointSize();
    fourLines = (QFontInfo(d->font()).pixelSize() + 2) * 4;
    d->reject();
  });
  EXPECT_EQ(points, 9);
  ASSERT_GT(fourLines, 8);
  EXPECT_EQ(inputs, fourLines);
  EXPECT_EQ(outputs, fourLines);
}

// The default soft synth chosen in the dialog loads into the plug-in host's
// default slot, and its volume trim, editable from then on, is set on OK.
TEST_F(MidiSetupEndToEnd, DefaultSoftSynthIsLoadedAndItsTrimSetOnOK) {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nA\n");
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  bool trimAfter = false;
  answers.push_back([&](QDialog* d) {
    auto* drivers = qobject_cast<TDRIVERS*>(d);
    ASSERT_NE(drivers, nullptr);
    const int synth = drivers->DxiCombo->findText("VX Test Synth");
    ASSERT_GT(synth, 0);
    drivers->DxiCombo->setCurrentIndex(synth);
    trimAfter = drivers->Edit1->isEnabled();
    drivers->Edit1->setText("-6");
    test::SaveScreenshot(drivers, "midi_driver_setup_default_synth");
    drivers->findChild<QPushButton*>("OKButton")->click();
  });
  form->findChild<QAction*>("MenuMIDIDevices")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(trimAfter);
  ASSERT_NE(DXPluginHostForm->Group(82), nullptr);
  EXPECT_DOUBLE_EQ(DXPluginHostForm->GetDXiTrimDB(16), -6.0);
  // The ports are read again after OK; port 32 keeps the name of the host's
  // default synth group, marked as loaded.
  EXPECT_EQ(Ini.OutputPortNames[32], GroupListEntry(82).substr(0, 32));
  EXPECT_EQ(Ini.OutputPortNames[32].rfind(">> ", 0), 0u) << Ini.OutputPortNames[32];
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// OK in MIDI Driver Setup compares the wave output's own rate with the
// song's and tells a mismatch in a flash message.
TEST_F(MidiSetupEndToEnd, OKTellsAWaveOutputRateThatDiffersFromTheSong) {
  test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nA\n");
  ASSERT_TRUE(StartUp());
  for (int i = 0; i < 5; ++i) Pump();
  TNullAudioSettings rate;
  rate.FixedRate = 48000;
  SetNullAudioSettings(rate);
  SongSampleRate = 44100;
  FlashMessageLog.clear();
  answers.push_back([](QDialog* d) {
    auto* drivers = qobject_cast<TDRIVERS*>(d);
    ASSERT_NE(drivers, nullptr);
    drivers->findChild<QPushButton*>("OKButton")->click();
  });
  form->findChild<QAction*>("MenuMIDIDevices")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  SetNullAudioSettings(TNullAudioSettings{});
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find("48000"), std::string::npos) << FlashMessageLog.front();
  EXPECT_NE(FlashMessageLog.front().find("(44100)"), std::string::npos) << FlashMessageLog.front();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(MidiSetupEndToEnd, ThruSwitchedOffPanicsThenTurnsLocalControlOnEveryPort) {
  StartWithTwoPorts();
  const int devices[] = {FindMidiOutDevice("A"), FindMidiOutDevice("B")};
  auto switchOff = [](TMidiThruDialog* d) {
    EXPECT_TRUE(d->EnableThru->isChecked());
    d->EnableThru->setChecked(false);
    d->EditID104->setText("0");  // keep the incoming channel
    d->findChild<QPushButton*>("OKButton")->click();
  };
  // From Options > MIDI Thru, and from the MIDI page of the Preferences.
  for (const bool fromPreferences : {false, true}) {
    SCOPED_TRACE(fromPreferences ? "Preferences" : "menu");
    Song.Switches->ThruOn.store(true);
    Song.SongModified = false;
    for (int d : devices) ClearCapturedMidiOut(d);
    if (!fromPreferences) {
      RunOptionsItem<TMidiThruDialog>("MenuMIDIThru", switchOff);
    } else {
      answers.push_back([](QDialog* d) {
        auto* p = qobject_cast<TTabbedPreferencesDlg*>(d);
        ASSERT_NE(p, nullptr);
        p->MIDIButton2->click();
        p->CancelButton->click();
      });
      answers.push_back([switchOff](QDialog* d) {
        auto* thru = qobject_cast<TMidiThruDialog*>(d);
        ASSERT_NE(thru, nullptr);
        switchOff(thru);
      });
      form->findChild<QAction*>("MenuTabbedPreferences")->trigger();
      for (int i = 0; i < 5; ++i) Pump();
      EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    }
    // The engine's timer sends what was queued; wait for the last message.
    for (int i = 0; i < 300; ++i) {
      const auto last = Sent(devices[1]);
      if (!last.empty() && last.back() == std::vector<uint8_t>{0xBF, 122, 127}) break;
      Pump();
      QThread::msleep(10);
    }
    EXPECT_FALSE(Song.Switches->ThruOn.load());
    EXPECT_EQ(Song.TrackVars->Channel[0], 0);
    EXPECT_TRUE(Song.SongModified);
    for (int d : devices) {
      const auto sent = Sent(d);
      ASSERT_GE(sent.size(), 32u) << d;
      // The panic's all-notes-off comes first, local control on ends the run.
      size_t panic = sent.size();
      for (size_t i = 0; i < sent.size(); ++i)
        if (sent[i].size() == 3 && sent[i][1] == 123) {
          panic = i;
          break;
        }
      EXPECT_LT(panic, sent.size() - 16) << d;
      for (uint8_t ch = 0; ch < 16; ++ch)
        EXPECT_EQ(sent[sent.size() - 16 + ch], (std::vector<uint8_t>{static_cast<uint8_t>(0xB0 + ch), 122, 127})) << d;
    }
  }
}

TEST_F(MidiSetupEndToEnd, RealtimeMessagesGoToTheSyncPortOnlyWhilePlaying) {
  StartWithTwoPorts();
  RunOptionsItem<TMidiOutDialog>("MenuMIDIOut", [](TMidiOutDialog* d) {
    d->SendRealtimeMessages->setChecked(true);
    d->EditID106->setText("2");
    d->findChild<QPushButton*>("OKButton")->click();
  });
  EXPECT_TRUE(Song.Switches->SendClock.load());
  EXPECT_EQ(PortVars->SyncPort, 2);
  const int a = FindMidiOutDevice("A"), b = FindMidiOutDevice("B");
  auto clocks = [](int device) {
    int n = 0;
    for (const auto& m : Sent(device))
      if (m == std::vector<uint8_t>{0xF8}) ++n;
    return n;
  };
  for (int d : {a, b}) ClearCapturedMidiOut(d);
  form->MenuPlay->trigger();
  for (int i = 0; i < 300 && clocks(b) < 10; ++i) {
    Pump();
    QThread::msleep(10);
  }
  form->MenuStop->trigger();
  Pump();
  EXPECT_GE(clocks(b), 10);
  EXPECT_EQ(clocks(a), 0);
  ClearCapturedMidiOut(b);
  for (int i = 0; i < 20; ++i) {
    Pump();
    QThread::msleep(10);
  }
  EXPECT_EQ(clocks(b), 0) << "no clock while stopped";
}

// On a first start "Zero continuous controllers" is on: a stop puts the
// modulation, the sustain pedal and the pitch wheel of every channel back to
// rest; switched off in MIDI Out, a stop leaves them.
TEST_F(MidiSetupEndToEnd, AStopZeroesTheContinuousControllersUntilTheOptionIsSwitchedOff) {
  StartWithTwoPorts();
  const int a = FindMidiOutDevice("A");
  auto playAndStop = [&] {
    ClearCapturedMidiOut(a);
    form->MenuPlay->trigger();
    for (int i = 0; i < 300 && Sent(a).empty(); ++i) {
      Pump();
      QThread::msleep(10);
    }
    ClearCapturedMidiOut(a);
    form->MenuStop->trigger();
    for (int i = 0; i < 10; ++i) Pump();
    return Sent(a);
  };
  auto count = [](const std::vector<std::vector<uint8_t>>& sent, uint8_t status, uint8_t d1, uint8_t d2) {
    int channels = 0;
    for (uint8_t c = 0; c < 16; ++c)
      if (std::find(sent.begin(), sent.end(), std::vector<uint8_t>{uint8_t(status | c), d1, d2}) != sent.end()) ++channels;
    return channels;
  };
  bool shown = false;
  RunOptionsItem<TMidiOutDialog>("MenuMIDIOut", [&shown](TMidiOutDialog* d) {
    shown = d->Zerocontinuouscontrollers->isChecked();
    d->reject();
  });
  EXPECT_TRUE(shown);
  auto sent = playAndStop();
  EXPECT_EQ(count(sent, 0xB0, 1, 0), 16);
  EXPECT_EQ(count(sent, 0xB0, 64, 0), 16);
  EXPECT_EQ(count(sent, 0xE0, 0, 64), 16);

  RunOptionsItem<TMidiOutDialog>("MenuMIDIOut", [](TMidiOutDialog* d) {
    d->Zerocontinuouscontrollers->setChecked(false);
    d->findChild<QPushButton*>("OKButton")->click();
  });
  EXPECT_EQ(Ini.ZeroContinuousControllers, 0);
  sent = playAndStop();
  EXPECT_EQ(count(sent, 0xB0, 1, 0), 0);
  EXPECT_EQ(count(sent, 0xE0, 0, 64), 0);
}

TEST_F(MidiSetupEndToEnd, DropFrameOffsetIsStoredAndCarriedByTheQuarterFrames) {
  StartWithTwoPorts();
  RunOptionsItem<TSMPTE>("MenuSMPTE", [](TSMPTE* d) {
    d->FrameDrop->setChecked(true);
    d->MemoID205->setText("01");
    d->MemoID207->setText("01");
    d->MemoID209->setText("00");
    d->MemoID211->setText("00");
    d->findChild<QPushButton*>("OKButton")->click();
  });
  EXPECT_EQ(SMPTERec->OffsetHours, 1);
  EXPECT_EQ(SMPTERec->OffsetMinutes, 1);
  EXPECT_EQ(SMPTERec->OffsetSeconds, 0);
  EXPECT_EQ(SMPTERec->OffsetFrames, 2);
  RunOptionsItem<TMidiOutDialog>("MenuMIDIOut", [](TMidiOutDialog* d) {
    d->SendMTCCheckbox->setChecked(true);
    d->EditID106->setText("1");
    d->findChild<QPushButton*>("OKButton")->click();
  });
  const int a = FindMidiOutDevice("A");
  ClearCapturedMidiOut(a);
  auto quarterFrames = [a] {
    std::vector<uint8_t> q;
    for (const auto& m : Sent(a))
      if (m.size() == 2 && m[0] == 0xF1) q.push_back(m[1]);
    return q;
  };
  form->MenuPlay->trigger();
  for (int i = 0; i < 300 && quarterFrames().size() < 8; ++i) {
    Pump();
    QThread::msleep(10);
  }
  form->MenuStop->trigger();
  Pump();
  const auto q = quarterFrames();
  ASSERT_GE(q.size(), 8u);
  for (int piece = 0; piece < 8; ++piece) EXPECT_EQ(q[piece] >> 4, piece);
  const int frames = (q[0] & 15) | ((q[1] & 1) << 4);
  const int seconds = (q[2] & 15) | ((q[3] & 3) << 4);
  const int minutes = (q[4] & 15) | ((q[5] & 3) << 4);
  const int hours = (q[6] & 15) | ((q[7] & 1) << 4);
  EXPECT_EQ((q[7] >> 1) & 3, 2) << "30 drop frame";
  EXPECT_EQ(hours, 1);
  EXPECT_EQ(minutes, 1);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(frames, 2);
}

// The registered-parameter messages of one tuning on the 16 channels.
std::vector<std::vector<uint8_t>> TuningMessages(uint8_t msb, uint8_t lsb) {
  std::vector<std::vector<uint8_t>> out;
  for (uint8_t ch = 0; ch < 16; ++ch) {
    const uint8_t s = static_cast<uint8_t>(0xB0 + ch);
    for (auto cc : {std::vector<uint8_t>{s, 101, 0}, {s, 100, 1}, {s, 6, msb}, {s, 38, lsb}}) out.push_back(cc);
  }
  return out;
}

// Waits until the device's last message is the one given.
void WaitForLast(int device, const std::vector<uint8_t>& last) {
  for (int i = 0; i < 300; ++i) {
    const auto got = CapturedMidiOut(device);
    if (!got.empty() && got.back().Bytes == last) return;
    QThread::msleep(10);
  }
}

TEST_F(MidiSetupEndToEnd, MasterTuningGoesToEveryPortBeforeTheTestNoteAndCancelRestoresIt) {
  StartWithTwoPorts();
  MainOptions.SetSmallInt(MainOpt::MasterTuning, 0);
  const int a = FindMidiOutDevice("A"), b = FindMidiOutDevice("B");
  struct TCase {
    const char* Text;
    uint8_t Msb, Lsb;
  } cases[] = {{"0", 64, 0}, {"-8192", 0, 0}, {"8191", 127, 127}, {"1", 64, 1}, {"-1", 63, 127}};
  RunOptionsItem<TFINETUNEDIALOG>("MenuMasterTuning", [&](TFINETUNEDIALOG* d) {
    test::SaveScreenshot(d, "master_tune");
    for (const TCase& c : cases) {
      for (int dev : {a, b}) ClearCapturedMidiOut(dev);
      d->EditID16->setText(c.Text);
      d->SoundnoteA->click();
      WaitForLast(a, {0x90, 69, 0});
      auto want = TuningMessages(c.Msb, c.Lsb);
      const auto onB = Sent(b);
      EXPECT_EQ(onB, want) << c.Text;
      want.push_back({0xC0, 0});
      want.push_back({0x90, 69, 120});
      want.push_back({0x90, 69, 0});
      EXPECT_EQ(Sent(a), want) << c.Text;
    }
    // "+ 1 Cent" near the top stops at 8191.
    d->EditID16->setText("8100");
    d->Cent->click();
    EXPECT_EQ(d->EditID16->text(), "8191");
    for (int dev : {a, b}) ClearCapturedMidiOut(dev);
    d->findChild<QPushButton*>("CancelButton")->click();
  });
  WaitForLast(b, {0xBF, 38, 0});
  EXPECT_EQ(Sent(b), TuningMessages(64, 0)) << "Cancel sends the stored tuning again";
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::MasterTuning), 0);
}

TEST_F(MidiSetupEndToEnd, LatencyAdjustLoadsItsSongOnceSetsBothDelaysAndRestoresTheLoop) {
  StartWithTwoPorts();
  // The shipped test song, put into the program folder at start-up.
  const std::string song = LatencyAdjustSongPath();
  ASSERT_TRUE(std::filesystem::exists(song));
  form->MenuNewClick();
  ASSERT_NE(CurrentSongFile, song);
  MainOptions.SetByte(MainOpt::LoopType, 3);
  Song.LoopButtonOn = false;

  answers.push_back([this, song](QDialog* d) {
    auto* drivers = qobject_cast<TDRIVERS*>(d);
    ASSERT_NE(drivers, nullptr);
    answers.push_front([this, song](QDialog* w) {
      auto* latency = qobject_cast<TLatencyAdjustDlg*>(w);
      ASSERT_NE(latency, nullptr);
      EXPECT_TRUE(Song.LoopButtonOn);
      EXPECT_EQ(MainOptions.GetByte(MainOpt::LoopType), 1);
      latency->Button1->click();
      EXPECT_EQ(CurrentSongFile, song);
      EXPECT_TRUE(IsPlaying());
      EXPECT_TRUE(Song.LoopButtonOn) << "the song repeats";
      // An audio track of quarter notes and a MIDI track of G4 quarter notes.
      EXPECT_EQ(Song.TrackVars->TrackType[1], 2);
      EXPECT_EQ(Song.TrackVars->PlayState[1], 2);
      EXPECT_EQ(Song.TrackVars->PlayState[2], 2);
      ASSERT_NE(Song.TrackEventHeads[1], nullptr);
      EXPECT_EQ(Song.TrackEventHeads[1]->EventType, 126);
      int notes = 0;
      for (EvPntr e = Song.TrackEventHeads[2]; e; e = e->next)
        if (e->EventType == 0x90) {
          EXPECT_EQ(e->ByteB, 67);
          EXPECT_EQ(e->TimeStamp, notes++ * Song.TempoVars->PPQ);
        }
      EXPECT_EQ(notes, 64);
      // A second Start only restarts: what changed in the loaded song stays.
      Song.TrackVars->Transpose[1] = 5;
      latency->Button1->click();
      EXPECT_EQ(Song.TrackVars->Transpose[1], 5);
      EXPECT_TRUE(IsPlaying());
      EXPECT_TRUE(Song.LoopButtonOn) << "the restarted song repeats too";
      latency->SpinEdit1->setValue(420);
      EXPECT_EQ(Song.Switches->NotifyDelayMs.load(), 420);
      EXPECT_EQ(AudioLatencyMs, 420);
      latency->Button2->click();
      latency->close();  // the title bar's close box
    });
    drivers->LatencyAdjustBtn->click();
    EXPECT_EQ(drivers->OutputDelayEdit->text(), "420");
    EXPECT_EQ(drivers->AudioDelayEdit->text(), "420");
    drivers->findChild<QPushButton*>("CancelButton")->click();
  });
  AnswerBox(QMessageBox::No);  // keep 420 ms though the outputs look like hardware synths
  QAction* item = form->findChild<QAction*>("MenuMIDIDevices");
  ASSERT_NE(item, nullptr);
  item->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  EXPECT_NE(boxes.back().find("hardware synth"), std::string::npos) << boxes.back();
  EXPECT_EQ(Song.Switches->NotifyDelayMs.load(), 420);
  EXPECT_FALSE(Song.LoopButtonOn);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::LoopType), 3);
  EXPECT_FALSE(IsPlaying());
}

// The transport bar's metronome button shows the switches the dialog set.
TEST_F(MidiSetupEndToEnd, MetronomeDialogSwitchesShowOnTheTransportBarButton) {
  test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nA\n");
  ASSERT_TRUE(StartUp());
  ASSERT_NE(form->ToolBars, nullptr);
  TToolBarButton* button = form->ToolBars->LKBMMetronomeButton;
  ASSERT_NE(button, nullptr);
  for (const auto& [record, play, face] : {std::tuple{true, true, "transport_metronome_record-play-enabled_normal.bmp"},
                                           std::tuple{false, false, "transport_metronome_normal.bmp"},
                                           std::tuple{false, true, "transport_metronome_play-enabled_normal.bmp"}}) {
    RunOptionsItem<TMETRONOME>("MenuMetronome", [record, play](TMETRONOME* d) {
      d->Recording->setChecked(record);
      d->PlayBack->setChecked(play);
      d->findChild<QPushButton*>("OKButton")->click();
    });
    EXPECT_EQ(MetroRec->OnRecord, record);
    EXPECT_EQ(button->ShownFace(), face);
  }
}

TEST_F(MidiSetupEndToEnd, MetronomeTrackOfTheOneAndThreePresetIsSavedAsMidi) {
  test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nA\n");
  ASSERT_TRUE(StartUp());
  const int ppq = Song.TempoVars->PPQ;
  RunOptionsItem<TMETRONOME>("MenuMetronome", [this](TMETRONOME* d) {
    test::SaveScreenshot(d, "metronome");
    // The beat lists name the drum of each drum note (27..87), no other note.
    const auto item = [d](int n) { return d->BeatCombo[0]->itemText(n).toStdString(); };
    EXPECT_EQ(item(42), "42: " + NoteNameWithOctave(42) + " - Closed Hi-Hat");
    EXPECT_EQ(item(27), "27: " + NoteNameWithOctave(27) + " - High Q");
    EXPECT_EQ(item(87), "87: " + NoteNameWithOctave(87) + " - Open Surdo");
    EXPECT_EQ(item(26), "26: " + NoteNameWithOctave(26));
    EXPECT_EQ(item(88), "88: " + NoteNameWithOctave(88));
    d->Button5->click();                // "1 and 3"
    d->CheckBox2->setChecked(true);     // 3-beat pattern
    answers.push_front([](QDialog* w) {  // Write Metronome Track: 5 thru 4 first
      auto* fill = qobject_cast<TFillWithMetronome*>(w);
      ASSERT_NE(fill, nullptr);
      fill->MemoID102->setText("5");
      fill->MemoID103->setText("5");
      fill->MemoID104->setText("4");
      fill->findChild<QPushButton*>("OKButton")->click();
      EXPECT_TRUE(fill->isVisible());
      fill->MemoID103->setText("1");
      fill->findChild<QPushButton*>("OKButton")->click();
    });
    answers.insert(answers.begin() + 1, [](QDialog* box) { Press(box, QMessageBox::Ok); });
    d->Button3->click();
    d->findChild<QPushButton*>("OKButton")->click();
  });
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[2].find("Thru Bar can't be less than From."), std::string::npos) << boxes[2];
  // Bars 1 to 4 in 4/4: the clicks of bars 1, 2 and 3 sound on beats 1 and 3
  // (the silent beats are written with velocity 0).
  std::vector<int32_t> ticks;
  for (EvPntr e = Song.TrackEventHeads[5]; e; e = e == Song.TrackEventTails[5] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) {
      ticks.push_back(e->TimeStamp);
      EXPECT_EQ(e->ByteB, 42);
    }
  std::vector<int32_t> expected;
  for (int bar = 0; bar < 3; ++bar)
    for (int beat : {0, 2}) expected.push_back((bar * 4 + beat) * ppq);
  EXPECT_EQ(ticks, expected);
  // The track sheet, the Bars and the Tracks windows show the written track.
  for (int i = 0; i < 10; ++i) Pump();
  auto* sheet = form->findChild<TTrackWindow*>();
  auto* bars = form->findChild<TBarWindow*>();
  auto* tracks = form->findChild<TArrangerWindow*>();
  ASSERT_TRUE(sheet && bars && tracks);
  EXPECT_EQ(sheet->DescribeShownState(), test::ExpectedTrackSheet(sheet));
  EXPECT_EQ(bars->DescribeShownState(), test::ExpectedBars(bars));
  EXPECT_EQ(tracks->DescribeShownState(), test::ExpectedTracksWindow(tracks));

  const std::string mid = dir + "metronome.mid";
  AnswerFile(mid);
  form->MenuSaveAs->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(mid));
  if (std::system("command -v midicsv >/dev/null 2>&1") != 0) GTEST_SKIP() << "midicsv is not installed";
  FILE* p = popen(("midicsv '" + mid + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string csv;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) csv.append(buf, n);
  pclose(p);
  std::vector<long> onTicks;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);)
    if (line.find("Note_on_c") != std::string::npos && line.find(", 42, ") != std::string::npos &&
        line.substr(line.rfind(',') + 1) != " 0") {
      const size_t a = line.find(',') + 1;
      onTicks.push_back(std::stol(line.substr(a, line.find(',', a) - a)));
    }
  ASSERT_EQ(onTicks.size(), expected.size()) << csv;
  // The file may use another resolution: compare in quarter notes.
  long fileDivision = 0;
  std::istringstream header(csv);
  for (std::string line; std::getline(header, line);)
    if (line.find("Header") != std::string::npos) fileDivision = std::stol(line.substr(line.rfind(',') + 1));
  ASSERT_GT(fileDivision, 0);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(onTicks[i] * ppq, expected[i] * fileDivision) << i;
}

}  // namespace
}  // namespace vx
