// The wave-device dialog ("Audio Drivers") reached as a user reaches it, from
// the audio settings page's Drivers button, on the null audio back end (18
// outputs and inputs): chosen devices become the output ports in list order,
// a 17th is refused with its message, "Move Selected Devices to Top" moves
// the chosen ones up, and the ports in use open at the top. The audio
// performance test runs from its menu command and shows its estimate.
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "audio/base/audio_module.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_playback.h"
#include "audioengine/audio_ports.h"
#include "audiowork/mixdown/audio_performance_test.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "mixer/ui/bus_strip_frames.h"
#include "mixer/ui/new_mixer_form.h"
#include "platform/language_module.h"
#include "platform/devices/audio.h"
#include "settings/main_options.h"
#include "setup/ui/audio_device_dialogs.h"
#include "setup/ui/audio_settings_frame.h"
#include "setup/ui/preferences_dialog.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class AudioDeviceDialogsEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_AUDIO", "null", 1);
    AudioRescanDevices();
    ProgramTest::SetUp();
  }
  // Opens Preferences, clicks the audio page's Drivers button; work drives
  // the device dialog that opens.
  void OpenDeviceDialog(const std::function<void(TAudioDriverForm*)>& work) {
    answers.push_front([work](QDialog* d) {
      auto* f = qobject_cast<TAudioDriverForm*>(d);
      if (!f) {
        ADD_FAILURE() << "not the device dialog";
        d->reject();
        return;
      }
      work(f);
      if (f->isVisible()) f->reject();
    });
    answers.push_front([](QDialog* d) {
      auto* p = qobject_cast<TTabbedPreferencesDlg*>(d);
      if (!p) {
        d->reject();
        return;
      }
      p->AudioFrame1->DriversButton->click();
      if (p->isVisible()) p->reject();
    });
    QAction* a = form->findChild<QAction*>("MenuTabbedPreferences");
    ASSERT_NE(a, nullptr);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  static std::vector<std::string> Items(QListWidget* l, bool selectedOnly) {
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i)
      if (!selectedOnly || l->item(i)->isSelected()) out.push_back(l->item(i)->text().toStdString());
    return out;
  }
};

TEST_F(AudioDeviceDialogsEndToEnd, ChosenDevicesBecomeTheOutputPorts) {
  ASSERT_TRUE(StartUp());
  SetDefaultAudioOutputPort();
  ASSERT_EQ(AudioMod.AudioOutputPortCount.load(), 1);
  EXPECT_TRUE(OutputIsDefaultDevice()) << "the wave mapper's device is the default port";
  std::vector<std::string> listed;
  OpenDeviceDialog([&](TAudioDriverForm* f) {
    listed = Items(f->DriversList, false);
    test::SaveScreenshot(f, "audio_drivers_dialog");
    // The two lists, their labels and the move button show their hints.
    for (auto [w, id] : {std::pair<QWidget*, int>{f->DriversList, 4204}, {f->OutputDriversLabel, 4204},
                         {f->InputDriversList, 4205}, {f->InputDriversLabel, 4205}, {f->MoveToTop, 4206}}) {
      EXPECT_TRUE(CatalogueHasId(static_cast<uint16_t>(id))) << id;
      EXPECT_EQ(w->toolTip().toStdString(), PSHint(id)) << id;
    }
    EXPECT_EQ(Items(f->DriversList, true), std::vector<std::string>{"Null Audio Out 1"}) << "the port in use is selected";
    f->DriversList->clearSelection();
    for (int i : {4, 2, 7}) f->DriversList->item(i)->setSelected(true);
    f->OKButton->click();
  });
  ASSERT_EQ(listed.size(), 18u);
  EXPECT_EQ(listed[0], "Null Audio Out 1");
  // List order, not the order of clicking.
  ASSERT_EQ(AudioMod.AudioOutputPortCount.load(), 3);
  EXPECT_EQ(AsioDrv.AudioOutputPortNames[0], "Null Audio Out 3");
  EXPECT_EQ(AsioDrv.AudioOutputPortNames[1], "Null Audio Out 5");
  EXPECT_EQ(AsioDrv.AudioOutputPortNames[2], "Null Audio Out 8");
  for (int p = 4; p <= 16; ++p) EXPECT_EQ(AsioDrv.AudioOutputPortNames[size_t(p - 1)], "(Null Audio Out 8)") << p;
  EXPECT_EQ(AudioOutputDeviceId(1), 2u);
  EXPECT_EQ(AudioOutputDeviceId(3), 7u);
  EXPECT_FALSE(OutputIsDefaultDevice());
  EXPECT_EQ(AudioOutputPortNamesToSave(), (std::vector<std::string>{"Null Audio Out 3", "Null Audio Out 5", "Null Audio Out 8"}));
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;

  // Opened again, the ports in use stand at the top in port order, selected.
  OpenDeviceDialog([&](TAudioDriverForm* f) {
    const std::vector<std::string> top = Items(f->DriversList, false);
    ASSERT_GE(top.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{top[0], top[1], top[2]}),
              (std::vector<std::string>{"Null Audio Out 3", "Null Audio Out 5", "Null Audio Out 8"}));
    EXPECT_EQ(Items(f->DriversList, true).size(), 3u);
    f->reject();
  });
  EXPECT_EQ(AudioMod.AudioOutputPortCount.load(), 3) << "Cancel changes nothing";
}

