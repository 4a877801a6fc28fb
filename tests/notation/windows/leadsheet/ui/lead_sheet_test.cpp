// The lead sheet window on songs built by the test: pages of the track with
// the memo after the last line and on pages of its own, Page Down and Up
// within the song, the memo dialog (OK keeps the text and marks the song
// changed, Cancel keeps the old memo), the notation size as a percent, the
// presets and the margins' ranges; the selected tracks stacked as systems
// (at most seven, listed in the caption); the look-ahead near a page's end.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

#include "core/ui/controls_by_tag.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/text_pool.h"
#include "core/ui/modal_run.h"
#include "song/event_list.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/staff_object.h"
#include "notation/windows/ui/notation_print.h"
#include "song/song_chords.h"
#include "song/bar_changes.h"
#include "song/meter_map.h"
#include "notation/windows/leadsheet/ui/lead_sheet_dialogs.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/main_options.h"
#include "tests/support/screenshot.h"
#include "song/lead_sheet_options.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/notation/engine/engrave_fixture.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

class LeadSheetTest : public test::NotationSong {
 protected:
  void SetUp() override {
    NotationSong::SetUp();
    ASSERT_TRUE(InitTextPool());
    ClearTextPool();
    StaffWin.ShowNotationMode = 1;
    NotationSet.EngraverSpacing = 0;
    Song.TimeVars->CurrentTick = 0;
    ResetSongTexts();
    ResetLeadSheetOptions();
    ResetPrintSettings();
    LeadSheetOptions.PrintBytes[5] = 2;  // two bars a line
    SetLeadSheetMemo("");
    NotationSet.LeadSheetFontSize = 33;
    MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, 4);
    MainOptions.SetReal48(MainOpt::PrintLayout1, 0.25);
    MainOptions.SetReal48(MainOpt::PrintLayout2, 0.25);
    MainOptions.SetSmallInt(MainOpt::Value29, 8);
    // Every track shows both clefs, as the program's defaults have it.
    for (int t = 1; t <= kSongTrackCount; ++t) {
      MainOptions.SetBool(MainOpt::TrackSwitches1 + t - 1, true);
      MainOptions.SetBool(MainOpt::TrackSwitches2 + t - 1, true);
    }
    SetModalTimeout(5000);
    test::AnswerModalsInTurn(boxes, answers);
  }
  void TearDown() override {
    window.reset();
    SetModalHook({});
  }
  void Bars(int bars) {
    for (int b = 0; b < bars; ++b)
      for (int q = 0; q < 4; ++q) Note((b * 4 + q) * 120, 60 + (b + q) % 12, 110);
  }
  TLeadSheetWindow* Open() {
    window = std::make_unique<TLeadSheetWindow>(1, nullptr);
    window->resize(800, 900);
    window->show();
    QApplication::processEvents();
    window->RedrawScreen();
    return window.get();
  }
  std::unique_ptr<TLeadSheetWindow> window;
  std::deque<std::function<void(QDialog*)>> answers;
  std::vector<std::string> boxes;
};

TEST_F(LeadSheetTest, PagesHoldTheSongThenTheMemo) {
  Bars(16);
  Open();
  // 4 staves a page: two systems of two bars.
  EXPECT_EQ(window->ActualNotationPages, 4);
  EXPECT_EQ(window->PagesPerSong, 4);
  EXPECT_EQ(window->FirstMeasureOfPage, (std::vector<int32_t>{1, 5, 9, 13}));
  EXPECT_FALSE(window->MemoFrameShown());
  // A memo of many lines takes pages of its own after the notation.
  std::string memo;
  for (int i = 1; i <= 120; ++i) memo += "Verse line " + std::to_string(i) + "\n";
  SetLeadSheetMemo(memo);
  window->RedrawScreen();
  EXPECT_EQ(window->ActualNotationPages, 4);
  EXPECT_GT(window->PagesPerSong, 5);
  EXPECT_TRUE(window->MemoFrameShown());
  // The last page shows memo text only: dark pixels near its top.
  window->HorizontalScroll(window->PagesPerSong - 1);
  window->RenderPage();
  const QImage& img = window->PageImage();
  bool dark = false;
  for (int y = 20; y < 60 && !dark; ++y)
    for (int x = 20; x < 200 && !dark; ++x) dark = qGray(img.pixel(x, y)) < 128;
  EXPECT_TRUE(dark);
  const QString dir = QStringLiteral(VX_BUILD_DIR) + "/screenshots";
  QDir().mkpath(dir);
  img.save(dir + "/lead_sheet_memo_page.png");
}

