// The big clock, the tip of the day, the language choice and the favourite
// folders in the program started through its own start-up, offscreen:
// reached from their menus and driven through their buttons.
#include <QTableWidget>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMouseEvent>

#include <filesystem>

#include "core/favorite_folders.h"
#include "core/folders.h"
#include "core/language_setting.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "engine/vxseq32.h"
#include "mainwindow/main_window_state.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "core/dialog_globals.h"
#include "core/ui/vx_form.h"
#include "views/midi/ui/track_sheet.h"
#include "editing/ui/map_list_window.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "views/midi/ui/marker_form.h"
#include "views/tracks/ui/arranger_window.h"
#include "songfiles/ui/comment_window.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/performance/tips_file.h"
#include "views/performance/ui/big_clock_window.h"
#include "views/performance/ui/fav_folders_dialog.h"
#include "views/performance/ui/language_dialog.h"
#include "views/performance/ui/tip_dialog.h"

namespace vx {
namespace perfwin_e2e {

// A format-0 file of the division (ticks a quarter) at 30 BPM, 4/4, with
// notes in bars 1 and 16.
std::string SlowSong(uint16_t division) {
  std::vector<uint8_t> ev = {0x00, 0xFF, 0x51, 0x03, 0x1E, 0x84, 0x80,  // 2,000,000 us a quarter
                             0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
                             0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0};
  // Bar 16 starts 15 x 4 quarters after the song start.
  uint32_t delta = 15u * 4u * division - 0x10;
  std::vector<uint8_t> vlq;
  vlq.push_back(static_cast<uint8_t>(delta & 0x7F));
  while (delta >>= 7) vlq.insert(vlq.begin(), static_cast<uint8_t>((delta & 0x7F) | 0x80));
  ev.insert(ev.end(), vlq.begin(), vlq.end());
  ev.insert(ev.end(), {0x90, 62, 100, 0x10, 0x80, 62, 0});
  std::string file = test::FormatZeroMidiFile(ev);
  file[12] = static_cast<char>(division >> 8);
  file[13] = static_cast<char>(division & 0xFF);
  return file;
}

class PerformanceWindowsEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    if (TBigClockWindow::Instance) delete TBigClockWindow::Instance;
    ProgramTest::TearDown();
    // The engine was handed the module at start-up: it lets go first.
    SetHResourceDLL(nullptr);
    FreeLanguageModule();
    LanguageCode = 0;
    std::error_code ec;
    std::filesystem::remove(SettingsFolderPath() + "Language.Ini", ec);
    std::filesystem::remove(ProgramFolderPath() + "VXWG.lng", ec);
    std::filesystem::remove(ProgramFolderPath() + "VXWJ.lng", ec);
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  QAction* Item(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }
  void OpenSong(const std::string& bytes, const std::string& name) {
    const std::string path = test::MakeTempDir("perfsong") + name;
    test::WriteFileBytes(path, bytes);
    AnswerFile(path);
    Trigger(form->MenuOpen);
  }
  void Exit() {
    Trigger(form->MenuExit);
    form.reset();
    ResetMainWindowState();
  }
  void Click(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    Pump();
  }
  static int32_t TickOf(uint16_t measure, uint8_t beat, int32_t ticks) {
    int32_t t = 0;
    MBTToTick(t, measure, beat, ticks);
    return t;
  }
  void Locate(int32_t tick) {
    Song.TimeVars->CurrentTick.store(tick);
    ChaseMeterToTick(tick);
    if (TBigClockWindow* c = TBigClockWindow::Instance) c->UpdateTime();
  }
};

TEST_F(PerformanceWindowsEndToEnd, BigClockFormatsAndTheBriefFormWhilePlaying) {
  ASSERT_TRUE(StartUp());
  OpenSong(SlowSong(480), "slow480.mid");
  ASSERT_EQ(Song.TempoVars->PPQ, 480);
  Trigger(Item("MenuShowBigClock"));
  TBigClockWindow* c = TBigClockWindow::Instance;
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(WaitFor([c] { return c->isVisible(); }, 5000));
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::BigClockOpen));
  c->resize(480, 140);
  Locate(0);
  EXPECT_EQ(c->ShownText(), "1:01:000");

  // Three clicks: time, samples, and back to bars.
  Click(c);
  EXPECT_EQ(MainOptions.GetByte(BigClockOpt::BigClockMode), 2);
  EXPECT_EQ(c->ShownText(), "00:00:00:000");
  Click(c);
  EXPECT_EQ(c->ShownText(), "000,000");
  ASSERT_EQ(SongSampleRate, 44100);
  Locate(TickOf(1, 1, 240));  // half a quarter at 30 BPM: one second
  EXPECT_EQ(c->ShownText(), "044,100");
  Click(c);
  EXPECT_EQ(MainOptions.GetByte(BigClockOpt::BigClockMode), 1);
  EXPECT_EQ(c->ShownText(), "1:01:240");

  // "Do not display ticks or MS during playback", through the Opt. button.
  answers.push_back([](QDialog* d) {
    auto* dlg = dynamic_cast<TBigClockDlg*>(d);
    if (!dlg) return d->reject();
    dlg->CheckBox1->setChecked(true);
    dlg->OK->click();
  });
  c->Button1->click();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(MainOptions.GetBool(BigClockOpt::BigClockNoTicks));
  Locate(TickOf(12, 3, 240));
  EXPECT_EQ(c->ShownText(), "12:03:240") << "stopped: ticks shown";
  Locate(TickOf(12, 3, 0));
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }, 5000));
  ASSERT_TRUE(WaitFor([c] { return c->ShownText() == "12:03"; }, 5000)) << c->ShownText();
  test::SaveScreenshot(c, "big_clock_playing");
  Trigger(form->MenuStop);
  WaitFor([] { return !Song.Switches->ClockRunning.load(); });
  Locate(TickOf(12, 3, 240));
  EXPECT_EQ(c->ShownText(), "12:03:240");

  // Cancel keeps the box too.
  answers.push_back([](QDialog* d) {
    auto* dlg = dynamic_cast<TBigClockDlg*>(d);
    if (!dlg) return d->reject();
    dlg->CheckBox1->setChecked(false);
    dlg->Cancel->click();
  });
  c->Button1->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_FALSE(MainOptions.GetBool(BigClockOpt::BigClockNoTicks));

  c->close();
  ASSERT_TRUE(WaitFor([] { return TBigClockWindow::Instance == nullptr; }, 5000));
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::BigClockOpen));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PerformanceWindowsEndToEnd, BigClockShowsFourTickDigitsAt1920) {
  ASSERT_TRUE(StartUp());
  OpenSong(SlowSong(1920), "slow1920.mid");
  ASSERT_EQ(Song.TempoVars->PPQ, 1920);
  Trigger(Item("MenuShowBigClock"));
  TBigClockWindow* c = TBigClockWindow::Instance;
  ASSERT_NE(c, nullptr);
  Locate(0);
  EXPECT_EQ(c->ShownText(), "1:01:0000");
  // A stopped position past the last tick is set back to it.
  Locate(20000000);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 16777215);
  EXPECT_LE(c->ShownText().size(), 12u);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Three tips: the first of a run is one of the first two, then they cycle;
