/*
 * Checks that song ticks become the right bar:beat:tick, SMPTE and clock texts, and that the
 * stored displays follow the song. Some tests call the formatting functions directly; others set
 * globals such as FromValue or SongKeySig, call an Update function and read the result from
 * PositionDisplays, with song notices counting the redraws. The playback test turns the shown
 * texts back into numbers through two small parsers, so that it can check their order. Unless a
 * test changes them, 120 PPQ, 4/4 and 120 BPM apply: a bar is 480 ticks and lasts two seconds.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "settings/time_texts.h"
#include "song/song_notice.h"
#include "tests/transport/transport_fixture.h"

namespace vx::test {
namespace {

using PositionDisplay = TransportTest;

// Appends a meter change at a measure, as a song reader does.
void AddMeter(uint16_t measure, uint8_t numerator, uint8_t denominator) {
  // Worked out before the new record is linked, so only the earlier meters count: measure 3 after
  // two 4/4 bars at 120 PPQ starts at tick 960.
  const int32_t time = MeasureToTick(measure);
  MeterRec* r = AllocMeterRec();
  ASSERT_NE(r, nullptr);
  r->Measure = measure;
  r->Time = time;
  r->Numerator = numerator;
  r->Denominator = denominator;
  // The list is linked both ways. The old tail must be stored here and given its next pointer
  // before MeterTail moves on, or the chain breaks.
  r->last = MeterTail;
  MeterTail->next = r;
  MeterTail = r;
}

// Bar:beat:tick back to ticks in 4/4 at 120 PPQ.
int32_t ParseBarBeatTick(const std::string& s) {
  // "3:01:040" gives 2 * 480 + 0 * 120 + 40 = 1000. A text without three numbers gives -1, which
  // no position from 1:01:000 on can give.
  int bar = 0, beat = 0, tick = 0;
  if (std::sscanf(s.c_str(), "%d:%d:%d", &bar, &beat, &tick) != 3) return -1;
  return (bar - 1) * 480 + (beat - 1) * 120 + tick;
}
int32_t ParseSmpteFrames(const std::string& s) {
  // Counts 30 frames to the second, so "00:00:02:00 " gives 60; the trailing space does not matter
  // to sscanf.
  int h = 0, m = 0, sec = 0, f = 0;
  if (std::sscanf(s.c_str(), "%d:%d:%d:%d", &h, &m, &sec, &f) != 4) return -1;
  return ((h * 60 + m) * 60 + sec) * 30 + f;
}

// Tick 1000 at 120 PPQ is two bars of 480 and 40 ticks, hence bar 3, and bar 5 with an offset of
// 2. At 1920 PPQ a bar is 7,680 ticks, so 16000 leaves 640, shown with four digits. The offset of
// -1 turns bar 2 into bar 1.
TEST_F(PositionDisplay, BarBeatTickTextFollowsMeterResolutionAndMeasureOffset) {
  struct {
    int32_t Ppq;
    int16_t Offset;
    int32_t Tick;
    const char* Text;
  } const cases[] = {
      {120, 0, 1000, "3:01:040"}, {120, 0, 0, "1:01:000"},      {120, 2, 1000, "5:01:040"},
      {1920, 0, 16000, "3:01:0640"}, {480, 0, 479, "1:01:479"}, {120, -1, 480, "1:01:000"},
  };
  for (const auto& c : cases) {
    // The meter map is made anew after the resolution changes, and the chase then puts MeterVars
    // at the start for the text that follows.
    Song.TempoVars->PPQ = c.Ppq;
    InitMeterMap();
    MainOptions.SetSmallInt(MainOpt::BarNumberOffset, c.Offset);
    ChaseMeterToTick(0);
    EXPECT_EQ(TicksToBarBeatTickText(c.Tick), c.Text) << c.Ppq << " " << c.Tick;
  }
  MainOptions.SetSmallInt(MainOpt::BarNumberOffset, 0);
  Song.TempoVars->PPQ = 120;
  InitMeterMap();
  // A 3/4 meter from bar 3: the caller chases the meter first.
  AddMeter(3, 3, 4);
  // Bar 3 starts at 960 and a 3/4 bar has 360 ticks, so 400 ticks further on is bar 4 with 40
  // ticks left over.
  ChaseMeterToTick(960 + 400);
  EXPECT_EQ(TicksToBarBeatTickText(960 + 400), "4:01:040");
  // A tick before the meter in MeterVars is chased to first.
  EXPECT_EQ(TicksToBarBeatTickText(130), "1:02:010");
}

TEST_F(PositionDisplay, SmpteAndClockTexts) {
  EXPECT_EQ(TicksToSmpteText(0), "00:00:00:00 ");
  EXPECT_EQ(TicksToSmpteText(240 * 61), "00:01:01:00 ");  // 120 BPM at 120 PPQ: 240 ticks a second
  // The extra 60 ticks are a quarter of a second at 240 ticks a second, hence 250 ms.
  EXPECT_EQ(TickToClockText(240 * 61 + 60), "00:01:01:250");
  // 300 ticks are 1,250 ms; taking off the one whole second passed in leaves 250.
  EXPECT_EQ(MsWithinSecond(300, 0, 0, 1), 250);
}

TEST_F(PositionDisplay, KeyButtonShowsTheSongKey) {
  // Key signatures from -7 to 7 have a name, and one step beyond either end gives an empty text.
  // The "C# " text carries a trailing space.
  const std::pair<int, const char*> cases[] = {{0, "C"},   {1, "G"},   {6, "F#"},  {7, "C# "}, {8, ""},
                                               {-1, "F"},  {-2, "Bb"}, {-7, "Cb"}, {-8, ""}};
  for (const auto& [key, text] : cases) {
    SongKeySig = static_cast<int8_t>(key);
    UpdateKeyDisplay();
    EXPECT_EQ(PositionDisplays.Key, text) << key;
  }
  SongKeySig = 0;
}

TEST_F(PositionDisplay, SmpteDisplayRefreshesAtMostEveryTenthOfASecond) {
  // Static, so that the lambdas below can use it without a capture. The test moves this clock by
  // hand and need not wait.
  static int64_t now = 5000;
  PositionDisplayClock = [] { return now; };
  static int changes = 0;
  changes = 0;
  TSongNoticeSubscription displays([](const TSongNotice& n) {
    // A notice carries a set of display bits in A; only those with the SMPTE bit are counted.
    if (n.Kind == kNoticeDisplaysChanged) changes += (n.A & kShowSmpte) != 0;
  });
  UpdateSmpteDisplay(240);
  const std::string first = PositionDisplays.Smpte;
  // Only 60 ms after the first redraw the new tick is not shown; 40 ms later the full 100 ms have
  // passed and the same call redraws.
  now += 60;
  UpdateSmpteDisplay(480);
  EXPECT_EQ(PositionDisplays.Smpte, first);
  EXPECT_EQ(changes, 1);
  now += 40;
  UpdateSmpteDisplay(480);
  EXPECT_EQ(PositionDisplays.Smpte, "00:00:02:00 ");
  EXPECT_EQ(PositionDisplays.StatusTime, PS(5518) + " 00:00:02:000 (ms)");
  EXPECT_EQ(changes, 2);
  // Goes back to the running clock, since a clock that stands still would hold back later SMPTE
  // redraws.
  PositionDisplayClock = [] { return static_cast<int64_t>(timeGetTime()); };
}

TEST_F(PositionDisplay, FromAndThruAreClampedAndShownInTheChosenFormat) {
  FromValue = 20000000;
  ThruValue = 480;
  ShowSMPTE = false;
  RefreshFromThruDisplays();
  // The largest tick is 2^24 - 1. It is 34,952 bars of 480 plus 255 ticks, which is two beats and
  // 15 ticks into bar 34,953.
  EXPECT_EQ(FromValue, 16777215);
  EXPECT_EQ(PositionDisplays.From, "34953:03:015");
  // In 1/4 the start of measure 65,535 lies before the last tick.
  MeterHead->Numerator = 1;
  FromValue = 8000000;
  UpdateFromDisplay();
  EXPECT_EQ(FromValue, 65534 * 120);
  EXPECT_EQ(PositionDisplays.From, "65535:01:000");
  MeterHead->Numerator = 4;
  ChaseMeterToTick(0);
  EXPECT_EQ(PositionDisplays.Thru, "2:01:000");
  EXPECT_EQ(PositionDisplays.StatusThru, PS(867) + " 00:00:02:000 (ms)");
  ShowSMPTE = true;
  UpdateThruDisplay();
  EXPECT_EQ(PositionDisplays.Thru, "00:00:02:00 ");
  ShowSMPTE = false;
  // These globals outlive the test, so they are cleared for the ones that follow.
  FromValue = ThruValue = 0;
}

TEST_F(PositionDisplay, TitleNamesTheSongAndTheRunningLoop) {
  const std::string title46(46, 'x');
  // A running loop adds a text of its own, and the jukebox or recording flag beside it selects a
  // different one. The 46-character song title makes the short product name replace the long one.
  struct {
    std::string File, SongTitle;
    bool Show, Jukebox, Loop, Recording;
    std::string Expected;
  } const cases[] = {
      {"", "", false, false, false, false, std::string(kProductName) + " - " + PS(751)},
      {"/songs/Blues.SEQ", "", false, false, false, false, std::string(kProductName) + " - [Blues.SEQ]"},
      {"/songs/Blues.SEQ", "Night", true, false, false, false,
       std::string(kProductName) + " - [Blues.SEQ]     Night"},
      {"/songs/Blues.SEQ", title46, true, false, false, false,
       std::string(kProductShortName) + " - [Blues.SEQ]     " + title46},
      {"/songs/Blues.SEQ", "", false, true, true, false, std::string(kProductName) + " - [Blues.SEQ]     " + PS(752)},
      {"/songs/Blues.SEQ", "", false, false, true, false, std::string(kProductName) + " - [Blues.SEQ]     " + PS(3743)},
      {"/songs/Blues.SEQ", "", false, false, true, true, std::string(kProductName) + " - [Blues.SEQ]     " + PS(4041)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ComposeMainTitle(c.File, c.SongTitle, c.Show, false, c.Jukebox, c.Loop, c.Recording), c.Expected)
        << c.File << " " << c.SongTitle;
  // A file name of 300 characters still has to give a title of at most 255.
  EXPECT_LE(ComposeMainTitle("/a/" + std::string(300, 'y'), "", false, false, false, false, false).size(), 255u);
  ShowProgressInTitle("Saving");
  EXPECT_EQ(PositionDisplays.Title, "Saving   " + PS(3744));
  // A null text ends the progress display and brings the composed title back.
  ShowProgressInTitle(nullptr);
  EXPECT_EQ(PositionDisplays.Title, std::string(kProductName) + " - " + PS(751));
}

TEST_F(PositionDisplay, TempoAndMeterButtonsRedrawOnlyOnChange) {
  static int tempoChanges = 0;
  tempoChanges = 0;
  TSongNoticeSubscription displays([](const TSongNotice& n) {
    if (n.Kind == kNoticeDisplaysChanged) tempoChanges += (n.A & kShowTempo) != 0;
  });
  UpdateTempoDisplay(false);
  EXPECT_EQ(PositionDisplays.Tempo, "120.000");
  // The tempo is the same as in the call before, so this one must send no second notice.
  UpdateTempoDisplay(true);
  EXPECT_EQ(tempoChanges, 1);
  UpdateMeterDisplay(false);
  EXPECT_EQ(PositionDisplays.Meter, "4/4");
}

TEST_F(PositionDisplay, NowDisplaysFollowThePlayingSongInBothFormats) {
  SetTempo(480);  // 960 ticks a second at 120 PPQ
  SetTrack(1, {{0, 0x90, 60, 100, 10}, {1920, 0x90, 62, 100, 10}});
  Song.Switches->NotifyDelayMs = 0;
  StartPlayback();
  std::vector<int32_t> shown, frames;
  // Each round redraws and samples the displays before it looks at the clock, so the last sample
  // is taken even when the song has just stopped.
  ASSERT_TRUE(DrainUntil([&] {
    UpdatePositionDisplays(0, true);
    shown.push_back(ParseBarBeatTick(PositionDisplays.Now));
    frames.push_back(ParseSmpteFrames(PositionDisplays.Smpte));
    return !Song.Switches->ClockRunning.load();
  }));
  ASSERT_GE(shown.size(), 3u);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "the position only moves on";
  EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
  // A text that could not be parsed would show up here as -1.
  EXPECT_GE(shown.front(), 0);
  EXPECT_GT(shown.back(), 960);
  // The last note starts at 1920 and is 10 ticks long; one beat of 120 ticks is allowed for the
  // stop coming late.
  EXPECT_LE(shown.back(), 1930 + 120);
  EXPECT_GT(frames.back(), 0);
  // Stopped: the displays show where the song stopped, and the slider its share of the song.
  UpdateNowDisplay(false);
  const int32_t at = Song.TimeVars->CurrentTick.load();
  EXPECT_EQ(PositionDisplays.Now, TicksToBarBeatTickText(at));
  // The slider runs from 0 to 30000 over the song: a stop halfway to EndTick gives 15000, and one
  // past the end is held at 30000.
  EXPECT_EQ(PositionDisplays.Slider, std::min(30000, static_cast<int32_t>(std::lround(at * 30000.0 / Song.TimeVars->EndTick))));
}

// In 1/4 a measure is 120 ticks, so tick 8,000,000 lies past the start of measure 64,535.
// CurrentTick itself, not just its text, is moved back to 64534 * 120 = 7,744,080.
TEST_F(PositionDisplay, StoppedPositionIsKeptInsideTheLastMeasure) {
  MeterHead->Numerator = 1;
  Song.TimeVars->CurrentTick = 8000000;
  UpdateNowDisplay(false);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 64534 * 120);
  EXPECT_EQ(PositionDisplays.Now, "64535:01:000");
  EXPECT_EQ(PositionDisplays.Slider, 30000);
  MeterHead->Numerator = 4;
}

}  // namespace
}  // namespace vx::test
