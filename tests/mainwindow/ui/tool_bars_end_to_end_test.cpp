// The main window's tool bars as a user meets them through the program's own
// start-up offscreen: the groups laid out by the window's width and the skin
// file, the buttons running their menu commands (and the add-on buttons
// their add-on programs), the song title edit, the
// second transport bar and the About box.
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QElapsedTimer>
#include <QThread>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QSlider>
#include <QStyle>
#include <QToolTip>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/dialog_globals.h"
#include "core/folders.h"
#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/language_setting.h"
#include "engine/vxseq32.h"
#include "mainwindow/hint_text.h"
#include "mainwindow/toolbar_options.h"
#include "mainwindow/ui/addon_interface.h"
#include "mainwindow/ui/exception_dialog.h"
#include "mainwindow/ui/tool_bars.h"
#include "views/tracks/ui/arranger_window.h"
#include "mainwindow/ui/tools_form.h"
#include "mixer/addon_launcher.h"
#include "platform/devices/midi.h"
#include "platform/paths.h"
#include "editing/song_range_edits.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "settings/window_positions.h"
#include "setup/ui/position_panels.h"
#include "song/song_clipboard.h"
#include "editing/ui/range_commands.h"
#include "transport/position_displays.h"
#include "transport/transport.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

std::string SysexChunk(const std::vector<uint8_t>& bytes) {
  std::string s = "MTrk";
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  for (int i = 3; i >= 0; --i) s += static_cast<char>((n >> (8 * i)) & 0xFF);
  s.append(bytes.begin(), bytes.end());
  return s;
}

// A format-1 file at 120 PPQ: a tempo track and one track of 16 quarter notes.
std::string SmallSong() {
  std::string f = "MThd";
  f += std::string("\0\0\0\6\0\1\0\2\0\x78", 10);
  f += SysexChunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> a;
  for (int i = 0; i < 16; ++i) a.insert(a.end(), {0x00, 0x90, static_cast<uint8_t>(60 + i % 12), 100, 0x78, 0x80, static_cast<uint8_t>(60 + i % 12), 0});
  a.insert(a.end(), {0x00, 0xFF, 0x2F, 0x00});
  f += SysexChunk(a);
  return f;
}