// unticking "Show Tips at Startup" keeps the dialog away at the next start.
TEST_F(PerformanceWindowsEndToEnd, TipOfTheDayAtStartUpAndFromTheHelpMenu) {
  keepTipsSetting = true;
  TipsFileVars.TipIndexChosen = false;
  EnsureFolder(SettingsFolderPath());
  test::WriteFileBytes(SettingsFolderPath() + "VXW.TIP", "Tip one\nTip two\nTip three\n");
  std::vector<std::string> seen;
  AnswerBox(QMessageBox::Ok);  // the tips file was compiled
  answers.push_back([&seen](QDialog* d) {
    auto* t = dynamic_cast<TTipDialog*>(d);
    if (!t) return d->reject();
    seen.push_back(t->LabelID101->text().toStdString());
    for (int i = 0; i < 4; ++i) {
      t->NextTip->click();
      seen.push_back(t->LabelID101->text().toStdString());
    }
    test::SaveScreenshot(t, "tip_of_the_day");
    EXPECT_TRUE(t->ShowTipsatStartCheckBox->isChecked());
    t->ShowTipsatStartCheckBox->setChecked(false);
    t->OK->click();
  });
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(seen.size(), 5u) << "the tip of the day was not shown at start-up";
  EXPECT_TRUE(seen[0] == "Tip one" || seen[0] == "Tip two") << seen[0];
  const std::vector<std::string> order = {"Tip one", "Tip two", "Tip three"};
  const size_t first = seen[0] == "Tip one" ? 0 : 1;
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], order[(first + i) % 3]) << i;
  EXPECT_EQ(Ini.ShowTipsAtStartup, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  Exit();
  const size_t before = boxes.size();
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(boxes.size(), before) << "no tip at the next start";

  // Help > Tip of the Day still shows it.
  bool shown = false;
  answers.push_back([&shown](QDialog* d) {
    shown = dynamic_cast<TTipDialog*>(d) != nullptr;
    d->reject();
  });
  Trigger(Item("MenuTipoftheDay"));
  EXPECT_TRUE(shown);

  // Without the tips file the command says so and shows no dialog.
  std::filesystem::remove(SettingsFolderPath() + "VXW.TPB");
  shown = false;
  Trigger(Item("MenuTipoftheDay"));
  EXPECT_FALSE(shown);
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(1)), std::string::npos) << FlashMessageLog.front();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PerformanceWindowsEndToEnd, NoTipDialogWithoutTips) {
  keepTipsSetting = true;
  EnsureFolder(SettingsFolderPath());
  test::WriteFileBytes(SettingsFolderPath() + "VXW.TIP", "\n   \n");
  AnswerBox(QMessageBox::Ok);  // the tips file was compiled
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(boxes.size(), 1u) << "only the compile message, no empty tip and no second box";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A shipped tips file arrives at the first start without a message; a
// rebuild that cannot write leaves the old binary file in use.
TEST_F(PerformanceWindowsEndToEnd, ShippedTipsAndAFailedRebuild) {
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(boxes.empty());
  const std::string bin = SettingsFolderPath() + "VXW.TPB";
  ASSERT_GE(TipRecordCount(bin), 20) << "the program's own tips are in place";
  Exit();
  const std::string old = test::ReadFileBytes(bin);
  test::WriteFileBytes(SettingsFolderPath() + "VXW.TIP", "Only one new tip\n");
  std::filesystem::last_write_time(SettingsFolderPath() + "VXW.TIP",
                                   std::filesystem::last_write_time(bin) + std::chrono::seconds(5));
  std::filesystem::create_directory(SettingsFolderPath() + kTipsScratchFile);
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(boxes.size(), 1u) << "the error is shown once";
  EXPECT_NE(boxes[0].find(kTipsScratchFile), std::string::npos) << boxes[0];
  EXPECT_EQ(test::ReadFileBytes(bin), old);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PerformanceWindowsEndToEnd, LanguageChoiceTakesEffectAtTheNextStart) {
  EnsureFolder(ProgramFolderPath());
  test::WriteFileBytes(ProgramFolderPath() + "VXWG.lng", "5847\tGro\xC3\x9F" "es Klavier zeigen\n4140\tGro\xC3\x9F" "e Uhr\n");
  ASSERT_TRUE(StartUp());
  std::vector<std::string> rows;
  answers.push_back([&rows](QDialog* d) {
    auto* l = dynamic_cast<TLanguageDialog*>(d);
    if (!l) return d->reject();
    for (int i = 0; i < l->ComboBoxID101->count(); ++i) rows.push_back(l->ComboBoxID101->itemText(i).toStdString());
    test::SaveScreenshot(l, "language_dialog");
    l->ComboBoxID101->setCurrentIndex(1);
    l->OK->click();
  });
  AnswerBox(QMessageBox::Ok);
  Trigger(Item("MenuLanguage"));
  EXPECT_EQ(rows, (std::vector<std::string>{"English", "German"}));
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("New Language will take effect the next time you run the program."), std::string::npos)
      << boxes[1];
  EXPECT_EQ(test::ReadFileBytes(SettingsFolderPath() + "Language.Ini"), std::string("Language=German") + '\0' + "\n");
  EXPECT_EQ(Item("ShowBigPianoWindow1")->text(), "Show Big &Piano Window") << "the running program stays in English";

  Exit();
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(LanguageCode, 7);
  EXPECT_EQ(Item("ShowBigPianoWindow1")->text().toStdString(), "Gro\xC3\x9F" "es Klavier zeigen");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Japanese chosen: a start under a locale that is not Japanese says some
// displays may not work; under a Japanese one it says nothing.
TEST_F(PerformanceWindowsEndToEnd, JapaneseWithoutAJapaneseLocaleIsToldAtStartUp) {
  const char* kept = std::getenv("LC_ALL");
  const std::string keptLocale = kept ? kept : "";
  for (const auto& [locale, told] : std::vector<std::pair<std::string, bool>>{{"C.UTF-8", true}, {"ja_JP.UTF-8", false}}) {
    SCOPED_TRACE(locale);
    EnsureFolder(ProgramFolderPath());
    EnsureFolder(SettingsFolderPath());
    test::WriteFileBytes(ProgramFolderPath() + "VXWJ.lng", "5847\tShow Big Piano (ja)\n");
    test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", std::string("Language=Japanese") + '\0' + "\n");
    setenv("LC_ALL", locale.c_str(), 1);
    ResetFlashMessageLog();
    const bool started = StartUp();
    if (kept) setenv("LC_ALL", keptLocale.c_str(), 1);
    else unsetenv("LC_ALL");
    ASSERT_TRUE(started);
    ASSERT_EQ(LanguageCode, 10);
    size_t shown = 0;
    for (const std::string& line : FlashMessageLog) shown += line.find(PS(6166)) != std::string::npos;
    EXPECT_EQ(shown, told ? 1u : 0u);
    Exit();
    SetHResourceDLL(nullptr);
    FreeLanguageModule();
    LanguageCode = 0;
  }
}

// The Japanese interface gives the main window the Japanese face at size 9,
// the title edits and the transport labels that face, and the position
// displays, tool-bar buttons and panels their sizes; other windows take the
// Japanese face as well.
TEST_F(PerformanceWindowsEndToEnd, JapaneseInterfaceSetsTheMainWindowsFonts) {
  EnsureFolder(ProgramFolderPath());
  EnsureFolder(SettingsFolderPath());
  test::WriteFileBytes(ProgramFolderPath() + "VXWJ.lng", "5847\tShow Big Piano (ja)\n");
  test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", std::string("Language=Japanese") + '\0' + "\n");
  const bool started = StartUp();
  const QString face = JapaneseFontFamily();
  const auto font = [this](const char* name) {
    QWidget* w = form->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w ? w->font() : QFont();
  };
  if (started) {
    EXPECT_EQ(LanguageCode, 10);
    EXPECT_TRUE(JapaneseFontPresent);
    EXPECT_EQ(form->font().family(), face);
    EXPECT_EQ(form->font().pointSize(), 9);
    for (const char* name : {"LMDEdit1", "LMDEdit2", "Label7", "Label17"}) EXPECT_EQ(font(name).family(), face) << name;
    const struct {
      const char* Name;
      int Points;
      bool Bold;
    } sizes[] = {{"Panel1", 9, false},       {"SelectionPanel", 9, false}, {"TimePanel", 8, false},
                 {"DiskMegsLabel", 8, false}, {"TempoButton", 10, false},  {"MeterButton", 10, false},
                 {"NowPanel", 10, true},      {"ThruPanel", 10, true}};
    for (const auto& c : sizes) {
      EXPECT_EQ(font(c.Name).pointSize(), c.Points) << c.Name;
      EXPECT_EQ(font(c.Name).bold(), c.Bold) << c.Name;
    }
    // The tempo and meter map windows and their lists.
    for (TStandingWindow which : {TStandingWindow::TempoMap, TStandingWindow::MeterMap}) {
      auto* map = dynamic_cast<TMapListWindow*>(form->StandingWindow(which));
      ASSERT_NE(map, nullptr);
      EXPECT_EQ(map->font().family(), face) << map->objectName().toStdString();
      EXPECT_EQ(map->font().pointSize(), 9) << map->objectName().toStdString();
      EXPECT_EQ(map->LB1->font().family(), face) << map->objectName().toStdString();
      // Shown normal (it starts minimised) for its picture.
      if (QWidget* frame = map->parentWidget()) frame->showNormal();
      Pump();
      test::SaveScreenshot(map, QStringLiteral("japanese_%1").arg(map->objectName()));
    }
  }
  Exit();
  SetHResourceDLL(nullptr);
  FreeLanguageModule();
  LanguageCode = 0;
  ASSERT_TRUE(started);
}

// The track sheet's column widths and place are kept for the next start in
// the same script only: a start in Japanese after an English one shows the
// sheet with its own widths where it is, not where English left it.
TEST_F(PerformanceWindowsEndToEnd, TrackSheetWidthsAndPlaceStayWithTheirScript) {
  const auto sheet = [this]() -> TTrackWindow* {
    return dynamic_cast<TTrackWindow*>(form->StandingWindow(TStandingWindow::TrackSheet));
  };
  const auto sheetPlace = [&sheet] {
    QWidget* frame = sheet() && sheet()->parentWidget() ? sheet()->parentWidget() : nullptr;
    return frame ? frame->geometry() : QRect();
  };
  const QRect placed(57, 33, 400, 200);
  ASSERT_TRUE(StartUp());
  ASSERT_NE(sheet(), nullptr);
  const int own = sheet()->DrawGrid1->columnWidth(3);
  sheet()->DrawGrid1->setColumnWidth(3, own + 40);
  form->setGeometry(10, 20, 780, 570);
  Pump();
  Trigger(form->WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)]);
  ASSERT_NE(sheet()->parentWidget(), nullptr);
  sheet()->parentWidget()->setGeometry(placed);
  Exit();

  ASSERT_TRUE(StartUp());
  EXPECT_EQ(sheet()->DrawGrid1->columnWidth(3), own + 40) << "an English start keeps English widths";
  EXPECT_EQ(sheetPlace(), placed);
  Exit();

  EnsureFolder(ProgramFolderPath());
  EnsureFolder(SettingsFolderPath());
  test::WriteFileBytes(ProgramFolderPath() + "VXWJ.lng", "5847\tShow Big Piano (ja)\n");
  test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", std::string("Language=Japanese") + '\0' + "\n");
  const bool started = StartUp();
  if (started) {
    EXPECT_EQ(LanguageCode, 10);
    EXPECT_EQ(sheet()->DrawGrid1->columnWidth(3), own) << "English widths do not reach a Japanese start";
    EXPECT_NE(sheetPlace(), placed);
    Exit();
  }
  SetHResourceDLL(nullptr);
  FreeLanguageModule();
  LanguageCode = 0;
  ASSERT_TRUE(started);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Under the Japanese interface the track sheet's grid takes the Japanese face
