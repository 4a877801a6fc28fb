#pragma once
// The lead sheet window: one track laid out as pages on the screen (staves
// per page, title block, lines of a fixed number of bars, the memo after the
// last line). Page Up/Down and the scroll bar turn pages while the song is
// stopped; during playback the page that holds the play position is shown.
// A top-level window owned by the main window; closing only hides it.
#include <QWidget>

#include <cstdint>
#include <vector>

#include "platform/messages.h"

class QPushButton;
class QScrollBar;
class QToolButton;

namespace vx {

class TLeadSheetWindow;

class TLeadSheetCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit TLeadSheetCanvas(TLeadSheetWindow* owner);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TLeadSheetWindow* owner_;
};

// Hooks of the main window the lead sheet calls.
struct TLeadSheetHooks {
  void (*OpenNotationWindow)(int32_t track) = nullptr;  // the staff button
  void (*Print)(int32_t track) = nullptr;               // the print button
};
extern TLeadSheetHooks LeadSheetHooks;

class TLeadSheetWindow : public QWidget {
  Q_OBJECT
 public:
  TLeadSheetWindow(int32_t track, QWidget* owner);
  ~TLeadSheetWindow() override;

  static TLeadSheetWindow* FromHandle(HWND wnd);
  static void (*Destroyed)(HWND window);
  HWND Handle = NullWindow;

  int32_t TrackNumber = 1;
  int32_t HPos = 0;  // displayed page - 1
  int32_t PagesPerSong = 1;
  int32_t ActualNotationPages = 1;
  // First measure of each notation page (index 0 = page 1).
  std::vector<int32_t> FirstMeasureOfPage;

  QWidget* Panel1 = nullptr;
  QPushButton* OptButton = nullptr;
  QToolButton* StaffButton = nullptr;
  QPushButton* PrintButton = nullptr;
  QPushButton* MemoButton = nullptr;
  QPushButton* BarsPerLineButton = nullptr;
  QScrollBar* HorzScrollBar = nullptr;
  TLeadSheetCanvas* Canvas = nullptr;

  // Recomputes song length, pages and memo pages, then repaints (WM_USER+1).
  void RedrawScreen();
  // Shows page x + 1.
  void HorizontalScroll(int32_t x);
  // Follows the play position.
  void UpdateLocation();
  bool FormKeyDown(int key);
  // The page that holds a measure (from 1).
  int32_t PageOfMeasure(int32_t measure) const;
  void OptButtonClick(QObject* sender);
  void StaffButtonClick();
  // The red frame around the Memo button while a memo exists.
  bool MemoFrameShown() const;
  // The page as drawn last (for the screenshots and tests).
  const QImage& PageImage() const { return page_; }
  void RenderPage();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  friend class TLeadSheetCanvas;
  void UpdateMemoFrame();
  void SyncScrollBar();
  QImage page_;
  bool dirty_ = true;
  bool syncing_ = false;
};

}  // namespace vx