TEST_F(AudioDeviceDialogsEndToEnd, SeventeenthDeviceIsRefusedAndMoveToTopMovesTheChosen) {
  ASSERT_TRUE(StartUp());
  SetDefaultAudioOutputPort();
  AnswerBox(QMessageBox::Ok);
  OpenDeviceDialog([&](TAudioDriverForm* f) {
    // Move to top: the chosen entries among the first 16, in list order.
    f->DriversList->clearSelection();
    f->DriversList->item(9)->setSelected(true);
    f->DriversList->item(5)->setSelected(true);
    f->MoveToTop->click();
    const std::vector<std::string> all = Items(f->DriversList, false);
    EXPECT_EQ(all[0], "Null Audio Out 6");
    EXPECT_EQ(all[1], "Null Audio Out 10");
    EXPECT_EQ(all[2], "Null Audio Out 1");
    EXPECT_EQ(Items(f->DriversList, true), (std::vector<std::string>{"Null Audio Out 6", "Null Audio Out 10"}));
    // Seventeen chosen: the message, and the first 16 become the ports.
    for (int i = 0; i < 17; ++i) f->DriversList->item(i)->setSelected(true);
    f->OKButton->click();
  });
  bool told = false;
  for (const std::string& b : boxes) told = told || b.find(PS(1836)) != std::string::npos;
  EXPECT_TRUE(told) << "no message 1836";
  EXPECT_EQ(AudioMod.AudioOutputPortCount.load(), 16);
  EXPECT_EQ(AsioDrv.AudioOutputPortNames[0], "Null Audio Out 6");
}

// An open Mixer shows the ports chosen with OK: its output strips carry the
// new port names without being closed and opened again.
TEST_F(AudioDeviceDialogsEndToEnd, TheOpenMixerShowsTheChosenPorts) {
  ASSERT_TRUE(StartUp());
  SetDefaultAudioOutputPort();
  QAction* launcher = form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)];
  ASSERT_NE(launcher, nullptr);
  launcher->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_NE(mixer, nullptr);
  auto portShown = [&](int port) {
    TMasterFrame* strip = mixer->StripOfMaster(port);
    return strip ? strip->TrackNameVertLabel->text().toStdString() : std::string("(no strip)");
  };
  ASSERT_EQ(portShown(1), "Null Audio Out 1");
  OpenDeviceDialog([&](TAudioDriverForm* f) {
    f->DriversList->clearSelection();
    for (int i : {4, 2}) f->DriversList->item(i)->setSelected(true);
    f->OKButton->click();
  });
  ASSERT_EQ(AsioDrv.AudioOutputPortNames[0], "Null Audio Out 3");
  EXPECT_TRUE(WaitFor([&] { return portShown(1) == "Null Audio Out 3"; }, 5000)) << portShown(1);
  EXPECT_EQ(portShown(2), "Null Audio Out 5");
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// Under a language module both driver dialogs take their labels and their
// OK, Cancel and Help from the module.
TEST_F(AudioDeviceDialogsEndToEnd, DriverDialogsTakeTheModulesTexts) {
  ASSERT_TRUE(StartUp());
  TLanguageModule* was = LanguageDLL;
  std::unique_ptr<TLanguageModule> module = TLanguageModule::FromText(
      "270\t<270>\n271\t<271>\n272\t<272>\n1795\t<1795>\n1796\t<1796>\n");
  LanguageDLL = module.get();
  const bool dialogTexts = TranslateDialogTexts, buttons = TranslateStandardButtons;
  TranslateDialogTexts = TranslateStandardButtons = true;
  {
    TAudioDriverForm wave;
    EXPECT_EQ(wave.OutputDriversLabel->text().toStdString(), "<1796>");
    EXPECT_EQ(wave.InputDriversLabel->text().toStdString(), "<1795>");
    EXPECT_EQ(wave.OKButton->text().toStdString(), "<270>");
    EXPECT_EQ(wave.CancelButton->text().toStdString(), "<271>");
    EXPECT_EQ(wave.HelpButton->text().toStdString(), "<272>");
    TASIODriverDialog asio(nullptr);
    EXPECT_EQ(asio.OKButton->text().toStdString(), "<270>");
    EXPECT_EQ(asio.CancelButton->text().toStdString(), "<271>");
    EXPECT_EQ(asio.HelpButton->text().toStdString(), "<272>");
  }
  TranslateDialogTexts = dialogTexts;
  TranslateStandardButtons = buttons;
  LanguageDLL = was;
}

