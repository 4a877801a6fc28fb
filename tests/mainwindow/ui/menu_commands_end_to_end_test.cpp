// The main menu's editing side as a user meets it through the program's own
// start-up offscreen: keys that play and stop (and type letters while an edit
// box has the focus), items disabled while playing and enabled after the
// stop, Paste following the clipboard, the tempo keys saved into a MIDI file,
// the Track menu's insert, remove, undo and mute keys heard on the capture
// device, saving every track to its own file (and a song information file
// that cannot be written reported as a failure), and the From/Thru commands.
#include <QApplication>
#include <QClipboard>
#include <chrono>
#include <thread>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QMenuBar>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QKeyEvent>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>
#include <sstream>
#include <sys/resource.h>

#include "core/dialog_globals.h"
#include "core/file_dialog_options.h"
#include "core/file_paths.h"
#include "song/event_list.h"
#include "song/marker_edit.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "song/song_chords.h"
#include "audiowork/editing/insert_wave.h"
#include "song/song_clipboard.h"
#include "songfiles/seq_events.h"
#include "editing/ui/bar_dialogs.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/map_list_window.h"
#include "core/window_handles.h"
#include "song/meter_map.h"
#include "editing/ui/range_command_dialogs.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/menu_rules.h"
#include "mainwindow/ui/tool_bars.h"
#include "platform/language_module.h"
#include "platform/devices/midi.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "transport/transport.h"
#include "settings/program_start.h"
#include "setup/ui/position_panels.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

constexpr int32_t kBarTicks = 1920;  // 4/4 at 480 ticks per quarter

std::string Chunk(const std::vector<uint8_t>& body) {
  std::string s = "MTrk";
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>(n >> sh));
  s.append(body.begin(), body.end());
  return s;
}

// Format 1 at 480 ticks per quarter and 120 BPM, `bars` bars long: track A
// (channel 1) plays an eighth note every 240 ticks (pitches 60..71 in turn),
// track B (channel 2) pitch 36 on every beat.
std::string TwoTrackFile(int bars) {
  std::string f = std::string("MThd\0\0\0\6\0\1\0\3\1\xE0", 14);
  f += Chunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> a;
  for (int i = 0; i < bars * 8; ++i) {
    const uint8_t p = static_cast<uint8_t>(60 + i % 12);
    a.insert(a.end(), {0x00, 0x90, p, 100, 0x81, 0x70, 0x80, p, 0});
  }
  a.insert(a.end(), {0x00, 0xFF, 0x2F, 0x00});
  f += Chunk(a);
  std::vector<uint8_t> b;
  for (int i = 0; i < bars * 4; ++i) b.insert(b.end(), {0x00, 0x91, 36, 90, 0x83, 0x60, 0x81, 36, 0});
  b.insert(b.end(), {0x00, 0xFF, 0x2F, 0x00});
  f += Chunk(b);
  return f;
}

// Note-ons heard on the capture outputs, in order: (channel, pitch).
std::vector<std::pair<int, int>> HeardPairs() {
  std::vector<std::pair<int64_t, std::pair<int, int>>> all;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] > 0)
        all.push_back({r.TimeUs, {(r.Bytes[0] & 0x0F) + 1, r.Bytes[1]}});
  std::stable_sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::pair<int, int>> out;
  for (const auto& e : all) out.push_back(e.second);
  return out;
}
int CountChannel(const std::vector<std::pair<int, int>>& notes, int channel) {
  return static_cast<int>(std::count_if(notes.begin(), notes.end(), [channel](const auto& n) { return n.first == channel; }));
}
void ClearHeard() {
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
}

// (tick, status, pitch) of a slot's events.
std::vector<std::tuple<int32_t, int, int>> SlotEvents(int slot) {
  std::vector<std::tuple<int32_t, int, int>> out;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    out.emplace_back(e->TimeStamp, e->EventType, e->ByteB);
  return out;
}

