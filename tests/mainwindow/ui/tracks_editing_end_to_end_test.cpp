// Editing in the Tracks window as a user does it, in the program started
// through its own start-up offscreen: the mouse highlight sets From/Thru and
// the selected tracks, Shift-click and Alt-click, row resizing, the keys,
// Delete with Edit > Undo, range drags that move and copy MIDI between
// tracks, files dropped from the desktop and Play Selected Area heard on the
// capture port.
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "audio/editing/insert_wave.h"
#include "audio/editing/range_copy.h"
#include "audio/engine/audio_time.h"
#include "core/dialog_globals.h"
#include "core/event_list.h"
#include "core/event_payload.h"
#include "core/flash_messages.h"
#include "core/shared_globals.h"
#include "core/song_texts.h"
#include "core/tempo_map.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/undo_history.h"
#include "platform/midi.h"
#include "settings/track_services.h"
#include "song/track_settings.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {
namespace {

constexpr int kPPQ = 480;
constexpr int kBar = 4 * kPPQ;

// Three tracks of quarter notes through four bars at 120 BPM: channel 1
// pitch 60, channel 2 pitch 40, channel 3 pitch 72.
std::string WriteSong(const std::filesystem::path& dir, const std::string& name) {
  const auto csv = dir / (name + ".csv");
  const auto mid = dir / (name + ".mid");
  std::ofstream out(csv);
  out << "0, 0, Header, 1, 4, " << kPPQ << "\n1, 0, Start_track\n1, 0, Tempo, 500000\n"
      << "1, 0, Time_signature, 4, 2, 24, 8\n1, 0, End_track\n";
  const int pitches[] = {60, 40, 72};
  const char* names[] = {"Piano", "Bass", "Strings"};
  for (int k = 0; k < 3; ++k) {
    const int tr = k + 2;
    out << tr << ", 0, Start_track\n" << tr << ", 0, Title_t, \"" << names[k] << "\"\n";
    for (int b = 0; b < 16; ++b) {
      out << tr << ", " << b * kPPQ << ", Note_on_c, " << k << ", " << pitches[k] << ", 100\n";
      out << tr << ", " << b * kPPQ + 240 << ", Note_off_c, " << k << ", " << pitches[k] << ", 0\n";
    }
    out << tr << ", " << 16 * kPPQ << ", End_track\n";
  }
  out << "0, 0, End_of_file\n";
  out.close();
  const std::string cmd = "csvmidi " + csv.string() + " " + mid.string();
  return std::system(cmd.c_str()) == 0 ? mid.string() : std::string();
}

// Note-on times of a track (pitch given, or any).
std::vector<int32_t> NoteTimes(int track, int pitch = -1) {
  std::vector<int32_t> out;
  for (EvPntr e = TrackEventHeads[track]; e; e = e->next) {
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0 && (pitch < 0 || e->ByteB == pitch)) out.push_back(e->TimeStamp);
    if (e == TrackEventTails[track]) break;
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
  for (int32_t t = 0; t < 16 * kPPQ; t += kPPQ)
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
    return samples / SongSampleRate * 2.0 * kPPQ;
  }
  QPoint At(int32_t tick, int track) const { return QPoint(tracks->TickToX(tick), RowMid(track)); }

