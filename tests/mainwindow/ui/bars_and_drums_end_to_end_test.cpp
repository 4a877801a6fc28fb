// The bars window and the drum tools as a user meets them: the program's own
// start-up offscreen, a MIDI file opened from the File menu, the bars window
// brought up with Ctrl+2 and a range dragged over it; the drum grid editor
// opened from the Transport menu, a pattern typed, saved, played on the
// capture device and stopped; the track filled from the editor, undone; and
// fills over 3/4 and 6/8 songs.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "core/dialog_globals.h"
#include "platform/devices/midi.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "settings/ini_variables.h"
#include "transport/position_displays.h"
#include "settings/time_texts.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "notation/engine/ui/staff_drawing.h"
#include "views/midi/bar_window_core.h"
#include "views/midi/drum_grid.h"
#include "views/midi/drum_split.h"
#include "views/midi/ui/bar_window.h"
#include "views/midi/ui/drum_grid_editor.h"
#include "views/midi/ui/fill_track_dialog.h"
#include "views/midi/ui/drum_tool_dialogs.h"
#include "editing/undo_history.h"
#include "songfiles/small_files.h"
#include <QLabel>
#include <QCheckBox>
#include <QRadioButton>
#include <filesystem>

namespace vx {
namespace {

// A format-1 file at 120 ticks per quarter with a time signature: a tempo
// track, then one track per entry holding a short note at each listed tick.
std::string MidiFile(const std::vector<std::vector<int32_t>>& tracks, uint8_t num = 4, uint8_t denPower = 2) {
  auto chunk = [](const std::vector<uint8_t>& body) {
    std::string s = "MTrk";
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>(n >> sh));
    s.append(body.begin(), body.end());
    return s;
  };
  auto varLen = [](std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = v & 0x7F;
    while (v >>= 7) bytes[n++] = static_cast<uint8_t>((v & 0x7F) | 0x80);
    while (n) out.push_back(bytes[--n]);
  };
  const uint16_t count = static_cast<uint16_t>(tracks.size() + 1);
  std::string f = std::string("MThd\0\0\0\6\0\1", 10);
  f.push_back(static_cast<char>(count >> 8));
  f.push_back(static_cast<char>(count & 0xFF));
  f += std::string("\0\x78", 2);
  f += chunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, num, denPower, 24, 8, 0x00, 0xFF,
              0x2F, 0x00});
  for (size_t i = 0; i < tracks.size(); ++i) {
    std::vector<uint8_t> body;
    int32_t now = 0;
    for (int32_t t : tracks[i]) {
      varLen(body, static_cast<uint32_t>(t - now));
      body.insert(body.end(), {static_cast<uint8_t>(0x90 | i), 60, 100});
      varLen(body, 10);
      body.insert(body.end(), {static_cast<uint8_t>(0x80 | i), 60, 0});
      now = t + 10;
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    f += chunk(body);
  }
  return f;
}

std::vector<std::tuple<int32_t, int, int, int>> TrackEvents(int t) {
  std::vector<std::tuple<int32_t, int, int, int>> out;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    out.emplace_back(e->TimeStamp, e->EventType, e->ByteB, e->ByteC);
  return out;
}

// The drum notes (channel 10 note-ons) of a track.
std::vector<std::tuple<int32_t, int, int, int>> DrumNotes(int t) {
  std::vector<std::tuple<int32_t, int, int, int>> out;
  for (const auto& e : TrackEvents(t))
    if (std::get<1>(e) == 0x99) out.push_back(e);
  return out;
}

class BarsAndDrumsEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  QAction* Item(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }
  static void WaitFor(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) Pump();
  }
  static void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    Pump();
  }
  static void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
    Pump();
  }
  void Open(const std::string& path) {
    AnswerFile(path);
    Trigger(form->MenuOpen);
  }
  // The saved pattern of the editor test: bass drum on 1 and 3, snare at 40 on 2 and 70 on 4.
  static std::map<std::pair<int, int>, int> TypedPattern() {
    return {{{17, 1}, 127}, {{17, 9}, 90}, {{16, 5}, 40}, {{16, 13}, 70}};
  }
  // Types the pattern into the editor from its first cell.
  void TypePattern(TDrumWindow* w) {
    for (int i = 0; i < 17; ++i) Key(w, Qt::Key_Down);
    for (int d : {1, 2, 9}) Key(w, Qt::Key_0 + d, QString::number(d));  // 129 capped: 127
    Key(w, Qt::Key_Right);
    Key(w, Qt::Key_7, "7");
    Key(w, Qt::Key_Backspace);  // 7 -> blank
    for (int i = 0; i < 7; ++i) Key(w, Qt::Key_Right);
    Key(w, Qt::Key_M, "m");  // column 9: 90
    Key(w, Qt::Key_Up);
    for (int i = 0; i < 4; ++i) Key(w, Qt::Key_Left);
    Key(w, Qt::Key_X, "x");  // row 16, column 5: 40
    Key(w, Qt::Key_Up);
    Key(w, Qt::Key_C, "c");  // row 15, column 5: 50 ...
    Key(w, Qt::Key_Z, "z");  // ... and blank again
    Key(w, Qt::Key_Down);
    for (int i = 0; i < 8; ++i) Key(w, Qt::Key_Right);
    Key(w, Qt::Key_B, "b");  // row 16, column 13: 70
  }
};