std::vector<std::string> CsvLines(const std::string& file) {
  if (std::system("command -v midicsv >/dev/null 2>&1") != 0) return {};
  const std::string csv = file + ".csv";
  if (std::system(("midicsv '" + file + "' '" + csv + "'").c_str()) != 0) return {"midicsv failed"};
  std::vector<std::string> lines;
  std::istringstream in(test::ReadFileBytes(csv));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ToolBarsEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = test::MakeTempDir("toolbars_e2e");
    song = dir + "small.mid";
    test::WriteFileBytes(song, SmallSong());
    fs::create_directories(ProgramFolderPath() + "data");
    custom = ProgramFolderPath() + "data/Custom-button-properties2.txt";
    fs::remove(custom);
  }
  void TearDown() override {
    if (form && Song.Switches && Song.Switches->ClockRunning) form->StopButtonClick();
    fs::remove(custom);
    ToolBarOptions = TToolBarOptionsRec();
    FromValue = ThruValue = 0;
    Song.PlaySpeed = 1.0;
    Song.PitchShiftCents = 0;
    ProgramTest::TearDown();
  }
  TToolBars* Bars() { return form->ToolBars; }
  TToolBarButton* Button(const char* key) { return Bars()->ButtonsByKey.at(key); }
  void Click(QAbstractButton* b) {
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    b->click();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    if (!form->isActiveWindow()) {
      form->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(to->window()->windowHandle(), static_cast<Qt::Key>(key), mods);
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Resize(int width) {
    form->resize(width, 900);
    for (int i = 0; i < 5; ++i) Pump();
  }
  void OpenSong() {
    AnswerFile(song);
    QAction* open = form->findChild<QAction*>("MenuOpen");
    ASSERT_TRUE(open && open->isEnabled());
    open->trigger();
    for (int i = 0; i < 10; ++i) Pump();
    ASSERT_EQ(form->SongFileName(), song);
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  static void Move(QWidget* w, QPoint at) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  // Priorities of the shown and hidden buttons of the upper row (groups
  // File..Perform), by the skin's values.
  void UpperRow(std::set<int32_t>& shown, std::set<int32_t>& hidden) {
    for (int g = 0; g <= static_cast<int>(TToolGroup::Perform); ++g)
      for (size_t i = 0; i < Bars()->Elements[g].size(); ++i) {
        const int32_t p = Bars()->Properties.Priority[g][i];
        (Bars()->Elements[g][i]->isVisibleTo(form.get()) ? shown : hidden).insert(p);
      }
  }
  // The song panel's controls: each shown inside the panel, none over
  // another, none in the position row; the unused ones out of sight; the
  // speed and transpose buttons beside the spin button, the comments button
  // at the key's height, the offset beside its label.
  void ExpectSongPanelLaidOut() {
    QWidget* panel = Bars()->SongPanel;
    auto child = [panel](const char* name) { return panel->findChild<QWidget*>(QString::fromLatin1(name)); };
    const char* const shown[] = {"LMDEdit1",          "LMDEdit2",          "Label3",           "KeyButton",
                                 "Label8",            "MeterButton",       "Label2",           "TempoButton",
                                 "SpinButton1",       "Label4",            "LKBMSpeedButton4", "LKBMSpeedButton5",
                                 "TempoPercentButton", "TransposeButton",  "LKBMSpeedButton7", "VivobeatsButton",
                                 "Label9",            "MeasureOffsetButton"};
    std::vector<QWidget*> controls;
    for (const char* name : shown) {
      QWidget* w = child(name);
      ASSERT_NE(w, nullptr) << name;
      EXPECT_TRUE(w->isVisibleTo(form.get())) << name;
      EXPECT_TRUE(QRect(QPoint(0, 0), panel->size()).contains(w->geometry())) << name << " cut off by the panel";
      EXPECT_FALSE(form->Panel1->isAncestorOf(w)) << name;
      for (QWidget* other : controls)
        EXPECT_FALSE(w->geometry().intersects(other->geometry()))
            << name << " covers " << other->objectName().toStdString();
      controls.push_back(w);
    }
    for (const char* name : {"LMDSpeedButton45", "LMDSpeedButton48", "LKBMSpeedButton6", "SongChorusBeginButton",
                             "SongChorusEndButton"}) {
      QWidget* w = child(name);
      ASSERT_NE(w, nullptr) << name;
      EXPECT_GE(w->x(), kOutOfSight) << name;
      EXPECT_FALSE(w->isVisibleTo(form.get())) << name;
    }
    EXPECT_TRUE(form->Panel1->isAncestorOf(form->PositionPanels->NowPanel()));
    EXPECT_TRUE(form->Panel1->isAncestorOf(form->PositionPanels->TimeSlider()));
    const QRect spin = child("SpinButton1")->geometry(), speed = form->TempoPercentButton->geometry();
    EXPECT_EQ(speed.x(), spin.right() + 1 + 5);
    EXPECT_EQ(form->TransposeButton->x(), speed.x());
    EXPECT_EQ(child("LKBMSpeedButton7")->y(), child("KeyButton")->y());
    const QRect offsetLabel = child("Label9")->geometry(), offset = child("MeasureOffsetButton")->geometry();
    EXPECT_EQ(offset.x(), offsetLabel.right() + 1 + 10);
    EXPECT_EQ(offset.y(), offsetLabel.y());
  }
  std::string dir, song, custom;
};

// Narrowing the window hides the buttons of highest priority first and
// widening brings them back; the transport bar follows the width classes.
// A width changed in the custom skin file moves the buttons.
TEST_F(ToolBarsEndToEnd, ResizingHidesButtonsByPriorityAndSwitchesTheTransportClass) {
  {
    std::ifstream in(ResourceFolderPath() + "data/button-properties2.txt");
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // A Utilities button takes the file's width (the others their pictures').
    const size_t at = text.find("utilities_clock,10,44");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 21, "utilities_clock,10,80");
    test::WriteFileBytes(custom, text);
  }
  ASSERT_TRUE(StartUp());
  Resize(1920);
  TToolBarButton* clock = Button("utilities_clock");
  TToolBarButton* cleanup = Button("utilities_cleanup");
  EXPECT_EQ(clock->width(), 80) << "the custom file's width";
  EXPECT_EQ(cleanup->x(), clock->x() + 80 - 1) << "the next button moves";
  EXPECT_EQ(Bars()->Properties.Width[static_cast<int>(TToolGroup::Utilities)][5], 80);

  Resize(1920);
  std::set<int32_t> shown, hidden;
  UpperRow(shown, hidden);
  EXPECT_TRUE(hidden.empty());
  EXPECT_EQ(Bars()->TransportLayout.Class, TTransportClass::W1920);
  EXPECT_EQ(Bars()->TransportPanel->width(), 605);
  EXPECT_GT(Bars()->Strip->width(), 1800) << "the second transport bar spans the window";
  EXPECT_TRUE(Bars()->LevelsPanel->isVisible());
  EXPECT_EQ(Bars()->LevelsPanel->x() + Bars()->LevelsPanel->width(), form->width()) << "the levels take the rest";
  EXPECT_EQ(form->findChild<QWidget*>("MIDIPanel")->width(), kLastPanelWidth);
  test::SaveScreenshot(form.get(), "toolbars_1920");

  Resize(1152);
  shown.clear();
  hidden.clear();
  UpperRow(shown, hidden);
  ASSERT_FALSE(hidden.empty());
  EXPECT_TRUE(hidden.count(41)) << "the top priority goes first";
  EXPECT_LT(*shown.rbegin(), *hidden.begin()) << "every shown button outranks every hidden one";
  EXPECT_TRUE(shown.count(1));
  EXPECT_EQ(Bars()->TransportLayout.Class, TTransportClass::Narrow);
  EXPECT_FALSE(Bars()->LKBMSpeedButton14->isVisible()) << "audio settings out of sight";
  test::SaveScreenshot(form.get(), "toolbars_1152");

  Resize(800);
  std::set<int32_t> shown2, hidden2;
  UpperRow(shown2, hidden2);
  EXPECT_LT(form->width(), 1000) << "the window's parts let it narrow";
  EXPECT_GT(hidden2.size(), hidden.size()) << "narrower hides more";
  EXPECT_TRUE(shown2.count(1)) << "priority 1 stays";
  EXPECT_FALSE(hidden2.count(1));

  Resize(1440);
  EXPECT_EQ(Bars()->TransportLayout.Class, TTransportClass::W1440);
  Resize(1920);
  shown.clear();
  hidden.clear();
  UpperRow(shown, hidden);
  EXPECT_TRUE(hidden.empty()) << "widening restores every button";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The title typed into the song panel is the song's title, in the saved file
// too; while typing, S is a letter; after the edit, S stops playback.
TEST_F(ToolBarsEndToEnd, TitleEditStoresTheTitleAndLendsTheKeys) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  QLineEdit* title = Bars()->LMDEdit1;
  Song.SongModified = false;
  title->setFocus();
  Pump();
  ASSERT_EQ(QApplication::focusWidget(), title);
  EXPECT_TRUE(form->ShortcutsRemoved());
  title->selectAll();
  Key(Qt::Key_Backspace);
  QTest::keyClicks(title, "Blue Moon");
  Key(Qt::Key_Return);
  EXPECT_EQ(SongTitle, "Blue Moon");
  EXPECT_TRUE(Song.SongModified);
  EXPECT_FALSE(form->ShortcutsRemoved());
  EXPECT_NE(QApplication::focusWidget(), title);

  const std::string saved = dir + "saved.mid";
  AnswerFile(saved);
  form->MenuSaveAsClick();
  for (int i = 0; i < 10; ++i) Pump();
  const std::vector<std::string> lines = CsvLines(saved);
  if (!lines.empty()) {
    bool found = false;
    for (const std::string& l : lines)
      if (l.find("Title_t") != std::string::npos && l.find("\"Blue Moon\"") != std::string::npos) found = true;
    EXPECT_TRUE(found) << "the saved file names the new title";
  }

  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  title->setFocus();
  Pump();
  title->end(false);
  Key(Qt::Key_S);
  EXPECT_EQ(title->text().toStdString(), "Blue Moons");
  EXPECT_TRUE(Song.Switches->ClockRunning.load()) << "S typed into the title does not stop";
  Key(Qt::Key_Escape);
  form->setFocus();
  Pump();
  Key(Qt::Key_S);
  EXPECT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); })) << "after the edit S stops";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(ToolBarsEndToEnd, SpeedAndTransposeEditsTakeValidNumbersOnly) {
  ASSERT_TRUE(StartUp());
  auto* speed = qobject_cast<QToolButton*>(form->TempoPercentButton);
  auto* transpose = qobject_cast<QToolButton*>(form->TransposeButton);
  ASSERT_TRUE(speed && transpose);
  auto type = [this](QToolButton* button, const char* name, const char* text) {
    button->click();
    for (int i = 0; i < 5; ++i) Pump();
    QLineEdit* edit = form->findChild<QLineEdit*>(name);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    Key(Qt::Key_Return);
  };
  type(speed, "TempoPercentEdit", "50");
  EXPECT_EQ(speed->text().toStdString(), "50%");
  EXPECT_DOUBLE_EQ(Song.PlaySpeed, 0.5);
  // The Play-at-Speed menu ticks the speed set while stopped.
  for (const auto& [item, ticked] : {std::pair{"MenuPlayAt50Percent", true}, std::pair{"MenuPlayAt100Percent", false}}) {
    QAction* a = form->findChild<QAction*>(item);
    ASSERT_NE(a, nullptr) << item;
    EXPECT_EQ(a->isChecked(), ticked) << item;
  }
  // A refused entry is named in a data-entry box; the edit stays open with the
  // keys for another try, and Escape then leaves the speed as it was.
  const struct {
    const char* text;
    std::string box;
  } kBad[] = {{"250", PS(32)}, {"1.2.3", PS(31)}, {"5-", PS(31)}, {"fast", PS(31)}};
  for (const auto& bad : kBad) {
    const size_t before = boxes.size();
    AnswerBox(QMessageBox::Ok);
    type(speed, "TempoPercentEdit", bad.text);
    ASSERT_TRUE(WaitFor([&] { return boxes.size() > before; }, 5000)) << bad.text;
    EXPECT_NE(boxes.back().find(bad.box), std::string::npos) << bad.text << ": " << boxes.back();
    QLineEdit* open = form->findChild<QLineEdit*>("TempoPercentEdit");
    ASSERT_NE(open, nullptr) << bad.text;
    EXPECT_EQ(form->focusWidget(), open) << bad.text;
    EXPECT_TRUE(form->ShortcutsRemoved()) << bad.text;
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    open->setFocus();
    Pump();
    Key(Qt::Key_Escape);
    EXPECT_EQ(form->findChild<QLineEdit*>("TempoPercentEdit"), nullptr) << bad.text;
    EXPECT_EQ(speed->text().toStdString(), "50%") << bad.text;
    EXPECT_DOUBLE_EQ(Song.PlaySpeed, 0.5) << bad.text;
  }
  // Out of the transpose range.
  const size_t before = boxes.size();
  AnswerBox(QMessageBox::Ok);
  type(transpose, "TransposeEdit", "14");
  ASSERT_TRUE(WaitFor([&] { return boxes.size() > before; }, 5000));
  EXPECT_NE(boxes.back().find("13"), std::string::npos) << boxes.back();
  EXPECT_EQ(Song.PitchShiftCents, 0);
  if (QLineEdit* open = form->findChild<QLineEdit*>("TransposeEdit")) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    open->setFocus();
    Pump();
    open->selectAll();
    QTest::keyClicks(open, "1.5");
    Key(Qt::Key_Return);
  }
  EXPECT_EQ(form->findChild<QLineEdit*>("TransposeEdit"), nullptr) << "a valid entry closes the edit";
  EXPECT_EQ(transpose->text().toStdString(), "1.50");
  EXPECT_EQ(Song.PitchShiftCents, 150);
  type(transpose, "TransposeEdit", "0");
  EXPECT_EQ(transpose->text().toStdString(), "0.00");
  EXPECT_EQ(Song.PitchShiftCents, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The buttons run the menu commands: New, Panic, save with and without the
// question, copy and paste in the title edit, the marker jumps.
TEST_F(ToolBarsEndToEnd, ButtonsRunTheirMenuCommands) {
  ASSERT_TRUE(StartUp());
  OpenSong();

  // Hints come from the catalogue; without a language module the menu
  // captions stay as designed.
  ASSERT_EQ(LanguageDLL, nullptr);
  if (CatalogueHasId(4602))
    EXPECT_EQ(Button("file_new")->toolTip().toStdString(), WrapHintText(PS(4602), 60, LanguageCode));
  EXPECT_EQ(form->MenuNew->text().toStdString(), "&New");

  // Panic: all notes off on the capture output.
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  Click(Button("midi_panic"));
  bool allNotesOff = false;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0xB0 && r.Bytes[1] == 123) allNotesOff = true;
  EXPECT_TRUE(allNotesOff);

  // Markers: previous and next.
  ClearMarkers();
  AddMarker(480, "A");
  AddMarker(960, "B");
  Song.TimeVars->CurrentTick = 600;
  Click(Button("markers_next"));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 960);
  Click(Button("markers_prev"));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 480);

  // Copy and paste go to the title edit when it has the focus.
  Bars()->LMDEdit1->setText("Copied Title");
  Bars()->LMDEdit1->setFocus();
  Bars()->LMDEdit1->selectAll();
  Pump();
  Click(Button("tools_copy"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Copied Title");
  EXPECT_TRUE(form->MenuPaste->isEnabled());
  Bars()->LMDEdit1->end(false);
  Click(Button("tools_paste"));
  EXPECT_EQ(Bars()->LMDEdit1->text().toStdString(), "Copied TitleCopied Title");
  Key(Qt::Key_Escape);
  // Out of the title Paste follows the song clipboard again: off while it is
  // empty, on once it holds events, the title's copy in between.
  ASSERT_EQ(ClipboardEventCount, 0);
  EXPECT_FALSE(form->MenuPaste->isEnabled()) << "the title's copy left the song's Paste on";
  for (int t = kSongTrackCount; t >= 1; --t)
    if (Song.TrackVars->EventCount[t] > 0) Song.TrackVars->CurrentTrack = t;
  FromValue = 0;
  ThruValue = 960;
  CopySongRange(false);
  ASSERT_GT(ClipboardEventCount, 0);
  for (const bool viaCopy : {false, true}) {
    Bars()->LMDEdit1->setFocus();
    Pump();
    EXPECT_TRUE(form->MenuPaste->isEnabled());
    if (viaCopy) Click(Button("tools_copy"));
    Key(Qt::Key_Escape);
    EXPECT_TRUE(form->MenuPaste->isEnabled()) << viaCopy;
  }

  // Save: the question, No leaves the file alone; with never-ask it saves at once.
  const auto before = fs::last_write_time(song);
  AnswerBox(QMessageBox::No);
  Click(Button("file_save"));
  EXPECT_EQ(fs::last_write_time(song), before);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(PS(1925)), std::string::npos);
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::NeverAskAgain1));
  // No with "never ask" ticked: nothing saved, the flag goes into the options
  // and survives the configuration file; the next click saves at once.
  answers.push_back([this](QDialog* d) {
    auto* never = d->findChild<QCheckBox*>("CheckBox1");
    ASSERT_NE(never, nullptr);
    never->setChecked(true);
    Press(d, QMessageBox::No);
  });
  Click(Button("file_save"));
  EXPECT_EQ(fs::last_write_time(song), before);
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::NeverAskAgain1));
  WriteConfigFile();
  MainOptions.SetBool(MainOpt::NeverAskAgain1, false);
  ASSERT_TRUE(ReadConfigFile());
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::NeverAskAgain1)) << "kept in the configuration file";
  const size_t asked = boxes.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Click(Button("file_save"));
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_EQ(boxes.size(), asked) << "no question";
  EXPECT_NE(fs::last_write_time(song), before) << "saved";

  // The harmonies button on a song without audio refuses it and changes nothing.
  const std::string file = form->SongFileName();
  Click(Button("audio_harmonies"));
  EXPECT_EQ(form->SongFileName(), file);

  // New: an untitled song.
  Click(Button("file_new"));
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_TRUE(form->SongFileName().empty());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The add-on buttons of the MIDI and Utilities groups start their add-on
// programs from the add-on folder: a missing one is named, an installed one
// starts and signs in.
// "Generate Vivobeats" beside the comments button of the song panel: it
// stops the playing song, then opens the audio drum dialog.
TEST_F(ToolBarsEndToEnd, VivobeatsButtonStopsPlaybackThenOpensTheAudioDrumDialog) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  QWidget* panel = Bars()->SongPanel;
  auto* vivobeats = panel->findChild<TToolBarButton*>("VivobeatsButton");
  auto* notes = panel->findChild<TToolBarButton*>("LKBMSpeedButton7");
  ASSERT_NE(vivobeats, nullptr);
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(vivobeats->x(), notes->geometry().right() + 1 + 5);
  EXPECT_EQ(vivobeats->y(), notes->y() - 1);
  EXPECT_LE(vivobeats->geometry().right(), panel->width() - 1) << "cut off by the panel's edge";
  EXPECT_TRUE(vivobeats->isVisible());
  EXPECT_EQ(vivobeats->text().toStdString(), PS(3359));
  EXPECT_EQ(vivobeats->toolTip().toStdString(), PS(3359));
  ASSERT_TRUE(vivobeats->isEnabled());
  test::SaveScreenshot(panel, "song_panel_vivobeats");

  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  bool dialog = false, stopped = false;
  answers.push_back([&](QDialog* d) {
    dialog = d->inherits("vx::TVivobeatsForm");
    stopped = !Song.Switches->ClockRunning.load();
    d->reject();
  });
  vivobeats->click();
  EXPECT_TRUE(WaitFor([&] { return dialog; }));
  EXPECT_TRUE(stopped) << "the dialog came up over a playing song";
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The song panel holds the title and style, key and meter, tempo with its
// spin and tap buttons, speed and transpose, comments, Vivobeats and the
// measure offset side by side at every width; the style, generate, song
// settings and chorus buttons are out of sight and out of the Tab order, and
// the position row keeps only the positions and the slider.
TEST_F(ToolBarsEndToEnd, SongPanelHoldsTheSongControlsAndKeepsTheUnusedOnesOutOfSight) {
  ASSERT_TRUE(StartUp());
  for (int width : {1600, 1024}) {
    Resize(width);
    SCOPED_TRACE(width);
    ExpectSongPanelLaidOut();
    test::SaveScreenshot(form.get(), QString("song_panel_%1").arg(width));
  }
  QWidget* panel = Bars()->SongPanel;
  auto child = [panel](const char* name) { return panel->findChild<QWidget*>(QString::fromLatin1(name)); };
  for (QWidget* w : {form->TempoPercentButton, form->TransposeButton,
                     static_cast<QWidget*>(form->PositionPanels->TempoUpButton())})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  // The panel's labels carry their texts; the spin button still steps the tempo.
  EXPECT_EQ(qobject_cast<QLabel*>(child("Label3"))->text().toStdString(), "Key");
  EXPECT_EQ(qobject_cast<QLabel*>(child("Label8"))->text().toStdString(), "Meter");
  EXPECT_EQ(qobject_cast<QLabel*>(child("Label2"))->text().toStdString(), "Tempo");
  const double tempo = Song.TempoVars->BPM;
  form->PositionPanels->TempoUpButton()->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_DOUBLE_EQ(Song.TempoVars->BPM, tempo + 1);
  EXPECT_TRUE(WaitFor([&] {
    return form->PositionPanels->TempoButton()->text().toStdString().starts_with(std::to_string(int(tempo) + 1));
  }));
  // Tab from the style box reaches the tap buttons, not the hidden ones.
  Bars()->LMDEdit2->setFocus();
  Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), child("LKBMSpeedButton4"));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A language module's longer captions: the labels and the Vivobeats button
