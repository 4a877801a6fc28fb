#include "views/midi/piano_roll_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "core/dialog_globals.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "views/midi/midi_view_hooks.h"
#include "song/event_list.h"
#include "core/event_pool.h"
#include "editing/song_clipboard_release.h"
#include "editing/song_range_edits.h"
#include "editing/undo_history.h"
#include "song/song_clipboard.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "settings/main_options.h"
#include "tests/support/error_box_stub.h"

namespace vx {
namespace {

class PianoRollCore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    Song.TempoVars->PPQ = 120;
    MainOptions.SetSmallInt(MainOpt::BarNumberOffset, 0);
    roll.TrackNumber = 1;
  }
  static EvRec Ev(uint8_t type, uint8_t b, uint8_t c, int32_t t, uint16_t dur = 0) {
    EvRec e{};
    e.EventType = type;
    e.ByteB = b;
    e.ByteC = c;
    e.TimeStamp = t;
    e.Dur = dur;
    return e;
  }
  std::vector<int32_t> Stamps() {
    std::vector<int32_t> out;
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next) out.push_back(e->TimeStamp);
    return out;
  }
  TPianoRollCore roll;
};

TEST_F(PianoRollCore, PositionalAccessKeepsTheSlotConsistent) {
  roll.InsertAnEvt(1, Ev(0x90, 60, 100, 100, 50), 0);
  roll.InsertAnEvt(1, Ev(0x90, 62, 100, 200, 50), 5);  // past the count: appended
  roll.InsertAnEvt(1, Ev(0x90, 59, 100, 0, 50), 0);    // position 0: first
  roll.InsertAnEvt(1, Ev(0xB0, 7, 90, 150), 2);        // between 1 and 2
  EXPECT_EQ(Stamps(), (std::vector<int32_t>{0, 100, 150, 200}));
  EXPECT_EQ(Song.TrackVars->EventCount[1], 4);
  EXPECT_EQ(TotalEventCount, 4);
  EXPECT_EQ(Song.TrackVars->UsedTrackCount, 1);
  EXPECT_EQ(Song.TrackEventTails[1]->TimeStamp, 200);
  EXPECT_EQ(Song.TimeVars->EndTick, 251);  // the last note's end + 1

  // Reading at or past the count leaves the record as it was.
  EvRec r = Ev(0x80, 1, 2, 777);
  roll.ReadAnEvt(1, r, 4);
  EXPECT_EQ(r.TimeStamp, 777);
  roll.ReadAnEvt(1, r, 3);
  EXPECT_EQ(r.ByteB, 62);
  roll.ReadAnEvt(1, r, 1);  // behind the cache: restarts from the first event
  EXPECT_EQ(r.ByteB, 60);

  // Writes refuse everything but channel messages.
  for (uint8_t type : {uint8_t{kTextEventType}, uint8_t{0xF0}, uint8_t{kSysexEventType}}) {
    roll.WriteAnEvt(1, Ev(type, 1, 1, 5), 1);
    roll.ReadAnEvt(1, r, 1);
    EXPECT_EQ(r.EventType, 0x90) << int(type);
    EXPECT_EQ(r.TimeStamp, 100);
  }
  EvRec w = r;
  w.ByteB = 64;
  SetBitinLong(w.ScoreBits, kPianoRollSelectBit, true);
  roll.WriteAnEvt(1, w, 1);
  EXPECT_EQ(Song.TrackEventHeads[1]->next->ByteB, 64);
  EXPECT_TRUE(TPianoRollCore::IsSelected(*Song.TrackEventHeads[1]->next));

  // Deleting the last event moves the tail; deleting everything empties the slot.
  roll.DeleteAnEvt(1, 3);
  EXPECT_EQ(Song.TrackEventTails[1]->TimeStamp, 150);
  EXPECT_EQ(Song.TrackEventTails[1]->next, nullptr);
  roll.DeleteAnEvt(1, 3);  // out of range: nothing
  EXPECT_EQ(Song.TrackVars->EventCount[1], 3);
  for (int i = 0; i < 3; ++i) roll.DeleteAnEvt(1, 0);
  EXPECT_EQ(Song.TrackEventHeads[1], nullptr);
  EXPECT_EQ(Song.TrackEventTails[1], nullptr);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 0);
  EXPECT_EQ(Song.TrackVars->UsedTrackCount, 0);
  EXPECT_EQ(TotalEventCount, 0);
}

TEST_F(PianoRollCore, TimeOrderedInsertAndSortKeepEveryEventOnce) {
  roll.InsertEvt(1, Ev(0x90, 60, 100, 480, 10));
  roll.InsertEvt(1, Ev(0xB0, 7, 100, 480));
  roll.InsertEvt(1, Ev(0x90, 61, 100, 480, 10));  // after every event at 480
  EXPECT_EQ(Song.TrackEventTails[1]->ByteB, 61);

  // A note moved past later events, a lyric among them.
  ResetEventLists();
  roll.InsertEvt(1, Ev(0x90, 60, 100, 0, 10));
  roll.InsertEvt(1, Ev(0x90, 62, 100, 100, 10));
  roll.InsertEvt(1, Ev(kTextEventType, 0, 0, 100));
  roll.InsertEvt(1, Ev(0x90, 64, 100, 100, 10));
  roll.InsertEvt(1, Ev(0x90, 65, 100, 300, 10));
  Song.TrackEventHeads[1]->TimeStamp = 200;
  roll.TimeSortTrack();
  EXPECT_EQ(Stamps(), (std::vector<int32_t>{100, 100, 100, 200, 300}));
  std::vector<int> order;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next) order.push_back(e->EventType == kTextEventType ? -1 : e->ByteB);
  EXPECT_EQ(order, (std::vector<int>{62, -1, 64, 60, 65}));  // equal ticks keep their order
  EXPECT_EQ(Song.TrackEventTails[1]->ByteB, 65);
}

