/*
 * Keeps printed pages as images, shows them one at a time in a scrolling window and saves one page
 * or a range as picture files. A caller's callback renders the pages, TPvPrinter holds them, and
 * TPPreviewFrm draws them unscaled, so a new page size means rendering again through Reprint.
 * Sizes, resolution and export flags are shared in PrintPrev; the save settings live in
 * MainOptions and are edited in a small options dialog. BMP and JPEG are written here, while the
 * other formats go through a private folder and a separate converter program. Saved files are
 * built under a temporary name first, then put over the target.
 */
#include "notation/windows/ui/print_preview.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "audiowork/editing/disk_space_guards.h"
#include "core/message_catalogue.h"
#include "platform/file_io.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "notation/windows/ui/print_options_dialog.h"
#include "core/ui/modal_run.h"
#include "editing/ui/entry_dialogs.h"
#include "notation/engine/conv_request.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "platform/static_init.h"

extern char** environ;

namespace vx {

// The page size kept here has to agree with the images TPvPrinter holds: the form sizes its paper
// rectangle from it but draws the images at their own size. Code that changes the size therefore
// has to get the pages rendered again.
VX_CONSTINIT TPrintPreviewState PrintPrev;
namespace {

QString Caption(int id) { return QString::fromStdString(PS(id)); }
namespace fs = std::filesystem;

// Appends the low bytes of v, lowest byte first, as the BMP format wants its numbers whatever the
// byte order of the machine. For example 11811 is 0x2E23, so four bytes give 23 2E 00 00.
void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes the bytes into a new file beside the target, then renames it over
// the target (which keeps its mode).
bool WriteReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // WriteFileReplacing takes its data as a string, so the bytes are copied once; zero bytes
  // survive because the length comes from the iterators.
  if (WriteFileReplacing(path, std::string(bytes.begin(), bytes.end()))) return true;
  error = "The file " + path + " cannot be written: " + std::error_code(errno, std::generic_category()).message();
  return false;
}

// Renames a finished file of ours over the target, keeping the target's mode.
bool PutInPlace(const std::string& partial, const std::string& path, std::string& error) {
  if (CommitFileReplacing(partial, path)) return true;
  // The message is built before the partial file is removed, because the removal may change errno.
  error = "The file " + path + " cannot be written: " + std::error_code(errno, std::generic_category()).message();
  std::error_code ec;
  // The partial file is useless once it cannot be put in place. The overload with an error code is
  // used so that a failed removal does not throw and hide the first error.
  fs::remove(partial, ec);
  return false;
}

// Moves a file into place (across file systems by copying).
bool MoveInto(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  // A rename is tried first because it needs no copying. Whatever makes it fail, not just a second
  // file system, leads to the copy below.
  if (PrepareFileToReplace(from, to) && ::rename(from.c_str(), to.c_str()) == 0) return true;
  // Another file system: copied into a new file beside the target first.
  const std::string partial = CreateEmptyFileBeside(to);
  if (partial.empty()) {
    error = "The file " + to + " cannot be written: " + std::error_code(errno, std::generic_category()).message();
    return false;
  }
  // Overwriting has to be allowed, as CreateEmptyFileBeside has already made the partial file and
  // copy_file would otherwise fail on it.
  fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    fs::remove(partial, ec);
    error = "The file " + to + " cannot be written: " + ec.message();
    return false;
  }
  if (!PutInPlace(partial, to, error)) return false;
  // The source goes only after the target is in place, so a failure before this leaves the source
  // where it was. A source that cannot be removed does not count as an error.
  fs::remove(from, ec);
  return true;
}


// The dialog's OK (default, accepts) and Cancel (rejects) buttons, for its layout.
std::pair<QPushButton*, QPushButton*> MakeOkCancel(QDialog* d) {
  auto* ok = new QPushButton(Caption(270), d);
  ok->setObjectName("OK");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Caption(271), d);
  cancel->setObjectName("Cancel");
  // Both buttons end in the dialog's virtual done, which the two option dialogs override to check
  // their fields. The buttons are children of the dialog and are deleted with it.
  QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  return {ok, cancel};
}

}  // namespace

// ---------------------------------------------------------------- pages

int32_t TPvPrinter::NewPage(QImage page) {
  // The result is the number of the new page, counted from 1, so 0 can mean that the preview is
  // full and the page was dropped. Reprint stops at that 0.
  if (GetPageCount() >= kMaxPreviewPages) return 0;
  Pages.push_back(std::move(page));
  // The page height stands for 11.5 inches: a height of 1150 pixels gives 100 dots an inch. It
  // comes from the shared size and not from the image, so the size must be set before pages are
  // added.
  PrintPrev.PrintDpi = static_cast<int32_t>(std::lround(PrintPrev.PreviewPageHeight / 11.5));
  return GetPageCount();
}

const QImage* TPvPrinter::Page(int32_t n) const {
  // Page numbers start at 1, so page 1 is Pages[0]; a number outside the range gives null. The
  // pointer leads into Pages, so do not keep it while pages are added or cleared.
  return n >= 1 && n <= GetPageCount() ? &Pages[static_cast<size_t>(n - 1)] : nullptr;
}

