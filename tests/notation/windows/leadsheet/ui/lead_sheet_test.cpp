// The lead sheet window on songs built by the test: pages of the track with
// the memo after the last line and on pages of its own, Page Down and Up
// within the song, the memo dialog (OK keeps the text and marks the song
// changed, Cancel keeps the old memo), the notation size as a percent, the
// presets and the margins' ranges.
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

}  // namespace
}  // namespace vx
