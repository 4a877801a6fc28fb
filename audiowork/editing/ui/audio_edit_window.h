#pragma once
// TAudioEditWindow, the "Audio Edit Window": one audio track's waveform under
// a ruler of bars, beats, chords and markers, edited with the mouse and keys
// (one channel of a stereo track if chosen), its right-button commands, and
// playing the selected area or the song at a lower speed. The view
// arithmetic is TAudioEditCore's; the picture is painted whole into an
// image, with the From/Thru highlight inverted and the time marker XORed
// over it.
#include <QImage>
#include <QWidget>
#include <array>
#include <string>
#include <functional>

#include "audiowork/editing/audio_edit_core.h"
#include "platform/messages.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QScrollBar;
class QTimer;
class QToolButton;
class QPushButton;

namespace vx {

struct AudioEditRectRec {
  QRect Rect;
  EvPntr Ptr = nullptr;
  int32_t TrNum = 0;
};
constexpr int kAudioRectArraySize = 5000;

// A play-selected-area run is under way (no audio edit window closes).
extern bool AudioEditPlayingSelection;
// The click track's lines are drawn (the window's check item; an option).
extern TMainOptionField<bool, MainOpt::ShowClickTrackLines> ShowClickTrackLines;

class TAudioEditWindow : public QWidget, public TAudioEditCore {
  Q_OBJECT
 public:
  explicit TAudioEditWindow(int32_t track, QWidget* parent = nullptr);
  ~TAudioEditWindow() override;
  HWND Handle() const { return handle_; }
  static TAudioEditWindow* FromHandle(HWND wnd);
  // Sends the closing notice to the main window (installed by the program).
  static inline std::function<void(HWND)> Closed;

  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* TrackNameCombo = nullptr;
  QToolButton* ZoomOutButton = nullptr;
  QToolButton* ZoomInButton = nullptr;
  QToolButton* WholeButton = nullptr;
  QToolButton* SelButton = nullptr;
  QToolButton* SnapButton = nullptr;
  QToolButton* MuteLKBMSpdBut = nullptr;
  QToolButton* SoloSpeedButton = nullptr;
  QToolButton* PlaySelectedButton = nullptr;
  QToolButton* SelectWholeButton = nullptr;
  QToolButton* ZoomInHeightButton = nullptr;
  QToolButton* ZoomOutHeightButton = nullptr;
  QComboBox* EditCombo = nullptr;
  std::array<QToolButton*, 4> SpeedButtons{};  // 25%, 50%, 75%, 100%
  QScrollBar* HScrollBar = nullptr;
  QPushButton* DummyButton = nullptr;
  QMenu* TrkContextPopupMenu = nullptr;
  QAction* MenuCut = nullptr;
  QAction* MenuCopy = nullptr;
  QAction* MenuPaste = nullptr;
  QAction* MenuOneTrackPaste = nullptr;
  QAction* MenuDelete = nullptr;
  QAction* KillSelectedRegion = nullptr;
  QAction* MenuInsertBarOffset = nullptr;
  QAction* CopyMoveCurrentEvent = nullptr;
  QAction* SelectWholeTrack1 = nullptr;
  QAction* ChangeCurrentTime = nullptr;
  QAction* HighlightCurrentAudioEvent1 = nullptr;
  QAction* MenuTimeStretch = nullptr;
  QMenu* ClickTrack1 = nullptr;
  QAction* Chooseclicktrack1 = nullptr;
  QAction* AutoRealign = nullptr;
  QAction* ShowClickTrackLinesItem = nullptr;

  // Drawing state (filled by each full paint).
  int32_t RectHeight = 168, MiddleY = 0, MiddleYL = 0, MiddleYR = 0;
  std::array<AudioEditRectRec, kAudioRectArraySize> AudioRectArray{};
  int32_t AudioRectCount = 0;  // regions drawn on screen (may exceed the table)
  QRect FromRect;              // the inverted highlight, empty when none
  int32_t LastTimeXLoc = -1;

