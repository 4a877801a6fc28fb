// The Mixer as a user meets it: the program's own start-up offscreen, a MIDI
// file opened from the File menu, the Mixer opened from the Window menu, its
// strips and master controls worked with the mouse; what reaches the MIDI
// port is read from the capture device, and the values come back from a
// saved song file.
#include <QTableWidget>
#include <QToolButton>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QThread>
#include <array>
#include <filesystem>
#include <functional>

#include "audioengine/track_gains.h"
#include "core/message_catalogue.h"
#include "core/ui/controls/value_edit_dialog.h"
#include "core/ui_services.h"
#include "editing/undo_history.h"
#include "mixer/addon_launcher.h"
#include "mixer/mixer_buses.h"
#include "mixer/mixer_events.h"
#include "mixer/mixer_output.h"
#include "mixer/ui/new_mixer_form.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "transport/recorded_takes.h"
#include <QLineEdit>
#include "platform/devices/midi.h"
#include "plugins/plugin_host.h"
#include "settings/ini_variables.h"
#include "settings/port_setup.h"
#include "setup/ui/patch_dialogs.h"
#include "tests/mainwindow/smf_bytes.h"
#include "mainwindow/ui/tool_bars.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/plugins/shared_plugin_scan.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/midi/ui/track_sheet.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/node_dialogs.h"
#include "core/ui/controls/slider_frames.h"
#include "views/tracks/ui/track_strip.h"

namespace vx {
namespace {

using Bytes = std::vector<uint8_t>;

void SendMouse(QWidget* w, QEvent::Type type, QPoint at) {
  const QPointF local(at);
  QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Press at one point, move to another, release there.
void Drag(QWidget* w, QPoint from, QPoint to) {
  SendMouse(w, QEvent::MouseButtonPress, from);
  SendMouse(w, QEvent::MouseMove, to);
  SendMouse(w, QEvent::MouseButtonRelease, to);
}

// A right-button press near a control's corner.
void RightPress(QWidget* w) {
  const QPointF at(5, 5);
  QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void ClickCenter(QWidget* w) {
  const QPoint c = w->rect().center();
  SendMouse(w, QEvent::MouseButtonPress, c);
  SendMouse(w, QEvent::MouseButtonRelease, c);
}

class MixerEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = test::MakeTempDir("mixer_e2e");
    midi = dir + "song.mid";
    // The test song with its notes on channel 3.
    auto bytes = test::SmfTestFile();
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
      if ((bytes[i] == 0x90 || bytes[i] == 0x80) && bytes[i + 1] >= 60 && bytes[i + 1] <= 65) bytes[i] |= 0x02;
    test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
    MidiRescanDevices();
    device = FindMidiOutDevice("Capture Out 1");
  }

  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  TNewMixerForm* OpenMixer() {
    auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
    auto* sub = mixer ? qobject_cast<QMdiSubWindow*>(mixer->parentWidget()) : nullptr;
    EXPECT_TRUE(sub && sub->isMinimized()) << "the Mixer starts minimised";
    QAction* launcher = form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)];
    EXPECT_EQ(launcher->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_8));
    Trigger(launcher);
    return dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  }

  // Controller messages the capture device received, once the engine's timer
  // has sent the last one expected (or after five seconds).
  std::vector<Bytes> Controllers(const Bytes& last) {
    std::vector<Bytes> out;
    for (int i = 0; i < 500; ++i) {
      out.clear();
      for (const auto& r : CapturedMidiOut(device))
        if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0xB0) out.push_back(r.Bytes);
      if (!out.empty() && out.back() == last) break;
      Pump();
      QThread::msleep(10);
    }
    return out;
  }

  // Starts the program, opens the test song and lets its start-up messages go.
  void StartWithSong() {
    ASSERT_TRUE(StartUp());
    ASSERT_GE(device, 0);
    AnswerFile(midi);
    Trigger(form->MenuOpen);
    ASSERT_NE(Song.TrackEventHeads[1], nullptr);
    for (int i = 0; i < 30; ++i) {
      Pump();
      QThread::msleep(10);
    }
    ClearCapturedMidiOut(device);
  }

  std::string dir, midi;
  int device = -1;
};

