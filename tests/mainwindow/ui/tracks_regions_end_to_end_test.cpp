// The Tracks window's audio regions, ruler and gestures as a user meets
// them, in the program started through its own start-up offscreen: the
// region under a right-click or a Ctrl-click becomes From/Thru, Copy/Move
// without a range takes the region, the ruler follows its show options, a
// range drag shows its times in the main window's From/Thru panels, and Esc
// cancels a range drag and a track-number drag.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "accompaniment/accomp_tracks.h"
#include "audio/base/audio_time.h"
#include "audiowork/editing/insert_wave.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "editing/ui/range_command_dialogs.h"
#include "mainwindow/ui/tool_bars.h"
#include "settings/main_options.h"
#include "settings/time_texts.h"
#include "song/event_list.h"
#include "song/marker_list.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/track_settings.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "transport/position_displays.h"
#include "views/tracks/track_colors.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "views/tracks/ui/track_strip.h"

namespace vx {
namespace {

constexpr int kRegPPQ = 480;
constexpr int kRegBar = 4 * kRegPPQ;  // 2 s at 120 BPM
constexpr int kAudioTrack = 10;
constexpr int kClickTrack = 5;

// Two MIDI tracks of quarter notes through eight bars at 120 BPM, and a
// click track whose bar clicks (E, pitch class 4) lie half a beat into bars 2 and 4.
std::string WriteRegionSong(const std::filesystem::path& dir) {
  const auto csv = dir / "regions.csv";
  const auto mid = dir / "regions.mid";
  std::ofstream out(csv);
  out << "0, 0, Header, 1, 4, " << kRegPPQ << "\n1, 0, Start_track\n1, 0, Tempo, 500000\n"
      << "1, 0, Time_signature, 4, 2, 24, 8\n1, 0, End_track\n";
  for (int k = 0; k < 2; ++k) {
    const int tr = k + 2;
    out << tr << ", 0, Start_track\n";
    for (int b = 0; b < 32; ++b) {
      out << tr << ", " << b * kRegPPQ << ", Note_on_c, " << k << ", " << 60 + k << ", 100\n";
      out << tr << ", " << b * kRegPPQ + 240 << ", Note_off_c, " << k << ", " << 60 + k << ", 0\n";
    }
    out << tr << ", " << 32 * kRegPPQ << ", End_track\n";
  }
  out << "4, 0, Start_track\n";
  for (int bar : {1, 3}) {
    out << "4, " << bar * kRegBar + kRegPPQ / 2 << ", Note_on_c, 9, 64, 100\n";
    out << "4, " << bar * kRegBar + kRegPPQ / 2 + 60 << ", Note_off_c, 9, 64, 0\n";
  }
  out << "4, " << 32 * kRegPPQ << ", End_track\n0, 0, End_of_file\n";
  out.close();
  return std::system(("csvmidi " + csv.string() + " " + mid.string()).c_str()) == 0 ? mid.string() : std::string();
}

class TracksRegions : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("vxw_tracksregions_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  bool Start() {
    const std::string song = WriteRegionSong(dir);
    if (song.empty()) return false;
    MainFormServices.CommandLine = {song};
    if (!StartUp()) return false;
    tracks = TArrangerWindow::Instance;
    if (!tracks) return false;
    form->resize(1400, 900);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(tracks->parentWidget())) sub->showMaximized();
    tracks->activateWindow();
    tracks->setFocus();
    Settle(300);
    return true;
  }

  // Track 10 becomes a mono audio track with a 2 s region at the song start
  // and a 1 s region at bar 3 (ticks 0..1920 and 3840..4800).
  bool AddRegions() {
    SetSongAudioFormat(44100, 16);
    Song.TrackVars->TrackType[kAudioTrack] = 2;
    const std::string a = (dir / "a.wav").string(), b = (dir / "b.wav").string();
    test::RunCapture("sox -n -r 44100 -b 16 -c 1 '" + a + "' synth 2 sine 330 vol 0.4");
    test::RunCapture("sox -n -r 44100 -b 16 -c 1 '" + b + "' synth 1 sine 440 vol 0.4");
    if (!InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, kAudioTrack, a, false, false, 0, false)) return false;
    if (!InsertWaveFileIntoTrack(2 * kRegBar, kInsertWaveOverwrite, kAudioTrack, b, false, false, 0, false)) return false;
    tracks->BlastTheEntireOVUScreen();
    Settle(100);
    return true;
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

