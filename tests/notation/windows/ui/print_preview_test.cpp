// The print preview and the page export: navigation buttons follow the
// page shown; a new page size prints every page again at that size; pages
// saved as BMP, JPEG and (through the page converter) PNG, GIF, PCX and TIF
// take the names the range gives and, read back with ImageMagick, match
// their page; a missing or failing converter is reported and nothing is
// called saved; the options and range dialogs refuse wrong entries.
#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <QScrollBar>

#include "audiowork/editing/disk_space_guards.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "notation/windows/ui/print_preview.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// A page with a frame, a diagonal and a block, so every pixel's place counts.
QImage MakePage(int w, int h, int n) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(Qt::black);
  p.drawRect(2, 2, w - 5, h - 5);
  p.drawLine(0, 0, w - 1, h - 1);
  p.fillRect(10 + 10 * n, 20, 15, 15, Qt::black);
  return img;
}

std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen((cmd + " 2>&1").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  return out;
}

bool HaveMagick() { return std::system("command -v identify >/dev/null 2>&1 && command -v compare >/dev/null 2>&1") == 0; }

std::vector<std::string>& Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}

class PrintPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("preview");
    CurrentSongFile = dir + "Song.SEQ";
    PrintPrev.PreviewPageWidth = 200;
    PrintPrev.PreviewPageHeight = 266;
    MainOptions.SetByte(MainOpt::PreviewSaveFileType, 0);
    MainOptions.SetByte(MainOpt::PreviewSaveResolution, 5);
    MainOptions.SetByte(MainOpt::PreviewJpegQuality, 95);
    PrintPrev.PageConverterPath = VX_BUILD_DIR "/vxw_pages";
    SetModalTimeout(5000);
    test::AnswerModalsInTurn(boxes, answers);
    // As in the program, a number out of range is said in the alert pop-up;
    // a test that started the program before this one leaves the program's own
    // handler installed, so each test sets it.
    Alerts().clear();
    SetShowAlertHandler([](const std::string& text, int32_t) { Alerts().push_back(text); });
  }
  void TearDown() override {
    SetShowAlertHandler(nullptr);
    SetModalHook({});
    CurrentSongFile.clear();
  }
  void Fill(int pages) {
    for (int i = 1; i <= pages; ++i) printer.NewPage(MakePage(PrintPrev.PreviewPageWidth, PrintPrev.PreviewPageHeight, i));
  }
  std::unique_ptr<TPPreviewFrm> Form() {
    return std::make_unique<TPPreviewFrm>(&printer, [this](int32_t w, int32_t h, int32_t) {
      ++reprints;
      std::vector<QImage> pages;
      for (int i = 1; i <= 5; ++i) pages.push_back(MakePage(w, h, i));
      return pages;
    }, nullptr);
  }
  std::string dir;
  TPvPrinter printer;
  int reprints = 0;
  std::deque<std::function<void(QDialog*)>> answers;
  std::vector<std::string> boxes;
};

TEST_F(PrintPreviewTest, NavigationFollowsThePageShown) {
  Fill(1);
  auto form = Form();
  for (QPushButton* b : {form->FirstBtn, form->PriorBtn, form->NextBtn, form->LastBtn}) EXPECT_FALSE(b->isEnabled());
  printer.Clear();
  Fill(3);
  form->DisplayPage(2);
  for (QPushButton* b : {form->FirstBtn, form->PriorBtn, form->NextBtn, form->LastBtn}) EXPECT_TRUE(b->isEnabled());
  form->LastBtn->click();
  EXPECT_EQ(form->PageDisplaying, 3);
  EXPECT_FALSE(form->NextBtn->isEnabled());
  EXPECT_FALSE(form->LastBtn->isEnabled());
  form->DisplayPage(9);  // out of range: ignored
  EXPECT_EQ(form->PageDisplaying, 3);
  form->FirstBtn->click();
  EXPECT_EQ(form->PageDisplaying, 1);
  EXPECT_FALSE(form->PriorBtn->isEnabled());
}