// The lines of midicsv's output for a MIDI file ("" when midicsv is missing).
std::vector<std::string> Csv(const std::string& file) {
  if (std::system("command -v midicsv >/dev/null 2>&1") != 0) return {};
  const std::string csv = file + ".csv";
  if (std::system(("midicsv '" + file + "' '" + csv + "'").c_str()) != 0) return {"midicsv failed"};
  std::vector<std::string> lines;
  std::istringstream in(test::ReadFileBytes(csv));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
// Note-on (tick, pitch) pairs of a midicsv listing.
std::vector<std::pair<int, int>> CsvNotes(const std::vector<std::string>& lines) {
  std::vector<std::pair<int, int>> out;
  for (const std::string& l : lines) {
    int track = 0, tick = 0, channel = 0, pitch = 0, velocity = 0;
    if (std::sscanf(l.c_str(), "%d, %d, Note_on_c, %d, %d, %d", &track, &tick, &channel, &pitch, &velocity) == 5 &&
        velocity > 0)
      out.emplace_back(tick, pitch);
  }
  return out;
}

class MenuCommandsEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = test::MakeTempDir("menu_e2e");
    midi = dir + "two.mid";
    test::WriteFileBytes(midi, TwoTrackFile(32));
    loopType = MainOptions.GetByte(MainOpt::LoopType);
  }
  void TearDown() override {
    if (form && Song.Switches && Song.Switches->ClockRunning) form->StopButtonClick();
    // The program-wide values these tests change go back for the next test.
    FromValue = ThruValue = 0;
    Song.PlaySpeed = 1.0;
    Song.LoopButtonOn = false;
    MainOptions.SetByte(MainOpt::LoopType, loopType);
    ProgramTest::TearDown();
  }
  QAction* Item(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  void Trigger(const char* name) {
    QAction* a = Item(name);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Keys reach the window the user works in: after a dialog it is active again.
    if (!form->isActiveWindow()) {
      form->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    // Through the window system, as a typed key arrives.
    QTest::keyClick(to->window()->windowHandle(), static_cast<Qt::Key>(key), mods);
    for (int i = 0; i < 5; ++i) Pump();
  }
  void OpenSong() {
    AnswerFile(midi);
    Trigger("MenuOpen");
    a = b = 0;
    for (int t = 1; t <= kSongTrackCount; ++t) {
      if (Song.TrackEventHeads[t] && Song.TrackEventHeads[t]->EventType == 0x90) a = t;
      if (Song.TrackEventHeads[t] && Song.TrackEventHeads[t]->EventType == 0x91) b = t;
    }
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    form->activateWindow();
    form->setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  std::string dir, midi;
  int a = 0, b = 0;
  uint8_t loopType = 0;
};

// With a language module the menu items take its captions; "Insert Blank
// Bars into song..." has a text of its own, not the converter's message that
// shares its old number.
// Options > Change Directory: a folder that exists becomes the current folder
// and the start of the open and save dialogs; one that does not says so and
// changes nothing.
TEST_F(MenuCommandsEndToEnd, ChangeDirectoryTakesAnExistingFolderOnly) {
  ASSERT_TRUE(StartUp());
  const std::string keptCwd = std::filesystem::current_path().string();
  const std::string folder = test::MakeTempDir("change_directory");
  std::string caption;
  const auto typeIn = [&caption](const std::string& path) {
    return [&caption, path](QDialog* d) {
      auto* edit = qobject_cast<TStringEdit*>(d);
      if (!edit) {
        d->reject();
        return;
      }
      caption = edit->windowTitle().toStdString();
      edit->MemoID217->setText(QString::fromStdString(path));
      edit->OK->click();
    };
  };
  answers.push_back(typeIn(folder));
  Trigger("MenuChangeDirectory");
  EXPECT_EQ(caption, PS(1860));
  EXPECT_EQ(CurrentFolderPath(), std::filesystem::path(folder).lexically_normal().parent_path().string());
  EXPECT_EQ(std::filesystem::current_path().string(), keptCwd) << "the process's working folder stays";
  EXPECT_EQ(LastOpenFolderOption(), folder);
  EXPECT_EQ(LastSaveFolderOption(), folder);
  EXPECT_EQ(boxes.size(), 1u) << "only the path was asked";

  answers.push_back(typeIn(folder + "not_there"));
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  Trigger("MenuChangeDirectory");
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].find(PS(1861)), 0u) << boxes[2];
  EXPECT_EQ(LastOpenFolderOption(), folder);
  EXPECT_EQ(CurrentFolderPath(), std::filesystem::path(folder).lexically_normal().parent_path().string());
  EXPECT_EQ(std::filesystem::current_path().string(), keptCwd);
}

// Run Control Panel - Drivers, below MIDI Devices, and the playback and
// recording device items open the desktop's sound panel, each on its own tab.
TEST_F(MenuCommandsEndToEnd, SoundPanelItemsOpenTheDesktopsPanelOnTheirTabs) {
  const std::string bin = test::MakeTempDir("sound_panel_bin");
  const std::string argsFile = bin + "args.txt";
  test::WriteFileBytes(bin + "pavucontrol", "#!/bin/sh\necho \"$@\" > " + argsFile + ".part && mv " + argsFile +
                                                ".part " + argsFile + "\n");
  std::filesystem::permissions(bin + "pavucontrol", std::filesystem::perms::owner_all);
  const std::string keptPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + keptPath).c_str(), 1);
  ASSERT_TRUE(StartUp());
  QAction* devices = Item("MenuMIDIDevices");
  QAction* panel = Item("MenuRunControlPanel");
  ASSERT_NE(panel, nullptr);
  const QList<QAction*> options = form->OptionsMenu->actions();
  EXPECT_EQ(options.indexOf(panel), options.indexOf(devices) + 1);
  const struct {
    const char* item;
    const char* args;
  } cases[] = {{"MenuRunControlPanel", "--tab=5"}, {"PlaybackDevices2", "--tab=3"}, {"RecordingDevices2", "--tab=4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    std::filesystem::remove(argsFile);
    Trigger(c.item);
    QElapsedTimer waited;
    waited.start();
    while (!std::filesystem::exists(argsFile) && waited.elapsed() < 10000) Pump();
    std::string args = test::ReadFileBytes(argsFile);
    while (!args.empty() && args.back() == '\n') args.pop_back();
    EXPECT_EQ(args, c.args);
  }
  setenv("PATH", keptPath.c_str(), 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Auto Rewind > Playback Only lasts into the next start, ticked, and a stop
// after playing returns to where the run began; Disabled switches the rewind
// off and keeps the chosen mode.
TEST_F(MenuCommandsEndToEnd, AutoRewindChoiceLastsAndAStopAfterPlayingReturns) {
  ASSERT_TRUE(StartUp());
  Trigger("PlaybackOnly1");
  EXPECT_TRUE(Item("PlaybackOnly1")->isChecked());
  form->close();
  Pump();
  form.reset();
  ResetMainWindowState();
  Ini.AutoRewind = 0;
  MainOptions.SetByte(MainOpt::AutoRewindMode, 0);
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(Item("PlaybackOnly1")->isChecked()) << "the choice at the next start";
  EXPECT_TRUE(Item("MenuAutoRewind")->isChecked());
  OpenSong();
  Song.TimeVars->CurrentTick = 480;
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return Song.TimeVars->CurrentTick.load() > 600; }));
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 480) << "the stop after playing";

  Trigger("AutoRewindDisabled");
  EXPECT_TRUE(Item("AutoRewindDisabled")->isChecked());
  EXPECT_FALSE(Item("MenuAutoRewind")->isChecked());
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AutoRewindMode), 2) << "the mode is kept";
  Song.TimeVars->CurrentTick = 480;
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return Song.TimeVars->CurrentTick.load() > 600; }));
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  EXPECT_GT(Song.TimeVars->CurrentTick.load(), 600) << "no rewind while disabled";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(MenuCommandsEndToEnd, ALanguageCaptionsInsertBlankBarsWithItsOwnText) {
  ASSERT_TRUE(StartUp());
  auto module = TLanguageModule::FromText(
      "3121\tACM fehlt.\n906\t&Loeschen\n883\t&Bearbeiten\n909\t&Aktion\n1231\tFenster-Setup\n"
      "1188\tWelle und MIDI aufnehmen\tF9\n");
  LanguageDLL = module.get();
  ApplyMainFormCaptions(form.get());
  LanguageDLL = nullptr;
  EXPECT_EQ(form->InsertorDeleteBarsfromsong1->text().toStdString(), "&Insert Blank Bars into song...");
  EXPECT_EQ(Item("MenuErase")->text().toStdString(), "&Loeschen");
  // The main menus and submenus built under names of their own follow too.
  EXPECT_EQ(form->EditMenu->title().toStdString(), "&Bearbeiten");
  EXPECT_EQ(form->TransportMenu->title().toStdString(), "&Aktion");
  EXPECT_EQ(form->findChild<QMenu*>("WindowSetupMenu")->title().toStdString(), "Fenster-Setup");
  EXPECT_EQ(Item("MenuRecordWaveandMIDI")->text().toStdString(), "Welle und MIDI aufnehmen");
  for (QAction* a : form->findChildren<QAction*>()) EXPECT_NE(a->text().toStdString(), "ACM fehlt.") << a->objectName().toStdString();
}

