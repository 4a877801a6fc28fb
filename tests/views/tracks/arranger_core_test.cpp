// The Tracks window's arithmetic: zoom table, ticks to pixels through sample
// frames (also across a tempo change), rows and y positions with mixed
// heights, scroll units of long songs, the zoom-centring rules and paging.
#include "views/tracks/arranger_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace vx {
namespace {

class ArrangerCore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetAudioModule();
    // 1,000 ticks a second: 60 beats a minute at 1,000 ticks a beat.
    Song.TempoVars->PPQ = 1000;
    ASSERT_TRUE(InsertTempo(0, false, 60.0));
    ChaseTempoToTick(0);
    Song.TimeVars->EndTick = 60000;
    Song.TimeVars->AudioEndTick = 0;
    // 1,000 overview pixels: 397 + 1000 - 1 + scroll bar.
    c.ClientWidth = 397 + 999 + c.VScrollWidth;
    c.ClientHeight = 700;
    c.ZoomOutLevel = 1;
    c.ScreenFrom = 0;
    c.CalcWindowSizes();
    c.CalcThruValues();
  }
  TArrangerCore c;
};

TEST_F(ArrangerCore, SamplesPerPixelFollowTheZoomTable) {
  const struct {
    int level;
    double spp;
  } table[] = {{32, 8192}, {4, 1024}, {1, 256}, {0, 128}, {-1, 96}, {-2, 64}, {-3, 48}, {-4, 32}, {-5, 24},
               {-6, 16},   {-7, 12},  {-8, 8},  {-9, 6},  {-10, 5}, {-11, 4}, {-12, 3}, {-13, 2}, {-14, 1}};
  for (const auto& row : table) {
    c.ZoomOutLevel = static_cast<int8_t>(row.level);
    c.CalcSamplesPerScreen();
    EXPECT_EQ(c.SamplesPerPixel, row.spp) << row.level;
    EXPECT_EQ(c.SamplesPerScreen, 1000 * row.spp) << row.level;
  }
  // A window too narrow for any overview still has a page of at least one.
  c.ClientWidth = 100;
  c.CalcWindowSizes();
  EXPECT_GE(c.SamplesPerScreen, 1.0);
  EXPECT_GE(c.MSPerScreen, 1.0);
}

TEST_F(ArrangerCore, PixelOfATickCountsSampleFramesAcrossTempoChanges) {
  // 256 samples a pixel: one second is 44,100 / 256 = 172.27 pixels.
  EXPECT_EQ(c.TickToX(0), 397);
  EXPECT_EQ(c.TickToX(1000), 397 + 172);
  ASSERT_TRUE(InsertTempo(1000, false, 120.0));  // twice as fast from one second on
  // Tick 3000 is one second plus 2,000 ticks at 2,000 a second: two seconds.
  EXPECT_EQ(c.TickToX(3000), 397 + 345);
  EXPECT_EQ(c.TickToX(1000), 397 + 172);
  // A page that starts later moves every tick by the same sample count.
  c.ScreenFrom = 1000;
  c.CalcThruValues();
  EXPECT_EQ(c.ScreenStartSamples, 44032u);  // 44,100 snapped down to a whole pixel
  EXPECT_EQ(c.TickToX(3000), 397 + static_cast<int>(std::nearbyint((88200 - 44032) / 256.0)));
}

TEST_F(ArrangerCore, BatchPixelsEqualTickToXAcrossTempoChangesZoomsAndPages) {
  // Odd tempos that leave fractions of a millisecond, a change on a tick
  // shared with notes, and a late one; the map must answer every tick as
  // TickToX does, whether the ticks come in order, backwards or scattered.
  Song.TempoVars->PPQ = 480;
  ASSERT_TRUE(InsertTempo(0, false, 97.3));
  ASSERT_TRUE(InsertTempo(1920, false, 143.17));
  ASSERT_TRUE(InsertTempo(1921, false, 61.0));
  ASSERT_TRUE(InsertTempo(250000, false, 180.5));
  Song.TimeVars->EndTick = 400000;
  std::vector<int32_t> ticks;
  for (int32_t t = 0; t < 400000; t += 97) ticks.push_back(t);
  for (int32_t t : {1919, 1920, 1921, 1922, 249999, 250000, 250001, 399999}) ticks.push_back(t);
  uint32_t seed = 7;
  for (int i = 0; i < 3000; ++i) ticks.push_back(static_cast<int32_t>((seed = seed * 1664525u + 1013904223u) % 400000));
  const struct {
    int32_t rate;
    uint8_t bits;
  } formats[] = {{44100, 16}, {48000, 24}};
  for (const auto& f : formats)
  for (int level : {-14, -5, 0, 1, 4, 32}) {
    for (int32_t from : {0, 1921, 123457, 300000}) {
      SetSongAudioFormat(f.rate, f.bits);
      c.ZoomOutLevel = static_cast<int8_t>(level);
      c.ScreenFrom = from;
      c.CalcWindowSizes();
      c.CalcThruValues();
      TTickToXMap forward(c), scattered(c);
      for (int32_t t : ticks) ASSERT_EQ(scattered.X(t), c.TickToX(t)) << level << " " << from << " " << t;
      std::vector<int32_t> sorted = ticks;
      std::sort(sorted.begin(), sorted.end());
      for (int32_t t : sorted) ASSERT_EQ(forward.X(t), c.TickToX(t)) << level << " " << from << " " << t;
      for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) ASSERT_EQ(forward.X(*it), c.TickToX(*it));
    }
  }
}

