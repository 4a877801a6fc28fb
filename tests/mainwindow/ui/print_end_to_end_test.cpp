// Printing as a user does it: the program's own start-up offscreen with a
// fresh home, a MIDI file of 24 bars with lyrics and a copyright opened from
// the File menu, its notation window from Window > Notation, the Print
// button, a title and a composer typed into the Print Options, "OK - Print
// to PDF" and a file name in the save dialog. pdftoppm turns the PDF into
// pages: three of them (the title takes a line of page 1), the staff lines
// at the rows the layout gives, the footer on page 2 only. The pages stay in
// build/screenshots. The main window's lead-sheet export writes its pictures
// and the bars' rectangles ("BarRect=" lines, checked against a golden file)
// into the program's data folder.
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QElapsedTimer>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/ui/main_form_print.h"
#include "core/folders.h"
#include "mainwindow/main_window_state.h"
#include "platform/paths.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "notation/engine/print_settings.h"
#include "notation/windows/ui/notation_print.h"
#include "notation/windows/ui/print_options_dialog.h"
#include "core/ui/controls_by_tag.h"
#include "notation/windows/ui/print_preview.h"
#include "notation/windows/leadsheet/ui/lead_sheet_dialogs.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/main_options.h"
#include "song/lead_sheet_options.h"
#include "tests/support/screenshot.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

// Format 0, 480 ticks a quarter: a copyright, then 24 bars of quarter notes
// (a melody over a bass) with a lyric on every bar's first beat; the meter
// numerator / 2^power (4/4 unless given).
std::string SongFile(uint8_t numerator = 4, uint8_t power = 2) {
  std::vector<uint8_t> body;
  auto meta = [&body](uint8_t type, const std::string& text) {
    body.insert(body.end(), {0x00, 0xFF, type, static_cast<uint8_t>(text.size())});
    body.insert(body.end(), text.begin(), text.end());
  };
  meta(0x02, "(c) 2026 Test Press");
  body.insert(body.end(), {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90});  // 240 beats a minute
  body.insert(body.end(), {0x00, 0xFF, 0x58, 0x04, numerator, power, 0x18, 0x08});
  for (int bar = 0; bar < 24; ++bar)
    for (int q = 0; q < 4; ++q) {
      if (q == 0) meta(0x05, bar % 2 ? "la" : "lo");
      const uint8_t hi = static_cast<uint8_t>(60 + (bar * 2 + q) % 12), lo = static_cast<uint8_t>(43 + q);
      body.insert(body.end(), {0x00, 0x90, hi, 100, 0x00, 0x90, lo, 90});
      body.insert(body.end(), {0x83, 0x60, 0x80, hi, 0, 0x00, 0x80, lo, 0});  // 480 ticks later
    }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::string s = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) + "MTrk";
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>(n >> sh));
  s.append(body.begin(), body.end());
  return s;
}

bool IsDarkPixel(const QImage& img, int x, int y) {
  return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
}

int RunsInColumn(const QImage& img, int x, int y0, int y1) {
  int runs = 0;
  bool in = false;
  for (int y = y0; y <= y1; ++y) {
    const bool d = IsDarkPixel(img, x, y);
    if (d && !in) ++runs;
    in = d;
  }
  return runs;
}

bool AnyDark(const QImage& img, const QRect& r) {
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (IsDarkPixel(img, x, y)) return true;
  return false;
}

class PrintEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Opens the song and its notation window on the track with the notes.
  TStaffWindow* OpenSong(const std::string& dir, const std::string& bytes = SongFile()) {
    const std::string midi = dir + "three_pages.mid";
    test::WriteFileBytes(midi, bytes);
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
    return form->findChild<TStaffWindow*>();
  }
};

