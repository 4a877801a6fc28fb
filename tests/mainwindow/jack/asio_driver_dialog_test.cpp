// The ASIO driver dialog over a private JACK dummy server with 8 inputs and
// 8 outputs, reached from the audio settings page's Drivers button with the
// stored driver "JACK": it lists the server's channel pairs, rates and format;
// the chosen pairs become the audio ports; Cancel after clicking through
// restores the driver in use (both start it streaming); "<None>" with OK asks before switching to the
// wave devices and No keeps the dialog open.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <regex>

#include "audio/base/audio_module.h"
#include "audioengine/asio_driver.h"
#include "core/message_catalogue.h"
#include "settings/main_options.h"
#include "setup/ui/audio_device_dialogs.h"
#include "setup/ui/audio_settings_frame.h"
#include "setup/ui/preferences_dialog.h"
#include "tests/mainwindow/jack/jack_program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class AsioDriverDialogJack : public test::JackProgramTest {
 protected:
  TServer Server() const override { return {"dlg", 44100, 1024, 8}; }
  // Input and output pair 1, no preloading.
  void StoreOptions() override {
    SetAsioPairOn(false, 1, true);
    SetAsioPairOn(true, 1, true);
    MainOptions.SetBool(MainOpt::AsioOption944, false);
  }
  void OpenAsioDialog(const std::function<void(TASIODriverDialog*)>& work) {
    answers.push_front([work](QDialog* d) {
      auto* f = qobject_cast<TASIODriverDialog*>(d);
      if (!f) {
        ADD_FAILURE() << "not the ASIO driver dialog";
        d->reject();
        return;
      }
      work(f);
      if (f->isVisible()) f->CancelButton->click();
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
  static std::vector<std::string> Items(QListWidget* l) {
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
    return out;
  }
};

TEST_F(AsioDriverDialogJack, ChosenPairsBecomeThePorts) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  unexpected.clear();  // the MIDI set-up at start-up: the settings file names no MIDI device
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the stored driver was not loaded";
  std::vector<std::string> drivers, ins, outs;
  std::string rateText, formatText, nameText, bufferText;
  std::vector<std::string> qualities;
  OpenAsioDialog([&](TASIODriverDialog* d) {
    drivers = Items(d->ListBox1);
    test::SaveScreenshot(d, "asio_driver_dialog");
    EXPECT_EQ(d->ListBox1->currentRow(), 1);
    ins = Items(d->InputPortsListBox);
    outs = Items(d->OutputPortsListBox);
    nameText = d->lblName->text().toStdString();
    rateText = d->lblSamplingRateUsed->text().toStdString();
    formatText = d->FormatLabel->text().toStdString();
    bufferText = d->lblBufferSizes->text().toStdString();
    for (int i = 0; i < d->ResamplerQualityCombo->count(); ++i)
      qualities.push_back(d->ResamplerQualityCombo->itemText(i).toStdString());
    // The control panel: JACK is set up in its own program.
    AnswerBox(QMessageBox::Ok);
    d->AsioControlPanelButton->click();
    for (QListWidget* l : {d->InputPortsListBox, d->OutputPortsListBox}) {
      l->clearSelection();
      if (l->count() >= 4) {
        l->item(1)->setSelected(true);
        l->item(3)->setSelected(true);
      }
    }
    d->OKButton->click();
  });
  EXPECT_EQ(drivers, (std::vector<std::string>{PS(1007), "JACK"}));
  ASSERT_EQ(ins.size(), 4u);
  EXPECT_EQ(ins[0], "(0,1) capture_1 + capture_2");
  EXPECT_EQ(outs[3], "(6,7) playback_7 + playback_8");
  EXPECT_EQ(nameText.rfind("name : ", 0), 0u) << nameText;
  EXPECT_NE(nameText.find("JACK"), std::string::npos) << nameText;
  EXPECT_TRUE(std::regex_match(bufferText,
                               std::regex("buffer sizes in samples: min=\\d+ max=\\d+ pref=\\d+ granularity=-?\\d+")))
      << bufferText;
  EXPECT_EQ(qualities, (std::vector<std::string>{"Fast", "Good", "Better", "Best"}));
  EXPECT_NE(rateText.find("44100"), std::string::npos) << rateText;
  EXPECT_NE(rateText.find(PS(3562)), std::string::npos) << rateText;
  EXPECT_NE(formatText.find("Float32LSB"), std::string::npos) << formatText;
  bool panelTold = false;
  for (const std::string& b : boxes) panelTold = panelTold || b.find("set up in its own program") != std::string::npos;
  EXPECT_TRUE(panelTold);
  // Pairs 2 and 4 of each side are the ports now.
  ASSERT_TRUE(AsioDrv.AsioDriver) << "OK keeps the chosen driver loaded";
  EXPECT_TRUE(AsioDrv.AsioRunning.load()) << "the chosen driver streams (Always On is off)";
  EXPECT_EQ(AudioMod.AudioOutputPortCount.load(), 2);
  EXPECT_EQ(AudioMod.AudioInputPortCount.load(), 2);
  EXPECT_EQ(AsioDrv.AudioOutputPortNames[0], "ASIO: (0,1) playback_3 + playback_4");
  EXPECT_EQ(AsioDrv.AudioOutputPortNames[1], "ASIO: (2,3) playback_7 + playback_8");
  EXPECT_EQ(AsioDrv.AudioInputPortNames[1], "ASIO: (2,3) capture_7 + capture_8");
  EXPECT_FALSE(AsioPairOn(false, 1));
  EXPECT_TRUE(AsioPairOn(false, 2));
  EXPECT_TRUE(AsioPairOn(true, 4));
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

TEST_F(AsioDriverDialogJack, CancelRestoresTheDriverAndNoneAsksFirst) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  unexpected.clear();  // the MIDI set-up at start-up: the settings file names no MIDI device
  ASSERT_TRUE(AsioDrv.AsioDriver);
  // Clicking through the list, then Cancel: the driver in use and its pairs.
  OpenAsioDialog([&](TASIODriverDialog* d) {
    d->ListBox1->setCurrentRow(0);
    EXPECT_EQ(d->InputPortsListBox->count(), 0);
    d->ListBox1->setCurrentRow(1);
    EXPECT_EQ(d->OutputPortsListBox->count(), 4);
    d->CancelButton->click();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_TRUE(AsioDrv.AsioDriver) << "Cancel reloads the driver in use";
  EXPECT_TRUE(AsioDrv.AsioRunning.load()) << "and streams it again";
  EXPECT_EQ(AsioDrv.SelectedAsioDriverIndex, 0);
  EXPECT_TRUE(AsioPairOn(true, 1));
  EXPECT_TRUE(AsioPairOn(false, 1));
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 1);

  // "<None>" and OK: the question; No keeps the dialog open and the driver type.
  bool stayed = false;
  OpenAsioDialog([&](TASIODriverDialog* d) {
    d->ListBox1->setCurrentRow(0);
    AnswerBox(QMessageBox::No);
    d->OKButton->click();
    stayed = d->isVisible();
    EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 1);
    d->ListBox1->setCurrentRow(1);
    d->CancelButton->click();
  });
  EXPECT_TRUE(stayed) << "No keeps the dialog open";
  bool asked = false;
  for (const std::string& b : boxes) asked = asked || b.find(PS(2586)) != std::string::npos;
  EXPECT_TRUE(asked);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 1);
  EXPECT_TRUE(AsioDrv.AsioDriver);

  // "<None>" and OK answered Yes: the wave devices from now on.
  OpenAsioDialog([&](TASIODriverDialog* d) {
    d->ListBox1->setCurrentRow(0);
    AnswerBox(QMessageBox::Yes);
    d->OKButton->click();
  });
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 0);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx
