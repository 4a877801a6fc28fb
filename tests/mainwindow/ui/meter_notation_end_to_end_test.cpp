// Notes in every meter, seen as a user sees them: the program's own start-up
// offscreen with a fresh home, a MIDI file opened from the File menu, its
// notation window from Window > Notation, and the Print button's "OK - Print
// to PDF". For each meter (and a song that changes meter) the note heads
// found in the window's picture equal the notes of the bars in view, and the
// heads found on the PDF's pages (pdftoppm) equal the notes of the song. A
// 4/4 song turned to 2/2 through Edit > Meter keeps its notes. The pictures
// stay in build/screenshots.
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mainwindow/child_windows.h"
#include "notation/windows/ui/notation_print.h"
#include "notation/windows/ui/print_options_dialog.h"
#include "notation/windows/ui/staff_window.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

constexpr int kPPQ = 480;

// One bar's meter and its rhythm in eighths (filled heads only: eighths,
// quarters and dotted quarters), chosen so that no note needs a tie.
struct TMeterBar {
  int Numerator, Denominator;
  std::vector<int> Eighths;
};

TMeterBar BarOf(int num, int den) {
  static const std::map<std::pair<int, int>, std::vector<int>> rhythms = {
      {{4, 4}, {2, 2, 1, 1, 1, 1}},       {{3, 4}, {2, 1, 1, 2}},
      {{2, 2}, {2, 2, 1, 1, 1, 1}},       {{3, 2}, {2, 2, 1, 1, 1, 1, 2, 2}},
      {{6, 4}, {3, 1, 2, 2, 2, 2}},       {{6, 8}, {1, 1, 1, 3}},
      {{9, 8}, {1, 1, 1, 3, 2, 1}},       {{12, 8}, {1, 1, 1, 3, 2, 1, 1, 1, 1}},
      {{5, 4}, {2, 2, 2, 1, 1, 1, 1}},    {{7, 8}, {1, 1, 1, 1, 1, 1, 1}},
  };
  return {num, den, rhythms.at({num, den})};
}

struct TMeterSong {
  std::string Bytes;
  std::vector<int32_t> NoteTicks;
};

// Format 0: the bars' meters as time signatures where they change, one
// melody line on the treble staff.
TMeterSong MeterSong(const std::vector<TMeterBar>& bars) {
  std::vector<uint8_t> body;
  TMeterSong song;
  auto delta = [&body](uint32_t d) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = d & 0x7F;
    while (d >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (d & 0x7F));
    while (n) body.push_back(buf[--n]);
  };
  body.insert(body.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 120 beats a minute
  static const uint8_t kPitches[] = {72, 76, 74, 79, 77, 71, 81, 67, 74, 72, 69, 76};
  int pitch = 0;
  int32_t now = 0, last = 0;
  int prevNum = 0, prevDen = 0;
  for (const TMeterBar& b : bars) {
    if (b.Numerator != prevNum || b.Denominator != prevDen) {
      int dd = 0;
      while ((1 << dd) < b.Denominator) ++dd;
      delta(static_cast<uint32_t>(now - last));
      last = now;
      body.insert(body.end(), {0xFF, 0x58, 0x04, static_cast<uint8_t>(b.Numerator), static_cast<uint8_t>(dd), 0x18, 0x08});
      prevNum = b.Numerator;
      prevDen = b.Denominator;
    }
    for (int e : b.Eighths) {
      const uint8_t p = kPitches[pitch++ % sizeof kPitches];
      const int32_t len = e * kPPQ / 2;
      delta(static_cast<uint32_t>(now - last));
      body.insert(body.end(), {0x90, p, 100});
      delta(static_cast<uint32_t>(len - len / 8));
      body.insert(body.end(), {0x80, p, 0});
      song.NoteTicks.push_back(now);
      last = now + len - len / 8;
      now += len;
    }
  }
  delta(static_cast<uint32_t>(std::max(now - last, 0)));
  body.insert(body.end(), {0xFF, 0x2F, 0x00});
  song.Bytes = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk";
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int sh = 24; sh >= 0; sh -= 8) song.Bytes.push_back(static_cast<char>(n >> sh));
  song.Bytes.append(body.begin(), body.end());
  return song;
}

