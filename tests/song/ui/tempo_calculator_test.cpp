// The Tempo Calculator: the tempo for a length and a number of bars, the bars
// for a tempo, and what the dialog shows and links.
#include "song/ui/tempo_calculator.h"

#include <QDoubleSpinBox>

#include "song/shared_globals.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/song/song_maps_fixture.h"

namespace vx {
namespace {

class TempoCalculatorTest : public test::SongMapsTest {
 protected:
  // The end ticks are zeroed after the base set-up has run, so the dialog test starts from a song
  // without length.
  void SetUp() override {
    SongMapsTest::SetUp();
    Song.TimeVars->EndTick = 0;
    Song.TimeVars->AudioEndTick = 0;
  }
};

TEST_F(TempoCalculatorTest, TempoAndBarsForTheFirstMeter) {
  struct Case {
    int32_t ppq;
    uint8_t num, den;
    double seconds, bars, tempo;
  };
  // Sixteen bars of 4/4 are 64 quarter notes, and 64 in 30 seconds is 128 a minute. A 6/8 bar
  // holds only three quarters, so 48 of them give 96. The 960 row shows that the resolution
  // cancels out.
  for (const Case& c : {Case{480, 4, 4, 30, 16, 128}, Case{960, 4, 4, 30, 16, 128}, Case{480, 6, 8, 30, 16, 96},
                        Case{480, 4, 4, 30, 12.5, 100}}) {
    SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
    Song.TempoVars->PPQ = c.ppq;
    MeterHead->Numerator = c.num;
    MeterHead->Denominator = c.den;
    EXPECT_NEAR(CalcTempoFromLength(c.seconds, c.bars), c.tempo, 1e-9);
    EXPECT_NEAR(CalcBarsFromTempo(c.seconds, c.tempo), c.bars, 1e-9);
  }
  // Zero bars must give a tempo of exactly 0.
  EXPECT_EQ(CalcTempoFromLength(30, 0), 0.0);
}

TEST_F(TempoCalculatorTest, DialogOpensOnTheSongAndLinksItsFields) {
  Song.TempoVars->PPQ = 480;
  TTempoCalcDialog d;
  EXPECT_DOUBLE_EQ(d.LengthSpinEdit->value(), 30);  // an empty song
  EXPECT_DOUBLE_EQ(d.BarsSpinEdit->value(), 1);
  EXPECT_DOUBLE_EQ(d.TempoSpinEdit->value(), 120);
  d.BarsSpinEdit->setValue(16);
  EXPECT_DOUBLE_EQ(d.TempoSpinEdit->value(), 128);
  EXPECT_DOUBLE_EQ(d.LengthSpinEdit->value(), 30);
  d.TempoSpinEdit->setValue(100);
  EXPECT_DOUBLE_EQ(d.BarsSpinEdit->value(), 12.5);
  EXPECT_DOUBLE_EQ(d.LengthSpinEdit->value(), 30);
  // A new length keeps the bars and recalculates the tempo: 12.5 bars are 50 quarters, which over
  // 60 seconds is 50.
  d.LengthSpinEdit->setValue(60);
  EXPECT_DOUBLE_EQ(d.BarsSpinEdit->value(), 12.5);
  EXPECT_DOUBLE_EQ(d.TempoSpinEdit->value(), 50);
  d.BarsSpinEdit->setValue(0);
  EXPECT_DOUBLE_EQ(d.TempoSpinEdit->value(), 0);
}

}  // namespace
}  // namespace vx