// take their whole texts and the panel widens to hold them.
TEST_F(ToolBarsEndToEnd, SongPanelMakesRoomForTheCaptionsOfALanguageModule) {
  struct TEnglishAgain {
    ~TEnglishAgain() {
      SetHResourceDLL(nullptr);
      FreeLanguageModule();
      LanguageCode = 0;
      std::error_code ec;
      fs::remove(SettingsFolderPath() + "Language.Ini", ec);
      fs::remove(ProgramFolderPath() + "VXWG.lng", ec);
    }
  } englishAgain;
  EnsureFolder(ProgramFolderPath());
  EnsureFolder(SettingsFolderPath());
  test::WriteFileBytes(ProgramFolderPath() + "VXWG.lng",
                       "868\tTonart des Liedes\n200\tTaktart\n862\tGeschwindigkeit\n5549\tAntippen\n"
                       "3324\tVersatz der Taktnummern\n3359\tVivobeats erzeugen\n");
  test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", std::string("Language=German") + '\0' + "\n");
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(LanguageCode, 7);
  Resize(1600);
  QWidget* panel = Bars()->SongPanel;
  for (const auto& [name, text] : {std::pair{"Label3", "Tonart des Liedes"}, std::pair{"Label8", "Taktart"},
                                   std::pair{"Label2", "Geschwindigkeit"}, std::pair{"Label4", "Antippen"},
                                   std::pair{"Label9", "Versatz der Taktnummern"}}) {
    auto* l = panel->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(l, nullptr) << name;
    EXPECT_EQ(l->text().toStdString(), text) << name;
    EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << name << " cut off";
  }
  auto* vivobeats = panel->findChild<QToolButton*>("VivobeatsButton");
  ASSERT_NE(vivobeats, nullptr);
  EXPECT_EQ(vivobeats->text().toStdString(), "Vivobeats erzeugen");
  EXPECT_GE(vivobeats->width(), vivobeats->fontMetrics().horizontalAdvance(vivobeats->text()));
  ExpectSongPanelLaidOut();
  test::SaveScreenshot(form.get(), "song_panel_german");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(ToolBarsEndToEnd, AddOnButtonsStartTheirAddOnPrograms) {
  ASSERT_TRUE(StartUp());
  const std::string folder = AddOnFolderPath();
  fs::remove_all(folder);
  ASSERT_TRUE(EnsureFolder(folder));
  struct TCase {
    const char* Key;
    const char* AddOn;
  };
  for (const TCase& c : {TCase{"midi_monitor", "$MIDIMON"}, TCase{"midi_drums", "$DRUMS"},
                         TCase{"utilities_tuner", "$TUNER"}}) {
    SCOPED_TRACE(c.Key);
    TToolBarButton* b = Button(c.Key);
    ASSERT_TRUE(b->isEnabled());
    answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
    Click(b);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find(folder + c.AddOn), std::string::npos) << boxes.back();
    EXPECT_FALSE(AddonIf.AddOnSignedIn);

    fs::copy_file(VX_TEST_ADDON, folder + c.AddOn);
    Click(b);
    EXPECT_TRUE(WaitFor([] { return AddonIf.AddOnSignedIn; })) << "the add-on did not start";
    EXPECT_EQ(fs::path(Addons.CurrentAddOnPath).filename().string(), c.AddOn);
    EXPECT_TRUE(WaitFor([] { return !AddonIf.AddOnSignedIn; })) << "the add-on signs out again";
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The Tools palette was open when the program last ran: start-up opens it
// again; its buttons run the menu items and follow their enabled state; it
// is never narrower than 80 pixels; closing it clears the option.
TEST_F(ToolBarsEndToEnd, ToolsPaletteReopensAndRunsTheMenuCommands) {
  // A configuration file of a run that ended with the palette open.
  SetConfigDefaults();
  MainOptions.SetByte(MainOpt::ToolsWindowSwitch, 1);
  WriteConfigFile();
  SetConfigDefaults();
  ASSERT_TRUE(StartUp());
  auto* tools = dynamic_cast<TToolsForm*>(form->ToolsWindow.data());
  ASSERT_NE(tools, nullptr) << "reopened at start-up";
  EXPECT_TRUE(tools->isVisible());
  EXPECT_EQ(MainOptions.GetByte(MainOpt::ToolsWindowSwitch), 1);
  EXPECT_EQ(tools->width(), 90);
  tools->resize(40, tools->height());
  Pump();
  EXPECT_GE(tools->width(), 80);
  OpenSong();

  // Undo follows the menu's Undo; Copy opens the Copy dialog.
  EXPECT_EQ(tools->SpeedButtons[7]->isEnabled(), form->MenuUndo->isEnabled());
  std::vector<std::string> dialogs;
  auto name = [&dialogs](QDialog* d) {
    dialogs.push_back(d->objectName().toStdString());
    d->reject();
  };
  FromValue = 0;
  ThruValue = 479;
  answers.push_back([&dialogs](QDialog* d) {
    dialogs.push_back(d->objectName().toStdString());
    d->accept();
  });
  Click(tools->SpeedButtons[5]);
  ASSERT_GT(ClipboardEventCount, 0);
  // Paste runs the Paste dialog.
  answers.push_back(name);
  ASSERT_TRUE(tools->SpeedButtons[6]->isEnabled());
  Click(tools->SpeedButtons[6]);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0], "COPY");
  EXPECT_EQ(dialogs[1], "PASTE");

  // New: an untitled song (the changed one not saved).
  AnswerBox(QMessageBox::No);
  Click(tools->SpeedButtons[0]);
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_TRUE(form->SongFileName().empty());

  // Closing clears the option and keeps the place.
  tools->move(300, 200);
  Pump();
  const int left = tools->geometry().left();
  tools->close();
  Pump();
  EXPECT_EQ(MainOptions.GetByte(MainOpt::ToolsWindowSwitch), 0);
  EXPECT_EQ(WinPos.WindowPlacements[TToolsForm::kPlacement].Left, left);
  EXPECT_EQ(form->ToolsWindow.data(), nullptr);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The shipped skin: every button of the tool bars shows its picture, drawn
// at the size the layout gives it, so the layout is that of the plain faces.
TEST_F(ToolBarsEndToEnd, ShippedPicturesDressEveryButton) {
  ASSERT_TRUE(StartUp());
  Resize(1920);
  int dressed = 0;
  for (const auto& [key, b] : Bars()->ButtonsByKey) {
    const std::string file = ToolBarPicture(key + ".bmp");
    ASSERT_TRUE(fs::exists(file)) << key;
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << key;
    EXPECT_FALSE(b->PictureSize().isEmpty()) << key;
    EXPECT_EQ(b->height(), b->PictureSize().height()) << key;
    ++dressed;
  }
  EXPECT_GT(dressed, 40);
  // A Tools picture holds the normal and the disabled face side by side: the
  // button shows one of them at its own width.
  TToolBarButton* copy = Button("tools_copy");
  EXPECT_EQ(copy->iconSize().width(), copy->PictureSize().width() / 2);
  EXPECT_EQ(copy->width(), copy->iconSize().width());
  for (const char* name : {"LKBMPlayButton", "LKBMRecordButton", "LKBMLoopButton"}) {
    auto* b = form->findChild<TToolBarButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
  }
  // The Play button's face shows its icon: not one flat colour.
  const QImage play(QString::fromStdString(ToolBarPicture("transport_play_normal.bmp")));
  ASSERT_FALSE(play.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < play.height(); ++y)
    for (int x = 0; x < play.width(); ++x) colours.insert(play.pixel(x, y));
  EXPECT_GT(colours.size(), 10u);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The transport reads as a user expects at every width class: the buttons'
// faces look enabled (dark icons, not the theme's pale grey that reads as
// disabled), a switched-on metronome's caption stands clear of its green bar,
// and the switches' names ("Record", "Punch", "Metronome", "Loop") stand
// apart, whole, each under its own button.
TEST_F(ToolBarsEndToEnd, TransportFacesLookEnabledAndTheSwitchNamesStandApart) {
  ASSERT_TRUE(StartUp());
  for (const char* face : {"transport_start_normal.bmp", "transport_rewind_normal.bmp", "transport_stop_normal.bmp",
                           "transport_play_normal.bmp", "transport_ffwd_normal.bmp", "transport_end_normal.bmp"}) {
    const QImage img(QString::fromStdString(ToolBarPicture(face)));
    ASSERT_FALSE(img.isNull()) << face;
    int dark = 0;
    for (int y = 0; y < img.height() * 3 / 5; ++y)
      for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 100;
    EXPECT_GE(dark, 12) << face << ": the icon is drawn pale, as if disabled";
  }
  for (const char* face : {"transport_metronome_record-enabled_normal.bmp", "transport_metronome_play-enabled_normal.bmp",
                           "transport_metronome_record-play-enabled_normal.bmp"}) {
    const QImage img(QString::fromStdString(ToolBarPicture(face)));
    ASSERT_FALSE(img.isNull()) << face;
    int barTop = img.height(), textBottom = -1;
    for (int y = img.height() / 2; y < img.height(); ++y)
      for (int x = 4; x < img.width() - 4; ++x) {
        const QRgb c = img.pixel(x, y);
        if (qGreen(c) > qRed(c) + 60) barTop = std::min(barTop, y);
        else if (qGray(c) < 110) textBottom = std::max(textBottom, y);
      }
    EXPECT_LT(barTop, img.height()) << face << ": no green bar";
    EXPECT_GE(textBottom, 0) << face << ": no caption";
    // A clear row between them: the caption's foot is not drawn under the bar.
    EXPECT_LT(textBottom + 1, barTop) << face << ": the caption runs into the green bar";
  }
  const std::array<TToolBarButton*, 4> switches = {Bars()->LKBMRecordButton, Bars()->LKBMPunchButton,
                                                   Bars()->LKBMMetronomeButton, Bars()->LKBMLoopButton};
  for (const int width : {1920, 1280, 1024, 800}) {
    SCOPED_TRACE(width);
    Resize(width);
    const QRect panel = Bars()->TransportPanel->rect();
    for (size_t i = 0; i < switches.size(); ++i) {
      const QLabel* l = Bars()->SwitchLabels[i];
      const std::string name = l->text().toStdString();
      EXPECT_TRUE(l->isVisibleTo(form.get())) << name;
      EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << name << " is cut";
      EXPECT_GE(QFontInfo(l->font()).pixelSize(), 9) << name << " is set too small to read";
      EXPECT_TRUE(panel.contains(l->geometry())) << name << " lies outside the transport panel";
      const QRect button = switches[i]->geometry();
      EXPECT_TRUE(l->geometry().left() < button.right() && l->geometry().right() > button.left())
          << name << " does not stand under its button";
      EXPECT_GT(l->geometry().top(), button.top()) << name;
      if (i > 0) {
        const QLabel* before = Bars()->SwitchLabels[i - 1];
        // A letter's width apart at least: "Punch" "Metronome" read as two words.
        EXPECT_GE(l->geometry().left() - before->geometry().right(), 8)
            << before->text().toStdString() << " runs into " << name;
      }
    }
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The second transport bar's buttons and the song panel's small buttons show
// their hover picture under the mouse and their resting one after; the
// punch, loop and metronome faces follow their switches, which the pop-ups
// turn (punch-in not while playing). "Punch-in settings..." opens the Punch
// In dialog through WM_USER+311. Every face named is shipped.
TEST_F(ToolBarsEndToEnd, TransportFacesFollowTheMouseAndTheSwitches) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  Resize(1920);
  const auto find = [this](const char* name) {
    auto* b = form->findChild<TToolBarButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
  };
  const auto enter = [](QWidget* w) {
    QEnterEvent e(QPointF(4, 4), QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(w, &e);
  };
  const auto leave = [](QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  };
  const struct {
    const char* Name;
    const char* Rest;
    const char* Hover;
  } kFaces[] = {
      {"LKBMPlayButton", "transport_play_normal.bmp", "transport_play_hover.bmp"},
      {"LKBMSpeedButton9", "transport_start_normal.bmp", "transport_start_hover.bmp"},
      {"LKBMSpeedButton11", "transport_stop_normal.bmp", "transport_stop_hover.bmp"},
      {"LKBMSpeedButton13", "transport_end_normal.bmp", "transport_end_hover.bmp"},
      {"LKBMSpeedButton8", "time_big-clock_normal.bmp", "time_big-clock_hover.bmp"},
      {"LKBMSpeedButton14", "levels_audiosettings_normal.bmp", "levels_audiosettings_hover.bmp"},
      {"LKBMSpeedButton4", "song_tap-tempo1.bmp", "song_tap-tempo1_hover.bmp"},
      {"LKBMSpeedButton7", "song_comments.bmp", "song_comments_hover.bmp"},
      {"LKBMPunchButton", "transport_punchin_normal.bmp", "transport_punchin_hover.bmp"},
      {"LKBMLoopButton", "transport_loop_normal.bmp", "transport_loop_hover.bmp"},
  };
  for (const auto& f : kFaces) {
    SCOPED_TRACE(f.Name);
    TToolBarButton* b = find(f.Name);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(fs::exists(ToolBarPicture(f.Rest))) << f.Rest;
    EXPECT_TRUE(fs::exists(ToolBarPicture(f.Hover))) << f.Hover;
    EXPECT_EQ(b->ShownFace(), f.Rest);
    const int loads = b->PictureLoads();
    enter(b);
    EXPECT_EQ(b->ShownFace(), f.Hover);
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << "the hover picture loaded";
    Move(b, QPoint(6, 6));
    EXPECT_EQ(b->PictureLoads(), loads + 1) << "moving within loads nothing more";
    leave(b);
    EXPECT_EQ(b->ShownFace(), f.Rest);
    EXPECT_EQ(b->PictureLoads(), loads + 2);
  }

  TToolBarButton* punch = find("LKBMPunchButton");
  TToolBarButton* loop = find("LKBMLoopButton");
  TToolBarButton* metronome = find("LKBMMetronomeButton");
  ASSERT_TRUE(punch && loop && metronome);
  Song.Switches->PunchOn = false;
  Song.LoopButtonOn = false;
  MetroRec->OnRecord = MetroRec->OnPlay = false;
  form->UpdateTitleAndPunchState();
  EXPECT_EQ(metronome->ShownFace(), "transport_metronome_normal.bmp");
  const auto item = [this](const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    EXPECT_TRUE(a && a->isEnabled()) << name;
    return a;
  };
  for (const char* name : {"Punchin1", "Punchinsettings1"}) EXPECT_TRUE(punch->menu()->actions().contains(item(name))) << name;
  for (const char* name : {"Recording1", "Playback1"}) EXPECT_TRUE(metronome->menu()->actions().contains(item(name))) << name;
  const auto names = [](QMenu* m) {
    std::vector<std::string> v;
    for (QAction* a : m->actions()) v.push_back(a->objectName().toStdString());
    return v;
  };
  EXPECT_EQ(names(loop->menu()), (std::vector<std::string>{"Loop1", "Loopsettings1"}));
  EXPECT_EQ(names(find("LKBMSpeedButton14")->menu()),
            (std::vector<std::string>{"AudioPreferences1", "VolumeMixer1", "PlaybackDevices2", "RecordingDevices2"}));

  item("Punchin1")->trigger();
  EXPECT_TRUE(Song.Switches->PunchOn.load());
  EXPECT_TRUE(form->MenuPunchIn->isChecked());
  EXPECT_EQ(punch->ShownFace(), "transport_punchin_enabled_normal.bmp");
  enter(punch);
  EXPECT_EQ(punch->ShownFace(), "transport_punchin_enabled_hover.bmp");
  leave(punch);
  item("Loop1")->trigger();
  EXPECT_TRUE(Song.LoopButtonOn);
  EXPECT_EQ(loop->ShownFace(), "transport_loop_enabled_normal.bmp");
  item("Recording1")->trigger();
  EXPECT_EQ(metronome->ShownFace(), "transport_metronome_record-enabled_normal.bmp");
  item("Playback1")->trigger();
  EXPECT_TRUE(MetroRec->OnRecord && MetroRec->OnPlay);
  EXPECT_EQ(metronome->ShownFace(), "transport_metronome_record-play-enabled_normal.bmp");
  for (const char* face : {"transport_punchin_enabled_normal.bmp", "transport_punchin_enabled_hover.bmp",
                           "transport_loop_enabled_normal.bmp", "transport_metronome_record-play-enabled_normal.bmp",
                           "transport_metronome_record-play-enabled_hover.bmp"})
    EXPECT_TRUE(fs::exists(ToolBarPicture(face))) << face;

  // The pop-ups tick their items by the switches when they open.
  item("Punchin1")->setChecked(false);
  emit punch->menu()->aboutToShow();
  EXPECT_TRUE(item("Punchin1")->isChecked());

  // "Punch-in settings..." opens the Punch In dialog through WM_USER+311.
  std::string dialog;
  answers.push_back([&dialog](QDialog* d) {
    dialog = d->objectName().toStdString();
    d->reject();
  });
  item("Punchinsettings1")->trigger();
  for (int i = 0; i < 20 && dialog.empty(); ++i) Pump();
  EXPECT_FALSE(dialog.empty()) << "no dialog opened";

  // While playing, punch-in does not change.
  item("Loop1")->trigger();
  EXPECT_FALSE(Song.LoopButtonOn);
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  item("Punchin1")->trigger();
  EXPECT_TRUE(Song.Switches->PunchOn.load()) << "punch-in changed while playing";
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  item("Punchin1")->trigger();
  EXPECT_FALSE(Song.Switches->PunchOn.load());
  EXPECT_EQ(punch->ShownFace(), "transport_punchin_normal.bmp");
  MetroRec->OnRecord = MetroRec->OnPlay = false;

  // The comments button shows the comments window and hides it again.
  TToolBarButton* notes = find("LKBMSpeedButton7");
  ASSERT_NE(notes, nullptr);
  Click(notes);
  QWidget* memo = form->findChild<QWidget*>("Memo1");
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(WaitFor([memo] { return memo->isVisible(); }, 5000));
  Click(notes);
  EXPECT_TRUE(WaitFor([memo] { return !memo->isVisible(); }, 5000));
  Click(notes);
  EXPECT_TRUE(WaitFor([memo] { return memo->isVisible(); }, 5000));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A skin's embedded pictures replace the drawn ones of the group titles and
// buttons; with "ButtonNameHints.Yes" every skinned control's hint is its
// component name (an aid for skin authors).
TEST_F(ToolBarsEndToEnd, EmbeddedPicturesAndNameHints) {
  const std::string folder = ProgramFolderPath() + "data/images/embedded/";
  fs::create_directories(folder);
  const auto picture = [&folder](const char* name, int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(QString::fromStdString(folder + name + ".bmp"), "BMP"));
  };
  picture("Image15", 22, 70, Qt::darkGreen);         // the Help group's title
  picture("LMDSpeedButton7", 30, 40, Qt::red);       // File > New
  picture("LKBMSpeedButton7", 18, 22, Qt::blue);     // the comments button
  picture("Image9", 16, 12, Qt::yellow);             // the Views decoration
  const std::string hints = ProgramFolderPath() + "ButtonNameHints.Yes";
  test::WriteFileBytes(hints, "");
  ASSERT_TRUE(StartUp());
  Resize(1920);
  TToolBarButton* fileNew = Button("file_new");
  EXPECT_EQ(fileNew->toolTip().toStdString(), "LMDSpeedButton7");
  EXPECT_EQ(fileNew->PictureSize(), QSize(30, 40));
  EXPECT_EQ(Button("file_open")->toolTip().toStdString(), "LMDSpeedButton8");
  QWidget* help = form->findChild<QWidget*>("Image15");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->property("vxWidth").toInt(), 22);
  EXPECT_EQ(help->width(), 22) << "the layout takes the picture's width";
  auto* comments = form->findChild<TToolBarButton*>("LKBMSpeedButton7");
  ASSERT_NE(comments, nullptr);
  EXPECT_EQ(comments->toolTip().toStdString(), "LKBMSpeedButton7");
  EXPECT_EQ(comments->PictureSize(), QSize(18, 22));
  // The decoration sits behind the Views buttons, between the title and the
  // first divider.
  QWidget* decoration = form->findChild<QWidget*>("Image9");
  QWidget* viewsTitle = form->findChild<QWidget*>("Image6");
  QWidget* divider = form->findChild<QWidget*>("Image7");
  ASSERT_TRUE(decoration && viewsTitle && divider);
  EXPECT_TRUE(decoration->isVisible());
  EXPECT_EQ(decoration->width(), 16);
  EXPECT_GE(decoration->x(), viewsTitle->geometry().right());
  EXPECT_LE(decoration->geometry().right(), divider->x());
  EXPECT_EQ(decoration->toolTip().toStdString(), "Image9");
  fs::remove_all(folder);
  fs::remove(hints);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The Tracks window takes a skin's pictures for its image controls too: the
// drop station's picture and the Solo button's glyph, each hinted with its
// component name under "ButtonNameHints.Yes".
TEST_F(ToolBarsEndToEnd, TheTracksWindowTakesEmbeddedPicturesAndNameHints) {
  const std::string folder = ProgramFolderPath() + "data/images/embedded/";
  fs::create_directories(folder);
  const auto picture = [&folder](const char* name, int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(QString::fromStdString(folder + name + ".bmp"), "BMP"));
  };
  picture("DropStationImage", 40, 30, Qt::darkCyan);
  picture("NewSoloButton", 24, 16, Qt::magenta);
  const std::string hints = ProgramFolderPath() + "ButtonNameHints.Yes";
  test::WriteFileBytes(hints, "");
  ASSERT_TRUE(StartUp());
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  ASSERT_NE(tracks->DropStationImage, nullptr);
  EXPECT_EQ(tracks->DropStationImage->toolTip().toStdString(), "DropStationImage");
  EXPECT_EQ(tracks->DropStationImage->pixmap().size(), QSize(40, 30));
  ASSERT_NE(tracks->NewSoloButton, nullptr);
  EXPECT_EQ(tracks->NewSoloButton->toolTip().toStdString(), "NewSoloButton");
  EXPECT_FALSE(tracks->NewSoloButton->icon().isNull());
  EXPECT_EQ(tracks->NewSoloButton->iconSize(), QSize(24, 16));
  EXPECT_EQ(tracks->TrLMDSpeedButton4->toolTip().toStdString(), "TrLMDSpeedButton4");
  fs::remove_all(folder);
  fs::remove(hints);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// In languages 3, 10, 12 and 14 a click on the title opens a plain edit over
// it: Enter stores what was typed there, Esc keeps the old title; both give
// the keys back only once the title is left. Starting playback closes it.
TEST_F(ToolBarsEndToEnd, TitlePopupEditOfInputMethodLanguages) {
  ASSERT_TRUE(StartUp());
  const uint8_t keep = LanguageCode;
  QLineEdit* title = Bars()->LMDEdit1;
  const auto open = [this, title]() -> QPointer<QLineEdit> {
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    for (int i = 0; i < 5; ++i) Pump();
    return form->findChild<QLineEdit*>("PopupTitleEdit");
  };
  LanguageCode = 1;
  EXPECT_EQ(open(), nullptr) << "other languages type into the title itself";
  Key(Qt::Key_Escape);

  LanguageCode = 12;
  Song.SongModified = false;
  QPointer<QLineEdit> popup = open();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->geometry(), title->geometry());
  EXPECT_EQ(popup->text().toStdString(), SongTitle);
  EXPECT_EQ(popup->selectedText(), popup->text());
  EXPECT_TRUE(form->ShortcutsRemoved());
  ASSERT_EQ(QApplication::focusWidget(), popup.data());
  Key(Qt::Key_N);
  Key(Qt::Key_E);
  Key(Qt::Key_Return);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(!popup || !popup->isVisible());
  EXPECT_EQ(SongTitle, "ne");
  EXPECT_TRUE(Song.SongModified);
  EXPECT_FALSE(form->ShortcutsRemoved());

  popup = open();
  ASSERT_NE(popup, nullptr);
  Key(Qt::Key_X);
  Key(Qt::Key_Escape);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(!popup || !popup->isVisible());
  EXPECT_EQ(SongTitle, "ne") << "Esc keeps the old title";
  EXPECT_EQ(title->text().toStdString(), "ne");

  // Playback starting takes the pop-up away and keeps the old title.
  popup = open();
  ASSERT_NE(popup, nullptr);
  Key(Qt::Key_Y);
  form->MenuPlay->trigger();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }, 10000));
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(!popup || !popup->isVisible());
  EXPECT_EQ(SongTitle, "ne");
  EXPECT_EQ(title->text().toStdString(), "ne");
  EXPECT_FALSE(form->ShortcutsRemoved());
  form->MenuStop->trigger();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
  LanguageCode = keep;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Moving over a split button attaches its drop-down once per change of part;
// the right part of the record button opens the record menu and records
// nothing.
TEST_F(ToolBarsEndToEnd, SplitButtonsAttachTheirMenusByPart) {
  ASSERT_TRUE(StartUp());
  Resize(1920);
  TToolBarButton* open = Button("file_open");
  const int split = static_cast<int>(Button("file_new")->height() * 0.56);
  Move(open, QPoint(5, 2));
  EXPECT_EQ(open->HoverState(), 1);
  EXPECT_EQ(open->menu(), nullptr) << "the upper part runs the command";
  Move(open, QPoint(5, split + 1));
  EXPECT_EQ(open->HoverState(), 2);
  EXPECT_EQ(open->menu(), open->DropDown());
  EXPECT_EQ(open->DropDown()->objectName(), "FilePopup");
  const int loads = open->PictureLoads();
  Move(open, QPoint(6, split + 3));
  EXPECT_EQ(open->MenuAttachments(), 1) << "moving within the lower part attaches nothing more";
  EXPECT_EQ(open->PictureLoads(), loads) << "nor loads a picture";
  Move(open, QPoint(5, 1));
  Move(open, QPoint(5, split + 2));
  EXPECT_EQ(open->MenuAttachments(), 2);

  TToolBarButton* record = Bars()->LKBMRecordButton;
  Move(record, QPoint(record->width() - 2, 5));
  EXPECT_EQ(Bars()->RecordButtonZone, 2);
  QString shown;
  QTimer::singleShot(300, [&shown] {
    if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      shown = m->objectName();
      m->close();
    }
  });
  QTest::mouseClick(record, Qt::LeftButton, Qt::NoModifier, QPoint(record->width() - 2, 5));
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_EQ(shown.toStdString(), "RecordMenu");
  EXPECT_FALSE(Song.Switches->ClockRunning.load()) << "the right part does not record";
  Move(record, QPoint(2, 5));
  EXPECT_EQ(Bars()->RecordButtonZone, 1);

  // The menu takes the mouse away without a leave: once it closes with the
  // mouse elsewhere, the button shows its resting face again.
  Move(open, QPoint(5, split + 1));
  ASSERT_EQ(open->HoverState(), 2);
  QCursor::setPos(form->mapToGlobal(QPoint(form->width() / 2, form->height() - 5)));
  open->DropDown()->popup(open->mapToGlobal(QPoint(0, open->height())));
  Pump();
  open->DropDown()->close();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(open->HoverState(), 0) << "the lower part stays lit after its menu closed";
  EXPECT_EQ(open->menu(), nullptr) << "the drop-down arrow stays at rest";
  Move(open, QPoint(5, split + 1));
  EXPECT_EQ(open->menu(), open->DropDown()) << "the lower part attaches its menu again";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The position slider moves the song in proportion to its end; a second drop
// within 200 ms is ignored.
TEST_F(ToolBarsEndToEnd, PositionSliderMovesTheSong) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  const int32_t end = std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);
  ASSERT_GT(end, 0);
  TLkbmBmpSlider* slider = Bars()->LKBMTimeSLider;
  slider->SetVal(15000);
  Bars()->SliderLastDrop = -1000000;
  Bars()->SliderDropped();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), static_cast<int32_t>(std::lround(end / 2.0)));
  const int moves = Bars()->SliderMoves;
  slider->SetVal(0);
  Bars()->SliderDropped();
  EXPECT_EQ(Bars()->SliderMoves, moves) << "a drop within 200 ms is ignored";
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), static_cast<int32_t>(std::lround(end / 2.0)));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// An edit that moves the song's end moves the position panels' time slider
// at once: two blank bars inserted after the position put it at a smaller
// share of the song.
TEST_F(ToolBarsEndToEnd, AnEditThatLengthensTheSongMovesThePositionSlider) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  const int32_t bar = 4 * Song.TempoVars->PPQ;
  Song.TimeVars->CurrentTick.store(bar);
  UpdatePositionDisplays(0, false);
  for (int i = 0; i < 5; ++i) Pump();
  QSlider* slider = form->PositionPanels->TimeSlider();
  const auto shareOfSong = [] {
    return static_cast<int>(std::lround(30000.0 * Song.TimeVars->CurrentTick.load() /
                                        std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick)));
  };
  ASSERT_EQ(slider->value(), shareOfSong());
  const int before = slider->value();
  answers.push_back([](QDialog* d) {
    auto* e1 = d->findChild<QLineEdit*>("Edit1");
    auto* e2 = d->findChild<QLineEdit*>("Edit2");
    if (!e1 || !e2) return d->reject();
    e1->setText("3");
    e2->setText("2");
    d->accept();
  });
  form->findChild<QAction*>("InsertorDeleteBarsfromsong1")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(answers.empty()) << "the Insert Bars dialog was not shown";
  ASSERT_EQ(Song.TimeVars->CurrentTick.load(), bar);
  EXPECT_LT(slider->value(), before);
  EXPECT_EQ(slider->value(), shareOfSong());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Help > About shows the box; its web-site button hands the address, read