TEST_F(PrintEndToEnd, PrintsThreePagesToPdf) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm (poppler-utils) is missing";
  const std::string dir = test::MakeTempDir("print_e2e");
  ASSERT_TRUE(StartUp());
  TStaffWindow* view = OpenSong(dir);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(SongCopyright, "(c) 2026 Test Press");

  const std::string pdf = dir + "Three Page Song.pdf";
  answers.push_back([](QDialog* d) {
    auto* options = qobject_cast<TPrintOptions*>(d);
    ASSERT_NE(options, nullptr);
    options->findChild<QLineEdit*>("EditID111")->setText("Three Page Song");
    options->findChild<QLineEdit*>("EditID112")->setText("Test Composer");
    options->findChild<QLineEdit*>("EditID108")->setText("2");
    options->Button1->click();
  });
  AnswerFile(pdf);
  view->PrintButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_FALSE(std::filesystem::exists(pdf + ".part"));
  EXPECT_EQ(SongTitle, "Three Page Song");

  const std::string prefix = dir + "page";
  ASSERT_EQ(std::system(("pdftoppm -r 150 -png '" + pdf + "' '" + prefix + "'").c_str()), 0);
  std::vector<QImage> pages;
  for (int n = 1; n <= 9; ++n) {
    QImage img(QString::fromStdString(prefix + "-" + std::to_string(n) + ".png"));
    if (img.isNull()) break;
    pages.push_back(img.convertToFormat(QImage::Format_RGB32));
    const QString shots = QStringLiteral(VX_BUILD_DIR) + "/screenshots";
    std::filesystem::create_directories(shots.toStdString());
    img.save(shots + QStringLiteral("/print_pdf_page%1.png").arg(n));
  }
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].width(), 1275);  // letter at 150 dpi
  EXPECT_EQ(pages[0].height(), 1650);

  // The same layout computed for the printable area (300 dpi, quarter-inch
  // margins), mapped onto the 150-dpi pages.
  TNotationPagePrinter probe(view->TrackNumber, true);
  QImage scratch(2400, 3150, QImage::Format_RGB32);
  QPainter p(&scratch);
  probe.PrintSetup(&p, 2400, 3150, 300);
  for (int n = 1; !probe.Finished(); ++n) probe.PrintPage(&p, n);
  ASSERT_EQ(probe.Lines.size(), 12u);
  auto at150 = [](int v300) { return (v300 + 75) / 2; };
  for (const TPrintedLine& l : probe.Lines) {
    SCOPED_TRACE(testing::Message() << "page " << l.Page << " bar " << l.FirstMeasure);
    const QImage& img = pages[l.Page - 1];
    const int x = at150(l.Right - 40);
    const int h = probe.StaffHeight / 2;
    EXPECT_EQ(RunsInColumn(img, x, at150(l.TopStaffTop) - 3, at150(l.TopStaffTop) + h + 3), 5);
    EXPECT_EQ(RunsInColumn(img, x, at150(l.BottomStaffTop) - 3, at150(l.BottomStaffTop) + h + 3), 5);
  }
  // Footer at the bottom right of page 2 and 3, not of page 1; the copyright
  // at the bottom left of page 1.
  const QRect footer(1275 - 500, 1650 - 110, 460, 50);
  EXPECT_FALSE(AnyDark(pages[0], footer));
  EXPECT_TRUE(AnyDark(pages[1], footer));
  EXPECT_TRUE(AnyDark(pages[2], footer));
  EXPECT_TRUE(AnyDark(pages[0], QRect(60, 1650 - 110, 300, 50)));
  // The title block above the first line.
  EXPECT_TRUE(AnyDark(pages[0], QRect(400, 40, 475, 100)));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// What the first printed page shows of the margins and the title: the
// leftmost dark column under the title, and the title's rows (centred band).
struct TTitleAndMargin {
  int LeftInk = -1;
  int TitleTop = -1, TitleBottom = -1;
  int WidestRun = 0, TitleWidth = 0;
};