bool SaveBmpFile(const QImage& page, const std::string& path, bool mono, std::string& error) {
  // The whole file is built in memory and written in one go at the end. With mono the picture has
  // 1 bit a pixel and two palette entries, else 24 bits and no palette.
  const int32_t w = page.width(), h = page.height();
  const int bits = mono ? 1 : 24;
  // A BMP row is padded to a multiple of 4 bytes. At 24 bits 601 pixels need 1803 bytes and take
  // 1804; at 1 bit 600 pixels need 75 bytes and take 76. The loop at the end of each row adds the
  // padding, and both size fields in the header rely on this number.
  const uint32_t rowBytes = ((static_cast<uint32_t>(w) * bits + 31) / 32) * 4;
  const uint32_t paletteBytes = mono ? 8 : 0;
  // The pixels start after the 14-byte file header, the 40-byte info header and the palette: at 62
  // for mono, at 54 for 24 bits. Any change to the fields written below must keep this sum right.
  const uint32_t offset = 14 + 40 + paletteBytes;
  const uint32_t size = offset + rowBytes * static_cast<uint32_t>(h);
  std::vector<uint8_t> b;
  b.reserve(size);
  b.push_back('B');
  b.push_back('M');
  Put(b, size, 4);
  Put(b, 0, 4);
  Put(b, offset, 4);
  Put(b, 40, 4);
  Put(b, static_cast<uint32_t>(w), 4);
  // A positive height tells readers that the bottom row comes first, which is why the loop below
  // runs from h - 1 down to 0.
  Put(b, static_cast<uint32_t>(h), 4);
  Put(b, 1, 2);
  Put(b, static_cast<uint32_t>(bits), 2);
  Put(b, 0, 4);  // no compression
  Put(b, rowBytes * static_cast<uint32_t>(h), 4);
  // The field counts pixels a metre: 300 / 0.0254 is 11811 when rounded. It is the same for all
  // pages, whatever size they were rendered at.
  Put(b, 11811, 4);  // 300 pixels an inch
  Put(b, 11811, 4);
  Put(b, mono ? 2 : 0, 4);
  Put(b, 0, 4);
  if (mono) {
    // The order of the two entries matters: a clear bit picks entry 0 and a set bit entry 1, and
    // the loop below sets the bit for light pixels.
    Put(b, 0x00000000, 4);  // black
    Put(b, 0x00FFFFFF, 4);  // white
  }
  // The rows are read as QRgb values below, which holds only for a 32-bit format.
  const QImage rgb = page.convertToFormat(QImage::Format_RGB32);
  for (int32_t y = h - 1; y >= 0; --y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    const size_t start = b.size();
    if (mono) {
      uint8_t acc = 0;
      for (int32_t x = 0; x < w; ++x) {
        // The leftmost pixel takes the highest bit of its byte. Pixel 10 is bit 0x80 >> 2 = 0x20
        // of the second byte. Grey values from 128 up become white.
        if (qGray(row[x]) >= 128) acc |= static_cast<uint8_t>(0x80 >> (x % 8));
        if (x % 8 == 7) {
          b.push_back(acc);
          acc = 0;
        }
      }
      // A width that is no multiple of 8 leaves a started byte: 601 pixels give 75 full bytes and
      // one more that holds a single pixel. Its unused low bits stay 0.
      if (w % 8) b.push_back(acc);
    } else {
      for (int32_t x = 0; x < w; ++x) {
        // BMP stores the colours of a pixel as blue, green, red.
        b.push_back(static_cast<uint8_t>(qBlue(row[x])));
        b.push_back(static_cast<uint8_t>(qGreen(row[x])));
        b.push_back(static_cast<uint8_t>(qRed(row[x])));
      }
    }
    while (b.size() - start < rowBytes) b.push_back(0);
  }
  return WriteReplacing(path, b, error);
}

bool SaveJpegFile(const QImage& page, const std::string& path, uint8_t resolution, uint8_t quality, std::string& error) {
  // Resolution code 4, the fifth entry of the resolution list, gives a greyscale JPEG; the other
  // codes all give full colour, since only this one is tested.
  const QImage img = resolution == 4 ? page.convertToFormat(QImage::Format_Grayscale8) : page.convertToFormat(QImage::Format_RGB888);
  const std::string partial = CreateEmptyFileBeside(path);
  if (partial.empty()) {
    error = "The file " + path + " cannot be written: " + std::error_code(errno, std::generic_category()).message();
    return false;
  }
  // The format is named outright, so the result does not depend on how the partial file is called.
  QImageWriter writer(QString::fromStdString(partial), "JPEG");
  writer.setQuality(std::clamp<int>(quality, 0, 100));
  std::error_code ec;
  if (!writer.write(img)) {
    fs::remove(partial, ec);
    error = "The file " + path + " cannot be written: " + writer.errorString().toStdString();
    return false;
  }
  return PutInPlace(partial, path, error);
}

std::string PrivatePagesFolder(std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The user's runtime folder is preferred when the variable is set and names a directory;
  // otherwise the system's temporary folder serves. The result ends in a slash, so callers append
  // file names directly, and it is empty on failure. Callers have to remove the folder with its
  // contents.
  std::string base = runtime && *runtime && fs::is_directory(runtime) ? runtime : fs::temp_directory_path().string();
  std::string templ = base + "/vxw-pages-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer that
  // ends in a zero.
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {  // mode 0700
    error = "No private folder for the pages can be made in " + base + ".";
    return {};
  }
  return std::string(buf.data()) + "/";
}

bool RunTheConverter(const std::string& folder, const std::string& base, int32_t count, const std::string& extension,
                     std::string& error) {
  // The converter learns what to do from a request file whose name is its only argument. A count
  // of 0 stands for one unnumbered page, as SaveBtnClick writes it (TMPB.BMP); a larger count
  // stands for pages numbered from 1, as SaveRange writes them. The result files are expected in
  // the same folder under the same base name.
  TConvRec rec;
  rec.NumberOfPages = static_cast<int16_t>(count);
  rec.NamePartOnly = base;
  rec.FilePath = folder;
  rec.TargetExtension = extension.substr(0, 3);
  rec.CompleteSourceFileName = ConvSourceName(rec, count > 0 ? 1 : 0);
  rec.TargetFileType = MainOptions.GetByte(MainOpt::PreviewSaveFileType);
  rec.TargetSaveResolution = MainOptions.GetByte(MainOpt::PreviewSaveResolution);
  rec.JPEGSaveQuality = MainOptions.GetByte(MainOpt::PreviewJpegQuality);
  rec.JPEGSaveSmooth = MainOptions.GetByte(MainOpt::PreviewJpegSmoothing);
  std::vector<uint8_t> bytes;
  if (!WriteConvRec(rec, bytes, error)) return false;
  // The request: a unique file of this user's private folder (mode 0600).
  std::string templ = folder + "request-XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  // mkstemp creates and opens the file in one step and puts the real name into the buffer, so the
  // name may be read from it only after this call.
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "The converter's request cannot be written in " + folder + ".";
    return false;
  }
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  close(fd);
  const std::string request(name.data());
  // A short write counts as a failure too, since the converter would read a cut-off request.
  if (written != static_cast<ssize_t>(bytes.size())) {
    unlink(request.c_str());
    error = "The converter's request cannot be written in " + folder + ".";
    return false;
  }
  const std::string helper = PrintPrev.PageConverterPath;
  // posix_spawn wants pointers to non-const characters, hence the casts. They point into helper
  // and request, which must stay unchanged until the call is done.
  std::vector<char*> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>(request.c_str()), nullptr};
  pid_t pid = 0;
  // The helper is started by its path, without a search through PATH. An empty path counts as a
  // failed start, and the message then uses a fixed program name.
  if (helper.empty() || posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    unlink(request.c_str());
    error = "The page converter " + (helper.empty() ? std::string("vxw_pages") : helper) + " cannot be started.";
    return false;
  }
  int status = 0;
  for (;;) {
    // The wait is polled rather than blocking so that the windows can still repaint. User input is
    // held back, so no button can start a second save while this one runs.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) {
      status = -1;
      break;
    }
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The request has served its purpose once the converter has ended, whether it succeeded or not.
  unlink(request.c_str());
  // Here -1 marks a failed waitpid and is no real exit status, so it is tested before the status
  // macros. Only a normal exit with code 0 counts as success; callers still check that the files
  // exist.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = WIFSIGNALED(status) ? "The page converter stopped with signal " + std::to_string(WTERMSIG(status)) + "."
                                : "The page converter failed to convert the pages.";
    return false;
  }
  return true;
}

