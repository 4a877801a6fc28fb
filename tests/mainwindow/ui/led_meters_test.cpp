// The LED level meters as drawn offscreen: layout from the frame's width,
// lit segments for a peak, the clip light's hold, and the floating "VU
// Meters" window showing the monitored input through the program's start-up.
#include <QElapsedTimer>

#include "audioengine/wave_in_record.h"
#include "mainwindow/ui/led_meters.h"
#include "mixer/ui/vert_vu_meter.h"
#include "platform/devices/audio.h"
#include "song/shared_globals.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Segments 0..25 and the clip light (26) that are lit in a drawn bar.
std::vector<int> LitSegments(const THorzVUMeterFrame& f, int side) {
  const QImage bar = f.DrawnBar(side);
  std::vector<int> lit;
  const int y = f.VUBottom / 2;
  for (int k = 0; k < 26; ++k) {
    const QColor c = bar.pixelColor((k + 1) * f.HorzSegSpacing - 1, y);
    if (std::max({c.red(), c.green(), c.blue()}) == 255) lit.push_back(k);
  }
  const QColor clip = bar.pixelColor(f.VURight - 2, y);
  if (clip.red() == 255) lit.push_back(26);
  return lit;
}

TEST(LedMeters, LayoutFollowsTheFrameWidth) {
  THorzVUMeterFrame f("HorzVUMeterFrame1");
  f.resize(100, f.height());
  f.Init();
  EXPECT_EQ(f.HorzSegSpacing, 3);
  EXPECT_EQ(f.Margin, 8);
  EXPECT_EQ(f.VURight, 84);
  EXPECT_EQ(f.VUZeroDBRight, 79);
  EXPECT_EQ(f.HorzSegSize, 2);
}

// The dB scale under the left bar: shown only with a layout that asks for
// it; labels run from "-24" on the left to "Clip" on the right without
// overlapping, narrow frames hide the labels that would collide, and the
// right bar moves below the scale.
TEST(LedMeters, ScaleLabelsSitUnderTheirSegments) {
  struct TLook {
    bool Set, Scale, Tall;
    int Width;
    int BarHeight;
    bool LabelsShown;
  };
  const TLook looks[] = {{false, true, true, 200, 6, false},
                         {true, false, true, 200, 11, false},
                         {true, true, false, 300, 6, true},
                         {true, true, true, 100, 11, true}};
  for (const TLook& look : looks) {
    SCOPED_TRACE(testing::Message() << "layout " << look.Set << " scale " << look.Scale << " width " << look.Width);
    Leds.VUMeterLayoutSet = look.Set;
    Leds.VUMeterShowScale = look.Scale;
    Leds.VUMeterTall = look.Tall;
    THorzVUMeterFrame f("HorzVUMeterFrame1");
    f.resize(look.Width, f.height());
    f.Init();
    EXPECT_EQ(f.VUBottom, look.BarHeight);
    int shown = 0, lastLeft = -1000;
    // Left to right: "-24", "-21", ..., "-1", "Clip".
    for (int i = 9; i >= 0; --i) {
      const QLabel* l = f.ScaleLabels[size_t(i)];
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l->objectName(), QStringLiteral("Label%1").arg(i + 1));
      if (l->isHidden()) continue;
      ++shown;
      EXPECT_GT(l->x(), lastLeft) << l->text().toStdString() << " is out of order";
      lastLeft = l->x();
      EXPECT_LE(l->x() + l->width(), look.Width) << l->text().toStdString();
      EXPECT_GT(l->y(), f.BarTop(0) + f.VUBottom - 1) << "labels sit below the left bar";
      EXPECT_LT(l->y() + l->height(), f.BarTop(1) + 1) << "and above the right bar";
    }
    if (!look.LabelsShown) {
      EXPECT_EQ(shown, 0);
      if (look.Set) {
        EXPECT_EQ(f.BarTop(1), f.BarTop(0) + f.VUBottom + 2);
      }
      continue;
    }
    EXPECT_FALSE(f.ScaleLabels[0]->isHidden()) << "Clip always shows with the scale";
    EXPECT_FALSE(f.ScaleLabels[9]->isHidden()) << "-24 always shows with the scale";
    if (look.Width >= 300) {
      EXPECT_GE(shown, 8) << "a wide frame shows most labels";
    }
    if (look.Width <= 100) {
      EXPECT_LT(shown, 10) << "a narrow frame hides colliding labels";
    }
    // Where a label would run into "-12", "-18" or "-24", it hides.
    const auto clear = [&f](int leftLabel, int rightLabel) {
      const QLabel* a = f.ScaleLabels[size_t(leftLabel)];
      const QLabel* b = f.ScaleLabels[size_t(rightLabel)];
      return a->isHidden() || b->isHidden() || a->x() + a->width() < b->x();
    };
    EXPECT_TRUE(clear(5, 4) && clear(5, 3) && clear(7, 6) && clear(9, 7)) << "a label runs into its neighbour";
    // "-12" is centred over the segment 12 dB below 0 dB (segment 13).
    const QLabel* m12 = f.ScaleLabels[5];
    if (!m12->isHidden()) {
      const int centre = m12->x() + m12->width() / 2;
      const int segment = f.Margin + 14 * f.HorzSegSpacing;
      EXPECT_LE(std::abs(centre - segment), 2 * f.HorzSegSpacing + 2) << centre << " vs " << segment;
    }
    EXPECT_EQ(f.height(), f.BarTop(1) + f.VUBottom + 1);
  }
  Leds.VUMeterLayoutSet = Leds.VUMeterShowScale = Leds.VUMeterTall = false;
}