TEST_F(BarsAndDrumsEndToEnd, BarsWindowShowsOccupancyAndDragSetsTheRange) {
  const std::string dir = test::MakeTempDir("bars_e2e");
  const std::string midi = dir + "six.mid";
  // Six tracks; at 4/4 and 120 ticks a quarter a bar is 480 ticks.
  test::WriteFileBytes(midi, MidiFile({{0, 960}, {480, 500, 2400}, {1440}, {0, 3360}, {}, {7 * 480 + 479 - 10}}));
  ASSERT_TRUE(StartUp());
  ASSERT_NE(BarsWindowHandle, NullWindow);  // registered by start-up, minimised
  auto* bars = TBarWindow::Instance;
  ASSERT_NE(bars, nullptr);
  Open(midi);

  QAction* launcher = form->findChild<QAction*>("WindowLauncher1");
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_2));
  Trigger(launcher);
  auto* sub = qobject_cast<QMdiSubWindow*>(bars->parentWidget());
  ASSERT_NE(sub, nullptr);
  sub->resize(900, 420);
  Pump();
  ASSERT_TRUE(bars->isVisible());
  SendMessage(BarsWindowHandle, WM_USER + 1, 0, 0);
  Pump();

  // The cells filled are exactly those whose bars hold events.
  const QImage image = test::RenderWidget(bars->viewport());
  std::set<std::pair<int, int>> want;
  for (int t = 1; t <= kSongTrackCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      want.insert({t, e->TimeStamp / (4 * Song.TempoVars->PPQ) + 1});
  ASSERT_FALSE(want.empty());
  int checked = 0;
  for (int t = 1; t <= std::min(BarWin.LastVisibleTrack, 12); ++t)
    for (int b = 1; b <= 10; ++b) {
      const bool full = want.count({t, b}) > 0;
      EXPECT_EQ(BarWin.BarOccupancy[t - 1][b - 1] != 0, full) << "track " << t << " bar " << b;
      // Gray, or gray inverted where the From/Thru band lies over the current track.
      const QColor c = image.pixelColor(bars->CellCenter(t, b));
      const bool gray = c.red() == c.green() && c.green() == c.blue() && (c.red() == 128 || c.red() == 127);
      EXPECT_EQ(gray, full) << "track " << t << " bar " << b;
      ++checked;
    }
  EXPECT_GE(checked, 60);

  // A drag from bar 2 of track 3 to bar 5 of track 6. The press drops the
  // pitch range a notation region had: the range is whole bars again.
  QWidget* view = bars->viewport();
  StaffDraw.FromThruHighNote = 72;
  StaffDraw.FromThruLowNote = 60;
  Mouse(view, QEvent::MouseButtonPress, bars->CellCenter(3, 2));
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 3);
  EXPECT_EQ(StaffDraw.FromThruHighNote, 255);
  EXPECT_EQ(StaffDraw.FromThruLowNote, 255);
  Mouse(view, QEvent::MouseMove, bars->CellCenter(5, 4));
  Mouse(view, QEvent::MouseMove, bars->CellCenter(6, 5));
  Mouse(view, QEvent::MouseButtonRelease, bars->CellCenter(6, 5));
  EXPECT_EQ(FromValue, MeasureToTick(2));
  EXPECT_EQ(ThruValue, MeasureToTick(6) - 1);
  EXPECT_EQ(BarWin.FromBarNumber, 2);
  EXPECT_EQ(BarWin.ThruBarNumber, 5);
  for (int t = 1; t <= kSongTrackCount; ++t) EXPECT_EQ(Song.TrackVars->Selected[t], t >= 3 && t <= 6) << t;
  EXPECT_EQ(PositionDisplays.From, TicksToBarBeatTickText(FromValue));
  EXPECT_EQ(PositionDisplays.Thru, TicksToBarBeatTickText(ThruValue));
  EXPECT_EQ(bars->windowTitle().toStdString(), BarWindowIdleCaption());
  // The band is drawn over the selected rows only.
  const QImage dragged = test::RenderWidget(bars->viewport());
  test::SaveScreenshot(sub, "bars_window_dragged_range");
  EXPECT_NE(dragged.pixelColor(bars->CellCenter(4, 3)), image.pixelColor(bars->CellCenter(4, 3)));
  EXPECT_EQ(dragged.pixelColor(bars->CellCenter(8, 3)), image.pixelColor(bars->CellCenter(8, 3)));

  // F1 answers as the program's other Help buttons do.
  const size_t shown = boxes.size();
  AnswerBox(QMessageBox::Ok);
  Key(bars, Qt::Key_F1);
  ASSERT_EQ(boxes.size(), shown + 1);
  EXPECT_NE(boxes.back().find("No help"), std::string::npos);

  // Playing: the current-bar mark follows the song position.
  Song.TimeVars->CurrentTick.store(0);
  Trigger(form->MenuPlay);
  WaitFor([] { return Song.Switches->ClockRunning.load() && CurrentPlayTick() >= MeasureToTick(2) + 60; });
  ASSERT_TRUE(Song.Switches->ClockRunning.load());
  SendMessage(BarsWindowHandle, WM_USER + 3, 0, 0);
  const int32_t heard = CurrentPlayTick();
  EXPECT_GE(BarWin.BarsCurrentMeasure, 2);
  EXPECT_LE(BarWin.BarsCurrentMeasure, TickToMeasure(heard));
  Trigger(form->MenuStop);
  WaitFor([] { return !Song.Switches->ClockRunning.load(); });
}