// A bar's section letter shows on the lead sheet's page above its bar.
TEST_F(LeadSheetTest, BarSectionLettersShowOnThePage) {
  Bars(8);
  ClearBarChanges();
  Open();
  const QImage plain = window->RenderPageImage(0);
  SetBarSectionLetter(3, 1);
  window->RedrawScreen();
  const QImage lettered = window->RenderPageImage(0);
  ClearBarChanges();
  const QString dir = QStringLiteral(VX_BUILD_DIR) + "/screenshots";
  QDir().mkpath(dir);
  lettered.save(dir + "/lead_sheet_bar_letter.png");
  ASSERT_EQ(plain.size(), lettered.size());
  // The letter's ink lies over the page's second system, right of its start.
  QRect changed;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (plain.pixel(x, y) != lettered.pixel(x, y)) changed |= QRect(x, y, 1, 1);
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_LT(changed.width(), plain.width() / 8);
  EXPECT_GT(changed.top(), plain.height() / 8);
}

TEST_F(LeadSheetTest, PageKeysStayWithinTheSong) {
  Bars(12);
  Open();
  ASSERT_EQ(window->PagesPerSong, 3);
  EXPECT_EQ(window->HPos, 0);
  window->FormKeyDown(Qt::Key_PageUp);
  EXPECT_EQ(window->HPos, 0);
  window->FormKeyDown(Qt::Key_PageDown);
  window->FormKeyDown(Qt::Key_Down);
  EXPECT_EQ(window->HPos, 2);
  // Turning the page moved the song position to the page's first bar.
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 8 * 480);
  window->FormKeyDown(Qt::Key_PageDown);
  EXPECT_EQ(window->HPos, 2);
  window->FormKeyDown(Qt::Key_Up);
  EXPECT_EQ(window->HPos, 1);
  // The play position decides the page it follows to.
  Song.TimeVars->CurrentTick = 0;
  window->UpdateLocation();
  EXPECT_EQ(window->HPos, 0);
}

TEST_F(LeadSheetTest, MemoDialogTakesWhatWasTypedHoweverItCloses) {
  Bars(2);
  Open();
  SetLeadSheetMemo("old");
  struct Case {
    const char* typed;
    bool ok;
    const char* memo;
    bool modified;
  } cases[] = {{"typed then closed", false, "typed then closed", true},
               {"typed then closed", true, "typed then closed", false},
               {"new verse", true, "new verse", true},
               {"", true, "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Song.SongModified = false;
    answers.push_back([&c](QDialog* d) {
      auto* dlg = static_cast<TLeadSheetMemoDlg*>(d);
      dlg->Memo1->setPlainText(c.typed);
      if (c.ok) dlg->OK->click();
      else dlg->close();
    });
    window->OptButtonClick(window->MemoButton);
    EXPECT_EQ(GetLeadSheetMemoForSave(), c.memo);
    EXPECT_EQ(Song.SongModified, c.modified);
    EXPECT_EQ(window->MemoFrameShown(), std::string(c.memo) != "");
  }
}

TEST_F(LeadSheetTest, FontSizeIsAPercentOf33) {
  EXPECT_EQ(LeadSheetFontSizeOfPercent(100), 33);
  EXPECT_EQ(LeadSheetFontSizeOfPercent(50), 16);  // 16.5 rounds to even
  EXPECT_EQ(LeadSheetFontSizeOfPercent(300), 99);
  struct Case {
    uint8_t size;
    const char* shown;
  } cases[] = {{15, "50"}, {100, "300"}, {33, "100"}, {17, "51.52"}};
  for (const Case& c : cases) {
    NotationSet.LeadSheetFontSize = c.size;
    TLeadSheetOptionsForm dialog(nullptr);
    EXPECT_EQ(dialog.FontSizeEdit->text().toStdString(), c.shown) << int(c.size);
  }
}

TEST_F(LeadSheetTest, OptionsAndMarginsShowTheirHints) {
  TLeadSheetOptionsForm options(nullptr);
  TLSMARGINS margins(nullptr);
  const struct {
    QWidget* form;
    int tag;              // 0: by name
    const char* name;
    int hint;
  } cases[] = {{&options, 101, nullptr, 4567}, {&options, 102, nullptr, 4567}, {&options, 103, nullptr, 4569},
               {&options, 104, nullptr, 4570}, {&options, 108, nullptr, 4571}, {&options, 109, nullptr, 4572},
               {&options, 119, nullptr, 4575}, {&options, 117, nullptr, 4576}, {&options, 118, nullptr, 4577},
               {&options, 0, "SelectedCheckBox", 4566},             {&options, 0, "ChordsAboveEachTrackCheckbox", 4574},
               {&options, 0, "ShowTitleCheckBox", 4579},            {&margins, 101, nullptr, 4563},
               {&margins, 102, nullptr, 4563}, {&margins, 103, nullptr, 4563}, {&margins, 104, nullptr, 4563},
               {&margins, 105, nullptr, 4564}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : std::to_string(c.tag));
    QWidget* w = c.tag ? FindComponentByTag(c.form, c.tag) : c.form->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(c.hint)));
    EXPECT_EQ(w->toolTip().toStdString(), PSHint(c.hint));
  }
}

TEST_F(LeadSheetTest, PresetsOpenOnTheMatchingEntryAndStayAfterCancel) {
  MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, 4);
  NotationSet.LeadSheetFontSize = 33;
  {
    TLeadSheetOptionsForm dialog(nullptr);
    EXPECT_EQ(dialog.SizeCombo->currentIndex(), 5);  // "Medium - 4 staves"
  }
  MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, 5);
  {
    TLeadSheetOptionsForm dialog(nullptr);
    EXPECT_EQ(dialog.SizeCombo->currentIndex(), 0);
    dialog.SizeComboChange(7);  // "Large - 2 staves"
    dialog.reject();
  }
  EXPECT_EQ(NotationSet.LeadSheetFontSize, 41);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 2);
}

TEST_F(LeadSheetTest, MarginsRefuseValuesOutOfRange) {
  struct Case {
    const char* left;
    const char* distance;
    bool closes;
  } cases[] = {{"2.5", "8", false}, {"1.5", "151", false}, {"1.5", "150", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " " << c.distance);
    answers.push_back([](QDialog* d) { d->accept(); });
    TLSMARGINS margins(nullptr);
    margins.EditID101->setText(c.left);
    margins.EditID105->setText(c.distance);
    margins.show();
    margins.accept();
    QApplication::processEvents();
    EXPECT_EQ(margins.isVisible(), !c.closes);
    answers.clear();
  }
  EXPECT_DOUBLE_EQ(MainOptions.GetReal48(MainOpt::PrintLayout1), 1.5);
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::Value29), 150);
  TLSMARGINS again(nullptr);
  EXPECT_EQ(again.EditID101->text().toStdString(), "1.50");
  again.show();
  test::SaveScreenshot(&again, "lead_sheet_margins");
}