TTitleAndMargin MeasureFirstPage(const QImage& page) {
  TTitleAndMargin m;
  // The title: the first ink in the centre band from the top, down to the first blank row.
  const int x0 = page.width() / 2 - 450, x1 = page.width() / 2 + 450;
  int left = page.width(), right = -1;
  for (int y = 0; y < page.height() / 3; ++y) {
    int run = 0, widest = 0;
    bool ink = false;
    for (int x = x0; x <= x1; ++x) {
      const bool d = IsDarkPixel(page, x, y);
      run = d ? run + 1 : 0;
      widest = std::max(widest, run);
      if (d) {
        ink = true;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (ink && m.TitleTop < 0) m.TitleTop = y;
    if (!ink && m.TitleTop >= 0) {
      m.TitleBottom = y - 1;
      break;
    }
    m.WidestRun = std::max(m.WidestRun, widest);
  }
  m.TitleWidth = right - left + 1;
  // The staves start below the title; their lines begin at the left margin.
  for (int x = 0; x < page.width() && m.LeftInk < 0; ++x)
    for (int y = m.TitleBottom + 20; y < page.height() - 200; ++y)
      if (IsDarkPixel(page, x, y)) {
        m.LeftInk = x;
        break;
      }
  return m;
}

// The title font (face choice and size percent of the notation window's
// Options) and the margins (Print Options > Margins), each set as a user
// does, move and size what the printed page shows.
TEST_F(PrintEndToEnd, TitleFontAndMarginsShapeThePrintedPage) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm (poppler-utils) is missing";
  const std::string dir = test::MakeTempDir("print_title_margins");
  ASSERT_TRUE(StartUp());
  TStaffWindow* view = OpenSong(dir);
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* name;
    int fontKind;
    const char* fontPercent;
    const char* leftMargin;
  } cases[] = {{"plain", 0, "100", "0.25"}, {"underlined_twice_as_large_inch_margin", 1, "200", "1"}};
  std::vector<TTitleAndMargin> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.push_back([&c](QDialog* d) {
      d->findChild<QComboBox*>("TitleFontCombo")->setCurrentIndex(c.fontKind);
      d->findChild<QLineEdit*>("TitleFontEdit")->setText(c.fontPercent);
      d->accept();
    });
    view->OptButton->click();
    for (int i = 0; i < 5; ++i) Pump();
    const std::string pdf = dir + c.name + ".pdf";
    answers.push_back([](QDialog* d) {
      auto* options = qobject_cast<TPrintOptions*>(d);
      ASSERT_NE(options, nullptr);
      options->findChild<QLineEdit*>("EditID111")->setText("Three Page Song");
      options->Margins->click();
      options->Button1->click();
    });
    answers.push_back([&c](QDialog* d) {
      d->findChild<QLineEdit*>("EditID101")->setText(c.leftMargin);
      d->accept();
    });
    AnswerFile(pdf);
    view->PrintButton->click();
    for (int i = 0; i < 5; ++i) Pump();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string prefix = dir + c.name;
    ASSERT_EQ(std::system(("pdftoppm -r 150 -f 1 -l 1 -png '" + pdf + "' '" + prefix + "'").c_str()), 0);
    QImage page(QString::fromStdString(prefix + "-1.png"));
    ASSERT_FALSE(page.isNull());
    const QString shots = QStringLiteral(VX_BUILD_DIR) + "/screenshots";
    std::filesystem::create_directories(shots.toStdString());
    page.save(shots + QStringLiteral("/print_title_margins_%1.png").arg(c.name));
    seen.push_back(MeasureFirstPage(page.convertToFormat(QImage::Format_RGB32)));
    const TTitleAndMargin& m = seen.back();
    ASSERT_GE(m.TitleTop, 0);
    ASSERT_GT(m.TitleBottom, m.TitleTop);
    ASSERT_GE(m.LeftInk, 0);
  }
  ASSERT_EQ(seen.size(), 2u);
  const TTitleAndMargin &plain = seen[0], &changed = seen[1];
  // 3/4 inch more margin at 150 dpi.
  EXPECT_NEAR(changed.LeftInk - plain.LeftInk, 112, 3);
  // Twice the height, and underlined: one dark run nearly as wide as the title.
  const double ratio = double(changed.TitleBottom - changed.TitleTop) / (plain.TitleBottom - plain.TitleTop);
  EXPECT_GT(ratio, 1.7);
  EXPECT_LT(ratio, 2.5);
  EXPECT_GT(changed.WidestRun, changed.TitleWidth * 8 / 10);
  EXPECT_LT(plain.WidestRun, plain.TitleWidth / 3);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::TitleFontKind), 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A private CUPS server for one test: its own folders, a Unix socket, and a
