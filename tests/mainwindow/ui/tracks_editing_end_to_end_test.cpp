// Editing in the Tracks window as a user does it, in the program started
// through its own start-up offscreen: the mouse highlight sets From/Thru and
// the selected tracks, Shift-click and Alt-click, row resizing, the keys,
// Delete with Edit > Undo, range drags that move and copy MIDI between
// tracks, files dropped from the desktop and Play Selected Area heard on the
// capture port.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "audio/base/audio_time.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/range_copy.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui_services.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/undo_history.h"
#include "platform/devices/midi.h"
#include "plugins/plugin_host.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "song/track_settings.h"
#include "song/wave_event.h"
#include "songfiles/converter_client.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/performance/ui/drag_drop_dialog.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

constexpr int kEditPPQ = 480;
constexpr int kEditBar = 4 * kEditPPQ;

// Three tracks of quarter notes through four bars at 120 BPM: channel 1
// pitch 60, channel 2 pitch 40, channel 3 pitch 72.
std::string WriteSong(const std::filesystem::path& dir, const std::string& name) {
  const auto csv = dir / (name + ".csv");
  const auto mid = dir / (name + ".mid");
  std::ofstream out(csv);
  out << "0, 0, Header, 1, 4, " << kEditPPQ << "\n1, 0, Start_track\n1, 0, Tempo, 500000\n"
      << "1, 0, Time_signature, 4, 2, 24, 8\n1, 0, End_track\n";
  const int pitches[] = {60, 40, 72};
  const char* names[] = {"Piano", "Bass", "Strings"};
  for (int k = 0; k < 3; ++k) {
    const int tr = k + 2;
    out << tr << ", 0, Start_track\n" << tr << ", 0, Title_t, \"" << names[k] << "\"\n";
    for (int b = 0; b < 16; ++b) {
      out << tr << ", " << b * kEditPPQ << ", Note_on_c, " << k << ", " << pitches[k] << ", 100\n";
      out << tr << ", " << b * kEditPPQ + 240 << ", Note_off_c, " << k << ", " << pitches[k] << ", 0\n";
    }
    out << tr << ", " << 16 * kEditPPQ << ", End_track\n";
  }
  out << "0, 0, End_of_file\n";
  out.close();
  const std::string cmd = "csvmidi " + csv.string() + " " + mid.string();
  return std::system(cmd.c_str()) == 0 ? mid.string() : std::string();
}

// Note-on times of a track (pitch given, or any).
std::vector<int32_t> NoteTimes(int track, int pitch = -1) {
  std::vector<int32_t> out;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next) {
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0 && (pitch < 0 || e->ByteB == pitch)) out.push_back(e->TimeStamp);
    if (e == Song.TrackEventTails[track]) break;
  }
  return out;
}

// The track whose notes have this pitch.
int TrackOfPitch(int pitch) {
  for (int t = 1; t <= 48; ++t)
    if (!NoteTimes(t, pitch).empty()) return t;
  return 0;
}

std::vector<int32_t> Beats(int32_t from, int32_t thru) {
  std::vector<int32_t> out;
  for (int32_t t = 0; t < 16 * kEditPPQ; t += kEditPPQ)
    if (t >= from && t <= thru) out.push_back(t);
  return out;
}

class TracksEditing : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("vxw_tracksedit_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  bool Start() {
    const std::string song = WriteSong(dir, "three");
    if (song.empty()) return false;
    MainFormServices.CommandLine = {song};
    if (!StartUp()) return false;
    tracks = TArrangerWindow::Instance;
    if (!tracks) return false;
    // The Tracks window fills the main window; presses soon after its
    // activation are ignored, so let that moment pass.
    form->resize(1400, 900);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(tracks->parentWidget())) sub->showMaximized();
    tracks->activateWindow();
    tracks->setFocus();
    Settle(300);
    piano = TrackOfPitch(60);
    bass = TrackOfPitch(40);
    strings = TrackOfPitch(72);
    return piano > 0 && bass > 0 && strings > 0;
  }

  void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      Pump();
      QThread::msleep(5);
    }
  }

  void Send(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier,
            Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : type == QEvent::MouseMove        ? heldButtons
                                                                     : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), tracks->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, mods);
    QApplication::sendEvent(tracks, &e);
    if (type == QEvent::MouseButtonPress) heldButtons = button;
    if (type == QEvent::MouseButtonRelease) heldButtons = Qt::NoButton;
  }

  // Press, move a pixel, then in steps, and release.
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers pressMods = Qt::NoModifier,
            Qt::KeyboardModifiers releaseMods = Qt::NoModifier) {
    Send(QEvent::MouseButtonPress, from, pressMods);
    Send(QEvent::MouseMove, from + QPoint(to.x() >= from.x() ? 1 : -1, 0), pressMods);
    for (int i = 1; i <= 4; ++i) Send(QEvent::MouseMove, from + (to - from) * i / 4, pressMods);
    Send(QEvent::MouseButtonRelease, to, releaseMods);
    Pump();
  }

  void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Send(QEvent::MouseButtonPress, at, mods);
    Send(QEvent::MouseButtonRelease, at, mods);
    Pump();
  }

  int RowMid(int track) const { return tracks->TrackNumToWindowYPos(track) + tracks->TrackRowHeight[track] / 2; }
  // The tick under a lane x, worked out from the page's scale (120 BPM, so a
  // quarter note is half a second).
  double TickAt(int x) const {
    const double samples = std::nearbyint((x - tracks->OVULeftMargin) * tracks->SamplesPerPixel) +
                           tracks->ScreenStartSamples;
    return samples / SongSampleRate * 2.0 * kEditPPQ;
  }
  QPoint At(int32_t tick, int track) const { return QPoint(tracks->TickToX(tick), RowMid(track)); }

  void UseSnap(bool on) {
    if (tracks->SnapTo != on) tracks->SnapButton->click();
  }

  // A format-0 Standard MIDI File (480 ticks a quarter) of the midicsv
  // events of track 1, ending at endTick; "" when csvmidi failed.
  std::string FormatZeroFile(const std::string& name, const std::string& events, int endTick) {
    const auto csv = dir / (name + ".csv");
    std::ofstream(csv) << "0, 0, Header, 0, 1, 480\n1, 0, Start_track\n" << events << "1, " << endTick
                       << ", End_track\n0, 0, End_of_file\n";
    const std::string mid = (dir / (name + ".mid")).string();
    return std::system(("csvmidi " + csv.string() + " " + mid).c_str()) == 0 ? mid : std::string();
  }

  // Files dropped from the desktop at a point of the window; false when the
  // window refused the drag.
  bool DropFiles(const std::vector<std::string>& files, QPoint at) {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tracks, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent ev(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tracks, &ev);
    Pump();
    return true;
  }

  bool FlashShown(const std::string& text) const {
    for (const std::string& line : FlashMessageLog)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::filesystem::path dir;
  TArrangerWindow* tracks = nullptr;
  int piano = 0, bass = 0, strings = 0;
  Qt::MouseButtons heldButtons = Qt::NoButton;
};

