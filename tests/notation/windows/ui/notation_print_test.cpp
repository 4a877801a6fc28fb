// Printing the notation window's track on pages built by the test: the page
// count follows the staves per page, the clefs and the title rule; the staff
// lines stand at the rows the layout gives; page 2 carries the footer; a
// held note extends the printout by at most 8 bars and Thru stops it. The
// Print Options and Margins dialogs refuse wrong entries and keep the dialog
// open; "OK - Print to PDF" takes a PDF queue when the system has one and
// gives the user's printer back after the run. Several tracks print as
// systems joined by lines at both ends; each bar of an export gets the
// rectangle its bar lines enclose.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>

#include "core/ui/controls_by_tag.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/text_pool.h"
#include "core/ui/modal_run.h"
#include "editing/undo_history.h"
#include "notation/engine/print_settings.h"
#include "notation/windows/ui/notation_print.h"
#include "notation/windows/ui/print_options_dialog.h"
#include "notation/windows/ui/print_preview.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "song/bar_changes.h"
#include "song/lead_sheet_options.h"
#include "song/song_chords.h"
#include "notation/engine/pitch_spelling.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/notation/engine/engrave_fixture.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

constexpr int kWidth = 2550 - 150, kHeight = 3300 - 150;  // a letter page less quarter-inch margins at 300 dpi
constexpr double kDpi = 300;

bool Dark(const QImage& img, int x, int y) {
  return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
}

// Dark runs crossing a column between two rows.
int RunsInColumn(const QImage& img, int x, int y0, int y1) {
  int runs = 0;
  bool in = false;
  for (int y = y0; y <= y1; ++y) {
    const bool d = Dark(img, x, y);
    if (d && !in) ++runs;
    in = d;
  }
  return runs;
}

bool AnyDark(const QImage& img, const QRect& r) {
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (Dark(img, x, y)) return true;
  return false;
}

class NotationPrintTest : public test::NotationSong {
 protected:
  void SetUp() override {
    NotationSong::SetUp();
    SetMainOptionsDefaults(MainOptions);
    ASSERT_TRUE(InitTextPool());
    ClearTextPool();
    DestroyUndoHistory();
    CreateUndoHistory();
    StaffWin.ShowNotationMode = 1;
    NotationSet.EngraverSpacing = 0;
    Song.TimeVars->CurrentTick = 0;
    ResetSongTexts();
    SongTitle.clear();
    ResetLeadSheetOptions();
    ResetPrintSettings();
    PrintLeftMargin = PrintRightMargin = 0.25;
    SetModalTimeout(5000);
    test::AnswerModalsInTurn(boxes, answers);
  }
  void TearDown() override {
    window.reset();
    SetModalHook({});
    ListPrinterNames = saved_;
  }
  // Quarter notes C4..B4 and C3 under them, bar after bar.
  void Bars(int bars) {
    const int ppq = 120;
    for (int b = 0; b < bars; ++b)
      for (int q = 0; q < 4; ++q) {
        Note((b * 4 + q) * ppq, 60 + (b + q) % 12, ppq - 10);
        Note((b * 4 + q) * ppq, 48 + q, ppq - 10);
      }
  }
  TStaffWindow* Open() {
    window.reset(TStaffWindow::Create(1));
    EXPECT_NE(window, nullptr);
    window->resize(900, 400);
    return window.get();
  }
  std::vector<QImage> Pages() { return RenderNotationPages(Open(), kWidth, kHeight, kDpi); }
  void Save(const std::vector<QImage>& pages, const char* name) {
    const QString dir = QStringLiteral(VX_BUILD_DIR) + "/screenshots";
    QDir().mkpath(dir);
    for (size_t i = 0; i < pages.size(); ++i)
      pages[i].scaledToWidth(850, Qt::SmoothTransformation).save(dir + QStringLiteral("/print_%1_%2.png").arg(name).arg(i + 1));
  }

  std::unique_ptr<TStaffWindow> window;
  std::deque<std::function<void(QDialog*)>> answers;
  std::vector<std::string> boxes;
  std::function<std::vector<std::string>()> saved_ = ListPrinterNames;
};

TEST_F(NotationPrintTest, PageCountFollowsStavesTitleAndClefs) {
  struct Case {
    int bars;
    bool title;
    bool bass;
    int staves;
    size_t pages;
  } cases[] = {
      {20, false, true, 10, 2},  // 5 lines of 2 bars a page
      {20, true, true, 10, 3},   // the title takes a line of page 1: 8 + 10 + 2
      {18, true, true, 10, 2},   // 8 + 10
      {20, true, false, 10, 2},  // one clef: 9 lines on page 1, then 10: 18 + 2
      {18, true, false, 10, 1},
      {8, false, true, 4, 2},    // 2 lines a page
  };
  Bars(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bars << " bars, title " << c.title << ", bass " << c.bass);
    SongTitle = c.title ? "Title" : "";
    NotationVars.PrintIncludeBassClef = c.bass;
    PrintSet.PrintStavesPerPage = static_cast<uint8_t>(c.staves);
    PrintSet.PrintThruBar = c.bars;
    TNotationPagePrinter printer(1, true);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    printer.PrintSetup(&p, kWidth, kHeight, kDpi);
    EXPECT_EQ(printer.PrintEndMeasure, c.bars);
    size_t pages = 0;
    while (!printer.Finished() && pages < 20) printer.PrintPage(&p, static_cast<int>(++pages));
    EXPECT_EQ(pages, c.pages);
    // Two bars a line, every bar once.
    int32_t next = 1;
    for (const TPrintedLine& l : printer.Lines) {
      EXPECT_EQ(l.FirstMeasure, next);
      EXPECT_EQ(l.Measures, std::min(2, c.bars - next + 1));
      next += l.Measures;
    }
    EXPECT_EQ(next, c.bars + 1);
  }
}