// Filled note heads in a region of a picture: dark pixels where a disc of
// two thirds of a staff space fits (stems, staff lines, beams, dots, flags
// and rests are thinner), counted as connected blobs. A blob counts only when
// one of the rows through its middle is light a head's width to both sides:
// where a sloped beam runs along a staff line the two can be as thick as a
// head, but they go on sideways.
int CountNoteHeads(const QImage& img, QRect region, double staffSpace, std::string* where = nullptr) {
  region = region.intersected(img.rect());
  const int r = std::max(1, static_cast<int>(staffSpace / 3.0 + 0.5));
  const int w = region.width(), h = region.height();
  std::vector<uint8_t> dark(static_cast<size_t>(w) * h), core(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dark[y * w + x] = qGray(img.pixel(region.left() + x, region.top() + y)) < 128;
  for (int y = r; y < h - r; ++y)
    for (int x = r; x < w - r; ++x) {
      bool all = dark[y * w + x];
      for (int dy = -r; dy <= r && all; ++dy)
        for (int dx = -r; dx <= r && all; ++dx)
          if (dx * dx + dy * dy <= r * r && !dark[(y + dy) * w + x + dx]) all = false;
      core[y * w + x] = all;
    }
  int blobs = 0;
  std::vector<int> stack;
  for (int i = 0; i < w * h; ++i) {
    if (!core[i]) continue;
    long sumX = 0, sumY = 0, count = 0;
    stack.push_back(i);
    core[i] = 0;
    while (!stack.empty()) {
      const int j = stack.back();
      stack.pop_back();
      const int x = j % w, y = j / w;
      sumX += x;
      sumY += y;
      ++count;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= w || yy >= h || !core[yy * w + xx]) continue;
          core[yy * w + xx] = 0;
          stack.push_back(yy * w + xx);
        }
    }
    const int cx = static_cast<int>(sumX / count), cy = static_cast<int>(sumY / count);
    const int side = static_cast<int>(staffSpace * 0.8 + 0.5);
    const auto lightAt = [&](int x, int y) { return x < 0 || x >= w || y < 0 || y >= h || !dark[y * w + x]; };
    bool alone = false;
    for (int y = cy - 1; y <= cy + 1 && !alone; ++y) alone = lightAt(cx - side, y) && lightAt(cx + side, y);
    if (!alone) continue;
    ++blobs;
    if (where) *where += " (" + std::to_string(region.left() + cx) + "," + std::to_string(region.top() + cy) + ")";
  }
  return blobs;
}

