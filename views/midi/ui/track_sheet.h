#pragma once
// TTrackWindow, the track sheet: the 48 tracks as rows of a grid of their
// settings, edited in place and with the keypad; clicking a row makes its
// track current and dragging over rows selects those tracks. It lives for
// the whole run; closing it only minimises it.
#include <QFont>
#include <QWidget>
#include <string>

#include "platform/messages.h"

class QTableWidget;
class QTimer;

namespace vx {

// The grid font on a screen of `dpi` dots per inch: above 96 a font smaller
// than 10 points is raised to 10 points.
QFont TrackSheetGridFont(QFont font, int dpi);

class TTrackWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TTrackWindow(QWidget* parent = nullptr);
  ~TTrackWindow() override;

  QTableWidget* DrawGrid1 = nullptr;
  bool IsDragging = false;
  bool Editing = false;
  int DragOriginRow = -1;  // track number, -1 none

  HWND Handle() const { return handle_; }
  // WM_USER+1: audio ports above 16 go back to 1; everything is redrawn.
  void UpdateScreen();
  void UpdateNumberFields();
  void CommitCell(int track, int col, const std::string& text);
  // Ends an open cell edit (WM_USER+12 commits it, WM_USER+11 drops it).
  void EndCellEdit(bool commit);
  void EditorOpened(int col);
  // The port, program or bank dialog of a cell (Enter or double click on
  // columns 7 to 10); true when it changed the track.
  bool EditField(int track, int col);
  // A double click on a cell: the type and play state change at once, the
  // dialog columns open their dialog; all tracks are deselected after.
  void DoubleClickCell(int track, int col);
  // Column widths 1..12 to and from the configuration's table.
  void StoreTrackFieldWidths();
  void SetTrackFieldWidths();
  // Column widths back to the window's own (widened under the Japanese
  // interface).
  void SetDefaultFieldWidths();
  // Widens the type, bank and loop columns for the Japanese texts.
  void SetJapaneseFieldWidths();
  // What the grid shows, a line per track: the cells' texts and whether the
  // row is drawn current or selected.
  std::string DescribeShownState() const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void FillRow(int track);
  // A value of the track changed in column col: the program is sent when
  // asked, and the windows that show that value are told.
  void Changed(bool program, int track, int col);
  // The grid row moves to the song's current track (chosen in another window).
  void FollowCurrentTrack();
  void MakeCurrent(int track);
  // Redraws the chord sheet (posted or sent), when it is open.
  void TellChordSheet(bool post);
  // A drag with the mouse below the grid or over the header: the rows move
  // one a step and the dragged range follows the row under the mouse.
  void DragStep(int y);
  QTimer* autoScroll_ = nullptr;
  int dragY_ = 0;
  bool filling_ = false;
  HWND handle_ = NullWindow;
};

}  // namespace vx