TEST_F(MixerEndToEnd, StripAndMasterMovesReachThePortAndComeBackFromTheSongFile) {
  // The start-up's own messages (controller resets) go out first.
  ASSERT_NO_FATAL_FAILURE(StartWithSong());
  ASSERT_EQ(TrackMidiChannel(1), 3);

  TNewMixerForm* mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  EXPECT_TRUE(mixer->isVisible());
  EXPECT_GE(mixer->VisibleStrips(), 2);
  EXPECT_LE(mixer->VisibleStrips(), 24);
  TMixerStripFrame* strip = mixer->Strips[0];
  ASSERT_EQ(strip->TrackNumber, 1);
  EXPECT_EQ(strip->VolLkbmBmpSlider->Val(), 100);
  EXPECT_EQ(strip->OutPortLabel->text(), "M1");

  // Volume: drag the thumb to the bottom quarter of the slider.
  TLkbmBmpSlider* vol = strip->VolLkbmBmpSlider;
  Drag(vol, QPoint(10, 10), QPoint(10, vol->height() * 3 / 4));
  const int volume = vol->Val();
  EXPECT_LT(volume, 100);
  EXPECT_EQ(Song.MixerTable.Volume[1], volume);
  // Reverb: the pointer straight above the centre is the middle value.
  TLkbmBmpKnob* reverb = strip->FXKnob[0];
  Drag(reverb, QPoint(25, 25), QPoint(14, 0));
  EXPECT_EQ(reverb->Val(), 64);
  EXPECT_EQ(Song.MixerTable.ReverbOrAux1Send[1], 64);
  // Pan: the right end.
  TLkbmBmpSlider* pan = strip->PanLkbmBmpSlider;
  Drag(pan, QPoint(pan->width() / 2, 7), QPoint(pan->width() + 10, 7));
  EXPECT_EQ(pan->Val(), 63);
  EXPECT_EQ(Song.MixerTable.Pan[1], 127);
  // Mute track 1, then solo it: soloing a muted track plays it.
  ASSERT_EQ(Song.TrackVars->PlayState[1], 2);
  ClickCenter(strip->MuteLKBMSpdBut);
  EXPECT_EQ(Song.TrackVars->PlayState[1], 1);
  EXPECT_TRUE(strip->MuteLKBMSpdBut->Down());
  ClickCenter(strip->SoloSpeedButton);
  EXPECT_TRUE(Song.TrackVars->Solo[1]);
  EXPECT_TRUE(strip->SoloSpeedButton->Down());
  EXPECT_EQ(Song.TrackVars->PlayState[1], 2);
  EXPECT_FALSE(strip->MuteLKBMSpdBut->Down());
  // The Tracks window's Solo button shows that a track plays alone, and
  // comes up with the last solo.
  ASSERT_NE(TArrangerWindow::Instance, nullptr);
  EXPECT_TRUE(TArrangerWindow::Instance->NewSoloButton->isChecked());
  ClickCenter(strip->SoloSpeedButton);
  EXPECT_FALSE(Song.TrackVars->Solo[1]);
  EXPECT_FALSE(TArrangerWindow::Instance->NewSoloButton->isChecked());
  ClickCenter(strip->SoloSpeedButton);
  ASSERT_TRUE(Song.TrackVars->Solo[1]);
  // Master volume at the middle.
  TLkbmBmpSlider* master = mixer->AllVolLkbmBmpSlider;
  Drag(master, QPoint(10, 5), QPoint(10, master->height() / 2));
  const int level = master->Val();
  EXPECT_EQ(Song.Switches->MasterVolume.load(), level);

  // A drag sends each value it passes; keep the last of each run of one controller.
  // The master walk ends with track 16's volume at the final level.
  const auto all = Controllers(Bytes{0xBF, 7, static_cast<uint8_t>(std::nearbyint(level / 127.0 * 100))});
  std::vector<Bytes> sent;
  for (const Bytes& m : all) {
    if (!sent.empty() && sent.back()[0] == m[0] && sent.back()[1] == m[1]) sent.back() = m;
    else sent.push_back(m);
  }
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[0], (Bytes{0xB2, 7, static_cast<uint8_t>(volume)}));
  EXPECT_EQ(sent[1], (Bytes{0xB2, 91, 64}));
  EXPECT_EQ(sent[2], (Bytes{0xB2, 10, 127}));
  // The master walk then resends every track's volume scaled by the new
  // level, track 1 on its own channel first; the last one holds the final level.
  EXPECT_EQ(sent[3][0], 0xB2);
  const auto scaled = static_cast<uint8_t>(std::nearbyint(level / 127.0 * volume));
  Bytes lastOnTrack1;
  for (size_t i = 3; i < all.size(); ++i) {
    if (all[i][0] == 0xB2 && all[i][1] == 7) lastOnTrack1 = all[i];
  }
  for (size_t i = 3; i < sent.size(); ++i) EXPECT_EQ(sent[i][1], 7) << i;
  EXPECT_EQ(lastOnTrack1, (Bytes{0xB2, 7, scaled}));

  // Closing only minimises it.
  auto* sub = qobject_cast<QMdiSubWindow*>(mixer->parentWidget());
  ASSERT_NE(sub, nullptr);
  sub->close();
  Pump();
  EXPECT_EQ(form->StandingWindow(TStandingWindow::Mixer), mixer);
  EXPECT_TRUE(sub->isMinimized());

  const std::string seq = dir + "mix.SEQ";
  AnswerFile(seq);
  Trigger(form->MenuSaveAs);
  form.reset();
  ResetMainWindowState();

  ASSERT_TRUE(StartUp());
  AnswerFile(seq);
  Trigger(form->MenuOpen);
  mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  EXPECT_FALSE(qobject_cast<QMdiSubWindow*>(mixer->parentWidget())->isMinimized());
  EXPECT_EQ(mixer->Strips[0]->VolLkbmBmpSlider->Val(), volume);
  EXPECT_EQ(mixer->Strips[0]->FXKnob[0]->Val(), 64);
  EXPECT_EQ(mixer->Strips[0]->PanLkbmBmpSlider->Val(), 63);
  test::SaveScreenshot(form.get(), "mixer_after_reopen");

  // Default puts the table back and sends the whole reset, GS data sets included.
  ClearCapturedMidiOut(device);
  mixer->DefaultButton->click();
  EXPECT_EQ(Song.MixerTable.Volume[1], 100);
  EXPECT_EQ(mixer->Strips[0]->VolLkbmBmpSlider->Val(), 100);
  EXPECT_EQ(mixer->Strips[0]->PanLkbmBmpSlider->Val(), 0);
  // The Tracks window's strip shows the defaults as well.
  ASSERT_NE(TArrangerWindow::Instance, nullptr);
  TTrkInfoCompositeFrame* row = TArrangerWindow::Instance->StripOfTrack(1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->VolumeBMPSliderFrame->Val(), 100);
  // Panic comes first: every channel gets controllers 123 and 64 before the
  // first GS data set of the reset.
  int dataSets = 0, allNotesOff = 0, sustainOff = 0;
  bool panicAfterReset = false;
  for (const auto& r : CapturedMidiOut(device)) {
    if (r.Bytes.size() == 11 && r.Bytes[0] == 0xF0 && r.Bytes[1] == 0x41) ++dataSets;
    const bool controller = r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0xB0 && r.Bytes[2] == 0;
    if (controller && (r.Bytes[1] == 123 || r.Bytes[1] == 64)) {
      if (dataSets > 0) panicAfterReset = true;
      ++(r.Bytes[1] == 123 ? allNotesOff : sustainOff);
    }
  }
  EXPECT_EQ(dataSets, 12);
  EXPECT_GE(allNotesOff, 16);
  EXPECT_GE(sustainOff, 16);
  EXPECT_FALSE(panicAfterReset);
  EXPECT_TRUE(Song.SongModified);

  // Scrolled to the end, the strips show the last tracks.
  mixer->TrackHScrollBar->setValue(mixer->TrackHScrollBar->maximum());
  EXPECT_EQ(mixer->RightTrack, 48);
  EXPECT_EQ(mixer->Strips[0]->TrackNumber, mixer->LeftTrack);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Every track's events as (tick, status, data 1, data 2).
std::vector<std::vector<std::array<int, 4>>> SongEvents() {
  std::vector<std::vector<std::array<int, 4>>> out(kSongTrackCount + 1);
  for (int t = 1; t <= kSongTrackCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      out[t].push_back({e->TimeStamp, e->EventType, e->ByteB, e->ByteC});
  return out;
}

int CountControllers(int track, uint8_t controller) {
  int n = 0;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xB0 && e->ByteB == controller) ++n;
  return n;
}