TEST_F(LeadSheetTest, SelectedTracksStackAsSystemsOfUpToSevenTracks) {
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  for (int t : {2, 3, 7}) {
    Song.TrackVars->TrackType[t] = 1;
    for (int q = 0; q < 32; ++q) InsertEvent(t, 0x90, static_cast<uint8_t>(55 + t + q % 5), 100, q * 120, 110, false);
    MainOptions.SetBool(MainOpt::TrackSwitches1 + t - 1, true);
    MainOptions.SetBool(MainOpt::TrackSwitches2 + t - 1, true);
    Song.TrackVars->Selected[t] = true;
  }
  Song.TrackVars->CurrentTrack = 2;
  window = std::make_unique<TLeadSheetWindow>(1, nullptr);
  window->resize(800, 900);
  window->show();
  QApplication::processEvents();
  window->RedrawScreen();
  EXPECT_EQ(window->windowTitle().toStdString(), PS(1725) + " (2,3,7)");
  EXPECT_EQ(window->TrackNumber, 2);
  EXPECT_EQ(window->FnNumTracksSelected(), 3);
  // Three grand staves make a system of 6; four staves a page still hold one system of two bars.
  EXPECT_EQ(window->PagesPerSong, 4);
  EXPECT_EQ(window->FirstMeasureOfPage, (std::vector<int32_t>{1, 3, 5, 7}));
  window->RenderPage();
  const QString dir = QStringLiteral(VX_BUILD_DIR) + "/screenshots";
  QDir().mkpath(dir);
  window->PageImage().save(dir + "/lead_sheet_three_tracks.png");

  // The notation window's button makes a lead sheet of its own track only.
  TLeadSheetWindow single(5, nullptr, true);
  EXPECT_EQ(single.windowTitle().toStdString(), PS(1725) + " 5");
  EXPECT_EQ(single.FnNumTracksSelected(), 1);

  // Nine selected tracks: the first seven in track order.
  for (int t = 1; t <= 9; ++t) Song.TrackVars->Selected[t] = true;
  TLeadSheetWindow many(1, nullptr);
  EXPECT_EQ(many.windowTitle().toStdString(), PS(1725) + " (1,2,3,4,5,6,7)");
  EXPECT_EQ(many.NumTracksSelected, 7);
  for (int t = 1; t <= 9; ++t) Song.TrackVars->Selected[t] = false;
}

TEST_F(LeadSheetTest, LookAheadShowsTheNextPageInTheLeftHalf) {
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  Song.TrackVars->CurrentTrack = 1;
  Bars(12);
  NotationSet.ScrollAheadEnabled = 1;
  Open();
  ASSERT_EQ(window->PagesPerSong, 3);  // four bars a page
  Song.Switches->NotifyDelayMs = 0;
  Song.Switches->ClockRunning = true;
  struct Case {
    int barsPerLine;
    int32_t before, from, turn;  // ticks: no look-ahead yet, look-ahead, the next page
  } cases[] = {{2, 1440 + 119, 1440 + 120, 1920}, {1, 480 + 299, 480 + 300, 960}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barsPerLine);
    LeadSheetOptions.PrintBytes[5] = static_cast<uint8_t>(c.barsPerLine);
    Song.Switches->ClockRunning = false;
    Song.TimeVars->CurrentTick = 0;
    window->RedrawScreen();
    window->UpdateLocation();
    window->RenderPage();
    const QImage shown = window->PageImage();
    const QImage next = window->RenderPageImage(1);
    Song.Switches->ClockRunning = true;
    Song.TimeVars->CurrentTick = c.before;
    window->UpdateLocation();
    EXPECT_FALSE(window->ScrollAheadOccurred);
    // Only while the engine is active: a suspended engine shows no look-ahead.
    Song.TimeVars->CurrentTick = c.from;
    Song.Switches->EngineActive = false;
    window->UpdateLocation();
    EXPECT_FALSE(window->ScrollAheadOccurred);
    Song.Switches->EngineActive = true;
    window->UpdateLocation();
    ASSERT_TRUE(window->ScrollAheadOccurred);
    EXPECT_EQ(window->HPos, 0);
    // Left of the dotted line the next page, right of it the page still playing.
    const QRect left = window->ScrollAheadRect.adjusted(0, 0, -1, 0);
    const QImage now = window->PageImage();
    EXPECT_EQ(now.copy(left), next.copy(left));
    const QRect right(window->ScrollAheadRect.right() + 1, 0, now.width() - window->ScrollAheadRect.right() - 1, now.height());
    EXPECT_EQ(now.copy(right), shown.copy(right));
    int grey = 0;
    for (int y = 0; y < now.height(); ++y) grey += now.pixel(window->ScrollAheadRect.right(), y) == qRgb(192, 192, 192);
    EXPECT_GT(grey, now.height() / 4);  // the dotted divider
    Song.TimeVars->CurrentTick = c.turn;
    window->UpdateLocation();
    EXPECT_EQ(window->HPos, 1);
    window->RenderPage();
    EXPECT_FALSE(window->ScrollAheadOccurred);
    EXPECT_EQ(window->PageImage(), next);
  }
  Song.Switches->ClockRunning = false;
  NotationSet.ScrollAheadEnabled = 0;
}