TEST_F(PianoRollCore, ViewChannelFilter) {
  roll.EventViewChannel = 2;
  EXPECT_TRUE(roll.EvFitsViewChannel(Ev(0x92, 60, 1, 0)));
  EXPECT_FALSE(roll.EvFitsViewChannel(Ev(0x93, 60, 1, 0)));
  EXPECT_FALSE(roll.EvFitsViewChannel(Ev(kTextEventType, 0, 0, 0)));
  roll.EventViewChannel = -1;
  EXPECT_TRUE(roll.EvFitsViewChannel(Ev(0xE5, 0, 64, 0)));
  EXPECT_FALSE(roll.EvFitsViewChannel(Ev(0xF0, 0, 0, 0)));
}

TEST_F(PianoRollCore, SnapRoundsToTheNearestGridLine) {
  struct Case {
    int ppq, snapIndex;
    double x;
    int expect;
  } cases[] = {
      {120, 8, 59, 0},    {120, 8, 60, 120},  {120, 8, 179, 120}, {120, 0, 59, 59},
      {480, 8, 239, 0},   {480, 8, 240, 480}, {480, 12, 79, 0},   {480, 12, 80, 160},
      {120, 16, 11, 0},   {120, 16, 12, 23},  // dotted thirty-second is 23 ticks
  };
  for (const Case& c : cases) {
    Song.TempoVars->PPQ = c.ppq;
    roll.TicksPerPixel = 1;
    roll.LeftSideTick = 0;
    roll.SetSnapIndex(c.snapIndex);
    roll.SetUpNoteDispVars();
    EXPECT_EQ(roll.HorzPixelToTick(c.x, true), c.expect) << c.ppq << " " << c.snapIndex << " " << c.x;
  }
  EXPECT_FALSE(DurationIsTriplet(8));
  roll.SetSnapIndex(12);
  EXPECT_FALSE(roll.F4StyleIsStraight);
}

TEST_F(PianoRollCore, CoordinatesRoundTrip) {
  roll.HorzTickPixelsPerScreen = 800;
  roll.VertNotePixelsPerScreen = 350;
  roll.TicksPerPixel = 2;
  roll.LeftSideTick = 960;
  roll.SetUpNoteDispVars();
  EXPECT_EQ(roll.RightSideTick, 960 + 1600);
  EXPECT_EQ(roll.TickToHorzPixel(1000), 20);
  EXPECT_EQ(roll.HorzPixelToTick(20, false), 1000);
  EXPECT_EQ(roll.TickToHorzPixel(961), 0);  // 0.5 rounds to even
  EXPECT_EQ(roll.VertNotesPerScreen, 50);
  EXPECT_EQ(roll.VertBotNote, 34);
  EXPECT_EQ(roll.PitchToVertPos(84), 0);
  EXPECT_EQ(roll.PitchToVertPos(80), 28);
  EXPECT_EQ(roll.PitchToVertPos(85), -1);
  EXPECT_EQ(roll.PitchToVertPos(33), -1);
  EXPECT_EQ(roll.VertPosToPitch(30), 80);
  EXPECT_EQ(roll.HorzLargeChange, 960);
  EXPECT_EQ(roll.HorzSmallChange, 60);
}

TEST_F(PianoRollCore, ZoomLimitsFollowTheResolution) {
  struct Case {
    int ppq;
    double outLimit, inLimit;
  } cases[] = {{120, 16, 0.0625}, {960, 128, 0.5}};
  for (const Case& c : cases) {
    Song.TempoVars->PPQ = c.ppq;
    roll.TicksPerPixel = 1;
    while (roll.HorzZoomOut()) {
    }
    EXPECT_EQ(roll.TicksPerPixel, c.outLimit) << c.ppq;
    while (roll.HorzZoomIn()) {
    }
    EXPECT_EQ(roll.TicksPerPixel, c.inLimit) << c.ppq;
  }
  roll.VertNotePixelsPerScreen = 400;
  roll.VertPixelsPerNote = 7;
  while (roll.VertZoomIn()) {
  }
  EXPECT_EQ(roll.VertPixelsPerNote, 21);
  while (roll.VertZoomOut()) {
  }
  EXPECT_EQ(roll.VertPixelsPerNote, 5);
}