// While an audio track's volume slider is held and moved, in the Mixer and
// in the Tracks window, the audio mix already plays the track at the
// slider's level, not only after the release.
TEST_F(MixerEndToEnd, AnAudioTracksMixFollowsItsVolumeSliderWhileItIsHeld) {
  ASSERT_NO_FATAL_FAILURE(StartWithSong());
  const int t = 5;
  Song.TrackVars->TrackType[t] = 2;
  TrackGainVars.TrackPlayVolume[t] = 100;
  TNewMixerForm* mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  tracks->show();
  SendMessage(tracks->Handle(), WM_USER + 1, 0, 0);
  SendMessage(mixer->Handle(), WM_USER + 1, 0, 0);
  for (int i = 0; i < 5; ++i) Pump();

  TMixerStripFrame* strip = mixer->StripOfTrack(t);
  ASSERT_NE(strip, nullptr);
  TLkbmBmpSlider* vol = strip->VolLkbmBmpSlider;
  SendMouse(vol, QEvent::MouseButtonPress, QPoint(10, 10));
  SendMouse(vol, QEvent::MouseMove, QPoint(10, vol->height() * 3 / 4));
  const int held = Song.MixerTable.Volume[t];
  EXPECT_LT(held, 100);
  EXPECT_EQ(TrackGainVars.TrackPlayVolume[t], held) << "the Mixer's slider is not heard while held";
  SendMouse(vol, QEvent::MouseButtonRelease, QPoint(10, vol->height() * 3 / 4));

  TTrkInfoCompositeFrame* row = tracks->StripOfTrack(t);
  ASSERT_NE(row, nullptr);
  TBMPSliderFrame* slider = row->VolumeBMPSliderFrame;
  ASSERT_NE(slider, nullptr);
  const QPoint top(slider->width() / 2, 2);
  SendMouse(slider, QEvent::MouseButtonPress, top);  // the thumb jumps to the top
  ASSERT_NE(Song.MixerTable.Volume[t], held);
  EXPECT_EQ(TrackGainVars.TrackPlayVolume[t], Song.MixerTable.Volume[t]) << "the Tracks window's slider is not heard";
  SendMouse(slider, QEvent::MouseButtonRelease, top);
  for (int i = 0; i < 3; ++i) Pump();
}

// A mute and a click on a strip's number in the Mixer reach the windows that
// show them: the track sheet's play-state cell and current row, and the main
// window's current track.
TEST_F(MixerEndToEnd, MuteAndCurrentTrackFromAStripReachTheTrackSheet) {
  ASSERT_NO_FATAL_FAILURE(StartWithSong());
  QAction* sheetLauncher = form->WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)];
  ASSERT_NE(sheetLauncher, nullptr);
  sheetLauncher->trigger();
  Pump();
  auto* sheet = dynamic_cast<TTrackWindow*>(form->StandingWindow(TStandingWindow::TrackSheet));
  ASSERT_NE(sheet, nullptr);
  TNewMixerForm* mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  TMixerStripFrame* first = mixer->StripOfTrack(1);
  TMixerStripFrame* second = mixer->StripOfTrack(2);
  ASSERT_TRUE(first && second);
  const QString playing = sheet->DrawGrid1->item(0, 2)->text();
  ClickCenter(first->MuteLKBMSpdBut);
  ASSERT_EQ(Song.TrackVars->PlayState[1], 1);
  EXPECT_NE(sheet->DrawGrid1->item(0, 2)->text(), playing) << "the track sheet still shows track 1 playing";
  ClickCenter(first->MuteLKBMSpdBut);
  ASSERT_EQ(Song.TrackVars->PlayState[1], 2);
  EXPECT_EQ(sheet->DrawGrid1->item(0, 2)->text(), playing);
  // Two quick clicks (the second arrives as a double click) mute and
  // unmute again, like two slow ones.
  {
    QWidget* mute = first->MuteLKBMSpdBut;
    const QPoint c = mute->rect().center();
    SendMouse(mute, QEvent::MouseButtonPress, c);
    SendMouse(mute, QEvent::MouseButtonRelease, c);
    ASSERT_EQ(Song.TrackVars->PlayState[1], 1);
    SendMouse(mute, QEvent::MouseButtonDblClick, c);
    SendMouse(mute, QEvent::MouseButtonRelease, c);
    EXPECT_EQ(Song.TrackVars->PlayState[1], 2) << "the double click's press did not unmute";
    EXPECT_FALSE(first->MuteLKBMSpdBut->Down());
    EXPECT_EQ(sheet->DrawGrid1->item(0, 2)->text(), playing);
  }
  test::SaveScreenshot(mixer, "mixer_strips_grooves");

  // Track 2 made current from its strip's number.
  ASSERT_NE(Song.TrackVars->CurrentTrack, 2);
  ClickCenter(second->TrackNumberLabel);
  Pump();
  ASSERT_EQ(Song.TrackVars->CurrentTrack, 2);
  EXPECT_EQ(sheet->DrawGrid1->currentRow(), 1) << "the track sheet's current row";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The Mixer's record button takes only mixer moves; "Del." takes them out