TEST_F(TracksEditing, HighlightSetsFromThruAndTheSelectedTracks) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(tracks->ScreenFrom, 0);
  const int x1 = tracks->TickToX(kEditPPQ + 100), x2 = tracks->TickToX(3 * kEditPPQ + 300);
  struct Case {
    const char* name;
    bool snap;
    int pressX, releaseX, pressTrack, releaseTrack;
  } cases[] = {
      {"right and down", false, x1, x2, 1, 3},
      {"left and up", false, x2, x1, 3, 1},
      {"one row", false, x1, x2, 2, 2},
      {"snapped right", true, x1, x2, 1, 2},
      {"snapped left", true, x2, x1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseSnap(c.snap);
    Drag(QPoint(c.pressX, RowMid(c.pressTrack)), QPoint(c.releaseX, RowMid(c.releaseTrack)));
    const int lo = std::min(c.pressX, c.releaseX), hi = std::max(c.pressX, c.releaseX);
    if (c.snap) {
      // From and Thru lie on beats: the nearer beat start, and one tick before the beat after.
      EXPECT_EQ(FromValue, kEditPPQ);
      EXPECT_EQ(ThruValue, 4 * kEditPPQ - 1);
    } else {
      // The anchor keeps its pixel; the moving edge snaps to the pixel that
      // starts a whole tick (a Thru edge one pixel before the next one).
      EXPECT_NEAR(FromValue, TickAt(lo), 1.5);
      EXPECT_NEAR(ThruValue, TickAt(c.pressX < c.releaseX ? hi : hi + 1) - 1, 1.5);
    }
    EXPECT_EQ(Song.TrackVars->CurrentTrack, c.pressTrack);
    const int top = std::min(c.pressTrack, c.releaseTrack), bottom = std::max(c.pressTrack, c.releaseTrack);
    for (int t = 1; t <= 5; ++t) EXPECT_EQ(IsTrackSelected(t), t >= top && t <= bottom) << t;
    // The highlight covers exactly the selected rows.
    EXPECT_EQ(static_cast<int>(tracks->FromThruRects().size()), bottom - top + 1);
  }
  UseSnap(false);
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TracksEditing, ShiftClickExtendsTheNearerEdgeAndAltClickMovesOnlyTheTime) {
  ASSERT_TRUE(Start());
  const int x = tracks->TickToX(5 * kEditPPQ);
  const int32_t t = tracks->XToTick(x);
  struct Case {
    const char* name;
    int32_t from, thru;
    int32_t wantFrom, wantThru;
  } cases[] = {
      {"after Thru", t - 900, t - 400, t - 900, t},
      {"before From", t + 200, t + 900, t, t + 900},
      {"inside, nearer Thru", t - 700, t + 100, t - 700, t},
      {"inside, nearer From", t - 100, t + 700, t, t + 700},
      {"a tie moves From", t - 300, t + 300, t, t + 300},
      {"on From", t, t + 500, t, t + 500},
      {"on Thru", t - 500, t, t - 500, t},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FromValue = c.from;
    ThruValue = c.thru;
    Click(QPoint(x, RowMid(2)), Qt::ShiftModifier);
    EXPECT_EQ(FromValue, c.wantFrom);
    EXPECT_EQ(ThruValue, c.wantThru);
  }
  // Alt-click: the position moves; the range and the current track stay.
  FromValue = kEditPPQ;
  ThruValue = 2 * kEditPPQ;
  const int current = Song.TrackVars->CurrentTrack;
  const QPoint there(tracks->TickToX(7 * kEditPPQ), RowMid(current == 3 ? 4 : 3));
  Click(there, Qt::AltModifier);
  EXPECT_NEAR(tracks->Now, TickAt(there.x()), 1.5);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), tracks->Now);
  EXPECT_EQ(FromValue, kEditPPQ);
  EXPECT_EQ(ThruValue, 2 * kEditPPQ);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, current);
  // A plain click in the lanes moves the position and makes the row current.
  Click(At(9 * kEditPPQ, 4));
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 4);
  EXPECT_NEAR(tracks->Now, 9 * kEditPPQ, 23);
}

TEST_F(TracksEditing, RowsResizeBetweenTheLimits) {
  ASSERT_TRUE(Start());
  const int maxHeight =
      tracks->ClientHeight - tracks->StatusTopPanel->height() - tracks->OvuScrollBar->height() - 5;
  struct Case {
    int dy, want;
  } cases[] = {{30, 75}, {-40, 22}, {5000, maxHeight}, {0, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dy);
    RowHeights[2] = 45;
    tracks->AdjustTrackInfoSpacing(true);
    const int edge = tracks->TrackNumToWindowYPos(3) - 1;
    const int x = tracks->OVULeftMargin + 300;
    Send(QEvent::MouseMove, QPoint(x, RowMid(1)));
    Send(QEvent::MouseMove, QPoint(x, edge));
    ASSERT_TRUE(Arranger.RowResizeHover);
    // The press and the drag change the row only: the position, the current
    // track and the range stay.
    tracks->SetNow(3 * kEditBar);
    Song.TrackVars->CurrentTrack = 5;
    const int32_t from = FromValue, thru = ThruValue;
    Send(QEvent::MouseButtonPress, QPoint(x, edge));
    Send(QEvent::MouseMove, QPoint(x, edge + c.dy));
    Send(QEvent::MouseButtonRelease, QPoint(x, edge + c.dy));
    EXPECT_EQ(tracks->Now, 3 * kEditBar);
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 3 * kEditBar);
    EXPECT_EQ(Song.TrackVars->CurrentTrack, 5);
    EXPECT_EQ(FromValue, from);
    EXPECT_EQ(ThruValue, thru);
    EXPECT_FALSE(Arranger.RowResizing);
    EXPECT_EQ(RowHeights[2], c.want);
    EXPECT_EQ(tracks->TrackRowHeight[2], c.want);
    EXPECT_EQ(tracks->TrackNumToWindowYPos(3) - tracks->TrackNumToWindowYPos(2), c.want);
    Send(QEvent::MouseMove, QPoint(x, tracks->TrackNumToWindowYPos(1) + 5));
  }
  // The same over the strip column: the strip's lower edge resizes its row.
  RowHeights[2] = 45;
  tracks->AdjustTrackInfoSpacing(true);
  TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(2);
  ASSERT_NE(strip, nullptr);
  const QPoint edge(200, strip->height() - 1);
  const auto stripMouse = [strip](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), strip->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(strip, &e);
  };
  stripMouse(QEvent::MouseMove, QPoint(200, 10), Qt::NoButton);
  stripMouse(QEvent::MouseMove, edge, Qt::NoButton);
  EXPECT_TRUE(Arranger.RowResizeHover);
  stripMouse(QEvent::MouseButtonPress, edge, Qt::LeftButton);
  stripMouse(QEvent::MouseMove, edge + QPoint(0, 20), Qt::LeftButton);
  stripMouse(QEvent::MouseButtonRelease, edge + QPoint(0, 20), Qt::NoButton);
  EXPECT_EQ(RowHeights[2], 65);
}

TEST_F(TracksEditing, KeysMoveByBeatsChangeTheTrackAndSelectWholeTracks) {
  ASSERT_TRUE(Start());
  tracks->setFocus();
  Click(At(5 * kEditPPQ + 200, 2));
  const int32_t start = tracks->Now;
  ASSERT_GT(start, 5 * kEditPPQ);
  ASSERT_LT(start, 6 * kEditPPQ);
  QTest::keyClick(tracks, Qt::Key_Right);
  EXPECT_EQ(tracks->Now, 6 * kEditPPQ);
  QTest::keyClick(tracks, Qt::Key_Left);
  QTest::keyClick(tracks, Qt::Key_Left);
  EXPECT_EQ(tracks->Now, 4 * kEditPPQ);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 4 * kEditPPQ);
  // Inside the first beat Left stops at the song start.
  Click(At(100, 2));
  QTest::keyClick(tracks, Qt::Key_Left);
  EXPECT_EQ(tracks->Now, 0);

  EXPECT_EQ(Song.TrackVars->CurrentTrack, 2);
  QTest::keyClick(tracks, Qt::Key_Down);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 3);
  QTest::keyClick(tracks, Qt::Key_Up);
  QTest::keyClick(tracks, Qt::Key_Up);
  QTest::keyClick(tracks, Qt::Key_Up);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 1);

  // Ctrl+A: the whole current track (its last note ends at 15 beats + 240).
  Song.TrackVars->CurrentTrack = bass;
  QTest::keyClick(tracks, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, 15 * kEditPPQ + 240);
  for (int t = 1; t <= 48; ++t) EXPECT_EQ(IsTrackSelected(t), t == bass) << t;
  // Esc collapses the range.
  QTest::keyClick(tracks, Qt::Key_Escape);
  EXPECT_EQ(ThruValue, FromValue);
}

TEST_F(TracksEditing, DeleteRemovesTheRangeFromTheSelectedTracksAndUndoRestoresIt) {
  ASSERT_TRUE(Start());
  UseSnap(true);
  // Bars 2..2 over the piano and bass rows.
  const int top = std::min(piano, bass), bottom = std::max(piano, bass);
  Drag(At(kEditBar + 60, top), At(2 * kEditBar - 60, bottom));
  ASSERT_EQ(FromValue, kEditBar);
  ASSERT_EQ(ThruValue, 2 * kEditBar - 1);
  const auto pianoBefore = NoteTimes(piano), stringsBefore = NoteTimes(strings);
  QTest::keyClick(tracks, Qt::Key_Delete);
  for (int t : {piano, bass}) {
    for (int32_t when : NoteTimes(t)) EXPECT_TRUE(when < kEditBar || when >= 2 * kEditBar) << t << " " << when;
    EXPECT_EQ(NoteTimes(t).size(), 12u) << t;
  }
  EXPECT_EQ(NoteTimes(strings), stringsBefore);
  ASSERT_TRUE(form->MenuUndo->isEnabled());
  form->MenuUndo->trigger();
  Pump();
  EXPECT_EQ(NoteTimes(piano), pianoBefore);
  EXPECT_EQ(NoteTimes(bass).size(), 16u);
  UseSnap(false);
}

