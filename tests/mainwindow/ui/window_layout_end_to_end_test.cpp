// Window layout through the program's own start-up offscreen: windows moved
// and resized come back where they were after a restart, piano rolls reopen
// on their tracks, window setups outside the screen come back inside it,
// the DAW plug-in mode and the arrangement commands.
#include <QMenu>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <sstream>
#include <vector>

#include "audiowork/editing/ui/audio_edit_window.h"
#include "core/folders.h"
#include "platform/paths.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/window_layout.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/window_positions.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "mainwindow/ui/tool_bars.h"
#include "notation/windows/ui/staff_window.h"
#include "views/midi/ui/event_list.h"
#include "views/midi/ui/piano_roll.h"
#include "views/performance/ui/big_clock_window.h"
#include "views/performance/ui/lyrics_window.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {
namespace {

// A General MIDI file of a Debian package (openttd-openmsx), as users have.
const std::string kTheme = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";

class WindowLayoutEndToEnd : public test::ProgramTest {
 protected:
  // The tool bars settle their rows after start-up (a busy machine finishes
  // it later); minimised windows are saved from the client area's foot, so
  // the layout is saved once the client area keeps its place.
  void SettleLayout() {
    std::vector<QRect> last;
    for (int stable = 0, i = 0; stable < 5 && i < 400; ++i) {
      Pump();
      std::vector<QRect> now{form->ClientArea->geometry(), form->ClientArea->viewport()->geometry()};
      for (QMdiSubWindow* w : form->ClientArea->subWindowList()) now.push_back(w->geometry());
      stable = now == last ? stable + 1 : 0;
      last = now;
    }
  }