// Takes the stored file type code, not the position in the file type list; the two differ from 3
// up. Position 3 of the list is PCX with code 4. Codes 0 and 1 are both BMP, and 1 is the black
// and white one.
std::string PreviewSaveExtension(uint8_t type) {
  if (type <= 1) return "BMP";
  if (type == 2) return "JPG";
  if (type == 3) return "GIF";
  if (type == 4) return "PCX";
  if (type <= 6) return "PNG";
  return "TIF";
}

// ---------------------------------------------------------------- form

TPPreviewFrm::TPPreviewFrm(TPvPrinter* printer, TReprint reprint, QWidget* owner)
    : TVXForm(owner), PvPrinter(printer), reprint_(std::move(reprint)) {
  setObjectName("PPreviewFrm");
  setWindowTitle(Caption(1891));
  // The preview fills the screen and draws its pages in pixels: no rescaling for the font size.
  SetScaled(true);
  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  panel->setFixedHeight(33);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(4, 2, 4, 2);
  auto button = [&](const char* name, const QString& text) {
    auto* b = new QPushButton(text, panel);
    b->setObjectName(name);
    // Push buttons in a dialog are otherwise auto-default, and Enter would click one of them.
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
  };
  // Under a language module the captions are the module's (Print Page came later
  // and has an id of its own).
  FirstBtn = button("FirstBtn", DesignedText(1872, "First"));
  PriorBtn = button("PriorBtn", DesignedText(1873, "Prior"));
  NextBtn = button("NextBtn", DesignedText(1874, "Next"));
  LastBtn = button("LastBtn", DesignedText(1875, "Last"));
  OptBtn = button("OptBtn", DesignedText(1876, "Opt"));
  ScreenWidthBtn = button("ScreenWidthBtn", DesignedText(1877, "Screen Width"));
  FullPageBtn = button("FullPageBtn", DesignedText(1878, "Full Page"));
  PrintBtn = button("PrintBtn", DesignedText(1879, "Print..."));
  PrintPageButton = button("PrintPageButton", DesignedText(3933, "Print Page"));
  SaveBtn = button("SaveBtn", DesignedText(1880, "Save..."));
  SaveRangeBtn = button("SaveRangeBtn", DesignedText(1881, "Save Range..."));
  CloseBtn = button("CloseBtn", DesignedText(1882, "Close"));
  // Each button takes the next hint id, from 4692 for First to 4703 for Close. The order of the
  // list below therefore decides which hint a button gets: a button put in the middle shifts all
  // after it.
  int hint = 4692;
  for (QPushButton* b : {FirstBtn, PriorBtn, NextBtn, LastBtn, OptBtn, ScreenWidthBtn, FullPageBtn, PrintBtn,
                         PrintPageButton, SaveBtn, SaveRangeBtn, CloseBtn})
    CatalogueHint(b, hint++);
  row->addStretch(1);
  connect(FirstBtn, &QPushButton::clicked, this, [this] { DisplayPage(1); });
  connect(PriorBtn, &QPushButton::clicked, this, [this] { DisplayPage(PageDisplaying - 1); });
  connect(NextBtn, &QPushButton::clicked, this, [this] { DisplayPage(PageDisplaying + 1); });
  connect(LastBtn, &QPushButton::clicked, this, [this] { DisplayPage(PvPrinter->GetPageCount()); });
  connect(OptBtn, &QPushButton::clicked, this, [this] { OptBtnClick(); });
  connect(ScreenWidthBtn, &QPushButton::clicked, this, [this] { ScreenWidthBtnClick(); });
  connect(FullPageBtn, &QPushButton::clicked, this, [this] { FullPageBtnClick(); });
  connect(PrintBtn, &QPushButton::clicked, this, [this] {
    // The form does not print the document itself: it closes as accepted with this flag set, which
    // tells the caller what to do. Close ends as rejected.
    PrintOnExit = true;
    accept();
  });
  connect(PrintPageButton, &QPushButton::clicked, this, [this] { PrintPageButtonClick(); });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(SaveRangeBtn, &QPushButton::clicked, this, [this] { SaveRangeBtnClick(); });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  VertScrollBar = new QScrollBar(Qt::Vertical, this);
  VertScrollBar->setObjectName("VertScrollBar");
  HorzScrollBar = new QScrollBar(Qt::Horizontal, this);
  HorzScrollBar->setObjectName("HorzScrollBar");
  for (QScrollBar* bar : {VertScrollBar, HorzScrollBar}) {
    bar->setSingleStep(14);
    // Without tracking, valueChanged comes on release instead of during the drag, so the handlers
    // below run once for a drag.
    bar->setTracking(false);  // the page moves when the thumb is let go
    bar->hide();
  }
  connect(VertScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    VPos = std::clamp(v, 0, VRange);
    update();
  });
  connect(HorzScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    HPos = std::clamp(v, 0, HRange);
    update();
  });
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  setGeometry(area);
  // The button panel is as wide as the screen, at the top.
  panel->setGeometry(0, 0, screen ? screen->geometry().width() : area.width(), 33);
  // The pages were printed at the full-page size (off-screen exports at the size they asked for).
  if (PrintPrev.OffscreenExportMode)
    PaintBox1 = QRect(0, 48, PrintPrev.PreviewPageWidth, PrintPrev.PreviewPageHeight);
  else
    LayOutFullPage();
  // With no pages this does nothing, and the navigation buttons stay as they were created.
  DisplayPage(1);
}