// again under one undo level and "Ins." puts a snapshot in without one.
// Maximised, the Mixer gives its room to the faders: the track strips, the
// All column and the output port strips grow to the window's height (no empty
// area below them), the pan slider and the labels stay at the strips' foot, a
// fader drag still maps its whole travel onto 0..127; restored, the strips are
// as designed again.
TEST_F(MixerEndToEnd, MaximisedMixerGrowsItsFadersWithTheWindow) {
  ASSERT_NO_FATAL_FAILURE(StartWithSong());
  TNewMixerForm* mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(mixer->parentWidget());
  ASSERT_NE(sub, nullptr);
  TMixerStripFrame* strip = mixer->Strips[0];
  TLkbmBmpSlider* vol = strip->VolLkbmBmpSlider;
  const int designedFader = vol->height(), designedAll = mixer->AllVolLkbmBmpSlider->height();
  const int designedStrip = strip->height();
  form->resize(1600, 1400);  // a tall screen's main window
  for (int i = 0; i < 5; ++i) Pump();
  sub->showMaximized();
  for (int i = 0; i < 5; ++i) Pump();
  test::SaveScreenshot(sub, "mixer_maximised");
  const int grow = strip->height() - designedStrip;
  ASSERT_GT(grow, 300) << "window " << mixer->height() << " px tall";
  EXPECT_EQ(vol->height(), designedFader + grow);
  EXPECT_EQ(mixer->AllVolLkbmBmpSlider->height(), designedAll + grow);
  EXPECT_EQ(strip->VURTPaintBox->height(), 92 + grow);
  TMasterFrame* port = mixer->MasterStrips[0];
  EXPECT_EQ(port->VolLkbmBmpSlider->height(), 114 + grow) << "the output port's fader";
  EXPECT_LT(port->MasterNumberLabel->geometry().bottom(), port->height());
  EXPECT_LE(port->mapTo(mixer, QPoint(0, port->height() - 1)).y(), mixer->StatusLeft->geometry().top());
  // The foot of the strip, then the scroll bar and the status bar, fill the window.
  for (QWidget* w : {static_cast<QWidget*>(strip->PanLkbmBmpSlider), static_cast<QWidget*>(strip->OutPortLabel),
                     static_cast<QWidget*>(strip->TrackNumberLabel)}) {
    EXPECT_GT(w->geometry().top(), vol->geometry().bottom()) << w->objectName().toStdString();
    EXPECT_LT(w->geometry().bottom(), strip->height()) << w->objectName().toStdString();
  }
  EXPECT_LE(mixer->height() - 1 - mixer->StatusLeft->geometry().bottom(), 3);
  EXPECT_GT(mixer->StatusLeft->geometry().top(), strip->mapTo(mixer, QPoint(0, strip->height() - 1)).y());
  // Dragging to three quarters down the taller fader sets about a quarter of the range.
  Drag(vol, QPoint(10, 10), QPoint(10, vol->height() * 3 / 4));
  EXPECT_NEAR(vol->Val(), 127 / 4, 4);
  EXPECT_EQ(Song.MixerTable.Volume[1], vol->Val());
  sub->showNormal();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(strip->height(), designedStrip);
  EXPECT_EQ(vol->height(), designedFader);
}

TEST_F(MixerEndToEnd, RecordButtonTakesMovesAndDelInsEditTheMixerEvents) {
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  ASSERT_NE(Song.TrackEventHeads[1], nullptr);
  TNewMixerForm* mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  int notesBefore = 0;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) ++notesBefore;
  ASSERT_EQ(CountControllers(1, 7), 0);

  auto waitFor = [](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) {
      Pump();
      QThread::msleep(5);
    }
  };
  ClickCenter(mixer->RecordButton);
  waitFor([] { return Song.Switches->ClockRunning.load() && Song.Switches->Recording.load(); });
  ASSERT_TRUE(Song.Switches->Recording.load());
  EXPECT_TRUE(RecordMixerMovesOnly());
  EXPECT_TRUE(mixer->RecordButton->isChecked()) << "down while the recording runs";
  EXPECT_TRUE(form->MenuRecord->isChecked());
  ASSERT_NE(form->ToolBars->LKBMRecordButton, nullptr);
  EXPECT_FALSE(form->ToolBars->LKBMRecordButton->isChecked()) << "the transport bar's record button is not the Mixer's";

  // Three drags of track 1's volume, with the song moving on between them.
  TLkbmBmpSlider* vol = mixer->Strips[0]->VolLkbmBmpSlider;
  std::vector<int> values;
  for (int y : {vol->height() / 4, vol->height() / 2, vol->height() * 3 / 4}) {
    const int32_t at = Song.TimeVars->CurrentTick.load();
    waitFor([at] { return Song.TimeVars->CurrentTick.load() > at; });
    Drag(vol, QPoint(10, 10), QPoint(10, y));
    values.push_back(vol->Val());
  }
  // Pairs: a tag node naming the track, then the move on its channel.
  std::vector<std::array<int, 4>> moves;
  for (EvRec* e = Takes.RecordedMixerMoves.Head; e; e = e->next) moves.push_back({e->TimeStamp, e->EventType, e->ByteB, e->ByteC});
  ASSERT_GE(moves.size(), 6u);
  ASSERT_EQ(moves.size() % 2, 0u);
  for (size_t i = 0; i < moves.size(); i += 2) {
    EXPECT_EQ(moves[i][1], 0xB0) << i;
    EXPECT_EQ(moves[i][2], 100) << i;
    EXPECT_EQ(moves[i][3], 1) << i;
    EXPECT_EQ(moves[i + 1][1], 0xB2) << i;
    EXPECT_EQ(moves[i + 1][2], 7) << i;
    EXPECT_EQ(moves[i + 1][0], moves[i][0]) << "both nodes of a pair carry one tick";
    if (i > 0) EXPECT_GE(moves[i][0], moves[i - 1][0]) << "ticks never decrease";
  }
  EXPECT_EQ(moves.back()[3], values.back());
  EXPECT_LT(moves.front()[0], moves.back()[0]);

  AnswerBox(QMessageBox::Yes);  // Keep Recorded Mixer Moves?
  Trigger(form->MenuStop);
  waitFor([] { return !Song.Switches->ClockRunning.load(); });
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_FALSE(mixer->RecordButton->isChecked());
  EXPECT_EQ(Takes.RecordedMixerMoves.Head, nullptr);
  // The take merge adds the moves (and the track's starting values at the
  // take's start) to track 1, and no recorded notes.
  EXPECT_GE(CountControllers(1, 7), static_cast<int>(moves.size() / 2)) << "the moves went into track 1";
  int notesAfter = 0;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) ++notesAfter;
  EXPECT_EQ(notesAfter, notesBefore) << "no MIDI take besides the moves";
  bool lastMoveThere = false;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if (e->TimeStamp == moves.back()[0] && e->ByteB == 7 && e->ByteC == moves.back()[3]) lastMoveThere = true;
  EXPECT_TRUE(lastMoveThere);
  EXPECT_TRUE(RecordMixerMovesOnly()) << "until the main window's record button";

  // "Del." on the current track: one undo level; Undo gives the song back.
  Song.TimeVars->CurrentTick = 0;
  ChaseAllTracks(0);
  Song.TrackVars->CurrentTrack = 1;
  const auto before = SongEvents();
  const uint8_t level = GetCurrentUndoLevel();
  AnswerBox(QMessageBox::Yes);
  ClickCenter(mixer->DeleteButton);
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), PS(2683));
  EXPECT_EQ(CountControllers(1, 7), 0);
  EXPECT_EQ(GetCurrentUndoLevel(), level + 1);
  Trigger(form->MenuUndo);
  EXPECT_EQ(SongEvents(), before) << "Undo gives back the song exactly";

  // "Ins.": a snapshot at the current tick, no undo level.
  const uint8_t levelBeforeIns = GetCurrentUndoLevel();
  Song.TimeVars->CurrentTick = 960;
  ChaseAllTracks(960);
  const int volumesBefore = CountControllers(1, 7);
  AnswerBox(QMessageBox::Yes);
  ClickCenter(mixer->SnapshotButton);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(boxes.back(), PS(2684));
  EXPECT_EQ(GetCurrentUndoLevel(), levelBeforeIns);
  EXPECT_EQ(CountControllers(1, 7), volumesBefore + 1);
  EvPntr v = FindControllerEventAtTick(1, 0xB0, 7, 960);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->ByteC, Song.MixerTable.Volume[1]);
  for (uint8_t c : {10, 91, 93}) EXPECT_NE(FindControllerEventAtTick(1, 0xB0, c, 960), nullptr) << int(c);

  // The main window's own record button ends "mixer moves only".
  Trigger(form->MenuRecord);
  EXPECT_FALSE(RecordMixerMovesOnly());
  AnswerBox(QMessageBox::No);  // a take may ask whether to keep it
  Trigger(form->MenuStop);
  waitFor([] { return !Song.Switches->ClockRunning.load(); });
  answers.clear();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The rest of the window as a user meets it: the exact volume typed in the