// The preview opens on a full page centred in the window, without printing
// the pages again; the full page is the size the print run made its pages.
TEST_F(PrintPreviewTest, TheFirstLayoutIsACentredFullPage) {
  SetFullPagePreviewSize();
  const QSize full(PrintPrev.PreviewPageWidth, PrintPrev.PreviewPageHeight);
  ASSERT_EQ(full.width(), full.height() * 600 / 800);
  PrintPrev.PreviewPageWidth = 200;
  PrintPrev.PreviewPageHeight = 266;
  Fill(1);
  auto form = Form();
  for (const int width : {full.width() + 301, full.width() - 40}) {
    SCOPED_TRACE(width);
    form->Initializing = true;
    form->resize(width, 700);
    const QPixmap shot = form->grab();  // the first paint
    QDir().mkpath(VX_BUILD_DIR "/screenshots");
    shot.save(QStringLiteral(VX_BUILD_DIR "/screenshots/print_preview_first_layout_%1.png").arg(width));
    EXPECT_FALSE(form->Initializing);
    EXPECT_EQ(form->PaintBox1.size(), full);
    EXPECT_EQ(form->PaintBox1.top(), 48);
    EXPECT_EQ(form->PaintBox1.left(), width >= full.width() ? (width - full.width() + 1) / 2 : 0);
  }
  EXPECT_EQ(reprints, 0);
  EXPECT_EQ(printer.GetPageCount(), 1);
  // The buttons stand in a row along the top of a panel as wide as the screen.
  QWidget* panel = form->FirstBtn->parentWidget();
  EXPECT_EQ(panel->geometry(), QRect(0, 0, QGuiApplication::primaryScreen()->geometry().width(), 33));
  EXPECT_GT(form->CloseBtn->geometry().left(), form->FirstBtn->geometry().right());
  for (QPushButton* b : {form->FirstBtn, form->ScreenWidthBtn, form->SaveRangeBtn, form->CloseBtn})
    EXPECT_GE(b->width(), 40) << b->text().toStdString();
}

// Print Page asks for the page (the page shown first), prints that page at
// once and leaves the preview open on the page it showed; Cancel prints nothing.
TEST_F(PrintPreviewTest, PrintPagePrintsTheChosenPageAndStaysOpen) {
  Fill(4);
  auto form = Form();
  std::vector<int32_t> printed;
  form->PrintOnePage = [&printed](int32_t page) { printed.push_back(page); };
  form->DisplayPage(2);
  QString offered;
  answers.push_back([&offered](QDialog* d) {
    auto* edit = qobject_cast<QLineEdit*>(FindComponentByTag(d, 217));
    ASSERT_NE(edit, nullptr);
    offered = edit->text();
    edit->setText("3");
    d->accept();
  });
  form->PrintPageButtonClick();
  EXPECT_EQ(offered, "2");
  EXPECT_EQ(printed, std::vector<int32_t>{3});
  EXPECT_EQ(form->PageNumberToPrint, 3);
  EXPECT_FALSE(form->PrintOnExit);
  EXPECT_EQ(form->result(), 0) << "the preview stays open";
  EXPECT_EQ(form->PageDisplaying, 2);
  answers.push_back([](QDialog* d) { d->reject(); });
  form->PrintPageButtonClick();
  EXPECT_EQ(printed.size(), 1u);
}

// Each button of the tool bar shows its own hint.
TEST_F(PrintPreviewTest, EachButtonShowsItsOwnHint) {
  Fill(1);
  auto form = Form();
  const std::pair<QPushButton*, int> rows[] = {
      {form->FirstBtn, 4692},        {form->PriorBtn, 4693},       {form->NextBtn, 4694}, {form->LastBtn, 4695},
      {form->OptBtn, 4696},          {form->ScreenWidthBtn, 4697}, {form->FullPageBtn, 4698},
      {form->PrintBtn, 4699},        {form->PrintPageButton, 4700}, {form->SaveBtn, 4701},
      {form->SaveRangeBtn, 4702},    {form->CloseBtn, 4703}};
  for (const auto& [b, id] : rows) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
    EXPECT_FALSE(b->toolTip().isEmpty());
    EXPECT_EQ(b->toolTip(), QString::fromStdString(PSHint(id)));
  }
}