  void SetUp() override {
    ProgramTest::SetUp();
    std::filesystem::remove(SetupFile());
  }
  // The settings folder's window setup, known before the program has started.
  static std::string SetupFile() { return SettingsFolderPath() + "DEFAULT.RWS"; }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Exit() {
    Trigger(form->MenuExit);
    ASSERT_FALSE(form->isVisible());
    form.reset();
    ResetMainWindowState();
  }
  QMdiSubWindow* Sub(QWidget* w) { return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr; }
  std::vector<TPianoRoll*> PianoRolls() {
    std::vector<TPianoRoll*> out;
    for (QMdiSubWindow* s : form->ClientArea->subWindowList(QMdiArea::CreationOrder))
      if (auto* r = qobject_cast<TPianoRoll*>(s->widget())) out.push_back(r);
    return out;
  }
  void SetTrack(int32_t t) { Song.TrackVars->CurrentTrack = t; }
};

// Move and resize the main window and the child windows, close, start again:
// every window is where it was; piano rolls reopen on their tracks; of four
// piano rolls three are remembered. A second run without changes writes the
// same window-setup file again.
TEST_F(WindowLayoutEndToEnd, WindowsComeBackWhereTheyWereAfterARestart) {
  ASSERT_TRUE(StartUp());
  form->setGeometry(10, 20, 780, 570);
  Pump();
  QWidget* mixer = form->StandingWindow(TStandingWindow::Mixer);
  ASSERT_NE(mixer, nullptr);
  const int mixerIndex = static_cast<int>(TStandingWindow::Mixer);
  Trigger(form->WindowLaunchers[mixerIndex]);
  Sub(mixer)->setGeometry(15, 25, 420, 250);
  // The Tracks window too, inside the smaller client area.
  QWidget* tracksWindow = form->StandingWindow(TStandingWindow::Tracks);
  ASSERT_NE(tracksWindow, nullptr);
  Sub(tracksWindow)->setGeometry(5, 10, 400, 200);
  const int tracks[] = {3, 5, 7, 9};
  for (int t : tracks) {
    SetTrack(t);
    Trigger(form->MenuPianoRollWindow);
  }
  auto rolls = PianoRolls();
  ASSERT_EQ(rolls.size(), 4u);
  const QRect rollRects[] = {{40, 50, 300, 200}, {60, 70, 310, 210}, {80, 90, 320, 220}};
  for (int i = 0; i < 3; ++i) Sub(rolls[i])->setGeometry(rollRects[i]);
  Sub(rolls[1])->showMinimized();
  form->ClientArea->setActiveSubWindow(Sub(rolls[2]));
  SettleLayout();
  const QRect mainRect = form->geometry();
  Exit();
  ASSERT_TRUE(std::filesystem::exists(DefaultWindowSetupPath()));
  EXPECT_EQ(WinPos.WindowPlacements[33].Track, 3);
  EXPECT_EQ(WinPos.WindowPlacements[35].Track, 7) << "the fourth piano roll is not remembered";

  ASSERT_TRUE(StartUp());
  EXPECT_EQ(form->geometry(), mainRect);
  mixer = form->StandingWindow(TStandingWindow::Mixer);
  EXPECT_FALSE(Sub(mixer)->isMinimized());
  EXPECT_EQ(Sub(mixer)->geometry(), QRect(15, 25, 420, 250));
  EXPECT_EQ(Sub(form->StandingWindow(TStandingWindow::Tracks))->geometry(), QRect(5, 10, 400, 200));
  rolls = PianoRolls();
  ASSERT_EQ(rolls.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rolls[i]->TrackNumber, tracks[i]);
    EXPECT_EQ(Sub(rolls[i])->isMinimized(), i == 1);
    if (i != 1) EXPECT_EQ(Sub(rolls[i])->geometry(), rollRects[i]);
  }
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::PianoRoll).Windows.size(), 3u);
  const std::string first = test::ReadFileBytes(DefaultWindowSetupPath());
  SettleLayout();
  Exit();
  // The minimised windows' icon places (the ninth number, which the window
  // system gives again at every restore) came out 21 pixels apart between
  // two runs on the test machine; every other number must be written the same.
  const auto withoutIconY = [](const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
      const size_t eq = line.find('=');
      if (line.rfind("[", 0) != 0 && eq != std::string::npos) {
        std::istringstream fields(line.substr(eq + 1));
        std::vector<std::string> f;
        for (std::string x; fields >> x;) f.push_back(x);
        if (f.size() == 14 && f[4] == "1") f[8] = "*";
        line = line.substr(0, eq + 1);
        for (const std::string& x : f) line += x + " ";
      }
      out += line + "\n";
    }
    return out;
  };
  EXPECT_EQ(withoutIconY(test::ReadFileBytes(DefaultWindowSetupPath())), withoutIconY(first))
      << "an unchanged layout is written the same";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The window setup keeps, with each audio edit window's place, its two zoom
