// The "JACK" driver chosen while no server of that name runs, from the
// program's own start-up offscreen: the driver cannot be loaded, and the start
// of the driver (at start-up with "ASIO Always On", and at Play) says that the
// driver is not initialized, not that the machine lacks wave devices.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audioengine/asio_driver.h"
#include "core/message_catalogue.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/jack/jack_settings.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class JackNoServer : public test::ProgramTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // A server name nothing runs under.
    setenv("JACK_DEFAULT_SERVER", ("vxtest-none-" + std::to_string(getpid())).c_str(), 1);
    ProgramTest::SetUp();
    test::StoreJackDriverSettings([] {
      MainOptions.SetBool(MainOpt::AsioOutputPairs + 1, true);
      MainOptions.SetBool(MainOpt::InputMonitoring, false);
      MainOptions.SetBool(MainOpt::AsioOption944, GetParam());
    });
  }
  void TearDown() override {
    if (form) form->StopButtonClick();
    ProgramTest::TearDown();
    unsetenv("JACK_DEFAULT_SERVER");
  }
  size_t Said(const std::string& text) const {
    size_t n = 0;
    for (const std::string& b : boxes) n += b.find(text) != std::string::npos;
    return n;
  }
};

TEST_P(JackNoServer, TheDriverStartSaysItIsNotInitialized) {
  const bool alwaysOn = GetParam();
  const std::string notInitialized = PS(2599);
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(AsioDrv.AsioDriver, nullptr) << "a driver was loaded without a server";
  EXPECT_EQ(Said(notInitialized), alwaysOn ? 1u : 0u) << "at start-up";

  // A mono audio track with a short region, and Play.
  const std::string dir = test::MakeTempDir("jack_none");
  std::vector<int16_t> s(22050);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(4000 * std::sin(i * 0.06));
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
  test::WriteFileBytes(dir + "a.wav", "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) +
                                          u32(88200) + u16(2) + u16(16) + "data" + u32(bytes) +
                                          std::string(reinterpret_cast<const char*>(s.data()), bytes));
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->PlayState[1] = 2;
  TWaveEvent* wave = NewWaveEvent();
  wave->TempFileName = dir + "a.wav";
  wave->FileDataOffset = 44;
  wave->WaveDataSize = static_cast<int32_t>(bytes);
  wave->FileSize = wave->WaveDataSize + 44;
  ASSERT_TRUE(SetEventPayload(InsertEvent(1, 126, 0, 0, 480, 0, false), wave));
  UpdateSongEnd();
  const size_t before = Said(notInitialized);
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([&] { return Said(notInitialized) > before; }, 5000)) << "Play did not say the driver is missing";
  for (const std::string& b : boxes) {
    if (b.find(notInitialized) == std::string::npos) continue;
    EXPECT_NE(b.find(PS(5283)), std::string::npos) << b;
  }
  EXPECT_EQ(Said(PS(1079)), 0u) << "the wave-device message was shown for the driver";
}

INSTANTIATE_TEST_SUITE_P(AlwaysOn, JackNoServer, ::testing::Bool());

}  // namespace
}  // namespace vx
