#include "mainwindow/child_windows.h"

#include "tests/mainwindow/mainwindow_fixture.h"

namespace vx {
namespace {

using test::TRecordingWindow;

class ChildWindows : public test::SongModelTest {};

TEST_F(ChildWindows, FanOutReachesEveryEditingWindowButTheSender) {
  TEditWindowLists lists;
  TRecordingWindow staff1, staff2, events, roll, guitar, markers;
  MainWin.GuitarWindowHandle = guitar.handle;
  MainWin.MarkersWindowHandle = markers.handle;
  ASSERT_TRUE(lists.Add(TEditWindowKind::Staff, staff1.handle));
  ASSERT_TRUE(lists.Add(TEditWindowKind::Staff, staff2.handle));
  ASSERT_TRUE(lists.Add(TEditWindowKind::EventList, events.handle));
  ASSERT_TRUE(lists.Add(TEditWindowKind::PianoRoll, roll.handle));

  // From/Thru changed in a notation window: every other window, not the guitar.
  lists.UpdateEventWindows(2, staff1.handle);
  EXPECT_EQ(staff1.Count(WM_USER + 2), 0);
  EXPECT_EQ(staff2.Count(WM_USER + 2), 1);
  EXPECT_EQ(events.Count(WM_USER + 2), 1);
  EXPECT_EQ(roll.Count(WM_USER + 2), 1);
  EXPECT_EQ(guitar.Count(WM_USER + 6), 0);
  EXPECT_EQ(markers.Count(WM_USER + 1), 1);

  // Data changed, sent by nobody: every window, and the guitar window.
  lists.UpdateEventWindows(1, NullWindow);
  EXPECT_EQ(staff1.Count(WM_USER + 1), 1);
  EXPECT_EQ(guitar.Count(WM_USER + 6), 1);
  // Sent by the guitar window itself: it is not told.
  lists.UpdateEventWindows(1, guitar.handle);
  EXPECT_EQ(guitar.Count(WM_USER + 6), 1);
}

TEST_F(ChildWindows, WithNoEditingWindowsOnlyMarkersAndGuitarHear) {
  TEditWindowLists lists;
  TRecordingWindow guitar;
  MainWin.GuitarWindowHandle = guitar.handle;
  lists.UpdateEventWindows(1, NullWindow);
  lists.UpdateEventWindows(2, NullWindow);
  EXPECT_EQ(guitar.got.size(), 1u);
}

TEST_F(ChildWindows, ClosingNotices) {
  TEditWindowLists lists;
  TRecordingWindow a, b, stranger;
  lists.Add(TEditWindowKind::PianoRoll, a.handle);
  lists.Add(TEditWindowKind::PianoRoll, b.handle);
  lists.WindowClosed(TEditWindowKind::PianoRoll, stranger.handle);  // not in the list: nothing
  EXPECT_EQ(lists.List(TEditWindowKind::PianoRoll).Windows.size(), 2u);
  lists.WindowClosed(TEditWindowKind::PianoRoll, a.handle);
  EXPECT_TRUE(lists.List(TEditWindowKind::PianoRoll).Present);
  lists.WindowClosed(TEditWindowKind::PianoRoll, b.handle);
  EXPECT_FALSE(lists.List(TEditWindowKind::PianoRoll).Present);  // the last piano roll clears it

  lists.Add(TEditWindowKind::EventList, a.handle);
  lists.WindowClosed(TEditWindowKind::EventList, a.handle);
  EXPECT_TRUE(lists.List(TEditWindowKind::EventList).Present);  // other kinds keep the flag
  lists.UpdateEventWindows(1, NullWindow);
  EXPECT_TRUE(a.got.empty());
}

TEST_F(ChildWindows, AtMostTenOfAKindAndMessagesToAKind) {
  TEditWindowLists lists;
  std::vector<std::unique_ptr<TRecordingWindow>> windows;
  for (int i = 0; i < kMaxEditWindowsOfKind; ++i) {
    windows.push_back(std::make_unique<TRecordingWindow>());
    EXPECT_TRUE(lists.Add(TEditWindowKind::EventList, windows.back()->handle));
  }
  TRecordingWindow eleventh;
  EXPECT_FALSE(lists.Add(TEditWindowKind::EventList, eleventh.handle));
  lists.SendToKind(TEditWindowKind::EventList, 3, 0x12345, 7);
  for (const auto& w : windows) {
    ASSERT_EQ(w->got.size(), 1u);
    EXPECT_EQ(w->got[0].msg, WM_USER + 3);
    EXPECT_EQ(w->got[0].w, 0x2345u);  // the low 16 bits
    EXPECT_EQ(w->got[0].l, 7);
  }
  TRecordingWindow audio;
  lists.Add(TEditWindowKind::AudioEdit, audio.handle);
  lists.SendToKind(TEditWindowKind::AudioEdit, 3, 0x12345, 0);
  EXPECT_EQ(audio.got[0].w, 0x12345u);  // audio edit windows get it whole
}

TEST_F(ChildWindows, ChangeCurrentTrackTellsTheFollowers) {
  TRecordingWindow bars, tracks, sheet, mixer, main;
  BarsWindowHandle = bars.handle;
  TracksWindowHandle = tracks.handle;
  TrackSheetHandle = sheet.handle;
  MixerHandle = mixer.handle;
  MainWindowHandle = main.handle;
  Song.TrackVars->CurrentTrack = 1;
  Song.TrackVars->Selected[1] = true;
  for (int bad : {0, 49, 1}) ChangeCurrentTrack(bad);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 1);
  EXPECT_TRUE(bars.got.empty());

  ChangeCurrentTrack(5);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 5);
  EXPECT_FALSE(Song.TrackVars->Selected[1]);
  EXPECT_EQ(ChildWindowsVars.LastCurrentTrack, 5);
  EXPECT_EQ(bars.Count(WM_USER + 8), 1);
  EXPECT_EQ(tracks.Count(WM_USER + 8), 1);
  EXPECT_EQ(sheet.Count(WM_USER + 8), 1);
  EXPECT_EQ(mixer.Count(WM_USER + 6), 1);
  EXPECT_EQ(main.Count(WM_USER + 7), 0);  // posted, not sent
  DispatchPostedMessages();
  EXPECT_EQ(main.Count(WM_USER + 7), 1);
}

// Tracks 2 and 4 selected, 2 made current: then 3 made current. The main
// window's change leaves 2 unselected; a window that keeps selections gives
// 2 back the flag it had when it became current. Track 4 is left alone.
TEST_F(ChildWindows, TheTrackLeftIsDeselectedOrGetsBackItsSelection) {
  struct TCase {
    void (*Change)(int32_t);
    bool SecondSelected;
  } cases[] = {{&ChangeCurrentTrack, false}, {&ChangeCurrentTrackKeepingSelection, true}};
  for (const TCase& c : cases) {
    Song.TrackVars->CurrentTrack = 1;
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t == 2 || t == 4;
    c.Change(2);
    ASSERT_TRUE(Song.TrackVars->Selected[2]);
    c.Change(3);
    EXPECT_EQ(Song.TrackVars->CurrentTrack, 3);
    EXPECT_EQ(Song.TrackVars->Selected[2], c.SecondSelected);
    EXPECT_TRUE(Song.TrackVars->Selected[4]);
    EXPECT_EQ(ChildWindowsVars.LastCurrentTrack, 3);
  }
}

}  // namespace
}  // namespace vx