// from the settings file, to the desktop's opener as one argument, with the
// scheme put in front. The settings written at close keep the addresses and
// the crash report's recipient.
TEST_F(ToolBarsEndToEnd, AboutBoxOpensTheMakersAddress) {
  const std::string log = dir + "xdg.log";
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (std::string(VX_STUB_BIN_DIR) + ":" + oldPath).c_str(), 1);
  setenv("XDG_OPEN_LOG", log.c_str(), 1);
  EnsureFoldersInitialised();
  const std::string ini = SettingsFolder + GetIniFileName();
  test::WriteFileBytes(ini, "[Input Ports]\r\n[Output Ports]\r\nCapture Out 1\r\n"
                            "[Web Addresses]\r\nWebSite=www.example.org/a b;c\r\nForum= https://forum.example.org/ \r\n"
                            "[Crash Report]\r\nMailTo=help@example.org\r\n");
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(ToolBarOptions.WebSiteAddress, "www.example.org/a b;c");
  EXPECT_EQ(ToolBarOptions.ForumAddress, "https://forum.example.org/");
  EXPECT_EQ(ToolBarOptions.SupportAddress, "");
  std::string title;
  QString webHint, forumHint, years, maker;
  bool picture = false;
  answers.push_back([&](QDialog* d) {
    title = d->windowTitle().toStdString();
    if (auto* zr = d->findChild<QLabel*>("ZR")) picture = !zr->pixmap().isNull() && zr->isVisible();
    if (auto* label = d->findChild<QLabel*>("YearsLabel")) years = label->text();
    if (auto* label = d->findChild<QLabel*>("MakerLabel")) maker = label->text();
    if (auto* b = d->findChild<QPushButton*>("Button2")) forumHint = b->toolTip();
    if (auto* b = d->findChild<QPushButton*>("Button1")) webHint = b->toolTip();
    if (auto* b = d->findChild<QPushButton*>("Button1")) b->click();
    if (auto* ok = d->findChild<QPushButton*>("OK")) ok->click();
  });
  QAction* about = form->findChild<QAction*>("MenuAbout");
  ASSERT_TRUE(about && about->isEnabled());
  about->trigger();
  for (int i = 0; i < 400 && !fs::exists(log); ++i) Pump();
  EXPECT_EQ(title, CatalogueHasId(279) ? PS(279) : "About");
  EXPECT_TRUE(picture) << "the box shows the start-up picture";
  EXPECT_FALSE(years.isEmpty());
  EXPECT_EQ(maker.toStdString(), PS(3258)) << "the maker is named under \"by\"";
  // The two address buttons say what they open.
  EXPECT_EQ(webHint.toStdString(), PS(4200));
  EXPECT_EQ(forumHint.toStdString(), PS(4201));
  EXPECT_TRUE(CatalogueHasId(4200) && CatalogueHasId(4201));
  // The opener is another process: its log is awaited, however busy the machine.
  std::string logged;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 60000 && logged.find('\n', 2) == std::string::npos) {
    logged = test::ReadFileBytes(log);
    Pump();
    QThread::msleep(5);
  }
  EXPECT_EQ(logged, "1\nhttp://www.example.org/a b;c\n");
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("XDG_OPEN_LOG");
  // An unset page says so instead of opening anything.
  Click(Button("help_video"));
  EXPECT_EQ(test::ReadFileBytes(log), logged);
  WriteIniSettings();
  const std::string written = test::ReadFileBytes(ini);
  EXPECT_NE(written.find("[Web Addresses]\r\nWebSite=www.example.org/a b;c\r\nForum=https://forum.example.org/\r\n"
                         "Support=\r\nVideoTutorial=\r\n"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("[Crash Report]\r\nMailTo=help@example.org\r\n"), std::string::npos);
  EXPECT_EQ(CrashReportRecipient(), "help@example.org");
  std::error_code ec;
  fs::remove(ini, ec);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Help > "Support page", "User Forum", "Update patches" and "Contact Korvane" stand together
// after the manuals and each hands its address from the settings file to the
// desktop's opener; the online-help button's drop-down offers the same
// support and forum items.
TEST_F(ToolBarsEndToEnd, HelpMenuOpensTheMakersSupportForumAndContactPages) {
  const std::string log = dir + "xdg.log";
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (std::string(VX_STUB_BIN_DIR) + ":" + oldPath).c_str(), 1);
  setenv("XDG_OPEN_LOG", log.c_str(), 1);
  EnsureFoldersInitialised();
  const std::string ini = SettingsFolder + GetIniFileName();
  test::WriteFileBytes(ini, "[Input Ports]\r\n[Output Ports]\r\nCapture Out 1\r\n[Web Addresses]\r\n"
                            "Support=https://example.org/support\r\nForum=https://example.org/forum\r\n"
                            "PatchUpdates=https://example.org/patches\r\nContact=https://example.org/contact\r\n");
  ASSERT_TRUE(StartUp());
  const QList<QAction*> help = form->HelpMenu->actions();
  QStringList names;
  for (QAction* a : help) names << a->objectName();
  const qsizetype support = names.indexOf("Supportpage1");
  ASSERT_GT(support, names.indexOf("UpgradeManual1")) << names.join(' ').toStdString();
  ASSERT_EQ(names.mid(support, 4), QStringList({"Supportpage1", "UserForum1", "Updatepatches1", "ContactKorvane1"}));
  EXPECT_EQ(help[support]->text(), "Support page");
  EXPECT_EQ(help[support + 1]->text(), "User Forum");
  EXPECT_EQ(help[support + 2]->text(), "Update patches");
  EXPECT_EQ(help[support + 3]->text(), "Contact Korvane");
  form->HelpMenu->popup(form->mapToGlobal(QPoint(0, 0)));
  Pump();
  test::SaveScreenshot(form->HelpMenu, "help_menu_pages");
  form->HelpMenu->hide();
  QMenu* online = form->findChild<QMenu*>("OnlineHelpPopup");
  ASSERT_NE(online, nullptr);
  EXPECT_EQ(online->actions(), help.mid(support, 2));
  // The guide button's arrow drops the manuals of the Help menu down; its
  // face still opens the user guide.
  TToolBarButton* guide = Button("help_guide");
  ASSERT_NE(guide->menu(), nullptr);
  EXPECT_EQ(guide->menu()->objectName(), "UserGuidePopup");
  EXPECT_EQ(guide->popupMode(), QToolButton::MenuButtonPopup);
  QStringList manuals;
  for (QAction* a : guide->menu()->actions()) {
    EXPECT_TRUE(help.contains(a)) << a->objectName().toStdString();
    manuals << a->objectName();
  }
  EXPECT_EQ(manuals, QStringList({"UserGuide1", "UpgradeManual1", "TarnwellUserManual1", "N2014NewFeaturesGuide1"}));

  const std::pair<int, const char*> pages[] = {
      {3, "https://example.org/contact"}, {0, "https://example.org/support"}, {1, "https://example.org/forum"},
      {2, "https://example.org/patches"}};
  std::string expected;
  for (const auto& [offset, address] : pages) {
    QAction* item = help[support + offset];
    ASSERT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    item->trigger();
    expected += std::string("1\n") + address + "\n";
    EXPECT_TRUE(WaitFor([&] { return test::ReadFileBytes(log) == expected; }, 5000))
        << item->objectName().toStdString() << ": " << test::ReadFileBytes(log);
  }
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("XDG_OPEN_LOG");
  std::error_code ec;
  fs::remove(ini, ec);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// "Save File as..." heads the Save As button's drop-down: while the song
// plays it stops the song and then saves it under the name chosen.
TEST_F(ToolBarsEndToEnd, SaveFileAsInTheSaveAsDropDownStopsAndSavesAs) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  QMenu* popup = form->findChild<QMenu*>("SaveAsPopup");
  ASSERT_NE(popup, nullptr);
  ASSERT_FALSE(popup->actions().isEmpty());
  QAction* item = popup->actions().front();
  EXPECT_EQ(item->objectName(), "SaveFileas1");
  EXPECT_EQ(item->text(), "Save File as...");
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  const std::string saved = dir + "saved.SEQ";
  AnswerFile(saved);
  item->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(answers.empty()) << "no file dialog";
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  EXPECT_TRUE(fs::is_regular_file(saved));
  EXPECT_EQ(form->SongFileName(), saved);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The position panels, the chorus buttons and the level meters show their
// hints from the catalogue, wrapped as every tool-bar hint is; a tool-bar
// button's hint as the user sees it is kept as a screenshot.
TEST_F(ToolBarsEndToEnd, PositionPanelsChorusButtonsAndMetersShowTheirHints) {
  ASSERT_TRUE(StartUp());
  const std::pair<const char*, int> hints[] = {
      {"TempoButton", 4634},         {"SpinButton1", 4634},           {"KeyButton", 4633},
      {"MeterButton", 4632},         {"MeasureOffsetButton", 3225},   {"SongChorusBeginButton", 3223},
      {"SongChorusEndButton", 3224}, {"HorzVUMeterFrame1", 5376},     {"HorzVUMeterFrame2", 5475},
      {"LKBMPlayButton", 1277},      {"LMDSpeedButton7", 4602}};
  for (const auto& [name, id] : hints) {
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id))) << id;
    QWidget* w = form->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(w, nullptr) << name;
    std::string text = PS(id);
    if (id == 1277) text.erase(text.find('&'), 1);
    EXPECT_EQ(w->toolTip().toStdString(), WrapHintText(text, 60, LanguageCode)) << name;
  }
  QWidget* tempo = form->findChild<QWidget*>("TempoButton");
  QToolTip::showText(tempo->mapToGlobal(QPoint(4, 4)), tempo->toolTip(), tempo);
  for (int i = 0; i < 5; ++i) Pump();
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->inherits("QTipLabel") && top->isVisible()) test::SaveScreenshot(top, "tempo_button_hint");
  QToolTip::hideText();
  // A hint waits a second of rest under the pointer.
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 1000);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
