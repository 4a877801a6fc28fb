// The audio edit window's view arithmetic: the zoom and height tables, the
// screen and scroll geometry with its limits, pixel and tick conversions,
// zoom centring, Z-Sel and Z-Whole, paging after playback, snapping, the end
// of a slot's audio and the key-to-root table. The song is the fixture's:
// 120 BPM at 120 PPQ, 44.1 kHz (183.75 sample frames a tick).
#include "audiowork/editing/audio_edit_core.h"

#include "core/dialog_globals.h"
#include "song/meter_map.h"
#include "tests/audiowork/editing/region_fixture.h"

namespace vx::test {
namespace {

class AudioEditCore : public RegionFixture {
 protected:
  void SetUp() override {
    RegionFixture::SetUp();
    ASSERT_TRUE(InitMeterMap());
    Song.TimeVars->EndTick = 240 * 60;  // one minute
    Song.TimeVars->AudioEndTick = 0;
    Song.TimeVars->CurrentTick = 0;
    FromValue = ThruValue = 0;
    AudioEditVars.WholeSongShown = false;
    AudioEditVars.ZoomLevelBeforeWhole = -9999;
    v.ClientWidth = 625;  // 600 pixels of waveform
    v.ClientHeight = 400;
    v.ZoomOutLevel = 0;
    v.CalcWindowSizes();
    v.CalcThruValues();
  }
  TAudioEditCore v;
};

TEST_F(AudioEditCore, ZoomAndHeightTables) {
  const std::pair<int, double> zoom[] = {{32, 8192}, {1, 256}, {0, 128}, {-1, 96}, {-5, 24}, {-9, 6},
                                         {-10, 5},   {-13, 2}, {-14, 1}, {-20, 1}, {40, 8192}};
  for (auto [level, spp] : zoom) EXPECT_EQ(AudioEditSamplesPerPixel(level), spp) << level;
  const int heights[] = {509, 386, 292, 221, 168, 127, 95, 64, 48, 36, 27};
  for (int level = -4; level <= 6; ++level) EXPECT_EQ(RectHeightOfLevel(level), heights[level + 4]) << level;
}

TEST_F(AudioEditCore, ScreenGeometryAndConversions) {
  EXPECT_EQ(v.SamplesPerScreen, 600 * 128.0);
  EXPECT_NEAR(v.MSPerScreen, 76800 / 44.1, 1e-9);
  EXPECT_EQ(v.MSPerSong, 60000);
  EXPECT_EQ(v.ScreensPerSong, 35);  // 60000 / 1741.5 = 34.45, and a part screen
  EXPECT_EQ(v.HScrollPerScreen, 8);
  EXPECT_EQ(v.ScrollMax, 35 * 8);
  EXPECT_EQ(v.ScreenStartSamples, 0);
  EXPECT_EQ(v.ScreenThruSamples, 76800);
  EXPECT_EQ(v.ScreenThru, 418);  // 76800 / 183.75 = 417.96
  // x of a tick and back: the level strip is the origin.
  EXPECT_EQ(v.XOfTick(0), 25);
  EXPECT_EQ(v.XOfTick(240), 25 + 345);  // 44100 / 128 = 344.53
  EXPECT_EQ(v.TickOfX(25 + 345), 240);
  EXPECT_EQ(v.TickOfX(10), 0);  // the level strip counts as the left edge
  // Screens and scroll positions.
  EXPECT_EQ(v.ScreenOfTime(0), 1);
  EXPECT_EQ(v.ScreenOfTime(480), 2);  // 2000 ms lies on the second screen
  EXPECT_EQ(v.TimeOfScreen(2), 418);
  EXPECT_EQ(v.HPosOfTime(480), 9);  // 1999 / 217.7
  v.ScrollTo(16);
  EXPECT_EQ(v.ScreenFrom, 836);
  EXPECT_EQ(v.ScreenStartSamples % 128, 0);
}

TEST_F(AudioEditCore, MinimisedWindowNeverDividesByZero) {
  for (int width : {0, 10, 25, 26}) {
    v.ClientWidth = width;
    v.CalcWindowSizes();
    v.CalcThruValues();
    EXPECT_GE(v.SamplesPerScreen, 1.0);
    EXPECT_GE(v.MSPerScreen, 1.0);
    EXPECT_GT(v.ScreensPerSong, 0);
    EXPECT_LE(v.ScrollMax, 32767);
    EXPECT_GE(v.ScreenOfTime(1000), 1);
  }
}

TEST_F(AudioEditCore, LongSongsGetFewerScrollUnitsAndPositionsStayInRange) {
  Song.TimeVars->EndTick = 240 * 3600 * 5;  // five hours
  v.ZoomOutLevel = -14;
  v.CalcWindowSizes();
  EXPECT_GT(v.ScreensPerSong, 4095);
  EXPECT_LT(v.HScrollPerScreen, 8);
  EXPECT_GE(v.HScrollPerScreen, 1);
  EXPECT_LE(v.ScrollMax, 32767);
  v.Now = Song.TimeVars->EndTick - 10;
  v.FollowPlayPosition(v.Now, false);
  EXPECT_LE(v.HPos, kMaxScrollPos);
}

TEST_F(AudioEditCore, ZoomStopsAtItsLimits) {
  for (auto [level, in] : {std::pair{-14, true}, std::pair{32, false}}) {
    v.ZoomOutLevel = static_cast<int8_t>(level);
    AudioEditZoomLevel = 7;
    v.CalcWindowSizes();
    v.ScreenFrom = 1000;
    v.CalcThruValues();
    const int32_t from = v.ScreenFrom;
    in ? v.ZoomIn() : v.ZoomOut();
    EXPECT_EQ(v.ZoomOutLevel, level);
    EXPECT_EQ(AudioEditZoomLevel, 7);
    EXPECT_EQ(v.ScreenFrom, from);
  }
}

TEST_F(AudioEditCore, ZoomKeepsTheRangeOrNowCentred) {
  // A From/Thru range on screen stays centred.
  v.ScreenFrom = 2400;
  v.CalcThruValues();
  FromValue = 2500;
  ThruValue = 2599;
  v.ZoomIn();
  EXPECT_EQ(v.ZoomOutLevel, -1);
  const int32_t mid = (v.ScreenFrom + v.ScreenThru) / 2;
  EXPECT_NEAR(mid, 2550, 2);
  // No range, Now on screen: zoom in centres Now.
  FromValue = ThruValue = 0;
  v.Now = 2450;
  v.ZoomIn();
  EXPECT_NEAR((v.ScreenFrom + v.ScreenThru) / 2, 2450, 2);
  // Zoom out puts Now in the middle of the new span.
  v.ZoomOut();
  EXPECT_NEAR((v.ScreenFrom + v.ScreenThru) / 2, 2450, 3);
  // Near the song start the left edge stops at 0.
  v.ScreenFrom = 0;
  v.CalcThruValues();
  v.Now = 10;
  for (int i = 0; i < 3; ++i) v.ZoomOut();
  EXPECT_EQ(v.ScreenFrom, 0);
}

TEST_F(AudioEditCore, SelZoomFindsTheFinestLevelThatHoldsTheRange) {
  v.SelZoom();  // From = Thru: nothing
  EXPECT_EQ(v.ZoomOutLevel, 0);
  FromValue = 1000;
  ThruValue = 1001;
  v.SelZoom();
  EXPECT_EQ(v.ZoomOutLevel, -14);
  FromValue = 1000;
  ThruValue = 1000 + 240 * 10;  // ten seconds: 441000 frames over 600 pixels
  v.SelZoom();
  EXPECT_EQ(v.ZoomOutLevel, 3);  // 768 frames a pixel
  EXPECT_LE(v.ScreenFrom, FromValue);
  EXPECT_GE(v.ScreenThru, ThruValue);
}

TEST_F(AudioEditCore, WholeSongZoomAndItsRelease) {
  v.ZoomOutLevel = -6;
  v.CalcWindowSizes();
  v.WholeButtonToggled(true);
  EXPECT_TRUE(AudioEditVars.WholeSongShown);
  EXPECT_EQ(v.ZoomOutLevel, 18);  // 60 s: 2,646,000 frames over 600 pixels, 4,608 a pixel
  EXPECT_EQ(v.ScreenFrom, 0);
  EXPECT_GE(v.ScreenThru + 1, Song.TimeVars->EndTick);
  v.WholeButtonToggled(false);
  EXPECT_EQ(v.ZoomOutLevel, -6);
  // Zooming while Z-Whole is down releases it.
  v.WholeButtonToggled(true);
  v.ZoomIn();
  EXPECT_FALSE(AudioEditVars.WholeSongShown);
}

TEST_F(AudioEditCore, PlaybackPagesOneScreenAndJumpsWhenStopped) {
  v.ScreenFrom = 0;
  v.CalcThruValues();
  EXPECT_FALSE(v.FollowPlayPosition(100, true));
  EXPECT_EQ(v.Now, 100);
  const int32_t thru = v.ScreenThru, hpos = v.HPos;
  EXPECT_TRUE(v.FollowPlayPosition(thru + 5, true));
  EXPECT_EQ(v.ScreenFrom, thru + 1);
  EXPECT_EQ(v.HPos, hpos + 8);
  EXPECT_TRUE(v.FollowPlayPosition(5000, false));
  EXPECT_EQ(v.ScreenFrom, v.TimeOfScreen(v.ScreenOfTime(5000)));
  EXPECT_LE(v.ScreenFrom, 5000);
  EXPECT_GE(v.ScreenThru, 5000);
}

TEST_F(AudioEditCore, SnappingToBeatsAndBars) {
  // 4/4 at 120 PPQ: beats every 120 ticks, bars every 480.
  EXPECT_EQ(v.ClosestBeatTime(59), 0);
  EXPECT_EQ(v.ClosestBeatTime(61), 120);
  EXPECT_EQ(v.ClosestBeatTime(-5), 0);
  EXPECT_EQ(v.ClosestBarTime(470), 480);  // last beat, within a 32nd of the next bar
  EXPECT_EQ(v.ClosestBarTime(400), 0);
  EXPECT_EQ(v.ClosestBarTime(500), 480);
  uint16_t bar;
  uint8_t beat;
  int32_t ticks;
  v.ATickstoTime(1000, bar, beat, ticks);
  EXPECT_EQ(bar, 3);
  EXPECT_EQ(beat, 1);
  EXPECT_EQ(ticks, 40);
}

TEST_F(AudioEditCore, SlotEndIsTheLastRegionsEnd) {
  EXPECT_EQ(GetTrackAudioEndTick(3), 0);  // MIDI track
  Region(3, 240, Ramp("a", 44100));
  Region(3, 960, Ramp("b", 22050));
  EXPECT_EQ(GetTrackAudioEndTick(3), 960 + 120);
  Song.TrackVars->TrackType[4] = 2;
  EXPECT_EQ(GetTrackAudioEndTick(4), 0);  // audio without regions
}

TEST(AudioEditKeys, KeyToRootPitchClassIsFlooredModulo) {
  const int expected[] = {11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9, 4, 11, 6, 1};
  for (int k = -7; k <= 7; ++k) EXPECT_EQ(KeyToRootPitchClass(k), expected[k + 7]) << k;
}

}  // namespace
}  // namespace vx::test