// levels (the extra values of its "AUDIOn=" line), and for an event list
// showing all tracks -1 in the place of a track.
TEST_F(WindowLayoutEndToEnd, AudioEditZoomAndAnEventListOfAllTracksAreKeptInTheSetup) {
  ASSERT_TRUE(StartUp());
  Song.TrackVars->TrackType[2] = 2;
  SetTrack(2);
  Trigger(form->findChild<QAction*>("MenuAudioEditWindow"));
  const auto& audio = form->EditWindows.List(TEditWindowKind::AudioEdit).Windows;
  ASSERT_EQ(audio.size(), 1u);
  auto* edit = qobject_cast<TAudioEditWindow*>(form->EditWindowWidget(audio[0]));
  ASSERT_NE(edit, nullptr);
  for (int i = 0; i < 3; ++i) edit->ZoomOutButton->click();
  for (int i = 0; i < 2; ++i) edit->ZoomOutHeightButton->click();
  Pump();
  const int zoom = edit->ZoomOutLevel, height = edit->ZoomHeightLevel;
  ASSERT_FALSE(zoom == 4 && height == 1) << "the levels must differ from the song's defaults";

  Trigger(form->MenuEventList);
  const auto& lists = form->EditWindows.List(TEditWindowKind::EventList).Windows;
  ASSERT_EQ(lists.size(), 1u);
  auto* list = qobject_cast<TEventList*>(form->EditWindowWidget(lists[0]));
  ASSERT_NE(list, nullptr);
  emit list->TrackNameCombo->activated(0);  // all tracks
  Pump();
  ASSERT_NE(list->NumSelected, 1);
  // A second list on track 3 alone, while track 2 stays current.
  Trigger(form->MenuEventList);
  ASSERT_EQ(lists.size(), 2u);
  auto* second = qobject_cast<TEventList*>(form->EditWindowWidget(lists[1]));
  ASSERT_NE(second, nullptr);
  emit second->TrackNameCombo->activated(3);
  Pump();
  ASSERT_EQ(second->LastSelected, 3);

  Exit();
  EXPECT_EQ(WinPos.WindowPlacements[EditKindFirstSlot(TEditWindowKind::EventList)].Track, -1);
  const std::string file = test::ReadFileBytes(DefaultWindowSetupPath());
  const size_t at = file.find("AUDIO1=");
  ASSERT_NE(at, std::string::npos) << file;
  std::istringstream line(file.substr(at + 7, file.find('\r', at) - at - 7));
  std::vector<int> values;
  for (int v; line >> v;) values.push_back(v);
  ASSERT_EQ(values.size(), 14u);
  EXPECT_EQ(values[11], zoom);
  EXPECT_EQ(values[12], height);

  // Started again, each list shows what it showed: all tracks, and track 3.
  ASSERT_TRUE(StartUp());
  std::vector<std::pair<int, int>> shown;  // tracks shown, the single one
  for (HWND wnd : form->EditWindows.List(TEditWindowKind::EventList).Windows)
    if (auto* w = qobject_cast<TEventList*>(form->EditWindowWidget(wnd))) shown.emplace_back(w->NumSelected, w->LastSelected);
  std::sort(shown.begin(), shown.end());
  const std::vector<std::pair<int, int>> expected = {{1, 3}, {kSongTrackCount, kSongTrackCount}};
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Opening a song or starting a new one gives every row of the Tracks window
// its standard height and closes the rows opened up for the old song;
// importing one into the song leaves the rows as they are.
TEST_F(WindowLayoutEndToEnd, OpeningASongResetsTheTrackRowsAndImportingKeepsThem) {
  ASSERT_TRUE(StartUp());
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  const std::string midi = test::MakeTempDir("rows") + "song.mid";
  test::WriteFileBytes(midi, test::FormatZeroMidiFile({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}));
  struct TCase {
    const char* what;
    QAction* item;
    bool reset;
  };
  const TCase cases[] = {{"Open", form->MenuOpen, true}, {"Import", form->MenuImport, false}, {"New", form->MenuNew, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    RowHeights[2] = 75;  // as dragging the row's lower edge leaves it
    tracks->DisplaySettings.Disclosed[3] = true;
    tracks->AdjustTrackInfoSpacing(true);
    const bool load = c.item != form->MenuNew;
    if (load) AnswerFile(midi);
    Trigger(c.item);
    if (load) ASSERT_TRUE(WaitFor([] { return LastLoadSucceeded; }));
    EXPECT_EQ(tracks->TrackRowHeight[2], c.reset ? 45 : 75);
    EXPECT_EQ(tracks->DisplaySettings.Disclosed[3], !c.reset);
    EXPECT_EQ(tracks->TrackNumToWindowYPos(3) - tracks->TrackNumToWindowYPos(2), c.reset ? 45 : 75);
    LastLoadSucceeded = false;
  }
}

// The big lyrics window moved and sized is written to the window setup as its
// "BigLyrics=" line and opens there again after a restart.
TEST_F(WindowLayoutEndToEnd, TheBigLyricsWindowComesBackWhereItWas) {
  ASSERT_TRUE(StartUp());
  auto openLyrics = [this]() -> TLyricsWindow* {
    Trigger(form->findChild<QAction*>(QStringLiteral("MenuBigLyricsWindow")));
    const auto& windows = form->EditWindows.List(TEditWindowKind::Lyrics).Windows;
    return windows.empty() ? nullptr : TLyricsWindow::FromHandle(windows.back());
  };
  TLyricsWindow* lyrics = openLyrics();
  ASSERT_NE(lyrics, nullptr);
  const QRect placed(40, 60, 520, 150);
  lyrics->setGeometry(placed);
  Pump();
  Exit();
  const std::string file = test::ReadFileBytes(DefaultWindowSetupPath());
  EXPECT_NE(file.find("BigLyrics=40 60 520 150\r\n"), std::string::npos) << file;

  WinPos.BigLyricsBounds = {INT32_MIN, INT32_MIN, 495, 128};
  ASSERT_TRUE(StartUp());
  lyrics = openLyrics();
  ASSERT_NE(lyrics, nullptr);
  EXPECT_EQ(lyrics->geometry(), placed);
  Exit();
  WinPos.BigLyricsBounds = {INT32_MIN, INT32_MIN, 495, 128};
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A saved lyrics place beyond the main window is pulled into reach of the
// main window's size at start-up, not of its size when the window opens.
TEST_F(WindowLayoutEndToEnd, TheBigLyricsWindowIsPulledIntoReachOfTheStartUpSize) {
  ASSERT_TRUE(StartUp());
  const QSize start = form->size();
  ASSERT_GT(start.width(), 300);
  ASSERT_GT(start.height(), 200);
  form->resize(start.width() / 2, start.height() / 2);
  Pump();
  ASSERT_LT(form->width() - 30, start.width() - 100) << "the main window did not shrink";
  struct Case {
    const char* what;
    int left, top;
    QPoint placed;
  };
  const std::vector<Case> cases = {
      {"within the start-up size", start.width() - 100, start.height() - 80,
       QPoint(start.width() - 100, start.height() - 80)},
      {"beyond it", start.width() + 500, start.height() + 400, QPoint(start.width() - 30, start.height() - 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinPos.BigLyricsBounds = {c.left, c.top, 300, 120};
    Trigger(form->findChild<QAction*>(QStringLiteral("MenuBigLyricsWindow")));
    const auto& windows = form->EditWindows.List(TEditWindowKind::Lyrics).Windows;
    ASSERT_FALSE(windows.empty());
    TLyricsWindow* lyrics = TLyricsWindow::FromHandle(windows.back());
    ASSERT_NE(lyrics, nullptr);
    EXPECT_EQ(lyrics->geometry().topLeft(), c.placed);
    EXPECT_EQ(lyrics->geometry().size(), QSize(300, 120));
    lyrics->close();
    Pump();
  }
  Exit();
  WinPos.BigLyricsBounds = {INT32_MIN, INT32_MIN, 495, 128};
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The big clock left open at exit opens again at the next start, where it was.
TEST_F(WindowLayoutEndToEnd, TheBigClockLeftOpenComesBackWhereItWas) {
  ASSERT_TRUE(StartUp());
  Trigger(form->findChild<QAction*>("MenuShowBigClock"));
  ASSERT_NE(TBigClockWindow::Instance, nullptr);
  TBigClockWindow::Instance->move(120, 140);
  Pump();
  const QRect placed = TBigClockWindow::Instance->geometry();
  Exit();
  ASSERT_EQ(TBigClockWindow::Instance, nullptr);
  WinPos = TWindowPositions{};

  ASSERT_TRUE(StartUp());
  ASSERT_NE(TBigClockWindow::Instance, nullptr);
  EXPECT_TRUE(TBigClockWindow::Instance->isVisible());
  EXPECT_EQ(TBigClockWindow::Instance->geometry(), placed);
  // Closed by the user, it stays closed at the next start.
  TBigClockWindow::Instance->close();
  Pump();
  Exit();
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(TBigClockWindow::Instance, nullptr);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A window setup naming places far outside the screen (a monitor that is
// gone) brings every window back inside it; a piano roll slot of width 0
// opens nothing.
TEST_F(WindowLayoutEndToEnd, ASetupOutsideTheScreenComesBackInsideIt) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  for (const int x : {screen.width() + 1080, -3000}) {
    SCOPED_TRACE(x);
    const std::string line = " 0 0 0 0 0 0 0 0 0 0";
    auto values = [](int l, int t, int w, int h, int state, int track) {
      return std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(w) + " " + std::to_string(h) + " " +
             std::to_string(state) + " " + std::to_string(track) + " 0 0 0 0 0 0 0 0";
    };
    test::WriteFileBytes(SetupFile(),
                         "[Window Position]\r\nMAINWIN=" + values(x, 10, 400, 300, 0, 0) +
                             "\r\nMIXER=" + values(x, 5, 200, 150, 0, 0) + "\r\nPIANO1=" + values(x, 5, 220, 160, 0, 2) +
                             "\r\nPIANO2=" + values(10, 10, 0, 160, 0, 4) + "\r\n");
    ASSERT_TRUE(StartUp());
    const QRect main = form->geometry();
    EXPECT_GE(main.left(), screen.left());
    EXPECT_LE(main.right(), screen.right());
    for (QWidget* w : {form->StandingWindow(TStandingWindow::Mixer), static_cast<QWidget*>(nullptr)}) {
      if (!w) continue;
      const QRect r = Sub(w)->geometry();
      EXPECT_GE(r.left(), 0);
      EXPECT_LE(r.right(), screen.width());
    }
    const auto rolls = PianoRolls();
    ASSERT_EQ(rolls.size(), 1u) << "a slot of width 0 opens nothing";
    EXPECT_EQ(rolls[0]->TrackNumber, 2);
    EXPECT_GE(Sub(rolls[0])->x(), 0);
    EXPECT_LE(Sub(rolls[0])->geometry().right(), screen.width());
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    Exit();
  }
}

// A setup saved on a larger main window: children whose title bar would lie
// outside the smaller client area's visible part come back inside it; a child
// the user left partly below the visible part, title bar in reach, stays.
TEST_F(WindowLayoutEndToEnd, RestoredChildrenOutOfReachAreBroughtInsideTheClientArea) {
  auto values = [](int l, int t, int w, int h, int track) {
    return std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(w) + " " + std::to_string(h) + " 0 " +
           std::to_string(track) + " 0 0 0 0 0 0 0 0";
  };
  test::WriteFileBytes(SetupFile(), "[Window Position]\r\nMAINWIN=" + values(20, 20, 760, 560, 0) +
                                        "\r\nMIXER=" + values(1400, 900, 420, 250, 0) +
                                        "\r\nTRACKVIEW=" + values(10, 40, 380, 900, 0) +
                                        "\r\nPIANO1=" + values(120, 1600, 300, 200, 2) + "\r\n");
  ASSERT_TRUE(StartUp());
  Pump();
  const QSize visible = form->ClientArea->viewport()->size();
  ASSERT_FALSE(visible.isEmpty());
  const QRect area(QPoint(0, 0), visible);
  const QRect mixer = Sub(form->StandingWindow(TStandingWindow::Mixer))->geometry();
  EXPECT_TRUE(area.contains(mixer.topLeft())) << mixer.x() << "," << mixer.y();
  EXPECT_LE(mixer.right(), visible.width());
  EXPECT_LE(mixer.width(), 420) << "fitting never makes a window larger";
  const auto rolls = PianoRolls();
  ASSERT_EQ(rolls.size(), 1u);
  const QRect roll = Sub(rolls[0])->geometry();
  EXPECT_TRUE(area.contains(roll.topLeft())) << roll.x() << "," << roll.y();
  EXPECT_LE(roll.top() + 16, visible.height()) << "its title bar is in reach";
  const QRect tracks = Sub(form->StandingWindow(TStandingWindow::Tracks))->geometry();
  EXPECT_EQ(tracks.topLeft(), QPoint(10, 40)) << "a child with its title bar in reach keeps its place";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  Exit();
}

// The DAW plug-in mode saves the ordinary layout, is not remembered at exit,
// and switching it on twice does nothing the second time.
TEST_F(WindowLayoutEndToEnd, DawPluginModeSavesTheOrdinaryLayoutAndIsNotRemembered) {
  ASSERT_TRUE(StartUp());
  form->setGeometry(30, 40, 720, 540);
  Pump();
  const std::string saved = SettingsFolder + "saved_normal_mode.ws";
  std::filesystem::remove(saved);
  Trigger(form->MenuStartDAWPluginMode);
  EXPECT_TRUE(WindowLayoutVars.DawPluginMode);
  EXPECT_EQ(form->MenuStartDAWPluginMode->text().toStdString(), PS(4165));
  ASSERT_TRUE(std::filesystem::exists(saved));
  const std::string first = test::ReadFileBytes(saved);
  form->SetDawPluginMode(true);  // already on: nothing
  EXPECT_EQ(test::ReadFileBytes(saved), first);
  form->setGeometry(100, 100, 500, 400);
  Pump();
  Trigger(form->MenuStartDAWPluginMode);
  EXPECT_FALSE(WindowLayoutVars.DawPluginMode);
  EXPECT_EQ(form->MenuStartDAWPluginMode->text().toStdString(), PS(4158));
  EXPECT_EQ(form->geometry(), QRect(30, 40, 720, 540)) << "the ordinary layout is back";

  Trigger(form->MenuStartDAWPluginMode);
  form->setGeometry(200, 200, 400, 300);
  Pump();
  Exit();
  EXPECT_FALSE(WindowLayoutVars.DawPluginMode) << "closing clears the mode";
  ASSERT_TRUE(StartUp());
  EXPECT_NE(form->geometry(), QRect(200, 200, 400, 300)) << "the compact layout is never remembered";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Window > Normalize Window Setup closes the editing windows and puts the
// standing windows back as the song settings keep them (the arrangement of
// the start).
TEST_F(WindowLayoutEndToEnd, NormalizeWindowSetupGoesBackToTheSongSettingsArrangement) {
  ASSERT_TRUE(StartUp());
  QWidget* mixer = form->StandingWindow(TStandingWindow::Mixer);
  ASSERT_TRUE(Sub(mixer)->isMinimized());
  Trigger(form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)]);
  Sub(mixer)->setGeometry(30, 30, 300, 200);
  Trigger(form->MenuPianoRollWindow);
  ASSERT_EQ(PianoRolls().size(), 1u);
  // A track strip made low, and the big clock moved away from its place.
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  tracks->TrackRowHeight[2] = 20;
  tracks->AdjustTrackInfoSpacing(true);
  WinPos.WindowPlacements[WinSlot::BigClock] = WindowPlacementRec{};
  WinPos.WindowPlacements[WinSlot::BigClock].Left = 200;
  WinPos.WindowPlacements[WinSlot::BigClock].Top = 150;
  WinPos.WindowPlacements[WinSlot::BigClock].Width = 300;
  WinPos.WindowPlacements[WinSlot::BigClock].Height = 120;
  CopyPlacementsToSongSettings();
  Trigger(form->findChild<QAction*>("MenuShowBigClock"));
  ASSERT_NE(TBigClockWindow::Instance, nullptr);
  MainOptions.SetBool(MainOpt::BigClockOpen, true);
  TBigClockWindow::Instance->move(600, 500);
  Trigger(form->MenuDefaultWindowSetup);
  for (int t = 1; t <= 48; ++t) EXPECT_EQ(tracks->TrackRowHeight[t], 45) << t;
  EXPECT_EQ(TBigClockWindow::Instance->geometry().topLeft(), QPoint(200, 150)) << "the big clock is back at its place";
  EXPECT_TRUE(PianoRolls().empty());
  EXPECT_TRUE(form->EditWindows.List(TEditWindowKind::PianoRoll).Windows.empty());
  EXPECT_TRUE(Sub(mixer)->isMinimized()) << "the mixer is back as the start left it";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Window > Close all minimises every shown child and destroys none: three
// piano rolls and the mixer stay open as icons and come back as they were.
TEST_F(WindowLayoutEndToEnd, CloseAllMinimisesEveryChildAndDestroysNone) {
  ASSERT_TRUE(StartUp());
  for (int t : {1, 2, 3}) {
    SetTrack(t);
    Trigger(form->MenuPianoRollWindow);
  }
  const int mixer = static_cast<int>(TStandingWindow::Mixer);
  Trigger(form->WindowLaunchers[mixer]);
  QMdiSubWindow* mixerSub = Sub(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_NE(mixerSub, nullptr);
  const QSize own = mixerSub->size();
  std::vector<QMdiSubWindow*> shown;
  for (QMdiSubWindow* s : form->ClientArea->subWindowList())
    if (s->isVisible()) shown.push_back(s);
  const qsizetype children = form->ClientArea->subWindowList().size();
  Trigger(form->MenuCloseall);
  EXPECT_EQ(form->ClientArea->subWindowList().size(), children) << "no window is destroyed";
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::PianoRoll).Windows.size(), 3u);
  for (QMdiSubWindow* s : shown) {
    EXPECT_TRUE(s->isVisible()) << s->windowTitle().toStdString();
    EXPECT_TRUE(s->isMinimized()) << s->windowTitle().toStdString();
  }
  mixerSub->showNormal();
  EXPECT_EQ(mixerSub->size(), own) << "the mixer comes back at its own size";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The notation command brings forward a window that already shows the
// current track instead of opening another. The tool-bar button without
// Ctrl turns every notation window to the current track; with Ctrl it only
// brings forward one showing it, or opens a new one.
TEST_F(WindowLayoutEndToEnd, NotationCommandsReuseAWindowShowingTheTrack) {
  ASSERT_TRUE(StartUp());
  QAction* notation = form->findChild<QAction*>("MenuNotation");
  const auto& windows = form->EditWindows.List(TEditWindowKind::Staff).Windows;
  const auto tracks = [&] {
    std::vector<int32_t> out;
    for (HWND h : windows)
      if (auto* w = TStaffWindow::FromHandle(h)) out.push_back(w->TrackNumber);
    return out;
  };
  SetTrack(1);
  Trigger(notation);
  Trigger(notation);
  EXPECT_EQ(tracks(), (std::vector<int32_t>{1})) << "the window on track 1 comes forward again";
  SetTrack(2);
  Trigger(notation);
  EXPECT_EQ(tracks(), (std::vector<int32_t>{1, 2}));
  SetTrack(1);
  Trigger(notation);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(form->ClientArea->activeSubWindow(), Sub(TStaffWindow::FromHandle(windows[0])));

  TToolBarButton* button = form->ToolBars->ButtonsByKey.at("views_notation");
  ASSERT_TRUE(button->isEnabled());
  SetTrack(3);
  QTest::mouseClick(button, Qt::LeftButton, Qt::ControlModifier);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(tracks(), (std::vector<int32_t>{1, 2, 3})) << "with Ctrl none shows track 3: a new window";
  SetTrack(4);
  QTest::mouseClick(button, Qt::LeftButton);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(tracks(), (std::vector<int32_t>{4, 4, 4})) << "without Ctrl every window turns to track 4";
  for (HWND h : windows)
    EXPECT_EQ(TStaffWindow::FromHandle(h)->windowTitle().toStdString(), PS(460) + "4");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// On a real song, the piano roll, the event list and a new notation window
// open inside the visible part of the client area, and Tile and Cascade keep
// every window inside it. The Window menu lists the open windows with a tick
// on the active one; choosing another makes it active.
TEST_F(WindowLayoutEndToEnd, WindowsOpenAndArrangeInsideTheClientAreaAndTheWindowMenuListsThem) {
  ASSERT_TRUE(std::filesystem::exists(kTheme)) << "openttd-openmsx is installed by scripts/setup";
  ASSERT_TRUE(StartUp());
  // The main window of a 1280 x 800 screen, whose client area is as wide as
  // the widest editing window (the event list) needs.
  form->setGeometry(0, 0, 1280, 800);
  Pump();
  AnswerFile(kTheme);
  Trigger(form->MenuOpen);
  ASSERT_GT(Song.TrackVars->EventCount[1] + Song.TrackVars->EventCount[2], 0);
  const QRect area(QPoint(0, 0), form->ClientArea->viewport()->size());
  const auto outside = [&] {
    std::string out;
    for (QMdiSubWindow* s : form->ClientArea->subWindowList())
      if (s->isVisible() && !s->isMinimized() && !area.contains(s->geometry())) {
        const QRect g = s->geometry();
        out += s->windowTitle().toStdString() + " at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " +
               std::to_string(g.width()) + "x" + std::to_string(g.height()) + "; ";
      }
    return out;
  };
  const std::string areaText = std::to_string(area.width()) + "x" + std::to_string(area.height());
  Trigger(form->MenuPianoRollWindow);
  EXPECT_EQ(outside(), "") << "piano roll, client area " << areaText;
  Trigger(form->findChild<QAction*>("MenuEventList"));
  EXPECT_EQ(outside(), "") << "event list, client area " << areaText;
  Trigger(form->findChild<QAction*>("MenuNotation"));
  EXPECT_EQ(outside(), "") << "notation window, client area " << areaText;
  const int mixer = static_cast<int>(TStandingWindow::Mixer);
  Trigger(form->WindowLaunchers[mixer]);
  Trigger(form->MenuTile);
  // Tiled, no window lies over another and each keeps at least its own
  // minimum size; they stand side by side within the area's width, the area
  // scrolling to the rows below.
  {
    std::vector<QMdiSubWindow*> shown;
    for (QMdiSubWindow* s : form->ClientArea->subWindowList())
      if (s->isVisible() && !s->isMinimized()) shown.push_back(s);
    for (size_t i = 0; i < shown.size(); ++i) {
      const QRect g = shown[i]->geometry();
      EXPECT_GE(g.left(), 0);
      EXPECT_GE(g.top(), 0);
      EXPECT_LE(g.right(), area.right()) << shown[i]->windowTitle().toStdString();
      EXPECT_GE(g.width(), shown[i]->widget()->minimumWidth());
      EXPECT_GE(g.height(), shown[i]->widget()->minimumHeight());
      for (size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(g.intersects(shown[j]->geometry()))
            << shown[i]->windowTitle().toStdString() << " over " << shown[j]->windowTitle().toStdString();
    }
  }
  Trigger(form->MenuCascade);
  EXPECT_EQ(outside(), "") << "cascaded, client area " << areaText;

  // The list at the menu's end: one item per shown child, the current one ticked.
  emit form->WindowMenu->aboutToShow();
  std::vector<QAction*> items;
  for (QAction* a : form->WindowMenu->actions())
    if (a->property("vxOpenWindowItem").toBool() && !a->isSeparator()) items.push_back(a);
  int shown = 0;
  for (QMdiSubWindow* s : form->ClientArea->subWindowList()) shown += s->isVisible() || s->isMinimized();
  EXPECT_EQ(static_cast<int>(items.size()), shown);
  QMdiSubWindow* current = form->ClientArea->currentSubWindow();
  ASSERT_NE(current, nullptr);
  QAction* mixerItem = nullptr;
  int ticked = 0;
  for (QAction* a : items) {
    if (a->isChecked()) {
      ++ticked;
      EXPECT_TRUE(a->text().endsWith(current->windowTitle())) << a->text().toStdString();
    }
    if (a->text().contains(QString::fromStdString(PS(61)))) mixerItem = a;
  }
  EXPECT_EQ(ticked, 1);
  ASSERT_NE(mixerItem, nullptr);
  EXPECT_NE(current, Sub(form->StandingWindow(TStandingWindow::Mixer))) << "cascading made the last window active";
  Trigger(mixerItem);
  EXPECT_EQ(form->ClientArea->currentSubWindow(), Sub(form->StandingWindow(TStandingWindow::Mixer)));
  // Opened again, the menu holds one list, the Mixer now ticked.
  emit form->WindowMenu->aboutToShow();
  int listed = 0;
  for (QAction* a : form->WindowMenu->actions())
    if (a->property("vxOpenWindowItem").toBool() && !a->isSeparator()) {
      ++listed;
      EXPECT_EQ(a->isChecked(), a->text().contains(QString::fromStdString(PS(61)))) << a->text().toStdString();
    }
  EXPECT_EQ(listed, shown);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