TEST_F(PrintPreviewTest, ANewPageSizePrintsEveryPageAgain) {
  Fill(2);
  auto form = Form();
  form->AdjustWidthHeight(400, 533, true);
  EXPECT_EQ(reprints, 1);
  ASSERT_EQ(printer.GetPageCount(), 5);
  EXPECT_EQ(printer.Page(5)->size(), QSize(400, 533));
  EXPECT_EQ(PrintPrev.PrintDpi, 46);  // 533 / 11.5
  form->FullPageBtnClick();
  EXPECT_EQ(form->PaintBox1.top(), 48);
  EXPECT_EQ(PrintPrev.PreviewPageWidth, PrintPrev.PreviewPageHeight * 600 / 800);
  form->ScreenWidthBtnClick();
  EXPECT_EQ(form->PaintBox1.top(), 33);
  EXPECT_EQ(printer.Page(1)->width(), PrintPrev.PreviewPageWidth);
  EXPECT_EQ(reprints, 3);
  // Opt with a page 40 pixels wide is refused with the range in the alert
  // pop-up and the dialog stays; a right size is then taken.
  answers.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("WidthEdit")->setText("40");
    d->accept();
    EXPECT_TRUE(d->isVisible());
    d->findChild<QLineEdit*>("WidthEdit")->setText("300");
    d->findChild<QLineEdit*>("HeightEdit")->setText("400");
    d->accept();
  });
  form->OptBtnClick();
  EXPECT_EQ(boxes.size(), 1u) << "no box besides the dialog";
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("5000"), std::string::npos) << Alerts()[0];
  EXPECT_EQ(printer.Page(1)->size(), QSize(300, 400));
}

TEST_F(PrintPreviewTest, APageLargerThanTheWindowScrolls) {
  Fill(1);
  auto form = Form();
  form->resize(500, 400);
  form->AdjustWidthHeight(800, 1000, true);
  ASSERT_TRUE(form->VertScrollBar->isVisibleTo(form.get()));
  ASSERT_TRUE(form->HorzScrollBar->isVisibleTo(form.get()));
  const int bar = form->VertScrollBar->width();
  EXPECT_EQ(form->VRange, 1033 - (400 - bar));
  EXPECT_EQ(form->HRange, 800 - (500 - bar));
  // Scrolled to the ends, the page's bottom right corner shows above and left of the bars.
  form->VertScrollBar->setValue(form->VRange);
  form->HorzScrollBar->setValue(form->HRange);
  EXPECT_EQ(form->VPos, form->VRange);
  const QImage shot = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage page = printer.Page(1)->convertToFormat(QImage::Format_RGB32);
  const QRect corner(700, 900, 90, 90);
  EXPECT_EQ(shot.copy(corner.translated(form->PaintBox1.left() - form->HPos, form->PaintBox1.top() - form->VPos)),
            page.copy(corner));
  // The buttons stay at the top.
  EXPECT_EQ(form->FirstBtn->parentWidget()->y(), 0);
  // A page that fits needs no scrolling.
  form->AdjustWidthHeight(200, 266, true);
  EXPECT_FALSE(form->VertScrollBar->isVisibleTo(form.get()));
  EXPECT_FALSE(form->HorzScrollBar->isVisibleTo(form.get()));
  EXPECT_EQ(form->VPos, 0);
}

TEST_F(PrintPreviewTest, PagesTakeTheirNamesAndMatchTheirPage) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick is missing";
  Fill(5);
  auto form = Form();
  struct Case {
    uint8_t type;
    std::vector<std::string> names;  // for pages 3..5
    const char* fuzz;
  } cases[] = {
      {0, {"Song003.BMP", "Song004.BMP", "Song005.BMP"}, "0%"},
      {1, {"Song003.BMP", "Song004.BMP", "Song005.BMP"}, "0%"},
      {2, {"Song001.JPG", "Song002.JPG", "Song003.JPG"}, "30%"},
      {3, {"Song003.GIF", "Song004.GIF", "Song005.GIF"}, "0%"},
      {4, {"Song003.PCX", "Song004.PCX", "Song005.PCX"}, "0%"},
      {5, {"Song003.PNG", "Song004.PNG", "Song005.PNG"}, "0%"},
      {9, {"Song003.TIF", "Song004.TIF", "Song005.TIF"}, "0%"},
      {8, {"Song003.TIF", "Song004.TIF", "Song005.TIF"}, "0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() != ".SEQ") fs::remove(e.path());
    MainOptions.SetByte(MainOpt::PreviewSaveFileType, c.type);
    ASSERT_TRUE(form->SaveRange(3, 5)) << (boxes.empty() ? "" : boxes.back());
    EXPECT_TRUE(PrintPrev.OffscreenExportSaved);
    for (int k = 0; k < 3; ++k) {
      const std::string file = dir + c.names[k];
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(Shell("identify -format '%w %h' '" + file + "'"), "200 266");
      const std::string ref = dir + "ref.png";
      printer.Page(3 + k)->save(QString::fromStdString(ref), "PNG");
      const std::string diff = Shell("compare -metric AE -fuzz " + std::string(c.fuzz) + " '" + file + "' '" + ref + "' null:");
      EXPECT_EQ(diff, "0") << file;
      fs::remove(ref);
    }
    // No temporary page is left beside the song.
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find("TMPB"), std::string::npos) << e.path();
  }
}