// Inserting and deleting bars moves the tempo and meter changes after them,
// and the open Tempo Map and Meter Map windows list them where they now are.
TEST_F(MenuCommandsEndToEnd, InsertAndDeleteBarsRedrawTheMapWindows) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  ASSERT_TRUE(InsertTempo(MeasureToTick(3), false, 90.0));
  auto* tempo = dynamic_cast<TMapListWindow*>(form->StandingWindow(TStandingWindow::TempoMap));
  ASSERT_NE(tempo, nullptr);
  SendMessage(TempoWindowHandle, WM_USER + 1, 0, 0);
  const auto listed = [tempo](const char* bar) {
    for (int i = 0; i < tempo->LB1->count(); ++i)
      if (tempo->LB1->item(i)->text().contains(QLatin1String(bar))) return true;
    return false;
  };
  ASSERT_TRUE(listed("3:01:000")) << "the tempo change is not listed at bar 3";
  const auto bars = [this](const char* item, const char* edit, const char* count) {
    answers.push_back([edit, count](QDialog* d) {
      auto* dlg = qobject_cast<TInsertOrDeleteBarsDlg*>(d);
      if (!dlg) return d->reject();
      dlg->findChild<QLineEdit*>(edit)->setText("2");
      dlg->findChild<QLineEdit*>(count)->setText("2");
      dlg->accept();
    });
    Trigger(item);
  };
  bars("InsertorDeleteBarsfromsong1", "Edit1", "Edit2");
  EXPECT_TRUE(listed("5:01:000")) << "the Tempo Map still lists the old bar";
  EXPECT_FALSE(listed("3:01:000"));
  bars("DeleteBarsfromsong1", "Edit3", "Edit4");
  EXPECT_TRUE(listed("3:01:000")) << "the Tempo Map still lists the old bar";
  EXPECT_FALSE(listed("5:01:000"));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// P plays and S stops; while playing the commands that must not run are
// disabled, and after the stop they come back. MIDI arriving on the clipboard
// during playback leaves Paste disabled.
TEST_F(MenuCommandsEndToEnd, PlayingDisablesCommandsAndTheStopEnablesThem) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  Song.TrackVars->CurrentTrack = a;
  FromValue = 0;
  ThruValue = kBarTicks - 1;
  // Something to undo and something to paste.
  answers.push_back([](QDialog* d) { d->accept(); });
  Trigger("MenuCopy");
  ASSERT_GT(ClipboardEventCount, 0);
  Trigger("MenuErase");
  const char* const kStoppedOnly[] = {"MenuPlay", "MenuPaste", "MenuOneTrackPaste", "MenuCut", "MenuCopy",
                                      "MenuUndo", "MenuQuantize", "MenuInsertBlankTrack", "MenuRemoveTrack",
                                      "MenuPlayFromStart", "MenuDuplicate", "MenuSwapTracks", "MenuOpen"};
  for (const char* n : kStoppedOnly) EXPECT_TRUE(Item(n)->isEnabled()) << n;

  ClearHeard();
  Key(Qt::Key_P);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  for (const char* n : kStoppedOnly) EXPECT_FALSE(Item(n)->isEnabled()) << n << " while playing";
  EXPECT_TRUE(Item("MenuStop")->isEnabled());
  EXPECT_TRUE(Item("MenuFromNow")->isEnabled()) << "not among the commands a run disables";

  form->EditMenu->popup(QPoint(0, 0));
  Pump();
  test::SaveScreenshot(form->EditMenu, "edit_menu_playing");
  form->EditMenu->hide();

  // A MIDI file put on the clipboard by another program while playing.
  auto* mime = new QMimeData;
  mime->setData("audio/midi", QByteArray::fromStdString(TwoTrackFile(1)));
  QGuiApplication::clipboard()->setMimeData(mime);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_FALSE(Item("MenuPaste")->isEnabled());
  EXPECT_FALSE(Item("MenuOneTrackPaste")->isEnabled());

  ASSERT_TRUE(WaitFor([] { return !HeardPairs().empty(); }));
  Key(Qt::Key_S);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  for (const char* n : kStoppedOnly) EXPECT_TRUE(Item(n)->isEnabled()) << n << " after the stop";
  form->EditMenu->popup(QPoint(0, 0));
  Pump();
  test::SaveScreenshot(form->EditMenu, "edit_menu_stopped");
  form->EditMenu->hide();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Typed into the speed edit of the tool bar, S and P are letters; once the
