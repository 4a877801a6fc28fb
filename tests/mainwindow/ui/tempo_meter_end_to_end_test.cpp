// The tempo and meter maps as a user edits them: the program's own start-up,
// offscreen, a 4/4 MIDI file opened from the File menu, the Tempo Map and
// Meter Map windows opened from the Window menu, their dialogs filled in,
// the song saved as a MIDI file and read back; a changed tempo line played
// to the capture MIDI output.
#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/ui/controls_by_tag.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/key_merge_dialogs.h"
#include "editing/ui/meter_windows.h"
#include "editing/ui/tempo_dialogs.h"
#include "editing/ui/tempo_window.h"
#include "platform/devices/midi.h"
#include "settings/ini_settings.h"
#include "setup/ui/position_panels.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/ui/tempo_calculator.h"
#include "transport/position_displays.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/mainwindow/ui/told_windows.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

std::vector<std::pair<int32_t, double>> Tempos() {
  std::vector<std::pair<int32_t, double>> out;
  for (TempoRec* r = TempoHead; r; r = r == TempoTail ? nullptr : r->next) out.emplace_back(r->Time, r->Tempo);
  return out;
}

std::vector<std::vector<int>> Meters() {
  std::vector<std::vector<int>> out;
  for (MeterRec* r = MeterHead; r; r = r == MeterTail ? nullptr : r->next)
    out.push_back({r->Measure, r->Time, r->Numerator, r->Denominator});
  return out;
}

std::vector<std::string> Lines(QListWidget* lb) {
  std::vector<std::string> out;
  for (int i = 0; i < lb->count(); ++i) out.push_back(lb->item(i)->text().toStdString());
  return out;
}

void SetField(QDialog* d, int tag, const char* text) {
  auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(d, tag));
  ASSERT_NE(e, nullptr) << tag;
  e->setText(QString::fromUtf8(text));
}

void PressOK(QDialog* d) { qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click(); }

class TempoMeterEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = test::MakeTempDir("tempo_e2e");
    midi = dir + "song.mid";
    const auto bytes = test::SmfTestFile();
    test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Click(QPushButton* b) {
    b->click();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Open(const std::string& path) {
    AnswerFile(path);
    Trigger(form->MenuOpen);
  }
  TTempoWindow* TempoWindow() {
    Trigger(form->WindowLaunchers[static_cast<int>(TStandingWindow::TempoMap)]);
    auto* w = qobject_cast<TTempoWindow*>(form->StandingWindow(TStandingWindow::TempoMap));
    EXPECT_NE(w, nullptr);
    if (w) EXPECT_FALSE(w->parentWidget()->isMinimized());
    return w;
  }
  TMeterWindow* MeterWindow() {
    Trigger(form->WindowLaunchers[static_cast<int>(TStandingWindow::MeterMap)]);
    auto* w = qobject_cast<TMeterWindow*>(form->StandingWindow(TStandingWindow::MeterMap));
    EXPECT_NE(w, nullptr);
    return w;
  }
  std::string dir, midi;
};