TEST_F(ArrangerCore, RowsMapToYAndBackWithMixedHeights) {
  c.TopMargin = 44;
  c.TrackRowHeight[2] = 90;
  c.TrackRowHeight[3] = 22;
  const struct {
    int track, y;
  } tops[] = {{1, 44}, {2, 89}, {3, 179}, {4, 201}, {5, 246}};
  for (const auto& r : tops) EXPECT_EQ(c.TrackNumToYPos(r.track), r.y) << r.track;
  const struct {
    int y, track;
  } hits[] = {{10, 1}, {44, 1}, {88, 1}, {89, 2}, {178, 2}, {179, 3}, {200, 3}, {201, 4}, {100000, 48}};
  for (const auto& h : hits) EXPECT_EQ(c.YPosToTrackNum(h.y), h.track) << h.y;
  // Scrolled by the first row: window y 44 is track 2.
  c.CurY = -45;
  EXPECT_EQ(c.WindowYPosToTrackNum(44), 2);
  EXPECT_EQ(c.TrackNumToWindowYPos(2), 44);
  c.CurY = 0;
  EXPECT_EQ(c.WindowYPosToNearestTrackTop(44 + 10, false), 1);
  EXPECT_EQ(c.WindowYPosToNearestTrackTop(44 + 30, false), 2);
  EXPECT_EQ(c.WindowYPosToNearestTrackTop(100000, true), 49);
  EXPECT_EQ(c.WindowYPosToNearestTrackTop(100000, false), 48);
}

TEST_F(ArrangerCore, LongSongsGetFewerScrollUnitsPerPage) {
  // One page is 256,000 samples, 5,805 ms; 60 s of song are 11 pages.
  EXPECT_EQ(c.HScrollPerScreen, 8);
  EXPECT_EQ(c.ScreensPerSong, 11);
  EXPECT_EQ(c.OvuScrollMax, 88);
  // About 4.6 hours at one sample a pixel: far more than 32,767 / 8 pages.
  Song.TimeVars->EndTick = 16000000;
  c.ZoomOutLevel = -14;
  c.CalcWindowSizes();
  EXPECT_GT(c.ScreensPerSong, 32767);
  EXPECT_EQ(c.HScrollPerScreen, 1);
  EXPECT_EQ(c.OvuScrollMax, 32767);
  c.ZoomOutLevel = -4;  // 32 samples a pixel: 22,000 pages and some
  c.CalcWindowSizes();
  EXPECT_EQ(c.HScrollPerScreen, std::max(1, 32767 / c.ScreensPerSong));
  EXPECT_LE(static_cast<int64_t>(c.ScreensPerSong) * c.HScrollPerScreen, 32767);
  EXPECT_EQ(TArrangerCore::ShownScrollPos(40000), 32766);
}

TEST_F(ArrangerCore, ASongOfWholePagesGetsNoExtraPage) {
  // 2 x Round(5,804.99 ms): exactly two pages; a millisecond more makes three.
  Song.TimeVars->EndTick = 11610;
  c.CalcWindowSizes();
  EXPECT_EQ(c.ScreensPerSong, 2);
  Song.TimeVars->EndTick = 11611;
  c.CalcWindowSizes();
  EXPECT_EQ(c.ScreensPerSong, 3);
}

