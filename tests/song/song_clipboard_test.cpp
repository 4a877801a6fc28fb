/*
 * Checks that a change of ticks per quarter note rescales the events on the clipboard and the
 * clipboard's time range along with the song.
 */
#include "song/song_clipboard.h"

#include <gtest/gtest.h>

#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/resolution_change.h"
#include "song/tempo_map.h"

namespace vx {
namespace {

TEST(SongClipboard, ResolutionChangeRescalesTheClipboardListsAndRange) {
  ASSERT_TRUE(AllocateSharedRecords());
  ASSERT_TRUE(InitTempoMap());
  ASSERT_TRUE(InitMeterMap());
  ResetEventLists();
  EvRec a{}, b{};
  a.EventType = 0x90;
  a.TimeStamp = 100;
  a.Dur = 30;
  a.next = &b;
  b.EventType = 0xB0;
  b.TimeStamp = 200;
  b.Dur = 9;
  SongClipboard.First[70] = &a;
  SongClipboard.Last[70] = &b;
  ClipboardFrom = 100;
  ClipboardThru = 300;
  ASSERT_TRUE(ChangeResolution(120, 480, true, 0));
  EXPECT_EQ(a.TimeStamp, 400);
  EXPECT_EQ(a.Dur, 120);
  EXPECT_EQ(b.TimeStamp, 800);
  // A controller event (0xB0) has no length in ticks, so its Dur is not multiplied by 480 / 120 =
  // 4 as the note's is.
  EXPECT_EQ(b.Dur, 9);
  EXPECT_EQ(ClipboardFrom, 400);
  EXPECT_EQ(ClipboardThru, 1200);
  EXPECT_EQ(Song.TempoVars->PPQ, 120);
  // A reader's call with a first track scales only the range.
  ASSERT_TRUE(ChangeResolution(480, 240, true, 2));
  EXPECT_EQ(a.TimeStamp, 400);
  EXPECT_EQ(ClipboardFrom, 200);
  // The list must not keep pointers to a and b, which die with this test.
  SongClipboard = TSongClipboard{};
}

}  // namespace
}  // namespace vx
