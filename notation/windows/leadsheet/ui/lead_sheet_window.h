#pragma once
// The lead sheet window: one track laid out as pages on the screen (staves
// per page, title block, lines of a fixed number of bars, the memo after the
// last line). Page Up/Down and the scroll bar turn pages while the song is
// stopped; during playback the page that holds the play position is shown.
// A top-level window owned by the main window; closing only hides it.
#include <QImage>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/shared_records.h"
#include "notation/windows/ui/notation_print.h"

#include "platform/messages.h"
#include "song/song_notice.h"

class QMenu;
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

// The one saved rectangle of every lead sheet window, in the options record.
namespace MainOpt {
constexpr uint32_t LeadSheetWindowWidth = 7293;   // int32
constexpr uint32_t LeadSheetWindowHeight = 7297;  // int32
constexpr uint32_t LeadSheetWindowLeft = 7301;    // int32
constexpr uint32_t LeadSheetWindowTop = 7305;     // int32
}  // namespace MainOpt

// Keeps a saved rectangle on the desktop and inside the main window's size:
// left 1..desktop width - 20, top below the main window's menu and caption
// and above its bottom - 20, width 300 up (a width beyond the screen becomes
// the main window's), height 220..main window height - 15.
QRect LeadSheetWinClampWindowBounds(QRect saved, const QRect& desktop, const QSize& mainForm, int menuAndCaption);

// Hooks of the main window the lead sheet calls.
struct TLeadSheetHooks {
  void (*OpenNotationWindow)(int32_t track) = nullptr;  // the staff button
  void (*Print)(int32_t track, const std::vector<int32_t>& tracks) = nullptr;  // the print button
};
extern TLeadSheetHooks LeadSheetHooks;

class TLeadSheetWindow : public QWidget {
  Q_OBJECT
 public:
  // singleTrack: only the given track (the notation window's button);
  // else the selected tracks, up to seven, stacked as systems.
  TLeadSheetWindow(int32_t track, QWidget* owner, bool singleTrack = false);
  ~TLeadSheetWindow() override;

  static TLeadSheetWindow* FromHandle(HWND wnd);
  static void (*Destroyed)(HWND window);
  HWND Handle = NullWindow;

  int32_t TrackNumber = 1;
  bool AllowMultipleTracks = true;
  uint8_t NumTracksSelected = 0;
  int32_t TrackArray[8] = {};  // entries 1..7 in track order
  int32_t FnNumTracksSelected() const { return AllowMultipleTracks ? NumTracksSelected : 1; }
  // The tracks the pages show together (empty for a single-track lead sheet).
  std::vector<int32_t> SystemTracks() const;
  // The window's own track while it shows one track, else one of TrackArray.
  bool IsTrackSelected(int32_t track) const;
  // "Lead Sheet Window - Track n", or the tracks' numbers in brackets.
  void UpdateCaption();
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
  QToolButton* LoopButton = nullptr;
  QPushButton* BigNotesButton = nullptr;
  QMenu* BarsPerLinePopup = nullptr;
  QScrollBar* HorzScrollBar = nullptr;
  TLeadSheetCanvas* Canvas = nullptr;

  // Recomputes song length, pages and memo pages, then repaints (WM_USER+1).
  void RedrawScreen();
  // What the pages show: the track, the song's last bar, the page count and
  // the first bar of each page.
  std::string DescribeShownState() const;
  // Shows page x + 1.
  void HorizontalScroll(int32_t x);
  // Follows the play position.
  void UpdateLocation();
  bool FormKeyDown(int key);
  // The page that holds a measure (from 1).
  int32_t PageOfMeasure(int32_t measure) const;
  void OptButtonClick(QObject* sender);
  void StaffButtonClick();
  // Plays the displayed page in a loop.
  void LoopButtonClick();
  // Big notes: fewer, larger staves of two bars; a second click restores.
  void BigNotesButtonClick();
  // Bars per line of the printed pages (1..16), then the markers question.
  void SetBarsPerLine(int32_t bars);
  void SetBPLCaption();
  // The saved rectangle (clamped), or the main window's size the first time.
  void PossiblyRestoreSavedPosition();
  void SaveWindowRect(bool sizeOnly = false);
  // The red frame around the Memo button while a memo exists.
  bool MemoFrameShown() const;
  // Off-screen export of a track as printed lead-sheet pages of width x
  // height pixels: pictures named name + "001"... (JPEG for flag 0, BMP for
  // 1) and name + ".TXT" with one "BarRect=" line per bar. True when every
  // file was written.
  bool ExportPagesAndBarRects(const std::string& name, uint8_t flag, int32_t track, int32_t width, int32_t height);
  // Draws a track's printed pages off screen with the MusicXML capture on
  // (from bar 1 to its end, the print range restored after), then adds the
  // track's marks. showsTabClef: the track is drawn as tablature.
  void RenderTrackForMusicXml(int32_t track, bool& showsTabClef);
  // A note the engine played (lit) or ended (plain; wParam bits 8..15 = 1),
  // wParam bits 0..7 its track: redrawn when the displayed page shows it.
  void HighlightNote(WPARAM wParam, EvPntr e);
  // Every lit note goes plain (the transport stopped).
  void UnHighlightNotes();
  // The notes of the displayed page as drawn (at most 1,000).
  std::vector<TPageNote> PageNotes;
  // The sounding note of each track and pitch that the page lit.
  std::vector<std::array<EvPntr, 128>> SustainedNoteArray;
  // The page as drawn last (for the screenshots and tests).
  const QImage& PageImage() const { return page_; }
  void RenderPage();
  // The page hpos + 1 as the window draws it.
  QImage RenderPageImage(int32_t hpos) const;

  // Look-ahead while playing: near the end of a page the left half of the
  // window already shows the next page, divided by a dotted grey line.
  int32_t SongEndMeasure = 1;
  bool ScrollAheadOccurred = false;
  int32_t ScrollAheadHPos = 0;
  QRect ScrollAheadRect;
  // The tick from which the look-ahead of the displayed page shows (-1: none, the last page).
  int32_t ScrollAheadTime() const;
  void PossiblyScrollAhead(int32_t now);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  friend class TLeadSheetCanvas;
  // The song's notices for the lead sheets; a closed sheet only hides and keeps them.
  TSongNoticeSubscription Notices;
  void UpdateMemoFrame();
  void SyncScrollBar();
  QImage page_;
  QImage cleanPage_;  // the page without lit notes
  std::unique_ptr<TNotationPagePrinter> pagePrinter_;  // the printer that drew page_
  QImage RenderPageImage(int32_t hpos, std::unique_ptr<TNotationPagePrinter>* keep,
                         std::vector<TPageNote>* notes) const;
  void LightSustainedNotes();
  bool dirty_ = true;
  bool syncing_ = false;
  bool rectRestored_ = false;  // the rectangle is saved only once it was placed
};

}  // namespace vx