TEST_F(PrintPreviewTest, AMissingOrFailingConverterSavesNothing) {
  Fill(2);
  auto form = Form();
  MainOptions.SetByte(MainOpt::PreviewSaveFileType, 5);
  for (const std::string helper : {dir + "no_such_converter", std::string("/bin/false")}) {
    SCOPED_TRACE(helper);
    PrintPrev.PageConverterPath = helper;
    boxes.clear();
    answers.push_back([](QDialog* d) { d->accept(); });
    EXPECT_FALSE(form->SaveRange(1, 2));
    EXPECT_FALSE(PrintPrev.OffscreenExportSaved);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("converter"), std::string::npos) << boxes[0];
    EXPECT_FALSE(fs::exists(dir + "Song001.PNG"));
  }
}

// A drive without free space takes no page: Save Range says so, naming the
// folder, before it asks anything, and writes nothing; a drive with room saves.
TEST_F(PrintPreviewTest, AFullDriveSavesNoPage) {
  Fill(2);
  auto form = Form();
  static int64_t freeBytes = 0;
  SetFreeDiskSpaceSource([](const std::string&) { return freeBytes; });
  struct Restore {
    ~Restore() { SetFreeDiskSpaceSource(nullptr); }
  } restore;
  struct Case {
    int64_t free;
    bool saved;
  } cases[] = {{0, false}, {int64_t(1) << 30, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    freeBytes = c.free;
    boxes.clear();
    fs::remove(dir + "Song001.BMP");
    EXPECT_EQ(form->SaveRange(1, 2), c.saved);
    EXPECT_EQ(fs::exists(dir + "Song001.BMP"), c.saved);
    EXPECT_EQ(PrintPrev.OffscreenExportSaved, c.saved);
    if (!c.saved) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(PS(13)), std::string::npos) << boxes[0];
      EXPECT_NE(boxes[0].find(dir), std::string::npos) << boxes[0];
    }
  }
  // The button refuses before the options dialog.
  freeBytes = 0;
  boxes.clear();
  fs::remove(dir + "Song001.BMP");
  form->SaveRangeBtn->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(PS(13)), std::string::npos) << boxes[0];
  EXPECT_FALSE(fs::exists(dir + "Song001.BMP"));
}

TEST_F(PrintPreviewTest, BmpLayoutAndWriteErrors) {
  const QImage page = MakePage(13, 5, 0);
  std::string error;
  struct Case {
    bool mono;
    uint32_t offset, bits, rowBytes;
  } cases[] = {{false, 54, 24, 40}, {true, 62, 1, 4}};
  for (const Case& c : cases) {
    const std::string file = dir + "p.bmp";
    ASSERT_TRUE(SaveBmpFile(page, file, c.mono, error)) << error;
    std::ifstream f(file, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto u32 = [&b](size_t o) { return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24; };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(u32(2), b.size());
    EXPECT_EQ(u32(10), c.offset);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 13u);
    EXPECT_EQ(u32(22), 5u);
    EXPECT_EQ(b[28], c.bits);
    EXPECT_EQ(b.size(), c.offset + 5 * c.rowBytes);
    // The bottom row comes first: the diagonal ends black at its right end.
    if (c.mono) {
      EXPECT_EQ(b[c.offset + 1] & 0x08, 0);
      EXPECT_NE(b[c.offset] & 0x80, 0);
    } else {
      EXPECT_EQ(b[c.offset + 36], 0);
      EXPECT_EQ(b[c.offset], 255);
    }
  }
  EXPECT_FALSE(SaveBmpFile(page, dir + "no/such/folder/p.bmp", false, error));
  EXPECT_FALSE(error.empty());
  TPvPrinter full;
  for (int i = 0; i < kMaxPreviewPages; ++i) full.Pages.emplace_back();
  EXPECT_EQ(full.NewPage(QImage(1, 1, QImage::Format_RGB32)), 0);
}