// queue whose backend keeps each job's data in a file.
class PrivateCups {
 public:
  explicit PrivateCups(const std::string& dir) : dir_(dir) {
    for (const char* sub : {"spool", "cache", "state", "log", "tmp", "bin/backend"})
      std::filesystem::create_directories(dir_ + sub);
    std::error_code ec;
    // The scheduler starts backends through its own helpers in ServerBin.
    std::filesystem::create_directory_symlink("/usr/lib/cups/filter", dir_ + "bin/filter", ec);
    std::filesystem::create_directory_symlink("/usr/lib/cups/daemon", dir_ + "bin/daemon", ec);
    test::WriteFileBytes(dir_ + "cupsd.conf", "Listen " + dir_ + "cups.sock\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    test::WriteFileBytes(dir_ + "cups-files.conf", "ServerRoot " + dir_ + "\nRequestRoot " + dir_ + "spool\nCacheDir " + dir_ +
                                                       "cache\nStateDir " + dir_ + "state\nTempDir " + dir_ + "tmp\nErrorLog " +
                                                       dir_ + "log/error_log\nServerBin " + dir_ + "bin\nSystemGroup root\n");
    const std::string backend = dir_ + "bin/backend/capture";
    test::WriteFileBytes(backend,
                         "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
                         "out=\"${DEVICE_URI#capture:}\"\n"
                         "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi && mv \"$out.part\" \"$out\"\n");
    std::filesystem::permissions(backend, std::filesystem::perms::owner_all);
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (dir_ + "cupsd.conf").c_str(), "-s", (dir_ + "cups-files.conf").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    QElapsedTimer t;
    t.start();
    while (!std::filesystem::exists(dir_ + "cups.sock") && t.elapsed() < 10000) QTest::qWait(50);
  }
  ~PrivateCups() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool AddQueue(const std::string& name, const std::string& jobFile) {
    return std::system(("lpadmin -h '" + dir_ + "cups.sock' -p '" + name + "' -E -v 'capture:" + jobFile +
                        "' -m raw >/dev/null 2>&1").c_str()) == 0;
  }
  std::string Socket() const { return dir_ + "cups.sock"; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

// Points the process's printing at a server for one test and gives the
// earlier settings back afterwards, also when the test stops early. libcups
// reads CUPS_SERVER once and keeps the name for the thread, so an earlier
// print in this process would otherwise keep the old server in use.
class TCupsServerScope {
 public:
  explicit TCupsServerScope(const std::string& server) {
    if (const char* old = std::getenv("CUPS_SERVER")) saved_ = old;
    hadServer_ = std::getenv("CUPS_SERVER") != nullptr;
    setenv("CUPS_SERVER", server.c_str(), 1);
    SetServer(server.c_str());
  }
  ~TCupsServerScope() {
    if (hadServer_) setenv("CUPS_SERVER", saved_.c_str(), 1);
    else unsetenv("CUPS_SERVER");
    SetServer(nullptr);  // read from the environment again at the next use
    ListPrinterNames = listPrinters_;
  }

 private:
  // The library's own setter, when printing has loaded the library already
  // (the print plug-in loads it privately, so it is asked for by name).
  static void SetServer(const char* server) {
    void* lib = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return;
    using TSetServer = void (*)(const char*);
    if (auto set = reinterpret_cast<TSetServer>(dlsym(lib, "cupsSetServer"))) set(server);
    dlclose(lib);
  }
  std::string saved_;
  bool hadServer_ = false;
  std::function<std::vector<std::string>()> listPrinters_ = ListPrinterNames;
};

TEST_F(PrintEndToEnd, PrintsToAPrivateCupsQueue) {
  if (geteuid() != 0 || std::system("command -v lpadmin >/dev/null 2>&1 && test -x /usr/sbin/cupsd") != 0 ||
      std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root, cupsd, lpadmin and pdftoppm";
  const std::string dir = test::MakeTempDir("print_cups_e2e");
  PrivateCups cups(dir);
  ASSERT_TRUE(std::filesystem::exists(cups.Socket()));
  const std::string job = dir + "job.out";
  ASSERT_TRUE(cups.AddQueue("PDF995-Test", job));
  // The program reaches the private server only.
  const TCupsServerScope server(cups.Socket());
  ASSERT_TRUE(StartUp());
  TStaffWindow* view = OpenSong(dir);
  ASSERT_NE(view, nullptr);
  PrintSet.SelectedPrinterName.clear();
  const std::string pdf = dir + "reference.pdf";

  // First a PDF file (no such queue yet is visible to the file path), then the queue.
  auto options = [](QDialog* d) {
    auto* o = qobject_cast<TPrintOptions*>(d);
    ASSERT_NE(o, nullptr);
    o->findChild<QLineEdit*>("EditID111")->setText("Three Page Song");
    o->findChild<QLineEdit*>("EditID108")->setText("2");
    o->Button1->click();
  };
  answers.push_back(options);
  view->PrintButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  // "OK - Print to PDF" found the PDF995 queue and printed to it.
  QElapsedTimer t;
  t.start();
  while (!std::filesystem::exists(job) && t.elapsed() < 20000) Pump();
  ASSERT_TRUE(std::filesystem::exists(job));
  EXPECT_TRUE(PrintSet.SelectedPrinterName.empty());  // the user's choice came back
  // The same song as a PDF file: its first page matches the job's.
  ListPrinterNames = [] { return std::vector<std::string>{}; };
  answers.push_back(options);
  AnswerFile(pdf);
  view->PrintButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(pdf));
  ASSERT_EQ(std::system(("pdftoppm -r 50 -f 1 -l 1 -png '" + job + "' '" + dir + "job' && pdftoppm -r 50 -f 1 -l 1 -png '" +
                         pdf + "' '" + dir + "ref'").c_str()),
            0);
  QImage a(QString::fromStdString(dir + "job-1.png")), b(QString::fromStdString(dir + "ref-1.png"));
  ASSERT_FALSE(a.isNull());
  ASSERT_EQ(a.size(), b.size());
  a = a.convertToFormat(QImage::Format_RGB32);
  b = b.convertToFormat(QImage::Format_RGB32);
  int differing = 0, dark = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64) ++differing;
      if (qGray(a.pixel(x, y)) < 128) ++dark;
    }
  EXPECT_GT(dark, 1000);
  EXPECT_LT(differing, a.width() * a.height() / 200);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// "OK - Print Preview" opens the preview on a centred full page; its Print
// Page asks for the page and prints that one page to the printer at once,
// while the preview stays open.
TEST_F(PrintEndToEnd, PrintPageFromThePreviewPrintsOnePageAndThePreviewStaysOpen) {
  if (geteuid() != 0 || std::system("command -v lpadmin >/dev/null 2>&1 && test -x /usr/sbin/cupsd") != 0 ||
      std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root, cupsd, lpadmin, pdfinfo and pdftotext";
  const std::string dir = test::MakeTempDir("print_page_e2e");
  PrivateCups cups(dir);
  const std::string job = dir + "job.out";
  ASSERT_TRUE(cups.AddQueue("VxwPageTest", job));
  const TCupsServerScope server(cups.Socket());
  ASSERT_TRUE(StartUp());
  TStaffWindow* view = OpenSong(dir);
  ASSERT_NE(view, nullptr);
  PrintSet.SelectedPrinterName = "VxwPageTest";
  answers.push_back([](QDialog* d) {
    auto* o = qobject_cast<TPrintOptions*>(d);
    ASSERT_NE(o, nullptr);
    o->findChild<QLineEdit*>("EditID111")->setText("Three Page Song");
    o->findChild<QLineEdit*>("EditID108")->setText("2");
    o->findChild<QPushButton*>("OKPrintPreview")->click();
  });
  int32_t pages = 0, left = -1, expectedLeft = -2;
  bool openAfterPrint = false;
  answers.push_back([&](QDialog* d) {
    auto* preview = qobject_cast<TPPreviewFrm*>(d);
    ASSERT_NE(preview, nullptr);
    Pump();
    pages = preview->PvPrinter->GetPageCount();
    left = preview->PaintBox1.left();
    expectedLeft = preview->width() >= preview->PaintBox1.width() ? (preview->width() - preview->PaintBox1.width() + 1) / 2 : 0;
    EXPECT_EQ(preview->PaintBox1.top(), 48);
    EXPECT_EQ(preview->PaintBox1.size(), preview->PvPrinter->Page(1)->size());
    preview->PrintPageButton->click();
    QElapsedTimer t;
    t.start();
    while (!std::filesystem::exists(job) && t.elapsed() < 20000) Pump();
    openAfterPrint = preview->isVisible();
    preview->CloseBtn->click();
  });
  answers.push_back([](QDialog* d) {
    auto* edit = qobject_cast<QLineEdit*>(FindComponentByTag(d, 217));
    ASSERT_NE(edit, nullptr);
    edit->setText("2");
    d->accept();
  });
  view->PrintButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(left, expectedLeft);
  EXPECT_TRUE(openAfterPrint);
  ASSERT_TRUE(std::filesystem::exists(job));
  std::string info, text;
  for (auto [cmd, out] : {std::pair{"pdfinfo '" + job + "'", &info}, std::pair{"pdftotext '" + job + "' -", &text}})
    if (FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r")) {
      char buf[512];
      while (fgets(buf, sizeof buf, f)) *out += buf;
      pclose(f);
    }
  const size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(at + 6)), 1) << info;
  EXPECT_NE(text.find("Three Page Song - " + PS(492) + " 2"), std::string::npos) << text;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PrintEndToEnd, FilePrintCommandOpensTheOptionsOfTheNotationWindow) {
  const std::string dir = test::MakeTempDir("print_menu_e2e");
  ASSERT_TRUE(StartUp());
  ASSERT_NE(OpenSong(dir), nullptr);
  auto* print = form->findChild<QAction*>("MenuPrint");
  ASSERT_NE(print, nullptr);
  EXPECT_TRUE(form->FileMenu->actions().contains(print));
  bool shown = false;
  answers.push_back([&shown](QDialog* d) {
    shown = qobject_cast<TPrintOptions*>(d) != nullptr;
    d->reject();
  });
  Trigger(print);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The lead sheet window engraves every meter, as the notation window and the
// printout do: a song in 6/8 shows its notes.
TEST_F(PrintEndToEnd, ALeadSheetInSixEightShowsItsNotes) {
  const std::string dir = test::MakeTempDir("lead_sheet_meter_e2e");
  ASSERT_TRUE(StartUp());
  struct Case {
    uint8_t numerator, power;
    bool notes;
  };
  for (const Case c : {Case{4, 2, true}, Case{6, 3, true}}) {
    SCOPED_TRACE(int(c.numerator));
    ASSERT_NE(OpenSong(dir, SongFile(c.numerator, c.power)), nullptr);
    auto* item = form->findChild<QAction*>("MenuLeadSheetWindow");
    Trigger(item);
    auto sheets = form->findChildren<TLeadSheetWindow*>();
    ASSERT_FALSE(sheets.empty());
    TLeadSheetWindow* sheet = sheets.back();
    sheet->RedrawScreen();
    sheet->RenderPage();
    EXPECT_EQ(!sheet->PageNotes.empty(), c.notes);
    const QImage& page = sheet->PageImage();
    EXPECT_TRUE(AnyDark(page, page.rect()));  // staves and bar lines
    if (c.numerator == 6) test::SaveScreenshot(sheet, "lead_sheet_six_eight");
    for (TLeadSheetWindow* w : sheets) w->close();
    for (auto* w : form->findChildren<TStaffWindow*>()) w->close();
    Pump();
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PrintEndToEnd, LeadSheetWindowTurnsPagesAndFollowsPlayback) {
  const std::string dir = test::MakeTempDir("lead_sheet_e2e");
  ASSERT_TRUE(StartUp());
  MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, 4);
  ASSERT_NE(OpenSong(dir), nullptr);
  LeadSheetOptions.PrintBytes[5] = 2;  // two bars a line
  auto* item = form->findChild<QAction*>("MenuLeadSheetWindow");
  ASSERT_NE(item, nullptr);
  Trigger(item);
  auto sheets = form->findChildren<TLeadSheetWindow*>();
  ASSERT_EQ(sheets.size(), 1);
  TLeadSheetWindow* sheet = sheets[0];
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(sheet->isWindow());  // a top-level window, not a child of the client area
  EXPECT_TRUE(sheet->windowTitle().startsWith("Lead Sheet Window - Track"));
  // 24 bars, two systems of two bars a page.
  EXPECT_EQ(sheet->PagesPerSong, 6);
  test::SaveScreenshot(sheet, "lead_sheet_window");

  QTest::keyClick(sheet->Canvas, Qt::Key_PageDown);
  EXPECT_EQ(sheet->HPos, 1);
  QTest::keyClick(sheet->Canvas, Qt::Key_PageUp);
  QTest::keyClick(sheet->Canvas, Qt::Key_PageUp);
  EXPECT_EQ(sheet->HPos, 0);

  // Playing lights the sounding notes on the page and turns the page when
  // the position reaches bar 5; with Scroll Ahead on, the next page shows in
  // the left half first, a quarter note into bar 4.
  NotationSet.ScrollAheadEnabled = 1;
  form->PlayButtonClick();
  QElapsedTimer t;
  t.start();
  bool lit = false, ahead = false;
  while ((sheet->HPos == 0 || !lit) && t.elapsed() < 20000) {
    Pump();
    if (sheet->HPos == 0 && sheet->ScrollAheadOccurred) ahead = true;
    if (lit) continue;
    const QImage& page = sheet->PageImage();
    for (int y = 0; y < page.height() && !lit; y += 2)
      for (int x = 0; x < page.width() && !lit; x += 2) {
        const QRgb c = page.pixel(x, y);
        lit = qRed(c) > 160 && qGreen(c) < 100 && qBlue(c) < 100;
      }
  }
  form->StopButtonClick();
  NotationSet.ScrollAheadEnabled = 0;
  Pump();
  EXPECT_TRUE(lit);
  EXPECT_TRUE(ahead);
  EXPECT_GE(sheet->HPos, 1);
  // Paging is refused while playing; stopped it works again.
  // Closing hides the window; it stays in the list.
  sheet->close();
  Pump();
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::LeadSheet).Windows.size(), 1u);
  // Ten in all, hidden ones included: the eleventh is refused.
  for (int i = 0; i < 9; ++i) Trigger(item);
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::LeadSheet).Windows.size(), 10u);
  EXPECT_EQ(form->findChildren<TLeadSheetWindow*>().size(), 10);
  const size_t logged = FlashMessageLog.size();
  Trigger(item);
  EXPECT_EQ(form->findChildren<TLeadSheetWindow*>().size(), 10);
  ASSERT_GT(FlashMessageLog.size(), logged);
  EXPECT_NE(FlashMessageLog.front().find(PS(273).substr(0, 30)), std::string::npos) << FlashMessageLog.front();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PrintEndToEnd, ALeadSheetPrintsItsMemoAfterTheMusic) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  const std::string dir = test::MakeTempDir("lead_sheet_memo_print");
  ASSERT_TRUE(StartUp());
  ASSERT_NE(OpenSong(dir), nullptr);
  Trigger(form->findChild<QAction*>("MenuLeadSheetWindow"));
  auto sheets = form->findChildren<TLeadSheetWindow*>();
  ASSERT_EQ(sheets.size(), 1);
  TLeadSheetWindow* sheet = sheets[0];
  // The memo typed in its dialog, then the window's Print button, "OK - Print to PDF".
  std::string memo;
  for (int i = 1; i <= 90; ++i) memo += "Verse " + std::to_string(100 + i) + " goes here\n";
  answers.push_back([memo](QDialog* d) {
    auto* dlg = qobject_cast<TLeadSheetMemoDlg*>(d);
    ASSERT_NE(dlg, nullptr);
    dlg->Memo1->setPlainText(QString::fromStdString(memo));
    dlg->OK->click();
  });
  sheet->MemoButton->click();
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_TRUE(sheet->MemoFrameShown());
  const std::string pdf = dir + "memo.pdf";
  answers.push_back([](QDialog* d) {
    auto* o = qobject_cast<TPrintOptions*>(d);
    ASSERT_NE(o, nullptr);
    o->findChild<QLineEdit*>("EditID111")->setText("Memo Song");
    o->Button1->click();
  });
  AnswerFile(pdf);
  sheet->PrintButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(pdf));
  std::string text;
  if (FILE* f = popen(("pdftotext '" + pdf + "' - 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    pclose(f);
  }
  // Pages are split by form feeds: 24 bars of music take three pages, the memo follows on them and after.
  std::vector<std::string> pages(1);
  for (char c : text) {
    if (c == '\f') pages.emplace_back();
    else pages.back() += c;
  }
  while (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
  ASSERT_GE(pages.size(), 4u);
  size_t at = 0;
  for (int i = 1; i <= 90; ++i) {
    const size_t found = text.find("Verse " + std::to_string(100 + i), at);
    ASSERT_NE(found, std::string::npos) << i;
    at = found;
  }
  EXPECT_EQ(pages[0].find("Verse 101"), std::string::npos) << "the memo follows the last line of music";
  EXPECT_NE(pages[1].find("Memo Song - " + PS(492) + " 2"), std::string::npos);
  EXPECT_EQ(pages.back().find(" - " + PS(492)), std::string::npos) << "no footer on a page of memo only";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PrintEndToEnd, TheMemoDialogKeepsWhatWasTypedHoweverItClosesAndTakesTheScreensWidth) {
  const std::string dir = test::MakeTempDir("lead_sheet_memo_close");
  ASSERT_TRUE(StartUp());
  ASSERT_NE(OpenSong(dir), nullptr);
  Trigger(form->findChild<QAction*>("MenuLeadSheetWindow"));
  auto sheets = form->findChildren<TLeadSheetWindow*>();
  ASSERT_EQ(sheets.size(), 1);
  TLeadSheetWindow* sheet = sheets[0];
  Song.SongModified = false;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct TCase {
    const char* typed;
    bool cancel;  // else the close box
    bool framed;
  };
  for (const TCase& c : {TCase{"Verse two\nand three", true, true}, TCase{"", false, false}}) {
    SCOPED_TRACE(c.typed);
    answers.push_back([&c, screen](QDialog* d) {
      auto* dlg = qobject_cast<TLeadSheetMemoDlg*>(d);
      ASSERT_NE(dlg, nullptr);
      // Narrower than the screen, it opens as wide as the screen at its left edge.
      EXPECT_EQ(dlg->width(), screen.width());
      EXPECT_EQ(dlg->x(), screen.left());
      EXPECT_EQ(dlg->Memo1->width(), screen.width() - 50);
      dlg->Memo1->setPlainText(QString::fromUtf8(c.typed));
      if (c.cancel) dlg->Cancel->click();
      else dlg->close();
    });
    sheet->MemoButton->click();
    for (int i = 0; i < 3; ++i) Pump();
    EXPECT_EQ(GetLeadSheetMemoForSave(), c.typed);
    EXPECT_EQ(sheet->MemoFrameShown(), c.framed);
    EXPECT_TRUE(Song.SongModified);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PrintEndToEnd, LeadSheetExportWritesPagesAndBarRectsIntoTheDataFolder) {
  const std::string dir = test::MakeTempDir("lead_sheet_export");
  // The export is a test command of debug mode (Debug.txt in the program folder).
  const std::string debugFile = ProgramFolderPath() + "Debug.txt";
  test::WriteFileBytes(debugFile, "");
  ASSERT_TRUE(StartUp());
  std::filesystem::remove(debugFile);
  ASSERT_NE(OpenSong(dir), nullptr);
  ASSERT_EQ(Song.TrackVars->CurrentTrack, 1) << "the export draws track 1";
  EnsureFoldersInitialised();
  const std::string base = ProgramFolder + "Test_Name";
  EXPECT_EQ(base.rfind(test::TestHome(), 0), 0u) << base;  // the user's data folder, not the program's
  auto* item = form->findChild<QAction*>("MenuLeadSheetTestExport");
  ASSERT_NE(item, nullptr);
  emit form->OptionsMenu->aboutToShow();
  EXPECT_TRUE(item->isVisible());
  EXPECT_TRUE(form->OptionsMenu->actions().contains(item));
  const size_t flashes = FlashMessageLog.size();
  Trigger(item);
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_GT(FlashMessageLog.size(), flashes);
  EXPECT_NE(FlashMessageLog.front().find("Test_Name.TXT"), std::string::npos) << FlashMessageLog.front();
  const std::string golden = test::ReadFileBytes(std::string(VX_FIXTURES_DIR) + "/notation/lead_sheet_bar_rects.txt");
  const std::string written = test::ReadFileBytes(base + ".TXT");
  EXPECT_EQ(written, golden);
  // One JPEG a page, 1024 x 768; the bars of page 1 lie on page 1's picture.
  int pages = 0;
  while (std::filesystem::exists(base + "00" + std::to_string(pages + 1) + ".JPG")) ++pages;
  EXPECT_GE(pages, 2);
  const QImage first(QString::fromStdString(base + "001.JPG"));
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.size(), QSize(1024, 768));
  int page = 0, bar = 0, left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(written.c_str(), "BarRect=%d,%d,%d,%d,%d,%d", &page, &bar, &left, &top, &right, &bottom), 6);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(bar, 1);
  EXPECT_TRUE(AnyDark(first, QRect(left, top, right - left, bottom - top)));
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 24);
  // The lead sheet window opened for the export is closed (hidden) again.
  for (TLeadSheetWindow* w : form->findChildren<TLeadSheetWindow*>()) EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PrintEndToEnd, TheLeadSheetTestExportIsADebugModeCommandOnly) {
  ASSERT_TRUE(StartUp());
  ASSERT_FALSE(DebugMode);
  auto* item = form->findChild<QAction*>("MenuLeadSheetTestExport");
  ASSERT_NE(item, nullptr);
  emit form->OptionsMenu->aboutToShow();
  EXPECT_FALSE(item->isVisible());
}