TEST_F(NotationPrintTest, StaffLinesTitleAndFooterStandWhereTheLayoutPutsThem) {
  Bars(23);
  SongTitle = "Print Test";
  SongComposer = "A. Composer";
  SongCopyright = "(c) 2026 Nobody";
  const std::vector<QImage> pages = Pages();
  Save(pages, "layout");
  ASSERT_EQ(pages.size(), 3u);  // 8 + 10 + 5 bars
  TNotationPagePrinter probe(1, true);
  QImage scratch(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&scratch);
  probe.PrintSetup(&p, kWidth, kHeight, kDpi);
  for (int n = 1; !probe.Finished(); ++n) probe.PrintPage(&p, n);
  ASSERT_EQ(probe.Lines.size(), 12u);
  const int32_t staff = probe.StaffHeight;
  int32_t prevTop = 0;
  for (const TPrintedLine& l : probe.Lines) {
    SCOPED_TRACE(testing::Message() << "page " << l.Page << " bar " << l.FirstMeasure);
    const QImage& img = pages[l.Page - 1];
    // Five lines in each staff, a little right of the clef room.
    const int x = l.Right - 40;  // left of the final bar line
    EXPECT_EQ(RunsInColumn(img, x, l.TopStaffTop - staff / 8, l.TopStaffTop + staff + staff / 8), 5);
    EXPECT_EQ(RunsInColumn(img, x, l.BottomStaffTop - staff / 8, l.BottomStaffTop + staff + staff / 8), 5);
    // Nothing left of the margin, and lines go down the page.
    EXPECT_FALSE(AnyDark(img, QRect(0, l.TopStaffTop, l.Left - 2, staff)));
    if (l.FirstMeasure != 1 && l.Page == probe.Lines[0].Page) EXPECT_GT(l.TopStaffTop, prevTop);
    prevTop = l.TopStaffTop;
  }
  // Page 1 starts below the one-inch title area; page 2's first line is higher.
  EXPECT_GT(probe.Lines[0].TopStaffTop, 300);
  EXPECT_LT(probe.Lines[4].TopStaffTop, probe.Lines[0].TopStaffTop);
  EXPECT_EQ(probe.Lines[4].Page, 2);
  // The title centred in the title area; the footer at the bottom right of
  // page 2 only; the copyright at the bottom left of page 1.
  EXPECT_TRUE(AnyDark(pages[0], QRect(kWidth / 2 - 150, 150, 300, 150)));
  const QRect footer(kWidth - 900, kHeight - 150, 860, 60);
  EXPECT_TRUE(AnyDark(pages[1], footer));
  EXPECT_FALSE(AnyDark(pages[0], footer));
  const QRect copyright(probe.LeftMarginPixels, kHeight - 150, 400, 60);
  EXPECT_TRUE(AnyDark(pages[0], copyright));
  EXPECT_FALSE(AnyDark(pages[1], copyright));
  // The last line keeps the width its bars take on a full line.
  EXPECT_LT(probe.Lines.back().Right, probe.Lines[0].Right - 200);
}

// A piece that ends on page 1 has its copyright 5/8 inch below the last
// staff, not at the foot of the page; a longer one has it at the foot.
TEST_F(NotationPrintTest, TheCopyrightFollowsTheLastStaffWhenThePieceEndsOnPageOne) {
  Bars(2);
  SongCopyright = "(c) 2026 Nobody";
  const std::vector<QImage> pages = Pages();
  Save(pages, "copyright_after_last_staff");
  ASSERT_EQ(pages.size(), 1u);
  TNotationPagePrinter probe(1, true);
  QImage scratch(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&scratch);
  probe.PrintSetup(&p, kWidth, kHeight, kDpi);
  for (int n = 1; !probe.Finished(); ++n) probe.PrintPage(&p, n);
  ASSERT_EQ(probe.Lines.size(), 1u);
  const int32_t below = probe.Lines.back().BottomStaffTop + probe.StaffHeight + static_cast<int>(kDpi * 0.625);
  ASSERT_LT(below, kHeight - 300);
  EXPECT_TRUE(AnyDark(pages[0], QRect(probe.LeftMarginPixels, below - 60, 400, 80)));
  EXPECT_FALSE(AnyDark(pages[0], QRect(probe.LeftMarginPixels, kHeight - 150, 400, 60)));
}