TEST_F(ArrangerCore, ZoomKeepsTheRangeTheMarkerOrTheMiddleInView) {
  // From/Thru inside the page: the middle of the range lands in the middle.
  const int32_t w = c.ScreenThru - c.ScreenFrom + 1;
  ASSERT_TRUE(c.ZoomStep(true, 1000, 3000));
  EXPECT_EQ(c.ZoomOutLevel, 0);
  EXPECT_EQ(c.ScreenFrom, 2001 - static_cast<int>(std::nearbyint(w * 0.5 / 2)));
  EXPECT_NEAR((c.ScreenFrom + c.ScreenThru) / 2.0, 2000, 2);

  // No range: the time marker.
  c.ZoomOutLevel = 1;
  c.ScreenFrom = 0;
  c.CalcWindowSizes();
  c.CalcThruValues();
  c.Now = 4000;
  ASSERT_TRUE(c.ZoomStep(true, 0, 0));
  EXPECT_EQ(c.ScreenFrom, 4000 - static_cast<int>(std::nearbyint(w * 0.5 / 2)));

  // Neither: zooming out keeps the old middle.
  c.ZoomOutLevel = 1;
  c.ScreenFrom = 10000;
  c.CalcWindowSizes();
  c.CalcThruValues();
  c.Now = 0;
  const int32_t w2 = c.ScreenThru - c.ScreenFrom + 1;
  ASSERT_TRUE(c.ZoomStep(false, 0, 0));
  EXPECT_EQ(c.ScreenFrom, 10000 - static_cast<int>(std::nearbyint((w2 * 2.0 - w2) / 2)));

  // The whole song selected (Thru past the page): From goes to the left edge.
  c.ZoomOutLevel = 1;
  ASSERT_TRUE(c.ZoomStep(true, 500, 100000));
  EXPECT_EQ(c.ScreenFrom, 500);
  ASSERT_TRUE(c.ZoomStep(false, 500, 100000));
  EXPECT_EQ(c.ScreenFrom, 500);
}

TEST_F(ArrangerCore, ZoomStopsAtItsEnds) {
  c.ZoomOutLevel = -14;
  c.CalcWindowSizes();
  const int32_t from = c.ScreenFrom;
  EXPECT_FALSE(c.ZoomStep(true, 0, 0));
  EXPECT_EQ(c.ZoomOutLevel, -14);
  c.ZoomOutLevel = 32;
  EXPECT_FALSE(c.ZoomStep(false, 0, 0));
  EXPECT_EQ(c.ZoomOutLevel, 32);
  EXPECT_EQ(c.ScreenFrom, from);
}

TEST_F(ArrangerCore, PlaybackTurnsOnePageOrJumps) {
  const int32_t thru = c.ScreenThru;
  EXPECT_EQ(c.FollowPlayTick(100, true), 1);
  EXPECT_EQ(c.Now, 100);
  // Just past the page while playing: the next page starts after Thru.
  EXPECT_EQ(c.FollowPlayTick(thru + 10, true), 2);
  EXPECT_EQ(c.ScreenFrom, thru + 1);
  EXPECT_EQ(c.HPos, 8);
  // Far away: the page that holds the tick.
  EXPECT_EQ(c.FollowPlayTick(40000, false), 2);
  EXPECT_EQ(c.ScreenFrom, c.TimeOfScreen(c.ScreenOfTime(40000)));
  EXPECT_LE(c.ScreenFrom, 40000);
  EXPECT_GE(c.ScreenThru, 40000);
  FollowPlayback = false;
  EXPECT_EQ(c.FollowPlayTick(0, true), 0);
  EXPECT_EQ(c.Now, 40000);
  FollowPlayback = true;
}

TEST_F(ArrangerCore, RowPagesAndTheTopTrack) {
  // 700 - 44 - 16 = 640 pixels of rows: 14 rows of 45 fit, the 15th does not.
  c.TopMargin = 44;
  c.OvuScrollHeight = 16;
  EXPECT_EQ(c.TopTrackOfNextScreen(), 15);
  ASSERT_TRUE(c.SetTopTrack(15));
  EXPECT_EQ(c.CurY, -14 * 45);
  EXPECT_EQ(c.TopTrackOfPriorScreen(), 1);
  EXPECT_FALSE(c.SetTopTrack(15));
  c.SetTopTrack(60);
  EXPECT_EQ(c.TopTrack, 48);
}

TEST_F(ArrangerCore, RulerPlacesEveryBeatAndRecordsTheirX) {
  // 4/4 with 1,000-tick beats, 5.8 s on the page: beats 0..5 drawn, bar 2 at beat 4.
  const auto beats = c.RulerBeats();
  ASSERT_GE(beats.size(), 6u);
  EXPECT_EQ(beats[0].X, 397);
  EXPECT_EQ(beats[0].Measure, 1);
  EXPECT_EQ(beats[4].Measure, 2);
  EXPECT_EQ(beats[4].Beat, 1);
  EXPECT_EQ(beats[4].X, c.TickToX(4000));
  EXPECT_EQ(c.TotalBeats, static_cast<int32_t>(c.BeatXLocArray.size()));
  // Thousands of beats on one page: the table grows instead of overflowing.
  Song.TempoVars->PPQ = 1;
  ASSERT_TRUE(InsertTempo(0, false, 6000.0));  // 100 one-tick beats a second
  c.ZoomOutLevel = 32;
  c.CalcWindowSizes();
  c.CalcThruValues();
  const auto many = c.RulerBeats();
  EXPECT_GT(c.TotalBeats, 5000);
  EXPECT_EQ(static_cast<size_t>(c.TotalBeats), c.BeatXLocArray.size());
  EXPECT_EQ(c.BeatXLocArray[100], many[100].X);
}