TEST_F(BarsAndDrumsEndToEnd, DrumGridEditorTypesSavesPlaysAndPutsTheSongBack) {
  const std::string dir = test::MakeTempDir("drums_e2e");
  const std::string midi = dir + "two.mid";
  test::WriteFileBytes(midi, MidiFile({{0, 480}, {960}}));
  ASSERT_TRUE(StartUp());
  Open(midi);
  Song.TrackVars->CurrentTrack = 2;
  Song.TimeVars->CurrentTick.store(240);
  const int32_t endTick = Song.TimeVars->EndTick;
  const auto songBefore = TrackEvents(1);

  Trigger(Item("MenuDrumGridEditor"));
  TDrumWindow* w = TDrumWindow::Instance;
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(form->isEnabled());
  w->setFocus();
  TypePattern(w);
  std::map<std::pair<int, int>, int> typed;
  for (int r = 0; r < kDrumRows; ++r)
    for (int c = 1; c <= kDrumSteps; ++c)
      if (DrumGridVars.DrumGridCells[r][c - 1] != -1) typed[{r, c}] = DrumGridVars.DrumGridCells[r][c - 1];
  EXPECT_EQ(typed, TypedPattern());
  test::SaveScreenshot(w, "drum_grid_editor");

  // Save writes the grid as a ".DG" file.
  const std::string grid = dir + "typed.DG";
  AnswerFile(grid);
  test::Click(w->SaveButton);
  Pump();
  TDrumGridImage image;
  std::string error;
  ASSERT_TRUE(ParseDrumGridBytes(test::ReadFileBytes(grid), image, error)) << error;
  EXPECT_EQ(image.Cells[17][0], 127);
  EXPECT_EQ(image.Cells[16][12], 70);
  EXPECT_EQ(image.Cells[15][4], -1);
  EXPECT_FALSE(DrumEdit.DrumGridModified);

  // Play loops the pattern on track 48, channel 10, at the step times, soloed:
  // the song's own tracks stay silent, even with another track soloed before.
  Song.TrackVars->Solo[1] = true;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  test::Click(w->PlayButton);
  WaitFor([] { return Song.Switches->ClockRunning.load(); });
  ASSERT_TRUE(w->CurrentlyPlaying);
  const int32_t step = (Song.TempoVars->PPQ + 2) / 4;
  std::vector<std::tuple<int32_t, int, int, int>> want = {
      {0, 0x99, 36, 127}, {4 * step, 0x99, 38, 40}, {8 * step, 0x99, 36, 90}, {12 * step, 0x99, 38, 70}};
  EXPECT_EQ(TrackEvents(48), want);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 48);
  const auto heardNotes = [] {
    std::vector<int> notes;
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
      for (const CapturedMidiRec& r : CapturedMidiOut(d))
        if (r.Bytes.size() == 3 && r.Bytes[0] == 0x99 && r.Bytes[2] > 0 && (r.Bytes[1] == 36 || r.Bytes[1] == 38))
          notes.push_back(r.Bytes[1]);
    return notes;
  };
  WaitFor([&] { return heardNotes().size() >= 5; });
  const std::vector<int> heard = heardNotes();
  ASSERT_GE(heard.size(), 5u);
  EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 5), (std::vector<int>{36, 38, 36, 38, 36}));
  int songNotes = 0;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[0] != 0x99 && r.Bytes[2] > 0) ++songNotes;
  EXPECT_EQ(songNotes, 0);
  // The window cannot be closed while it plays.
  w->close();
  Pump();
  EXPECT_EQ(TDrumWindow::Instance, w);

  test::Click(w->StopButton);
  WaitFor([w] { return !w->CurrentlyPlaying; });
  EXPECT_FALSE(w->CurrentlyPlaying);
  EXPECT_EQ(Song.TrackEventHeads[48], nullptr);
  EXPECT_EQ(Song.TrackVars->EventCount[48], 0);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 2);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 240);
  EXPECT_EQ(Song.TimeVars->EndTick, endTick);
  EXPECT_EQ(TrackEvents(1), songBefore);
  EXPECT_TRUE(Song.TrackVars->Solo[1]);
  EXPECT_FALSE(Song.TrackVars->Solo[48]);
  Song.TrackVars->Solo[1] = false;

  // Fill bars 1 to 4 of track 2 from the editor, then undo it.
  const auto track2 = TrackEvents(2);
  answers.push_back([](QDialog* d) {
    auto* fill = qobject_cast<TFillTrackWithDP*>(d);
    ASSERT_NE(fill, nullptr);
    fill->MemoID102->setText("2");
    fill->MemoID103->setText("1");
    fill->MemoID104->setText("4");
    fill->accept();
  });
  test::Click(w->FillButton);
  Pump();
  EXPECT_EQ(CurrentDrumPattern, grid);
  const auto filled = DrumNotes(2);
  ASSERT_EQ(filled.size(), 16u);
  for (size_t i = 0; i < filled.size(); ++i) EXPECT_EQ(std::get<0>(filled[i]), static_cast<int32_t>(i) * 4 * step);
  EXPECT_TRUE(unexpected.empty());

  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Pump();
  EXPECT_EQ(TDrumWindow::Instance, nullptr);
  EXPECT_TRUE(form->isEnabled());
  Trigger(form->MenuUndo);
  EXPECT_EQ(TrackEvents(2), track2);
}