// A wave-out device that refuses the song's format: the output test fails and
// Cancel keeps the dialog open with nothing applied.
TEST_F(AudioDeviceDialogsEndToEnd, FailedOutputTestCanGoBack) {
  ASSERT_TRUE(StartUp());
  SetDefaultAudioOutputPort();
  TNullAudioSettings s;
  s.FixedRate = 48000;  // the song is at 44.1 kHz
  SetNullAudioSettings(s);
  AnswerBox(QMessageBox::Cancel);
  bool stayed = false;
  OpenDeviceDialog([&](TAudioDriverForm* f) {
    f->DriversList->clearSelection();
    f->DriversList->item(1)->setSelected(true);
    f->DriversList->item(2)->setSelected(true);
    f->OKButton->click();
    stayed = f->isVisible();
  });
  SetNullAudioSettings(TNullAudioSettings{});
  EXPECT_TRUE(stayed) << "Cancel on the failed test keeps the dialog open";
  EXPECT_EQ(AudioMod.AudioOutputPortCount.load(), 1) << "leaving the dialog with Cancel keeps the ports";
  EXPECT_TRUE(OutputIsDefaultDevice());
  bool told = false;
  for (const std::string& b : boxes) told = told || b.find(PS(1837)) != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_F(AudioDeviceDialogsEndToEnd, PerformanceTestShowsItsEstimate) {
  EXPECT_EQ(DiskSpeedEstimate(4000, 2500), 50);
  EXPECT_EQ(DiskSpeedEstimate(0, 0), 200000);
  ASSERT_TRUE(StartUp());
  QAction* a = form->findChild<QAction*>("MenuTestAudioPerformance");
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->isEnabled());
  // A loop of one tick is lengthened to four blocks of the next playback.
  const int32_t rate = SongSampleRate, shortLoopEnd = LengthenShortLoop(480, 481);
  ASSERT_GT(shortLoopEnd, 481);
  AnswerBox(QMessageBox::Ok);
  a->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_FALSE(boxes.empty());
  const std::string& box = boxes.back();
  EXPECT_NE(box.find(PS(1522)), std::string::npos) << box;
  EXPECT_NE(box.find(PS(1961)), std::string::npos) << box;
  int estimate = -1;
  const size_t at = box.find(PS(1522));
  if (at != std::string::npos) estimate = std::atoi(box.c_str() + at + PS(1522).size());
  EXPECT_GT(estimate, 0) << box;
  EXPECT_EQ(SongSampleRate, rate) << "the song rate is restored";
  EXPECT_EQ(LengthenShortLoop(480, 481), shortLoopEnd) << "the test's blocks are left to the next playback";
  EXPECT_EQ(TotalEventCount, 0) << "the song is cleared afterwards";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}


// "ConvertFile": a 22,050 Hz mono file becomes 11,025 Hz by keeping every
// second sample; the song's rate and render mode come back afterwards, and
// a missing input says so and writes nothing.
TEST_F(AudioDeviceDialogsEndToEnd, ConvertFileHalvesTheRateAndRestoresTheSong) {
  std::string data;
  for (int i = 0; i < 30000; ++i) {
    const int16_t v = int16_t(i * 7 - 100000 / 3);
    data += char(v & 0xFF);
    data += char((v >> 8) & 0xFF);
  }
  std::string h = "RIFF";
  const auto le = [&h](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h += char(uint8_t(v >> (8 * i)));
  };
  le(uint32_t(36 + data.size()), 4);
  h += "WAVEfmt ";
  for (auto [v, n] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {22050u, 4}, {44100u, 4}, {2u, 2}, {16u, 2}}) le(v, n);
  h += "data";
  le(uint32_t(data.size()), 4);
  const std::string in = test::TestHome() + "VXWIN.WAV", out = test::TestHome() + "VXWOUT.WAV";
  test::WriteFileBytes(in, h + data);
  const int32_t rate = SongSampleRate;
  const uint8_t render = AudioMod.RenderMode;
  std::string message;
  ASSERT_TRUE(ResampleTestToFile(in, out, message)) << message;
  EXPECT_EQ(SongSampleRate, rate);
  EXPECT_EQ(AudioMod.RenderMode, render);
  const std::string b = test::ReadFileBytes(out);
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(uint8_t(b[22]), 1) << "mono";
  EXPECT_EQ(uint32_t(uint8_t(b[24])) | uint32_t(uint8_t(b[25])) << 8, 11025u);
  const size_t at = b.find("data");
  ASSERT_NE(at, std::string::npos);
  const std::string got = b.substr(at + 8);
  ASSERT_EQ(got.size(), data.size() / 2);
  for (size_t k = 0; k < got.size() / 2; k += 997)
    EXPECT_EQ(got.substr(2 * k, 2), data.substr(4 * k, 2)) << "sample " << k;
  EXPECT_FALSE(ResampleTestToFile(test::TestHome() + "missing.wav", test::TestHome() + "x.wav", message));
  EXPECT_FALSE(message.empty());
  EXPECT_FALSE(std::filesystem::exists(test::TestHome() + "x.wav"));
}

}  // namespace
}  // namespace vx