// Snapping with PPQ 1,000: a beat is rounded up only past half a quarter
// note, so with eighth-note beats the pointer always snaps back to its beat.
TEST_F(ArrangerCore, BeatsAndBarsSnapByTheQuarterNoteRule) {
  const struct {
    uint8_t num, den;
    int32_t tick, beat, bar;
  } table[] = {
      {4, 4, 1499, 1000, 0},  {4, 4, 1501, 2000, 0},   {4, 4, 0, 0, 0},        {4, 4, -50, 0, 0},
      {4, 4, 3900, 4000, 4000}, {4, 4, 3800, 4000, 0}, {4, 4, 2950, 3000, 0},  {6, 8, 499, 0, 0},
      {6, 8, 2999, 2500, 3000}, {6, 8, 2800, 2500, 0},
  };
  for (const auto& row : table) {
    MeterHead->Numerator = row.num;
    MeterHead->Denominator = row.den;
    EXPECT_EQ(c.ClosestBeatTime(row.tick), row.beat) << int(row.num) << "/" << int(row.den) << " " << row.tick;
    if (row.tick >= 0) EXPECT_EQ(c.ClosestBarTime(row.tick), row.bar) << int(row.num) << " " << row.tick;
  }
  MeterHead->Numerator = 4;
  MeterHead->Denominator = 4;
  // The snapped x is the beat's own pixel (one less for a Thru edge).
  EXPECT_EQ(c.ClosestSnapPoint(c.TickToX(1400), false), c.TickToX(1000));
  EXPECT_EQ(c.ClosestSnapPoint(c.TickToX(1600), true), c.TickToX(2000) - 1);
}

TEST_F(ArrangerCore, BeatStepsAndTheTickUnderAPixel) {
  const struct {
    int32_t from;
    int dir;
    int32_t want;
  } steps[] = {{2500, -1, 1000}, {2500, 1, 3000}, {2000, -1, 1000}, {500, -1, 0}, {0, -1, 0}, {0, 1, 1000}};
  for (const auto& s : steps) EXPECT_EQ(MoveNowToNextOrLastBeat(s.from, s.dir), s.want) << s.from << " " << s.dir;
  // 256 samples a pixel at 1,000 ticks a second: 5.805 ticks a pixel.
  for (int x : {397, 398, 500, 1000})
    EXPECT_NEAR(c.XToTick(x), (x - 397) * 256.0 / 44.1, 0.5) << x;
  EXPECT_EQ(c.ClosestYSnapPoint(44 + 45 + 10, false), 44 + 45);
  EXPECT_EQ(c.ClosestYSnapPoint(10, true), 43);
  EXPECT_TRUE(c.MouseInResizeLocation(44 + 45 - 1));
  EXPECT_TRUE(c.MouseInResizeLocation(44 + 45 + 2));
  EXPECT_FALSE(c.MouseInResizeLocation(44 + 20));
}

// An audio track ends where its last region's samples end, read through the
// tempo map from the region's own start: here 1 s of audio starting after a
// tempo change lasts 2,000 ticks, not the 1,000 it would from the song start.
TEST_F(ArrangerCore, TrackDataEndFollowsTheRegionsSamplesUnderTempoChanges) {
  ResetEventLists();
  ASSERT_TRUE(InsertTempo(1000, false, 120.0));
  Song.TrackVars->TrackType[5] = 2;
  TWaveEvent* w = NewWaveEvent();
  w->WaveDataSize = 44100 * 2;  // one second of 16-bit mono
  EvPntr e = InsertEvent(5, 126, 0, 0, 1500, 0, false);
  ASSERT_TRUE(SetEventPayload(e, w));
  EXPECT_EQ(TrackDataEndTick(5), 3500);
  // A MIDI track ends with its last note's length.
  Song.TrackVars->TrackType[6] = 1;
  InsertEvent(6, 0x90, 60, 100, 700, 240, false);
  InsertEvent(6, 0xB0, 7, 100, 100, 0, false);
  EXPECT_EQ(TrackDataEndTick(6), 940);
  EXPECT_EQ(TrackDataEndTick(7), 0);
  ResetEventLists();
}

}  // namespace
}  // namespace vx