TEST_F(PrintPreviewTest, OptionDialogsMapAndRefuse) {
  struct TypeCase {
    uint8_t code;
    int index;
    uint8_t back;
  } types[] = {{0, 0, 0}, {3, 0, 0}, {2, 2, 2}, {4, 3, 4}, {10, 9, 10}};
  for (const TypeCase& t : types) {
    EXPECT_EQ(FileTypeIndexOfCode(t.code), t.index);
    EXPECT_EQ(FileTypeCodeOfIndex(t.index), t.back);
  }
  // BMP hides the resolution row, JPG shows it; save options skip the size.
  TPrintPreviewOpt opt(true, nullptr);
  opt.TheWidth = 10;  // not checked in save-options mode
  opt.TheFileType = 3;
  opt.FormShow();
  opt.show();
  EXPECT_FALSE(opt.ResolutionCombo->isVisible());
  opt.FileTypeCombo->setCurrentIndex(2);
  EXPECT_TRUE(opt.ResolutionCombo->isVisible());
  EXPECT_FALSE(opt.WidthEdit->isVisible());
  opt.FileTypeCombo->setCurrentIndex(9);
  opt.accept();
  EXPECT_EQ(opt.TheFileType, 10);
  // A range of pages 5 to 3 is refused with message 300.
  answers.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("FromEdit")->setText("5");
    d->findChild<QLineEdit*>("ThruEdit")->setText("3");
    d->accept();  // refused with message 300 (next answer); a range in order lets Cancel close it
    EXPECT_TRUE(d->isVisible());
    d->findChild<QLineEdit*>("ThruEdit")->setText("6");
    d->reject();
  });
  answers.push_back([](QDialog* d) { d->accept(); });
  int32_t from = 1, thru = 6;
  EXPECT_FALSE(ChoosePreviewSaveRange(from, thru, nullptr));
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find(PS(300)), std::string::npos) << boxes[1];
}

// Every labelled control of the options and range dialogs carries its hint,
// and the size rows read in pixels.
TEST_F(PrintPreviewTest, OptionDialogsShowTheirHints) {
  TPrintPreviewOpt opt(false, nullptr);
  TPreviewSaveRange range(nullptr);
  const struct {
    QWidget* form;
    const char* control;
    int hint;
  } cases[] = {{&opt, "WidthLabel", 4801},       {&opt, "WidthEdit", 4801},        {&opt, "HeightLabel", 4801},
               {&opt, "HeightEdit", 4801},       {&opt, "FileTypeLabel", 4802},    {&opt, "FileTypeCombo", 4802},
               {&opt, "ResolutionLabel", 4803},  {&opt, "ResolutionCombo", 4803},  {&opt, "SaveQualityLabel", 4804},
               {&opt, "SaveQualityEdit", 4804},  {&opt, "SaveSmoothLabel", 4804},  {&opt, "SaveSmoothEdit", 4804},
               {&range, "FromPageLabel", 4809},  {&range, "ThruPageLabel", 4809},  {&range, "FromEdit", 4809},
               {&range, "ThruEdit", 4809}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(c.hint)));
    auto* w = c.form->findChild<QWidget*>(c.control);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->toolTip().toStdString(), PSHint(c.hint));
  }
  for (const char* name : {"PixelLabel1", "PixelLabel2"}) {
    auto* l = opt.findChild<QLabel*>(name);
    ASSERT_NE(l, nullptr) << name;
    EXPECT_EQ(l->text().toStdString(), PS(1885));
  }
  // Save options only: the pixel labels go with the size rows.
  TPrintPreviewOpt save(true, nullptr);
  save.FormShow();
  save.show();
  EXPECT_FALSE(save.PixelLabel1->isVisible());
  EXPECT_FALSE(save.PixelLabel2->isVisible());
}

}  // namespace
}  // namespace vx
