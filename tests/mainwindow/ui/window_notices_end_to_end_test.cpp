// The windows that watch the song hear its change notices themselves: each
// subscribes when it opens and unsubscribes when it closes. The program's own
// start-up offscreen, a real MIDI file (openttd-openmsx's tttheme2) opened
// from the File menu, the piano roll, notation, lead sheet, big clock,
// conductor and video windows opened from their menus beside the chord sheet
// the start-up makes; the song played and stopped, then another song opened
// and played. Every open window must follow, and a closed one must hear
// nothing more (with the sanitizers, a notice reaching a deleted window fails).
#include <QAction>
#include <QApplication>
#include <algorithm>
#include <array>
#include <iterator>
#include <filesystem>

#include "chords/ui/chords_view.h"
#include "mainwindow/ui/main_form.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "notation/windows/ui/staff_window.h"
#include "song/shared_globals.h"
#include "song/song_notice.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "views/midi/ui/piano_roll.h"
#include "views/performance/ui/big_clock_window.h"
#include "views/performance/ui/live_window.h"
#include "views/performance/ui/media_form.h"

namespace vx {
namespace window_notices {

const char kFirstSong[] = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
const char kSecondSong[] = "/usr/share/games/openttd/baseset/openmsx/5432gone_redfarn.mid";

// The first track holding notes.
int FirstNoteTrack() {
  for (int t = 1; t <= kSongTrackCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90) return t;
  return 0;
}

// A lit note in a window's table of a track's sounding notes, one per pitch.
bool AnyHeld(const EvPntr (&pitches)[128]) {
  return std::any_of(std::begin(pitches), std::end(pitches), [](EvPntr e) { return e != nullptr; });
}
bool AnyHeld(const std::array<EvPntr, 128>& pitches) {
  return std::any_of(pitches.begin(), pitches.end(), [](EvPntr e) { return e != nullptr; });
}

class WindowNoticesEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    delete TBigClockWindow::Instance;
    delete TMediaForm2::Instance;
    ProgramTest::TearDown();
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Trigger(const char* name) { Trigger(form->findChild<QAction*>(QString::fromLatin1(name))); }
  // Opens a window from its menu: it adds exactly one listener of its own.
  template <typename Item>
  void Open(Item item) {
    const int32_t before = SongListenerCount();
    ASSERT_NO_FATAL_FAILURE(Trigger(item));
    EXPECT_EQ(SongListenerCount(), before + 1) << "a window opened does not follow the song by itself";
  }
  void OpenSong(const char* file) {
    if (Song.SongModified) AnswerBox(QMessageBox::No);
    AnswerFile(file);
    ASSERT_NO_FATAL_FAILURE(Trigger("MenuOpen"));
    for (int i = 0; i < 10; ++i) Pump();
    ASSERT_TRUE(unexpected.empty()) << unexpected.front();
  }
  static bool Playing() { return Song.Switches->ClockRunning.load(); }
};

TEST_F(WindowNoticesEndToEnd, OpenWindowsFollowPlayStopAndANewSongClosedOnesHearNothing) {
  ASSERT_TRUE(std::filesystem::exists(kFirstSong) && std::filesystem::exists(kSecondSong))
      << "openttd-openmsx is installed by scripts/setup";
  ASSERT_TRUE(StartUp());
  ASSERT_NO_FATAL_FAILURE(OpenSong(kFirstSong));
  const int track = FirstNoteTrack();
  ASSERT_GT(track, 0);
  ChangeCurrentTrack(track);
  Pump();
  TChordsView* chords = TChordsView::Instance;
  ASSERT_NE(chords, nullptr) << "start-up makes the chord sheet";

  const int32_t atStart = SongListenerCount();
  ASSERT_NO_FATAL_FAILURE(Open(form->MenuPianoRollWindow));
  ASSERT_NO_FATAL_FAILURE(Open(form->MenuStaffView));
  ASSERT_NO_FATAL_FAILURE(Open("MenuLeadSheetWindow"));
  ASSERT_NO_FATAL_FAILURE(Open("MenuShowBigClock"));
  ASSERT_NO_FATAL_FAILURE(Open("ConductorWindow"));
  ASSERT_NO_FATAL_FAILURE(Open("ShowVideoWindow1"));
  // "Video Player Window" brings the same window forward.
  TMediaForm2* video = TMediaForm2::Instance;
  const int32_t listening = SongListenerCount();
  ASSERT_NO_FATAL_FAILURE(Trigger("VideoWindow1"));
  EXPECT_EQ(TMediaForm2::Instance, video);
  EXPECT_EQ(SongListenerCount(), listening);
  auto* roll = form->findChild<TPianoRoll*>();
  auto* staff = form->findChild<TStaffWindow*>();
  auto* sheet = form->findChild<TLeadSheetWindow*>();
  TBigClockWindow* clock = TBigClockWindow::Instance;
  ASSERT_TRUE(roll && staff && sheet && clock && TLiveWindow::Instance && TMediaForm2::Instance);
  ASSERT_EQ(roll->TrackNumber, track);
  ASSERT_EQ(staff->TrackNumber, track);

  // Played notes light in the piano roll, the notation and the lead sheet.
  Trigger("MenuPlay");
  ASSERT_TRUE(WaitFor([] { return Playing(); }, 5000));
  EXPECT_TRUE(WaitFor([&] { return !roll->LitNotes().empty(); })) << "the piano roll lit no played note";
  EXPECT_TRUE(WaitFor([&] { return AnyHeld(staff->SustainedNoteArray[track]); })) << "the notation lit no note";
  EXPECT_TRUE(WaitFor([&] { return AnyHeld(sheet->SustainedNoteArray[static_cast<size_t>(track)]); })) << "the lead sheet lit no note";

  // The stop: the clock and the chord sheet show where the song stands.
  ASSERT_TRUE(WaitFor([] { return Song.TimeVars->CurrentTick.load() > Song.TempoVars->PPQ; }));
  chords->TheNow = -1;
  Trigger("MenuStop");
  ASSERT_TRUE(WaitFor([] { return !Playing(); }, 5000));
  Pump();
  EXPECT_EQ(clock->ShownText(), TBigClockWindow::PositionText());
  EXPECT_EQ(chords->TheNow, std::max(0, Song.TimeVars->CurrentTick.load())) << "the chord sheet missed the stop";

  // Another song (in 5/4): the open windows follow it.
  ASSERT_NO_FATAL_FAILURE(OpenSong(kSecondSong));
  ASSERT_EQ(Song.MeterVars->Numerator, 5);
  const int second = FirstNoteTrack();
  ASSERT_GT(second, 0);
  roll->TrackCombo->setCurrentIndex(second - 1);
  Pump();
  ASSERT_EQ(roll->TrackNumber, second);
  ASSERT_TRUE(roll->LitNotes().empty()) << "the stop unlit the notes";
  Trigger("MenuPlay");
  ASSERT_TRUE(WaitFor([] { return Playing(); }, 5000));
  EXPECT_TRUE(WaitFor([&] { return !roll->LitNotes().empty(); })) << "the piano roll lit nothing of the new song";
  ASSERT_TRUE(WaitFor([] { return Song.TimeVars->CurrentTick.load() > Song.TempoVars->PPQ; }));
  Trigger("MenuStop");
  ASSERT_TRUE(WaitFor([] { return !Playing(); }, 5000));
  Pump();
  EXPECT_EQ(clock->ShownText(), TBigClockWindow::PositionText());

  // Closed, the piano roll, the notation window and the clock unsubscribe;
  // the lead sheet, the conductor and the video window only hide, and keep
  // following the song for when they come back.
  roll->close();
  staff->close();
  clock->close();
  EXPECT_TRUE(WaitFor([&] { return SongListenerCount() == atStart + 3; }, 5000))
      << SongListenerCount() - atStart << " listeners left of the six windows";
  EXPECT_TRUE(WaitFor([] { return TBigClockWindow::Instance == nullptr; }, 5000));
  // Playing again reaches no closed window.
  Trigger("MenuPlay");
  ASSERT_TRUE(WaitFor([] { return Playing(); }, 5000));
  ASSERT_TRUE(WaitFor([] { return Song.TimeVars->CurrentTick.load() > Song.TempoVars->PPQ; }));
  Trigger("MenuStop");
  ASSERT_TRUE(WaitFor([] { return !Playing(); }, 5000));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace window_notices
}  // namespace vx