TEST_F(TracksEditing, RangeDragsMoveAndCopyMidiBetweenTracks) {
  ASSERT_TRUE(Start());
  UseSnap(true);
  // Beats 4..7 of the piano track.
  Drag(At(kEditBar + 60, piano), At(2 * kEditBar - 60, piano));
  ASSERT_EQ(FromValue, kEditBar);
  ASSERT_EQ(ThruValue, 2 * kEditBar - 1);
  const int empty = 6;
  ASSERT_EQ(Song.TrackVars->EventCount[empty], 0);

  // Shift at the release moves the range two bars later onto the empty track.
  const QPoint grab = At(kEditBar + kEditPPQ, piano);
  const int dx = tracks->TickToX(3 * kEditBar + kEditPPQ) - grab.x();
  Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
  ASSERT_TRUE(tracks->StartedDragging);
  Send(QEvent::MouseMove, grab + QPoint(dx / 2, 0), Qt::ControlModifier);
  Send(QEvent::MouseMove, QPoint(grab.x() + dx, RowMid(empty)), Qt::ControlModifier);
  Send(QEvent::MouseButtonRelease, QPoint(grab.x() + dx, RowMid(empty)), Qt::ShiftModifier);
  Pump();
  EXPECT_EQ(NoteTimes(empty), Beats(3 * kEditBar, 4 * kEditBar - 1));
  EXPECT_EQ(NoteTimes(piano).size(), 12u);
  for (int32_t when : NoteTimes(piano)) EXPECT_TRUE(when < kEditBar || when >= 2 * kEditBar) << when;
  EXPECT_EQ(FromValue, 3 * kEditBar);
  EXPECT_EQ(Song.TrackVars->TrackType[empty], 1);
  // Edit > Undo takes the move back.
  form->MenuUndo->trigger();
  Pump();
  EXPECT_EQ(NoteTimes(piano).size(), 16u);
  EXPECT_TRUE(NoteTimes(empty).empty());

  // Alt copies; a move of a few pixels keeps the time and only changes the track.
  FromValue = kEditBar;
  ThruValue = 2 * kEditBar - 1;
  Song.TrackVars->CurrentTrack = piano;
  const QPoint grab2 = At(kEditBar + 2 * kEditPPQ, piano);
  Send(QEvent::MouseButtonPress, grab2, Qt::ControlModifier);
  ASSERT_TRUE(tracks->StartedDragging);
  Send(QEvent::MouseMove, QPoint(grab2.x() + 6, RowMid(empty)), Qt::ControlModifier);
  Send(QEvent::MouseButtonRelease, QPoint(grab2.x() + 6, RowMid(empty)), Qt::AltModifier);
  Pump();
  EXPECT_EQ(NoteTimes(empty), Beats(kEditBar, 2 * kEditBar - 1));
  EXPECT_EQ(NoteTimes(piano).size(), 16u);
  UseSnap(false);
}

// An audio range dragged to another track moves (Shift at the release) with
// its samples, and Undo takes the move back; through the drag-drop dialog
// set to "Copy and overwrite" it is copied and the source keeps its audio.
TEST_F(TracksEditing, RangeDragsMoveAndCopyAudioBetweenTracks) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(Start());
  SetSongAudioFormat(44100, 16);
  const int src = 10, dst = 11;
  const std::string tone = (dir / "tone.wav").string();
  test::RunCapture("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 6 sine 330 vol 0.4");
  Song.TrackVars->TrackType[src] = 2;
  Song.TrackVars->TrackType[dst] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, src, tone, false, false, 0, false));
  const auto audioAt = [](int slot) {
    std::vector<std::pair<int32_t, std::string>> out;
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      const TWaveEvent* w = GetWaveEvent(e);
      out.emplace_back(e->TimeStamp, test::ReadFileBytes(w->TempFileName).substr(size_t(w->FileDataOffset),
                                                                                   size_t(w->WaveDataSize)));
    }
    return out;
  };
  const auto original = audioAt(src);
  ASSERT_EQ(original.size(), 1u);
  const std::string piece = original[0].second.substr(size_t(FileBytesAtTick(kEditBar)),
                                                      size_t(FileBytesAtTick(2 * kEditBar) - FileBytesAtTick(kEditBar)));
  const auto drag = [&](Qt::KeyboardModifiers atRelease) {
    FromValue = kEditBar;
    ThruValue = 2 * kEditBar - 1;
    Song.TrackVars->CurrentTrack = src;
    DeselectAllTracks();
    // A drag onto a row reaching under the lanes turns the tracks a screen
    // on; each drag starts from the first screen.
    tracks->NewTopTrack(1);
    const QPoint grab = At(kEditBar + kEditPPQ, src);
    Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
    ASSERT_TRUE(tracks->StartedDragging);
    Send(QEvent::MouseMove, QPoint(grab.x(), RowMid(dst)), Qt::ControlModifier);
    Send(QEvent::MouseButtonRelease, QPoint(grab.x(), RowMid(dst)), atRelease);
    Pump();
  };

  drag(Qt::ShiftModifier);
  auto moved = audioAt(dst);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].first, kEditBar);
  EXPECT_TRUE(moved[0].second == piece) << "the moved audio differs";
  for (const auto& [tick, data] : audioAt(src)) EXPECT_TRUE(tick >= 2 * kEditBar || tick + 1 <= kEditBar) << tick;
  form->MenuUndo->trigger();
  Pump();
  EXPECT_EQ(audioAt(src), original);
  EXPECT_TRUE(audioAt(dst).empty());

  answers.push_back([](QDialog* d) {
    auto* f = qobject_cast<TDragDropDialog*>(d);
    if (!f) return d->reject();
    f->RadioButton3->setChecked(true);
    f->accept();
  });
  drag(Qt::NoModifier);
  EXPECT_EQ(audioAt(src), original);
  auto copied = audioAt(dst);
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_TRUE(copied[0].second == piece) << "the copied audio differs";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TracksEditing, MidiDropsOnAudioTracksFollowTheTrackRule) {
  ASSERT_TRUE(Start());
  const int audioWithData = 7, emptyAudio = 8;
  // An audio track holding something, and an empty one.
  Song.TrackVars->TrackType[audioWithData] = 2;
  InsertEvent(audioWithData, 0xB0, 7, 100, 0, 0, false);
  Song.TrackVars->TrackType[emptyAudio] = 2;
  FromValue = kEditBar;
  ThruValue = 2 * kEditBar - 1;
  Song.TrackVars->CurrentTrack = piano;
  DeselectAllTracks();
  const auto pianoBefore = NoteTimes(piano);
  const QPoint grab = At(kEditBar + kEditPPQ, piano);

  Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
  Send(QEvent::MouseMove, QPoint(grab.x(), RowMid(audioWithData)), Qt::ControlModifier);
  EXPECT_EQ(tracks->cursor().shape(), Qt::ForbiddenCursor);
  Send(QEvent::MouseButtonRelease, QPoint(grab.x(), RowMid(audioWithData)), Qt::ShiftModifier);
  Pump();
  EXPECT_TRUE(FlashShown("MIDI can not be dropped onto an audio track"));
  EXPECT_EQ(NoteTimes(piano), pianoBefore);
  EXPECT_TRUE(NoteTimes(audioWithData).empty());

  FromValue = kEditBar;
  ThruValue = 2 * kEditBar - 1;
  Song.TrackVars->CurrentTrack = piano;
  Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
  Send(QEvent::MouseMove, QPoint(grab.x(), RowMid(emptyAudio)), Qt::ControlModifier);
  EXPECT_EQ(tracks->cursor().shape(), Qt::DragMoveCursor);
  Send(QEvent::MouseButtonRelease, QPoint(grab.x(), RowMid(emptyAudio)), Qt::AltModifier);
  Pump();
  EXPECT_EQ(Song.TrackVars->TrackType[emptyAudio], 1);
  EXPECT_EQ(NoteTimes(emptyAudio), Beats(kEditBar, 2 * kEditBar - 1));

  // Esc during a drag ends it without a drop.
  FromValue = kEditBar;
  ThruValue = 2 * kEditBar - 1;
  Song.TrackVars->CurrentTrack = piano;
  Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
  Send(QEvent::MouseMove, QPoint(grab.x() + 200, RowMid(9)), Qt::ControlModifier);
  QTest::keyClick(tracks, Qt::Key_Escape);
  Send(QEvent::MouseButtonRelease, QPoint(grab.x() + 200, RowMid(9)), Qt::ShiftModifier);
  EXPECT_TRUE(NoteTimes(9).empty());
  EXPECT_EQ(NoteTimes(piano), pianoBefore);
}

TEST_F(TracksEditing, DroppedFilesImportAtTheBarUnderTheDrop) {
  ASSERT_TRUE(Start());
  // A one-track file of two notes dropped onto an empty row at bar 3.
  const std::string mid = FormatZeroFile("drop", "1, 0, Note_on_c, 5, 50, 90\n1, 240, Note_off_c, 5, 50, 0\n"
                                                 "1, 480, Note_on_c, 5, 52, 90\n1, 720, Note_off_c, 5, 52, 0\n", 720);
  ASSERT_FALSE(mid.empty());
  const std::string txt = (dir / "notes.txt").string();
  std::ofstream(txt) << "x";
  const int row = 10;
  ASSERT_EQ(Song.TrackVars->EventCount[row], 0);
  const QPoint at = At(2 * kEditBar + 300, row);

  ASSERT_TRUE(DropFiles({txt, mid}, at));
  EXPECT_TRUE(FlashShown("notes.txt is not one of the file types currently supported for drag/drop"));
  EXPECT_EQ(Song.TrackVars->CurrentTrack, row);
  // The position moves on to the bar after the dropped notes.
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 3 * kEditBar);
  EXPECT_EQ(NoteTimes(row, 50), (std::vector<int32_t>{2 * kEditBar}));
  EXPECT_EQ(NoteTimes(row, 52), (std::vector<int32_t>{2 * kEditBar + kEditPPQ}));
  EXPECT_EQ(NoteTimes(piano).size(), 16u);
  EXPECT_TRUE(Song.SongModified);
}