TEST_F(NotationPrintTest, HeldNotesExtendAtMostEightBarsAndThruStops) {
  Bars(4);
  struct Case {
    int heldBars;
    int thru;
    int end;
  } cases[] = {{0, 1000, 4}, {3, 1000, 7}, {20, 1000, 12}, {0, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "held " << c.heldBars << " thru " << c.thru);
    ResetEventLists();
    Bars(4);
    if (c.heldBars) Note(3 * 480, 72, (1 + c.heldBars) * 480);
    PrintSet.PrintThruBar = c.thru;
    TNotationPagePrinter printer(1, true);
    QImage image(400, 400, QImage::Format_RGB32);
    QPainter p(&image);
    printer.PrintSetup(&p, 400, 400, 72);
    EXPECT_EQ(printer.PrintEndMeasure, c.end);
  }
}

TEST_F(NotationPrintTest, LinesFollowLeadInMarkersAndMeter) {
  struct Case {
    const char* name;
    bool leadIn;
    int markerBar;  // a bars-per-line marker of 2 there (0: none)
    int numerator;
    std::vector<int> measures;  // of the first lines
  } cases[] = {
      {"lead-in", true, 0, 4, {5, 4, 4}},
      {"marker at bar 9", false, 9, 4, {4, 4, 2, 2, 2}},
      {"2/4", false, 0, 2, {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEventLists();
    MeterHead->Numerator = static_cast<uint8_t>(c.numerator);
    Bars(16);
    if (c.markerBar) Controller((c.markerBar - 1) * 480, kBarsPerLineController, 34);
    PrintSet.PrintBarsPerLine = 4;
    NotationVars.PrintFirstBarIsLeadIn = c.leadIn;
    TNotationPagePrinter printer(1, true);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    printer.PrintSetup(&p, kWidth, kHeight, kDpi);
    for (int n = 1; !printer.Finished() && n < 20; ++n) printer.PrintPage(nullptr, n);
    ASSERT_GE(printer.Lines.size(), c.measures.size());
    for (size_t i = 0; i < c.measures.size(); ++i) EXPECT_EQ(printer.Lines[i].Measures, c.measures[i]) << "line " << i + 1;
  }
  MeterHead->Numerator = 4;
  NotationVars.PrintFirstBarIsLeadIn = false;
}

TEST(CleanJobTitle, ReplacesTheReservedCharacters) {
  EXPECT_EQ(CleanJobTitle("A/B: C?"), "A_B_ C_");
  EXPECT_EQ(CleanJobTitle("\"x*y.z<>\\^|"), "_x_y_z_____");
  EXPECT_EQ(CleanJobTitle("Caf\xc3\xa9"), "Caf\xc3\xa9");
}

TEST_F(NotationPrintTest, PrintOptionsRefuseWrongEntriesAndStayOpen) {
  Bars(2);
  Open();
  struct Case {
    const char* from;
    const char* thru;
    bool treble, bass;
    uint8_t tab;
    int message;  // of the error box; 0: accepted
  } cases[] = {
      {"10", "5", true, true, 0, 471},
      {"1", "5", false, false, 0, 472},
      {"1", "5", true, false, 1, 1433},
      {"1", "5", true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.thru << " tab " << int(c.tab));
    NotationSet.ShowTablatureSetting = c.tab;
    boxes.clear();
    TPrintOptions dialog(window.get());
    dialog.findChild<QLineEdit*>("EditID106")->setText(c.from);
    dialog.findChild<QLineEdit*>("EditID107")->setText(c.thru);
    dialog.IncludeTrebleClefStat->setChecked(c.treble);
    dialog.IncludeBassClefStat->setChecked(c.bass);
    answers.push_back([](QDialog* d) { d->accept(); });
    bool closed = false;
    QObject::connect(&dialog, &QDialog::finished, [&closed] { closed = true; });
    dialog.show();
    dialog.OKPrint->click();
    QApplication::processEvents();
    if (c.message) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(PS(c.message)), std::string::npos) << boxes[0];
      EXPECT_FALSE(closed);
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(closed);
      EXPECT_EQ(PrintSet.PrintThruBar, 5);
      EXPECT_FALSE(NotationVars.PrintIncludeBassClef);
      EXPECT_EQ(LeadSheetOptions.NumberValue2, 5);  // kept with the song
    }
    answers.clear();
  }
  NotationSet.ShowTablatureSetting = 0;
}

TEST_F(NotationPrintTest, PrintOptionsFieldsShowTheirHints) {
  Bars(1);
  Open();
  TPrintOptions dialog(window.get());
  const std::pair<int, int> cases[] = {{106, 4780}, {107, 4780}, {108, 4781}, {116, 4786}, {117, 4788},
                                       {118, 4789}, {111, 4790}, {112, 4791}, {113, 4792}, {114, 4793}};
  for (const auto& [tag, hint] : cases) {
    SCOPED_TRACE(tag);
    QWidget* w = FindComponentByTag(&dialog, tag);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(hint)));
    EXPECT_EQ(w->toolTip().toStdString(), PSHint(hint));
  }
}

TEST_F(NotationPrintTest, CloseKeepsTheTitleAndMarksTheSongChanged) {
  Bars(2);
  Open();
  Song.SongModified = false;
  TPrintOptions dialog(window.get());
  dialog.findChild<QLineEdit*>("EditID111")->setText("New Title");
  dialog.show();
  dialog.Close->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(SongTitle, "New Title");
  EXPECT_TRUE(Song.SongModified);
}

