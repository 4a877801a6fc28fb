// Ctrl+F9 through the program's own start-up, offscreen: with generated MIDI
// parts on tracks 1-5 and a generated audio part on track 12, the key moves
// the Tracks window, the bars window and the mixer to the user's tracks
// (13) and back to track 1; erasing the audio part moves the boundary to
// track 6, which the next Ctrl+F9 shows.
#include <QAction>

#include "accompaniment/accomp_tracks.h"
#include "audio/base/audio_time.h"
#include "editing/track_operations.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mixer/ui/new_mixer_form.h"
#include "core/message_catalogue.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"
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

// The last generated audio track is kept with the song: File > Open of a
// song saved with it gives it back. With generated
// parts on tracks 1-3 and 5 and track 4 empty, Track > Insert Blank Track
// with track 48 in use does not move track 48 in among the generated
// tracks: it refuses, and no track moves.
TEST_F(AccompTrackScroll, TheLastGeneratedAudioTrackLastsAndKeepsTrack48OutOfTheGeneratedTracks) {
  ASSERT_TRUE(StartUp());
  const int32_t ppq = Song.TempoVars->PPQ;
  for (int t = 1; t <= 3; ++t) {
    GiveTrackAccompPart(t, t);
    InsertEvent(t, 0x90, 40 + t, 100, 0, uint16_t(ppq), false);
  }
  Song.TrackVars->TrackType[5] = 2;
  SetTrackName(5, "HN " + AccompVivopartName(4));
  SetTrackAccompPart(5, 4);
  SetLastAccompAudioTrackSetting(5);
  const std::string seq = MakeTempDir("accomp_last_audio") + "gen.SEQ";
  AnswerFile(seq);
  form->MenuSaveAs->trigger();
  Pump();
  SetLastAccompAudioTrackSetting(0);
  AnswerFile(seq);
  form->MenuOpen->trigger();
  Pump();
  EXPECT_EQ(LastAccompAudioTrackSetting(), 5) << "the saved song lost its generated audio track";
  ASSERT_EQ(LastAccompTrack(), 5);

  for (int t = 6; t <= kSongTrackCount; ++t) InsertEvent(t, 0x90, 60, 100, 0, uint16_t(ppq), false);
  ASSERT_EQ(Song.TrackEventHeads[4], nullptr);
  Song.TrackVars->CurrentTrack = 10;
  AnswerBox(QMessageBox::Ok);  // the question before the insert
  AnswerBox(QMessageBox::Ok);  // the refusal
  QAction* insert = form->findChild<QAction*>("MenuInsertBlankTrack");
  ASSERT_NE(insert, nullptr);
  insert->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(answers.empty());
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(PS(1769)), std::string::npos) << boxes.back();
  EXPECT_EQ(Song.TrackEventHeads[4], nullptr) << "track 48 moved in among the generated tracks";
  EXPECT_NE(Song.TrackEventHeads[48], nullptr);
  EXPECT_EQ(LastAccompAudioTrackSetting(), 5);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// A generated part's empty track that audio is placed on becomes the last
// generated audio track: after Insert Wave File (Ctrl+F3) onto it, Ctrl+F9
// takes the Tracks window to the track after it.
TEST_F(AccompTrackScroll, AudioPlacedOnAGeneratedPartsTrackMovesTheGeneratedBoundary) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  QAction* launch = form->WindowLaunchers[static_cast<int>(TStandingWindow::Tracks)];
  ASSERT_NE(launch, nullptr);
  launch->trigger();
  Pump();
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  SetSongAudioFormat(44100, 16);
  const int32_t ppq = Song.TempoVars->PPQ;
  for (int t = 1; t <= 3; ++t) {
    GiveTrackAccompPart(t, t);
    InsertEvent(t, 0x90, 40 + t, 100, 0, uint16_t(ppq), false);
  }
  SetTrackAccompPart(4, 4);  // the generated audio part's track, still empty
  SetLastAccompAudioTrackSetting(0);
  const std::string wav = MakeTempDir("accomp_audio_part") + "part.wav";
  RunCapture("sox -n -r 44100 -b 16 -c 1 '" + wav + "' synth 0.5 sine 440 vol 0.4");
  Song.TrackVars->CurrentTrack = 4;
  AnswerFile(wav);
  answers.push_back([](QDialog* d) { d->accept(); });  // the time location
  QAction* insert = form->findChild<QAction*>("InsertWaveFile");
  ASSERT_NE(insert, nullptr);
  insert->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(answers.empty());
  ASSERT_NE(Song.TrackEventHeads[4], nullptr) << "the wave went elsewhere";
  EXPECT_EQ(LastAccompAudioTrackSetting(), 4);
  QAction* ctrlF9 = form->findChild<QAction*>("MenuCtrlF6");
  ASSERT_NE(ctrlF9, nullptr);
  ctrlF9->trigger();
  Pump();
  EXPECT_EQ(tracks->TopTrack, 5) << "the user's tracks begin after the generated audio track";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test