// slider's dialog (a bad number first), the hint that follows it, an aux
// strip's send, an output port renamed, and the splitter.
TEST_F(MixerEndToEnd, ValueDialogAuxAndOutputStripsThroughTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartWithSong());
  TNewMixerForm* mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  TMixerStripFrame* strip = mixer->Strips[0];

  // Right button on track 1's volume: 200 is refused with a box, 64 taken.
  std::vector<QString> errors;
  QString caption;
  answers.push_back([&](QDialog* d) {
    auto* dlg = dynamic_cast<TLkbmValueEditDlg*>(d);
    if (!dlg) return d->reject();
    caption = dlg->windowTitle();
    dlg->Edit1->setText("200");
    dlg->OKBtn->click();  // the box below answers inside
    if (!dlg->isVisible()) return;
    dlg->Edit1->setText("64");
    dlg->OKBtn->click();
  });
  answers.push_back([&](QDialog* d) {
    errors.push_back(test::BoxText(d));
    Press(d, QMessageBox::Ok);
  });
  RightPress(strip->VolLkbmBmpSlider);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(caption, "Enter Setting");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Number is out of range. The number should be between 0 and 127.");
  EXPECT_EQ(Song.MixerTable.Volume[1], 64);
  EXPECT_EQ(strip->VolLkbmBmpSlider->Val(), 64);
  // The engine scales the volume by the master level (an earlier test may have lowered it).
  const auto scaled = static_cast<uint8_t>(std::nearbyint(Song.Switches->MasterVolume.load() / 127.0 * 64));
  const auto sent = Controllers(Bytes{0xB2, 7, scaled});
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), (Bytes{0xB2, 7, scaled}));
  EXPECT_TRUE(strip->TrackNumberLabel->toolTip().contains("Volume = 64; Pan = 0; ")) << strip->TrackNumberLabel->toolTip().toStdString();

  // An aux strip's send knob turned straight up: the middle value, in the options.
  TAuxFrame* aux = mixer->StripOfAux(1);
  ASSERT_NE(aux, nullptr);
  ASSERT_TRUE(aux->isVisible());
  Drag(aux->AuxSendLkbmBmpKnob, QPoint(25, 25), QPoint(14, 0));
  EXPECT_EQ(AuxSendLevel(1), 64);
  EXPECT_EQ(MainOptions.GetByte(439), 64);

  // An output port's name label renames it through the text dialog.
  TMasterFrame* out = mixer->StripOfMaster(1);
  ASSERT_NE(out, nullptr);
  answers.push_back([](QDialog* d) {
    auto* edit = d->findChild<QLineEdit*>();
    if (!edit) return d->reject();
    edit->setText("Main Out");
    d->accept();
  });
  ClickCenter(out->TrackNameVertLabel);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(OutputPortLabels[1], "Main Out");
  EXPECT_EQ(out->TrackNameVertLabel->text(), "Main Out");
  OutputPortLabels[1].clear();

  // The all-track volume moves the main window's master volume slider too.
  auto* mainVolume = form->findChild<TLkbmBmpSlider*>("MasterVolumeSlider");
  ASSERT_NE(mainVolume, nullptr);
  TLkbmBmpSlider* all = mixer->AllVolLkbmBmpSlider;
  Drag(all, QPoint(10, 5), QPoint(10, all->height() * 3 / 4));
  EXPECT_LT(all->Val(), 127);
  EXPECT_EQ(mainVolume->Val(), all->Val());

  // Shift and a press on track 3's number: tracks 1..3 selected, track 1 stays current.
  mixer->SelectCurrentTrack(1);
  {
    TMixerStripFrame* third = mixer->Strips[2];
    const QPointF at = third->TrackNumberLabel->geometry().center();
    QMouseEvent e(QEvent::MouseButtonPress, at, third->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::ShiftModifier);
    QApplication::sendEvent(third, &e);
  }
  EXPECT_TRUE(Song.TrackVars->Selected[1] && Song.TrackVars->Selected[2] && Song.TrackVars->Selected[3]);
  EXPECT_FALSE(Song.TrackVars->Selected[4]);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 1);
  EXPECT_EQ(mixer->Strips[2]->TrackNumberLabel->palette().color(QPalette::Window), QColor(Qt::yellow));

  // The splitter dragged far right: the bus panels keep 77 pixels.
  SendMouse(mixer->SplitPanel, QEvent::MouseButtonPress, QPoint(3, 10));
  SendMouse(mixer->SplitPanel, QEvent::MouseMove, QPoint(3000, 10));
  SendMouse(mixer->SplitPanel, QEvent::MouseButtonRelease, QPoint(3000, 10));
  EXPECT_EQ(mixer->AuxStripPanel->width(), 77);
  EXPECT_EQ(mixer->RightMaster - mixer->LeftMaster + 1, 2);
  answers.clear();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The main window's master volume moves the mixer's own slider and lets