// edit is left they stop and play again. Ctrl+- plays at half speed.
TEST_F(MenuCommandsEndToEnd, SingleKeysTypeIntoAnEditBoxAndCommandAfterIt) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  auto* speed = qobject_cast<QToolButton*>(form->TempoPercentButton);
  ASSERT_NE(speed, nullptr);
  speed->click();
  for (int i = 0; i < 5; ++i) Pump();
  QPointer<QLineEdit> edit = form->findChild<QLineEdit*>("TempoPercentEdit");
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  Pump();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  EXPECT_TRUE(form->ShortcutsRemoved());
  ClearHeard();
  Key(Qt::Key_S);
  Key(Qt::Key_P);
  EXPECT_EQ(edit->text().toStdString(), "sp");
  EXPECT_FALSE(Song.Switches->ClockRunning.load()) << "P typed into the edit does not play";
  Key(Qt::Key_Escape);
  EXPECT_FALSE(form->ShortcutsRemoved());
  EXPECT_TRUE(!edit || !edit->isVisible()) << "Escape closes the edit";
  EXPECT_EQ(form->findChild<QLineEdit*>("TempoPercentEdit"), nullptr);
  form->setFocus();
  Pump();

  Key(Qt::Key_P);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  ASSERT_TRUE(WaitFor([] { return !HeardPairs().empty(); }));
  Key(Qt::Key_S);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));

  // Speed 50 typed and confirmed is the speed of the next run.
  speed->click();
  for (int i = 0; i < 5; ++i) Pump();
  edit = form->findChild<QLineEdit*>("TempoPercentEdit");
  ASSERT_NE(edit, nullptr);
  // A value out of range is named in a box and changes nothing.
  edit->setFocus();
  edit->setText("250");
  size_t before = boxes.size();
  AnswerBox(QMessageBox::Ok);
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return boxes.size() > before; }, 5000));
  EXPECT_NE(boxes.back().find("200"), std::string::npos) << boxes.back();
  EXPECT_DOUBLE_EQ(Song.PlaySpeed, 1.0) << "250 % is refused";
  ASSERT_TRUE(edit) << "the edit stays for a valid entry";
  // The test window is too narrow to show the position row, so the keys are
  // handed back to the edit by hand once the box has gone.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  edit->setFocus();
  Pump();
  edit->setText("50");
  Key(Qt::Key_Return);
  EXPECT_DOUBLE_EQ(Song.PlaySpeed, 0.5);
  EXPECT_EQ(speed->text().toStdString(), "50%");
  Song.PlaySpeed = 1.0;

  // Each run shows its speed and pitch shift on the two buttons.
  QWidget* transpose = form->TransposeButton;
  ASSERT_NE(transpose, nullptr);
  form->setFocus();
  Key(Qt::Key_P);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  EXPECT_EQ(speed->text().toStdString(), "100%");
  EXPECT_EQ(qobject_cast<QToolButton*>(transpose)->text().toStdString(), "0.00");
  Key(Qt::Key_S);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));

  form->setFocus();
  Key(Qt::Key_Minus, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  EXPECT_DOUBLE_EQ(Song.PlaySpeed, 0.5);
  EXPECT_TRUE(Item("MenuPlayAt50Percent")->isChecked());
  EXPECT_EQ(speed->text().toStdString(), "50%");
  Key(Qt::Key_S);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  Song.PlaySpeed = 1.0;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// While the song-title box or the comments window's memo has the keys, the
// Edit menu edits their text under its text captions (song commands that
// would change the song are disabled); leaving the box brings the song
// captions back.
TEST_F(MenuCommandsEndToEnd, EditMenuEditsTheTextOfTheBoxThatHasTheKeys) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  const std::string songCopy = PSNoControls(293), textCopy = PSNoControls(283);
  EXPECT_EQ(Item("MenuCopy")->text().toStdString(), songCopy);
  QLineEdit* title = form->findChild<QLineEdit*>("LMDEdit1");
  ASSERT_NE(title, nullptr);
  title->setFocus();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(form->TextEditTarget(), title);
  const std::pair<const char*, int> captions[] = {
      {"MenuPaste", 281}, {"MenuCut", 282}, {"MenuCopy", 283}, {"MenuUndo", 284}};
  for (const auto& [name, id] : captions) {
    EXPECT_EQ(Item(name)->text().toStdString(), PSNoControls(id)) << name;
    EXPECT_TRUE(Item(name)->isEnabled()) << name;
  }
  EXPECT_FALSE(Item("MenuRedo")->isEnabled());
  EXPECT_FALSE(Item("MenuQuantize")->isEnabled());
  EXPECT_FALSE(Item("MenuOneTrackPaste")->isEnabled());

  title->selectAll();
  Key(Qt::Key_X);
  Key(Qt::Key_Y);
  ASSERT_EQ(title->text().toStdString(), "xy");
  title->selectAll();
  Trigger("MenuCopy");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "xy");
  EXPECT_TRUE(Item("MenuPaste")->isEnabled()) << "text on the clipboard pastes as text";
  title->end(false);
  Trigger("MenuPaste");
  EXPECT_EQ(title->text().toStdString(), "xyxy");
  Trigger("MenuUndo");
  EXPECT_EQ(title->text().toStdString(), "xy");
  title->selectAll();
  Trigger("MenuCut");
  EXPECT_EQ(title->text().toStdString(), "");
  Trigger("MenuPaste");
  EXPECT_EQ(title->text().toStdString(), "xy");
  Key(Qt::Key_Return);
  EXPECT_EQ(form->TextEditTarget(), nullptr);
  EXPECT_EQ(SongTitle, "xy");
  EXPECT_EQ(Item("MenuCopy")->text().toStdString(), songCopy);
  EXPECT_TRUE(Item("MenuQuantize")->isEnabled());

  // The comments window's memo.
  Trigger("WindowLauncher9");
  auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
  ASSERT_NE(memo, nullptr);
  ASSERT_TRUE(WaitFor([memo] { return memo->isVisible(); }, 5000));
  memo->setFocus();
  ASSERT_TRUE(WaitFor([this, memo] { return form->TextEditTarget() == memo; }, 5000));
  EXPECT_EQ(Item("MenuCut")->text().toStdString(), PSNoControls(282));
  memo->setPlainText("verse one");
  memo->selectAll();
  Trigger("MenuCut");
  EXPECT_EQ(memo->toPlainText().toStdString(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "verse one");
  Trigger("MenuUndo");
  EXPECT_EQ(memo->toPlainText().toStdString(), "verse one");
  form->setFocus();
  ASSERT_TRUE(WaitFor([this] { return form->TextEditTarget() == nullptr; }, 5000));
  EXPECT_EQ(Item("MenuCut")->text().toStdString(), PSNoControls(292));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Every key the menus carry reaches exactly one item, and the single keys of
// the hidden Shortcuts menu are where the key table puts them.
TEST_F(MenuCommandsEndToEnd, EveryKeyReachesExactlyOneItem) {
  ASSERT_TRUE(StartUp());
  std::map<QKeySequence, std::vector<std::string>> owners;
  for (QAction* act : form->ActionsInMenuOrder())
    if (!act->shortcut().isEmpty()) owners[act->shortcut()].push_back(act->objectName().toStdString());
  for (const auto& [key, names] : owners) EXPECT_EQ(names.size(), 1u) << key.toString().toStdString() << " on " << names[0];

  // Each item carries the key the table gives it.
  const auto existing = form->ActionsInMenuOrder();
  std::vector<std::string> names;
  for (QAction* act : existing) names.push_back(act->objectName().toStdString());
  const auto table = AssignMenuKeys(names, true);
  for (QAction* act : existing) {
    auto it = table.find(act->objectName().toStdString());
    if (it == table.end()) continue;
    EXPECT_EQ(act->shortcut(), QKeySequence::fromString(QString::fromStdString(it->second), QKeySequence::PortableText))
        << it->first;
  }
  for (int i = 0; i < kAcceleratorKeyCount; ++i) {
    const QKeySequence key = QKeySequence::fromString(QString::fromLatin1(kAcceleratorKeys[i].Key), QKeySequence::PortableText);
    EXPECT_EQ(owners[key].size(), 1u) << kAcceleratorKeys[i].Key << " reaches a command";
  }
  EXPECT_EQ(owners[QKeySequence("Ctrl+-")].front(), "MenuPlayAt50Percent");
  EXPECT_EQ(owners[QKeySequence("Ctrl+P")].front(), "MenuPlayFromStart");
  EXPECT_EQ(owners[QKeySequence("Ctrl+M")].front(), "MenuMute");
  EXPECT_TRUE(form->MenuPlay->shortcut().isEmpty());
  // The menu bar in its order.
  std::vector<QMenu*> menus;
  for (QAction* act : form->menuBar()->actions())
    if (act->menu()) menus.push_back(act->menu());
  ASSERT_GE(menus.size(), 8u);
  EXPECT_EQ(menus[0], form->FileMenu);
  EXPECT_EQ(menus[1], form->EditMenu);
  EXPECT_EQ(menus[2], form->TrackMenu);
  EXPECT_EQ(menus[3], form->TransportMenu);
  EXPECT_EQ(menus[4], form->BlockMenu);
  EXPECT_EQ(menus.back(), form->HelpMenu);
}

// A caption looked up by a number the catalogue lacks reads "1": every item a
// user can see in the menus carries words ("Song Settings..." and "User
// Manual" read "1" before).
TEST_F(MenuCommandsEndToEnd, EveryShownItemHasACaption) {
  ASSERT_TRUE(StartUp());
  for (QAction* act : form->ActionsInMenuOrder()) {
    if (act->isSeparator() || !act->isVisible()) continue;
    const QString text = act->text().remove('&').trimmed();
    EXPECT_FALSE(text.isEmpty()) << act->objectName().toStdString();
    EXPECT_NE(text.toStdString(), "1") << act->objectName().toStdString();
  }
  EXPECT_EQ(form->SongSettings1->text().toStdString(), "Song Settings...");
}

// "]" twice and "[" once raise the tempo in force by 5 BPM; the saved MIDI
// file has it at the current position.
TEST_F(MenuCommandsEndToEnd, TempoKeysAreSavedIntoTheMidiFile) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  ASSERT_NEAR(Song.TempoVars->BPM, 120.0, 1e-9);
  Key(Qt::Key_BracketRight);
  Key(Qt::Key_BracketRight);
  Key(Qt::Key_BracketLeft);
  EXPECT_NEAR(Song.TempoVars->BPM, 125.0, 1e-9);
  EXPECT_NEAR(TempoHead->Tempo, 125.0, 1e-9);
  EXPECT_TRUE(Song.SongModified);
  const std::string out = dir + "tempo.MID";
  AnswerFile(out);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(out));
  const auto lines = Csv(out);
  if (!lines.empty()) {
    std::vector<std::string> tempos;
    for (const std::string& l : lines)
      if (l.find("Tempo") != std::string::npos) tempos.push_back(l);
    ASSERT_EQ(tempos.size(), 1u);
    EXPECT_NE(tempos[0].find(", 0, Tempo, 480000"), std::string::npos) << tempos[0];
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The spin button beside the tempo steps it by 1 BPM a click, by 5 with
// Ctrl held, within the tempo limits, as the "[" and "]" keys do.
TEST_F(MenuCommandsEndToEnd, TempoSpinButtonStepsByOneAndByFiveWithCtrl) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  ASSERT_NE(form->PositionPanels, nullptr);
  QToolButton* up = form->PositionPanels->TempoUpButton();
  QToolButton* down = form->PositionPanels->TempoDownButton();
  ASSERT_FALSE(up->isHidden());
  const struct {
    QToolButton* button;
    Qt::KeyboardModifiers mods;
    double bpm;
  } clicks[] = {{up, Qt::NoModifier, 121.0},
                {up, Qt::ControlModifier, 126.0},
                {down, Qt::NoModifier, 125.0},
                {down, Qt::ControlModifier, 120.0}};
  for (const auto& c : clicks) {
    QTest::mouseClick(c.button, Qt::LeftButton, c.mods);
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_NEAR(Song.TempoVars->BPM, c.bpm, 1e-9);
  }
  EXPECT_NEAR(TempoHead->Tempo, 120.0, 1e-9) << "the tempo in force at the start is rewritten";
  EXPECT_NE(form->PositionPanels->TempoButton()->text().indexOf("120"), -1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The sync item names the sync source in force, as chosen in its submenu.
TEST_F(MenuCommandsEndToEnd, SyncItemNamesTheSourceInForce) {
  ASSERT_TRUE(StartUp());
  QAction* sync = Item("MenuSyncSource");
  ASSERT_NE(sync, nullptr);
  const std::pair<const char*, std::string> choices[] = {
      {"MenuMIDISync", "MIDI Sync"}, {"MenuSMPTESync", "MTC/SMPTE"}, {"MenuInternalSync", "Internal"}};
  for (const auto& [item, source] : choices) {
    Trigger(item);
    emit form->TransportMenu->aboutToShow();
    EXPECT_EQ(sync->text().toStdString(), PS(939) + " [" + source + "]");
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// While a song with audio plays the tempo keys change nothing (recorded audio
// keeps its tempo), and tap tempo names the tapped tempo in an error box.
TEST_F(MenuCommandsEndToEnd, TempoIsRefusedWhileASongWithAudioPlays) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  const std::string wav = dir + "noise.wav";
  test::WriteFileBytes(wav, test::MakeWav(1, 44100, 16, test::NoiseBytes(44100 * 8, 1, 7, 2000)));
  Song.TrackVars->TrackType[12] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 12, wav, false, false, 0, false));
  ASSERT_TRUE(SeqAnyAudioTrackHasData());
  Key(Qt::Key_P);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  Key(Qt::Key_BracketRight);
  EXPECT_NEAR(Song.TempoVars->BPM, 120.0, 1e-9) << "] refused while audio plays";
  EXPECT_NEAR(TempoHead->Tempo, 120.0, 1e-9);
  AnswerBox(QMessageBox::Ok);
  const size_t before = boxes.size();
  // Four taps a little apart (a tap series breaks only after 2.2 s).
  for (int i = 0; i < 4; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Key(Qt::Key_Minus);
  }
  ASSERT_TRUE(WaitFor([&] { return boxes.size() > before; }));
  EXPECT_NE(boxes.back().find(PS(1619)), std::string::npos) << boxes.back();
  EXPECT_NE(boxes.back().find(PS(1622)), std::string::npos) << boxes.back();
  EXPECT_NEAR(TempoHead->Tempo, 120.0, 1e-9) << "taps change nothing";
  Key(Qt::Key_S);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Insert Blank Track asks in the program's box; removing tracks 3, 4 and 9
// takes exactly those, and Undo brings them back.
TEST_F(MenuCommandsEndToEnd, InsertAndRemoveTracksThenUndo) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  // Tracks 1..10 each hold one note of their own pitch.
  for (int t = 1; t <= 10; ++t) {
    if (t == a || t == b) continue;
    ASSERT_NE(InsertEvent(t, 0x92, static_cast<uint8_t>(90 + t), 64, 0, 100, false), nullptr);
  }
  std::map<int, std::vector<std::tuple<int32_t, int, int>>> before;
  for (int t = 1; t <= 12; ++t) before[t] = SlotEvents(t);

  Song.TrackVars->CurrentTrack = 2;
  AnswerBox(QMessageBox::Ok);
  Trigger("MenuInsertBlankTrack");
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(PS(1749) + " 2"), std::string::npos) << boxes.back();
  EXPECT_TRUE(SlotEvents(2).empty());
  EXPECT_EQ(SlotEvents(3), before[2]);
  AnswerBox(QMessageBox::Ok);
  Trigger("MenuRemoveTrack");  // the blank track goes again
  EXPECT_EQ(SlotEvents(2), before[2]);

  for (int t : {3, 4, 9}) Song.TrackVars->Selected[t] = true;
  Song.TrackVars->CurrentTrack = 3;
  AnswerBox(QMessageBox::Ok);
  Trigger("MenuRemoveTrack");
  std::vector<int> kept;
  for (int t = 1; t <= 12; ++t)
    if (t != 3 && t != 4 && t != 9) kept.push_back(t);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(SlotEvents(static_cast<int>(i) + 1), before[kept[i]]) << i + 1;

  Trigger("MenuUndo");
  for (int t = 1; t <= 12; ++t) EXPECT_EQ(SlotEvents(t), before[t]) << t;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Ctrl+M during playback silences the current track at once and Ctrl+U
// brings it back; the other track plays on throughout.
TEST_F(MenuCommandsEndToEnd, MuteAndUnmuteKeysDuringPlayback) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  Song.TrackVars->CurrentTrack = a;
  ClearHeard();
  Key(Qt::Key_P);
  ASSERT_TRUE(WaitFor([] { return CountChannel(HeardPairs(), 1) >= 3; }));
  Key(Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(Song.TrackVars->PlayState[a], 1);
  const auto atMute = HeardPairs();
  const int bAtMute = CountChannel(atMute, 2);
  ASSERT_TRUE(WaitFor([bAtMute] { return CountChannel(HeardPairs(), 2) >= bAtMute + 3; }));
  const auto muted = HeardPairs();
  // One note of A may have been on its way when the key came.
  EXPECT_LE(CountChannel(muted, 1), CountChannel(atMute, 1) + 1);
  EXPECT_TRUE(Song.Switches->ClockRunning.load()) << "playback goes on";
  Key(Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(Song.TrackVars->PlayState[a], 2);
  const int aAtUnmute = CountChannel(HeardPairs(), 1);
  ASSERT_TRUE(WaitFor([aAtUnmute] { return CountChannel(HeardPairs(), 1) >= aAtUnmute + 3; }));
  Key(Qt::Key_S);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
}

// Save all tracks: a folder beside the song named after it, a file per track
// holding exactly that track, SongInfo.txt, and " (1)" the second time.
TEST_F(MenuCommandsEndToEnd, SaveAllTracksWritesAFilePerTrackAndTheSongInfo) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  const std::string song = dir + "My.Song.SEQ";
  AnswerFile(song);
  Trigger("MenuSaveAs");
  ASSERT_EQ(CurrentSongFile, song);
  TrackNames[a] = "A:B";
  TrackNames[b] = "../x/y";
  const auto notesA = SlotEvents(a), notesB = SlotEvents(b);

  AnswerBox(QMessageBox::Yes);
  Trigger("SavealltrackstoindividualfilesWAVMID1");
  const std::string folder = dir + "My.Song " + PS(3241) + "/";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  const std::string fileA = folder + std::to_string(a) + " - A B.MID";
  const std::string fileB = folder + std::to_string(b) + " - x y.MID";
  ASSERT_TRUE(std::filesystem::exists(fileA));
  ASSERT_TRUE(std::filesystem::exists(fileB));
  EXPECT_FALSE(std::filesystem::exists(dir + "x")) << "no name leaves its folder";

  std::vector<std::string> info;
  std::istringstream in(test::ReadFileBytes(folder + "SongInfo.txt"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    info.push_back(line);
  }
  const std::vector<std::string> expected = {
      PS(3243) + " My.Song",  PS(3244) + " " + TempoCaption(120), PS(980) + " C",           PS(3245) + " 4/4",
      PS(3249) + " " + fileA, PS(3249) + " " + fileB, PS(3250) + " 2"};
  std::vector<std::string> expectedSorted = expected;
  if (b < a) std::swap(expectedSorted[4], expectedSorted[5]);
  EXPECT_EQ(info, expectedSorted);
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick) + 100);

  // Each file holds its track's notes and nothing else.
  for (const auto& [file, notes] : {std::pair{fileA, notesA}, std::pair{fileB, notesB}}) {
    const auto lines = Csv(file);
    if (lines.empty()) continue;
    std::vector<std::pair<int, int>> want;
    for (const auto& [tick, status, pitch] : notes)
      if ((status & 0xF0) == 0x90) want.emplace_back(tick, pitch);
    EXPECT_EQ(CsvNotes(lines), want) << file;
  }

  AnswerBox(QMessageBox::Yes);
  Trigger("SavealltrackstoindividualfilesWAVMID1");
  EXPECT_TRUE(std::filesystem::exists(dir + "My.Song " + PS(3241) + " (1)/SongInfo.txt"));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Save all tracks on a disk that fills: the song information file that
// cannot be written is reported with its I/O error and its name, and "Save
// complete" is not shown. With no room at all nothing else is written.
TEST_F(MenuCommandsEndToEnd, SaveAllTracksReportsASongInfoItCannotWrite) {
  test::WriteFileBytes(midi, TwoTrackFile(1));
  ASSERT_TRUE(StartUp());
  OpenSong();
  const std::string song = dir + "Full.SEQ";
  AnswerFile(song);
  Trigger("MenuSaveAs");
  ASSERT_EQ(CurrentSongFile, song);

  // A first save with room measures the files: the track files are smaller
  // than the finished information file.
  AnswerBox(QMessageBox::Yes);
  Trigger("SavealltrackstoindividualfilesWAVMID1");
  const std::string first = dir + "Full " + PS(3241) + "/";
  const auto size = [](const std::string& f) { return static_cast<rlim_t>(std::filesystem::file_size(f)); };
  ASSERT_TRUE(std::filesystem::exists(first + "SongInfo.txt"));
  const rlim_t infoSize = size(first + "SongInfo.txt");
  for (const auto& e : std::filesystem::directory_iterator(first))
    if (e.path().filename() != "SongInfo.txt") ASSERT_LT(size(e.path().string()), infoSize - 1) << e.path();
  ASSERT_FALSE(FlashMessageLog.empty());
  ASSERT_NE(FlashMessageLog.front().find(PS(3251)), std::string::npos);

  struct TCase {
    const char* What;
    rlim_t Limit;
    bool TracksWritten;
  };
  const TCase cases[] = {{"no room for any byte", 0, false},
                         {"no room for the track lines", infoSize - 1, true}};
  int run = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string folder = dir + "Full " + PS(3241) + " (" + std::to_string(++run) + ")/";
    std::string shown;
    AnswerBox(QMessageBox::Yes);
    answers.push_back([&shown](QDialog* d) {
      shown = test::BoxText(d).toStdString();
      Press(d, QMessageBox::Ok);
    });
    const size_t flashes = FlashMessageLog.size();
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    struct rlimit small = limit;
    small.rlim_cur = c.Limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Trigger("SavealltrackstoindividualfilesWAVMID1");
    ::setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_NE(shown.find(folder + "SongInfo.txt"), std::string::npos) << shown;
    EXPECT_NE(shown.find(PS(13)), std::string::npos) << shown;
    for (size_t i = 0; i + flashes < FlashMessageLog.size(); ++i)
      EXPECT_EQ(FlashMessageLog[i].find(PS(3251)), std::string::npos) << FlashMessageLog[i];
    int trackFiles = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
      trackFiles += e.path().extension() == ".MID";
    EXPECT_EQ(trackFiles, c.TracksWritten ? 2 : 0);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// From = Now and Thru = Now (the end of the bar with the bars window
// focused), Ctrl+Space playing the whole song in a loop and stopping it, and
// Now = From stopping a running song at From.
TEST_F(MenuCommandsEndToEnd, FromThruNowAndTheLoopKey) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  Song.TimeVars->CurrentTick = 2 * kBarTicks;
  FromValue = ThruValue = 0;
  Trigger("MenuFromNow");
  EXPECT_EQ(FromValue, 2 * kBarTicks);
  EXPECT_EQ(ThruValue, 2 * kBarTicks) << "Thru follows a From beyond it";
  if (QWidget* bars = form->StandingWindow(TStandingWindow::Bars)) {
    Trigger("WindowLauncher1");  // Ctrl+2 brings the bars window up
    bars->setFocus();
    Pump();
    Trigger("MenuThruNow");
    EXPECT_EQ(ThruValue, 3 * kBarTicks - 1);
  }
  form->setFocus();
  Pump();
  Song.TimeVars->CurrentTick = 2 * kBarTicks + 100;
  Trigger("MenuThruNow");
  EXPECT_EQ(ThruValue, 2 * kBarTicks + 100);

  // Nothing highlighted: the whole song loops.
  FromValue = ThruValue = 0;
  Song.TimeVars->CurrentTick = 0;
  Key(Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  EXPECT_TRUE(Song.LoopButtonOn);
  EXPECT_TRUE(Song.LoopMode);
  Key(Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  EXPECT_FALSE(Song.LoopButtonOn) << "the stop ends the loop";

  FromValue = kBarTicks;
  ThruValue = 2 * kBarTicks;
  Key(Qt::Key_P);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  Trigger("MenuNowFrom");
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), kBarTicks);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// S stops the song, unless the chord sheet is the active child: there the
// key is the sheet's and the song plays on.
TEST_F(MenuCommandsEndToEnd, SKeyBelongsToTheChordSheetInFront) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  QWidget* sheet = form->StandingWindow(TStandingWindow::Chords);
  ASSERT_NE(sheet, nullptr);
  Trigger("WindowLauncher2");  // Ctrl+3 brings the chord sheet up
  form->ClientArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(sheet->parentWidget()));
  sheet->setFocus();
  Pump();
  ASSERT_EQ(form->ClientArea->activeSubWindow()->widget(), sheet);
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  Key(Qt::Key_S);
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_TRUE(Song.Switches->ClockRunning.load()) << "the sheet took the S";

  QWidget* tracks = form->StandingWindow(TStandingWindow::Tracks);
  ASSERT_NE(tracks, nullptr);
  form->ClientArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(tracks->parentWidget()));
  tracks->setFocus();
  Pump();
  Key(Qt::Key_S);
  EXPECT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); })) << "elsewhere S stops";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// P over the chord sheet in front marks the part of the sheet's bar and
