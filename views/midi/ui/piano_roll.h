#pragma once
// TPianoRoll: one track's notes on a piano keyboard grid. The window owns
// its panes (time ruler, keyboard, note pane), the tool row (track, snap,
// insert duration) and the scroll and zoom controls; the data and view
// arithmetic live in TPianoRollCore.
#include <QWidget>
#include <set>

#include "views/midi/piano_roll_core.h"
#include "views/midi/ui/piano_roll_paint.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace vx {

class TPianoRoll;

// One paint box of the window; paints and forwards the mouse to the window.
class TPianoRollPane : public QWidget {
  Q_OBJECT
 public:
  enum TKind { Notes, Keyboard, TimeLine, Lane, CtrlTimeLine, Chord, Splitter, Marker };
  TPianoRollPane(TPianoRoll* owner, TKind kind, QWidget* parent);
  TKind Kind() const { return kind_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TPianoRoll* owner_;
  TKind kind_;
};

class TPianoRoll : public QWidget, public TPianoRollCore {
  Q_OBJECT
 public:
  explicit TPianoRoll(int32_t track, QWidget* parent = nullptr);
  ~TPianoRoll() override;

  TPianoRollPane* NotesPB = nullptr;
  TPianoRollPane* KeyBdPB = nullptr;
  TPianoRollPane* TimeLinePB = nullptr;
  TPianoRollPane* CtrlPB = nullptr;  // the velocity lane
  TPianoRollPane* CtrlTimeLinePB = nullptr;  // the control time ruler above the lane
  TPianoRollPane* ChordPB = nullptr;         // the chord strip above the note ruler
  TPianoRollPane* SplitPanel = nullptr;      // the splitter bar above the lane
  TPianoRollPane* LocMarkerSpdBut = nullptr; // the playback position marker on the note ruler
  // Pointer position readouts above the keyboard.
  QLabel* TimeLabel = nullptr;
  QLabel* PitchLabel = nullptr;
  // The lane's value labels, top to bottom (Ctrl127Label .. Ctrl0Label).
  QLabel* CtrlValueLabels[5] = {};
  QPushButton* HelpButton = nullptr;
  // Height of the controller panel (control ruler, lane and scroll row), 97..283.
  int32_t MasterCtrlPanelHeight = 161;
  // The value in the lane's hint; -32768 when none is shown.
  int32_t LastCtrlHintVal = -32768;
  QComboBox* TrackCombo = nullptr;
  QComboBox* SnapCombo = nullptr;
  QComboBox* DurationCombo = nullptr;
  QComboBox* ChanCombo = nullptr;  // "All", "1".."16"
  QComboBox* DispTypeCombo = nullptr;
  QComboBox* CtrlTypeCombo = nullptr;       // MIDI tracks: controllers 0..127
  QComboBox* AudioCtrlTypeCombo = nullptr;  // audio tracks: their six controllers
  // The context menu of the note pane and the lane (opened by the right button).
  QMenu* ContextPopMenu = nullptr;
  QScrollBar* HorzScroll = nullptr;
  QScrollBar* VertScroll = nullptr;
  QToolButton* HorzZoomMinusBut = nullptr;
  QToolButton* HorzZoomPlusBut = nullptr;
  QToolButton* VertZoomMinusBut = nullptr;
  QToolButton* VertZoomPlusBut = nullptr;
  QToolButton* SelZoomBut = nullptr;

  // Message 1025: the list changed elsewhere.
  void RedrawScreen();
  // Follows the playback position.
  void UpdateLocation();
  // A note the playing song turns on (vel > 0) or off.
  void KVHighlightNote(const EvRec* event, int32_t vel);
  void ClearPianoRollNotes();
  // The notes the playing song sounds now (drawn lime).
  const std::set<const EvRec*>& LitNotes() const { return lit_; }
  void EditDone() override;
  void SetTrack(int32_t track);
  void RepaintPanes();

  // Mouse handling of the panes.
  void PaneMouseDown(TPianoRollPane* pane, QMouseEvent* e);
  void PaneMouseMove(TPianoRollPane* pane, QMouseEvent* e);
  void PaneMouseUp(TPianoRollPane* pane, QMouseEvent* e);
  void PaintPane(TPianoRollPane* pane, QPainter& p);
  // Sets the captions and enabling of the context menu for the note area or
  // the lane, then opens it at a global point.
  void PopUpContextMenu(bool fromLane, const QPoint& globalPos);

  // The transport's Stop and Play (the marker and chord strip stop the song
  // before they move the position; a double click plays). Set at start-up.
  static void (*StopPlayback)();
  static void (*StartPlayback)();

  // The open piano roll behind a message handle, nil for none.
  static TPianoRoll* FromHandle(HWND wnd);
  // Closing notice for the main window's lists (set by the registration).
  static void (*Closed)(HWND window);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void ApplyPaneSizes();
  void SyncScrollBars();
  void FillTrackCombo();
  void BuildContextMenu();
  void ChannelChosen(int item);
  // The lane's display and controller after a choice or a track change (an
  // audio track keeps to its controllers); the combos follow.
  void ApplyLaneChoices();
  bool ClockRunning() const;
  // The lane's value labels for the display, and their places beside it.
  void SetCtrlValueLabels();
  void PlaceCtrlValueLabels();
  // The controller panel's height after a splitter drag.
  void ApplyCtrlPanelHeight();
  // The position marker at the play position (hidden off the ruler).
  void PlaceLocMarker();
  // A press or drag on the chord strip or the marker moves the song position.
  void MarkerMouse(QMouseEvent* e, QEvent::Type type, int x, bool chordStrip);
  // Keyboard and time-ruler selection gestures.
  void RulerMouseDown(TPianoRollPane* pane, QMouseEvent* e);
  void RulerMouseMove(TPianoRollPane* pane, QMouseEvent* e);
  void RulerMouseUp(TPianoRollPane* pane, QMouseEvent* e);
  void LaneHover(const QPoint& pt, Qt::KeyboardModifiers mods);

  TcursNoteInfo MouseCursNoteInfo;
  bool gesture_ = false;
  bool laneGesture_ = false;
  bool pencil_ = false;
  bool ctrlDrag_ = false;
  TcursCtrlInfo MouseCursCtrlInfo;
  QPoint lineFrom_, lineTo_;
  bool firstLayout_ = true;
  // A keyboard or ruler selection under way: the pane, the press and pointer
  // (y on the keyboard, x on the rulers) and the selection mode.
  TPianoRollPane* rulerPane_ = nullptr;
  int rulerOrig_ = 0, rulerCur_ = 0, rulerMode_ = 2;
  bool splitterDrag_ = false;
  bool menuFromLane_ = false;
  bool markerDrag_ = false;
  qint64 lastMarkerPress_ = 0;
  std::set<const EvRec*> lit_;
  bool syncing_ = false;
  QAction* selectAllEvtsItem_ = nullptr;
  QAction* selectAllSpecificItem_ = nullptr;
  QAction* pasteReplaceItem_ = nullptr;
  QAction* pasteMergeItem_ = nullptr;
  QAction* rechanAllItem_ = nullptr;
  QAction* rechanTrackItem_ = nullptr;
  QAction* rechanViewItem_ = nullptr;
};

}  // namespace vx