TEST_F(TempoMeterEndToEnd, TempoAndMeterEditsAreSavedReopenedAndUndoneThroughTheWindows) {
  ASSERT_TRUE(StartUp());
  Open(midi);
  ASSERT_EQ(Tempos(), (std::vector<std::pair<int32_t, double>>{{0, 120}, {960, 60}}));

  TTempoWindow* tw = TempoWindow();
  ASSERT_NE(tw, nullptr);
  EXPECT_EQ(Lines(tw->LB1), (std::vector<std::string>{"     1:01:000    120 ", "     1:03:000     60 "}));
  // 90 BPM at bar 3.
  answers.push_back([](QDialog* d) {
    test::SaveScreenshot(d, "tempo_event_dialog");
    SetField(d, 205, "3");
    SetField(d, 207, "1");
    SetField(d, 209, "0");
    SetField(d, 107, "90");
    PressOK(d);
  });
  Click(tw->PB1);
  // The new line is selected and the position stays at bar 3.
  EXPECT_EQ(tw->LB1->currentRow(), 2);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 3840);
  // Bars 5 and 6 ramp from 100 to 104.
  answers.push_back([](QDialog* d) {
    SetField(d, 101, "100");
    test::SaveScreenshot(d, "fill_tempo_dialog");
    SetField(d, 102, "104");
    SetField(d, 205, "5");
    SetField(d, 207, "1");
    SetField(d, 209, "0");
    SetField(d, 211, "6");
    SetField(d, 213, "4");
    SetField(d, 215, "479");
    PressOK(d);
  });
  Click(tw->PB4);
  const std::vector<std::pair<int32_t, double>> tempos = {{0, 120},    {960, 60},   {3840, 90},   {7680, 100},
                                                          {8640, 101}, {9600, 102}, {10559, 103}, {11519, 104}};
  EXPECT_EQ(Tempos(), tempos);

  TMeterWindow* mw = MeterWindow();
  ASSERT_NE(mw, nullptr);
  answers.push_back([](QDialog* d) {
    SetField(d, 101, "7");
    test::SaveScreenshot(d, "meter_event_dialog");
    SetField(d, 103, "3");
    qobject_cast<QComboBox*>(FindComponentByTag(d, 105))->setCurrentIndex(2);
    PressOK(d);
  });
  Click(mw->PB1);
  const std::vector<std::vector<int>> meters = {{1, 0, 4, 4}, {7, 11520, 3, 4}};
  EXPECT_EQ(Meters(), meters);
  EXPECT_EQ(Lines(mw->LB1), (std::vector<std::string>{"    1  4/4 ", "    7  3/4 "}));
  tw->parentWidget()->resize(540, 300);
  mw->parentWidget()->resize(540, 300);
  test::SaveScreenshot(tw->parentWidget(), "tempo_map_window");
  test::SaveScreenshot(mw->parentWidget(), "meter_map_window");
  const auto tempoLines = Lines(tw->LB1);
  ASSERT_EQ(tempoLines.size(), 8u);
  EXPECT_EQ(tempoLines[2], "     3:01:000     90 ");

  const std::string out = dir + "out.MID";
  AnswerFile(out);
  Trigger(form->MenuSaveAs);
  ASSERT_TRUE(std::filesystem::exists(out));

  if (std::system("command -v midicsv >/dev/null 2>&1") == 0) {
    const std::string csv = dir + "out.csv";
    ASSERT_EQ(std::system(("midicsv '" + out + "' '" + csv + "'").c_str()), 0);
    std::map<int32_t, double> seenTempo;
    std::vector<std::string> timeSigs;
    std::istringstream in(test::ReadFileBytes(csv));
    std::string line;
    while (std::getline(in, line)) {
      int track = 0, tick = 0;
      char kind[40] = {};
      long value = 0;
      if (std::sscanf(line.c_str(), "%d, %d, %39[^,], %ld", &track, &tick, kind, &value) == 4) {
        if (std::string(kind) == "Tempo") seenTempo[tick] = 60e6 / static_cast<double>(value);
        if (std::string(kind) == "Time_signature") timeSigs.push_back(std::to_string(tick) + ":" + line.substr(line.rfind("Time_signature") + 16));
      }
    }
    ASSERT_EQ(seenTempo.size(), tempos.size());
    for (const auto& [tick, bpm] : tempos) {
      ASSERT_TRUE(seenTempo.count(tick)) << tick;
      EXPECT_NEAR(seenTempo[tick], bpm, 0.01) << tick;
    }
    bool found = false;
    for (const auto& s : timeSigs)
      if (s.rfind("11520:3, 2", 0) == 0) found = true;
    EXPECT_TRUE(found) << (timeSigs.empty() ? "no time signatures" : timeSigs.back());
  }

  // Read back, both windows show the same lines.
  const auto meterLines = Lines(mw->LB1);
  Trigger(form->MenuNew);
  Open(out);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Lines(tw->LB1), tempoLines);
  EXPECT_EQ(Lines(mw->LB1), meterLines);

  // Clear leaves the first tempo; Undo brings the whole map back.
  const auto before = Tempos();
  AnswerBox(QMessageBox::Yes);
  Click(tw->PB5);
  EXPECT_EQ(Tempos(), (std::vector<std::pair<int32_t, double>>{{0, 120}}));
  EXPECT_EQ(tw->LB1->count(), 1);
  Trigger(form->MenuUndo);
  EXPECT_EQ(Tempos(), before);
  EXPECT_EQ(Lines(tw->LB1), tempoLines);

  // Closing the window minimizes it and keeps its list.
  tw->parentWidget()->close();
  Pump();
  EXPECT_TRUE(tw->parentWidget()->isMinimized());
  EXPECT_EQ(tw->LB1->count(), 8);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A meter change from Edit > Meter and from the Meter Map window's Change