// at 9 points with rows tall enough for it, the type, bank and loop columns
// are wider and so is the window. Widths stored under Japanese come back at
// the next Japanese start as they were, not widened again; an English start
// after it shows the English widths.
TEST_F(PerformanceWindowsEndToEnd, JapaneseInterfaceWidensTheTrackSheet) {
  const auto sheet = [this]() -> TTrackWindow* {
    return dynamic_cast<TTrackWindow*>(form->StandingWindow(TStandingWindow::TrackSheet));
  };
  const auto widths = [&sheet] {
    std::vector<int> w;
    for (int c = 0; c < sheet()->DrawGrid1->columnCount(); ++c) w.push_back(sheet()->DrawGrid1->columnWidth(c));
    return w;
  };
  const auto shownWidth = [this, &sheet] {
    Trigger(form->WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)]);
    return sheet()->parentWidget() ? sheet()->parentWidget()->width() : 0;
  };
  ASSERT_TRUE(StartUp());
  ASSERT_NE(sheet(), nullptr);
  const std::vector<int> english = widths();
  ASSERT_EQ(english, (std::vector<int>{32, 16, 16, 193, 23, 32, 32, 24, 67, 34, 32, 32, 59}));
  const QFont englishFont = sheet()->DrawGrid1->font();
  const int englishWidth = shownWidth();
  sheet()->DrawGrid1->setColumnWidth(9, english[9] + 30);
  Exit();

  EnsureFolder(ProgramFolderPath());
  EnsureFolder(SettingsFolderPath());
  test::WriteFileBytes(ProgramFolderPath() + "VXWJ.lng", "5847\tShow Big Piano (ja)\n");
  test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", std::string("Language=Japanese") + '\0' + "\n");
  bool started = StartUp();
  if (started) {
    EXPECT_EQ(LanguageCode, 10);
    std::vector<int> widened = english;
    widened[1] += 24;
    widened[9] += 7;
    widened[11] += 8;
    EXPECT_EQ(widths(), widened) << "the English start's column 9 stays with English";
    const QFont f = sheet()->DrawGrid1->font();
    EXPECT_EQ(f.family(), JapaneseFontFamily());
    EXPECT_NE(f.family(), englishFont.family());
    EXPECT_EQ(f.pointSize(), 9);
    EXPECT_FALSE(f.bold());
    EXPECT_FALSE(f.italic());
    EXPECT_GE(sheet()->DrawGrid1->rowHeight(0), QFontMetrics(f).height() + 2);
    EXPECT_EQ(shownWidth(), englishWidth + 39);
    // The Markers window and its grid take the Japanese font too.
    Trigger(form->MenuShowMarkers);
    auto* markers = qobject_cast<TMarkerForm*>(form->MarkerWindow);
    EXPECT_NE(markers, nullptr);
    if (markers) {
      EXPECT_EQ(markers->DG1->font().family(), JapaneseFontFamily());
      EXPECT_EQ(markers->DG1->font().pointSize(), 9);
      EXPECT_EQ(markers->font().family(), JapaneseFontFamily());
    }
    // So does the Tracks window's drop station.
    EXPECT_NE(TArrangerWindow::Instance, nullptr);
    if (TArrangerWindow::Instance)
      EXPECT_EQ(TArrangerWindow::Instance->DropStationPanel->font().family(), JapaneseFontFamily());
    // So do the comments window and its panel, with no comment font chosen.
    EXPECT_NE(CommentWindow(), nullptr);
    if (TCommentWindow* comments = CommentWindow()) {
      EXPECT_EQ(comments->font().family(), JapaneseFontFamily());
      EXPECT_EQ(comments->font().pointSize(), 9);
      EXPECT_EQ(comments->Panel1->font().family(), JapaneseFontFamily());
    }
    sheet()->DrawGrid1->setColumnWidth(11, widened[11] + 5);
    Exit();
    started = StartUp();
    if (started) {
      widened[11] += 5;
      EXPECT_EQ(widths(), widened) << "Japanese widths come back as stored";
      Exit();
    }
  }
  SetHResourceDLL(nullptr);
  FreeLanguageModule();
  LanguageCode = 0;
  ASSERT_TRUE(started);
  std::error_code ec;
  std::filesystem::remove(SettingsFolderPath() + "Language.Ini", ec);
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(LanguageCode, 0);
  EXPECT_EQ(widths(), english) << "Japanese widths do not reach an English start";
  EXPECT_EQ(sheet()->DrawGrid1->font().family(), englishFont.family());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PerformanceWindowsEndToEnd, FavouriteFoldersListTheSaveFoldersAndOpenThere) {
  ASSERT_TRUE(StartUp());
  std::vector<std::string> folders;
  for (int i = 0; i < 3; ++i) folders.push_back(test::MakeTempDir("fav"));
  // The second folder twice: it moves to the top without a duplicate.
  int saved = 0;
  for (int i : {0, 1, 2, 1}) {
    AnswerFile(folders[static_cast<size_t>(i)] + "song" + std::to_string(++saved) + ".SEQ");
    Trigger(form->MenuSaveAs);
  }
  std::vector<std::string> listed;
  std::string openedIn;
  // The song is about to be replaced: playback stops before the folders show.
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  bool playingAtDialog = true;
  answers.push_back([&listed, &playingAtDialog](QDialog* d) {
    playingAtDialog = Song.Switches->ClockRunning.load();
    auto* f = dynamic_cast<TFavFoldersDlg*>(d);
    if (!f) return d->reject();
    for (int i = 0; i < f->ListBox1->count(); ++i) listed.push_back(f->ListBox1->item(i)->text().toStdString());
    test::SaveScreenshot(f, "favourite_folders");
    f->ListBox1->setCurrentRow(2);  // the second newest save folder
    f->Button1->click();
  });
  answers.push_back([&openedIn](QDialog* d) {
    if (auto* fd = qobject_cast<QFileDialog*>(d)) openedIn = fd->directory().absolutePath().toStdString() + "/";
    d->reject();
  });
  Trigger(Item("OpenfromFavoriteFolder1"));
  EXPECT_FALSE(playingAtDialog);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], ProgramFolderPath()) << "the program folder is added when missing";
  EXPECT_EQ(std::vector<std::string>(listed.begin() + 1, listed.end()),
            (std::vector<std::string>{folders[1], folders[2], folders[0]}));
  EXPECT_EQ(openedIn, folders[2]);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace perfwin_e2e
}  // namespace vx