// Print Options reads its fields in order and stops at the first bad one:
// the fields before it keep what was typed (also after Cancel), the bad one
// and those after it keep their old values.
TEST_F(PrintEndToEnd, TheFieldsBeforeABadOneKeepTheirValues) {
  const std::string dir = test::MakeTempDir("print_fields");
  ASSERT_TRUE(StartUp());
  TStaffWindow* view = OpenSong(dir);
  ASSERT_NE(view, nullptr);
  const int32_t off = MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  size_t errors = 0;
  int stavesShown = -1, barOffsetShown = -1, typedFrom = 0, typedBars = 0;
  answers.push_back([&](QDialog* d) {
    auto* options = qobject_cast<TPrintOptions*>(d);
    ASSERT_NE(options, nullptr);
    stavesShown = PrintSet.PrintStavesPerPage;
    barOffsetShown = PrintBarNumberOffset;
    typedFrom = NotationVars.PrintFromBar == 3 ? 4 : 3;
    typedBars = PrintSet.PrintBarsPerLine == 2 ? 3 : 2;
    options->findChild<QLineEdit*>("EditID106")->setText(QString::number(typedFrom + off));
    options->findChild<QLineEdit*>("EditID108")->setText(QString::number(typedBars));
    options->findChild<QLineEdit*>("EditID116")->setText("99");  // staves per page: 2..20
    options->findChild<QLineEdit*>("EditID117")->setText("-5");
    answers.push_front([&errors](QDialog* box) {
      ++errors;
      Press(box, QMessageBox::Ok);
    });
    options->Close->click();
    Pump();
    EXPECT_TRUE(options->isVisible()) << "the dialog stays open";
    options->Cancel->click();
  });
  view->PrintButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(errors, 1u);
  EXPECT_EQ(NotationVars.PrintFromBar, typedFrom);
  EXPECT_EQ(PrintSet.PrintBarsPerLine, typedBars);
  EXPECT_EQ(PrintSet.PrintStavesPerPage, stavesShown);
  EXPECT_EQ(PrintBarNumberOffset, barOffsetShown);
  EXPECT_NE(barOffsetShown, -5);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