  void UseSnap(bool on) {
    if (tracks->SnapTo != on) tracks->SnapButton->click();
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
  const int x1 = tracks->TickToX(kPPQ + 100), x2 = tracks->TickToX(3 * kPPQ + 300);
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
      EXPECT_EQ(FromValue, kPPQ);
      EXPECT_EQ(ThruValue, 4 * kPPQ - 1);
    } else {
      // The anchor keeps its pixel; the moving edge snaps to the pixel that
      // starts a whole tick (a Thru edge one pixel before the next one).
      EXPECT_NEAR(FromValue, TickAt(lo), 1.5);
      EXPECT_NEAR(ThruValue, TickAt(c.pressX < c.releaseX ? hi : hi + 1) - 1, 1.5);
    }
    EXPECT_EQ(TrackVars->CurrentTrack, c.pressTrack);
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
  const int x = tracks->TickToX(5 * kPPQ);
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
  FromValue = kPPQ;
  ThruValue = 2 * kPPQ;
  const int current = TrackVars->CurrentTrack;
  const QPoint there(tracks->TickToX(7 * kPPQ), RowMid(current == 3 ? 4 : 3));
  Click(there, Qt::AltModifier);
  EXPECT_NEAR(tracks->Now, TickAt(there.x()), 1.5);
  EXPECT_EQ(TimeVars->CurrentTick.load(), tracks->Now);
  EXPECT_EQ(FromValue, kPPQ);
  EXPECT_EQ(ThruValue, 2 * kPPQ);
  EXPECT_EQ(TrackVars->CurrentTrack, current);
  // A plain click in the lanes moves the position and makes the row current.
  Click(At(9 * kPPQ, 4));
  EXPECT_EQ(TrackVars->CurrentTrack, 4);
  EXPECT_NEAR(tracks->Now, 9 * kPPQ, 23);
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
    ASSERT_TRUE(RowResizeHover);
    Send(QEvent::MouseButtonPress, QPoint(x, edge));
    Send(QEvent::MouseMove, QPoint(x, edge + c.dy));
    Send(QEvent::MouseButtonRelease, QPoint(x, edge + c.dy));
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
  EXPECT_TRUE(RowResizeHover);
  stripMouse(QEvent::MouseButtonPress, edge, Qt::LeftButton);
  stripMouse(QEvent::MouseMove, edge + QPoint(0, 20), Qt::LeftButton);
  stripMouse(QEvent::MouseButtonRelease, edge + QPoint(0, 20), Qt::NoButton);
  EXPECT_EQ(RowHeights[2], 65);
}