// The drum grid's tempo keys change the song's tempo and the main window's
// tempo display shows it while the editor is open.
TEST_F(BarsAndDrumsEndToEnd, DrumGridTempoKeysShowTheTempoInTheMainWindow) {
  ASSERT_TRUE(StartUp());
  Trigger(Item("MenuDrumGridEditor"));
  TDrumWindow* w = TDrumWindow::Instance;
  ASSERT_NE(w, nullptr);
  const double bpm = Song.TempoVars->BPM;
  const auto shown = [] { return std::stod(PositionDisplays.Tempo); };
  ASSERT_EQ(shown(), bpm);
  Key(w, Qt::Key_BracketRight, "]");
  Key(w, Qt::Key_BracketRight, "]");
  EXPECT_EQ(Song.TempoVars->BPM, bpm + 2);
  EXPECT_EQ(shown(), bpm + 2);
  Key(w, Qt::Key_BracketLeft, "[");
  EXPECT_EQ(Song.TempoVars->BPM, bpm + 1);
  EXPECT_EQ(shown(), bpm + 1);
  w->close();
  Pump();
}

// A grid fill counts the numerator in quarter notes: over four bars of 3/4,
// four patterns of 12 columns, one on each bar line; over four bars of 6/8
// (three quarters each), two patterns of all 16 columns, six quarters apart.
TEST_F(BarsAndDrumsEndToEnd, FillCountsTheNumeratorInQuarterNotes) {
  const std::string dir = test::MakeTempDir("fill_e2e");
  const std::string grid = dir + "all.DG";
  TDrumGridImage image;
  std::memset(image.Cells, 0xFF, sizeof image.Cells);
  for (int c = 0; c < kDrumSteps; ++c) image.Cells[17][c] = 100;
  test::WriteFileBytes(grid, DrumGridBytes(image));
  ASSERT_TRUE(StartUp());
  struct Case {
    uint8_t Numerator, DenominatorPower;
    std::map<int, int> PerBar;
    std::vector<int> PatternBars;  // the bars a pattern starts on
  } cases[] = {{3, 2, {{1, 12}, {2, 12}, {3, 12}, {4, 12}}, {1, 2, 3, 4}}, {6, 3, {{1, 12}, {2, 4}, {3, 12}, {4, 4}}, {1, 3}}};
  for (const Case& c : cases) {
    const std::string midi = dir + "meter" + std::to_string(c.Numerator) + ".mid";
    test::WriteFileBytes(midi, MidiFile({{0}, {0}}, c.Numerator, c.DenominatorPower));
    Song.SongModified = false;  // the last case's fill is not to be saved: no question
    Open(midi);
    ASSERT_EQ(Song.MeterVars->Numerator, c.Numerator);
    CurrentDrumPattern = grid;
    // Something on the song clipboard: the fill empties it, as a pattern-file fill does.
    int filled = 1;
    while (filled < kSongTrackCount && !Song.TrackEventHeads[filled]) ++filled;
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t == filled;
    FromValue = 0;
    ThruValue = MeasureToTick(2) - 1;
    Song.TrackVars->CurrentTrack = filled;
    answers.push_back([](QDialog* d) { d->accept(); });  // Copy's dialog
    Trigger(form->MenuCopy);
    ASSERT_GT(ClipboardEventCount, 0) << int(c.Numerator);
    answers.push_back([](QDialog* d) {
      auto* fill = qobject_cast<TFillTrackWithDP*>(d);
      ASSERT_NE(fill, nullptr);
      fill->MemoID102->setText("2");
      fill->MemoID103->setText(QString::number(1 + BarNumberOffset));
      fill->MemoID104->setText(QString::number(4 + BarNumberOffset));
      fill->accept();
    });
    Trigger(Item("MenuFillTrackWithDP"));
    const int32_t barLength = MeasureToTick(2) - MeasureToTick(1);
    ASSERT_EQ(barLength, 3 * Song.TempoVars->PPQ) << int(c.Numerator);
    const auto notes = DrumNotes(2);
    std::map<int, int> perBar;
    for (const auto& n : notes) {
      const int32_t t = std::get<0>(n);
      EXPECT_LT(t, MeasureToTick(5)) << int(c.Numerator);
      ++perBar[TickToMeasure(t)];
    }
    EXPECT_EQ(perBar, c.PerBar) << int(c.Numerator);
    EXPECT_EQ(ClipboardEventCount, 0) << int(c.Numerator);
    const size_t perPattern = notes.size() / c.PatternBars.size();
    for (size_t k = 0; k < c.PatternBars.size(); ++k)
      EXPECT_EQ(std::get<0>(notes[k * perPattern]), MeasureToTick(c.PatternBars[k])) << int(c.Numerator);
  }
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(BarsAndDrumsEndToEnd, PatternFileFillRemapAndSplitFromTheMenus) {
  const std::string dir = test::MakeTempDir("dp_e2e");
  const std::string midi = dir + "two.mid";
  test::WriteFileBytes(midi, MidiFile({{0, 480}, {960}}));
  ASSERT_TRUE(StartUp());
  Open(midi);
  // The shipped one-bar rock pattern is in the program folder after start-up.
  const std::string rock = DrumPatternFolder() + "ROCK.DP";
  ASSERT_TRUE(std::filesystem::exists(rock));
  const auto fill = [this](const char* track) {
    answers.push_back([track](QDialog* d) {
      auto* f = qobject_cast<TFillTrackWithDP*>(d);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->Panel1->text().toStdString(), "ROCK.DP");
      f->MemoID102->setText(track);
      f->MemoID103->setText(QString::number(1 + BarNumberOffset));
      f->MemoID104->setText(QString::number(4 + BarNumberOffset));
      f->accept();
      if (f->isVisible()) f->reject();  // refused: the dialog stays open until cancelled
    });
  };
  CurrentDrumPattern.clear();  // the default pattern

  // Another track selected too: the range is cleared, the paste refuses with
  // its one-track message, and Undo brings the range back.
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t == 5;
  Song.TrackVars->CurrentTrack = 1;
  const auto before = TrackEvents(2);
  ASSERT_FALSE(before.empty());
  fill("2");
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  Trigger(Item("MenuFillTrackWithDP"));
  EXPECT_TRUE(TrackEvents(2).empty()) << "the range is cleared";
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("Only 1 track"), std::string::npos);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 1) << "the current track is put back";
  Trigger(form->MenuUndo);
  EXPECT_EQ(TrackEvents(2), before);
  const int levels = UndoVars.UndoHistory->Head;

  // One track: the one-bar pattern is pasted four times over bars 1 to 4.
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  Song.TrackVars->CurrentTrack = 3;
  fill("3");
  Trigger(Item("MenuFillTrackWithDP"));
  EXPECT_EQ(UndoVars.UndoHistory->Head, levels + 1);
  std::map<int, int> kicks;
  for (const auto& e : TrackEvents(3))
    if ((std::get<1>(e) & 0xF0) == 0x90 && std::get<2>(e) == 36 && std::get<3>(e) > 0) ++kicks[TickToMeasure(std::get<0>(e))];
  EXPECT_EQ(kicks, (std::map<int, int>{{1, 2}, {2, 2}, {3, 2}, {4, 2}}));

  // Re-map without a drum/patch map says so and changes nothing.
  const auto filled = TrackEvents(3);
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  Trigger(Item("MenuRemapDrumsPatches"));
  EXPECT_NE(boxes.back().find("No Drum/Patch map"), std::string::npos);
  EXPECT_EQ(TrackEvents(3), filled);

  // Split, Auto-Fill: each drum of track 3 to its own empty track, one undo level.
  answers.push_back([](QDialog* d) {
    auto* split = qobject_cast<TSplitDrumsDlg*>(d);
    ASSERT_NE(split, nullptr);
    split->RadioButton1->setChecked(true);
    split->accept();
  });
  Trigger(Item("MenuSplitDrums"));
  EXPECT_EQ(UndoVars.UndoHistory->Head, levels + 2);
  std::set<int> drums;
  for (const auto& e : TrackEvents(3))
    if ((std::get<1>(e) & 0xF0) == 0x90) drums.insert(std::get<2>(e));
  EXPECT_TRUE(drums.empty());
  int tracksWithOneDrum = 0;
  for (int t = 4; t <= kSongTrackCount; ++t) {
    std::set<int> notes;
    for (const auto& e : TrackEvents(t))
      if (std::get<1>(e) == 0x99) notes.insert(std::get<2>(e));
    if (notes.size() == 1) ++tracksWithOneDrum;
  }
  EXPECT_EQ(tracksWithOneDrum, 3);  // bass drum, snare, closed hi-hat
  Trigger(form->MenuUndo);
  EXPECT_EQ(TrackEvents(3), filled);
}