TEST_F(TracksEditing, PlaySelectedAreaPlaysOnlyTheSelectionAndEndsWithNoTrackSoloed) {
  ASSERT_TRUE(Start());
  MidiRescanDevices();
  const int device = FindMidiOutDevice("Capture Out 1");
  ASSERT_GE(device, 0);
  UseSnap(true);
  Drag(At(kEditBar + 60, bass), At(kEditBar + 2 * kEditPPQ - 60, bass));
  ASSERT_EQ(FromValue, kEditBar);
  ASSERT_EQ(ThruValue, kEditBar + 2 * kEditPPQ - 1);
  ThruValue = kEditBar + 2 * kEditPPQ - 200;  // well before the next note
  Song.TrackVars->Solo[strings] = true;
  const bool soloSwitch = Song.Switches->SoloMode.load();
  Song.TimeVars->CurrentTick.store(100);
  ClearCapturedMidiOut(device);
  tracks->PlaySelectedButton->click();
  Settle(50);
  int bassNotes = 0, others = 0;
  for (const auto& r : CapturedMidiOut(device)) {
    if (r.Bytes.size() != 3 || (r.Bytes[0] & 0xF0) != 0x90 || r.Bytes[2] == 0) continue;
    if (r.Bytes[0] == 0x91) ++bassNotes;
    else ++others;
  }
  EXPECT_EQ(bassNotes, 2);
  EXPECT_EQ(others, 0);
  // No track stays soloed and the strips show it; the solo switch and the
  // position are as before.
  for (int t = 1; t <= 48; ++t) EXPECT_FALSE(Song.TrackVars->Solo[t]) << t;
  for (int t : {strings, bass})
    if (TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(t)) EXPECT_FALSE(strip->SoloSpeedButton->Down()) << t;
  EXPECT_EQ(Song.Switches->SoloMode.load(), soloSwitch);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 100);
  EXPECT_FALSE(Arranger.PlayingSelection);
  UseSnap(false);
}

// Note-on times (velocity above 0) of a pitch in a Standard MIDI File, by midicsv.
std::vector<int32_t> FileNoteTimes(const std::string& file, int pitch) {
  std::vector<int32_t> times;
  std::string quoted;
  for (char c : file) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  FILE* p = popen(("midicsv '" + quoted + "'").c_str(), "r");
  if (!p) return times;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    int track, time, channel, note, velocity;
    if (std::sscanf(line, "%d, %d, Note_on_c, %d, %d, %d", &track, &time, &channel, &note, &velocity) == 5 &&
        note == pitch && velocity > 0)
      times.push_back(time);
  }
  pclose(p);
  return times;
}

TEST_F(TracksEditing, TrackDraggedOutIsAStandardMidiFileWithASafeUniqueName) {
  ASSERT_TRUE(Start());
  MainOptions.SetBool(MainOpt::DragMidiTracksAsFiles, true);
  TrackNames[piano] = "Pi:a<n>o/..\\x*?\"";
  FromValue = kEditBar;
  ThruValue = 2 * kEditBar - 1;
  Song.TrackVars->CurrentTrack = bass;
  DeselectAllTracks();
  ASSERT_TRUE(tracks->PrepareDragOut(piano, Qt::NoModifier));
  const std::filesystem::path first = Arranger.DragFilePath;
  EXPECT_EQ(first.filename().string(), "three_Pi_a(n)o-..-x--'_0.MID");
  EXPECT_EQ(std::filesystem::canonical(first.parent_path()), std::filesystem::canonical(GetDragDropFolder()));
  // Nothing is written until the drop target asks for the data.
  std::unique_ptr<QMimeData> data(tracks->DragOutMimeData(piano));
  EXPECT_FALSE(std::filesystem::exists(first));
  const QList<QUrl> urls = data->urls();
  ASSERT_EQ(urls.size(), 1);
  EXPECT_EQ(urls[0].toLocalFile().toStdString(), first.string());
  const auto times = FileNoteTimes(first.string(), 60);
  ASSERT_EQ(times.size(), 4u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], kEditPPQ);
  EXPECT_TRUE(FileNoteTimes(first.string(), 40).empty());
  tracks->DragOutEnded(true);
  // The range, the current track and the selection are as before.
  EXPECT_EQ(FromValue, kEditBar);
  EXPECT_EQ(ThruValue, 2 * kEditBar - 1);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, bass);
  for (int t = 1; t <= 48; ++t) EXPECT_FALSE(Song.TrackVars->Selected[t]) << t;

  // A second drag of the same track gets the next free number.
  ASSERT_TRUE(tracks->PrepareDragOut(piano, Qt::NoModifier));
  EXPECT_EQ(std::filesystem::path(Arranger.DragFilePath).filename().string(), "three_Pi_a(n)o-..-x--'_1.MID");
  // A track without a name, and an empty track.
  TrackNames[bass].clear();
  ASSERT_TRUE(tracks->PrepareDragOut(bass, Qt::NoModifier));
  EXPECT_EQ(std::filesystem::path(Arranger.DragFilePath).filename().string(), "three_Untitled_Track_0.MID");
  EXPECT_FALSE(tracks->PrepareDragOut(20, Qt::NoModifier));
  EXPECT_TRUE(FlashShown("Track contains no music"));
}

// The PCM bytes of a WAV file's data chunk.
std::string WaveData(const std::string& file) {
  const std::string bytes = test::ReadFileBytes(file);
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, std::min<size_t>(size, bytes.size() - at - 8));
    at += 8 + size + (size & 1);
  }
  return {};
}