TEST_F(LeadSheetTest, AMemoOfThreePagesAfterTwoPagesOfMusicMakesFivePages) {
  Bars(8);
  Open();
  ASSERT_EQ(window->PagesPerSong, 2);
  // The memo grows until it needs three pages of its own; pages are added one at a time.
  std::string memo;
  int lines = 0, last = 2;
  while (window->PagesPerSong < 5 && lines < 3000) {
    for (int i = 0; i < 4; ++i) memo += "Memo line " + std::to_string(++lines) + "\n";
    SetLeadSheetMemo(memo);
    window->RedrawScreen();
    EXPECT_LE(window->PagesPerSong, last + 1);
    last = window->PagesPerSong;
  }
  EXPECT_EQ(window->PagesPerSong, 5);
  EXPECT_EQ(window->ActualNotationPages, 2);
  // Pages 3 to 5 carry memo text from their top.
  for (int page = 3; page <= 5; ++page) {
    window->HorizontalScroll(page - 1);
    window->RenderPage();
    const QImage& img = window->PageImage();
    bool dark = false;
    for (int y = 20; y < 60 && !dark; ++y)
      for (int x = 20; x < 200 && !dark; ++x) dark = qGray(img.pixel(x, y)) < 128;
    EXPECT_TRUE(dark) << "page " << page;
  }
}

bool HasRed(const QImage& img, const QRect& area) {
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (qRed(c) > 160 && qGreen(c) < 100 && qBlue(c) < 100) return true;
    }
  return false;
}