TEST_F(NotationPrintTest, MarginsAcceptZeroToTwoInches) {
  struct Case {
    const char* left;
    bool accepted;
    double stored;
    const char* shown;
  } cases[] = {{"2.5", false, 0.25, "0.25"}, {"1.5", true, 1.5, "1.50"}, {"1", true, 1.0, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    PrintLeftMargin = 0.25;
    boxes.clear();
    answers.push_back([](QDialog* d) { d->accept(); });
    TPRINTMARGINS margins;
    margins.EditID101->setText(c.left);
    margins.show();
    margins.accept();
    QApplication::processEvents();
    EXPECT_EQ(margins.isVisible(), !c.accepted);
    EXPECT_DOUBLE_EQ(PrintLeftMargin, c.stored);
    EXPECT_EQ(boxes.empty(), c.accepted);
    TPRINTMARGINS again;
    EXPECT_EQ(again.EditID101->text().toStdString(), c.shown);
    answers.clear();
  }
}

TEST_F(NotationPrintTest, PdfQueueIsChosenAndTheUsersPrinterComesBack) {
  Bars(2);
  Open();
  ListPrinterNames = [] { return std::vector<std::string>{"Office", "PDF995 A", "pdf995-b"}; };
  PrintSet.SelectedPrinterName = "Office";
  PrintOptionsDialogVars.PrinterWasSwitched = false;
  // The options dialog: "OK - Print to PDF"; the run then fails on the
  // made-up queue and says so.
  answers.push_back([](QDialog* d) { static_cast<TPrintOptions*>(d)->Button1->click(); });
  answers.push_back([](QDialog* d) { d->accept(); });
  EXPECT_FALSE(PrintNotationWindow(window.get(), true));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("pdf995-b"), std::string::npos) << boxes[0] << " | " << boxes[1];
  // Two PDF queues: the user's printer was remembered once and is back.
  EXPECT_EQ(PrintSet.SelectedPrinterName, "Office");
  EXPECT_FALSE(PrintOptionsDialogVars.PrinterWasSwitched);
}

TEST_F(NotationPrintTest, RefusesAnEmptyTrack) {
  Open();
  answers.push_back([](QDialog* d) { d->accept(); });
  EXPECT_FALSE(PrintNotationWindow(window.get(), true));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(PS(469)), std::string::npos);
}

TEST(MultiTrackRows, StavesAndSystemsOfAPage) {
  // Three tracks of which one has one staff: 5 staves a system.
  EXPECT_EQ(CalcStavesPerMultiTrackRow({false, true, false}), 5);
  struct Case {
    int staves, perSystem, tracks, systems;
  } cases[] = {{12, 5, 3, 2}, {2, 5, 3, 1}, {10, 5, 3, 2}, {4, 6, 3, 1}, {20, 2, 2, 10}};
  for (const Case& c : cases)
    EXPECT_EQ(CalcRowsPerMultiStaffPage(c.staves, c.perSystem, c.tracks), c.systems)
        << c.staves << " staves, " << c.perSystem << " a system";
  // Eight tracks in the array: the first seven take part in turn.
  std::vector<int> seen;
  for (int i = 1, n = 0; n < 9; ++n, i = NextTrackArrayIndex(i, 8)) seen.push_back(i);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1, 2}));
  EXPECT_EQ(NextTrackArrayIndex(2, 2), 1);
}

TEST_F(NotationPrintTest, SeveralTracksPrintAsSystemsJoinedAtBothEnds) {
  Bars(8);
  for (int t : {2, 3}) {
    Song.TrackVars->TrackType[t] = 1;
    for (int q = 0; q < 32; ++q)
      InsertEvent(t, 0x90, static_cast<uint8_t>(t == 2 ? 40 + q % 5 : 72 + q % 7), 100, q * 120, 110, false);
  }
  // Tracks 1 and 3 on both staves, track 2 on the bass staff alone.
  for (int t : {1, 2, 3}) {
    MainOptions.SetBool(MainOpt::TrackSwitches1 + t - 1, t != 2);
    MainOptions.SetBool(MainOpt::TrackSwitches2 + t - 1, true);
  }
  PrintSet.PrintBarsPerLine = 4;
  PrintSet.PrintStavesPerPage = 10;  // a system of 5 staves: two systems a page
  TNotationPagePrinter printer(1, true);
  printer.SetTracks({1, 2, 3});
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  ASSERT_TRUE(printer.PrintSetup(&p, kWidth, kHeight, kDpi));
  printer.PrintPage(&p, 1);
  p.end();
  Save({image}, "systems");
  ASSERT_EQ(printer.Lines.size(), 6u);
  // Each system shows the same bars on one row per track, rows going down the page.
  const std::vector<int> first{1, 1, 1, 5, 5, 5};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(printer.Lines[i].FirstMeasure, first[i]) << "row " << i + 1;
    if (i) {
      EXPECT_GT(printer.Lines[i].TopStaffTop, printer.Lines[i - 1].BottomStaffTop);
    }
  }
  // The bass-only track's row is one staff: its top and bottom staff coincide.
  EXPECT_EQ(printer.Lines[1].TopStaffTop, printer.Lines[1].BottomStaffTop);
  EXPECT_NE(printer.Lines[0].TopStaffTop, printer.Lines[0].BottomStaffTop);
  // System lines cross the gaps between the rows of a system at both ends, never between systems.
  const TPrintedLine& a = printer.Lines[0];
  const TPrintedLine& b = printer.Lines[1];
  const int gapY = (a.BottomStaffTop + printer.StaffHeight + b.TopStaffTop) / 2;
  for (int x : {a.Left, a.Right}) {
    bool dark = false;
    for (int dx = -3; dx <= 3 && !dark; ++dx) dark = Dark(image, x + dx, gapY);
    EXPECT_TRUE(dark) << "x " << x;
  }
  EXPECT_FALSE(AnyDark(image, QRect((a.Left + a.Right) / 2 - 40, gapY - 2, 80, 5)));
  const int betweenSystems = (printer.Lines[2].BottomStaffTop + printer.StaffHeight + printer.Lines[3].TopStaffTop) / 2;
  EXPECT_FALSE(AnyDark(image, QRect(a.Left - 3, betweenSystems - 2, 7, 5)));
}