// A split preset loaded in the dialog shows its rows, its hard tracks ticked
// with their numbers and its empty-track switch; OK with a hard track that is
// not a MIDI track is refused with its message and the dialog stays open.
TEST_F(BarsAndDrumsEndToEnd, SplitPresetShowsItsHardTracksAndANonMidiHardTrackIsRefused) {
  const std::string dir = test::MakeTempDir("split_preset_e2e");
  const std::string preset = dir + "kit.CSS";
  ASSERT_TRUE(StartUp());
  const TDrumSplitState saved = DrumSplitVars;
  DrumSplitVars = TDrumSplitState();
  DrumSplitVars.SplitNoteSets[0][36] = 1;
  DrumSplitVars.SplitNoteSets[2][38] = DrumSplitVars.SplitNoteSets[2][40] = 1;
  DrumSplitVars.SplitHardTracks[2] = 7;
  DrumSplitVars.SplitWriteEmpty = 1;
  test::WriteFileBytes(preset, SplitPresetBytes());
  DrumSplitVars = saved;
  struct Shown {
    bool FirstTicked = true, ThirdTicked = false, WriteEmpty = false, StillOpen = false;
    std::string FirstNotes, ThirdNotes, ThirdHard;
    int RowWidth = 0;
  } shown;
  answers.push_back([&](QDialog* d) {
    auto* split = qobject_cast<TSplitDrumsDlg*>(d);
    ASSERT_NE(split, nullptr);
    AnswerFile(preset);
    split->Button3->click();
    Pump();
    shown.FirstTicked = split->TrkFrameArray[0]->CheckBox1->isChecked();
    shown.FirstNotes = split->TrkFrameArray[0]->Edit1->text().toStdString();
    shown.ThirdTicked = split->TrkFrameArray[2]->CheckBox1->isChecked();
    shown.ThirdNotes = split->TrkFrameArray[2]->Edit1->text().toStdString();
    shown.ThirdHard = split->TrkFrameArray[2]->Edit2->text().toStdString();
    shown.WriteEmpty = split->CheckBox2->isChecked();
    test::SaveScreenshot(split, "split_drums_preset");
    // The rows are there to be seen and typed into.
    shown.RowWidth = split->TrkFrameArray[2]->Edit1->visibleRegion().boundingRect().width();
    Song.TrackVars->TrackType[7] = 2;  // an (empty) audio track
    AnswerBox(QMessageBox::Ok);
    split->accept();
    shown.StillOpen = split->isVisible();
    split->reject();
  });
  Trigger(Item("MenuSplitDrums"));
  EXPECT_FALSE(shown.FirstTicked);
  EXPECT_EQ(shown.FirstNotes, "36");
  EXPECT_TRUE(shown.ThirdTicked);
  EXPECT_EQ(shown.ThirdNotes, "38,40");
  EXPECT_EQ(shown.ThirdHard, "7");
  EXPECT_TRUE(shown.WriteEmpty);
  EXPECT_GT(shown.RowWidth, 100) << "the third row's notes are shown";
  EXPECT_TRUE(shown.StillOpen);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(PS(2706)), std::string::npos) << boxes.back();
}

