// The generator's bar layout beside the song's, and re-laying track files
// between them: 4/4, 3/4 with a four-beat style, 7/8 and 5/4.
#include <gtest/gtest.h>

#include <vector>

#include "accompaniment/generator_meter_map.h"
#include "accompaniment/trk_file.h"
#include "core/dialog_globals.h"
#include "tests/song/song_maps_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Status 0x90 is a note-on for the first MIDI channel. Pitch and velocity are fixed because the
// tests compare only start times and durations.
TTrkRecord MeterNote(int32_t time, uint16_t duration) {
  TTrkRecord r;
  r.Time = time;
  r.Status = 0x90;
  r.Data1 = 60;
  r.Data2 = 100;
  r.Duration = duration;
  return r;
}

class GeneratorMeterMapTest : public test::SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    // At 120 ticks per quarter a 4/4 bar is 480 ticks, 3/4 and 6/8 are 360, 7/8 is 420 and 5/4 is
    // 600; the expected times below rest on these lengths.
    Song.TempoVars->PPQ = 120;
    BarNumberOffset = 0;
    StyleBeatsPerBar = 4;
    dir = test::MakeTempDir("meter");
  }
  // Set back to 0 so the four-beat style does not carry over into later tests.
  void TearDown() override { StyleBeatsPerBar = 0; }
  void SongMeter(uint8_t n, uint8_t d) {
    MeterHead->Numerator = n;
    MeterHead->Denominator = d;
    ChaseMeterToTick(0);
  }
  // Remapping works in place, so reading the same path back gives the result. Success is expected
  // even when the notes stay unchanged, as in 4/4.
  std::vector<TTrkRecord> Relaid(const std::vector<TTrkRecord>& in, bool toSong) {
    const std::string path = dir + "f.TRK";
    EXPECT_TRUE(WriteTrkFile(path, in));
    EXPECT_TRUE(toSong ? RemapTrkToSongBars(path, 0) : RemapTrkToGeneratorBars(path, 0));
    std::vector<TTrkRecord> out;
    EXPECT_TRUE(ReadTrkFile(path, out));
    return out;
  }
  std::string dir;
};

TEST_F(GeneratorMeterMapTest, FourFourWithAFourBeatStyleNeedsNoMapping) {
  SongMeter(4, 4);
  EXPECT_FALSE(MeterNeedsGeneratorMapping());
  const std::vector<TTrkRecord> in = {MeterNote(0, 10), MeterNote(1000, 10)};
  for (bool toSong : {true, false}) {
    const std::vector<TTrkRecord> out = Relaid(in, toSong);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].Time, 1000);
  }
}

TEST_F(GeneratorMeterMapTest, ThreeFourUnderAFourBeatStyle) {
  SongMeter(3, 4);
  ASSERT_TRUE(MeterNeedsGeneratorMapping());
  const TGeneratorMeterMap map = BuildGeneratorMeterMap();
  EXPECT_EQ(map.MeterAt(1).Numerator, 4);
  EXPECT_EQ(map.MeterAt(2).Numerator, 4);
  EXPECT_EQ(map.MeterAt(3).Numerator, 3);
  // Two 4/4 bars of 480 come before bar 3, whose own 360 ticks put bar 4 at 1320.
  EXPECT_EQ(map.MeasureToTick(3, 120), 960);
  EXPECT_EQ(map.MeasureToTick(4, 120), 1320);
  // Generated: generator bar 3 lands two song bars into the file.
  std::vector<TTrkRecord> out = Relaid({MeterNote(0, 10), MeterNote(960, 100), MeterNote(1330, 100)}, true);
  // The note at 0 lies in the two lead bars and is dropped. Song bar 3 starts at 720, so 960
  // becomes 720, and 1330, 10 ticks into generator bar 4, becomes 1080 + 10.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Time, 720);
  EXPECT_EQ(out[1].Time, 1090);
  // The melody keeps its song-relative times: 3/4 bars are whole quarters.
  out = Relaid({MeterNote(0, 100), MeterNote(370, 100)}, false);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Time, 0);
  EXPECT_EQ(out[1].Time, 370);
}

TEST_F(GeneratorMeterMapTest, SevenEightKeepsTheFirst420TicksOfEachGeneratorBar) {
  SongMeter(7, 8);
  ASSERT_TRUE(MeterNeedsGeneratorMapping());
  ASSERT_TRUE(AnyMeterNotInQuarters());
  const TGeneratorMeterMap map = BuildGeneratorMeterMap();
  EXPECT_EQ(map.MeterAt(3).Numerator, 4);
  EXPECT_EQ(map.MeterAt(3).Denominator, 4);
  const std::vector<TTrkRecord> out = Relaid({MeterNote(100, 10), MeterNote(960, 460), MeterNote(1410, 10), MeterNote(1540, 10)}, true);
  // Generator bars are 480 ticks, song bars 420. The note at 100 is in the lead bars, and 1410 is
  // 450 ticks into its bar, past the 420 kept, so both go. 1540 is 100 into generator bar 4 and
  // lands at 1260 + 100.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Time, 840);
  EXPECT_EQ(out[0].Duration, 400);  // crossed the song bar's end: 60 shorter
  EXPECT_EQ(out[1].Time, 1360);
  // Towards the generator the lengthened bars are not sent: nothing kept,
  // the file stays as it was.
  const std::vector<TTrkRecord> back = Relaid({MeterNote(0, 10), MeterNote(430, 10)}, false);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].Time, 430);
}

TEST_F(GeneratorMeterMapTest, FiveFourStaysFiveFour) {
  SongMeter(5, 4);
  ASSERT_TRUE(MeterNeedsGeneratorMapping());
  const TGeneratorMeterMap map = BuildGeneratorMeterMap();
  EXPECT_EQ(map.MeterAt(3).Numerator, 5);
  std::vector<TTrkRecord> out = Relaid({MeterNote(960, 100), MeterNote(1560, 100)}, true);
  ASSERT_EQ(out.size(), 2u);
  // Song bar 3 starts at 2 * 600, against 960 for the generator, so both notes move by 240.
  EXPECT_EQ(out[0].Time, 1200);
  EXPECT_EQ(out[1].Time, 1800);
  out = Relaid({MeterNote(0, 100), MeterNote(610, 100)}, false);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].Time, 610);
}

// A meter of whole quarter notes in another denominator keeps its meter.
TEST_F(GeneratorMeterMapTest, SixEightStaysSixEight) {
  SongMeter(6, 8);
  const TGeneratorMeterMap map = BuildGeneratorMeterMap();
  EXPECT_EQ(map.MeterAt(3).Numerator, 6);
  EXPECT_EQ(map.MeterAt(3).Denominator, 8);
  // Six eighths of 60 ticks make the 360 of bar 3.
  EXPECT_EQ(map.MeasureToTick(4, 120), 960 + 360);
}

TEST_F(GeneratorMeterMapTest, AnUnreadableFileIsReported) {
  // 7/8 needs mapping, so the missing file matters here.
  SongMeter(7, 8);
  EXPECT_FALSE(RemapTrkToSongBars(dir + "missing.TRK", 0));
}

}  // namespace
}  // namespace vx