TEST_F(TracksEditing, KeysMoveByBeatsChangeTheTrackAndSelectWholeTracks) {
  ASSERT_TRUE(Start());
  tracks->setFocus();
  Click(At(5 * kPPQ + 200, 2));
  const int32_t start = tracks->Now;
  ASSERT_GT(start, 5 * kPPQ);
  ASSERT_LT(start, 6 * kPPQ);
  QTest::keyClick(tracks, Qt::Key_Right);
  EXPECT_EQ(tracks->Now, 6 * kPPQ);
  QTest::keyClick(tracks, Qt::Key_Left);
  QTest::keyClick(tracks, Qt::Key_Left);
  EXPECT_EQ(tracks->Now, 4 * kPPQ);
  EXPECT_EQ(TimeVars->CurrentTick.load(), 4 * kPPQ);
  // Inside the first beat Left stops at the song start.
  Click(At(100, 2));
  QTest::keyClick(tracks, Qt::Key_Left);
  EXPECT_EQ(tracks->Now, 0);

  EXPECT_EQ(TrackVars->CurrentTrack, 2);
  QTest::keyClick(tracks, Qt::Key_Down);
  EXPECT_EQ(TrackVars->CurrentTrack, 3);
  QTest::keyClick(tracks, Qt::Key_Up);
  QTest::keyClick(tracks, Qt::Key_Up);
  QTest::keyClick(tracks, Qt::Key_Up);
  EXPECT_EQ(TrackVars->CurrentTrack, 1);

  // Ctrl+A: the whole current track (its last note ends at 15 beats + 240).
  TrackVars->CurrentTrack = bass;
  QTest::keyClick(tracks, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, 15 * kPPQ + 240);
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
  Drag(At(kBar + 60, top), At(2 * kBar - 60, bottom));
  ASSERT_EQ(FromValue, kBar);
  ASSERT_EQ(ThruValue, 2 * kBar - 1);
  const auto pianoBefore = NoteTimes(piano), stringsBefore = NoteTimes(strings);
  QTest::keyClick(tracks, Qt::Key_Delete);
  for (int t : {piano, bass}) {
    for (int32_t when : NoteTimes(t)) EXPECT_TRUE(when < kBar || when >= 2 * kBar) << t << " " << when;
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
  Drag(At(kBar + 60, piano), At(2 * kBar - 60, piano));
  ASSERT_EQ(FromValue, kBar);
  ASSERT_EQ(ThruValue, 2 * kBar - 1);
  const int empty = 6;
  ASSERT_EQ(TrackVars->EventCount[empty], 0);

  // Shift at the release moves the range two bars later onto the empty track.
  const QPoint grab = At(kBar + kPPQ, piano);
  const int dx = tracks->TickToX(3 * kBar + kPPQ) - grab.x();
  Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
  ASSERT_TRUE(tracks->StartedDragging);
  Send(QEvent::MouseMove, grab + QPoint(dx / 2, 0), Qt::ControlModifier);
  Send(QEvent::MouseMove, QPoint(grab.x() + dx, RowMid(empty)), Qt::ControlModifier);
  Send(QEvent::MouseButtonRelease, QPoint(grab.x() + dx, RowMid(empty)), Qt::ShiftModifier);
  Pump();
  EXPECT_EQ(NoteTimes(empty), Beats(3 * kBar, 4 * kBar - 1));
  EXPECT_EQ(NoteTimes(piano).size(), 12u);
  for (int32_t when : NoteTimes(piano)) EXPECT_TRUE(when < kBar || when >= 2 * kBar) << when;
  EXPECT_EQ(FromValue, 3 * kBar);
  EXPECT_EQ(TrackVars->TrackType[empty], 1);
  // Edit > Undo takes the move back.
  form->MenuUndo->trigger();
  Pump();
  EXPECT_EQ(NoteTimes(piano).size(), 16u);
  EXPECT_TRUE(NoteTimes(empty).empty());

  // Alt copies; a move of a few pixels keeps the time and only changes the track.
  FromValue = kBar;
  ThruValue = 2 * kBar - 1;
  TrackVars->CurrentTrack = piano;
  const QPoint grab2 = At(kBar + 2 * kPPQ, piano);
  Send(QEvent::MouseButtonPress, grab2, Qt::ControlModifier);
  ASSERT_TRUE(tracks->StartedDragging);
  Send(QEvent::MouseMove, QPoint(grab2.x() + 6, RowMid(empty)), Qt::ControlModifier);
  Send(QEvent::MouseButtonRelease, QPoint(grab2.x() + 6, RowMid(empty)), Qt::AltModifier);
  Pump();
  EXPECT_EQ(NoteTimes(empty), Beats(kBar, 2 * kBar - 1));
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
  TrackVars->TrackType[src] = 2;
  TrackVars->TrackType[dst] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, src, tone, false, false, 0, false));
  const auto audioAt = [](int slot) {
    std::vector<std::pair<int32_t, std::string>> out;
    for (EvPntr e = TrackEventHeads[slot]; e; e = e == TrackEventTails[slot] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      const TWaveEvent* w = GetWaveEvent(e);
      out.emplace_back(e->TimeStamp, test::ReadFileBytes(w->TempFileName).substr(size_t(w->FileDataOffset),
                                                                                   size_t(w->WaveDataSize)));
    }
    return out;
  };
  const auto original = audioAt(src);
  ASSERT_EQ(original.size(), 1u);
  const std::string piece = original[0].second.substr(size_t(FileBytesAtTick(kBar)),
                                                      size_t(FileBytesAtTick(2 * kBar) - FileBytesAtTick(kBar)));
  const auto drag = [&](Qt::KeyboardModifiers atRelease) {
    FromValue = kBar;
    ThruValue = 2 * kBar - 1;
    TrackVars->CurrentTrack = src;
    DeselectAllTracks();
    // A drag onto a row reaching under the lanes turns the tracks a screen
    // on; each drag starts from the first screen.
    tracks->NewTopTrack(1);
    const QPoint grab = At(kBar + kPPQ, src);
    Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
    ASSERT_TRUE(tracks->StartedDragging);
    Send(QEvent::MouseMove, QPoint(grab.x(), RowMid(dst)), Qt::ControlModifier);
    Send(QEvent::MouseButtonRelease, QPoint(grab.x(), RowMid(dst)), atRelease);
    Pump();
  };

  drag(Qt::ShiftModifier);
  auto moved = audioAt(dst);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].first, kBar);
  EXPECT_TRUE(moved[0].second == piece) << "the moved audio differs";
  for (const auto& [tick, data] : audioAt(src)) EXPECT_TRUE(tick >= 2 * kBar || tick + 1 <= kBar) << tick;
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
  TrackVars->TrackType[audioWithData] = 2;
  InsertEvent(audioWithData, 0xB0, 7, 100, 0, 0, false);
  TrackVars->TrackType[emptyAudio] = 2;
  FromValue = kBar;
  ThruValue = 2 * kBar - 1;
  TrackVars->CurrentTrack = piano;
  DeselectAllTracks();
  const auto pianoBefore = NoteTimes(piano);
  const QPoint grab = At(kBar + kPPQ, piano);

  Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
  Send(QEvent::MouseMove, QPoint(grab.x(), RowMid(audioWithData)), Qt::ControlModifier);
  EXPECT_EQ(tracks->cursor().shape(), Qt::ForbiddenCursor);
  Send(QEvent::MouseButtonRelease, QPoint(grab.x(), RowMid(audioWithData)), Qt::ShiftModifier);
  Pump();
  EXPECT_TRUE(FlashShown("MIDI can not be dropped onto an audio track"));
  EXPECT_EQ(NoteTimes(piano), pianoBefore);
  EXPECT_TRUE(NoteTimes(audioWithData).empty());

  FromValue = kBar;
  ThruValue = 2 * kBar - 1;
  TrackVars->CurrentTrack = piano;
  Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
  Send(QEvent::MouseMove, QPoint(grab.x(), RowMid(emptyAudio)), Qt::ControlModifier);
  EXPECT_EQ(tracks->cursor().shape(), Qt::DragMoveCursor);
  Send(QEvent::MouseButtonRelease, QPoint(grab.x(), RowMid(emptyAudio)), Qt::AltModifier);
  Pump();
  EXPECT_EQ(TrackVars->TrackType[emptyAudio], 1);
  EXPECT_EQ(NoteTimes(emptyAudio), Beats(kBar, 2 * kBar - 1));

  // Esc during a drag ends it without a drop.
  FromValue = kBar;
  ThruValue = 2 * kBar - 1;
  TrackVars->CurrentTrack = piano;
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
  const auto csv = dir / "drop.csv";
  std::ofstream(csv) << "0, 0, Header, 0, 1, 480\n1, 0, Start_track\n1, 0, Note_on_c, 5, 50, 90\n"
                        "1, 240, Note_off_c, 5, 50, 0\n1, 480, Note_on_c, 5, 52, 90\n1, 720, Note_off_c, 5, 52, 0\n"
                        "1, 720, End_track\n0, 0, End_of_file\n";
  const std::string mid = (dir / "drop.mid").string();
  ASSERT_EQ(std::system(("csvmidi " + csv.string() + " " + mid).c_str()), 0);
  const std::string txt = (dir / "notes.txt").string();
  std::ofstream(txt) << "x";
  const int row = 10;
  ASSERT_EQ(TrackVars->EventCount[row], 0);
  const QPoint at = At(2 * kBar + 300, row);

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(txt)), QUrl::fromLocalFile(QString::fromStdString(mid))});
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tracks, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tracks, &drop);
  Pump();
  EXPECT_TRUE(FlashShown("notes.txt is not one of the file types currently supported for drag/drop"));
  EXPECT_EQ(TrackVars->CurrentTrack, row);
  EXPECT_EQ(TimeVars->CurrentTick.load() % kBar, 0);
  EXPECT_EQ(NoteTimes(row, 50), (std::vector<int32_t>{2 * kBar}));
  EXPECT_EQ(NoteTimes(row, 52), (std::vector<int32_t>{2 * kBar + kPPQ}));
  EXPECT_EQ(NoteTimes(piano).size(), 16u);
  EXPECT_TRUE(SongModified);
}