// playback follow the new level, as the mixer's slider does.
TEST_F(MixerEndToEnd, MainWindowMasterVolumeMovesTheMixersAndPlaybackFollows) {
  ASSERT_TRUE(StartUp());
  TNewMixerForm* mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  for (int i = 0; i < 5; ++i) Pump();
  auto* mainVolume = form->findChild<TLkbmBmpSlider*>("MasterVolumeSlider");
  ASSERT_NE(mainVolume, nullptr);
  ASSERT_GT(mainVolume->width(), mainVolume->height());
  const int restarts = mixer->PlaybackRestarts, before = mainVolume->Val();
  const int y = mainVolume->height() / 2;
  Drag(mainVolume, QPoint(mainVolume->width() - 2, y), QPoint(mainVolume->width() / 2, y));
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_NE(mainVolume->Val(), before);
  EXPECT_EQ(mixer->AllVolLkbmBmpSlider->Val(), mainVolume->Val());
  EXPECT_EQ(Song.Switches->MasterVolume.load(), mainVolume->Val());
  EXPECT_GT(mixer->PlaybackRestarts, restarts);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A click on a strip's patch label asks for the patch; OK sends the program
// change on the track's port and channel, Cancel changes nothing. The port
// label and the strip's bottom open the track menu, an audio strip's FX
// labels the aux bus menu, its volume's right press the volume-and-trim
// dialog. An audio track's mute, solo and level release
// start the program's latency wait (unless playback follows audio changes at
// once); a MIDI track's do not.
int LatencyWaits = 0;
void (*ProgramLatencyWait)() = nullptr;

TEST_F(MixerEndToEnd, PatchLabelTrackAndAuxMenusAndTheLatencyWaitOfAudioChanges) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_NO_FATAL_FAILURE(StartWithSong());
  TNewMixerForm* mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  TMixerStripFrame* strip = mixer->Strips[0];
  Ini.DefaultPatchList = 0;  // no patch names: the number dialog
  Ini.PatchNumberBase = 0;

  struct Case {
    const char* Typed;
    bool Ok;
    int Patch;  // the track's patch afterwards
  } cases[] = {{"33", true, 33}, {"40", false, 33}};
  for (const Case& c : cases) {
    ClearCapturedMidiOut(device);
    QString caption;
    answers.push_back([&](QDialog* d) {
      auto* dlg = dynamic_cast<TNUMERICPATCH*>(d);
      if (!dlg) return d->reject();
      caption = dlg->windowTitle();
      dlg->MemoID217->setText(c.Typed);
      dlg->DisabledCheckBox->setChecked(false);  // the track had no patch
      if (c.Ok) dlg->OKButton->click();
      else dlg->CancelButton->click();
    });
    ClickCenter(strip->PatchLabel);
    for (int i = 0; i < 10; ++i) Pump();
    EXPECT_EQ(caption, "Patch") << c.Typed;
    EXPECT_EQ(Song.TrackVars->Patch[1], c.Patch) << c.Typed;
    EXPECT_EQ(strip->PatchLabel->text(), QString::number(c.Patch)) << c.Typed;
    bool sent = false;
    for (int i = 0; i < 50 && !sent; ++i) {
      for (const auto& r : CapturedMidiOut(device))
        if (r.Bytes == Bytes{0xC2, static_cast<uint8_t>(std::atoi(c.Typed))}) sent = true;
      if (!c.Ok) break;
      Pump();
      QThread::msleep(10);
    }
    EXPECT_EQ(sent, c.Ok) << c.Typed;
  }

  // The program's latency wait, counted on its way through.
  ProgramLatencyWait = MixerBusHooks.StartAudioLatencyWait;
  ASSERT_NE(ProgramLatencyWait, nullptr);
  MixerBusHooks.StartAudioLatencyWait = [] {
    ++LatencyWaits;
    ProgramLatencyWait();
  };
  const uint8_t quick = Ini.QuickVolumeChange;
  Song.TrackVars->TrackType[5] = 2;
  const uint8_t playState = Song.TrackVars->PlayState[5];
  mixer->UpdateAllStrips();
  TMixerStripFrame* audio = mixer->Strips[4];
  ASSERT_EQ(audio->TrackNumber, 5);
  struct Wait {
    uint8_t Quick;
    TMixerStripFrame* Strip;
    int Waits;  // mute and solo each pressed twice, the volume released once
  } waits[] = {{0, audio, 5}, {1, audio, 0}, {0, strip, 0}};
  for (const Wait& w : waits) {
    Ini.QuickVolumeChange = w.Quick;
    Song.TrackVars->PlayState[w.Strip->TrackNumber] = 2;  // playing: mute, then unmute
    LatencyWaits = 0;
    ClickCenter(w.Strip->MuteLKBMSpdBut);
    ClickCenter(w.Strip->MuteLKBMSpdBut);
    ClickCenter(w.Strip->SoloSpeedButton);
    ClickCenter(w.Strip->SoloSpeedButton);
    const QPoint c = w.Strip->VolLkbmBmpSlider->rect().center();
    Drag(w.Strip->VolLkbmBmpSlider, c, c + QPoint(0, 10));
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_EQ(LatencyWaits, w.Waits) << w.Strip->TrackNumber << " quick " << int(w.Quick);
  }
  MixerBusHooks.StartAudioLatencyWait = ProgramLatencyWait;

  // An audio strip shows the bus of each send; its FX 2 label opens the aux
  // bus menu, whose choice the strip shows. A MIDI strip has no FX labels.
  EXPECT_FALSE(strip->FXLabel[0]->isVisible());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(audio->FXLabel[i]->text(), QString::number(i + 1));
  ASSERT_TRUE(audio->FXLabel[1]->isVisible());
  SendMouse(audio, QEvent::MouseButtonPress, audio->FXLabel[1]->geometry().center());
  for (int i = 0; i < 5; ++i) Pump();
  auto* auxMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(auxMenu, nullptr);
  EXPECT_EQ(auxMenu->property("tag").toInt(), 5 + 48);
  ASSERT_EQ(auxMenu->actions().size(), 8);
  QAction* bus6 = auxMenu->actions()[5];
  bus6->trigger();
  auxMenu->close();
  Pump();
  EXPECT_EQ(Song.MixerTable.AuxSendBus[1][4], 6);
  EXPECT_EQ(audio->FXLabel[1]->text(), "6");
  Song.MixerTable.AuxSendBus[1][4] = 2;

  // A right press on the audio strip's volume opens the volume-and-trim
  // dialog; OK moves the slider and sets the track's trim in the host.
  ASSERT_NE(DXPluginHostForm, nullptr);
  QString trimCaption;
  answers.push_back([&](QDialog* d) {
    auto* dlg = dynamic_cast<TVOLEDITDlg*>(d);
    if (!dlg) return d->reject();
    trimCaption = dlg->windowTitle();
    EXPECT_TRUE(dlg->Memo1->isEnabled());
    dlg->MemoID217->setText("90");
    dlg->Memo1->setText("6");
    dlg->accept();
  });
  RightPress(audio->VolLkbmBmpSlider);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(trimCaption, "Set Track Volume (and Boost)");
  EXPECT_EQ(Song.MixerTable.Volume[5], 90);
  EXPECT_EQ(audio->VolLkbmBmpSlider->Val(), 90);
  EXPECT_EQ(DXPluginHostForm->GetTrackTrimDB(5), 6);
  DXPluginHostForm->SetTrackTrimDB(5, 0);

  // A press on the port label, and one on the strip below the pan slider's
  // top, pop up the Tracks window's track menu for the strip's track.
  for (QPoint at : {strip->OutPortLabel->geometry().center(), QPoint(46, 290)}) {
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    SendMouse(strip, QEvent::MouseButtonPress, at);
    SendMouse(strip, QEvent::MouseButtonRelease, at);
    for (int i = 0; i < 5; ++i) Pump();
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr) << at.x() << "," << at.y();
    EXPECT_EQ(menu->property("tag").toInt(), 1);
    menu->close();
    Pump();
  }
  // Above it nothing pops up.
  SendMouse(strip, QEvent::MouseButtonPress, QPoint(46, 200));
  Pump();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  Ini.QuickVolumeChange = quick;
  Song.TrackVars->TrackType[5] = 1;
  Song.TrackVars->PlayState[5] = playState;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The strips' level bars follow the Tracks window's meter feed while the song