TEST_F(PianoRollCore, PitchFitAndSelectionZoom) {
  roll.HorzTickPixelsPerScreen = 1000;
  roll.VertNotePixelsPerScreen = 210;
  roll.VertTopNote = 84;
  roll.InsertEvt(1, Ev(0x90, 60, 100, 0, 100));
  roll.InsertEvt(1, Ev(0x90, 60, 100, 200, 100));
  roll.AdjustVertNoteScrollForNewTrack();
  EXPECT_EQ(roll.VertTopNote, 84);  // one pitch only: stays
  roll.InsertEvt(1, Ev(0x90, 70, 100, 400, 100));
  roll.AdjustVertNoteScrollForNewTrack();
  EXPECT_EQ(roll.VertTopNote, 70 + (30 - 11) / 2);

  // One selected event at a single tick: no horizontal change.
  roll.TicksPerPixel = 2;
  roll.SetLeftSideTick(50);
  SetBitinLong(Song.TrackEventHeads[1]->next->next->ScoreBits, kPianoRollSelectBit, true);
  Song.TrackEventHeads[1]->next->next->EventType = 0xB0;  // a controller has no length
  roll.SelZoom();
  EXPECT_EQ(roll.LeftSideTick, 50);
  EXPECT_EQ(roll.TicksPerPixel, 2);
  // Two selected notes: the range fills the pane.
  Song.TrackEventHeads[1]->next->next->EventType = 0x90;
  SetBitinLong(Song.TrackEventHeads[1]->ScoreBits, kPianoRollSelectBit, true);
  roll.SelZoom();
  EXPECT_EQ(roll.LeftSideTick, 0);
  EXPECT_DOUBLE_EQ(roll.TicksPerPixel, 0.5);
  EXPECT_EQ(roll.VertPixelsPerNote, 19);  // round(210 / 11) = 19
}

TEST_F(PianoRollCore, BarBeatTickInSixEight) {
  Song.TempoVars->PPQ = 480;
  MeterHead->Numerator = 6;
  MeterHead->Denominator = 8;
  struct Case {
    int tick, offset;
    const char* text;
  } cases[] = {{720, 0, "1:4:0"}, {1440, 0, "2:1:0"}, {720, -1, "0:4:0"}, {1440, -1, "1:1:0"}, {1500, 0, "2:1:60"}};
  for (const Case& c : cases) {
    MainOptions.SetSmallInt(MainOpt::BarNumberOffset, static_cast<int16_t>(c.offset));
    EXPECT_EQ(roll.TickToBarBeatTickStr(c.tick), c.text) << c.tick << " " << c.offset;
  }
  EXPECT_EQ(roll.BarBeatTickToTick(2, 4, 10), 1440 + 3 * 240 + 10);
  EXPECT_EQ(roll.BarBeatTickToTick(2, 9, 99999), 1440 + 5 * 240 + 1439);  // beat and tick clamped
}

