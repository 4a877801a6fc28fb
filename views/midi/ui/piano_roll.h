#pragma once
// TPianoRoll: one track's notes on a piano keyboard grid. The window owns
// its panes (time ruler, keyboard, note pane), the tool row (track, snap,
// insert duration) and the scroll and zoom controls; the data and view
// arithmetic live in TPianoRollCore.
#include <QWidget>
#include <set>

#include "views/midi/piano_roll_core.h"
#include "song/song_notice.h"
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

// The window's help topic.
constexpr int32_t kPianoRollHelpContext = 49373;

// One paint box of the window; paints and forwards the mouse to the window.
class TPianoRollPane : public QWidget {
  Q_OBJECT
 public:
  enum TKind {
    Notes, Keyboard, TimeLine, Lane, CtrlTimeLine, Chord, Splitter, Marker,
    // The pointer's place mirrored on the note ruler, the control ruler and the keyboard.
    NotesIndicator, CtrlIndicator, PianoIndicator
  };
  TPianoRollPane(TPianoRoll* owner, TKind kind, QWidget* parent);
  TKind Kind() const { return kind_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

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
  TPianoRollPane* NotesIndicatorSpdBut = nullptr;  // the pointer's time on the note ruler
  TPianoRollPane* CtrlIndicatorSpdBut = nullptr;   // the pointer's time on the control ruler
  TPianoRollPane* PianoIndicatorSpdBut = nullptr;  // the pointer's pitch beside the keyboard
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
  // Snap and insert duration: each button shows its note glyph and opens
  // DurPopMenu (menu tag 1 snap, 2 insert duration); the item index is the
  // index into the duration table.
  QToolButton* SnapSpdButton = nullptr;
  QToolButton* InsertDurSpdButton = nullptr;
  QMenu* DurPopMenu = nullptr;
  QAction* DurItems[kDurationCount] = {};
  QLabel* TrackLabel = nullptr;
  QLabel* SnapLabel = nullptr;
  QLabel* InsertDurLabel = nullptr;
  QLabel* ChanLabel = nullptr;
  QLabel* DispTypeLabel = nullptr;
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
  void DisplayVarsChanged() override;
  void SetTrack(int32_t track);
  void RepaintPanes();

  // Mouse handling of the panes.
  void PaneMouseDown(TPianoRollPane* pane, QMouseEvent* e);
  void PaneMouseMove(TPianoRollPane* pane, QMouseEvent* e);
  void PaneMouseUp(TPianoRollPane* pane, QMouseEvent* e);
  void PaneLeave(TPianoRollPane* pane);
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
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The played notes, heard while the window is open.
  TSongNoticeSubscription Notices;
  void NoteNoticed(const TSongNotice& n);
  void ApplyPaneSizes();
  void SyncScrollBars();
  void FillTrackCombo();
  // Captions and items from the message catalogue when texts are translated.
  void TranslateTexts();
  void SetHints();
  void BuildContextMenu();
  void BuildDurPopMenu();
  void PopUpDurMenu(int tag);
  void DurPopMenuItemClick(int index);
  void ChannelChosen(int item);
  // The lane's display and controller after a choice or a track change (an
  // audio track keeps to its controllers); the combos and labels follow.
  void ApplyLaneChoices();
  // The audio-track rules of the lane and which controller combo shows.
  void CheckLaneCombos();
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
  // The note-pane gesture's edit or selection at its release (clock stopped).
  void NoteGestureDone();
  void LaneHover(const QPoint& pt, Qt::KeyboardModifiers mods);
  // The cursor a pane shows for the pointer at pt without a gesture.
  void HoverCursor(TPianoRollPane* pane, const QPoint& pt, Qt::KeyboardModifiers mods);
  // The three indicators at the pointer's time (x of the time panes) and
  // row (y of the note pane); each shown only when asked and on its ruler.
  void PlaceIndicators(int x, int y, bool notes, bool ctrl, bool piano);
  // The pointer over a panel's background: no readouts, no indicators.
  void ClearPointerReadouts();
  // The right button's song position before the context menu (clock stopped).
  void RightButtonPosition(int x, bool snap);
  // FormKeyDown: modifier keys re-evaluate the cursor under the pointer (a
  // key's repeats within 100 ms only push its time on), Delete deletes the
  // selection, Ctrl+Z undoes. True when the key was one of these.
  bool FormKeyDown(QKeyEvent* e);

  TcursNoteInfo MouseCursNoteInfo;
  bool gesture_ = false;
  bool laneGesture_ = false;
  bool pencil_ = false;
  bool ctrlDrag_ = false;
  bool ctrlPreview_ = false;  // the lane drag moved its bars: the preview is shown
  TcursCtrlInfo MouseCursCtrlInfo;
  QPoint lineFrom_, lineTo_;
  bool firstLayout_ = true;
  // A keyboard or ruler selection under way: the pane, the press and pointer
  // (y on the keyboard, x on the rulers) and the selection mode.
  TPianoRollPane* rulerPane_ = nullptr;
  int rulerOrig_ = 0, rulerCur_ = 0, rulerMode_ = 2;
  bool splitterDrag_ = false;
  bool menuFromLane_ = false;
  int durMenuTag_ = 0;
  bool markerDrag_ = false;
  qint64 lastMarkerPress_ = 0;
  std::set<const EvRec*> lit_;
  bool syncing_ = false;
  // The pane under the pointer and where (from its last move), for the
  // modifier keys' cursor update.
  TPianoRollPane* hoverPane_ = nullptr;
  QPoint hoverPt_;
  // Times before which a key-down of Shift, Ctrl or Alt is a repeat.
  qint64 ShiftKeydownTime = 0, CtrlKeydownTime = 0, AltKeydownTime = 0;
  QAction* selectAllEvtsItem_ = nullptr;
  QAction* selectAllSpecificItem_ = nullptr;
  QAction* pasteReplaceItem_ = nullptr;
  QAction* pasteMergeItem_ = nullptr;
  QAction* rechanAllItem_ = nullptr;
  QAction* rechanTrackItem_ = nullptr;
  QAction* rechanViewItem_ = nullptr;
};

}  // namespace vx
