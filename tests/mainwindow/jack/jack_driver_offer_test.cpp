// The start-up offer of the JACK driver, from the program's own start-up
// offscreen with a fresh home (the wave devices chosen): asked once when a
// JACK server answers, never without one; Yes leads to the driver dialog,
// whose choice becomes the driver, and leaving it without one keeps the wave
// devices with the message that says how to choose later.
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "audioengine/asio_driver.h"
#include "core/message_catalogue.h"
#include "settings/main_options.h"
#include "setup/ui/audio_device_dialogs.h"
#include "tests/audioengine/jack/jack_server.h"
#include "tests/mainwindow/ui/program_fixture.h"

namespace vx {
namespace {

class JackDriverOffer : public test::ProgramTest {
 protected:
  void TearDown() override {
    ProgramTest::TearDown();
    test::StopDummyJackd(jackd_);
    unsetenv("JACK_DEFAULT_SERVER");
  }
  bool StartServer() {
    jackd_ = test::StartDummyJackd("offer", 48000, 256);
    return jackd_ > 0;
  }
  size_t Said(int message) const {
    size_t n = 0;
    for (const std::string& b : boxes) n += b.find(PS(message)) != std::string::npos;
    return n;
  }
  // Exits as the File menu does (the settings are written), forgets the
  // options held in memory and starts again from the files, as a new
  // process would.
  bool Restart() {
    form->MenuExit->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    form.reset();
    ResetMainWindowState();
    ShutdownAudioEngine();
    SetMainOptionsDefaults(MainOptions);
    InstallAudioEngine();
    boxes.clear();
    unexpected.clear();
    return StartUp();
  }
  pid_t jackd_ = -1;
};

TEST_F(JackDriverOffer, NoServerNoQuestion) {
  setenv("JACK_DEFAULT_SERVER", ("vxtest-none-" + std::to_string(getpid())).c_str(), 1);
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(Said(2566), 0u);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 0);
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::AsioDriverOffered)) << "the offer waits for a server";
  EXPECT_EQ(AsioDrv.AsioDriver, nullptr);
}

TEST_F(JackDriverOffer, AskedOnceWhenAServerAnswers) {
  if (!StartServer()) GTEST_SKIP() << "jackd could not start";
  AnswerBox(QMessageBox::No);
  ASSERT_TRUE(StartUp());
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].find(PS(2566)), std::string::npos) << boxes[0];
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 0) << "No keeps the wave devices";
  EXPECT_EQ(AsioDrv.AsioDriver, nullptr);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;

  // The answer is kept with the settings: the next start does not ask.
  ASSERT_TRUE(Restart());
  EXPECT_EQ(Said(2566), 0u);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 0);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// Yes opens the driver dialog: JACK and OK load it (and the next start loads
// it without a question); no driver leaves the wave devices and says so.
class JackDriverOfferYes : public JackDriverOffer, public ::testing::WithParamInterface<bool> {};

TEST_P(JackDriverOfferYes, LeadsToTheDriverDialog) {
  const bool choose = GetParam();
  if (!StartServer()) GTEST_SKIP() << "jackd could not start";
  std::vector<std::string> listed;
  AnswerBox(QMessageBox::Yes);
  answers.push_back([&listed, choose](QDialog* d) {
    auto* f = qobject_cast<TASIODriverDialog*>(d);
    if (!f) {
      ADD_FAILURE() << "not the driver dialog";
      d->reject();
      return;
    }
    for (int i = 0; i < f->ListBox1->count(); ++i) listed.push_back(f->ListBox1->item(i)->text().toStdString());
    f->ListBox1->setCurrentRow(choose ? 1 : 0);
    f->OKButton->click();
  });
  if (!choose) {
    AnswerBox(QMessageBox::Yes);  // leave without a driver: the wave devices
    AnswerBox(QMessageBox::Ok);   // how to choose one later
  }
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(listed, (std::vector<std::string>{PS(1007), "JACK"}));
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
  if (!choose) {
    EXPECT_EQ(Said(3408), 1u);
    EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 0);
    EXPECT_EQ(AsioDrv.AsioDriver, nullptr);
    return;
  }
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 1);
  EXPECT_NE(AsioDrv.AsioDriver, nullptr) << "the chosen driver is loaded";
  EXPECT_EQ(Said(3408), 0u);
  ASSERT_TRUE(Restart());
  EXPECT_EQ(Said(2566), 0u);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 1);
  EXPECT_NE(AsioDrv.AsioDriver, nullptr) << "the stored driver is loaded at the next start";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

INSTANTIATE_TEST_SUITE_P(Choice, JackDriverOfferYes, ::testing::Bool());

}  // namespace
}  // namespace vx