// Audio through the desktop's drag and drop: a WAV dropped on an empty row
// lands at the bar under the drop; two WAVs dropped on a MIDI track holding
// notes go to the next free tracks, one each; an audio track dragged out is a
// WAV of its range with the same samples.
TEST_F(TracksEditing, WavDropsLandAtTheBarAndAudioTracksDragOutAsWave) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(Start());
  SetSongAudioFormat(44100, 16);
  const std::string tone = (dir / "tone.wav").string(), tone2 = (dir / "tone2.wav").string();
  test::RunCapture("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 2 sine 330 vol 0.4");
  test::RunCapture("sox -n -r 44100 -b 16 -c 1 '" + tone2 + "' synth 1 sine 550 vol 0.4");
  const std::string toneData = WaveData(tone);
  ASSERT_EQ(toneData.size(), 2u * 44100 * 2);
  const auto regions = [](int slot) {
    std::vector<std::pair<int32_t, int64_t>> out;  // start tick, data bytes
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
      if (e->EventType == kAudioEventType) out.emplace_back(e->TimeStamp, GetWaveEvent(e)->WaveDataSize);
    return out;
  };
  const auto drop = [&](std::vector<std::string> files, QPoint at) { ASSERT_TRUE(DropFiles(files, at)); };

  const int row = 7;
  drop({tone}, At(2 * kEditBar + 300, row));
  EXPECT_NE(Song.TrackVars->TrackType[row], 1);
  EXPECT_EQ(regions(row), (std::vector<std::pair<int32_t, int64_t>>{{2 * kEditBar, int64_t(toneData.size())}}));
  EXPECT_EQ(Song.TrackVars->CurrentTrack, row);

  // Onto the piano track (MIDI with notes): the files go past it, one a track.
  drop({tone, tone2}, At(kEditBar, piano));
  EXPECT_TRUE(regions(piano).empty());
  EXPECT_EQ(NoteTimes(piano).size(), 16u);
  EXPECT_TRUE(FlashShown("The destination track you selected was a MIDI track with data"));
  std::vector<int> landed;
  for (int t = 1; t <= 48; ++t)
    if (t != row && !regions(t).empty()) landed.push_back(t);
  ASSERT_EQ(landed.size(), 2u);
  EXPECT_GT(landed[0], piano);
  EXPECT_EQ(regions(landed[0]), (std::vector<std::pair<int32_t, int64_t>>{{kEditBar, int64_t(toneData.size())}}));
  EXPECT_EQ(regions(landed[1]), (std::vector<std::pair<int32_t, int64_t>>{{kEditBar, int64_t(WaveData(tone2).size())}}));

  // Dragging the first row out: the whole track (From = Thru), from the song
  // start, as a WAV whose samples after the two silent bars are the tone's.
  TrackNames[row] = "Lead/Vox";
  FromValue = ThruValue = 0;
  Song.TrackVars->CurrentTrack = piano;
  ASSERT_TRUE(tracks->PrepareDragOut(row, Qt::NoModifier));
  const std::filesystem::path out = Arranger.DragFilePath;
  EXPECT_EQ(out.filename().string(), "three_Lead-Vox_0.WAV");
  std::unique_ptr<QMimeData> offered(tracks->DragOutMimeData(row));
  EXPECT_FALSE(std::filesystem::exists(out));
  const QList<QUrl> urls = offered->urls();
  ASSERT_EQ(urls.size(), 1);
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(test::RunCapture("soxi -r '" + out.string() + "'"), "44100");
  const std::string written = WaveData(out.string());
  const size_t silence = size_t(FileBytesAtTick(2 * kEditBar));
  ASSERT_GE(written.size(), silence + toneData.size());
  EXPECT_TRUE(written.compare(silence, toneData.size(), toneData) == 0) << "the dragged-out tone differs";
  EXPECT_GE(written.find_first_not_of('\0'), silence - 4);  // two silent bars first
  // The range and the current track are as before.
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, 0);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, piano);

  // Delete over the audio row and the piano: the piano's notes of the beat
  // go, the audio keeps its place with the beat silent; Undo gives both back.
  const auto pianoBefore = NoteTimes(piano);
  const auto rowBefore = regions(row);
  FromValue = 2 * kEditBar + kEditPPQ;
  ThruValue = 2 * kEditBar + 2 * kEditPPQ - 1;
  DeselectAllTracks();
  Song.TrackVars->Selected[row] = true;
  Song.TrackVars->CurrentTrack = piano;
  QTest::keyClick(tracks, Qt::Key_Delete);
  Pump();
  int64_t bytes = 0;
  for (const auto& [tick, size] : regions(row)) {
    const int32_t end = tick + int32_t(std::llround(double(size) / FileBytesAtTick(kEditPPQ) * kEditPPQ)) - 1;
    EXPECT_TRUE(end < FromValue + 2 || tick > ThruValue - 2) << tick << ".." << end;
    bytes += size;
  }
  EXPECT_NEAR(double(bytes), double(toneData.size() - FileBytesAtTick(kEditPPQ)), 8.0);
  EXPECT_EQ(regions(row).front().first, 2 * kEditBar);
  EXPECT_EQ(NoteTimes(piano).size(), pianoBefore.size() - 1);
  form->MenuUndo->trigger();
  Pump();
  EXPECT_EQ(regions(row), rowBefore);
  EXPECT_EQ(NoteTimes(piano), pianoBefore);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A range dragged past the right edge turns the view half a screen on (not
// past the dragged range's start); dragged back past the left edge it turns
// back. Esc ends the drag with the song unchanged.
TEST_F(TracksEditing, RangeDragsPastAnEdgeScrollTheView) {
  ASSERT_TRUE(Start());
  FromValue = kEditBar;
  ThruValue = 2 * kEditBar - 1;
  Song.TrackVars->CurrentTrack = piano;
  DeselectAllTracks();
  const auto pianoBefore = NoteTimes(piano);
  ASSERT_EQ(tracks->ScreenFrom, 0);
  const int32_t screen = tracks->ScreenThru - tracks->ScreenFrom;
  const QPoint grab = At(kEditBar + kEditPPQ, piano);
  Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
  ASSERT_TRUE(tracks->StartedDragging);
  // The range's right edge pushed past the lanes' right edge.
  const int right = tracks->AdjustedClientWidth() + 5;
  const int push = right - tracks->TickToX(2 * kEditBar) + grab.x();
  Send(QEvent::MouseMove, QPoint(push, RowMid(piano)), Qt::ControlModifier);
  const int32_t turned = tracks->ScreenFrom;
  EXPECT_GT(turned, 0);
  EXPECT_EQ(turned, std::min(screen / 2, tracks->DraggingRectFrom));
  EXPECT_EQ(tracks->HPos, tracks->HPosOfTime(turned));
  // Back left past the song start's edge: the view turns back towards 0.
  Send(QEvent::MouseMove, QPoint(tracks->OVULeftMargin - 50, RowMid(piano)), Qt::ControlModifier);
  EXPECT_LT(tracks->ScreenFrom, turned);
  QTest::keyClick(tracks, Qt::Key_Escape);
  EXPECT_FALSE(tracks->StartedDragging);
  Send(QEvent::MouseButtonRelease, QPoint(tracks->OVULeftMargin - 50, RowMid(piano)));
  Pump();
  EXPECT_EQ(NoteTimes(piano), pianoBefore);
}

TEST_F(TracksEditing, ZoomButtonsAndSoloFollowTheSelection) {
  ASSERT_TRUE(Start());
  // Z-Whole shows the whole song on one page; pressed again it gives back the zoom.
  const int8_t level = tracks->ZoomOutLevel;
  tracks->WholeButton->click();
  EXPECT_EQ(tracks->ScreenFrom, 0);
  EXPECT_GE(tracks->ScreenThru, Song.TimeVars->EndTick);
  tracks->WholeButton->click();
  EXPECT_EQ(tracks->ZoomOutLevel, level);
  // Z-Sel with From = Thru does nothing; with a range the page just holds it.
  FromValue = ThruValue = kEditBar;
  tracks->SelButton->click();
  EXPECT_EQ(tracks->ZoomOutLevel, level);
  FromValue = kEditBar;
  ThruValue = 2 * kEditBar - 1;
  tracks->SelButton->click();
  EXPECT_LE(tracks->ScreenFrom, FromValue);
  EXPECT_GE(tracks->ScreenThru, ThruValue);
  EXPECT_LT(tracks->ScreenThru - tracks->ScreenFrom, 4 * kEditBar);

  // Solo: the selected tracks; released, no track.
  Drag(At(kEditBar, piano), At(2 * kEditBar, bass));
  tracks->NewSoloButton->click();
  EXPECT_TRUE(Song.Switches->SoloMode.load());
  for (int t = 1; t <= 48; ++t) EXPECT_EQ(Song.TrackVars->Solo[t], IsTrackSelected(t)) << t;
  EXPECT_TRUE(tracks->StripOfTrack(piano)->SoloSpeedButton->Down());
  tracks->NewSoloButton->click();
  EXPECT_FALSE(Song.Switches->SoloMode.load());
  for (int t = 1; t <= 48; ++t) EXPECT_FALSE(Song.TrackVars->Solo[t]) << t;
  // A track's own S button presses the window's Solo button; its release lets it up.
  QTest::mouseClick(tracks->StripOfTrack(bass)->SoloSpeedButton, Qt::LeftButton);
  EXPECT_TRUE(Song.TrackVars->Solo[bass]);
  EXPECT_TRUE(tracks->NewSoloButton->isChecked());
  QTest::mouseClick(tracks->StripOfTrack(bass)->SoloSpeedButton, Qt::LeftButton);
  EXPECT_FALSE(Song.TrackVars->Solo[bass]);
  EXPECT_FALSE(tracks->NewSoloButton->isChecked());
  // With Ctrl the rhythm section (here the track named "Bass") plays alone.
  QTest::mouseClick(tracks->NewSoloButton, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(tracks->NewSoloButton->isChecked());
  EXPECT_TRUE(Song.TrackVars->Solo[bass]);
  EXPECT_FALSE(Song.TrackVars->Solo[piano]);
  EXPECT_FALSE(Song.TrackVars->Solo[strings]);
}

TEST_F(TracksEditing, HighlightOverTwoTracksIsDrawnInverted) {
  ASSERT_TRUE(Start());
  tracks->BlastTheEntireOVUScreen();
  const QImage before = test::RenderWidget(tracks);
  Drag(At(kEditBar, 2), At(3 * kEditBar, 3));
  const QImage after = test::RenderWidget(tracks);
  test::SaveScreenshot(form.get(), "tracks_highlight_two_tracks");
  const auto rects = tracks->FromThruRects();
  ASSERT_EQ(rects.size(), 2u);
  for (const QRect& r : rects) {
    const QPoint p = r.center();
    EXPECT_EQ(after.pixel(p) & 0xFFFFFF, ~before.pixel(p) & 0xFFFFFF);
  }
  // Outside the rows (track 4) nothing changed.
  const QPoint outside(rects[0].center().x(), RowMid(4));
  EXPECT_EQ(after.pixel(outside), before.pixel(outside));
}

// The length in seconds of an audio file as ffprobe reads it (0 when it cannot).
double ProbedSeconds(const std::string& file) {
  const std::string out =
      test::RunCapture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "' 2>/dev/null");
  try {
    return std::stod(out);
  } catch (...) {
    return 0;
  }
}

bool HaveFfprobe() { return std::system("command -v ffprobe >/dev/null 2>&1") == 0; }

// The file type of a drag-out follows the options and the keys held when it
// starts: a MIDI track leaves as ".MID" with the MIDI option or Shift alone,
// else as the audio type; an audio track always as the audio type.
TEST_F(TracksEditing, DragOutTypeFollowsTheOptionsAndTheKeys) {
  ASSERT_TRUE(Start());
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
  struct Case {
    bool midiOption;
    uint8_t audioAs;
    Qt::KeyboardModifiers mods;
    const char* ext;
  } cases[] = {
      {false, 0, none, ".WAV"},        {false, 0, shift, ".MID"},         {false, 0, ctrl, ".WAV"},
      {false, 4, shift | ctrl, ".MP3"}, {true, 0, none, ".MID"},          {true, 3, ctrl, ".MID"},
      {true, 1, shift | ctrl, ".MID"}, {false, 2, none, ".MP4"},          {false, 3, ctrl, ".M4A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + (c.midiOption ? " MIDI option" : ""));
    MainOptions.SetBool(MainOpt::DragMidiTracksAsFiles, c.midiOption);
    MainOptions.SetByte(MainOpt::DragAudioAs, c.audioAs);
    ASSERT_TRUE(tracks->PrepareDragOut(piano, c.mods));
    EXPECT_EQ(std::filesystem::path(Arranger.DragFilePath).extension().string(), c.ext);
  }
  // With dragging out not allowed a drag on the number label starts nothing.
  MainOptions.SetBool(MainOpt::AllowDragDrop, false);
  Arranger.DragFilePath.clear();
  tracks->PossiblyInitDragDrop(piano, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(Arranger.RowDragTrack, 0);
  EXPECT_TRUE(Arranger.DragFilePath.empty());
  // A track dragged out and back over the lanes brings nothing in.
  MainOptions.SetBool(MainOpt::AllowDragDrop, true);
  MainOptions.SetBool(MainOpt::DragMidiTracksAsFiles, true);
  ASSERT_TRUE(tracks->PrepareDragOut(piano, Qt::NoModifier));
  std::unique_ptr<QMimeData> data(tracks->DragOutMimeData(piano));
  QDragEnterEvent enter(At(3 * kEditBar, 9), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tracks, &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_FALSE(std::filesystem::exists(Arranger.DragFilePath));
  EXPECT_EQ(Song.TrackVars->EventCount[9], 0);
  // A cancelled drag-out points at the drop station, once a run.
  const auto hints = [this] {
    return std::count_if(FlashMessageLog.begin(), FlashMessageLog.end(), [](const std::string& line) {
      return line.find("Some DAWs require dragging to the Drop Station") != std::string::npos;
    });
  };
  Arranger.RowDragTrack = piano;
  tracks->DragOutEnded(false);
  EXPECT_EQ(Arranger.RowDragTrack, 0);
  EXPECT_EQ(hints(), 1);
  tracks->DragOutEnded(false);
  EXPECT_EQ(hints(), 1);
}

// An audio track dragged out as WMA, MP4, M4A and MP3: each file holds the
// whole track (two silent bars of two seconds and the two-second tone) as
// ffprobe reads it;
// the WAV in between is gone.
TEST_F(TracksEditing, AudioTracksDragOutCompressed) {
  if (!test::HaveSox() || !HaveFfprobe()) GTEST_SKIP() << "sox or ffprobe missing";
  ASSERT_TRUE(Start());
  SetSongAudioFormat(44100, 16);
  const std::string tone = (dir / "tone.wav").string();
  test::RunCapture("sox -n -r 44100 -b 16 -c 2 '" + tone + "' synth 2 sine 330 vol 0.4");
  const int row = 7;
  ASSERT_TRUE(DropFiles({tone}, At(2 * kEditBar + 300, row)));
  ASSERT_GT(Song.TrackVars->EventCount[row], 0);
  // The position moved on to the tone's end (two bars of a second each, then two seconds).
  EXPECT_NEAR(double(Song.TimeVars->CurrentTick.load()), 2 * kEditBar + 4 * kEditPPQ, 2);
  FromValue = ThruValue = 0;
  TrackNames[row] = "Tone";
  for (uint8_t type : {1, 2, 3, 4}) {
    SCOPED_TRACE(int(type));
    MainOptions.SetByte(MainOpt::DragAudioAs, type);
    // The MP3 encoder asks for its format: the one it proposes. The converter
    // runs in this process (a separate one would ask where no one answers).
    if (type == 4) answers.push_back([](QDialog* d) { d->accept(); });
    SeparateConverterFolder = dir.string() + "/";
    ASSERT_TRUE(tracks->PrepareDragOut(row, Qt::NoModifier));
    const std::string out = Arranger.DragFilePath;
    std::unique_ptr<QMimeData> offered(tracks->DragOutMimeData(row));
    const QList<QUrl> urls = offered->urls();
    ASSERT_EQ(urls.size(), 1) << ::testing::PrintToString(boxes);
    EXPECT_EQ(urls[0].toLocalFile().toStdString(), out);
    ASSERT_TRUE(std::filesystem::exists(out));
    // An MP3's length is read from its bit rate: less exact.
    EXPECT_NEAR(ProbedSeconds(out), 6.0, type == 4 ? 0.25 : 0.1) << out;
    EXPECT_FALSE(std::filesystem::exists(GetDragDropFolder() + "DROP_TEMP.WAV"));
    tracks->DragOutEnded(true);
  }
  SeparateConverterFolder.clear();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

const bool g_editLv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

// A MIDI track dragged out as audio: refused with 2734 while no soft synth is
// loaded; with the test instrument on port 17 the WAV holds the track alone,
// sounding at its notes, and the song's set-up is as before.
TEST_F(TracksEditing, MidiTrackDraggedOutAsAudioThroughTheSoftSynth) {
  ASSERT_TRUE(g_editLv2Path);
  ASSERT_TRUE(Start());
  SetSongAudioFormat(44100, 16);
  MainOptions.SetBool(MainOpt::DragMidiTracksAsFiles, false);
  MainOptions.SetByte(MainOpt::DragAudioAs, 0);
  FromValue = kEditBar;
  ThruValue = 2 * kEditBar - 1;
  ASSERT_TRUE(tracks->PrepareDragOut(piano, Qt::NoModifier));
  {
    std::unique_ptr<QMimeData> refused(tracks->DragOutMimeData(piano));
    EXPECT_TRUE(refused->urls().isEmpty());
  }
  EXPECT_TRUE(FlashShown("None of the VSTi/LV2 slots have any synth loaded"));
  EXPECT_FALSE(std::filesystem::exists(Arranger.DragFilePath));

  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(67, 0, "urn:vxw:test:synth", "VX Test Synth"));
  Song.TrackVars->Port[piano] = 17;
  Song.TrackVars->Port[bass] = 17;
  // A bass note in the second half of the first beat, where the piano is quiet.
  ASSERT_NE(InsertEvent(bass, 0x91, 40, 110, kEditBar + 300, 120, false), nullptr);
  Song.TrackVars->CurrentTrack = strings;
  DeselectAllTracks();
  Song.TrackVars->Selected[bass] = true;
  const int32_t pianoCount = Song.TrackVars->EventCount[piano], bassCount = Song.TrackVars->EventCount[bass];
  ASSERT_TRUE(tracks->PrepareDragOut(piano, Qt::NoModifier));
  const std::string out = Arranger.DragFilePath;
  EXPECT_EQ(std::filesystem::path(out).extension().string(), ".WAV");
  std::unique_ptr<QMimeData> offered(tracks->DragOutMimeData(piano));
  ASSERT_EQ(offered->urls().size(), 1);
  ASSERT_TRUE(std::filesystem::exists(out));
  // Bar 2 only: four quarter notes of the piano, each sounding at its beat.
  const std::string data = WaveData(out);
  const size_t frameBytes = 4, beatFrames = 22050;
  ASSERT_GE(data.size(), 4 * beatFrames * frameBytes);
  const auto level = [&](size_t from, size_t to) {
    int peak = 0;
    for (size_t f = from; f < to && (f + 1) * frameBytes <= data.size(); ++f) {
      int16_t v;
      std::memcpy(&v, data.data() + f * frameBytes, 2);
      peak = std::max(peak, std::abs(int(v)));
    }
    return peak;
  };
  for (size_t beat = 0; beat < 4; ++beat) {
    SCOPED_TRACE(beat);
    EXPECT_GT(level(beat * beatFrames + 200, beat * beatFrames + 4000), 600);
    // The note lasts an eighth: the second half of the beat is quiet (the
    // bass, on the same synth, is not in the file).
    EXPECT_LT(level(beat * beatFrames + 16000, beat * beatFrames + 21000), 200);
  }
  // The song's set-up is as before.
  EXPECT_EQ(Song.TrackVars->Port[piano], 17);
  EXPECT_EQ(Song.TrackVars->EventCount[piano], pianoCount);
  EXPECT_EQ(Song.TrackVars->EventCount[bass], bassCount);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, strings);
  EXPECT_TRUE(Song.TrackVars->Selected[bass]);
  EXPECT_FALSE(Song.TrackVars->Selected[piano]);
  EXPECT_EQ(FromValue, kEditBar);
  EXPECT_EQ(ThruValue, 2 * kEditBar - 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Track menu > "Auto Convert Individual MIDI Track to Audio Track": refused
// with 2734 while no soft synth is loaded; with one, "... to WAV File" writes
// the file asked for, and the MIDI track (its own
// destination, confirmed in the dialog) becomes a stereo audio track holding
// what the synth played of it, keeping its name, and one undo brings the
// notes back.
TEST_F(TracksEditing, MidiTrackConvertedToAnAudioTrackFromTheTrackMenu) {
  ASSERT_TRUE(g_editLv2Path);
  ASSERT_TRUE(Start());
  SetSongAudioFormat(44100, 16);
  TInstImagePopupMenuFrame* menu = tracks->InstImageFrame;
  menu->PopupTrackingNumber = piano;
  AnswerBox(QMessageBox::Ok);
  menu->AutoConvertMIDITracktoAudioTrack->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("None of the VSTi/LV2 slots have any synth loaded"), std::string::npos);
  EXPECT_EQ(Song.TrackVars->TrackType[piano], 1);

  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(67, 0, "urn:vxw:test:synth", "VX Test Synth"));
  Song.TrackVars->Port[piano] = 17;
  const std::string name = TrackNames[piano];
  const int32_t notes = Song.TrackVars->EventCount[piano];
  // "Auto Convert Individual MIDI Track to WAV File" asks for the file.
  const std::string wav = test::MakeTempDir("autoconvert") + "PIANO.WAV";
  AnswerFile(wav);
  AnswerBox(QMessageBox::No);  // test the file now?
  menu->AutoConvertMidiTrackToWaveFile->trigger();
  for (int i = 0; i < 20; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(wav));
  EXPECT_GT(WaveData(wav).size(), 44100u);
  EXPECT_EQ(Song.TrackVars->TrackType[piano], 1) << "the track stays MIDI";
  int offered = -1;
  answers.push_back([&](QDialog* d) {
    offered = d->findChild<QLineEdit*>("MemoID217")->text().toInt();
    d->accept();
  });
  menu->AutoConvertMIDITracktoAudioTrack->trigger();
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(offered, piano) << "the source itself is offered";
  EXPECT_EQ(Song.TrackVars->TrackType[piano], 3);
  EXPECT_EQ(TrackNames[piano], name);
  int regions = 0;
  for (EvPntr e = Song.TrackEventHeads[piano]; e; e = e == Song.TrackEventTails[piano] ? nullptr : e->next) {
    EXPECT_EQ(e->EventType, 126) << "only audio is left";
    ++regions;
  }
  ASSERT_GE(regions, 1);
  // The rendered audio sounds: the region's file holds more than silence.
  const TWaveEvent* w = GetWaveEvent(Song.TrackEventHeads[piano]);
  ASSERT_NE(w, nullptr);
  const std::string data = WaveData(w->TempFileName);
  int peak = 0;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    int16_t v;
    std::memcpy(&v, data.data() + i, 2);
    peak = std::max(peak, std::abs(int(v)));
  }
  EXPECT_GT(peak, 600);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, piano);
  EXPECT_FALSE(std::filesystem::exists(TempFolder + "Temp123a.Wav"));
  ASSERT_TRUE(form->MenuUndo->isEnabled());
  form->MenuUndo->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Song.TrackVars->TrackType[piano], 1);
  EXPECT_EQ(Song.TrackVars->EventCount[piano], notes);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The drop station: a track dragged over the picture picks the quadrant
// under the pointer; dropped there, the track is rendered into the station
// (MID quadrant: a Standard MIDI File), which turns green and offers the
// file; dragged out from there the station is idle again and the file stays.
// An audio track dropped on the MID quadrant writes nothing; a new drag-out
// deletes a file the station still holds.
TEST_F(TracksEditing, DropStationRendersTheQuadrantsFileAndOffersIt) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(Start());
  QLabel* image = tracks->DropStationImage;
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(tracks->DropStationPanel->isVisibleTo(tracks));
  EXPECT_EQ(tracks->DropStationPicture, "drop_station_normal.bmp");
  EXPECT_FALSE(tracks->DropStationGreen);
  const QPoint topLeft(2, 2), bottomRight(image->width() - 3, image->height() - 3);
  const QPoint bottomLeft(2, image->height() - 3);
  const auto hover = [&](QMimeData* data, QPoint at) {
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &move);
    return enter.isAccepted() && move.isAccepted();
  };
  const auto dropOnStation = [&](int track, QPoint at) {
    EXPECT_TRUE(tracks->PrepareDragOut(track, Qt::NoModifier));
    Arranger.RowDragTrack = track;
    std::unique_ptr<QMimeData> data(tracks->DragOutMimeData(track));
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &drop);
    EXPECT_TRUE(Arranger.DropStationRenderPending);
    tracks->DragOutEnded(drop.isAccepted());
    Pump();
    EXPECT_FALSE(Arranger.DropStationRenderPending);
  };

  MainOptions.SetBool(MainOpt::DragMidiTracksAsFiles, false);
  ASSERT_TRUE(tracks->PrepareDragOut(piano, Qt::NoModifier));
  {
    std::unique_ptr<QMimeData> data(tracks->DragOutMimeData(piano));
    EXPECT_TRUE(hover(data.get(), topLeft));
    EXPECT_EQ(Arranger.DropStationFormat, 1);
    EXPECT_EQ(tracks->DropStationPicture, "drop_station_wav_hover.bmp");
    EXPECT_TRUE(hover(data.get(), bottomLeft));
    EXPECT_EQ(Arranger.DropStationFormat, 3);
    EXPECT_EQ(tracks->DropStationPicture, "drop_station_wma_hover.bmp");
    QDragLeaveEvent leave;
    QApplication::sendEvent(image, &leave);
    EXPECT_EQ(Arranger.DropStationFormat, 0);
    EXPECT_EQ(tracks->DropStationPicture, "drop_station_normal.bmp");
  }

  // The MID quadrant gives a Standard MIDI File even with the audio option.
  dropOnStation(piano, bottomRight);
  const std::string held = Arranger.DragFilePath;
  EXPECT_EQ(std::filesystem::path(held).extension().string(), ".MID");
  ASSERT_TRUE(std::filesystem::exists(held));
  EXPECT_EQ(FileNoteTimes(held, 60).size(), 16u);
  EXPECT_TRUE(Arranger.DropStationHasFile);
  EXPECT_TRUE(tracks->DropStationGreen);
  EXPECT_EQ(tracks->DropStationPicture, "drop_station_mid_active.bmp");
  EXPECT_EQ(Arranger.RowDragTrack, 0);
  std::unique_ptr<QMimeData> offered(tracks->DropStationMimeData());
  ASSERT_EQ(offered->urls().size(), 1);
  EXPECT_EQ(offered->urls()[0].toLocalFile().toStdString(), held);
  // A new drag-out clears the station and deletes the file it still holds.
  ASSERT_TRUE(tracks->PrepareDragOut(bass, Qt::NoModifier));
  EXPECT_FALSE(std::filesystem::exists(held));
  EXPECT_FALSE(Arranger.DropStationHasFile);
  EXPECT_FALSE(tracks->DropStationGreen);

  // Rendered again and dragged from the station to another program: the
  // station is idle, the file stays for that program.
  dropOnStation(piano, bottomRight);
  const std::string given = Arranger.DragFilePath;
  ASSERT_TRUE(Arranger.DropStationHasFile);
  tracks->DropStationDragEnded(true);
  EXPECT_FALSE(Arranger.DropStationHasFile);
  EXPECT_EQ(tracks->DropStationPicture, "drop_station_normal.bmp");
  ASSERT_TRUE(tracks->PrepareDragOut(bass, Qt::NoModifier));
  EXPECT_TRUE(std::filesystem::exists(given));

  // An audio track on the MID quadrant: refused; on the WAV quadrant: a WAV.
  SetSongAudioFormat(44100, 16);
  const std::string tone = (dir / "tone.wav").string();
  test::RunCapture("sox -n -r 44100 -b 16 -c 2 '" + tone + "' synth 1 sine 440 vol 0.4");
  const int row = 8;
  ASSERT_TRUE(DropFiles({tone}, At(kEditBar, row)));
  dropOnStation(row, bottomRight);
  EXPECT_TRUE(FlashShown("drop an audio track to a .MID file"));
  EXPECT_FALSE(Arranger.DropStationHasFile);
  EXPECT_EQ(tracks->DropStationPicture, "drop_station_normal.bmp");
  dropOnStation(row, topLeft);
  EXPECT_EQ(std::filesystem::path(Arranger.DragFilePath).extension().string(), ".WAV");
  EXPECT_TRUE(std::filesystem::exists(Arranger.DragFilePath));
  EXPECT_EQ(tracks->DropStationPicture, "drop_station_wav_active.bmp");
  // Loading a file clears the station and deletes the file it held.
  const std::string stationWave = Arranger.DragFilePath;
  ASSERT_TRUE(DropFiles({tone}, At(kEditBar, row + 1)));
  EXPECT_FALSE(std::filesystem::exists(stationWave));
  EXPECT_FALSE(Arranger.DropStationHasFile);
  EXPECT_EQ(tracks->DropStationPicture, "drop_station_normal.bmp");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A format-0 file dropped with Ctrl held is inserted: the track's notes from