TEST_F(TracksEditing, PlaySelectedAreaPlaysOnlyTheSelectionAndKeepsTheSolos) {
  ASSERT_TRUE(Start());
  MidiRescanDevices();
  const int device = FindMidiOutDevice("Capture Out 1");
  ASSERT_GE(device, 0);
  UseSnap(true);
  Drag(At(kBar + 60, bass), At(kBar + 2 * kPPQ - 60, bass));
  ASSERT_EQ(FromValue, kBar);
  ASSERT_EQ(ThruValue, kBar + 2 * kPPQ - 1);
  ThruValue = kBar + 2 * kPPQ - 200;  // well before the next note
  TrackVars->Solo[strings] = true;
  const bool soloSwitch = Switches->SoloMode.load();
  TimeVars->CurrentTick.store(100);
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
  // The user's solo set-up and the position are as before.
  EXPECT_TRUE(TrackVars->Solo[strings]);
  EXPECT_FALSE(TrackVars->Solo[bass]);
  EXPECT_EQ(Switches->SoloMode.load(), soloSwitch);
  EXPECT_EQ(TimeVars->CurrentTick.load(), 100);
  EXPECT_FALSE(PlayingSelection);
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
  TrackNames[piano] = "Pi:a<n>o/..\\x*?\"";
  FromValue = kBar;
  ThruValue = 2 * kBar - 1;
  TrackVars->CurrentTrack = bass;
  DeselectAllTracks();
  ASSERT_TRUE(tracks->PrepareDragOut(piano, Qt::NoModifier));
  const std::filesystem::path first = DragFilePath;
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
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], kPPQ);
  EXPECT_TRUE(FileNoteTimes(first.string(), 40).empty());
  // The range, the current track and the selection are as before.
  EXPECT_EQ(FromValue, kBar);
  EXPECT_EQ(ThruValue, 2 * kBar - 1);
  EXPECT_EQ(TrackVars->CurrentTrack, bass);
  for (int t = 1; t <= 48; ++t) EXPECT_FALSE(TrackVars->Selected[t]) << t;

  // A second drag of the same track gets the next free number.
  ASSERT_TRUE(tracks->PrepareDragOut(piano, Qt::NoModifier));
  EXPECT_EQ(std::filesystem::path(DragFilePath).filename().string(), "three_Pi_a(n)o-..-x--'_1.MID");
  // A track without a name, and an empty track.
  TrackNames[bass].clear();
  ASSERT_TRUE(tracks->PrepareDragOut(bass, Qt::NoModifier));
  EXPECT_EQ(std::filesystem::path(DragFilePath).filename().string(), "three_Untitled_Track_0.MID");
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
    for (EvPntr e = TrackEventHeads[slot]; e; e = e == TrackEventTails[slot] ? nullptr : e->next)
      if (e->EventType == kAudioEventType) out.emplace_back(e->TimeStamp, GetWaveEvent(e)->WaveDataSize);
    return out;
  };
  const auto drop = [&](std::vector<std::string> files, QPoint at) {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tracks, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent ev(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tracks, &ev);
    Pump();
  };

  const int row = 7;
  drop({tone}, At(2 * kBar + 300, row));
  EXPECT_NE(TrackVars->TrackType[row], 1);
  EXPECT_EQ(regions(row), (std::vector<std::pair<int32_t, int64_t>>{{2 * kBar, int64_t(toneData.size())}}));
  EXPECT_EQ(TrackVars->CurrentTrack, row);

  // Onto the piano track (MIDI with notes): the files go past it, one a track.
  drop({tone, tone2}, At(kBar, piano));
  EXPECT_TRUE(regions(piano).empty());
  EXPECT_EQ(NoteTimes(piano).size(), 16u);
  EXPECT_TRUE(FlashShown("The destination track you selected was a MIDI track with data"));
  std::vector<int> landed;
  for (int t = 1; t <= 48; ++t)
    if (t != row && !regions(t).empty()) landed.push_back(t);
  ASSERT_EQ(landed.size(), 2u);
  EXPECT_GT(landed[0], piano);
  EXPECT_EQ(regions(landed[0]), (std::vector<std::pair<int32_t, int64_t>>{{kBar, int64_t(toneData.size())}}));
  EXPECT_EQ(regions(landed[1]), (std::vector<std::pair<int32_t, int64_t>>{{kBar, int64_t(WaveData(tone2).size())}}));

  // Dragging the first row out: the whole track (From = Thru), from the song
  // start, as a WAV whose samples after the two silent bars are the tone's.
  TrackNames[row] = "Lead/Vox";
  FromValue = ThruValue = 0;
  TrackVars->CurrentTrack = piano;
  ASSERT_TRUE(tracks->PrepareDragOut(row, Qt::NoModifier));
  const std::filesystem::path out = DragFilePath;
  EXPECT_EQ(out.filename().string(), "three_Lead-Vox_0.WAV");
  std::unique_ptr<QMimeData> offered(tracks->DragOutMimeData(row));
  EXPECT_FALSE(std::filesystem::exists(out));
  const QList<QUrl> urls = offered->urls();
  ASSERT_EQ(urls.size(), 1);
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(test::RunCapture("soxi -r '" + out.string() + "'"), "44100");
  const std::string written = WaveData(out.string());
  const size_t silence = size_t(FileBytesAtTick(2 * kBar));
  ASSERT_GE(written.size(), silence + toneData.size());
  EXPECT_TRUE(written.compare(silence, toneData.size(), toneData) == 0) << "the dragged-out tone differs";
  EXPECT_GE(written.find_first_not_of('\0'), silence - 4);  // two silent bars first
  // The range and the current track are as before.
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, 0);
  EXPECT_EQ(TrackVars->CurrentTrack, piano);

  // Delete over the audio row and the piano: the piano's notes of the beat
  // go, the audio keeps its place with the beat silent; Undo gives both back.
  const auto pianoBefore = NoteTimes(piano);
  const auto rowBefore = regions(row);
  FromValue = 2 * kBar + kPPQ;
  ThruValue = 2 * kBar + 2 * kPPQ - 1;
  DeselectAllTracks();
  TrackVars->Selected[row] = true;
  TrackVars->CurrentTrack = piano;
  QTest::keyClick(tracks, Qt::Key_Delete);
  Pump();
  int64_t bytes = 0;
  for (const auto& [tick, size] : regions(row)) {
    const int32_t end = tick + int32_t(std::llround(double(size) / FileBytesAtTick(kPPQ) * kPPQ)) - 1;
    EXPECT_TRUE(end < FromValue + 2 || tick > ThruValue - 2) << tick << ".." << end;
    bytes += size;
  }
  EXPECT_NEAR(double(bytes), double(toneData.size() - FileBytesAtTick(kPPQ)), 8.0);
  EXPECT_EQ(regions(row).front().first, 2 * kBar);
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
  FromValue = kBar;
  ThruValue = 2 * kBar - 1;
  TrackVars->CurrentTrack = piano;
  DeselectAllTracks();
  const auto pianoBefore = NoteTimes(piano);
  ASSERT_EQ(tracks->ScreenFrom, 0);
  const int32_t screen = tracks->ScreenThru - tracks->ScreenFrom;
  const QPoint grab = At(kBar + kPPQ, piano);
  Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
  ASSERT_TRUE(tracks->StartedDragging);
  // The range's right edge pushed past the lanes' right edge.
  const int right = tracks->AdjustedClientWidth() + 5;
  const int push = right - tracks->TickToX(2 * kBar) + grab.x();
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
  EXPECT_GE(tracks->ScreenThru, TimeVars->EndTick);
  tracks->WholeButton->click();
  EXPECT_EQ(tracks->ZoomOutLevel, level);
  // Z-Sel with From = Thru does nothing; with a range the page just holds it.
  FromValue = ThruValue = kBar;
  tracks->SelButton->click();
  EXPECT_EQ(tracks->ZoomOutLevel, level);
  FromValue = kBar;
  ThruValue = 2 * kBar - 1;
  tracks->SelButton->click();
  EXPECT_LE(tracks->ScreenFrom, FromValue);
  EXPECT_GE(tracks->ScreenThru, ThruValue);
  EXPECT_LT(tracks->ScreenThru - tracks->ScreenFrom, 4 * kBar);

  // Solo: the selected tracks; released, no track.
  Drag(At(kBar, piano), At(2 * kBar, bass));
  tracks->NewSoloButton->click();
  EXPECT_TRUE(Switches->SoloMode.load());
  for (int t = 1; t <= 48; ++t) EXPECT_EQ(TrackVars->Solo[t], IsTrackSelected(t)) << t;
  EXPECT_TRUE(tracks->StripOfTrack(piano)->SoloSpeedButton->Down());
  tracks->NewSoloButton->click();
  EXPECT_FALSE(Switches->SoloMode.load());
  for (int t = 1; t <= 48; ++t) EXPECT_FALSE(TrackVars->Solo[t]) << t;
  // With Ctrl the rhythm section (here the track named "Bass") plays alone.
  QTest::mouseClick(tracks->NewSoloButton, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(tracks->NewSoloButton->isChecked());
  EXPECT_TRUE(TrackVars->Solo[bass]);
  EXPECT_FALSE(TrackVars->Solo[piano]);
  EXPECT_FALSE(TrackVars->Solo[strings]);
}

TEST_F(TracksEditing, HighlightOverTwoTracksIsDrawnInverted) {
  ASSERT_TRUE(Start());
  tracks->BlastTheEntireOVUScreen();
  const QImage before = test::RenderWidget(tracks);
  Drag(At(kBar, 2), At(3 * kBar, 3));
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

}  // namespace
}  // namespace vx