void TPPreviewFrm::DisplayPage(int32_t page) {
  const int32_t count = PvPrinter->GetPageCount();
  // Numbers outside the range are ignored, so the Prior and Next handlers can pass the
  // neighbouring number unchecked, and an empty preview needs no test of its own.
  if (page < 1 || page > count) return;
  PageDisplaying = page;
  FirstBtn->setEnabled(page > 1);
  PriorBtn->setEnabled(page > 1);
  NextBtn->setEnabled(page < count);
  LastBtn->setEnabled(page < count);
  update();
}

void TPPreviewFrm::paintEvent(QPaintEvent*) {
  if (Initializing) {
    // The window has its final width now: the first layout is Full Page, without printing again.
    Initializing = false;
    // An export at its own size keeps the rectangle set in the constructor; a full-page layout
    // would overwrite the requested size in PrintPrev.
    if (!PrintPrev.OffscreenExportMode) LayOutFullPage();
  }
  QPainter p(this);
  p.fillRect(rect(), QColor(192, 192, 192));
  // The page scrolls beneath the button panel.
  p.setClipRect(QRect(0, 33, width(), height() - 33));
  // The shift comes after the clip is set, so the clip stays fixed to the window while the page
  // moves. After it, PaintBox1 can be used in unscrolled coordinates.
  p.translate(-HPos, -VPos);
  p.fillRect(PaintBox1, Qt::white);
  // The image is drawn at its own size from the top left corner. A missing page leaves just the
  // white paper.
  if (const QImage* page = PvPrinter->Page(PageDisplaying)) p.drawImage(PaintBox1.topLeft(), *page);
}

void TPPreviewFrm::resizeEvent(QResizeEvent* e) {
  TVXForm::resizeEvent(e);
  UpdateScrollRanges();
}

void TPPreviewFrm::UpdateScrollRanges() {
  const int32_t bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // What of the page lies beyond the window's right and bottom edges.
  VRange = std::max(0, PaintBox1.bottom() + 1 - height());
  HRange = std::max(0, PaintBox1.right() + 1 - width());
  // A bar takes room from the other direction. Take a window of 1000 by 800, bars of 16 and a page
  // of 990 by 1320 at (0, 33): VRange is 1353 - 800 = 553, so the width left is 984 and HRange
  // becomes 6 instead of 0. The horizontal bar then raises VRange to 1353 - 784 = 569.
  if (VRange > 0) HRange = std::max(0, PaintBox1.right() + 1 - (width() - bar));
  if (HRange > 0) VRange = std::max(0, PaintBox1.bottom() + 1 - (height() - bar));
  // A larger window shrinks the ranges, so the old positions may lie beyond the new ends.
  VPos = std::clamp(VPos, 0, VRange);
  HPos = std::clamp(HPos, 0, HRange);
  // Each bar is shortened by the other one when that is shown, so they do not overlap in the
  // corner.
  const int32_t right = VRange > 0 ? bar : 0, bottom = HRange > 0 ? bar : 0;
  VertScrollBar->setGeometry(width() - bar, 33, bar, height() - 33 - bottom);
  HorzScrollBar->setGeometry(0, height() - bar, width() - right, bar);
  for (auto [scroll, range, pos, page] : {std::tuple{VertScrollBar, VRange, VPos, height() - 33},
                                          std::tuple{HorzScrollBar, HRange, HPos, width()}}) {
    // Setting the range or the value could emit valueChanged, whose handlers write VPos and HPos
    // while this loop is still handing them out.
    const QSignalBlocker quiet(scroll);
    scroll->setRange(0, range);
    // A page step leaves a strip of 14 pixels from the previous view in sight; the lower limit of
    // 1 covers very small windows.
    scroll->setPageStep(std::max(1, page - 14));
    scroll->setValue(pos);
    scroll->setVisible(range > 0);
    scroll->raise();
  }
  update();
}

void TPPreviewFrm::Reprint() {
  // A layout chosen before the first paint stands.
  Initializing = false;
  // The callback receives this resolution, so it is worked out before the call. PreviewPageWidth
  // and PreviewPageHeight must already hold the new size.
  PrintPrev.PrintDpi = static_cast<int32_t>(std::lround(PrintPrev.PreviewPageHeight / 11.5));
  // Without a callback the old pages stay as they are, and only the layout changes.
  if (reprint_) {
    PvPrinter->Clear();
    for (QImage& page : reprint_(PrintPrev.PreviewPageWidth, PrintPrev.PreviewPageHeight, PrintPrev.PrintDpi))
      if (!PvPrinter->NewPage(std::move(page))) break;
  }
  VPos = HPos = 0;
  UpdateScrollRanges();
  // The new size may give fewer pages, so the current number is pulled back into range. The inner
  // maximum keeps the upper bound at 1 or more, as clamp needs when there are no pages.
  DisplayPage(std::clamp(PageDisplaying, 1, std::max(PvPrinter->GetPageCount(), 1)));
}

void SetFullPagePreviewSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int32_t screenH = screen ? screen->availableGeometry().height() : 768;
  // Only the shared size is set here, with no window needed, so a caller can use it before the
  // pages are first rendered. An available height of 1080 gives 987.
  PrintPrev.PreviewPageHeight = std::max(50, screenH - 63 - 30);
  // The width is 3/4 of the height. The multiplication has to come first, as 600 / 800 alone is 0
  // in whole numbers: 987 * 600 / 800 gives 740.
  PrintPrev.PreviewPageWidth = PrintPrev.PreviewPageHeight * 600 / 800;
}

void TPPreviewFrm::LayOutFullPage() {
  SetFullPagePreviewSize();
  // Centres the page when the window is wide enough: a window of 1920 and a page of 740 give a
  // left edge of 590. The pages are not rendered again here, because the constructor and the first
  // paint expect them at this size already.
  const int32_t left = width() >= PrintPrev.PreviewPageWidth ? static_cast<int32_t>(std::lround((width() - PrintPrev.PreviewPageWidth) / 2.0)) : 0;
  PaintBox1 = QRect(left, 48, PrintPrev.PreviewPageWidth, PrintPrev.PreviewPageHeight);
  VPos = HPos = 0;
  UpdateScrollRanges();
}