// the drop on move later by the dropped length; without Ctrl it is merged.
TEST_F(TracksEditing, CtrlDropInsertsAFormatZeroFile) {
  ASSERT_TRUE(Start());
  const std::string mid = FormatZeroFile("insert", "1, 0, Note_on_c, 0, 67, 90\n1, 240, Note_off_c, 0, 67, 0\n"
                                                   "1, 1440, Note_on_c, 0, 69, 90\n1, 1680, Note_off_c, 0, 69, 0\n", 1680);
  ASSERT_FALSE(mid.empty());
  const auto saved = UiServices.KeyIsDown;
  UiServices.KeyIsDown = [](int vk) { return vk == VK_CONTROL; };
  ASSERT_TRUE(DropFiles({mid}, At(kEditBar + 200, piano)));
  UiServices.KeyIsDown = saved;
  // The dropped notes at bar 2; the piano's own notes from there on 1,680
  // ticks later; track 48 is empty again.
  EXPECT_EQ(NoteTimes(piano, 67), (std::vector<int32_t>{kEditBar}));
  EXPECT_EQ(NoteTimes(piano, 69), (std::vector<int32_t>{kEditBar + 1440}));
  std::vector<int32_t> own;
  for (int32_t t = 0; t < 16 * kEditPPQ; t += kEditPPQ) own.push_back(t < kEditBar ? t : t + 1680);
  EXPECT_EQ(NoteTimes(piano, 60), own);
  EXPECT_EQ(Song.TrackVars->EventCount[48], 0);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, piano);
  // The position moves on to the bar after the track's last note.
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), CeilTickToBar(15 * kEditPPQ + 1680 + 240));

  // Without Ctrl, on the bass (the view back at the start): the notes join
  // the bass in place.
  tracks->SetNow(0);
  Pump();
  ASSERT_TRUE(DropFiles({mid}, At(kEditBar + 200, bass)));
  EXPECT_EQ(NoteTimes(bass, 67), (std::vector<int32_t>{kEditBar}));
  EXPECT_EQ(NoteTimes(bass, 40).front(), 0);
  EXPECT_EQ(NoteTimes(bass, 40).back(), 15 * kEditPPQ);
}