int DarkPixels(const QImage& img, const QRect& area) {
  const QRect r = area.intersected(img.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 128;
  return n;
}

TEST_F(LeadSheetTest, OptionsEditEachTracksClefsAndTablature) {
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  Song.TrackVars->CurrentTrack = 1;
  Bars(4);
  Open();
  // Track 1 with the treble clef only gets Guitar tablature, then the user switches to track 2:
  // both clefs of track 1 are switched on and the message names the track.
  MainOptions.SetBool(MainOpt::TrackSwitches2, false);
  {
    TLeadSheetOptionsForm dialog(window.get());
    EXPECT_EQ(dialog.TheTrackNum, 1);
    EXPECT_TRUE(dialog.SelectedCheckBox->isChecked());
    EXPECT_TRUE(dialog.IncludeTrebleClefStat->isChecked());
    EXPECT_FALSE(dialog.IncludeBassClefStat->isChecked());
    EXPECT_TRUE(dialog.TrackNumCombo->itemText(0).startsWith("* "));
    EXPECT_TRUE(dialog.TrackNumCombo->itemText(1).startsWith("  "));
    dialog.TabComboBox->setCurrentIndex(1);
    boxes.clear();
    dialog.TrackNumComboChange(1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(PS(2424) + " 1 " + PS(2425)), std::string::npos) << boxes[0];
    EXPECT_TRUE(TrackIncludeTreble(1) && TrackIncludeBass(1));
    EXPECT_EQ(TrackTablatureType(1), 1);
    EXPECT_EQ(dialog.TheTrackNum, 2);
    EXPECT_FALSE(dialog.SelectedCheckBox->isChecked());
    // A track left with neither clef gets its treble clef back.
    dialog.IncludeTrebleClefStat->setChecked(false);
    dialog.IncludeBassClefStat->setChecked(false);
    boxes.clear();
    dialog.TrackNumComboChange(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(PS(472) + " " + PS(2426) + " 2"), std::string::npos) << boxes[0];
    EXPECT_TRUE(TrackIncludeTreble(2));
    EXPECT_FALSE(TrackIncludeBass(2));
    dialog.reject();
  }
  // OK with tablature and one clef keeps the dialog open; the tablature is already stored.
  MainOptions.SetByte(MainOpt::TrackTabType + 1, 0);
  MainOptions.SetBool(MainOpt::TrackSwitches2, false);
  {
    TLeadSheetOptionsForm dialog(window.get());
    dialog.TabComboBox->setCurrentIndex(1);
    dialog.show();
    boxes.clear();
    dialog.OK->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(TrackTablatureType(1), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(PS(1433)), std::string::npos);
    EXPECT_NE(boxes[0].find(PS(1435)), std::string::npos);
    dialog.TabComboBox->setCurrentIndex(0);
    // The shared notation settings are stored with OK.
    dialog.ChordsAboveEachTrackCheckbox->setChecked(true);
    dialog.ClefSignStat->setChecked(true);
    dialog.ComboBoxID150->setCurrentIndex(7);
    dialog.EditID118->setText("G4");
    dialog.OK->click();
    EXPECT_FALSE(dialog.isVisible());
  }
  EXPECT_EQ(MainOptions.GetByte(MainOpt::ChordsAboveEachTrack), 1);
  EXPECT_EQ(PrintSet.ClefEveryLine, 1);
  EXPECT_EQ(PrintSet.NotationResolution, 8);
  EXPECT_EQ(ClefSplit, 55);
  // The resolution list names the beat divisions only in a quarter-note meter.
  for (uint8_t den : {4, 8}) {
    Song.MeterVars->Denominator = den;
    TLeadSheetOptionsForm dialog(window.get());
    ASSERT_EQ(dialog.ComboBoxID150->count(), 16);
    EXPECT_EQ(dialog.ComboBoxID150->itemText(0).toStdString(), den == 4 ? PS(464) : "1");
    EXPECT_EQ(dialog.ComboBoxID150->itemText(3).toStdString(), den == 4 ? PS(467) : "4");
    EXPECT_EQ(dialog.ComboBoxID150->itemText(15).toStdString(), "16");
  }
  Song.MeterVars->Denominator = 4;
}

TEST_F(LeadSheetTest, OptionsChooseTheTracksTheWindowShows) {
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  Song.TrackVars->CurrentTrack = 1;
  Bars(4);
  for (int t : {2, 3, 7}) {
    Song.TrackVars->TrackType[t] = 1;
    for (int q = 0; q < 16; ++q) InsertEvent(t, 0x90, static_cast<uint8_t>(55 + t), 100, q * 120, 110, false);
  }
  Open();
  ASSERT_EQ(window->FnNumTracksSelected(), 1);
  auto toggle = [](TLeadSheetOptionsForm& d, int track) {
    d.TrackNumComboChange(track - 1);
    d.SelectedCheckBox->click();
  };
  {
    // Track 1 off, 2, 3 and 7 on: a three-track lead sheet.
    TLeadSheetOptionsForm dialog(window.get());
    for (int t : {1, 2, 3, 7}) toggle(dialog, t);
    EXPECT_EQ(dialog.CountSelectedTracks(), 3);
    EXPECT_TRUE(dialog.TrackNumCombo->itemText(2).startsWith("* "));
    dialog.show();
    dialog.OK->click();
    EXPECT_FALSE(dialog.isVisible());
  }
  EXPECT_EQ(window->windowTitle().toStdString(), PS(1725) + " (2,3,7)");
  EXPECT_EQ(window->TrackNumber, 2);
  EXPECT_EQ(window->FnNumTracksSelected(), 3);
  window->RedrawScreen();
  EXPECT_EQ(window->SystemTracks(), (std::vector<int32_t>{2, 3, 7}));
  {
    // Every track deselected: the track shown in the dialog alone.
    TLeadSheetOptionsForm dialog(window.get());
    EXPECT_EQ(dialog.TheTrackNum, 2);
    for (int t : {2, 3, 7}) toggle(dialog, t);
    dialog.show();
    dialog.OK->click();
  }
  EXPECT_EQ(window->windowTitle().toStdString(), PS(1725) + " 7");
  EXPECT_EQ(window->TrackNumber, 7);
  EXPECT_EQ(window->FnNumTracksSelected(), 1);
  {
    // An eighth selected track brings the reminder that seven are shown.
    TLeadSheetOptionsForm dialog(window.get());
    for (int t = 1; t <= 7; ++t)
      if (t != 7) toggle(dialog, t);
    boxes.clear();
    toggle(dialog, 8);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(PS(2427) + " 7  " + PS(2428)), std::string::npos) << boxes[0];
    dialog.reject();
  }
}

