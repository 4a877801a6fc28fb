#pragma once
// TChordsView, the chord sheet: rows of bar cells, each with its bar number
// (part marker, section letter) and the chord of every beat, repeat signs, a
// typing cursor on a group of two beats, a playback highlight that follows
// the song position and a black selection of whole bars. Chords are typed
// from the keyboard; the mouse moves the cursor, selects bars, drags a bar's
// number box to copy a section and cycles part markers. One instance lives
// for the whole run; closing it only minimises it.
//
// Everything drawn comes from the window's state: a change updates the state
// and repaints the cells it touched.
#include <QFont>
#include <QWidget>
#include <map>
#include <string>

#include "chords/chord_sheet_layout.h"
#include "platform/messages.h"
#include "song/song_notice.h"

class QLabel;
class QMenu;
class QPainter;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace vx {

class TChordsView;

// What the sheet asks of the main window.
struct TChordsViewHooks {
  // Looped playback of the sheet's loop range (PlayChordSheetLoop).
  void (*PlayLoop)() = nullptr;
  // Playback from a tick (a double click on a bar).
  void (*PlayFrom)(int32_t tick) = nullptr;
  // The main window's rewind (Home).
  void (*Rewind)() = nullptr;
  // A Ctrl-drop of bars: the song's Paste of the source bars (from..thru
  // ticks; their events too when bars were selected) at a tick.
  void (*PasteBarsAt)(int32_t from, int32_t thru, int32_t at, bool withEvents) = nullptr;
};
extern TChordsViewHooks ChordsViewHooks;

// Commands of the sheet whose work other parts of the program do; their
// start-up fills every entry.
enum class TChordSheetCommand : int {
  ReinterpretChords,      // "Reinterpret Chords" and "&MIDI Chord Wizard"
  CustomMidiChordWizard,  // "&Custom MIDI Chord Wizard..."
  BarSettings,            // "Bar..." and F5
  Chordscope,             // the audio chord detection button
};
constexpr int kChordSheetCommandCount = 4;
using TChordSheetAction = void (*)(TChordsView& view);
extern TChordSheetAction ChordSheetActions[kChordSheetCommandCount];

class TChordsView : public QWidget {
  Q_OBJECT
 public:
  explicit TChordsView(QWidget* parent = nullptr);
  ~TChordsView() override;
  static TChordsView* Instance;

  HWND Handle() const { return handle_; }

  // Follows the song position (the main window's position updates, the stop).
  void UpdateLocation();
  // WM_USER+1: the layout from the song again and a full repaint.
  void UpdateScreen();
  // Paints the whole sheet into an outside device, titlePixels standing in
  // for the toolbar.
  void PaintToDC(QPainter& p, const QSize& size, int titlePixels);
  // Fonts and geometry from the options and the size.
  void CalcScreenSettings();
  int ToolbarPixels() const;

  // The loop button's range (ticks).
  int32_t GetLoopFrom() const;
  int32_t GetLoopThru() const;
  // Commits the typed text at the cursor; see the typing rules.
  void ValidateTheChords();
  // The key handling on the sheet's key codes.
  void FormKeyDown(int32_t key, bool shift, bool ctrl, bool alt);
  // Cycles the part marker of the cursor's bar (UseCurrentBar) or of the
  // number box at the point. False when no cell is meant.
  bool PossiblyTogglePartMarker(bool useCurrentBar, QPoint at = {});
  void RunCommand(TChordSheetCommand which);
  void SetSectionLetter(int32_t bar, uint8_t letter);

  // Client points of a bar on the current screen: inside its chord area at
  // a fraction of its width, and the centre of its number box (tests and
  // the bar chooser's callers).
  QPoint ChordAreaPoint(int32_t bar, double fraction) const;
  QPoint NumberBoxPoint(int32_t bar) const;
  int32_t BarAtPoint(QPoint at) const;  // number box or chord area, -1 none

  // What the sheet last painted: one line per bar in view, as
  // ChordSheetBarText gave it when the bar's cell was drawn.
  std::string DescribeShownState() const;
  int32_t ShownFirstBar() const { return shownFirstBar_; }
  int32_t ShownLastBar() const { return shownLastBar_; }