  void Key(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(tracks, &press);
    Pump();
  }

  // A right-click that opens the track menu at a point of the lanes.
  QMenu* RightClick(QPoint at) {
    Send(QEvent::MouseButtonPress, at, Qt::NoModifier, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, at, Qt::NoModifier, Qt::RightButton);
    Pump();
    return tracks->InstImagePopupMenuFrame1->isVisible() ? tracks->InstImagePopupMenuFrame1 : nullptr;
  }

  int RowMid(int track) const { return tracks->TrackNumToWindowYPos(track) + tracks->TrackRowHeight[track] / 2; }
  QPoint At(int32_t tick, int track) const { return QPoint(tracks->TickToX(tick), RowMid(track)); }
  std::string FromPanel() const { return form->ToolBars->NewFromPanel->text().toStdString(); }
  std::string ThruPanel() const { return form->ToolBars->NewThruPanel->text().toStdString(); }

  std::filesystem::path dir;
  TArrangerWindow* tracks = nullptr;
  Qt::MouseButtons heldButtons = Qt::NoButton;
};

TEST_F(TracksRegions, HighlightCurrentAudioEventAndCtrlClickMakeTheRegionTheRange) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(Start());
  ASSERT_TRUE(AddRegions());
  struct Case {
    const char* name;
    int32_t at;            // the tick clicked on the audio row
    int32_t from, thru;    // the range wanted (-1: the range before stays)
  } cases[] = {
      {"first region", kRegBar / 2, 0, kRegBar},
      {"second region", 2 * kRegBar + kRegPPQ, 2 * kRegBar, 2 * kRegBar + kRegBar / 2},
      {"between the regions", kRegBar + kRegPPQ * 2, -1, -1},
  };
  for (const bool ctrlClick : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ctrlClick ? " (Ctrl-click)" : " (menu)"));
      // The range starts elsewhere and another track is current.
      FromValue = ThruValue = 7 * kRegBar;
      RefreshFromThruDisplays();
      tracks->SetCurrentTrack(2);
      Pump();
      if (ctrlClick) {
        Send(QEvent::MouseButtonPress, At(c.at, kAudioTrack), Qt::ControlModifier);
        Send(QEvent::MouseButtonRelease, At(c.at, kAudioTrack), Qt::ControlModifier);
        Pump();
      } else {
        QMenu* menu = RightClick(At(c.at, kAudioTrack));
        ASSERT_NE(menu, nullptr);
        tracks->InstImageFrame->HighlightCurrentAudioEvent1->trigger();
        menu->close();
        Pump();
      }
      if (c.from < 0) {
        EXPECT_EQ(FromValue, 7 * kRegBar);
        EXPECT_EQ(ThruValue, 7 * kRegBar);
        continue;
      }
      EXPECT_EQ(FromValue, c.from);
      EXPECT_NEAR(ThruValue, c.thru, 1);
      EXPECT_EQ(Song.TrackVars->CurrentTrack, kAudioTrack);
      // The main window's From/Thru panels show the new range.
      const std::string from = TicksToBarBeatTickText(FromValue), thru = TicksToBarBeatTickText(ThruValue);
      EXPECT_TRUE(WaitFor([&] { return FromPanel() == from && ThruPanel() == thru; }, 3000));
    }
  }
  test::SaveScreenshot(tracks, "tracks_region_highlighted");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TracksRegions, GeneratedAccompanimentTracksTakeTheirOwnLaneColours) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(Start());
  ASSERT_TRUE(AddRegions());
  // Tracks 1 and 2 hold generated MIDI parts, track 10 the generated audio
  // drums, track 11 another generated audio part.
  SetTrackAccompPart(1, 1);
  SetTrackAccompPart(2, 3);
  TrackNames[kAudioTrack] = "HN Vivobeats";
  Song.TrackVars->TrackType[kAudioTrack + 1] = 2;
  TrackNames[kAudioTrack + 1] = "HN Vivokeys";
  const std::string c = (dir / "c.wav").string();
  test::RunCapture("sox -n -r 44100 -b 16 -c 1 '" + c + "' synth 2 sine 220 vol 0.4");
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, kAudioTrack + 1, c, false, false, 0, false));
  tracks->BlastTheEntireOVUScreen();
  QImage lanes;
  tracks->PaintLanes(lanes);
  const auto scheme = [](int messageId) {
    for (int e = 0; e < kColorElementCount; ++e)
      if (ColorElementInfo(e).Message == messageId) {
        const uint32_t ref = SchemeElementColor(e);
        return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
      }
    return QColor();
  };
  struct Case {
    int track;
    int background;  // the colour dialog's element, by its message
  } cases[] = {
      {1, 5245},            // odd generated MIDI part
      {2, 5852},            // even generated MIDI part
      {kAudioTrack, 5854},  // the generated audio drums
      {kAudioTrack + 1, 5243},  // another generated audio part, odd
  };
  // Between two notes (MIDI) or inside the first region (audio), at the lane's top.
  const int x = tracks->TickToX(2 * kRegPPQ + 360);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.track);
    const QColor want = scheme(k.background);
    ASSERT_TRUE(want.isValid());
    EXPECT_EQ(QColor(lanes.pixel(x, tracks->TrackNumToWindowYPos(k.track) + 3)), want);
  }
  test::SaveScreenshotImage(lanes, "tracks_generated_part_colours");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TracksRegions, CopyMoveWithoutARangeDropsTheRegionUnderTheClick) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(Start());
  ASSERT_TRUE(AddRegions());
  FromValue = ThruValue = 6 * kRegBar;
  bool asked = false;
  int32_t askedFrom = -1, askedThru = -1;
  answers.push_back([&](QDialog* d) {
    asked = qobject_cast<TDragDropDialog*>(d) != nullptr;
    askedFrom = FromValue;
    askedThru = ThruValue;
    d->reject();
  });
  QMenu* menu = RightClick(At(2 * kRegBar + kRegPPQ, kAudioTrack));
  ASSERT_NE(menu, nullptr);
  tracks->InstImageFrame->CopyMoveCurrentEvent->trigger();
  menu->close();
  Pump();
  // The Drag/Drop Edit dialog came for the second region, not "no data".
  EXPECT_TRUE(asked);
  EXPECT_EQ(askedFrom, 2 * kRegBar);
  EXPECT_NEAR(askedThru, 2 * kRegBar + kRegBar / 2, 1);
  EXPECT_FALSE(tracks->StartedDragging);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Pixels of the ruler's image in a column range and a row range that match a test.