// starts nothing; with another child in front P plays.
TEST_F(MenuCommandsEndToEnd, PKeyMarksThePartOnTheChordSheetInFront) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  QWidget* sheet = form->StandingWindow(TStandingWindow::Chords);
  ASSERT_NE(sheet, nullptr);
  Trigger("WindowLauncher2");  // Ctrl+3 brings the chord sheet up
  form->ClientArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(sheet->parentWidget()));
  sheet->setFocus();
  Pump();
  ASSERT_EQ(form->ClientArea->activeSubWindow()->widget(), sheet);
  const std::vector<uint8_t> before(std::begin(PartMarkers), std::end(PartMarkers));
  Key(Qt::Key_P);
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_FALSE(Song.Switches->ClockRunning.load()) << "P over the sheet started the song";
  EXPECT_NE(std::vector<uint8_t>(std::begin(PartMarkers), std::end(PartMarkers)), before)
      << "no part marker was set";

  QWidget* tracks = form->StandingWindow(TStandingWindow::Tracks);
  ASSERT_NE(tracks, nullptr);
  form->ClientArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(tracks->parentWidget()));
  tracks->setFocus();
  Pump();
  Key(Qt::Key_P);
  EXPECT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); })) << "elsewhere P plays";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// With the Loop switch on, Record starts the take at the loop's start even