// button: the From and Thru displays give the range's bar and beat under the
// new meter, and the Bars and Tracks windows redraw their bars.
TEST_F(TempoMeterEndToEnd, AMeterChangeReachesTheFromThruDisplaysAndTheBarsAndTracksWindows) {
  ASSERT_TRUE(StartUp());
  Open(midi);
  ASSERT_EQ(Meters(), (std::vector<std::vector<int>>{{1, 0, 4, 4}}));
  // From the third bar's start, eight quarter notes into the song.
  FromValue = MeasureToTick(3);
  ThruValue = MeasureToTick(5) - 1;
  RefreshFromThruDisplays();
  ASSERT_NE(PositionDisplays.From.find("3:01:"), std::string::npos) << PositionDisplays.From;
  const auto meter = [](const char* numerator) {
    return [numerator](QDialog* d) {
      SetField(d, 103, numerator);
      qobject_cast<QComboBox*>(FindComponentByTag(d, 105))->setCurrentIndex(2);
      PressOK(d);
    };
  };
  test::TToldWindows told;

  // Edit > Meter at the song's start: 3/4 puts the eighth quarter note on
  // the third beat of bar 3.
  Song.TimeVars->CurrentTick = 0;
  answers.push_back(meter("3"));
  Trigger(form->findChild<QAction*>("SetTimeSignaturemeter1"));
  ASSERT_TRUE(answers.empty());
  ASSERT_EQ(Meters(), (std::vector<std::vector<int>>{{1, 0, 3, 4}}));
  EXPECT_NE(PositionDisplays.From.find("3:03:"), std::string::npos) << "Edit > Meter: " << PositionDisplays.From;
  EXPECT_TRUE(told.Told("bars", WM_USER + 1)) << told.List();
  EXPECT_TRUE(told.Told("tracks", WM_USER + 1)) << told.List();

  // The Meter Map's Change on that line: 2/4 puts it on bar 5.
  TMeterWindow* mw = MeterWindow();
  ASSERT_NE(mw, nullptr);
  mw->LB1->setCurrentRow(0);
  told.Clear();
  answers.push_back(meter("2"));
  Click(mw->PB3);
  ASSERT_TRUE(answers.empty());
  ASSERT_EQ(Meters(), (std::vector<std::vector<int>>{{1, 0, 2, 4}}));
  EXPECT_NE(PositionDisplays.From.find("5:01:"), std::string::npos) << "Meter Map: " << PositionDisplays.From;
  EXPECT_TRUE(told.Told("bars", WM_USER + 1)) << told.List();
  EXPECT_TRUE(told.Told("tracks", WM_USER + 1)) << told.List();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A line changed in the Tempo Map window is the tempo the engine plays: the
// tempo in force, the main window's tempo display and the time between the
// notes the capture output hears.
TEST_F(TempoMeterEndToEnd, AChangedTempoLineIsWhatTheEnginePlays) {
  setenv("VXW_MIDI", "capture", 1);
  MidiRescanDevices();
  EnsureFoldersInitialised();
  test::WriteFileBytes(SettingsFolder + GetIniFileName(), "[Input Ports]\n[Output Ports]\nCapture Out 1\n");
  const int out = FindMidiOutDevice("Capture Out 1");
  ASSERT_GE(out, 0);
  ASSERT_TRUE(StartUp());
  Open(midi);
  TTempoWindow* tw = TempoWindow();
  ASSERT_NE(tw, nullptr);

  // The 60 BPM change at beat 3 becomes 240 BPM, that change alone.
  tw->LB1->setCurrentRow(1);
  answers.push_back([](QDialog* d) {
    auto* dlg = qobject_cast<TTEMPOEVENT*>(d);
    ASSERT_NE(dlg, nullptr);
    dlg->CheckBox2->setChecked(false);  // unticks Stretch Audio with it
    SetField(d, 107, "240");
    PressOK(d);
  });
  Click(tw->PB3);
  EXPECT_EQ(Tempos(), (std::vector<std::pair<int32_t, double>>{{0, 120}, {960, 240}}));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 960);
  EXPECT_EQ(Song.TempoVars->BPM, 240);
  EXPECT_EQ(Lines(tw->LB1)[1], "     1:03:000    240 ");
  ASSERT_NE(form->PositionPanels, nullptr);
  EXPECT_EQ(form->PositionPanels->TempoButton()->text().toStdString(), "240.000");

  // A click on the first line goes back to the start; played from there.
  QListWidget* lb = tw->LB1;
  QTest::mouseClick(lb->viewport(), Qt::LeftButton, {}, lb->visualItemRect(lb->item(0)).center());
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(Song.TimeVars->CurrentTick.load(), 0);
  EXPECT_EQ(form->PositionPanels->TempoButton()->text().toStdString(), "120.000");
  ClearCapturedMidiOut(static_cast<UINT>(out));
  Trigger(form->MenuPlay);
  std::map<int, int64_t> onsetUs;
  ASSERT_TRUE(WaitFor([&] {
    for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(out)))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] > 0 && !onsetUs.count(r.Bytes[1]))
        onsetUs[r.Bytes[1]] = r.TimeUs;
    return onsetUs.count(65) == 1;
  })) << "the last note was never played";
  form->StopButtonClick();
  ASSERT_TRUE(onsetUs.count(62) && onsetUs.count(64));
  // A quarter at 120 BPM before the change, a quarter at 240 BPM after it:
  // half a second, then a quarter (a whole second at the old 60 BPM). The
  // margin takes a busy machine's lateness and still tells the tempos apart.
  const double before = (onsetUs[64] - onsetUs[62]) / 1000.0, after = (onsetUs[65] - onsetUs[64]) / 1000.0;
  EXPECT_NEAR(before, 500, 120);
  EXPECT_NEAR(after, 250, 120);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TempoMeterEndToEnd, TempoCalculatorFromTheOptionsMenuComputesATempoAndLeavesTheSong) {
  ASSERT_TRUE(StartUp());
  QAction* item = form->findChild<QAction*>(QStringLiteral("MenuTempoCalculator"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(form->OptionsMenu->actions().contains(item));
  double opened[3] = {}, computed = 0, bars = 0;
  answers.push_back([&](QDialog* d) {
    auto* calc = qobject_cast<TTempoCalcDialog*>(d);
    ASSERT_NE(calc, nullptr);
    // An empty song: 30 seconds, bar 1, the song's first tempo.
    opened[0] = calc->LengthSpinEdit->value();
    opened[1] = calc->BarsSpinEdit->value();
    opened[2] = calc->TempoSpinEdit->value();
    calc->BarsSpinEdit->setValue(16);  // 16 bars of 4/4 in 30 s
    computed = calc->TempoSpinEdit->value();
    calc->TempoSpinEdit->setValue(100);  // 30 s at 100 BPM
    bars = calc->BarsSpinEdit->value();
    test::SaveScreenshot(d, "tempo_calculator");
    d->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
  });
  Trigger(item);
  ASSERT_TRUE(answers.empty()) << "the calculator did not open";
  EXPECT_EQ(opened[0], 30);
  EXPECT_EQ(opened[1], 1);
  EXPECT_EQ(opened[2], 120);
  EXPECT_DOUBLE_EQ(computed, 128);
  EXPECT_DOUBLE_EQ(bars, 12.5);
  // The song keeps its tempo and is not marked changed.
  EXPECT_EQ(Tempos(), (std::vector<std::pair<int32_t, double>>{{0, 120}}));
  EXPECT_FALSE(Song.SongModified);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Edit > Tempo > Set: the dialog offers "Clear out all existing tempos" (with
// its hint), and choosing it leaves the entered tempo alone for the song.
TEST_F(TempoMeterEndToEnd, TheSongsTempoCanClearOutTheOtherTempos) {
  ASSERT_TRUE(StartUp());
  Open(midi);
  ASSERT_EQ(Tempos(), (std::vector<std::pair<int32_t, double>>{{0, 120}, {960, 60}}));
  QAction* item = form->findChild<QAction*>(QStringLiteral("SetCurrentTempo1"));
  ASSERT_NE(item, nullptr);
  bool offered = false;
  std::string hint;
  answers.push_back([&](QDialog* d) {
    auto* e = qobject_cast<TTEMPOEVENT*>(d);
    ASSERT_NE(e, nullptr);
    offered = e->CheckBox3->isVisible();
    hint = e->CheckBox3->toolTip().toStdString();
    SetField(d, 107, "100");
    e->CheckBox3->setChecked(true);
    PressOK(d);
  });
  Trigger(item);
  ASSERT_TRUE(answers.empty()) << "the tempo dialog did not open";
  EXPECT_TRUE(offered);
  EXPECT_EQ(hint, PS(6135));
  EXPECT_EQ(Tempos(), (std::vector<std::pair<int32_t, double>>{{0, 100}}));
  // The tempo window's own Change keeps the box hidden.
  TTempoWindow* tw = TempoWindow();
  ASSERT_NE(tw, nullptr);
  answers.push_back([&](QDialog* d) {
    offered = qobject_cast<TTEMPOEVENT*>(d)->CheckBox3->isVisible();
    d->reject();
  });
  tw->LB1->setCurrentRow(0);
  Click(tw->PB3);
  EXPECT_TRUE(answers.empty());
  EXPECT_FALSE(offered);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The map windows from the Edit menu's Tempo and Meter submenus, the
// Options menu's tempo, meter and key items, and the free-disk panel's
// double click, each reached as a user reaches it.
TEST_F(TempoMeterEndToEnd, MapItemsOptionsItemsAndTheDiskPanelOpenTheirWindowsAndDialogs) {
  ASSERT_TRUE(StartUp());
  Open(midi);
  ASSERT_EQ(Tempos(), (std::vector<std::pair<int32_t, double>>{{0, 120}, {960, 60}}));

  // Each map item sits in its submenu and brings its window, minimised
  // behind another one, back to the front as the active child.
  struct TMapItem {
    const char* Submenu;
    const char* Item;
    const char* Caption;
    TStandingWindow Window;
  };
  const TMapItem maps[] = {
      {"Tempo1", "MenuTempoMap", "Tempo Map (Tempo Changes in Song)", TStandingWindow::TempoMap},
      {"MeterTimeSignature1", "MeterMapTimeSigchangesinsong1", "Meter Map (time sig. changes in song)",
       TStandingWindow::MeterMap},
  };
  for (const TMapItem& m : maps) {
    QWidget* w = form->StandingWindow(m.Window);
    ASSERT_NE(w, nullptr) << m.Item;
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(sub, nullptr) << m.Item;
    sub->showMinimized();
    Trigger(form->WindowLaunchers[static_cast<int>(TStandingWindow::Tracks)]);
    ASSERT_NE(form->ClientArea->activeSubWindow(), sub) << m.Item;

    QAction* submenu = form->findChild<QAction*>(QString::fromLatin1(m.Submenu));
    ASSERT_TRUE(submenu && submenu->menu()) << m.Submenu;
    QAction* item = form->findChild<QAction*>(QString::fromLatin1(m.Item));
    ASSERT_NE(item, nullptr) << m.Item;
    EXPECT_TRUE(submenu->menu()->actions().contains(item)) << m.Item;
    EXPECT_EQ(item->text().toStdString(), m.Caption);
    Trigger(item);
    EXPECT_EQ(form->ClientArea->activeSubWindow(), sub) << m.Item;
    EXPECT_FALSE(sub->isMinimized()) << m.Item;
    EXPECT_TRUE(w->isVisible()) << m.Item;
  }

  // Options: Tempo, Meter and Key Signature come before the metronome, in that order.
  const QList<QAction*> options = form->OptionsMenu->actions();
  const auto at = [&](const char* name) {
    for (int i = 0; i < options.size(); ++i)
      if (options[i]->objectName() == QLatin1String(name)) return i;
    return -1;
  };
  ASSERT_GE(at("MenuTempo"), 0);
  EXPECT_LT(at("MenuTempo"), at("MenuMeter"));
  EXPECT_LT(at("MenuMeter"), at("MenuKeySignature"));
  EXPECT_LT(at("MenuKeySignature"), at("MenuMetronome"));
  EXPECT_EQ(options[at("MenuTempo")]->text().toStdString(), "&Tempo...");
  EXPECT_EQ(options[at("MenuMeter")]->text().toStdString(), "&Meter...");
  EXPECT_EQ(options[at("MenuKeySignature")]->text().toStdString(), "&Key Signature...");

  // &Tempo...: the tempo at the position (bar 1) alone becomes 100.
  bool tempoDialog = false;
  answers.push_back([&](QDialog* d) {
    auto* e = qobject_cast<TTEMPOEVENT*>(d);
    tempoDialog = e != nullptr;
    if (!e) return d->reject();
    e->CheckBox2->setChecked(false);
    SetField(d, 107, "100");
    PressOK(d);
  });
  Trigger(options[at("MenuTempo")]);
  EXPECT_TRUE(tempoDialog);
  EXPECT_EQ(Tempos(), (std::vector<std::pair<int32_t, double>>{{0, 100}, {960, 60}}));

  // &Meter...: the meter event dialog at the position; 3/4 from bar 1.
  bool meterDialog = false;
  answers.push_back([&](QDialog* d) {
    meterDialog = qobject_cast<TMETEREVENT*>(d) != nullptr;
    SetField(d, 103, "3");
    PressOK(d);
  });
  Trigger(options[at("MenuMeter")]);
  EXPECT_TRUE(meterDialog);
  EXPECT_EQ(Meters(), (std::vector<std::vector<int>>{{1, 0, 3, 4}}));

  // &Key Signature...: G, nothing transposed.
  ASSERT_EQ(SongKeySig, 0);
  bool keyDialog = false;
  answers.push_back([&](QDialog* d) {
    auto* k = qobject_cast<TKEY*>(d);
    keyDialog = k != nullptr;
    if (!k) return d->reject();
    k->ComboBoxID105->setCurrentIndex(1 + 7);
    k->RadioButton1->setChecked(true);
    k->accept();
  });
  Trigger(options[at("MenuKeySignature")]);
  EXPECT_TRUE(keyDialog);
  EXPECT_EQ(SongKeySig, 1);

  // A double click on the free-disk panel goes to a time: bar 3, beat 2 of 3/4.
  auto* disk = form->findChild<QLabel*>(QStringLiteral("DiskMegsLabel"));
  ASSERT_NE(disk, nullptr);
  bool timeDialog = false;
  answers.push_back([&](QDialog* d) {
    timeDialog = qobject_cast<TBLOCK*>(d) != nullptr;
    SetField(d, 205, "3");
    SetField(d, 207, "2");
    SetField(d, 209, "0");
    d->accept();
  });
  const QPointF mid(disk->width() / 2.0, disk->height() / 2.0);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, mid, disk->mapToGlobal(mid), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(disk, &dbl);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(timeDialog);
  const int32_t ppq = Song.TempoVars->PPQ;
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 2 * 3 * ppq + ppq);
  EXPECT_EQ(form->PositionPanels->NowPanel()->text().toStdString().substr(0, 4), "3:02");

  // So does one on the bottom bar's Now display: bar 2, beat 1.
  auto* now = form->findChild<QLabel*>(QStringLiteral("NewNowPanel"));
  ASSERT_NE(now, nullptr);
  timeDialog = false;
  answers.push_back([&](QDialog* d) {
    timeDialog = qobject_cast<TBLOCK*>(d) != nullptr;
    SetField(d, 205, "2");
    SetField(d, 207, "1");
    SetField(d, 209, "0");
    d->accept();
  });
  QMouseEvent dblNow(QEvent::MouseButtonDblClick, mid, now->mapToGlobal(mid), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
  QApplication::sendEvent(now, &dblNow);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(timeDialog);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 3 * ppq);
  EXPECT_EQ(now->text().toStdString().substr(0, 4), "2:01");

  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