void TPPreviewFrm::FullPageBtnClick() {
  LayOutFullPage();
  // Unlike the first layout, the button may follow another size, so the pages are rendered again.
  Reprint();
}

void TPPreviewFrm::ScreenWidthBtnClick() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int32_t screenW = screen ? screen->availableGeometry().width() : 1024;
  PrintPrev.PreviewPageWidth = std::max(50, screenW - 20);
  // This is the inverse of the full-page ratio: a screen width of 1920 gives 1900 by 2533. Such a
  // page is usually taller than the window and is reached by scrolling.
  PrintPrev.PreviewPageHeight = PrintPrev.PreviewPageWidth * 800 / 600;
  PaintBox1 = QRect(0, 33, PrintPrev.PreviewPageWidth, PrintPrev.PreviewPageHeight);
  Reprint();
}

void TPPreviewFrm::AdjustWidthHeight(int32_t w, int32_t h, bool redraw) {
  PrintPrev.PreviewPageWidth = w;
  PrintPrev.PreviewPageHeight = h;
  // A page larger than the window starts at the edge instead of being centred. A negative left
  // edge would be out of reach, since the scroll positions start at 0. For the height, a window of
  // 1000 and a page of 600 give 184 + 33 = 217.
  const int32_t left = width() > w ? static_cast<int32_t>(std::lround((width() - w) / 2.0)) : 0;
  const int32_t top = height() > h + 33 ? static_cast<int32_t>(std::lround((height() - h - 33) / 2.0)) + 33 : 33;
  PaintBox1 = QRect(left, top, w, h);
  Reprint();
  if (redraw) DisplayPage(PageDisplaying);
}

void TPPreviewFrm::OptBtnClick() {
  // The dialog starts from the current size and changes w and h only when it is accepted;
  // otherwise the page is simply shown again.
  int32_t w = PrintPrev.PreviewPageWidth, h = PrintPrev.PreviewPageHeight;
  if (EditPreviewOptions(w, h, false, this))
    AdjustWidthHeight(w, h, true);
  else
    DisplayPage(PageDisplaying);
}

void TPPreviewFrm::PrintPageButtonClick() {
  // The page number is entered as a byte, so pages beyond 255 cannot be chosen here, and the
  // limits are cut to match.
  uint8_t page = static_cast<uint8_t>(std::clamp(PageDisplaying, 1, 255));
  if (!InputByteValue(page, 1, std::min(PvPrinter->GetPageCount(), 255), 3, 0, PS(2700), this))
    return;
  PageNumberToPrint = page;
  // The callback is optional; without it only the number is kept.
  if (PrintOnePage) PrintOnePage(page);
  activateWindow();
  PrintPageButton->setFocus();
}