// from a position inside the loop.
TEST_F(MenuCommandsEndToEnd, LoopRecordingStartsAtTheLoopStart) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  Song.TrackVars->CurrentTrack = a;
  FromValue = 2 * kBarTicks;
  ThruValue = 4 * kBarTicks - 1;
  MainOptions.SetByte(MainOpt::LoopType, 3);
  Trigger("Loop1");
  ASSERT_TRUE(Song.LoopButtonOn);
  Song.TimeVars->CurrentTick = 3 * kBarTicks;
  Trigger("MenuRecord");
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  EXPECT_TRUE(Song.LoopRecording);
  EXPECT_EQ(Song.RecordStartTick, 2 * kBarTicks) << "the take started inside the loop, not at its start";
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
}

// Rewind and Fast Forward go to the song's ends; with Ctrl held and markers
// in the song they step to the marker before or after the position instead.
TEST_F(MenuCommandsEndToEnd, RewindAndFastForwardStepBetweenMarkersWithCtrl) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  const int32_t end = std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);
  ASSERT_GT(end, 3000);
  // A click with or without Ctrl leaves the keyboard state the commands read.
  const auto ctrl = [this](bool held) {
    QTest::mouseClick(form->statusBar(), Qt::LeftButton, held ? Qt::ControlModifier : Qt::NoModifier, QPoint(2, 2));
    ASSERT_EQ(QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier), held);
  };
  const struct {
    const char* item;
    bool ctrl;
    bool markers;
    int32_t tick;
  } cases[] = {{"MenuRewind", true, true, 960},  {"MenuFastFwd", true, true, 2880}, {"MenuRewind", false, true, 0},
               {"MenuFastFwd", false, true, end}, {"MenuRewind", true, false, 0},   {"MenuFastFwd", true, false, end}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.ctrl ? " with Ctrl" : "") + (c.markers ? ", markers" : ", no markers"));
    ClearMarkers();
    if (c.markers) {
      AddMarker(960, "Verse");
      AddMarker(2880, "Chorus");
    }
    Song.TimeVars->CurrentTick = 1500;
    ctrl(c.ctrl);
    Trigger(c.item);
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), c.tick);
  }
  ctrl(false);
  ClearMarkers();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