// plays and go dark at the stop; the Tracks window's strips follow the
// Mixer's moves, and its own volume dialog edits the trim the plug-in host
// keeps; the window's and strips' texts come from the message catalogue.
TEST_F(MixerEndToEnd, LevelBarsPlaybackTracksWindowStripsAndTheTrim) {
  // A "$GS" add-on in the add-on folder is the one the Mixer's "GS" runs.
  std::filesystem::create_directories(AddOnFolderPath());
  const std::string gs = AddOnFolderPath() + "$GS.so";
  test::WriteFileBytes(gs, "");
  Addons.CurrentAddOnPath.clear();
  ASSERT_NO_FATAL_FAILURE(StartWithSong());
  TNewMixerForm* mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(Addons.CurrentAddOnPath, gs);
  std::filesystem::remove(gs);
  Addons.CurrentAddOnPath.clear();
  EXPECT_EQ(mixer->AllStripLkbmBmpBacker->ShownFrame(), 0);
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(tracks->parentWidget())) sub->showNormal();
  for (int i = 0; i < 5; ++i) Pump();

  // Texts of the catalogue where it holds them, the window's own otherwise.
  TMixerStripFrame* strip = mixer->Strips[0];
  EXPECT_EQ(strip->SoloSpeedButton->toolTip().toStdString(), WrapHint(PS(5370)));
  EXPECT_EQ(mixer->RangeCombo->toolTip(), "Select Track View Range");
  EXPECT_EQ(mixer->TuneStatic->text(), "Tune");
  EXPECT_EQ(mixer->DefaultButton->text(), "Default");
  EXPECT_FALSE(strip->VULTPaintBox->toolTip().isEmpty());
  EXPECT_EQ(strip->TrackNameVertLabel->text().toStdString(), strip->StripTrackName);

  const auto anyLit = [&] {
    for (int t = mixer->LeftTrack; t <= mixer->RightTrack; ++t)
      if (mixer->StripOfTrack(t)->ShownVULevel(false) > 0 || mixer->StripOfTrack(t)->ShownVULevel(true) > 0) return true;
    return false;
  };
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor(anyLit)) << "no strip of the Mixer lit while the song played";
  // Both windows show what the one meter feed drew.
  for (int t = mixer->LeftTrack; t <= mixer->RightTrack; ++t)
    if (TTrkInfoCompositeFrame* ts = tracks->StripOfTrack(t))
      EXPECT_EQ(mixer->StripOfTrack(t)->ShownVULevel(false), ts->ShownVULevel(false)) << t;
  Trigger(form->MenuStop);
  EXPECT_TRUE(WaitFor([&] { return !anyLit(); })) << "the bars stayed lit after the stop";
  const QImage bar = strip->VULTPaintBox->grab().toImage();
  EXPECT_EQ(bar.pixelColor(1, bar.height() - 1), QColor(Qt::black));

  // The Tracks window's strip follows the Mixer's volume, mute and solo.
  TTrkInfoCompositeFrame* t2 = tracks->StripOfTrack(2);
  TMixerStripFrame* m2 = mixer->StripOfTrack(2);
  ASSERT_TRUE(t2 && m2);
  const QPoint c = m2->VolLkbmBmpSlider->rect().center();
  Drag(m2->VolLkbmBmpSlider, c, c + QPoint(0, 20));
  EXPECT_EQ(t2->VolumeBMPSliderFrame->Val(), Song.MixerTable.Volume[2]);
  EXPECT_EQ(m2->VolLkbmBmpSlider->Val(), Song.MixerTable.Volume[2]);
  Song.TrackVars->PlayState[2] = 2;
  ClickCenter(m2->MuteLKBMSpdBut);
  EXPECT_TRUE(t2->MuteLKBMSpdBut->Down());
  ClickCenter(m2->MuteLKBMSpdBut);
  EXPECT_FALSE(t2->MuteLKBMSpdBut->Down());
  TMixerStripFrame* m3 = mixer->StripOfTrack(3);
  ClickCenter(m3->SoloSpeedButton);
  EXPECT_TRUE(tracks->StripOfTrack(3)->SoloSpeedButton->Down());
  EXPECT_FALSE(t2->MuteLKBMSpdBut->isEnabled()) << "another track is soloed";
  ClickCenter(m3->SoloSpeedButton);
  EXPECT_TRUE(t2->MuteLKBMSpdBut->isEnabled());

  // The Tracks window's right press on an audio track's volume: the trim is
  // editable there too and goes to the plug-in host.
  ASSERT_NE(DXPluginHostForm, nullptr);
  Song.TrackVars->TrackType[5] = 2;
  // An audio track left on a soft-synth port is put back on a real one (the
  // MIDI track before it gives port 1).
  Song.TrackVars->Port[5] = 20;
  mixer->UpdateATrackGUI(5);
  EXPECT_EQ(Song.TrackVars->Port[5], 1);
  EXPECT_EQ(mixer->StripOfTrack(5)->OutPortLabel->text(), "A1");
  tracks->UpdateATrackGUI(5);
  TTrkInfoCompositeFrame* ts = tracks->StripOfTrack(5);
  ASSERT_NE(ts, nullptr);
  bool trimEditable = false;
  answers.push_back([&](QDialog* d) {
    auto* dlg = dynamic_cast<TVOLEDITDlg*>(d);
    if (!dlg) return d->reject();
    trimEditable = dlg->Memo1->isEnabled();
    dlg->MemoID217->setText("88");
    dlg->Memo1->setText("4");
    dlg->accept();
  });
  RightPress(ts->VolumeBMPSliderFrame);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(trimEditable);
  EXPECT_EQ(Song.MixerTable.Volume[5], 88);
  EXPECT_EQ(DXPluginHostForm->GetTrackTrimDB(5), 4);
  EXPECT_EQ(mixer->StripOfTrack(5)->VolLkbmBmpSlider->Val(), 88) << "the Mixer's strip follows";
  DXPluginHostForm->SetTrackTrimDB(5, 0);
  Song.TrackVars->TrackType[5] = 1;

  // In marker mode, activating the Mixer says for 7 seconds why its
  // pictures carry no asterisks.
  static std::vector<std::pair<std::string, int32_t>> alerts;
  alerts.clear();
  const auto savedAlert = UiServices.ShowAlert;
  UiServices.ShowAlert = [](const std::string& text, int32_t ms) { alerts.emplace_back(text, ms); };
  MarkerMode = true;
  auto* sub = qobject_cast<QMdiSubWindow*>(mixer->parentWidget());
  ASSERT_NE(sub, nullptr);
  if (auto* area = sub->mdiArea()) area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(tracks->parentWidget()));
  Pump();
  if (auto* area = sub->mdiArea()) area->setActiveSubWindow(sub);
  for (int i = 0; i < 5; ++i) Pump();
  MarkerMode = false;
  UiServices.ShowAlert = savedAlert;
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back().second, 7000);
  EXPECT_NE(alerts.back().first.find("ShowAsterisks"), std::string::npos);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The master column and the tune knob show the stored master values after