TEST_F(LeadSheetTest, ChordsStandAboveTheFirstTrackOfASystemUnlessSetForEach) {
  for (int t : {1, 2}) {
    Song.TrackVars->TrackType[t] = 1;
    for (int q = 0; q < 8; ++q) InsertEvent(t, 0x90, static_cast<uint8_t>(t == 1 ? 72 : 48), 100, q * 120, 110, false);
  }
  SongChords[0] = static_cast<uint16_t>((3 << 8) | 1);
  SongChords[4] = static_cast<uint16_t>((8 << 8) | 1);
  auto render = [](bool each, std::vector<TPrintedLine>& lines) {
    MainOptions.SetByte(MainOpt::ChordsAboveEachTrack, each ? 1 : 0);
    QImage img(800, 900, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    TNotationPagePrinter printer(1, true, LeadSheetPageSettings());
    printer.SetTracks({1, 2});
    printer.PrintSetup(&p, img.width(), img.height(), 96);
    printer.PrintPage(&p, 1);
    lines = printer.Lines;
    return img;
  };
  std::vector<TPrintedLine> lines;
  const QImage first = render(false, lines);
  const QImage each = render(true, lines);
  ASSERT_GE(lines.size(), 2u);
  ASSERT_EQ(lines[0].FirstMeasure, lines[1].FirstMeasure);  // one system: track 1 over track 2
  // Above the first track both show the chords; above the second only "each track" does.
  const int h = (lines[1].TopStaffTop - lines[0].BottomStaffTop) / 2;
  const QRect aboveFirst(lines[0].Left, lines[0].TopStaffTop - h, 800 - lines[0].Left, h);
  const QRect aboveSecond(lines[1].Left, lines[1].TopStaffTop - h, 800 - lines[1].Left, h);
  EXPECT_EQ(first.copy(aboveFirst), each.copy(aboveFirst));
  EXPECT_GT(DarkPixels(each, aboveSecond), DarkPixels(first, aboveSecond) + 20);
}

TEST_F(LeadSheetTest, MultiTrackPagesKeepTheMinimumStaffDistance) {
  for (int t : {1, 2}) {
    Song.TrackVars->TrackType[t] = 1;
    for (int q = 0; q < 160; ++q) InsertEvent(t, 0x90, static_cast<uint8_t>(60 + q % 7), 100, q * 120, 110, false);
  }
  MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, 20);
  NotationSet.LeadSheetFontSize = 66;
  struct Case {
    int16_t distance;
  } cases[] = {{8}, {60}, {150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    MainOptions.SetSmallInt(MainOpt::Value29, c.distance);
    TNotationPagePrinter printer(1, true, LeadSheetPageSettings());
    printer.SetTracks({1, 2});
    printer.PrintSetup(nullptr, 800, 900, 96);
    printer.PrintPage(nullptr, 2);
    ASSERT_GE(printer.Lines.size(), 2u);
    // Twenty staves would be five systems of two grand staves: only those that fit stay, at least one.
    EXPECT_LT(printer.Lines.size(), 10u);
    const int32_t height = printer.Lines[0].BottomStaffTop - printer.Lines[0].TopStaffTop + printer.StaffHeight;
    for (size_t i = 1; i < printer.Lines.size(); ++i) {
      EXPECT_GE(printer.Lines[i].TopStaffTop - (printer.Lines[i - 1].BottomStaffTop + printer.StaffHeight), c.distance);
    }
    EXPECT_LE(printer.Lines.back().TopStaffTop + height, 900);
  }
}

TEST_F(LeadSheetTest, SoundingNotesAreLitOnThePage) {
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  Song.TrackVars->CurrentTrack = 1;
  Bars(4);
  Song.TrackVars->TrackType[2] = 1;
  EvPntr other = InsertEvent(2, 0x90, 60, 100, 0, 110, false);
  Open();
  window->RenderPage();
  const QImage plain = window->PageImage();
  ASSERT_FALSE(window->PageNotes.empty());
  EXPECT_FALSE(HasRed(plain, plain.rect()));
  const TPageNote note = window->PageNotes[2];
  EvPntr e = note.Note.SeqPtr;
  window->HighlightNote(1, e);
  EXPECT_TRUE(HasRed(window->PageImage(), window->PageImage().rect()));
  EXPECT_EQ(window->SustainedNoteArray[1][e->ByteB], e);
  // A new paint of the page lights it again; the note off makes the page plain.
  window->RenderPage();
  EXPECT_TRUE(HasRed(window->PageImage(), window->PageImage().rect()));
  window->HighlightNote(1 + 256, e);
  EXPECT_EQ(window->PageImage(), plain);
  EXPECT_EQ(window->SustainedNoteArray[1][e->ByteB], nullptr);
  // Two notes lit, one ended: the other stays lit.
  EvPntr next = window->PageNotes[3].Note.SeqPtr;
  window->HighlightNote(1, e);
  window->HighlightNote(1, next);
  window->HighlightNote(1 + 256, e);
  EXPECT_TRUE(HasRed(window->PageImage(), window->PageImage().rect()));
  window->UnHighlightNotes();
  EXPECT_EQ(window->PageImage(), plain);
  // A track the window does not show is left alone.
  window->HighlightNote(2, other);
  EXPECT_EQ(window->PageImage(), plain);
  EXPECT_EQ(window->SustainedNoteArray[2][60], nullptr);
  // Left of a look-ahead's divider the next page shows: its notes are not lit.
  window->ScrollAheadOccurred = true;
  window->ScrollAheadRect = QRect(0, 0, window->PageImage().width(), window->PageImage().height());
  window->HighlightNote(1, e);
  EXPECT_EQ(window->PageImage(), plain);
  window->ScrollAheadOccurred = false;
}

TEST_F(LeadSheetTest, ARowOfOneClefHasBarLinesAcrossItsOwnStaffOnly) {
  // F3 quarter notes: heads and stems stay within the bass staff.
  for (int q = 0; q < 16; ++q) Note(q * 120, 53, 110);
  struct Case {
    bool treble;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.treble ? "treble only" : "bass only");
    MainOptions.SetBool(MainOpt::TrackSwitches1, c.treble);
    MainOptions.SetBool(MainOpt::TrackSwitches2, !c.treble);
    QImage img(800, 900, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    TNotationPagePrinter printer(1, true, LeadSheetPageSettings());
    printer.PrintSetup(&p, img.width(), img.height(), 96);
    printer.PrintPage(&p, 1);
    p.end();
    ASSERT_FALSE(printer.Lines.empty());
    const TPrintedLine& line = printer.Lines[0];
    const int32_t width = line.Right - line.Left;
    // Nothing just above the top line of the staff, nor just below its bottom line.
    EXPECT_EQ(DarkPixels(img, QRect(line.Left + 150, line.TopStaffTop - 8, width - 150, 6)), 0);
    if (!c.treble) {
      EXPECT_EQ(DarkPixels(img, QRect(line.Left + 150, line.TopStaffTop + printer.StaffHeight + 3, width - 150, 6)), 0);
    }
    // The bar lines are there across the staff.
    EXPECT_GT(DarkPixels(img, QRect(line.Left, line.TopStaffTop + 2, width + 4, printer.StaffHeight - 4)), 0);
  }
}

}  // namespace
}  // namespace vx