void TPPreviewFrm::SaveBtnClick() {
  // The size is passed only because the call needs it. In this mode the dialog hides the size
  // fields, and w and h are not used afterwards.
  int32_t w = PrintPrev.PreviewPageWidth, h = PrintPrev.PreviewPageHeight;
  if (!EditPreviewOptions(w, h, true, this))
    return;
  const QImage* page = PvPrinter->Page(PageDisplaying);
  if (!page) return;
  const uint8_t type = MainOptions.GetByte(MainOpt::PreviewSaveFileType);
  // Holds one catalogue text per file type code from 0 to 10, so it has to grow along with the
  // codes. A larger code takes the last entry.
  static const int kDescriptions[] = {1897, 1897, 1898, 1899, 1900, 1901, 1901, 1902, 1902, 1902, 1902};
  const std::string ext = PreviewSaveExtension(type);
  const std::string filter = PS(kDescriptions[std::min<int>(type, 10)]) + " (." + ext + ")|*." + ext;
  std::string fileName;
  const std::string target = SaveFileDialogEx("", "BMP", {ext}, filter, PS(1896), this, true, fileName);
  if (target.empty()) return;
  std::string error;
  bool ok;
  if (type <= 1) {
    ok = SaveBmpFile(*page, target, type == 1, error);
  } else if (type == 2) {
    ok = SaveJpegFile(*page, target, MainOptions.GetByte(MainOpt::PreviewSaveResolution),
                      MainOptions.GetByte(MainOpt::PreviewJpegQuality), error);
  } else {
    // The other formats are made in three steps: a colour BMP in a private folder, the converter's
    // result beside it, and the move to the target. The chain stops at the first step that fails.
    // If the converter reports success without a file, error stays empty and the general message
    // below is shown.
    const std::string folder = PrivatePagesFolder(error);
    ok = !folder.empty() && SaveBmpFile(*page, folder + "TMPB.BMP", false, error) &&
         RunTheConverter(folder, "TMPB", 0, ext, error) && fs::exists(folder + "TMPB." + ext) &&
         MoveInto(folder + "TMPB." + ext, target, error);
    std::error_code ec;
    // Removing the folder clears away the BMP and whatever the converter left behind, after
    // success and failure alike.
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
  if (!ok) ErrorMessageBox(error.empty() ? "The page was not saved." : error);
  activateWindow();
  SaveBtn->setFocus();
}

namespace {

// The pages of a range go beside the song (its name is their base), else into
// the current folder.
fs::path PageRangeSong() {
  // The extension is added so that stem() later removes just this one: a base name a.b becomes
  // a.b.SEQ, and its stem is a.b again. The path supplies only the folder and the base name; no
  // song is read from it.
  if (PrintPrev.OffscreenExportMode) return fs::path(PrintPrev.ExportBaseName + ".SEQ");
  if (CurrentSongFile.empty()) return fs::path(GetDialogStartFolder()) / (PS(474) + ".SEQ");
  return fs::path(CurrentSongFile);
}

std::string PageRangeFolder() {
  const fs::path song = PageRangeSong();
  // The slash at the end lets callers append file names directly. A bare file name has no parent
  // and gives "./".
  return (song.has_parent_path() ? song.parent_path().string() : std::string(".")) + "/";
}

// A drive without free space takes no page: the box says so and names the
// folder, and nothing is written.
bool RefuseFullDrive(const std::string& folder) {
  // Only a result of exactly 0 refuses the drive. A little free space passes, and a write that
  // runs out of room is reported when it fails.
  if (FreeDiskSpaceOf(folder) != 0) return false;
  ErrorStringMessageBox(PS(13) + "\r\r" + folder);
  return true;
}

}  // namespace

void TPPreviewFrm::SaveRangeBtnClick() {
  if (PvPrinter->GetPageCount() == 0) return;
  // The flag is cleared before anything can return, so a cancelled save does not leave the success
  // of an earlier one standing.
  PrintPrev.OffscreenExportSaved = false;
  // The drive is tested before the dialogs open, to spare the user entries that could not be used.
  // SaveRange tests it again for callers that come in directly.
  if (RefuseFullDrive(PageRangeFolder())) return;
  int32_t w = PrintPrev.PreviewPageWidth, h = PrintPrev.PreviewPageHeight;
  if (!EditPreviewOptions(w, h, true, this))
    return;
  int32_t from = 1, thru = PvPrinter->GetPageCount();
  if (!ChoosePreviewSaveRange(from, thru, this)) return;
  SaveRange(from, thru);
  activateWindow();
  SaveRangeBtn->setFocus();
}

bool TPPreviewFrm::SaveRange(int32_t from, int32_t thru) {
  PrintPrev.OffscreenExportSaved = false;
  // The limits are cut to the pages that exist, which makes the unchecked use of Page(i) below
  // valid. A range left empty by this returns false without a message.
  from = std::max(from, 1);
  thru = std::min(thru, PvPrinter->GetPageCount());
  if (from > thru) return false;
  const std::string folder = PageRangeFolder();
  if (RefuseFullDrive(folder)) return false;
  const std::string base = PageRangeSong().stem().string();
  // An unattended export ignores the stored file type and uses just two codes: format 1 gives a
  // colour BMP, other formats a JPEG. It therefore needs no converter.
  const uint8_t type = PrintPrev.OffscreenExportMode ? (PrintPrev.OffscreenExportFormat == 1 ? 0 : 2)
                                                    : MainOptions.GetByte(MainOpt::PreviewSaveFileType);
  const std::string ext = PreviewSaveExtension(type);
  // The override cursor is a stack, so each set needs its restore. No return may be added between
  // here and restoreOverrideCursor; failures travel through ok instead.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  bool ok = true;
  if (type <= 1) {
    for (int32_t i = from; i <= thru && ok; ++i)
      ok = SaveBmpFile(*PvPrinter->Page(i), folder + base + ThreeDigits(i) + ".BMP", type == 1, error);
  } else if (type == 2) {
    for (int32_t i = from; i <= thru && ok; ++i)
      ok = SaveJpegFile(*PvPrinter->Page(i), folder + base + ThreeDigits(i - from + 1) + ".JPG",
                        MainOptions.GetByte(MainOpt::PreviewSaveResolution), MainOptions.GetByte(MainOpt::PreviewJpegQuality), error);
  } else {
    // The converter path works in a private folder, so half-finished files do not appear beside
    // the song.
    const std::string work = PrivatePagesFolder(error);
    ok = !work.empty();
    for (int32_t i = from; i <= thru && ok; ++i)
      ok = SaveBmpFile(*PvPrinter->Page(i), work + "TMPB" + ThreeDigits(i - from + 1) + ".BMP", false, error);
    const int32_t count = thru - from + 1;
    if (ok) ok = RunTheConverter(work, "TMPB", count, ext, error);
    for (int32_t k = 1; k <= count && ok; ++k) {
      const std::string made = work + "TMPB" + ThreeDigits(k) + "." + ext;
      // The working files are numbered from 1, as the converter expects, and get their page
      // numbers back here. For pages 3 to 5, the file numbered 1 becomes page 3 and the file
      // numbered 3 becomes page 5.
      const fs::path target = fs::path(folder) / (base + ThreeDigits(from + k - 1) + "." + ext);
      // Only files of the private folder move, and only into the chosen folder.
      if (fs::path(made).parent_path() != fs::path(work).parent_path() ||
          target.parent_path().lexically_normal() != fs::path(folder).parent_path().lexically_normal()) {
        ok = false;
        error = "The page converter named a file outside its folders.";
        break;
      }
      // A successful exit of the converter does not prove that each page was written, so every
      // file is looked for before it is moved.
      if (!fs::exists(made)) {
        ok = false;
        error = "The page converter did not write " + made + ".";
        break;
      }
      // Files are moved one by one, and a failure ends the loop. Pages already moved stay in the
      // song's folder.
      ok = MoveInto(made, target.string(), error);
    }
    std::error_code ec;
    if (!work.empty()) fs::remove_all(work, ec);
  }
  QApplication::restoreOverrideCursor();
  // The flag carries the outcome to code that does not see the return value, such as a save
  // started from the button.
  PrintPrev.OffscreenExportSaved = ok;
  if (!ok) ErrorMessageBox(error.empty() ? "The pages were not saved." : error);
  return ok;
}

// ---------------------------------------------------------------- options

int FileTypeIndexOfCode(uint8_t code) { return code <= 2 ? code : code == 3 ? 0 : code - 1; }
// The list has no entry for code 3, so positions from 3 up stand for the next higher code:
// position 3 is code 4 and position 9 is code 10. The function above goes the other way and shows
// a stored code 3 as position 0.
uint8_t FileTypeCodeOfIndex(int index) { return static_cast<uint8_t>(index <= 2 ? index : index + 1); }

TPrintPreviewOpt::TPrintPreviewOpt(bool saveOptionsOnly, QWidget* owner) : TVXForm(owner), SaveOptionsOnly(saveOptionsOnly) {
  setObjectName("PrintPreviewOpt");
  setWindowTitle(Caption(1890));
  auto* outer = new QVBoxLayout(this);
  auto* size = new QGridLayout;
  WidthLabel = new QLabel(Caption(1883), this);
  HeightLabel = new QLabel(Caption(1884), this);
  WidthEdit = new QLineEdit(this);
  WidthEdit->setObjectName("WidthEdit");
  HeightEdit = new QLineEdit(this);
  HeightEdit->setObjectName("HeightEdit");
  PixelLabel1 = new QLabel(Caption(1885), this);
  PixelLabel2 = new QLabel(Caption(1885), this);
  WidthLabel->setObjectName("WidthLabel");
  HeightLabel->setObjectName("HeightLabel");
  PixelLabel1->setObjectName("PixelLabel1");
  PixelLabel2->setObjectName("PixelLabel2");
  size->addWidget(WidthLabel, 0, 0);
  size->addWidget(WidthEdit, 0, 1);
  size->addWidget(PixelLabel1, 0, 2);
  size->addWidget(HeightLabel, 1, 0);
  size->addWidget(HeightEdit, 1, 1);
  size->addWidget(PixelLabel2, 1, 2);
  outer->addLayout(size);
  GroupBox1 = new QGroupBox(this);
  auto* group = new QGridLayout(GroupBox1);
  FileTypeCombo = new QComboBox(GroupBox1);
  FileTypeCombo->setObjectName("FileTypeCombo");
  ResolutionCombo = new QComboBox(GroupBox1);
  ResolutionCombo->setObjectName("ResolutionCombo");
  ResolutionLabel = new QLabel(Caption(1887), GroupBox1);
  auto* fileTypeLabel = new QLabel(Caption(1886), GroupBox1);
  fileTypeLabel->setObjectName("FileTypeLabel");
  ResolutionLabel->setObjectName("ResolutionLabel");
  group->addWidget(fileTypeLabel, 0, 0);
  group->addWidget(FileTypeCombo, 0, 1);
  group->addWidget(ResolutionLabel, 1, 0);
  group->addWidget(ResolutionCombo, 1, 1);
  outer->addWidget(GroupBox1);
  auto* jpeg = new QGridLayout;
  SaveQualityEdit = new QLineEdit(this);
  SaveQualityEdit->setObjectName("SaveQualityEdit");
  SaveSmoothEdit = new QLineEdit(this);
  SaveSmoothEdit->setObjectName("SaveSmoothEdit");
  auto* qualityLabel = new QLabel(Caption(1889), this);
  auto* smoothLabel = new QLabel(Caption(1888), this);
  qualityLabel->setObjectName("SaveQualityLabel");
  smoothLabel->setObjectName("SaveSmoothLabel");
  jpeg->addWidget(qualityLabel, 0, 0);
  jpeg->addWidget(SaveQualityEdit, 0, 1);
  jpeg->addWidget(smoothLabel, 1, 0);
  jpeg->addWidget(SaveSmoothEdit, 1, 1);
  outer->addLayout(jpeg);
  // A label shares the hint of its field, so the tip appears over either one.
  const std::pair<QWidget*, int> hints[] = {{WidthLabel, 4801},      {WidthEdit, 4801},       {HeightLabel, 4801},
                                            {HeightEdit, 4801},      {fileTypeLabel, 4802},   {FileTypeCombo, 4802},
                                            {ResolutionLabel, 4803}, {ResolutionCombo, 4803}, {qualityLabel, 4804},
                                            {SaveQualityEdit, 4804}, {smoothLabel, 4804},     {SaveSmoothEdit, 4804}};
  for (const auto& [w, id] : hints) w->setToolTip(QString::fromStdString(PSHint(id)));
  auto* buttons = new QHBoxLayout;
  const auto [ok, cancel] = MakeOkCancel(this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(MakeHelpButton(this, 49343));
  outer->addLayout(buttons);
  // The slot also runs while FormShow fills the list, so it must not rely on anything beyond the
  // resolution list and its label.
  connect(FileTypeCombo, &QComboBox::currentIndexChanged, this, [this](int i) { FileTypeComboChange(i); });
}

void TPrintPreviewOpt::FormShow() {
  // The caller sets the values first, then calls this, then runs the dialog: the lists are still
  // empty until here.
  WidthEdit->setText(QString::number(TheWidth));
  HeightEdit->setText(QString::number(TheHeight));
  SaveSmoothEdit->setText(QString::number(TheJPGSaveSmooth));
  SaveQualityEdit->setText(QString::number(TheJPGSaveQuality));
  // The lists are emptied first, so a second call does not double the entries. Their order carries
  // meaning: FileTypeCodeOfIndex turns a file type's position into its code, so an entry added or
  // moved needs the mapping changed too.
  FileTypeCombo->clear();
  FileTypeCombo->addItem(Caption(1911) + " BMP");
  FileTypeCombo->addItem(Caption(1910) + " BMP");
  FileTypeCombo->addItem(QStringLiteral("JPG"));
  FileTypeCombo->addItem(QStringLiteral("PCX"));
  FileTypeCombo->addItem("PNG " + Caption(1912));
  FileTypeCombo->addItem("PNG " + Caption(1913));
  FileTypeCombo->addItem("TIF " + Caption(1914));
  FileTypeCombo->addItem(QStringLiteral("TIF (CCITT)"));
  FileTypeCombo->addItem(QStringLiteral("TIF (LZW)"));
  FileTypeCombo->addItem(QStringLiteral("TIF (PACKBITS)"));
  ResolutionCombo->clear();
  const QString bit = Caption(1915);
  // The position in this list is stored directly as the resolution code. SaveJpegFile tests for 4,
  // so the order must stay.
  ResolutionCombo->addItem("4 " + bit + " (16 " + Caption(1916) + ")");
  ResolutionCombo->addItem("4 " + bit + " (16 " + Caption(1917) + ")");
  ResolutionCombo->addItem("8 " + bit + " (256 " + Caption(1917) + ")");
  ResolutionCombo->addItem("24 " + bit + " (" + Caption(1918) + ")");
  ResolutionCombo->addItem(Caption(1919));
  ResolutionCombo->addItem(Caption(1920));
  // A stored value beyond the list selects the last entry instead of leaving the list without a
  // choice.
  ResolutionCombo->setCurrentIndex(std::min<int>(TheSaveResolution, 5));
  FileTypeCombo->setCurrentIndex(FileTypeIndexOfCode(TheFileType));
  // Called outright because setCurrentIndex sends no signal when the position is already the
  // current one.
  FileTypeComboChange(FileTypeCombo->currentIndex());
  if (SaveOptionsOnly) {
    setWindowTitle(Caption(1895));
    for (QWidget* w : std::initializer_list<QWidget*>{WidthLabel, HeightLabel, WidthEdit, HeightEdit, PixelLabel1, PixelLabel2})
      w->hide();
    // The rest moves up and the dialog is that much shorter.
    adjustSize();
  }
}

void TPrintPreviewOpt::FileTypeComboChange(int index) {
  // Positions 0 and 1 are the two BMP kinds, whose depth is fixed by the type, so no resolution is
  // offered for them.
  ResolutionCombo->setVisible(index > 1);
  ResolutionLabel->setVisible(index > 1);
}

void TPrintPreviewOpt::done(int r) {
  // The checks run however the dialog closes.
  int32_t error = 0;
  // Returning without the base class's done keeps the dialog open, for Cancel as well. The hidden
  // size fields are left out, so they cannot block a save.
  if (!SaveOptionsOnly) {
    const int32_t w = GetEditInt(WidthEdit, 50, 5000, error, TheWidth);
    if (error) return;
    const int32_t h = GetEditInt(HeightEdit, 50, 5000, error, TheHeight);
    if (error) return;
    // Both numbers are stored only when both are right, so a wrong height does not leave a new
    // width behind.
    TheWidth = w;
    TheHeight = h;
  }
  const int32_t q = GetEditInt(SaveQualityEdit, 0, 100, error, TheJPGSaveQuality);
  if (error) return;
  const int32_t s = GetEditInt(SaveSmoothEdit, 0, 100, error, TheJPGSaveSmooth);
  if (error) return;
  TheJPGSaveQuality = static_cast<uint8_t>(q);
  TheJPGSaveSmooth = static_cast<uint8_t>(s);
  TheFileType = FileTypeCodeOfIndex(FileTypeCombo->currentIndex());
  // The position is -1 when nothing is selected, which would turn into 255 as a byte.
  TheSaveResolution = static_cast<uint8_t>(std::max(ResolutionCombo->currentIndex(), 0));
  TVXForm::done(r);
}

bool ShowPrintPreviewOptions(int32_t& width, int32_t& height, uint8_t& fileType, bool saveOptionsOnly, uint8_t& smooth,
                             uint8_t& quality, uint8_t& resolution, QWidget* owner) {
  TPrintPreviewOpt dialog(saveOptionsOnly, owner);
  dialog.TheWidth = width;
  dialog.TheHeight = height;
  dialog.TheFileType = fileType;
  dialog.TheJPGSaveSmooth = smooth;
  dialog.TheJPGSaveQuality = quality;
  dialog.TheSaveResolution = resolution;
  dialog.FormShow();
  // The dialog's done stores its fields on Cancel too, so this test is what keeps cancelled
  // entries away from the caller's variables.
  if (RunModal(&dialog) != QDialog::Accepted) return false;
  width = dialog.TheWidth;
  height = dialog.TheHeight;
  fileType = dialog.TheFileType;
  smooth = dialog.TheJPGSaveSmooth;
  quality = dialog.TheJPGSaveQuality;
  resolution = dialog.TheSaveResolution;
  return true;
}

bool EditPreviewOptions(int32_t& width, int32_t& height, bool saveOptionsOnly, QWidget* owner) {
  uint8_t type = MainOptions.GetByte(MainOpt::PreviewSaveFileType);
  uint8_t resolution = MainOptions.GetByte(MainOpt::PreviewSaveResolution);
  uint8_t quality = MainOptions.GetByte(MainOpt::PreviewJpegQuality);
  uint8_t smooth = MainOptions.GetByte(MainOpt::PreviewJpegSmoothing);
  if (!ShowPrintPreviewOptions(width, height, type, saveOptionsOnly, smooth, quality, resolution, owner)) return false;
  // The settings are written back only after OK. The size is not among them: it goes back through
  // width and height, and the caller decides whether to use it.
  MainOptions.SetByte(MainOpt::PreviewSaveFileType, type);
  MainOptions.SetByte(MainOpt::PreviewSaveResolution, resolution);
  MainOptions.SetByte(MainOpt::PreviewJpegQuality, quality);
  MainOptions.SetByte(MainOpt::PreviewJpegSmoothing, smooth);
  return true;
}

TPreviewSaveRange::TPreviewSaveRange(QWidget* owner) : TVXForm(owner) {
  setObjectName("PreviewSaveRange");
  setWindowTitle(Caption(1892));
  auto* grid = new QGridLayout(this);
  FromEdit = new QLineEdit(this);
  FromEdit->setObjectName("FromEdit");
  ThruEdit = new QLineEdit(this);
  ThruEdit->setObjectName("ThruEdit");
  auto* fromLabel = new QLabel(Caption(1893), this);
  auto* thruLabel = new QLabel(Caption(1894), this);
  fromLabel->setObjectName("FromPageLabel");
  thruLabel->setObjectName("ThruPageLabel");
  grid->addWidget(fromLabel, 0, 0);
  grid->addWidget(FromEdit, 0, 1);
  grid->addWidget(thruLabel, 1, 0);
  grid->addWidget(ThruEdit, 1, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{fromLabel, thruLabel, FromEdit, ThruEdit})
    w->setToolTip(QString::fromStdString(PSHint(4809)));
  const auto [ok, cancel] = MakeOkCancel(this);
  grid->addWidget(ok, 2, 0);
  grid->addWidget(cancel, 2, 1);
  // Its Help button has no action.
  grid->addWidget(MakeHelpButton(this, 0, false), 2, 2);
}

void TPreviewSaveRange::FormShow() {
  FromEdit->setText(QString::number(TheFrom));
  ThruEdit->setText(QString::number(TheThru));
}

void TPreviewSaveRange::done(int r) {
  int32_t error = 0;
  const int32_t from = GetEditInt(FromEdit, TheFirst, TheLast, error, TheFrom);
  if (error) return;
  const int32_t thru = GetEditInt(ThruEdit, TheFirst, TheLast, error, TheThru);
  if (error) return;
  // The values are taken before their order is checked. A range such as 5 to 3 keeps the dialog
  // open, while 3 to 3 is accepted as a single page. The caller's variables change only on
  // acceptance.
  TheFrom = from;
  TheThru = thru;
  if (TheThru < TheFrom) {
    ErrorMessageBox(PS(300));
    return;
  }
  TVXForm::done(r);
}

bool ChoosePreviewSaveRange(int32_t& fromPage, int32_t& thruPage, QWidget* owner) {
  TPreviewSaveRange dialog(owner);
  // The incoming range serves both as the limits for the two fields and as their first contents.
  // It must be set before FormShow, which copies it into the fields.
  dialog.TheFirst = dialog.TheFrom = fromPage;
  dialog.TheLast = dialog.TheThru = thruPage;
  dialog.FormShow();
  if (RunModal(&dialog) != QDialog::Accepted) return false;
  fromPage = dialog.TheFrom;
  thruPage = dialog.TheThru;
  return true;
}

}  // namespace vx
