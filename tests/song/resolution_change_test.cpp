/*
 * Checks the change of ticks per quarter, which scales events, maps, song positions and the
 * selected range together, or the clipboard alone. Further tests cover two neighbours that depend
 * on the resolution: the rounded millisecond times of the tempo map and the play position
 * corrected for the notification delay. The fixture replaces the message boxes with hooks that
 * write to g_box, so a refusal can be checked without a dialog. It saves the old hooks and
 * restores them afterwards, because they are global.
 */
#include "song/resolution_change.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "event_list_fixture.h"
#include "song/play_position.h"
#include "song/song_clipboard.h"
#include "tests/support/error_box_stub.h"

namespace vx {
namespace {

using test::EventListTest;

// It has to live outside the fixture: OKBox is a plain function pointer, so the lambda stored
// there cannot capture anything.
std::string g_box;

class ResolutionTest : public EventListTest {
 protected:
  void SetUp() override {
    EventListTest::SetUp();
    old_ = SetErrorBoxHook([](const std::string& t, const std::string&) { g_box = "error: " + t; });
    oldOk_ = std::exchange(UiServices.OKBox, [](const std::string& t) { g_box = t; });
    g_box.clear();
    FromValue = 0;
    ThruValue = 0;
    SongClipboard = TSongClipboard{};
    ClipboardFrom = ClipboardThru = 0;
  }
  void TearDown() override {
    SetErrorBoxHook(old_);
    UiServices.OKBox = oldOk_;
    // A test may link a local record into the clipboard, so the pointers are dropped before
    // anything can follow them after that record is gone.
    SongClipboard = TSongClipboard{};
    ClipboardFrom = ClipboardThru = 0;
    EventListTest::TearDown();
  }
  TErrorBoxHook old_ = nullptr;
  void (*oldOk_)(const std::string&) = nullptr;
};

TEST_F(ResolutionTest, From120To480ScalesEventsMapsAndRange) {
  InsertEvent(1, 0x90, 60, 100, 100, 30, false);
  EvPntr text = InsertEvent(1, 127, 0, 0, 200, 0, false);
  text->Dur = 7;  // a pool index keeps its value
  SetTempos({{480, 60.0}});
  AddMeter(3, 3, 4);
  ThruValue = 1000;
  Song.TimeVars->PunchIn = 240;
  Song.TimeVars->CurrentTick = 120;
  ASSERT_TRUE(ChangeResolution(120, 480, false, 0));
  EXPECT_EQ(Song.TrackEventHeads[1]->TimeStamp, 400);
  EXPECT_EQ(Song.TrackEventHeads[1]->Dur, 120);
  EXPECT_EQ(Song.TrackEventTails[1]->TimeStamp, 800);
  EXPECT_EQ(Song.TrackEventTails[1]->Dur, 7);
  EXPECT_EQ(Song.TimeVars->EndTick, 800);
  EXPECT_EQ(FromValue, 0);
  // ThruValue scales like the events: 1000 x 480 / 120 = 4000.
  EXPECT_EQ(ThruValue, 4000);
  EXPECT_EQ(Song.TimeVars->PunchIn, 960);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 480);
  EXPECT_EQ(Song.TempoVars->PPQ, 480);
  EXPECT_EQ(Song.MeterVars->TicksperBeat, 480);
  EXPECT_EQ(TempoTail->Time, 1920);
  // Ticks grow by four but milliseconds do not change: 1920 ticks at 480 per quarter are still 4
  // beats of 500 ms.
  EXPECT_DOUBLE_EQ(TempoTail->Ms, 2000.0);  // 4 beats at 120 BPM
  EXPECT_EQ(MeterTail->Time, 3840);
}

TEST_F(ResolutionTest, NoteLengthsRoundToEvenButKeepAtLeastOneTick) {
  // Going from 480 to 120 divides by four. Length 2 gives 0.5, which rounds to the even 0 and is
  // then raised to 1; 6 gives 1.5 and 10 gives 2.5, and both round to 2. A length of 0 stays 0. In
  // the other direction 40000 would become 160000, which does not fit in 16 bits and is held at
  // 65535.
  struct Case {
    int32_t oldPPQ, newPPQ;
    uint16_t dur, expected;
  } cases[] = {{480, 120, 1, 1}, {480, 120, 2, 1}, {480, 120, 6, 2}, {480, 120, 10, 2},
               {480, 120, 0, 0}, {120, 480, 40000, 65535}, {120, 480, 30, 120}};
  for (const Case& c : cases) {
    ResetEventLists();
    // The previous case left its new resolution behind, so the old one is set again before the
    // event goes in.
    Song.TempoVars->PPQ = c.oldPPQ;
    InsertEvent(1, 0x90, 60, 100, 0, c.dur, false);
    ASSERT_TRUE(ChangeResolution(c.oldPPQ, c.newPPQ, false, 0));
    EXPECT_EQ(Song.TrackEventHeads[1]->Dur, c.expected) << c.dur << " from " << c.oldPPQ << " to " << c.newPPQ;
  }
}

TEST_F(ResolutionTest, RefusesWhenTheSongEndWouldPassTheTickLimit) {
  InsertEvent(1, 0x90, 60, 100, 5000000, 10, false);
  ThruValue = 77;
  // The song end would become 20000000. The checks below show that a refusal leaves events, range
  // and resolution as they were, with nothing half scaled.
  EXPECT_FALSE(ChangeResolution(120, 480, false, 0));
  EXPECT_EQ(g_box, PS(36));
  EXPECT_EQ(Song.TrackEventHeads[1]->TimeStamp, 5000000);
  EXPECT_EQ(Song.TimeVars->EndTick, 5000000);
  EXPECT_EQ(ThruValue, 77);
  EXPECT_EQ(Song.TempoVars->PPQ, 120);
}

TEST_F(ResolutionTest, ClipboardOnlyLeavesTheSongAlone) {
  EvRec held{};
  held.EventType = 0x90;
  held.TimeStamp = 50;
  // The same record is first and last, which makes a list of one event in slot 2.
  SongClipboard.First[2] = &held;
  SongClipboard.Last[2] = &held;
  ClipboardFrom = 10;
  ClipboardThru = 20;
  InsertEvent(1, 0x90, 60, 100, 100, 10, false);
  ASSERT_TRUE(ChangeResolution(120, 480, true, 0));
  EXPECT_EQ(Song.TrackEventHeads[1]->TimeStamp, 100);
  EXPECT_EQ(Song.TempoVars->PPQ, 120);
  EXPECT_EQ(held.TimeStamp, 200);
  EXPECT_EQ(ClipboardFrom, 40);
  EXPECT_EQ(ClipboardThru, 80);
  // A reader's first track with clipboardOnly: only the range is scaled.
  ASSERT_TRUE(ChangeResolution(120, 240, true, 3));
  // The event keeps 200, while the range doubles from 40 and 80 to 80 and 160.
  EXPECT_EQ(held.TimeStamp, 200);
  EXPECT_EQ(ClipboardFrom, 80);
  EXPECT_EQ(ClipboardThru, 160);
}

TEST_F(ResolutionTest, RecalcTempoMapMsRoundedUsesWholeTicksPerSecond) {
  SetTempos({{120, 100.0}, {220, 90.0}});
  // The recalculation walks the whole map, but must leave the shared cursor where playback had put
  // it.
  TempoRec* cursor = TempoCursor;
  Song.TempoVars->PPQ = 100;
  RecalcTempoMapMsRounded();
  // 120 BPM at 100 PPQ: 200 ticks/s; 100 BPM: 166.67 -> 167.
  EXPECT_DOUBLE_EQ(TempoHead->next->Ms, 600.0);
  // The 100 ticks after the first change take about 598.8 ms at 167 ticks per second; the
  // unrounded rate would give 600.
  EXPECT_DOUBLE_EQ(TempoTail->Ms, 600.0 + 1000.0 / 167 * 100);
  EXPECT_EQ(TempoCursor, cursor);
}

TEST_F(ResolutionTest, CurrentPlayTickFollowsTheNotificationDelay) {
  Song.TimeVars->CurrentTick = 480;
  EXPECT_EQ(CurrentPlayTick(), 480);  // stopped
  Song.Switches->ClockRunning = true;
  Song.Switches->NotifyDelayMs = 0;
  EXPECT_EQ(CurrentPlayTick(), 480);
  // 120 BPM at 120 PPQ: 240 ticks per second; 480 ticks = 2000 ms.
  ChaseTempoToTick(480);
  Song.Switches->NotifyDelayMs = 500;
  PlayStartTick = 0;
  // The delay is taken off in time, not in ticks: 2000 - 500 = 1500 ms, and 1.5 s x 240 = 360.
  EXPECT_EQ(CurrentPlayTick(), 360);
  PlayStartTick = 400;
  // The result does not fall below the tick where playback started, so 360 is raised to 400.
  EXPECT_EQ(CurrentPlayTick(), 400);
  Song.Switches->ClockRunning = false;
  PlayStartTick = 0;
}

}  // namespace
}  // namespace vx