void SaveShot(const QImage& img, const std::string& name) {
  const std::string dir = std::string(VX_BUILD_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  img.save(QString::fromStdString(dir + "/" + name + ".png"));
}

class MeterNotationEndToEnd : public test::ProgramTest {
 protected:
  // Opens the song and the notation window of its track, drawn 1400 pixels wide.
  TStaffWindow* OpenSong(const std::string& midi) {
    AnswerFile(midi);
    form->MenuOpen->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    int slot = 0;
    for (int t = 1; t <= kSongTrackCount && !slot; ++t)
      for (EvPntr e = Song.TrackEventHeads[t]; e && !slot; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
        if ((e->EventType & 0xF0) == 0x90) slot = t;
    EXPECT_GT(slot, 0);
    ChangeCurrentTrack(slot);
    form->MenuStaffView->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    TStaffWindow* view = form->findChild<TStaffWindow*>();
    if (view) {
      view->resize(1400, 520);
      for (int i = 0; i < 5; ++i) Pump();
    }
    return view;
  }
  // The heads on the window's treble staff, and the notes of the bars it shows.
  void WindowHeads(TStaffWindow* view, const TMeterSong& song, int& found, int& inView, const std::string& shot) {
    view->RenderBackBuffer();
    const QImage img = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
    SaveShot(img, shot);
    const int ss = static_cast<int>(view->StaffSpace + 0.5);
    // Up to the line's last bar line (a final one is as thick as a head is high).
    int right = img.width();
    if (!view->BarLines.empty()) {
      right = 0;
      for (const TBarLineRec& b : view->BarLines) right = std::max(right, b.X - ss);
    }
    const QRect treble(view->SignatureWidth, view->StaffTop[0] - 4 * ss - view->VPos, right - view->SignatureWidth,
                       view->StaffHeight + 8 * ss);
    found = CountNoteHeads(img, treble, view->StaffSpace);
    inView = 0;
    for (int32_t t : song.NoteTicks) inView += t >= view->FirstQNoteTime && t < view->FirstQNoteTime + view->TicksPerScreen;
  }
  // Prints through the window's Print button to a PDF; the heads found on
  // its pages, -1 when pdftoppm is missing.
  std::string printedWhere;  // the heads found, by page
  int PrintedHeads(TStaffWindow* view, const std::string& dir, const std::string& name) {
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) return -1;
    const std::string pdf = dir + name + ".pdf";
    answers.push_back([](QDialog* d) {
      auto* options = qobject_cast<TPrintOptions*>(d);
      if (!options) return d->reject();
      options->Button1->click();
    });
    AnswerFile(pdf);
    view->PrintButton->click();
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_TRUE(std::filesystem::exists(pdf));
    const std::string prefix = dir + name + "-page";
    EXPECT_EQ(std::system(("pdftoppm -r 150 -png '" + pdf + "' '" + prefix + "'").c_str()), 0);
    // The layout of the same printout at 300 dpi tells where its lines stand.
    TNotationPagePrinter probe(view->TrackNumber, true);
    QImage scratch(2400, 3150, QImage::Format_RGB32);
    QPainter p(&scratch);
    std::vector<TPageNote> notes;
    probe.PageNotes = &notes;
    probe.PrintSetup(&p, 2400, 3150, 300);
    for (int n = 1; !probe.Finished() && n < 20; ++n) probe.PrintPage(&p, n);
    p.end();
    auto at150 = [](int v300) { return (v300 + 75) / 2; };
    const double ss = probe.StaffHeight / 4.0 / 2.0;
    int heads = 0;
    std::map<int, QImage> pages;
    for (const TPrintedLine& l : probe.Lines) {
      if (!pages.count(l.Page)) {
        const std::string file = prefix + "-" + std::to_string(l.Page) + ".png";
        QImage img(QString::fromStdString(file));
        EXPECT_FALSE(img.isNull()) << file;
        pages[l.Page] = img.convertToFormat(QImage::Format_RGB32);
        SaveShot(pages[l.Page], name + "_page" + std::to_string(l.Page));
      }
      // The line's music starts at its first note; the clef and meter stand before it.
      int left = l.Right;
      for (const TPageNote& n : notes)
        if (n.StaffTop0 == l.TopStaffTop && n.Note.XPosition < left) left = n.Note.XPosition;
      const int x0 = at150(left) - static_cast<int>(ss);
      // The line ends with its (last or final) bar line, as thick as a head is high.
      const int x1 = at150(l.Right) - static_cast<int>(ss);
      const QRect treble(x0, at150(l.TopStaffTop) - static_cast<int>(4 * ss), x1 - x0, static_cast<int>(12 * ss));
      printedWhere += "page " + std::to_string(l.Page) + ":";
      heads += CountNoteHeads(pages[l.Page], treble, ss, &printedWhere);
      printedWhere += "\n";
    }
    return heads;
  }
};

struct TMeterCase {
  const char* Name;
  std::vector<TMeterBar> Bars;
};

std::vector<TMeterBar> Repeat(TMeterBar b, int n) { return std::vector<TMeterBar>(static_cast<size_t>(n), b); }

class MeterNotationCases : public MeterNotationEndToEnd, public testing::WithParamInterface<TMeterCase> {};

TEST_P(MeterNotationCases, ShowsAndPrintsItsNotes) {
  const TMeterCase& c = GetParam();
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir(c.Name);
  const TMeterSong song = MeterSong(c.Bars);
  const std::string midi = dir + c.Name + ".mid";
  test::WriteFileBytes(midi, song.Bytes);
  TStaffWindow* view = OpenSong(midi);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(NumeratorAtMeasure(1), c.Bars[0].Numerator);
  int found = 0, inView = 0;
  WindowHeads(view, song, found, inView, std::string("window_") + c.Name);
  EXPECT_GT(inView, 0);
  EXPECT_EQ(found, inView) << "heads in the window";
  EXPECT_EQ(view->NumberOfNotes, inView) << "notes the window drew";
  const int printed = PrintedHeads(view, dir, c.Name);
  if (printed >= 0) EXPECT_EQ(printed, static_cast<int>(song.NoteTicks.size())) << "heads on the printed pages at\n" << printedWhere;
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

INSTANTIATE_TEST_SUITE_P(
    Meters, MeterNotationCases,
    testing::Values(TMeterCase{"meter_2_2", Repeat(BarOf(2, 2), 4)}, TMeterCase{"meter_3_2", Repeat(BarOf(3, 2), 4)},
                    TMeterCase{"meter_6_4", Repeat(BarOf(6, 4), 4)}, TMeterCase{"meter_6_8", Repeat(BarOf(6, 8), 4)},
                    TMeterCase{"meter_9_8", Repeat(BarOf(9, 8), 4)}, TMeterCase{"meter_12_8", Repeat(BarOf(12, 8), 4)},
                    TMeterCase{"meter_5_4", Repeat(BarOf(5, 4), 4)}, TMeterCase{"meter_7_8", Repeat(BarOf(7, 8), 4)},
                    TMeterCase{"meter_changes", {BarOf(4, 4), BarOf(6, 8), BarOf(3, 4), BarOf(2, 2), BarOf(7, 8),
                                                 BarOf(12, 8), BarOf(5, 4), BarOf(3, 2)}}),
    [](const testing::TestParamInfo<TMeterCase>& info) { return std::string(info.param.Name); });

// Ink of a time signature's digits in a box: dark pixels off the staff
// lines (rows dark across most of the box), as a share of the box.
double DigitInk(const QImage& img, QRect box) {
  box = box.intersected(img.rect());
  if (box.isEmpty()) return 0;
  int ink = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    int dark = 0;
    for (int x = box.left(); x <= box.right(); ++x) dark += qGray(img.pixel(x, y)) < 128;
    if (dark < box.width() * 8 / 10) ink += dark;
  }
  return static_cast<double>(ink) / (box.width() * box.height());
}

// The time signatures drawn inside the line (not at its start): text and box.
std::vector<TDrawnText> MeterChangesDrawn(const StaffWinObj2& staff) {
  std::vector<TDrawnText> out;
  for (const TDrawnText& t : staff.Texts)
    if (t.Kind == 14 && t.Box.left() > staff.SignatureWidth) out.push_back(t);
  return out;
}

// 3/4 from the second bar: the line that shows bars 1 and 2 draws the new
// meter after its bar line, on both staves, on the screen and on paper.
TEST_F(MeterNotationEndToEnd, AMeterChangeInsideTheLineIsDrawnAndPrinted) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("midline_meter");
  const TMeterSong song = MeterSong({BarOf(4, 4), BarOf(3, 4)});
  test::WriteFileBytes(dir + "midline.mid", song.Bytes);
  TStaffWindow* view = OpenSong(dir + "midline.mid");
  ASSERT_NE(view, nullptr);
  view->RenderBackBuffer();
  const QImage img = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
  SaveShot(img, "window_midline_meter");
  ASSERT_GE(view->FirstQNoteTime + view->TicksPerScreen, MeasureToTick(3)) << "both bars in one line";
  const std::vector<TDrawnText> shown = MeterChangesDrawn(*view);
  ASSERT_EQ(shown.size(), 2u) << "3/4 on the treble and bass staves";
  const int32_t barX = view->TicksToXPos(MeasureToTick(2));
  for (const TDrawnText& t : shown) {
    EXPECT_EQ(t.Text, "3/4");
    EXPECT_GE(t.Box.left(), barX);
    EXPECT_GT(DigitInk(img, t.Box.translated(0, -view->VPos)), 0.05) << "digits on the screen";
  }
  // The notes of the bar stand after it.
  int notesAfter = 0;
  for (int32_t i = 1; i <= view->NumberOfNotes; ++i)
    if (view->NoteArray[i].SeqPtr && view->NoteArray[i].SeqPtr->TimeStamp >= MeasureToTick(2)) {
      EXPECT_GT(view->NoteArray[i].XPosition, shown.front().Box.right());
      ++notesAfter;
    }
  EXPECT_GT(notesAfter, 0);

  // On paper: the Print button's "OK - Print to PDF", the page rasterised.
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is missing";
  const std::string pdf = dir + "midline.pdf";
  answers.push_back([](QDialog* d) {
    auto* options = qobject_cast<TPrintOptions*>(d);
    if (!options) return d->reject();
    options->Button1->click();
  });
  AnswerFile(pdf);
  view->PrintButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(pdf));
  ASSERT_EQ(std::system(("pdftoppm -r 150 -png -f 1 -l 1 '" + pdf + "' '" + dir + "midline-page'").c_str()), 0);
  QImage page(QString::fromStdString(dir + "midline-page-1.png"));
  ASSERT_FALSE(page.isNull());
  page = page.convertToFormat(QImage::Format_RGB32);
  SaveShot(page, "pdf_midline_meter");
  // The same layout at 300 dpi tells where the printed signature stands.
  TNotationPagePrinter probe(view->TrackNumber, true);
  QImage scratch(2400, 3150, QImage::Format_RGB32);
  QPainter p(&scratch);
  probe.PrintSetup(&p, 2400, 3150, 300);
  probe.PrintPage(&p, 1);
  p.end();
  ASSERT_EQ(probe.Lines.size(), 1u);
  const std::vector<TDrawnText> printed = MeterChangesDrawn(probe);
  ASSERT_EQ(printed.size(), 2u) << "3/4 on the printed line";
  for (const TDrawnText& t : printed) {
    EXPECT_EQ(t.Text, "3/4");
    // The page's printable area starts a quarter inch in (75 pixels at 300 dpi).
    const QRect at150((t.Box.left() + probe.LeftMarginPixels + 75) / 2, (t.Box.top() + 75) / 2, (t.Box.width() + 1) / 2,
                      (t.Box.height() + 1) / 2);
    EXPECT_GT(DigitInk(page, at150), 0.05) << "digits in the PDF at " << at150.x() << "," << at150.y();
  }
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

