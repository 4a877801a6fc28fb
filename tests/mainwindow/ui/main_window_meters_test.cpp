// The main window's meters in the running program: the input meter follows
// a known sine on the monitored input, the meter ports follow the current
// track's port within the open ports, and the processor-load caption
// appears once it has sampled.
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <cmath>
#include <cstdlib>

#include "audio/base/audio_module.h"
#include "audioengine/level_queue.h"
#include "audioengine/wave_in_record.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_window_meters.h"
#include "platform/devices/audio.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// A stereo 16-bit 44.1 kHz WAV of a 1 kHz sine of the given peak.
void WriteSine(const std::string& path, int peak, double seconds) {
  std::string data;
  const int frames = static_cast<int>(44100 * seconds);
  for (int i = 0; i < frames; ++i) {
    const int16_t s = static_cast<int16_t>(std::lround(peak * std::sin(2 * M_PI * 1000.0 * i / 44100.0)));
    for (int c = 0; c < 2; ++c) {
      data += static_cast<char>(s & 0xFF);
      data += static_cast<char>((s >> 8) & 0xFF);
    }
  }
  std::string h = "RIFF";
  const auto le = [&h](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h += static_cast<char>(static_cast<uint8_t>(v >> (8 * i)));
  };
  le(static_cast<uint32_t>(36 + data.size()), 4);
  h += "WAVEfmt ";
  for (auto [v, n] : {std::pair{16u, 4}, {1u, 2}, {2u, 2}, {44100u, 4}, {176400u, 4}, {4u, 2}, {16u, 2}}) le(v, n);
  h += "data";
  le(static_cast<uint32_t>(data.size()), 4);
  test::WriteFileBytes(path, h + data);
}

class MainWindowMetersEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_AUDIO", "null", 1);
    AudioRescanDevices();
    const std::string in = test::TestHome() + "meters_sine.wav";
    WriteSine(in, 16384, 6);  // half scale: -6 dB
    setenv("VXW_AUDIO_IN_WAV", in.c_str(), 1);
    ProgramTest::SetUp();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    unsetenv("VXW_AUDIO_IN_WAV");
  }
  void Wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) Pump();
  }
};

TEST_F(MainWindowMetersEndToEnd, MetersFollowTheSineAndTheLoadCaptionAppears) {
  ASSERT_TRUE(StartUp());
  form->resize(1300, 900);
  QWidget* panel = form->LevelsPanel();
  ASSERT_NE(panel, nullptr) << "the tool bars' levels panel";
  EXPECT_EQ(form->HorzVUMeterFrame1->parentWidget(), panel);
  EXPECT_EQ(form->HorzVUMeterFrame2->parentWidget(), panel);
  // Input beside "Input" (upper row), output beside "Output" (lower row),
  // inside the panel and right of their labels.
  Wait(100);
  const auto* inLabel = panel->findChild<QLabel*>("Label17");
  const auto* outLabel = panel->findChild<QLabel*>("Label18");
  ASSERT_TRUE(inLabel && outLabel);
  for (const auto& [frame, label] : {std::pair<QWidget*, const QLabel*>{form->HorzVUMeterFrame2, inLabel},
                                     {form->HorzVUMeterFrame1, outLabel}}) {
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(panel->rect().contains(frame->geometry())) << frame->objectName().toStdString();
    EXPECT_GE(frame->x(), label->geometry().right());
    EXPECT_LE(std::abs(frame->geometry().center().y() - label->geometry().center().y()), 2);
  }
  Wait(1500);
  // A -6 dB sine lights the segments up to -6 dB (index 19 of 0..25), both sides alike.
  const TVUMeterLevels& in = form->HorzVUMeterFrame2->Levels;
  EXPECT_GE(in.LevelDisplayIndx[0], 18);
  EXPECT_LE(in.LevelDisplayIndx[0], 20);
  EXPECT_EQ(in.LevelDisplayIndx[0], in.LevelDisplayIndx[1]);
  EXPECT_EQ(form->HorzVUMeterFrame1->Levels.LevelDisplayIndx[0], -1) << "nothing plays";

  auto* load = form->findChild<TLoadCaption*>("CPUPanel");
  ASSERT_NE(load, nullptr);
  const QRegularExpression format(R"(^CPU- VX:\d+(\.\d)?% Total: \d+(\.\d)?%$)");
  EXPECT_TRUE(format.match(load->text()).hasMatch()) << load->text().toStdString();
  // The utilities group's load panel shows the same caption in the total's colour.
  ASSERT_NE(form->LoadMeterPanel(), nullptr);
  auto* copy = form->LoadMeterPanel()->findChild<QLabel*>("CPUPanel2Caption");
  ASSERT_NE(copy, nullptr);
  // Its panel is small: the two loads in whole percents on two lines (a full
  // "100.0%" would wrap to a third, cut off), the whole caption in the hint.
  const QRegularExpressionMatch loads = QRegularExpression(R"(^CPU- VX:(.+)% Total: (.+)%$)").match(load->text());
  ASSERT_TRUE(loads.hasMatch());
  const auto whole = [](const QString& n) { return QString::number(std::lround(n.toDouble())); };
  EXPECT_EQ(copy->text(), "VX " + whole(loads.captured(1)) + "%\nCPU " + whole(loads.captured(2)) + "%");
  EXPECT_LE(copy->heightForWidth(copy->width()), copy->height()) << copy->text().toStdString();
  EXPECT_EQ(copy->toolTip(), load->text());
  const QString colour = QStringLiteral("#%1").arg(LoadCaptionColour(load->ShownTotal), 6, 16, QLatin1Char('0'));
  EXPECT_TRUE(copy->styleSheet().contains(colour)) << copy->styleSheet().toStdString();
  test::SaveScreenshot(form.get(), "main_window_meters");
}

TEST_F(MainWindowMetersEndToEnd, MeterPortsFollowTheCurrentTrackWithinTheOpenPorts) {
  ASSERT_TRUE(StartUp());
  const int32_t outs = AudioMod.AudioOutputPortCount.load(), ins = AudioMod.AudioInputPortCount.load();
  struct Case {
    uint8_t TrackPort;
    int32_t Open;
    int32_t Expected;
  };
  const Case kCases[] = {{3, 2, 2}, {1, 2, 1}, {2, 16, 2}, {5, 0, 1}};
  for (const Case& c : kCases) {
    AudioMod.AudioOutputPortCount.store(c.Open);
    AudioMod.AudioInputPortCount.store(c.Open);
    Song.TrackVars->Port[Song.TrackVars->CurrentTrack] = c.TrackPort;
    // The main timer picks the change up on its next tick.
    WaitFor([&] {
      return LevelQueueVars.OutputMeterPort.load() == c.Expected && LevelQueueVars.InputMeterPort.load() == c.Expected;
    }, 5000);
    EXPECT_EQ(LevelQueueVars.OutputMeterPort.load(), c.Expected) << int(c.TrackPort) << " of " << c.Open;
    EXPECT_EQ(LevelQueueVars.InputMeterPort.load(), c.Expected);
  }
  AudioMod.AudioOutputPortCount.store(outs);
  AudioMod.AudioInputPortCount.store(ins);
  Song.TrackVars->Port[Song.TrackVars->CurrentTrack] = 1;
  WaitFor([] { return LevelQueueVars.OutputMeterPort.load() == 1; }, 5000);
}

}  // namespace
}  // namespace vx
