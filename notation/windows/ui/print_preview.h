#pragma once
// The print preview: the pages of a print run kept as images (TPvPrinter),
// the modal preview form (TPPreviewFrm) that shows them one at a time,
// lays them out again at another size, prints them and saves pages as
// pictures: BMP by our own writer, JPEG through Qt, GIF, PCX, PNG and TIF
// through the page converter (vxw_pages) driven by a request record. Its
// two small dialogs: the preview options and the save range.
#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ui/vx_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;

class QScrollBar;

namespace vx {

struct TPrintPreviewState {
  // Size of every preview page and of the displayed page (pixels).
  int32_t PreviewPageWidth = 600;   // 600
  int32_t PreviewPageHeight = 800;  // 800
  // Pixels per inch of a preview page: its height over 11.5 inches.
  int32_t PrintDpi = 70;
  // The page converter program (beside the program's own executable).
  std::string PageConverterPath{};
  // The result of the last Save Range: every file of the range was written.
  bool OffscreenExportSaved = false;
  // An off-screen export's Save Range: no dialogs, the pages go to
  // ExportBaseName + "001" ... as JPEG (format 0) or BMP (format 1).
  bool OffscreenExportMode = false;
  uint8_t OffscreenExportFormat = 0;
  std::string ExportBaseName{};
};
extern TPrintPreviewState PrintPrev;

constexpr int32_t kMaxPreviewPages = 3001;

// The pages of one print run.
class TPvPrinter {
 public:
  // Appends a page; 0 (nothing added) past the page table's 3,001 pages.
  int32_t NewPage(QImage page);
  int32_t GetPageCount() const { return static_cast<int32_t>(Pages.size()); }
  const QImage* Page(int32_t n) const;  // 1-based
  void Clear() { Pages.clear(); }
  std::vector<QImage> Pages;
};

// Writes a page as a Windows BMP file: 24 bits a pixel, or 1 bit with a
// two-entry palette when mono; bottom-up rows padded to 4 bytes. Written
// under a temporary name and renamed; false (error set) on a write error.
bool SaveBmpFile(const QImage& page, const std::string& path, bool mono, std::string& error);
// A page as a JPEG file (grey when resolution is 4) with the quality given.
bool SaveJpegFile(const QImage& page, const std::string& path, uint8_t resolution, uint8_t quality, std::string& error);

// Runs the page converter on BMP pages in a private folder: pages (count
// 0 for a single page named base + ".BMP", else base + "001" .. ".BMP")
// become pictures of the saved-page type of the options there. False (error set) when the
// request cannot be written or the helper is missing, fails or crashes.
bool RunTheConverter(const std::string& folder, const std::string& base, int32_t count, const std::string& extension,
                     std::string& error);

// A private folder of this user for temporary pages and requests (0700).
std::string PrivatePagesFolder(std::string& error);

// Sets the preview page size to a full page: the height of the screen's work
// area less the window frame, caption and the button panel; width 600 : 800.
void SetFullPagePreviewSize();

// The extension of a save type: BMP, JPG, GIF, PCX, PNG or TIF.
std::string PreviewSaveExtension(uint8_t type);

class TPPreviewFrm : public TVXForm {
  Q_OBJECT
 public:
  // reprint lays every page out again at the given size and resolution.
  using TReprint = std::function<std::vector<QImage>(int32_t width, int32_t height, int32_t dpi)>;
  TPPreviewFrm(TPvPrinter* printer, TReprint reprint, QWidget* owner);
  // Prints one page (from 1) of the song to the printer while the preview stays open.
  std::function<void(int32_t page)> PrintOnePage;

  TPvPrinter* PvPrinter;
  int32_t PageDisplaying = 1;
  // Until the first paint: the page is then laid out as Full Page without printing again.
  bool Initializing = true;
  QRect PaintBox1;
  bool PrintOnExit = false;
  QPushButton *FirstBtn, *PriorBtn, *NextBtn, *LastBtn, *OptBtn, *ScreenWidthBtn, *FullPageBtn, *PrintBtn,
      *PrintPageButton, *SaveBtn, *SaveRangeBtn, *CloseBtn;
  // The page printed by Print Page (0: all).
  int32_t PageNumberToPrint = 0;
  // A page larger than the window scrolls: the scroll bars move it by VPos
  // and HPos pixels (14 pixels a line step) within 0..VRange and 0..HRange.
  QScrollBar *VertScrollBar, *HorzScrollBar;
  int32_t VPos = 0, HPos = 0, VRange = 0, HRange = 0;
  void UpdateScrollRanges();

  void DisplayPage(int32_t page);
  // Places the page as Full Page: 48 pixels down, centred when the window is wide enough.
  void LayOutFullPage();
  void FullPageBtnClick();
  void ScreenWidthBtnClick();
  void OptBtnClick();
  void AdjustWidthHeight(int32_t width, int32_t height, bool redraw);
  void PrintPageButtonClick();
  void SaveBtnClick();
  // Saves pages from..thru (the range dialog asks unless given).
  bool SaveRange(int32_t from, int32_t thru);
  void SaveRangeBtnClick();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Reprint();
  TReprint reprint_;
};

class TPrintPreviewOpt : public TVXForm {
  Q_OBJECT
 public:
  TPrintPreviewOpt(bool saveOptionsOnly, QWidget* owner);
  int32_t TheWidth = 600, TheHeight = 800;
  uint8_t TheFileType = 0, TheSaveResolution = 5, TheJPGSaveQuality = 90, TheJPGSaveSmooth = 0;
  bool SaveOptionsOnly = false;
  QLabel *WidthLabel, *HeightLabel, *ResolutionLabel, *PixelLabel1, *PixelLabel2;
  QLineEdit *WidthEdit, *HeightEdit, *SaveQualityEdit, *SaveSmoothEdit;
  QComboBox *FileTypeCombo, *ResolutionCombo;
  QGroupBox* GroupBox1;
  void FormShow();
  void FileTypeComboChange(int index);

 protected:
  void done(int r) override;
};

// File type code <-> combo index (code 3 shows as the first item).
int FileTypeIndexOfCode(uint8_t code);
uint8_t FileTypeCodeOfIndex(int index);

bool ShowPrintPreviewOptions(int32_t& width, int32_t& height, uint8_t& fileType, bool saveOptionsOnly, uint8_t& smooth,
                             uint8_t& quality, uint8_t& resolution, QWidget* owner);
// The same on the save options kept in the options record: on OK they are
// stored there and the page size is written back.
bool EditPreviewOptions(int32_t& width, int32_t& height, bool saveOptionsOnly, QWidget* owner);

class TPreviewSaveRange : public TVXForm {
  Q_OBJECT
 public:
  explicit TPreviewSaveRange(QWidget* owner);
  int32_t TheFrom = 1, TheThru = 1, TheFirst = 1, TheLast = 1;
  QLineEdit *FromEdit, *ThruEdit;
  void FormShow();

 protected:
  void done(int r) override;
};

bool ChoosePreviewSaveRange(int32_t& fromPage, int32_t& thruPage, QWidget* owner);

}  // namespace vx