// Options > "Options for DAW Plugin Mode...": the check boxes and the type
// are stored whichever button closes the dialog; a folder that does not
// exist keeps it open with an error; the station hides with dragging out
// off. "Recycle Now" empties the folder into the trash and counts the files.
TEST_F(TracksEditing, DragDropSettingsDialogStoresTheOptions) {
  ASSERT_TRUE(Start());
  // The trash of a home on this volume.
  const std::filesystem::path trash = dir / "xdg";
  std::filesystem::create_directories(trash);
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", dir.c_str(), 1);
  setenv("XDG_DATA_HOME", trash.c_str(), 1);
  const std::string folder = (dir / "drops").string() + "/";
  std::filesystem::create_directories(folder);
  QAction* item = form->findChild<QAction*>("OptionsforDAWPluginMode1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().toStdString(), "Options for DAW Plugin Mode...");
  answers.push_back([&](QDialog* d) {
    auto* dialog = qobject_cast<TDragDropDialog2*>(d);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->CheckBox1->isChecked());
    EXPECT_TRUE(dialog->CheckBox2->isChecked());  // MIDI tracks as audio: the option is off
    EXPECT_EQ(dialog->Edit4->text().toStdString(), GetDragDropFolder());
    dialog->CheckBox1->setChecked(false);
    dialog->CheckBox2->setChecked(false);
    dialog->DragAudioCombo->setCurrentIndex(3);
    dialog->Edit4->setText(QString::fromStdString((dir / "missing").string()));
    AnswerBox(QMessageBox::Ok);  // "does not exist"
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(),
                            [](const std::string& b) { return b.find("does not exist") != std::string::npos; }));
    // Cancel with a folder that exists closes it; the boxes were stored already.
    dialog->Edit4->setText(QString::fromStdString(folder));
    dialog->reject();
  });
  item->trigger();
  Pump();
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::AllowDragDrop));
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::DragMidiTracksAsFiles));
  EXPECT_EQ(MainOptions.GetByte(MainOpt::DragAudioAs), 3);
  EXPECT_EQ(GetDragDropFolder(), folder);
  EXPECT_FALSE(tracks->DropStationPanel->isVisibleTo(tracks));
  // Drag-outs go to the new folder.
  MainOptions.SetBool(MainOpt::AllowDragDrop, true);
  ASSERT_TRUE(tracks->PrepareDragOut(piano, Qt::NoModifier));
  EXPECT_EQ(std::filesystem::path(Arranger.DragFilePath).parent_path().string() + "/", folder);

  for (const char* name : {"a.wav", "b.mid", "c.m4a"}) std::ofstream(folder + name) << "x";
  answers.push_back([&](QDialog* d) {
    auto* dialog = qobject_cast<TDragDropDialog2*>(d);
    ASSERT_NE(dialog, nullptr);
    AnswerBox(QMessageBox::Yes);
    dialog->Button2->click();
    dialog->accept();
  });
  item->trigger();
  Pump();
  EXPECT_TRUE(FlashShown("3 Files were recycled"));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_TRUE(std::filesystem::exists(trash / "Trash" / "files" / "b.mid"));
  EXPECT_TRUE(tracks->DropStationPanel->isVisibleTo(tracks));
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", home.c_str(), 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A track's number label dragged within the window moves the track to the
// row border nearest the pointer; Ctrl at the release copies it there. A
// drag-out dropped back on the window moves the track the same way.
TEST_F(TracksEditing, NumberLabelDragMovesOrCopiesTheTrackToAnotherRow) {
  ASSERT_TRUE(Start());
  MainOptions.SetBool(MainOpt::AllowDragDrop, false);  // no drag-out however far the pointer goes
  const int source = piano;
  ASSERT_LT(source, 40);
  TrackNames[source] = "Mover";
  const int32_t events = Song.TrackVars->EventCount[source];
  // The label's point at the top border of a row (in window coordinates).
  auto border = [this](QWidget* label, int row) {
    const int32_t y = tracks->TrackNumToWindowYPos(row);
    return label->mapFromGlobal(tracks->mapToGlobal(QPoint(10, y + 1)));
  };
  auto mouse = [](QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, mods);
    QApplication::sendEvent(w, &e);
  };
  auto drag = [&](int from, int toBorder, Qt::KeyboardModifiers releaseMods) {
    TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(from);
    ASSERT_NE(strip, nullptr) << from;
    QWidget* label = strip->TrackNumberLabel;
    mouse(label, QEvent::MouseButtonPress, QPoint(5, 5), Qt::NoModifier);
    mouse(label, QEvent::MouseMove, border(label, toBorder) - QPoint(0, 10), Qt::NoModifier);
    mouse(label, QEvent::MouseMove, border(label, toBorder), Qt::NoModifier);
    EXPECT_EQ(Arranger.RowDropTrack, toBorder);
    mouse(label, QEvent::MouseButtonRelease, border(label, toBorder), releaseMods);
    Pump();
    EXPECT_EQ(Arranger.RowDragTrack, 0);
  };
  // Down past two rows: the tracks between move up by one.
  const std::string below1 = TrackNames[source + 1], below2 = TrackNames[source + 2];
  drag(source, source + 3, Qt::NoModifier);
  EXPECT_EQ(TrackNames[source + 2], "Mover");
  EXPECT_EQ(Song.TrackVars->EventCount[source + 2], events);
  EXPECT_EQ(TrackNames[source], below1);
  EXPECT_EQ(TrackNames[source + 1], below2);
  // Copied with Ctrl above its first place: both rows hold it.
  drag(source + 2, source, Qt::ControlModifier);
  EXPECT_EQ(TrackNames[source], "Mover");
  EXPECT_EQ(Song.TrackVars->EventCount[source], events);
  EXPECT_EQ(TrackNames[source + 3], "Mover");
  EXPECT_EQ(Song.TrackVars->EventCount[source + 3], events);
  // Released on its own row: nothing moves.
  const std::string before = TrackNames[source + 1];
  drag(source, source, Qt::NoModifier);
  EXPECT_EQ(TrackNames[source], "Mover");
  EXPECT_EQ(TrackNames[source + 1], before);

  // A drag-out of the copy dropped back on the row border below the next
  // track: the copy moves there, no file is written.
  MainOptions.SetBool(MainOpt::AllowDragDrop, true);
  ASSERT_TRUE(tracks->PrepareDragOut(source + 3, Qt::NoModifier));
  Arranger.RowDragTrack = source + 3;  // as the drag-out's start sets it
  std::unique_ptr<QMimeData> data(tracks->DragOutMimeData(source + 3));
  const QPoint at(300, tracks->TrackNumToWindowYPos(source + 5) + 1);
  QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tracks, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tracks, &drop);
  EXPECT_EQ(TrackNames[source + 4], "Mover");
  EXPECT_EQ(Song.TrackVars->EventCount[source + 4], events);
  EXPECT_FALSE(std::filesystem::exists(Arranger.DragFilePath));
  EXPECT_EQ(Arranger.RowDragTrack, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