TEST_F(PianoRollCore, NoteEditsFoldClampAndKeepTheListOrdered) {
  struct Case {
    const char* what;
    int pitch, dur;
    int transpose, durOffset;
    int wantPitch, wantDur;
  } cases[] = {
      {"fold above 127", 120, 480, 12, 0, 120, 480},
      {"fold below 0", 3, 480, -5, 0, 10, 480},
      {"short duration becomes 10", 60, 480, 0, -475, 60, 10},
      {"long duration clamps", 60, 65000, 0, 1000, 60, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEventLists();
    roll.InsertEvt(1, Ev(0x90, static_cast<uint8_t>(c.pitch), 100, 0, static_cast<uint16_t>(c.dur)));
    roll.InsertEvt(1, Ev(0x90, 50, 100, 10, 100));  // not selected: untouched
    SetBitinLong(Song.TrackEventHeads[1]->ScoreBits, kPianoRollSelectBit, true);
    if (c.transpose) EXPECT_TRUE(roll.TransposeSelected(c.transpose));
    if (c.durOffset) EXPECT_TRUE(roll.ChangeSelectedDurations(c.durOffset));
    EXPECT_EQ(Song.TrackEventHeads[1]->ByteB, c.wantPitch);
    EXPECT_EQ(Song.TrackEventHeads[1]->Dur, c.wantDur);
    EXPECT_EQ(Song.TrackEventTails[1]->ByteB, 50);
    EXPECT_EQ(Song.TrackEventTails[1]->Dur, 100);
  }
  // Moving a note past a lyric keeps the list in time order, the lyric intact.
  ResetEventLists();
  roll.InsertEvt(1, Ev(0x90, 60, 100, 0, 10));
  roll.InsertEvt(1, Ev(kTextEventType, 0, 0, 100));
  roll.InsertEvt(1, Ev(0x90, 62, 100, 200, 10));
  SetBitinLong(Song.TrackEventHeads[1]->ScoreBits, kPianoRollSelectBit, true);
  EXPECT_TRUE(roll.MoveSelected(150));
  EXPECT_EQ(Stamps(), (std::vector<int32_t>{100, 150, 200}));
  EXPECT_EQ(Song.TrackEventHeads[1]->EventType, kTextEventType);
  // Delete removes every selected event of any kind, nothing else.
  SetBitinLong(Song.TrackEventHeads[1]->ScoreBits, kPianoRollSelectBit, true);
  EXPECT_TRUE(roll.DeleteKeyPressed(true));
  EXPECT_EQ(Stamps(), (std::vector<int32_t>{200}));
  EXPECT_EQ(Song.TrackVars->EventCount[1], 1);
}

// Edits and selection marks go through the positional write: a lane event
// moved past the song end moves the end, and only channel events take the mark.
TEST_F(PianoRollCore, LaneMovesWidenTheSongEndAndOnlyChannelEventsTakeTheMark) {
  roll.DispType = 1;
  roll.CtrlType = 7;
  roll.InsertEvt(1, Ev(0xB0, 7, 100, 900));
  Song.TimeVars->EndTick = 1000;
  SetBitinLong(Song.TrackEventHeads[1]->ScoreBits, kPianoRollSelectBit, true);
  EXPECT_TRUE(roll.MoveSelectedCtrls(500));
  EXPECT_EQ(Song.TrackEventHeads[1]->TimeStamp, 1400);
  EXPECT_EQ(Song.TimeVars->EndTick, 1401);

  EvRec text = Ev(kTextEventType, 0, 0, 100);
  SetBitinLong(text.ScoreBits, kPianoRollSelectBit, true);
  roll.InsertEvt(1, text);
  roll.SelectOnly(nullptr);
  EXPECT_TRUE(TPianoRollCore::IsSelected(*Song.TrackEventHeads[1]));  // the text keeps its mark
  EXPECT_FALSE(TPianoRollCore::IsSelected(*Song.TrackEventTails[1]));
  roll.SelectAllEvents();
  EXPECT_TRUE(TPianoRollCore::IsSelected(*Song.TrackEventTails[1]));
}

TEST_F(PianoRollCore, InsertOnAnAudioTrackIsRefusedAndFromThruFollowsTheSelection) {
  static std::string shown;
  const TErrorBoxHook previous = SetErrorBoxHook([](const std::string& text, const std::string&) { shown = text; });
  Song.TrackVars->TrackType[1] = 2;
  EXPECT_FALSE(roll.InsertNote(0, 60));
  EXPECT_EQ(shown, "You are not allowed to insert a MIDI note into an audio track.");
  EXPECT_EQ(Song.TrackVars->EventCount[1], 0);
  Song.TrackVars->TrackType[1] = 1;
  roll.SetSnapIndex(0);
  EXPECT_TRUE(roll.InsertNote(300, 60));  // selected alone
  roll.InsertEvt(1, Ev(0xB0, 7, 100, 900));
  SetBitinLong(Song.TrackEventTails[1]->ScoreBits, kPianoRollSelectBit, true);
  roll.InsertEvt(1, Ev(0x90, 62, 100, 1200, 10));  // not selected
  roll.SetFromThru();
  EXPECT_EQ(FromValue, 300);
  EXPECT_EQ(ThruValue, 900);
  SetErrorBoxHook(previous);
}

// The keyboard's pitch band and the two rulers' spans and extend-to-click,
// each mode on the same track: notes at 0, 240, 480, 720, 960 (pitches 60,
// 62, ...) and volume controllers at 100 and 500.
TEST_F(PianoRollCore, KeyboardAndRulerSelectionsByMode) {
  auto fill = [&] {
    ResetEventLists();
    for (int k = 0; k < 5; ++k) roll.InsertEvt(1, Ev(0x90, static_cast<uint8_t>(60 + 2 * k), 100, 240 * k, 60));
    roll.InsertEvt(1, Ev(0xB0, 7, 90, 100));
    roll.InsertEvt(1, Ev(0xB0, 7, 80, 500));
  };
  auto selected = [] {
    std::vector<int32_t> out;
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next)
      if (TPianoRollCore::IsSelected(*e)) out.push_back(e->TimeStamp);
    return out;
  };
  auto select = [](std::initializer_list<int32_t> ticks) {
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next)
      SetBitinLong(e->ScoreBits, kPianoRollSelectBit, std::find(ticks.begin(), ticks.end(), e->TimeStamp) != ticks.end());
  };
  roll.DispType = 1;
  roll.CtrlType = 7;

  fill();
  select({100});
  roll.SelectPitchRange(62, 64, 2);  // replace: the controller loses its mark
  EXPECT_EQ(selected(), (std::vector<int32_t>{240, 480}));
  roll.SelectPitchRange(60, 62, 8);  // toggle
  EXPECT_EQ(selected(), (std::vector<int32_t>{0, 480}));
  roll.SelectPitchRange(68, 68, 4);  // add
  EXPECT_EQ(selected(), (std::vector<int32_t>{0, 480, 960}));

  // Note ruler span: notes starting inside; the lane's ruler: what the lane shows.
  roll.SelectTimeSpan(200, 500, 2, false);
  EXPECT_EQ(selected(), (std::vector<int32_t>{240, 480}));
  roll.SelectTimeSpan(0, 600, 4, true);
  EXPECT_EQ(selected(), (std::vector<int32_t>{100, 240, 480, 500}));
  // A plain click on a ruler deselects everything, controllers included.
  roll.SelectOnly(nullptr);
  EXPECT_TRUE(selected().empty());

  // Shift+click right of a selected note: every note from it to the click.
  fill();
  select({240});
  roll.ExtendSelectionToTick(800, 4, false);
  EXPECT_EQ(selected(), (std::vector<int32_t>{240, 480, 720}));
  // The following selected event nearer: the notes from the click up to it.
  fill();
  select({960});
  roll.ExtendSelectionToTick(300, 4, false);
  EXPECT_EQ(selected(), (std::vector<int32_t>{480, 720, 960}));
  // Ctrl toggles the same notes instead.
  fill();
  select({480, 960});
  roll.ExtendSelectionToTick(700, 8, false);  // 480 is nearer (220 against 260)
  EXPECT_EQ(selected(), (std::vector<int32_t>{960}));
  // Equal distances, or nothing selected, change nothing.
  fill();
  select({240, 720});
  roll.ExtendSelectionToTick(480, 4, false);
  EXPECT_EQ(selected(), (std::vector<int32_t>{240, 720}));
  select({});
  roll.ExtendSelectionToTick(480, 4, false);
  EXPECT_TRUE(selected().empty());
  // The control ruler extends over the lane's events only.
  fill();
  select({100});
  roll.ExtendSelectionToTick(600, 4, true);
  EXPECT_EQ(selected(), (std::vector<int32_t>{100, 500}));
}

