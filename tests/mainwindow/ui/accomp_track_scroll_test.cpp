// Ctrl+F9 through the program's own start-up, offscreen: with generated MIDI
// parts on tracks 1-5 and a generated audio part on track 12, the key moves
// the Tracks window, the bars window and the mixer to the user's tracks
// (13) and back to track 1; erasing the audio part moves the boundary to
// track 6, which the next Ctrl+F9 shows.
#include <QAction>

#include "accompaniment/accomp_tracks.h"
#include "editing/track_operations.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mixer/ui/new_mixer_form.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "views/midi/ui/bar_window.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx::test {
namespace {

using AccompTrackScroll = ProgramTest;

TEST_F(AccompTrackScroll, CtrlF9MovesTracksBarsAndMixerAndFollowsAnErasedAudioPart) {
  ASSERT_TRUE(StartUp());
  for (TStandingWindow which : {TStandingWindow::Tracks, TStandingWindow::Bars, TStandingWindow::Mixer}) {
    QAction* launch = form->WindowLaunchers[static_cast<int>(which)];
    ASSERT_NE(launch, nullptr);
    launch->trigger();
    Pump();
  }
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  TBarWindow* bars = TBarWindow::Instance;
  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_TRUE(tracks && bars && mixer);
  bars->resize(600, 300);
  Pump();

  const int32_t ppq = Song.TempoVars->PPQ;
  for (int t = 1; t <= 5; ++t) {
    GiveTrackAccompPart(t, t);
    InsertEvent(t, 0x90, 40 + t, 100, 0, uint16_t(ppq), false);
  }
  Song.TrackVars->TrackType[12] = 2;
  SetTrackName(12, "HN " + AccompVivopartName(4));
  SetTrackAccompPart(12, 4);
  SetLastAccompAudioTrackSetting(12);
  UpdateSongEnd();
  ASSERT_EQ(LastAccompTrack(), 12);

  QAction* ctrlF9 = form->findChild<QAction*>("MenuCtrlF6");
  ASSERT_NE(ctrlF9, nullptr);
  const auto press = [&] {
    ctrlF9->trigger();
    Pump();
  };
  const int row = bars->RowHeight;
  ASSERT_GT(row, 0);
  press();
  EXPECT_EQ(tracks->TopTrack, 13) << "the user's tracks";
  EXPECT_EQ(bars->VPos, 12 * row) << "the bars window down by 12 rows";
  EXPECT_EQ(mixer->LeftTrack, 13);
  press();
  EXPECT_EQ(tracks->TopTrack, 1) << "back to the generated tracks";
  EXPECT_EQ(bars->VPos, 0);
  EXPECT_EQ(mixer->LeftTrack, 1);

  // The audio part goes: the last generated track is 5 again.
  EraseTrack(12, false);
  EXPECT_EQ(LastAccompAudioTrackSetting(), 0);
  press();
  EXPECT_EQ(tracks->TopTrack, 6);
  EXPECT_EQ(bars->VPos, 5 * row);
  EXPECT_EQ(mixer->LeftTrack, 6);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test
