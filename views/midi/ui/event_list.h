#pragma once
// TEventList, an event list window: one page of the shown tracks' merged
// events as a grid, with paging, following of playback, the track choice,
// Transmit and Silence, and in-place editing with Insert, Delete and Change.
// The page logic lives in TEventListCore.
#include <QWidget>
#include <string>

#include "platform/messages.h"
#include "views/midi/event_list_core.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QToolButton;

namespace vx {

class TEventList : public QWidget, public TEventListCore {
  Q_OBJECT
 public:
  // track: 1..48 a single track, -1 all tracks, 0 the selected and current tracks.
  explicit TEventList(int track, QWidget* parent = nullptr);
  ~TEventList() override;

  QTableWidget* DG1 = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* TrackNameCombo = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // +
  QToolButton* SpeedButton2 = nullptr;  // -
  QCheckBox* CheckBox1 = nullptr;
  QPushButton* PB1 = nullptr;  // &Ins
  QPushButton* PB2 = nullptr;  // &Del
  QPushButton* PB3 = nullptr;  // &Change
  QPushButton* PB4 = nullptr;  // &Transmit
  QPushButton* PB5 = nullptr;  // Si&lence
  QLabel* Stat1 = nullptr;
  QScrollBar* SB1 = nullptr;

  bool Editing = false;
  bool UpdatingScreen = false;
  bool NoteOn = false;
  EvRec SentEvent{};
  int TransmittedTrkNumber = 0;

  HWND Handle() const { return handle_; }
  void UpdateLocationFromPlayback();
  void RedrawListBox();
  // What the grid shows, a line per row: the cells' texts after the selection mark.
  std::string DescribeShownState() const;
  void MyCommand(int button);
  void TransmitCurrentEvent();
  void ShutOff();
  void InsertEvent();
  void EditEvent();
  void DeleteSelectedEvent();
  void ApplyTrackChoice(int index);
  // Called by the in-place editor when it closes with text.
  void CommitCell(int row, int col, const std::string& text);
  void EditorOpened(int col);
  // The one-key commands back while the window is active; in the note-name
  // column of a note only F (with the keypad, = and - keys) stays taken, so
  // that a name such as F#4 can be typed.
  void PossiblyDisableHotKeysForCol5();
  // The window loses the keyboard: the note stops and the cell editor closes.
  void LeaveWindow();

  static TEventList* FromHandle(HWND wnd);
  static void (*Closed)(HWND window);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool event(QEvent* e) override;

 public:
  // Shows the page in the grid, the selection and the scroll bar.
  void ShowPage();

 private:
  void SetupTrackNameCombo();
  void SetCaption();
  void PlaceControls();
  void SelectRow(int row);
  void MovePositionToSelection();
  void NotifyChanged(bool moved);
  bool HandleKey(QKeyEvent* k);
  void PageUpWaiting();
  int rowHeight_ = 18;
  int sysCharH_ = 16;
  int formWidth_ = 756;
  bool filling_ = false;
  HWND handle_ = NullWindow;
};

}  // namespace vx