TEST_F(PianoRollCore, HitTestSplitsANoteInThirdsAndTheEarlierOverlapWins) {
  roll.HorzTickPixelsPerScreen = 800;
  roll.VertNotePixelsPerScreen = 350;
  roll.TicksPerPixel = 1;
  roll.SetUpNoteDispVars();
  roll.InsertEvt(1, Ev(0x90, 80, 100, 0, 300));   // x 0..300
  roll.InsertEvt(1, Ev(0x90, 80, 90, 150, 300));  // overlaps from x 150
  const int y = roll.PitchToVertPos(80) + 3;
  struct Case {
    int x, idx, region;
  } cases[] = {{10, 0, 1}, {150, 0, 2}, {250, 0, 3}, {310, 1, 2}, {440, 1, 3}};
  for (const Case& c : cases) {
    TPianoRollCore::TcursNoteInfo info;
    info.CurCursX = c.x;
    info.CurCursY = y;
    ASSERT_TRUE(roll.IsCursorOverNote(info)) << c.x;
    EXPECT_EQ(info.Idx, c.idx) << c.x;
    EXPECT_EQ(info.CursRegion, c.region) << c.x;
  }
  TPianoRollCore::TcursNoteInfo miss;
  miss.CurCursX = 500;
  miss.CurCursY = y;
  EXPECT_FALSE(roll.IsCursorOverNote(miss));
  miss.CurCursX = 10;
  miss.CurCursY = roll.PitchToVertPos(70);
  EXPECT_FALSE(roll.IsCursorOverNote(miss));
}

// The first event that can reach a tick, found through the sparse index,
// agrees with a walk from the list's head after every kind of list change:
// scrolls back and forth, inserts, deletes, a delete and insert of the same
// count, a re-sort in place and an undo that swaps the whole list.
TEST_F(PianoRollCore, FirstEventReachingAgreesWithAWalkAfterEveryListChange) {
  CreateUndoHistory();
  uint32_t seed = 7;
  auto rnd = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 1000; ++i)
    roll.InsertEvt(1, Ev(i % 5 ? 0x90 : 0xB0, static_cast<uint8_t>(40 + i % 40), 90, i * 150 + static_cast<int32_t>(rnd() % 100),
                         static_cast<uint16_t>(i % 97 == 0 ? 60000 : 100)));
  auto walk = [](int32_t tick, int32_t& pos) {
    pos = 0;
    EvPntr e = Song.TrackEventHeads[1];
    while (e && e->TimeStamp < tick - 65535) e = e->next, ++pos;
    return e;
  };
  auto agree = [&](const char* what) {
    SCOPED_TRACE(what);
    for (int32_t t : {0, 1, 65535, 65536, 70000, 149999, 80000, 150100, 30000, 200000}) {
      int32_t want = -1, got = -1;
      EXPECT_EQ(roll.FirstEventReaching(t, &got), walk(t, want)) << t;
      EXPECT_EQ(got, want) << t;
    }
  };
  agree("built");
  roll.InsertEvt(1, Ev(0x90, 60, 1, 100000, 10));
  agree("insert");
  for (int i = 0; i < 70; ++i) roll.DeleteAnEvt(1, 10);
  agree("delete");
  SetBitinLong(Song.TrackEventHeads[1]->next->ScoreBits, kPianoRollSelectBit, true);
  roll.DeleteKeyPressed(false);
  roll.InsertEvt(1, Ev(0x90, 61, 1, 75000, 10));  // the same count again
  agree("delete and insert");
  roll.SelectOnly(nullptr);
  SetBitinLong(Song.TrackEventHeads[1]->ScoreBits, kPianoRollSelectBit, true);
  ASSERT_TRUE(roll.MoveSelected(120000));  // contents re-sorted, nodes kept
  agree("move");
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());  // the saved list comes back whole
  agree("undo");
  ResetEventLists();
  int32_t pos = -1;
  EXPECT_EQ(roll.FirstEventReaching(0, &pos), nullptr);
  EXPECT_EQ(pos, 0);
  DestroyUndoHistory();
}