// A drum/patch map loaded from the MIDI menu comes back in the next session,
// its name on the menu item, so Remap works on it; a map file that is no
// longer a map is named in a box and leaves no map loaded, so Remap says so
// rather than remapping through an empty map.
TEST_F(BarsAndDrumsEndToEnd, TheDrumMapOfTheLastSessionIsReadAtStartUp) {
  const std::string dir = test::MakeTempDir("dk_e2e");
  const std::string kit = dir + "kit.DK";
  std::string bytes(549, '\0');
  bytes[0] = char(67);
  for (int i = 0; i < 128; ++i) bytes[size_t(163 + i)] = char(127 - i);
  bytes[163] = char(36);  // not 67-79: no patch map in the file
  test::WriteFileBytes(kit, bytes);
  const auto nextSession = [this] {
    Trigger(form->MenuExit);
    form.reset();
    ResetMainWindowState();
    // A new process knows no map until it reads the settings.
    DrumMapFileName.clear();
    Ini.DrumMapFileLoaded = false;
    std::memset(SmallFilesVars.DrumKitNoteMap, 0, sizeof SmallFilesVars.DrumKitNoteMap);
    boxes.clear();
  };

  ASSERT_TRUE(StartUp());
  AnswerFile(kit);
  AnswerBox(QMessageBox::Ok);  // "Drum/Patch Map file loaded."
  Trigger(Item("MenuDrumPatchMap"));
  ASSERT_TRUE(Ini.DrumMapFileLoaded);
  nextSession();

  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(Ini.DrumMapFileLoaded);
  EXPECT_EQ(DrumMapFileName, kit);
  EXPECT_EQ(Item("MenuDrumPatchMap")->text().toStdString(), "Drum/Patch Map... [kit.DK]");
  EXPECT_EQ(SmallFilesVars.DrumKitNoteMap[0], 36);
  EXPECT_EQ(SmallFilesVars.DrumKitNoteMap[5], 122);
  EXPECT_EQ(SmallFilesVars.DrumKitPatchMap[5], 5);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  nextSession();

  bytes[0] = char(80);  // no longer a drum kit file
  test::WriteFileBytes(kit, bytes);
  std::string title;
  answers.push_back([&title](QDialog* d) {
    title = d->windowTitle().toStdString();
    Press(d, QMessageBox::Ok);
  });
  ASSERT_TRUE(StartUp());
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.front().find("Not a valid .DK file!"), std::string::npos) << boxes.front();
  EXPECT_NE(title.find("kit.DK"), std::string::npos) << title;
  EXPECT_FALSE(Ini.DrumMapFileLoaded);
  EXPECT_EQ(Item("MenuDrumPatchMap")->text().toStdString(), "Drum/Patch Map... [None]");
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  Trigger(Item("MenuRemapDrumsPatches"));
  EXPECT_NE(boxes.back().find("No Drum/Patch map"), std::string::npos) << boxes.back();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