TEST_F(NotationPrintTest, ANewSongPrintsWithTheProgramsStartValues) {
  ResetLeadSheetOptions();
  PrintSet.ShowBarNumbers = PrintSet.PrintChordSymbols = 0;
  PrintSet.PrintBarsPerLine = 7;
  LoadPrintSettingsFromSong();
  EXPECT_EQ(PrintSet.ShowBarNumbers, 1);
  EXPECT_EQ(PrintSet.PrintChordSymbols, 1);
  EXPECT_EQ(PrintSet.PrintIncludeNotes, 1);
  EXPECT_EQ(PrintSet.ClefEveryLine, 0);
  EXPECT_EQ(PrintSet.KeySigEveryLine, 0);
  EXPECT_EQ(PrintSet.PrintBarsPerLine, 2);
  EXPECT_EQ(PrintSet.PrintStavesPerPage, 10);
  EXPECT_TRUE(NotationVars.PrintIncludeTrebleClef && NotationVars.PrintIncludeBassClef);
  // A song's own choice travels with it.
  PrintSet.ShowBarNumbers = 0;
  PrintSet.ClefEveryLine = 1;
  StorePrintSettingsInSong();
  PrintSet.ShowBarNumbers = 1;
  PrintSet.ClefEveryLine = 0;
  LoadPrintSettingsFromSong();
  EXPECT_EQ(PrintSet.ShowBarNumbers, 0);
  EXPECT_EQ(PrintSet.ClefEveryLine, 1);
}