// The line tool over controllers: the shown events of the span give way to
// new selected ones, thinned to one a value step and at least 10 ticks apart.
TEST_F(PianoRollCore, ControllerLinesAreThinnedAsTheirSlopeAsks) {
  CreateUndoHistory();
  Song.TrackVars->TrackType[1] = 1;
  roll.DispType = 1;
  roll.CtrlType = 10;  // pan: no volume nodes
  struct Case {
    const char* what;
    double t0, t1;
    int vs, ve;
    size_t count;
    std::vector<std::pair<int32_t, int>> some;  // (tick, value) that must be there
  } cases[] = {
      {"0 to 127 over 1,270 ticks", 0, 1270, 0, 127, 128, {{0, 0}, {10, 1}, {1260, 126}, {1270, 127}}},
      {"0 to 127 over 127 ticks", 0, 127, 0, 127, 14, {{0, 0}, {10, 10}, {120, 120}, {127, 127}}},
      {"over 5 ticks", 100, 105, 20, 90, 2, {{100, 20}, {105, 90}}},
      {"a click adds one event", 300, 300, 64, 64, 1, {{300, 64}}},
      {"flat", 0, 100, 50, 50, 1, {{0, 50}}},
      {"falling, drawn right to left", 200, 0, 0, 20, 21, {{0, 20}, {100, 10}, {200, 0}}},
      {"steps of 1.5 rounded", 0, 20, 0, 3, 3, {{0, 0}, {10, 2}, {20, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEventLists();
    // A pan event in the span is replaced (a click deletes nothing: none there).
    if (c.t0 != c.t1) roll.InsertEvt(1, Ev(0xB0, 10, 99, static_cast<int32_t>(std::min(c.t0, c.t1))));
    roll.InsertEvt(1, Ev(0xB0, 11, 99, static_cast<int32_t>(std::min(c.t0, c.t1))));  // another controller: stays
    ASSERT_TRUE(roll.LineTool(c.t0, c.t1, c.vs, c.ve));
    std::vector<std::pair<int32_t, int>> got;
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next)
      if (e->EventType == 0xB0 && e->ByteB == 10) {
        got.emplace_back(e->TimeStamp, e->ByteC);
        EXPECT_TRUE(TPianoRollCore::IsSelected(*e));
      }
    EXPECT_EQ(got.size(), c.count);
    for (const auto& want : c.some) EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want.first;
    for (size_t i = 1; i < got.size(); ++i) EXPECT_NE(got[i].second, got[i - 1].second) << i;
    EXPECT_EQ(Song.TrackVars->EventCount[1], static_cast<int32_t>(c.count) + 1);
  }
  DestroyUndoHistory();
}

// A volume line on a MIDI track leaves volume nodes; every display reads and
// writes its own kind of event; a click on the bend lane's centre is 0.
TEST_F(PianoRollCore, VolumeLinesBecomeNodesAndEachDisplayKeepsToItsEvents) {
  CreateUndoHistory();
  Song.TrackVars->TrackType[1] = 1;
  roll.DispType = 1;
  roll.CtrlType = 7;
  ASSERT_TRUE(roll.LineTool(0, 480, 0, 100));
  int nodes = 0;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next) nodes += e->EventType == 0xB0 && e->ByteB == 87;
  EXPECT_GE(nodes, 2);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(Song.TrackVars->EventCount[1], 0);

  roll.CtrlBot = 100;
  roll.CtrlCenter = 50;
  struct Case {
    int disp;
    EvRec ev;
    int value;
  } cases[] = {
      {0, Ev(0x90, 60, 77, 0, 10), 77}, {1, Ev(0xB0, 7, 33, 0), 33},  {2, Ev(0xC0, 12, 0, 0), 12},
      {3, Ev(0xD0, 90, 0, 0), 90},      {4, Ev(0xE0, 0, 64, 0), 0},  {4, Ev(0xE0, 127, 127, 0), 8191},
  };
  for (const Case& c : cases) {
    roll.DispType = c.disp;
    double f;
    EXPECT_EQ(roll.IsAppropriateCtrl(c.ev, f), c.value) << c.disp;
    EXPECT_EQ(roll.IsAppropriateCtrl(Ev(0xA0, 1, 1, 0), f), -1);
    EvRec w = c.ev;
    roll.ChangeCtrl(w, c.disp == 4 ? -8192 : 0);
    EXPECT_EQ(roll.IsAppropriateCtrl(w, f), c.disp == 0 ? 1 : c.disp == 4 ? -8192 : 0) << c.disp;  // velocity never 0
  }
  roll.DispType = 4;
  double f;
  EXPECT_EQ(roll.CtrlPBVertToVal(52, f), 0);
  EXPECT_EQ(f, 0.5);
  EXPECT_EQ(roll.CtrlPBVertToVal(0, f), 8191);
  EXPECT_EQ(roll.CtrlPBVertToVal(100, f), -8192);
  DestroyUndoHistory();
}

// The pencil keeps one y per lane column, however wide the lane; drawing
// past either edge writes nothing outside it.
TEST_F(PianoRollCore, PencilOnALaneWiderThanTwoThousandColumns) {
  CreateUndoHistory();
  Song.TrackVars->TrackType[1] = 1;
  roll.HorzTickPixelsPerScreen = roll.CtrlRight = 3000;
  roll.CtrlBot = 127;
  roll.TicksPerPixel = 1;
  roll.SetUpNoteDispVars();
  roll.DispType = 1;
  roll.CtrlType = 1;
  roll.StartPencil(2500, 127);
  roll.PencilTo(2500, 127, 3100, 0);  // past the right edge
  roll.PencilTo(3100, 0, -50, 0);     // and back past the left one
  ASSERT_EQ(roll.PencilYAry.size(), 3001u);
  ASSERT_TRUE(roll.PencilRelease());
  // Every 10 ticks from 0 to 3000 where the value changes: flat at 127 (y 0)
  // from 0, so one event at 0 for the flat stretch.
  std::vector<std::pair<int32_t, int>> got;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next) got.emplace_back(e->TimeStamp, e->ByteC);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), (std::pair<int32_t, int>{0, 127}));
  for (const auto& g : got) EXPECT_LE(g.first, 3000);
  DestroyUndoHistory();
}

