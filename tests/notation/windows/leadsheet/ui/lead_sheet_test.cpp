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
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

#include "core/message_catalogue.h"
#include "core/shared_globals.h"
#include "core/song_texts.h"
#include "core/text_pool.h"
#include "core/ui/modal_run.h"
#include "core/event_list.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/print_settings.h"
#include "notation/windows/leadsheet/ui/lead_sheet_dialogs.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/main_options.h"
#include "song/lead_sheet_options.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/notation/engine/engrave_fixture.h"

namespace vx {
namespace {

class LeadSheetTest : public test::NotationSong {
 protected:
  void SetUp() override {
    NotationSong::SetUp();
    ASSERT_TRUE(InitTextPool());
    ClearTextPool();
    ShowNotationMode = 1;
    EngraverSpacing = 0;
    TimeVars->CurrentTick = 0;
    ResetSongTexts();
    ResetLeadSheetOptions();
    ResetPrintSettings();
    LeadSheetOptions.PrintBytes[5] = 2;  // two bars a line
    SetLeadSheetMemo("");
    LeadSheetFontSize = 33;
    MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, 4);
    MainOptions.SetReal48(MainOpt::PrintLayout1, 0.25);
    MainOptions.SetReal48(MainOpt::PrintLayout2, 0.25);
    MainOptions.SetSmallInt(MainOpt::Value29, 8);
    SetModalTimeout(5000);
    SetModalHook([this](QDialog* d) {
      QPointer<QDialog> guard(d);
      QTimer::singleShot(0, d, [this, guard] {
        if (!guard) return;
        boxes.push_back(test::BoxText(guard).toStdString());
        if (answers.empty()) {
          guard->reject();
          return;
        }
        auto a = std::move(answers.front());
        answers.pop_front();
        a(guard);
      });
    });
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
  EXPECT_EQ(TimeVars->CurrentTick.load(), 8 * 480);
  window->FormKeyDown(Qt::Key_PageDown);
  EXPECT_EQ(window->HPos, 2);
  window->FormKeyDown(Qt::Key_Up);
  EXPECT_EQ(window->HPos, 1);
  // The play position decides the page it follows to.
  TimeVars->CurrentTick = 0;
  window->UpdateLocation();
  EXPECT_EQ(window->HPos, 0);
}

TEST_F(LeadSheetTest, MemoDialogKeepsTheOldMemoOnCancel) {
  Bars(2);
  Open();
  SetLeadSheetMemo("old");
  struct Case {
    const char* typed;
    bool ok;
    const char* memo;
    bool modified;
  } cases[] = {{"typed then cancelled", false, "old", false}, {"new verse", true, "new verse", true}, {"", true, "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SongModified = false;
    answers.push_back([&c](QDialog* d) {
      auto* dlg = static_cast<TLeadSheetMemoDlg*>(d);
      dlg->Memo1->setPlainText(c.typed);
      if (c.ok) dlg->OK->click();
      else dlg->close();
    });
    window->OptButtonClick(window->MemoButton);
    EXPECT_EQ(GetLeadSheetMemoForSave(), c.memo);
    EXPECT_EQ(SongModified, c.modified);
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
    LeadSheetFontSize = c.size;
    TLeadSheetOptionsForm dialog(nullptr);
    EXPECT_EQ(dialog.FontSizeEdit->text().toStdString(), c.shown) << int(c.size);
  }
}

TEST_F(LeadSheetTest, PresetsOpenOnTheMatchingEntryAndStayAfterCancel) {
  MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, 4);
  LeadSheetFontSize = 33;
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
  EXPECT_EQ(LeadSheetFontSize, 41);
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
}

TEST_F(LeadSheetTest, SelectedTracksStackAsSystemsOfUpToSevenTracks) {
  for (int t = 1; t <= kSongTrackCount; ++t) TrackVars->Selected[t] = false;
  for (int t : {2, 3, 7}) {
    TrackVars->TrackType[t] = 1;
    for (int q = 0; q < 32; ++q) InsertEvent(t, 0x90, static_cast<uint8_t>(55 + t + q % 5), 100, q * 120, 110, false);
    MainOptions.SetBool(MainOpt::TrackSwitches1 + t - 1, true);
    MainOptions.SetBool(MainOpt::TrackSwitches2 + t - 1, true);
    TrackVars->Selected[t] = true;
  }
  TrackVars->CurrentTrack = 2;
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
  for (int t = 1; t <= 9; ++t) TrackVars->Selected[t] = true;
  TLeadSheetWindow many(1, nullptr);
  EXPECT_EQ(many.windowTitle().toStdString(), PS(1725) + " (1,2,3,4,5,6,7)");
  EXPECT_EQ(many.NumTracksSelected, 7);
  for (int t = 1; t <= 9; ++t) TrackVars->Selected[t] = false;
}

TEST_F(LeadSheetTest, LookAheadShowsTheNextPageInTheLeftHalf) {
  for (int t = 1; t <= kSongTrackCount; ++t) TrackVars->Selected[t] = false;
  TrackVars->CurrentTrack = 1;
  Bars(12);
  ScrollAheadEnabled = 1;
  Open();
  ASSERT_EQ(window->PagesPerSong, 3);  // four bars a page
  Switches->NotifyDelayMs = 0;
  Switches->ClockRunning = true;
  struct Case {
    int barsPerLine;
    int32_t before, from, turn;  // ticks: no look-ahead yet, look-ahead, the next page
  } cases[] = {{2, 1440 + 119, 1440 + 120, 1920}, {1, 480 + 299, 480 + 300, 960}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barsPerLine);
    LeadSheetOptions.PrintBytes[5] = static_cast<uint8_t>(c.barsPerLine);
    Switches->ClockRunning = false;
    TimeVars->CurrentTick = 0;
    window->RedrawScreen();
    window->UpdateLocation();
    window->RenderPage();
    const QImage shown = window->PageImage();
    const QImage next = window->RenderPageImage(1);
    Switches->ClockRunning = true;
    TimeVars->CurrentTick = c.before;
    window->UpdateLocation();
    EXPECT_FALSE(window->ScrollAheadOccurred);
    TimeVars->CurrentTick = c.from;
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
    TimeVars->CurrentTick = c.turn;
    window->UpdateLocation();
    EXPECT_EQ(window->HPos, 1);
    window->RenderPage();
    EXPECT_FALSE(window->ScrollAheadOccurred);
    EXPECT_EQ(window->PageImage(), next);
  }
  Switches->ClockRunning = false;
  ScrollAheadEnabled = 0;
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

}  // namespace
}  // namespace vx