TEST_F(NotationPrintTest, PrintSwitchesShowOrLeaveOutTheirMarks) {
  // D major, two bars a line; bars 3 and 4 (the second line) rest, chords
  // stand on the third beat of bars 1, 3 and 5.
  const int ppq = 120;
  for (int b : {0, 1, 4, 5, 6, 7})
    for (int q = 0; q < 4; ++q) Note((b * 4 + q) * ppq, 62 + (b + q) % 8, ppq - 10);
  SongKeySig = 2;
  for (int b : {0, 2, 4}) SongChords[ChordSlotOfTime((b * 4 + 2) * ppq)] = 0x0101;
  PrintSet.PrintBarsPerLine = 2;
  auto baseline = [] {
    PrintSet.PrintChordSymbols = 0;
    PrintSet.ClefEveryLine = PrintSet.KeySigEveryLine = 0;
    PrintSet.PrintIncludeNotes = 1;
    PrintSet.ShowBarNumbers = 0;
    MainOptions.SetByte(MainOpt::BarNumberMode, 0);
    PartMarkers[4] = 0;
  };
  std::vector<TPrintedLine> lines;
  int32_t staff = 0, clefX = 0;
  auto render = [&] {
    TNotationPagePrinter printer(1, true);
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    printer.PrintSetup(&p, kWidth, kHeight, kDpi);
    printer.PrintPage(&p, 1);
    lines = printer.Lines;
    staff = printer.StaffHeight;
    clefX = printer.LeftMarginPixels + printer.HalfofNoteWidth + printer.TrebleClefWidth / 2;
    return img;
  };
  baseline();
  const QImage plain = render();
  ASSERT_GE(lines.size(), 3u);
  // Without the every-line switches only the first line starts with the clef.
  EXPECT_NE(RunsInColumn(plain, clefX, lines[0].TopStaffTop - staff / 8, lines[0].TopStaffTop + staff + staff / 8), 5);
  EXPECT_EQ(RunsInColumn(plain, clefX, lines[1].TopStaffTop - staff / 8, lines[1].TopStaffTop + staff + staff / 8), 5);
  // The start of a line (clefs, key) and its middle (chords, notes).
  auto start = [&](const TPrintedLine& l) {
    return QRect(l.Left, l.TopStaffTop - staff, (l.Right - l.Left) / 8, l.BottomStaffTop - l.TopStaffTop + 3 * staff);
  };
  auto middle = [&](const TPrintedLine& l) {
    return QRect(l.Left + (l.Right - l.Left) / 4, l.TopStaffTop - 2 * staff, (l.Right - l.Left) / 2,
                 l.BottomStaffTop - l.TopStaffTop + 5 * staff);
  };
  struct Case {
    const char* name;
    std::function<void()> set;
    bool atStart;              // the start of the line changes, else its middle
    std::vector<bool> differs;  // lines 1, 2, 3 against the plain page
  } cases[] = {
      {"clef every line", [] { PrintSet.ClefEveryLine = 1; }, true, {false, true, true}},
      {"key every line", [] { PrintSet.KeySigEveryLine = 1; }, true, {false, true, true}},
      {"chord symbols", [] { PrintSet.PrintChordSymbols = 1; }, false, {true, true, true}},
      {"no notes", [] { PrintSet.PrintIncludeNotes = 0; }, false, {true, true, true}},
      {"bar numbers, every bar", [] { PrintSet.ShowBarNumbers = 1; }, true, {true, true, true}},
      {"bar numbers, every line", [] { PrintSet.ShowBarNumbers = 1, MainOptions.SetByte(MainOpt::BarNumberMode, 1); }, true, {true, true, true}},
      {"bar numbers at part markers", [] { PrintSet.ShowBarNumbers = 1, MainOptions.SetByte(MainOpt::BarNumberMode, 2), PartMarkers[4] = 1; }, true,
       {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    baseline();
    c.set();
    const QImage img = render();
    ASSERT_GE(lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const QRect r = c.atStart ? start(lines[i]) : middle(lines[i]);
      EXPECT_EQ(img.copy(r) != plain.copy(r), c.differs[i]) << "line " << i + 1;
    }
  }
  // Left out, the notes leave only staff lines in the middle of the first line.
  baseline();
  PrintSet.PrintIncludeNotes = 0;
  const QImage empty = render();
  const TPrintedLine& l = lines[0];
  for (int x = l.Left + (l.Right - l.Left) / 4; x < l.Left + (l.Right - l.Left) * 3 / 4; x += 37) {
    SCOPED_TRACE(x);
    const int runs = RunsInColumn(empty, x, l.TopStaffTop - staff, l.TopStaffTop + staff + staff / 8);
    EXPECT_TRUE(runs == 5 || runs == 1) << runs;  // the staff lines, or the bar line between the bars
  }
  baseline();
  PrintSet.PrintIncludeNotes = 1;
  PrintSet.ShowBarNumbers = 1;
  SongKeySig = 0;
}

// The text pdftotext reads from one page of a PDF.
std::string PdfPageText(const std::string& pdf, int page) {
  std::string text;
  const std::string cmd = "pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' - 2>/dev/null";
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    pclose(f);
  }
  return text;
}

TEST_F(NotationPrintTest, APrintedLeadSheetRunsItsMemoOnOverPagesOfItsOwn) {
  if (std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  Bars(12);
  SongTitle = "Memo Song";
  std::string memo;
  for (int i = 1; i <= 150; ++i) memo += "Memo line " + std::to_string(1000 + i) + " of the extra verses\n";
  SetLeadSheetMemo(memo);
  const std::string pdf = test::MakeTempDir("memo_print") + "memo.pdf";
  PrintSet.PrintToPdfFile = pdf;
  ASSERT_TRUE(PrintTrack(1, nullptr, false, true));
  PrintSet.PrintToPdfFile.clear();
  SetLeadSheetMemo("");
  // 12 bars, two a line, ten staves a page (eight under the title): four lines, then two.
  std::vector<std::string> pages;
  for (int n = 1; n <= 20; ++n) {
    const std::string t = PdfPageText(pdf, n);
    if (t.find_first_not_of(" \n\f") == std::string::npos) break;
    pages.push_back(t);
  }
  ASSERT_GE(pages.size(), 4u) << "the memo takes pages of its own";
  const std::string shots = std::string(VX_BUILD_DIR) + "/screenshots";
  QDir().mkpath(QString::fromStdString(shots));
  EXPECT_EQ(std::system(("pdftoppm -r 50 -png '" + pdf + "' '" + shots + "/print_memo_page'").c_str()), 0);
  // Every memo line is printed once, in order, across the pages.
  std::string all;
  for (const std::string& t : pages) all += t;
  size_t at = 0;
  for (int i = 1; i <= 150; ++i) {
    const std::string line = "Memo line " + std::to_string(1000 + i);
    const size_t found = all.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    EXPECT_EQ(all.find(line, found + 1), std::string::npos) << line << " printed twice";
    at = found;
  }
  // The footer on the pages of music after the first; none on the memo's own pages.
  const size_t musicPages = 2;
  for (size_t n = 1; n <= pages.size(); ++n) {
    SCOPED_TRACE(n);
    const bool footer = pages[n - 1].find("Memo Song - " + PS(492) + " " + std::to_string(n)) != std::string::npos;
    EXPECT_EQ(footer, n >= 2 && n <= musicPages);
    if (n > musicPages) EXPECT_NE(pages[n - 1].find("Memo line"), std::string::npos);
  }
  // The memo starts on the last page of music, below its last line.
  EXPECT_NE(pages[musicPages - 1].find("Memo line 1001"), std::string::npos);
}

// From the preview, Print Page prints the one chosen page (its footer names
// it) while the preview stays open; Close then prints nothing more.
TEST_F(NotationPrintTest, PrintPageFromThePreviewPrintsOnePageAndKeepsThePreviewOpen) {
  if (std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  Bars(40);
  SongTitle = "Paged Song";
  const std::string pdf = test::MakeTempDir("print_page") + "page.pdf";
  PrintSet.PrintToPreview = true;
  PrintSet.PrintToPdfFile = pdf;
  int32_t previewPages = 0;
  bool openAfterPrint = false;
  answers.push_back([&](QDialog* d) {
    auto* preview = qobject_cast<TPPreviewFrm*>(d);
    ASSERT_NE(preview, nullptr);
    previewPages = preview->PvPrinter->GetPageCount();
    preview->PrintPageButtonClick();
    openAfterPrint = preview->isVisible();
    preview->CloseBtn->click();
  });
  answers.push_back([](QDialog* d) {
    qobject_cast<QLineEdit*>(FindComponentByTag(d, 217))->setText("2");
    d->accept();
  });
  EXPECT_TRUE(PrintTrack(1, nullptr, false, false));
  PrintSet.PrintToPdfFile.clear();
  EXPECT_TRUE(PrintSet.PrintToPreview) << "the preview stays the target";
  PrintSet.PrintToPreview = false;
  ASSERT_GE(previewPages, 3);
  EXPECT_TRUE(openAfterPrint);
  const std::string info = [&] {
    std::string out;
    if (FILE* f = popen(("pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r")) {
      char buf[512];
      while (fgets(buf, sizeof buf, f)) out += buf;
      pclose(f);
    }
    return out;
  }();
  const size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 1) << info;
  EXPECT_NE(PdfPageText(pdf, 1).find("Paged Song - " + PS(492) + " 2"), std::string::npos);
}

// In the staff-roll view a printout prints the staff roll; the lead sheet
// and the export render engrave notation whatever the view.
TEST_F(NotationPrintTest, OnlyAPrintoutFollowsTheStaffRollView) {
  Bars(2);
  StaffWin.ShowNotationMode = 0;
  TPageSettings exportRender = PrintPageSettings();
  exportRender.ExportRender = true;
  const std::pair<TPageSettings, bool> rows[] = {
      {PrintPageSettings(), false}, {LeadSheetPageSettings(), true}, {exportRender, true}};
  for (const auto& [settings, engraved] : rows) {
    TNotationPagePrinter printer(1, false, settings);
    QImage page(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&page);
    printer.PrintSetup(&p, kWidth, kHeight, kDpi);
    EXPECT_EQ(printer.CanShowNotation(), engraved) << printer.PrintVal;
  }
  StaffWin.ShowNotationMode = 1;
}

// A one-track printout shows a guitar-tablature track as the window does: an
// octave up without a capo; several tracks keep the notation transposition.
TEST_F(NotationPrintTest, AOneTrackPrintoutTransposesAGuitarTrackAsTheWindowDoes) {
  Bars(2);
  MainOptions.SetByte(MainOpt::GuitarTuningType, 1);
  MainOptions.SetShortInt(MainOpt::GuitarCapoFret, 0);
  const int8_t saved = NotationSet.NotationTranspose;
  NotationSet.NotationTranspose = 5;
  QImage page(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&page);
  TNotationPagePrinter one(1, true);
  one.PrintSetup(&p, kWidth, kHeight, kDpi);
  EXPECT_EQ(one.StaffTranspose(), Open()->StaffTranspose());
  EXPECT_EQ(one.StaffTranspose(), 12);
  TNotationPagePrinter two(1, true);
  two.SetTracks({1, 2});
  two.PrintSetup(&p, kWidth, kHeight, kDpi);
  EXPECT_EQ(two.StaffTranspose(), 5);
  NotationSet.NotationTranspose = saved;
  MainOptions.SetByte(MainOpt::GuitarTuningType, 0);
}

TEST_F(NotationPrintTest, APrintedMemoBeginsOneEmptyLineBelowTheMusic) {
  Bars(2);
  SetLeadSheetMemo("Memo first line\n");
  TPageSettings settings = PrintPageSettings();
  settings.IncludeMemo = true;
  TNotationPagePrinter printer(1, true, settings);
  QImage page(kWidth, kHeight, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    ASSERT_TRUE(printer.PrintSetup(&p, kWidth, kHeight, kDpi));
    printer.PrintPage(&p, 1);
  }
  SetLeadSheetMemo("");
  EXPECT_TRUE(printer.Finished());
  EXPECT_EQ(printer.MemoLinesDrawn, 1);
  // The lowest staff line runs across most of the page; the memo's ink is the first below it.
  int lowestLine = -1;
  for (int y = 0; y < page.height(); ++y) {
    int dark = 0;
    for (int x = 0; x < page.width(); ++x) dark += Dark(page, x, y);
    if (dark > page.width() / 2) lowestLine = y;
  }
  ASSERT_GT(lowestLine, 0);
  // Past the line's own thickness, the first ink below it.
  const QRect left(0, 0, page.width() / 2, 1);
  int y = lowestLine + 1;
  while (y < page.height() && AnyDark(page, left.translated(0, y))) ++y;
  int memoTop = -1;
  for (; y < page.height() && memoTop < 0; ++y)
    if (AnyDark(page, left.translated(0, y))) memoTop = y;
  ASSERT_GT(memoTop, 0) << "the memo is printed";
  // A staff's height of room, then one empty memo line, then the text.
  const QFontMetrics fm(LeadSheetMemoFont(kDpi));
  EXPECT_GE(memoTop - lowestLine, printer.StaffHeight + fm.height());
}

// A bar's section letter chosen from the notation window's menu is printed,
// boxed, centred on the start of its bar and standing on the top line of its
// line's upper staff; a bass-only printout puts it on the bass staff.
TEST_F(NotationPrintTest, BarSectionLettersStandOnTheirBarsUpperStaff) {
  Bars(6);
  PrintSet.PrintBarsPerLine = 2;
  ClearBarChanges();
  SetBarSectionLetter(5, 2);  // B at the start of the last line
  SetBarSectionLetter(6, 3);  // C in its middle
  struct Rendered {
    QImage image;
    std::vector<TPrintedLine> lines;
    std::vector<TDrawnText> letters;
    int32_t leftMargin = 0;
  };
  auto render = [] {
    TNotationPagePrinter printer(1, true);
    Rendered r;
    r.image = QImage(kWidth, kHeight, QImage::Format_RGB32);
    r.image.fill(Qt::white);
    QPainter p(&r.image);
    printer.PrintSetup(&p, kWidth, kHeight, kDpi);
    printer.PrintPage(&p, 1);
    r.lines = printer.Lines;
    for (const TDrawnText& t : printer.Texts)
      if (t.Kind == 5) r.letters.push_back(t);
    r.leftMargin = printer.LeftMarginPixels;
    return r;
  };
  const Rendered page = render();
  Save({page.image}, "bar_section_letters");
  ASSERT_EQ(page.lines.size(), 3u);
  ASSERT_EQ(page.letters.size(), 2u);  // (the texts of the line drawn last)
  const TPrintedLine& last = page.lines[2];
  ASSERT_EQ(last.FirstMeasure, 5);
  EXPECT_EQ(page.letters[0].Text, "B");
  EXPECT_EQ(page.letters[1].Text, "C");
  for (const TDrawnText& t : page.letters) {
    EXPECT_EQ(t.Box.bottom() + 1, last.TopStaffTop) << t.Text;
    EXPECT_GT(t.Box.center().x() + page.leftMargin, last.Left) << t.Text;
    EXPECT_LT(t.Box.center().x() + page.leftMargin, last.Right) << t.Text;
  }
  // Bar 6 starts half way along the notes of a line of two equal bars.
  const int32_t start = page.letters[0].Box.center().x() + page.leftMargin;
  EXPECT_NEAR(page.letters[1].Box.center().x() + page.leftMargin, (start + last.Right) / 2, 3);
  // On paper: ink above the last line's staff where the first line has none.
  ClearBarChanges();
  const Rendered plain = render();
  ASSERT_TRUE(plain.letters.empty());
  auto above = [&](const TPrintedLine& l) {
    return QRect(l.Left, l.TopStaffTop - page.letters[0].Box.height(), l.Right - l.Left, page.letters[0].Box.height() - 1);
  };
  EXPECT_NE(page.image.copy(above(last)), plain.image.copy(above(last)));
  EXPECT_EQ(page.image.copy(above(page.lines[0])), plain.image.copy(above(page.lines[0])));
  // Without the treble staff the letter stands on the bass staff.
  SetBarSectionLetter(5, 2);
  NotationVars.PrintIncludeTrebleClef = false;
  const Rendered bass = render();
  NotationVars.PrintIncludeTrebleClef = true;
  ClearBarChanges();
  ASSERT_EQ(bass.letters.size(), 1u);
  ASSERT_EQ(bass.lines.size(), 3u);
  EXPECT_EQ(bass.letters[0].Box.bottom() + 1, bass.lines[2].TopStaffTop);
}

TEST_F(NotationPrintTest, BarRectanglesEncloseTheBarsDrawn) {
  Bars(6);
  PrintSet.PrintBarsPerLine = 4;
  PrintSet.PrintStavesPerPage = 4;
  std::vector<std::string> rects;
  const std::vector<QImage> pages = RenderTrackPages(1, 1024, 768, 67, true, &rects);
  ASSERT_EQ(rects.size(), 6u);
  int page = 0, bar = 0, left = 0, top = 0, right = 0, bottom = 0, prevRight = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    ASSERT_EQ(std::sscanf(rects[i].c_str(), "BarRect=%d,%d,%d,%d,%d,%d", &page, &bar, &left, &top, &right, &bottom), 6)
        << rects[i];
    EXPECT_EQ(bar, static_cast<int>(i) + 1);
    EXPECT_GT(right, left);
    EXPECT_GT(bottom, top);
    // Bars of one line follow each other; the next line starts again at the left.
    if (bar == 5) {
      EXPECT_LT(left, prevRight);
    } else if (bar > 1) {
      EXPECT_NEAR(left, prevRight + 1, 1);  // each edge rounds on its own
    }
    prevRight = right;
    // A bar line stands at the bar's right edge, across its staves.
    ASSERT_GE(page, 1);
    ASSERT_LE(page, static_cast<int>(pages.size()));
    const QImage& img = pages[static_cast<size_t>(page - 1)];
    bool line = false;
    for (int dx = -2; dx <= 3 && !line; ++dx) {
      int dark = 0, rows = 0;
      for (int y = top; y <= top + (bottom - top) / 4; ++y, ++rows) dark += Dark(img, right + dx, y) ? 1 : 0;
      line = dark * 10 >= rows * 9;
    }
    EXPECT_TRUE(line) << rects[i];
  }
}

}  // namespace
}  // namespace vx