// A refused undo level abandons the edit: the song stays as it was.
TEST_F(PianoRollCore, ARefusedUndoLevelChangesNothing) {
  CreateUndoHistory();
  const TErrorBoxHook previous = SetErrorBoxHook([](const std::string&, const std::string&) {});
  roll.InsertEvt(1, Ev(0x90, 60, 100, 0, 100));
  roll.InsertEvt(1, Ev(0x90, 64, 100, 100, 100));
  SetBitinLong(Song.TrackEventHeads[1]->ScoreBits, kPianoRollSelectBit, true);
  Song.SongModified = false;
  const std::vector<int32_t> before = Stamps();
  SetEventPoolFailAfter(0);
  EXPECT_FALSE(roll.TransposeSelected(2));
  EXPECT_FALSE(roll.ChangeSelectedDurations(50));
  EXPECT_FALSE(roll.MoveSelected(50));
  EXPECT_FALSE(roll.DeleteKeyPressed(true));
  EXPECT_FALSE(roll.InsertNote(240, 70));
  SetEventPoolFailAfter(-1);
  EXPECT_EQ(Stamps(), before);
  EXPECT_EQ(Song.TrackEventHeads[1]->ByteB, 60);
  EXPECT_EQ(Song.TrackEventHeads[1]->Dur, 100);
  EXPECT_FALSE(Song.SongModified);
  // With room again the edit goes through and Undo gives it back.
  EXPECT_TRUE(roll.TransposeSelected(2));
  EXPECT_EQ(Song.TrackEventHeads[1]->ByteB, 62);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(Song.TrackEventHeads[1]->ByteB, 60);
  SetErrorBoxHook(previous);
  DestroyUndoHistory();
}

// A data edit redraws the chord sheet, the bars window and the track overview
// before the main window fans the change out to the editing windows.
TEST_F(PianoRollCore, AnEditTellsTheSongWindowsThenTheMainWindow) {
  CreateUndoHistory();
  static std::vector<std::pair<char, uint32_t>> got;
  got.clear();
  auto target = [](char who) {
    return RegisterMessageTarget([who](uint32_t msg, WPARAM wParam, LPARAM) -> LRESULT {
      got.emplace_back(who, msg == WM_USER + 10 ? 1000 + static_cast<uint32_t>(wParam) : msg);
      return 0;
    });
  };
  static HWND chords = NullWindow;
  chords = target('c');
  const HWND oldBars = BarsWindowHandle, oldTracks = TracksWindowHandle, oldMain = MainWindowHandle;
  BarsWindowHandle = target('b');
  TracksWindowHandle = target('t');
  MainWindowHandle = target('m');
  MidiViewHooks.ChordSheetHandle = [] { return chords; };
  ASSERT_TRUE(roll.InsertNote(0, 60));
  EXPECT_EQ(got, (std::vector<std::pair<char, uint32_t>>{
                     {'c', WM_USER + 1}, {'b', WM_USER + 1}, {'t', WM_USER + 1}, {'m', 1001}}));
  // A closed chord sheet is skipped; the others are still told.
  got.clear();
  UnregisterMessageTarget(chords);
  ASSERT_TRUE(roll.TransposeSelected(1));
  EXPECT_EQ(got, (std::vector<std::pair<char, uint32_t>>{{'b', WM_USER + 1}, {'t', WM_USER + 1}, {'m', 1001}}));
  for (HWND w : {BarsWindowHandle, TracksWindowHandle, MainWindowHandle}) UnregisterMessageTarget(w);
  BarsWindowHandle = oldBars;
  TracksWindowHandle = oldTracks;
  MainWindowHandle = oldMain;
  MidiViewHooks.ChordSheetHandle = nullptr;
  DestroyUndoHistory();
}

// The track's events as (tick, status, data 1, data 2, selected).
std::vector<std::tuple<int32_t, int, int, int, bool>> Track1() {
  std::vector<std::tuple<int32_t, int, int, int, bool>> out;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    out.emplace_back(e->TimeStamp, e->EventType, e->ByteB, e->ByteC, TPianoRollCore::IsSelected(*e));
  return out;
}

class PianoRollClipboard : public PianoRollCore {
 protected:
  void SetUp() override {
    PianoRollCore::SetUp();
    CreateUndoHistory();
    EmptyWholeSongClipboard();
    Song.TrackVars->TrackType[1] = 1;
    Song.TrackVars->Channel[1] = 3;
  }
  void TearDown() override {
    EmptyWholeSongClipboard();
    DestroyUndoHistory();
  }
  void Select(std::initializer_list<int32_t> ticks) {
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next)
      SetBitinLong(e->ScoreBits, kPianoRollSelectBit, std::find(ticks.begin(), ticks.end(), e->TimeStamp) != ticks.end());
  }
};

TEST_F(PianoRollClipboard, CopyThenPasteMergeAtThePlayPosition) {
  for (int32_t t : {0, 960, 1200, 1440}) roll.InsertEvt(1, Ev(0x90, static_cast<uint8_t>(60 + t / 240), 100, t, 100));
  Select({960, 1200, 1440});
  ASSERT_TRUE(roll.CopySelectedItems());
  EXPECT_EQ(ClipboardEventCount, 3);
  Song.TimeVars->CurrentTick = 0;
  const int head = UndoVars.UndoHistory->Head;
  ASSERT_TRUE(roll.PasteMerge());
  EXPECT_EQ(UndoVars.UndoHistory->Head, head + 1);
  // The copies at 0, 240 and 480, selected; the note that was there is not.
  using E = std::tuple<int32_t, int, int, int, bool>;
  EXPECT_EQ(Track1(), (std::vector<E>{{0, 0x90, 60, 100, false}, {0, 0x90, 64, 100, true}, {240, 0x90, 65, 100, true},
                                      {480, 0x90, 66, 100, true}, {960, 0x90, 64, 100, false},
                                      {1200, 0x90, 65, 100, false}, {1440, 0x90, 66, 100, false}}));
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(Song.TrackVars->EventCount[1], 4);
  // The clipboard keeps no selection marks: a later paste elsewhere brings none.
  for (EvPntr e = SongClipboard.First[1]; e; e = e == SongClipboard.Last[1] ? nullptr : e->next)
    EXPECT_FALSE(TPianoRollCore::IsSelected(*e));
}