// Default; All Pan moves every track's pan in both windows; a level that
// playback reports moves the Tracks window's strip with the Mixer's; the
// status bar names the track as the strip's controls give it.
TEST_F(MixerEndToEnd, MasterValuesAllPanAndPlayedLevelsShowInBothWindows) {
  ASSERT_NO_FATAL_FAILURE(StartWithSong());
  TNewMixerForm* mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(tracks->parentWidget())) sub->showNormal();
  for (int i = 0; i < 5; ++i) Pump();

  // A turn of a knob is its value-changed event.
  const auto turn = [](TLkbmBmpKnob* k, int v) {
    k->SetVal(v);
    k->OnValueChanged(k);
  };
  turn(mixer->TuneLkbmBmpKnob, 700);
  EXPECT_EQ(MixOut.MixerMasterSettings.MasterTune, 700);
  turn(mixer->AllPanLkbmBmpKnob, -30);
  for (int t : {1, 2, 40}) EXPECT_EQ(Song.MixerTable.Pan[t], 34) << t;
  for (int t : {1, 2}) {
    ASSERT_NE(tracks->StripOfTrack(t), nullptr);
    // The Tracks window's pan slider runs 127 (left) .. 0 (right).
    EXPECT_EQ(tracks->StripOfTrack(t)->PanBMPSliderFrame->Val(), 127 - 34) << "Tracks window, track " << t;
    EXPECT_EQ(mixer->StripOfTrack(t)->PanLkbmBmpSlider->Val(), -30) << "Mixer, track " << t;
  }
  mixer->DefaultButton->click();
  EXPECT_EQ(MixOut.MixerMasterSettings.MasterTune, 0);
  EXPECT_EQ(mixer->TuneLkbmBmpKnob->Val(), 0) << "the tune knob shows the reset tuning";
  EXPECT_EQ(mixer->AllPanLkbmBmpKnob->Val(), 0) << "the all-pan knob shows the reset pan";
  EXPECT_EQ(mixer->AllFX1LkbmBmpKnob->Val(), Song.Switches->MasterReverb.load());
  EXPECT_EQ(mixer->AllFX2LkbmBmpKnob->Val(), Song.Switches->MasterChorus.load());
  EXPECT_EQ(tracks->StripOfTrack(1)->PanBMPSliderFrame->Val(), 127 - 64);

  // The status bar: the first three knobs and the FX button name the track
  // alone, the fourth knob and the fader with "Track:".
  TMixerStripFrame* strip = mixer->Strips[0];
  EXPECT_TRUE(strip->Bevel1->isVisibleTo(strip)) << "a MIDI track's patch label has its bevel";
  const auto hover = [&](QWidget* w) {
    QMouseEvent e(QEvent::MouseMove, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    return mixer->StatusLeft->text().toStdString();
  };
  EXPECT_EQ(hover(strip->FXKnob[0]), strip->StripTrackName);
  EXPECT_EQ(hover(strip->FXKnob[2]), strip->StripTrackName);
  EXPECT_EQ(hover(strip->FXKnob[3]), "Track: " + strip->StripTrackName);
  EXPECT_EQ(hover(strip->VolLkbmBmpSlider), "Track: " + strip->StripTrackName);

  // A volume event of track 1 (channel 3) played back moves both strips.
  ASSERT_NE(InsertEvent(1, 0xB2, 7, 33, 0, 0, false), nullptr);
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor([&] { return Song.MixerTable.Volume[1] != 100 && strip->VolLkbmBmpSlider->Val() != 100; }))
      << "the played volume never reached the Mixer";
  // Read while playing: the stop itself redraws the Tracks window.
  const int played = Song.MixerTable.Volume[1];
  const int mixerShown = strip->VolLkbmBmpSlider->Val();
  const int tracksShown = tracks->StripOfTrack(1)->VolumeBMPSliderFrame->Val();
  Trigger(form->MenuStop);
  EXPECT_EQ(mixerShown, played);
  EXPECT_EQ(tracksShown, played) << "the Tracks window's fader";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