template <typename Test>
int CountRulerPixels(const QImage& img, int x1, int x2, int y1, int y2, Test test) {
  int n = 0;
  for (int x = std::max(0, x1); x <= std::min(img.width() - 1, x2); ++x)
    for (int y = y1; y <= y2; ++y)
      if (test(QColor(img.pixel(x, y)))) ++n;
  return n;
}

TEST_F(TracksRegions, RulerFollowsTheMarkerAndClickTrackShowOptions) {
  ASSERT_TRUE(Start());
  // A marker at bar 2 and the click track on track 4 (the csv's fourth track).
  MarkerList.Count = 1;
  MarkerList.Markers[0].Tick = kRegBar;
  std::snprintf(MarkerList.Markers[0].Name, sizeof MarkerList.Markers[0].Name, "%s", "Verse");
  int clicks = 0;
  for (int t = 1; t <= 8 && !clicks; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90 && e->ByteB == 64) {
        ClickTrack = t;
        ++clicks;
      }
  ASSERT_GT(clicks, 0);
  const int barX = tracks->TickToX(kRegBar), nextBarX = tracks->TickToX(2 * kRegBar);
  const int clickX = tracks->TickToX(kRegBar + kRegPPQ / 2);
  ASSERT_GT(clickX - barX, 6);
  const auto blueText = [](const QColor& c) { return c.blue() > 150 && c.red() < 110 && c.green() < 110; };
  const auto clickLine = [](const QColor& c) { return c.green() > 200 && c.blue() < 80; };
  QMenu& clickMenu = *tracks->InstImageFrame->ClickTrack1;
  struct Case {
    bool markers, clickLines;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.markers ? "markers" : "no markers") + (c.clickLines ? ", click lines" : ""));
    MainOptions.SetBool(MainOpt::ShowMarkerNames, c.markers);
    // The click lines as a user switches them: the Tracks window's Click Track menu.
    emit clickMenu.aboutToShow();
    QAction* item = tracks->InstImageFrame->Showclicktrackbarandbeatlines1;
    if (item->isChecked() != c.clickLines) item->trigger();
    ASSERT_EQ(MainOptions.GetBool(MainOpt::ShowClickTrackLines), c.clickLines);
    QImage lanes;
    tracks->PaintLanes(lanes);
    // Marker names are written in blue on the bar's top line (the bar
    // number itself is black); the bar line's own column is left out.
    const int blue = CountRulerPixels(lanes, barX + 2, nextBarX - 2, 1, 12, blueText);
    if (c.markers) EXPECT_GT(blue, 10);
    else EXPECT_EQ(blue, 0);
    // The bar click's line runs from y 14 to the ruler's base, between beats.
    const int line = CountRulerPixels(lanes, clickX, clickX, 16, 26, clickLine);
    EXPECT_EQ(line, c.clickLines ? 11 : 0);
    if (c.markers && c.clickLines) test::SaveScreenshotImage(lanes, "tracks_ruler_markers_click_lines");
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TracksRegions, RangeDragShowsItsTimesInTheMainWindowAndEscCancelsIt) {
  ASSERT_TRUE(Start());
  const int src = 1;
  ASSERT_GT(Song.TrackVars->EventCount[src], 0);
  FromValue = kRegBar;
  ThruValue = 2 * kRegBar - 1;
  RefreshFromThruDisplays();
  tracks->SetCurrentTrack(src);
  Pump();
  const std::vector<int32_t> before = [&] {
    std::vector<int32_t> v;
    for (EvPntr e = Song.TrackEventHeads[src]; e; e = e == Song.TrackEventTails[src] ? nullptr : e->next)
      v.push_back(e->TimeStamp);
    return v;
  }();
  const int32_t belowCount = Song.TrackVars->EventCount[src + 1];
  const QPoint grab = At(kRegBar + kRegPPQ, src);
  Send(QEvent::MouseButtonPress, grab, Qt::ControlModifier);
  ASSERT_TRUE(tracks->StartedDragging);
  // Two bars later and a row down: the panels show where the range would land.
  const QPoint there(tracks->TickToX(3 * kRegBar + kRegPPQ), RowMid(src + 1));
  Send(QEvent::MouseMove, there, Qt::ControlModifier);
  Pump();
  ASSERT_NE(tracks->DraggingRectFrom, FromValue);
  EXPECT_NEAR(tracks->DraggingRectFrom, 3 * kRegBar, 30);
  // The panels follow on the tool bar's timer.
  const std::string dragFrom = TicksToBarBeatTickText(tracks->DraggingRectFrom);
  const std::string dragThru = TicksToBarBeatTickText(tracks->DraggingRectThru);
  EXPECT_TRUE(WaitFor([&] { return FromPanel() == dragFrom && ThruPanel() == dragThru; }, 3000))
      << FromPanel() << " " << ThruPanel();
  EXPECT_EQ(FromValue, kRegBar);  // the range itself stays
  // Esc: the drag ends, the panels show the range again and the release drops nothing.
  Key(Qt::Key_Escape);
  EXPECT_FALSE(tracks->StartedDragging);
  const std::string rangeFrom = TicksToBarBeatTickText(kRegBar), rangeThru = TicksToBarBeatTickText(2 * kRegBar - 1);
  EXPECT_TRUE(WaitFor([&] { return FromPanel() == rangeFrom && ThruPanel() == rangeThru; }, 3000))
      << FromPanel() << " " << ThruPanel();
  Send(QEvent::MouseButtonRelease, there, Qt::ControlModifier);
  Pump();
  std::vector<int32_t> after;
  for (EvPntr e = Song.TrackEventHeads[src]; e; e = e == Song.TrackEventTails[src] ? nullptr : e->next)
    after.push_back(e->TimeStamp);
  EXPECT_EQ(after, before);
  EXPECT_EQ(Song.TrackVars->EventCount[src + 1], belowCount);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TracksRegions, EscCancelsATrackNumberDragAndTheRangeStays) {
  ASSERT_TRUE(Start());
  MainOptions.SetBool(MainOpt::AllowDragDrop, false);
  TrackNames[1] = "Stays";
  FromValue = kRegBar;
  ThruValue = 2 * kRegBar - 1;
  TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(1);
  ASSERT_NE(strip, nullptr);
  QWidget* label = strip->TrackNumberLabel;
  auto mouse = [](QWidget* w, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  const QPoint border = label->mapFromGlobal(tracks->mapToGlobal(QPoint(10, tracks->TrackNumToWindowYPos(4) + 1)));
  mouse(label, QEvent::MouseButtonPress, QPoint(5, 5));
  mouse(label, QEvent::MouseMove, border);
  ASSERT_EQ(Arranger.RowDragTrack, 1);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Arranger.RowDragTrack, 0);
  EXPECT_EQ(tracks->windowTitle().toStdString(), PS(62) + " (Ctrl-1)");
  mouse(label, QEvent::MouseButtonRelease, border);
  Pump();
  // Only the drag was cancelled: the track is where it was and the range stays.
  EXPECT_EQ(TrackNames[1], "Stays");
  EXPECT_EQ(FromValue, kRegBar);
  EXPECT_EQ(ThruValue, 2 * kRegBar - 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TracksRegions, DeletingARangeMovesAndShortensNotesOnlyOnTheTracksThatLoseIt) {
  ASSERT_TRUE(Start());
  std::vector<int> midi;
  for (int s = 1; s <= kSongTrackCount && midi.size() < 2; ++s)
    if (Song.TrackVars->TrackType[s] == 1 && Song.TrackEventHeads[s]) midi.push_back(s);
  ASSERT_EQ(midi.size(), 2u);
  const int kept = midi[0], edited = midi[1];
  struct TNote {
    int32_t at, dur;
    bool operator==(const TNote&) const = default;
  };
  const auto notes = [](int s) {
    std::vector<TNote> v;
    for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90 && e->ByteC != 0) v.push_back({e->TimeStamp, e->Dur});
    return v;
  };
  const std::vector<TNote> keptBefore = notes(kept);
  ASSERT_NE(std::find(keptBefore.begin(), keptBefore.end(), TNote{4 * kRegPPQ, 240}), keptBefore.end());
  // Only the edited track is selected; the range starts 5 ticks after a
  // note of both tracks and ends 5 ticks after the next one's start.
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  tracks->SetCurrentTrack(edited);
  FromValue = 4 * kRegPPQ + 5;
  ThruValue = 5 * kRegPPQ + 4;
  RefreshFromThruDisplays();
  Pump();
  ASSERT_NE(tracks->InstImageFrame, nullptr);
  tracks->InstImageFrame->MenuDelete->trigger();
  Pump();
  EXPECT_EQ(notes(kept), keptBefore) << "the track left out of the delete had notes moved or shortened";
  // The edited track: the note played just early moved into the span and
  // went with it; the one starting just before the span's end moved past it.
  const std::vector<TNote> edit = notes(edited);
  for (const TNote& n : edit) EXPECT_FALSE(n.at >= 4 * kRegPPQ - 15 && n.at <= ThruValue) << n.at;
  EXPECT_NE(std::find_if(edit.begin(), edit.end(), [](const TNote& n) { return n.at == 5 * kRegPPQ + 5; }), edit.end());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TracksRegions, ClosingTheWindowMinimisesItAndItsTrackEditsBothStereoSidesAgain) {
  ASSERT_TRUE(Start());
  const int32_t t = tracks->TrackNumber;
  ASSERT_GE(t, 1);
  StereoEditChannel[t] = 1;  // as the audio edit window leaves it while editing one side
  auto* sub = qobject_cast<QMdiSubWindow*>(tracks->parentWidget());
  ASSERT_NE(sub, nullptr);
  sub->close();
  Pump();
  EXPECT_EQ(StereoEditChannel[t], 0);
  EXPECT_TRUE(sub->isMinimized());
  EXPECT_EQ(TArrangerWindow::Instance, tracks);  // it lives on
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