TEST(LedMeters, PeaksLightTheirSegmentsAndTheClipLightHolds) {
  THorzVUMeterFrame f("HorzVUMeterFrame2");
  f.resize(100, f.height());
  f.Init();
  EXPECT_TRUE(LitSegments(f, 0).empty()) << "silence shows nothing";

  f.Levels.CalcBufLevels(32767, 150);
  std::vector<int> all(27);
  for (int k = 0; k < 27; ++k) all[size_t(k)] = k;
  EXPECT_EQ(LitSegments(f, 0), all) << "full scale lights every segment and the clip light";
  EXPECT_EQ(LitSegments(f, 1), std::vector<int>{0}) << "a peak of 150 lights one segment";

  for (int i = 1; i <= 40; ++i) f.Levels.CalcBufLevels(100, 100);
  std::vector<int> lit = LitSegments(f, 0);
  EXPECT_TRUE(!lit.empty() && lit.back() == 26) << "the clip light stays for 40 clean buffers";
  f.Levels.CalcBufLevels(100, 100);
  lit = LitSegments(f, 0);
  EXPECT_TRUE(lit.empty() || lit.back() != 26) << "and goes out with the 41st";
}

class LedMetersEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_AUDIO", "null", 1);
    AudioRescanDevices();
    // A loud 4 s input.
    const std::string in = test::TestHome() + "vu_in.wav";
    test::WriteFileBytes(in, test::MakeWav(2, 44100, 16, test::NoiseBytes(44100 * 4, 2, 5, 16000)));
    setenv("VXW_AUDIO_IN_WAV", in.c_str(), 1);
    ProgramTest::SetUp();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    unsetenv("VXW_AUDIO_IN_WAV");
  }
};

// The input is monitored from the start-up on: the main window's input meter
// and the VU window opened from the Window menu show its level.
TEST_F(LedMetersEndToEnd, VuWindowShowsTheMonitoredInput) {
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(WaveInDevicesOpen()) << "the input is not monitored after the start-up";
  ASSERT_NE(form->MenuVUMeters, nullptr);
  form->MenuVUMeters->trigger();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 800) Pump();
  ASSERT_TRUE(Leds.LevelMeters && Leds.LevelMeters->VUWindow);
  EXPECT_TRUE(Leds.VUWindowOpen);
  // Noise up to half scale: about -6 dB, segment 19 or so, on both sides.
  const TVUMeterLevels& main = form->HorzVUMeterFrame2->Levels;
  EXPECT_GE(main.LevelDisplayIndx[0], 15);
  EXPECT_GE(main.LevelDisplayIndx[1], 15);
  EXPECT_FALSE(LitSegments(*form->HorzVUMeterFrame2, 0).empty());
  const TVUMeterLevels& vu = Leds.LevelMeters->VUWindow->InputVUMeterFrame->Levels;
  EXPECT_GE(vu.LevelDisplayIndx[0], 15);
  EXPECT_EQ(form->HorzVUMeterFrame1->Levels.LevelDisplayIndx[0], -1) << "nothing plays";
  test::SaveScreenshot(Leds.LevelMeters->VUWindow, "vu_meters_window");
  test::SaveScreenshot(form.get(), "main_window_led_meters");
  Leds.LevelMeters->VUWindow->close();
  Pump();
  EXPECT_FALSE(Leds.VUWindowOpen);
}

}  // namespace
}  // namespace vx