  // The system millisecond clock at the window's last recorded activation
  // (0: none); presses within 200 ms after it are ignored.
  int64_t ActivationTime = 0;
  // Mouse state.
  bool StartedHighlighting = false, CurrentlyHighlighting = false, MovedMouse = false;
  int32_t HighlightStartXLoc = 0, OriginalHighlightTime = 0;
  int32_t FromX = 0, ThruX = 0, LastXLoc = 0, Direction = 0;
  int32_t LastXLocR = 0, LastYLocR = 0, RightPressTick = 0;
  // A Ctrl-drag of the range: where it started and where it would land.
  bool StartedDragging = false;
  int32_t DragXOrigin = 0, DraggingRectFrom = 0, DraggingRectThru = 0;
  bool JustScrolledDuringDragging = false;
  // -1, 0, +1: the highlighting pointer lies left of the waveform area,
  // inside it, or right of the client area (the auto-scroll runs while set).
  int32_t DirectionBeyondClient = 0;
  // HighlightStartXLoc after an auto-scroll: the anchor lies this far off
  // screen (negative: to the left).
  static constexpr int32_t kAnchorOffScreen = 5000000;
  QTimer* AutoScrollTimer = nullptr;

  // The picture as a full paint leaves it (the window's client area).
  QImage RenderImage();
  void UpdateScreen();
  // What the window shows of its track: the name chosen in the list, mute
  // and solo, and the regions its last paint drew (slot, first and end tick).
  std::string DescribeShownState() const;
  void UpdateLocation();
  void UpdateTheTime(bool nearestBar);
  int FNChannelSelected() const;
  bool IsStereo() const;
  void SetTrack(int32_t track);

  // Commands of the buttons and the right-button menu.
  void PlaySelectedButtonClick();
  void SelectWholeButtonClick();
  void InsertBarOffsetMarker();
  void CopyMoveCurrentEventClick();
  // Ends a Ctrl-drag: drops the range at DraggingRectFrom (through the
  // drag-drop dialog unless Shift or Alt says move or copy). fromMenu drops
  // even where the range already lies.
  void DropDraggedRange(bool fromMenu, Qt::KeyboardModifiers mods);
  void SpeedButtonClick(int percent, Qt::KeyboardModifiers mods);
  void DeleteCommand();
  void KillSelectedRegionClick();
  void ClipboardCommand(const char* mainCommand);
  void PossiblyHighlightCurrentAudioEvent();
  void ReleaseWholeButton() override;
  // One step of the highlight's auto-scroll (the timer's tick): the view
  // moves a screen towards the pointer and the range follows.
  void HighlightAutoScrollStep();
  // A Ctrl-drag's pointer kept inside the waveform area (and the selected
  // channel's half of a stereo track).
  QPoint ClampDragPointer(QPoint p) const;
  // One move of a Ctrl-drag with the pointer at x.
  void DragMove(int32_t x, Qt::KeyboardModifiers mods);

  // The lines of the level scale as drawn: (y in the strip, label).
  std::vector<std::pair<int, QString>> LevelScaleMarks() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildControls();
  void SetupTrackNameCombo();
  void LayoutControls();
  void SyncScrollBar();
  void Repaint();
  void DrawTheAudio(QPainter& p);
  void DrawOVUBackgrounds(QPainter& p, const QRect& rect, int32_t from, int32_t thru, int slot);
  void DrawTimeLines(QPainter& p);
  void DrawClickTrackBeats(QPainter& p);
  // A bar's offset line and beat markers (from its bar-change record).
  void DrawBarMarkers(QPainter& p, int32_t bar, int32_t barTick);
  void PossiblyHighlightFromThru(QPainter& p);
  void DrawTimeMarker(QImage& img);
  void PaintLevelScale(QPainter& p);
  std::pair<int, int> HighlightExtent() const;
  void HighlightMove(int32_t x);
  void SetPositionFromPress(int32_t x);
  // Scrolls to Now, makes it the song's position and tells the main window.
  void MoveToNow();
  void UpdateMute();
  void UpdateSolo();
  void FinishPlaySelection();

  HWND handle_ = NullWindow;
  QTimer* playTimer_ = nullptr;
  // State a play-selected-area run gives back.
  struct TPlaySelSaved {
    int32_t Position = 0;
    bool SoloMode = false;
    uint8_t SyncMode = 1;
    bool Loop = false;
    int32_t Thru = 0;
  } saved_;
  bool playingSelection_ = false;
  // The regions the last paint drew, as "slot:start-end" words.
  std::string paintedRegions_;
  bool sawClock_ = false;
  int startWaits_ = 0;
};

}  // namespace vx