  // State (names as the sheet's design has them).
  TChordSheetLayout Layout;
  TSheetSelection Selection;
  int32_t CurrentlyHighlightedCell = -1;
  int32_t CurrentlyHighlightedPlaybackCell = -1;
  int32_t CurrentlyHighlightedTime = -1;
  uint8_t RecentHighlightBeatGroup = 0;
  bool CurrentlyEnteringChords = false;
  std::string TheChordString;
  bool RepeatBarsRan = false;
  int32_t TheNow = 0;
  bool ScrollingAhead = false;
  int32_t MouseDownMeasurePartMarker = -1;
  int32_t PopupBar = -1;
  int32_t FontMetricsHeight = 0;
  int32_t YCenterOffset = 0;

  QWidget* Panel1 = nullptr;
  QPushButton* Button3 = nullptr;  // Bar...
  QPushButton* Button2 = nullptr;  // Reinterpret Chords
  QPushButton* Button1 = nullptr;  // Custom MIDI Chord Wizard... (hidden)
  QToolButton* SpeedButton1 = nullptr;  // Chordscope
  QToolButton* LoopButton = nullptr;
  QToolButton* SpeedButton2 = nullptr;  // Visual Transpose
  QPushButton* ChordOptButton = nullptr;
  QLabel* ChordEditPanel = nullptr;
  QScrollBar* ScrollBar1 = nullptr;
  QMenu* PopupMenu1 = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  // The play position; a closed sheet only minimises and keeps following it.
  TSongNoticeSubscription Notices;
  struct TPaintTarget {
    int Width = 0, Height = 0, ToolBar = 0;
    bool Outside = false;
  };
  void BuildToolbar();
  void BuildPopupMenu();
  void ApplyGeometry(int width, int height, int toolbar);
  void PaintSheet(QPainter& p, const QRect& clip, const TPaintTarget& t);
  void DrawCell(QPainter& p, int32_t cell, bool selected);
  void DrawBeatChord(QPainter& p, int32_t slot, int32_t beat, int32_t beats, QRect r, bool selected, bool lastBeat,
                     int32_t bar);
  void DrawTypingCursor(QPainter& p);
  void SelectionFromSongRange();
  QRect CellRect(int32_t cell) const;  // number box and chord area, 1 pixel larger
  void RepaintCell(int32_t cell);
  void HighlightCell(int32_t cell, int32_t group);
  void ScrollRowToTop(int32_t row);
  void ScrollCellIntoView(int32_t cell);
  bool CellIsVisible(int32_t cell) const;
  void ShowScreen(int32_t screen, int32_t scrollRow);
  void MoveCursorTo(int32_t tick, bool notifyMain);
  void Paging(bool down);
  void EndTyping();
  void ReturnToSheet();
  void SetPanel();
  void SelectionChanged();
  void ApplySelectionToSong();
  void MoveCursorByClick(QPoint at);
  void DropNumberBox(QPoint at, bool ctrl);
  void UpdateTransposeCaption();
  bool Playing() const;
  bool PaintingOutside() const { return paintingOutside_; }
  // Rows of a page from the top row down (0) or of the page above it (-1).
  int32_t LinesPerPage(int which = 0) const;
  // The chord font at a height, and the punctuation face beside a special one.
  QFont ChordFontAt(int pixels) const;
  QFont PunctuationFontAt(int pixels) const;

  HWND handle_ = NullWindow;
  QFont chordFont_, numbersFont_, letterFont_, countFont_, punctuationFont_;
  QString chordFace_;
  int chordPixels_ = 1;       // the chord font's height before the special fonts' enlargement
  bool specialFont_ = false;  // a chord font that sets its pushes and dots in a text face
  int numberTextHeight_ = 0;
  int clientWidth_ = 0, clientHeight_ = 0, toolbarHeight_ = 29;
  bool painted_ = false;
  // The bars of the last painted screen and the text of each bar as drawn.
  int32_t shownFirstBar_ = 0, shownLastBar_ = -1;
  std::map<int32_t, std::string> drawnBars_;
  bool recordingCells_ = false;
  bool painting_ = false;
  bool paintingOutside_ = false;
  bool updating_ = false;
  bool lastPlaying_ = false;
  bool geometryDirty_ = true;
  bool shownOnce_ = false;
  bool mouseIsDown_ = false;
  bool movingMouse_ = false;
  QPoint original_{-100, -100};
};

// The bar (from 1) a tick lies in, the sheet's selection as song range, and
// whether every track is selected.
void SelectAllSongTracks();
// A bar of the sheet in words: its number with part marker and section
// letter, then the chord of each beat as drawn ("-" for none).
std::string ChordSheetBarText(int32_t bar);
bool AllSongTracksSelected();

}  // namespace vx