TEST_F(MeterNotationEndToEnd, CutTimeFromTheMeterDialogKeepsTheNotes) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("cut_time");
  const TMeterSong song = MeterSong(std::vector<TMeterBar>(4, BarOf(4, 4)));
  test::WriteFileBytes(dir + "common.mid", song.Bytes);
  TStaffWindow* view = OpenSong(dir + "common.mid");
  ASSERT_NE(view, nullptr);
  int before = 0, inView = 0;
  WindowHeads(view, song, before, inView, "window_common_time");
  EXPECT_EQ(before, inView);
  ASSERT_GT(before, 0);
  // Edit > Meter: numerator 2, denominator 2.
  answers.push_back([](QDialog* d) {
    auto* numerator = d->findChild<QLineEdit*>("EditID103");
    auto* denominator = d->findChild<QComboBox*>("ComboBoxID105");
    if (!numerator || !denominator) return d->reject();
    numerator->setText("2");
    denominator->setCurrentIndex(denominator->findText("2"));
    d->accept();
  });
  QAction* item = form->findChild<QAction*>("SetTimeSignaturemeter1");
  ASSERT_NE(item, nullptr);
  item->trigger();
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_EQ(MeterHead->Numerator, 2);
  EXPECT_EQ(MeterHead->Denominator, 2);
  int after = 0;
  WindowHeads(view, song, after, inView, "window_cut_time");
  EXPECT_EQ(after, inView);
  EXPECT_EQ(after, before);  // a 2/2 bar is as long as a 4/4 bar
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

}  // namespace
}  // namespace vx