TEST_F(PianoRollClipboard, PasteReplaceRemovesOnlyTheClipboardsChannelsAndKinds) {
  // Clipboard: controller 7 on channel 1 over 200 ticks.
  roll.InsertEvt(1, Ev(0xB0, 7, 10, 0));
  roll.InsertEvt(1, Ev(0xB0, 7, 20, 200));
  Select({0, 200});
  ASSERT_TRUE(roll.CopySelectedItems());
  roll.DeleteKeyPressed(false);
  // In the span at 1000..1200: notes, a controller 7 on channel 2, a controller 10 and
  // controller 7 on channel 1; a controller 7 on channel 1 after the span stays.
  roll.InsertEvt(1, Ev(0x90, 60, 100, 1000, 50));
  roll.InsertEvt(1, Ev(0xB1, 7, 99, 1050));
  roll.InsertEvt(1, Ev(0xB0, 10, 64, 1100));
  roll.InsertEvt(1, Ev(0xB0, 7, 88, 1150));
  roll.InsertEvt(1, Ev(0xB0, 7, 77, 1300));
  Song.TimeVars->CurrentTick = 1000;
  ASSERT_TRUE(roll.PasteReplace());
  using E = std::tuple<int32_t, int, int, int, bool>;
  EXPECT_EQ(Track1(), (std::vector<E>{{1000, 0x90, 60, 100, false}, {1000, 0xB0, 7, 10, true}, {1050, 0xB1, 7, 99, false},
                                      {1100, 0xB0, 10, 64, false}, {1200, 0xB0, 7, 20, true},
                                      {1300, 0xB0, 7, 77, false}}));
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(Song.TrackVars->EventCount[1], 5);
}

TEST_F(PianoRollClipboard, OneViewedChannelReceivesThePasteAndTheReChannel) {
  roll.InsertEvt(1, Ev(0x92, 60, 100, 0, 100));
  roll.InsertEvt(1, Ev(0xB7, 1, 5, 10));
  Select({0, 10});
  ASSERT_TRUE(roll.CopySelectedItems());
  roll.EventViewChannel = roll.EventInsertChannel = 4;  // channel 5
  Song.TimeVars->CurrentTick = 480;
  ASSERT_TRUE(roll.PasteMerge());
  using E = std::tuple<int32_t, int, int, int, bool>;
  EXPECT_EQ(Track1(), (std::vector<E>{{0, 0x92, 60, 100, false}, {10, 0xB7, 1, 5, false}, {480, 0x94, 60, 100, true},
                                      {490, 0xB4, 1, 5, true}}));
  // Selected events to channel 12; then every event to the track's channel 3.
  ASSERT_TRUE(roll.RechannelEvents(11));
  EXPECT_EQ(std::get<1>(Track1()[2]), 0x9B);
  EXPECT_EQ(std::get<1>(Track1()[0]), 0x92);
  ASSERT_TRUE(roll.RechannelEvents(-1));
  for (const auto& e : Track1()) EXPECT_EQ(std::get<1>(e) & 15, 2);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(std::get<1>(Track1()[2]), 0x94);
}

TEST_F(PianoRollClipboard, CopyAndCutAreRefusedWhilePlayingOrFromAnEmptyTrack) {
  EXPECT_FALSE(roll.CopySelectedItems());  // empty track
  EXPECT_FALSE(roll.PasteMerge());          // empty clipboard: no level either
  EXPECT_FALSE(roll.PasteReplace());
  EXPECT_EQ(UndoVars.UndoHistory->Head, 0);
  roll.InsertEvt(1, Ev(0x90, 60, 100, 0, 100));
  roll.InsertEvt(1, Ev(0x90, 62, 100, 120, 100));
  Select({120});
  Song.Switches->ClockRunning = true;
  EXPECT_FALSE(roll.CopySelectedItems());
  // Cut deletes nothing that could not reach the clipboard, and opens no level.
  EXPECT_FALSE(roll.CutSelectedItems());
  Song.Switches->ClockRunning = false;
  EXPECT_EQ(ClipboardEventCount, 0);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2);
  EXPECT_EQ(UndoVars.UndoHistory->Head, 0);
  // Stopped, Cut fills the clipboard and deletes under one level.
  Select({0});
  EXPECT_TRUE(roll.CutSelectedItems());
  EXPECT_EQ(ClipboardEventCount, 1);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 1);
  EXPECT_EQ(UndoVars.UndoHistory->Head, 1);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2);
}

TEST_F(PianoRollClipboard, OnlyTheEighthTripletSnapDividesBeatsInThree) {
  for (int i = 0; i < kDurationCount; ++i) {
    roll.SetSnapIndex(i);
    EXPECT_EQ(roll.F4StyleIsStraight, i != 12) << i;
  }
}

}  // namespace
}  // namespace vx
