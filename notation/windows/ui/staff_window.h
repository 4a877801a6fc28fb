#pragma once
// The notation window: one MIDI track shown as engraved notation (notation
// mode), engraved notation the mouse edits (editable mode) or a staff roll
// of heads at their times with duration and velocity lines. The drawing
// layer (StaffWinObj2) paints into a back buffer; the window adds the
// toolbar, the track choice, the three view modes, mouse and keyboard
// editing, chord typing, scrolling and the popup commands.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "notation/engine/ui/staff_drawing.h"
#include "platform/messages.h"
#include "song/song_notice.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QScrollBar;
class QTimer;
class QToolButton;
class QMouseEvent;
class QPainter;
class QPoint;

namespace vx {

class TStaffWindow;

// The big-notes save areas in the options record, so a big-notes view and
// the sizes it replaced survive a restart; unused bytes of the record.
namespace MainOpt {
constexpr uint32_t NotationBigNotesOn = 3700;        // byte
constexpr uint32_t NotationBigNotesSize = 3701;      // int32: the size percent replaced
constexpr uint32_t NotationBigNotesBars = 3705;      // byte: the bars per line replaced
constexpr uint32_t LeadSheetBigNotesOn = 3706;       // byte
constexpr uint32_t LeadSheetBigNotesStaves = 3707;   // byte: staves per page replaced
constexpr uint32_t LeadSheetBigNotesFont = 3708;     // byte: LeadSheetFontSize replaced
constexpr uint32_t LeadSheetBigNotesBars = 3709;     // byte: PrintBarsPerLine replaced
}  // namespace MainOpt

// Captions of the durations Whole, Half, Qt, 8th, 16th, Auto, 32nd, 64th and
// 128th; the letter after "&" in each is also the duration's hot key.
constexpr int kDurationCaptionIds[9] = {450, 451, 452, 453, 454, 455, 1426, 1427, 1428};

// Offers to delete the track's bars-per-line markers (message 5943) when it
// holds any; true when they were deleted.
bool PossiblyRemoveBPLMarkers(int32_t track);
// Widens a window to the monitor under its left edge when it is narrower.
void WidenToMonitor(QWidget* window);
// Writes the settings file and the options record after a big-notes change.
void SaveBigNotesSettings();

// The drawing area: shows the back buffer and hands the mouse to the window.
class TStaffCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit TStaffCanvas(TStaffWindow* owner);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TStaffWindow* owner_;
};

struct TStaffWindowState {
  // Program-wide state of the notation windows.
  uint8_t ShowNotationMode = 1;   // 1 engraved notation, 0 staff roll
  bool ChordEntryMode = false;        // the Ch box
  bool ChordEntryActive = false;      // chord text is being typed
  std::string ChordEntryText{}; // at most 16 characters
  int8_t ChosenGuitarString = -1;  // -1 none
  bool LoopScreenActive = false;
};
extern TStaffWindowState StaffWin;

// Hooks to commands other windows own, filled by the program's start-up.
struct TStaffWindowHooks {
  void (*Print)(TStaffWindow* window, bool showOptions) = nullptr;
  void (*Options)(TStaffWindow* window) = nullptr;
  // Opens the current track's lead sheet; its window, or none.
  HWND (*OpenLeadSheet)() = nullptr;
  void (*PlayScreenInLoop)(int32_t fromTick, int32_t thruTick) = nullptr;
  // Writes the track's melody with its lyrics as MusicXML (a running transport stopped first).
  bool (*ExportMelodyMusicXML)(int32_t track, const std::string& path) = nullptr;
  // Puts a sung WAV into the first free track after the generated ones,
  // named as the source track; false (the song unchanged) when it cannot.
  bool (*ImportVocalWave)(int32_t sourceTrack, const std::string& wavFile) = nullptr;
  // Sends a note to the track's output (auditioning); the engine's foreground send.
  void (*SendNote)(int32_t track, uint8_t status, uint8_t note, uint8_t velocity) = nullptr;
  // Waits until the engine's output buffer has sent everything.
  void (*WaitForOutput)() = nullptr;
  // Sends the guitar view's fretboard a step message (WM_USER+801..804).
  void (*GuitarStep)(uint32_t message, int32_t track, int32_t lParam) = nullptr;
  // The track overview's click-track commands: the bar at a tick becomes the
  // Nth click-track bar; inferred bars of the range (or track) become definite.
  void (*MakeNthClickTrackBar)(int32_t tick) = nullptr;
  void (*ConvertSoftBarsToHardBars)() = nullptr;
  // The program-wide "Auto-realign to clicktrack after every edit" switch.
  bool* AutoRealignToClickTrack = nullptr;
  // Tells the chords window that the song's chords changed.
  void (*ChordsChanged)() = nullptr;
};
extern TStaffWindowHooks StaffWindowHooks;

class TStaffWindow : public QWidget, public StaffWinObj2 {
  Q_OBJECT
 public:
  // Nil (message 1431 shown) when the music font is missing.
  static TStaffWindow* Create(int32_t track, QWidget* parent = nullptr);
  ~TStaffWindow() override;

  HWND Handle = NullWindow;
  // The lead sheet window this window opened just before closing itself.
  HWND LaunchedLeadSheet = NullWindow;
  static TStaffWindow* FromHandle(HWND wnd);
  static void (*Closed)(HWND window);

  // Toolbar.
  QPushButton* OptButton = nullptr;
  QPushButton* PrintButton = nullptr;
  QToolButton* NButton = nullptr;
  QToolButton* EButton = nullptr;
  QToolButton* SButton = nullptr;
  QCheckBox* ChordCheckBox = nullptr;
  QLabel* NoteStatic = nullptr;
  QCheckBox* CleanCheckBox = nullptr;
  QPushButton* LButton = nullptr;
  QComboBox* TrackNameCombo = nullptr;
  QPushButton* DurButton = nullptr;
  QCheckBox* RestCheckBox = nullptr;
  QToolButton* StaffButton = nullptr;
  QToolButton* LoopButton = nullptr;
  QPushButton* ZoomOutButton = nullptr;
  QPushButton* ZoomInButton = nullptr;
  QPushButton* TextButton = nullptr;
  QToolButton* ScrubModeButton = nullptr;
  QPushButton* VocalSynthButton = nullptr;
  QPushButton* BarsPerLineButton = nullptr;
  QPushButton* BigNotesButton = nullptr;
  QScrollBar* HorzScrollBar = nullptr;
  QScrollBar* VertScrollBar = nullptr;
  TStaffCanvas* Canvas = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QMenu* BarsPerLinePopup = nullptr;
  QMenu* DurMenu = nullptr;

  // Popup items that the click decides on.
  QAction* EditNote1 = nullptr;
  QAction* DeleteNote1 = nullptr;
  QAction* NotationMode1 = nullptr;
  QAction* EditableMode1 = nullptr;
  QAction* StaffRollMode1 = nullptr;

  int32_t PopupClickTime = 0;
  int32_t PopupClickY = 0;
  std::vector<int32_t> ClickedNotes;  // one-based NoteArray indexes

  // Mouse state.
  int32_t NoteToDrag = 0;
  // The note whose tablature number is dragged to another string (0 none).
  int32_t TabNoteToDrag = 0;
  // A Shift-click extended the region: its release inserts nothing.
  bool ExtendedRegion = false;
  int32_t NoteToDragDurVel = 0;
  int32_t MostRecentDraggedNote = -1;
  int32_t OldNoteXPos = 0, OldNoteYPos = 0;
  bool MouseMoved = false;
  bool JustDeletedNote = false;
  bool RightDown = false;
  bool BeatResPending = false;
  // One scrub step: plays the notes under the pointer, turns the page at the edges.
  void ScrubStep(int32_t x, int32_t y);
  void WarpPointer(int32_t x, int32_t y);
  // Keys held down now (Qt key codes; keypad digits as Qt::KeypadModifier | key).
  std::set<int> HeldKeys;

  // View modes.
  void SetToNotationMode(uint8_t mode);
  uint8_t FnNotationMode() const;
  void DrawRectAroundNWButtons();

  // Toolbar dispatcher: every control's click.
  void PrintClick(QObject* sender);
  void SetBPLCaption();
  void RenewBarsPerLineCaption() override { SetBPLCaption(); }
  void PossiblyRemoveBPLMarker();
  void SetBarsPerLine(int32_t bars);
  // Big notes: a larger staff and two bars a line; a second click restores.
  void BigNotesButtonClick();
  void ChooseDuration(uint8_t d);
  // The duration menu at a screen point, the current duration checked.
  void ShowDurMenu(const QPoint& globalPos);

  // Track choice and the note name display.
  void SetupTrackNameCombo();
  // What the window shows of its track: the track and the name chosen in the list.
  std::string DescribeShownState() const;
  // The ticks [from, to) of the screen the window last painted.
  int32_t ShownFromTick() const { return shownFrom_; }
  int32_t ShownToTick() const { return shownTo_; }
  // The notation grid in ticks the last paint placed notes on.
  int32_t ShownGridTicks() const { return shownGrid_; }
  void TrackNameComboChange(int index);
  void UpdateCurrentNote(int32_t note);

  // Drawing.
  void AdjustNotationSettings();
  void RenderBackBuffer();
  // True while the window (its frame in the main window's area, when it has
  // one) is minimised: nothing is drawn then.
  bool FrameMinimised() const;
  const QImage& BackBuffer() const { return buffer_; }
  void RedrawScreen();
  void UpdateLocation() override;
  // Draws the next page into the left part of the back buffer (scroll-ahead);
  // the window keeps showing and following the current page.
  void ScrollAhead();

  // Pixel mapping (y in line coordinates, VPos included).
  int32_t YPosToStaffPos(int32_t y, bool* onTreble = nullptr) const;
  int32_t YPosToNoteNum(int32_t y, bool useKeySig, bool* onTreble = nullptr) const;
  int32_t TimeFromX(int32_t x) const;
  bool ValidateDragPosition(int32_t x, int32_t y) const;
  int32_t NearestPegTime(int32_t x);
  std::vector<int32_t> NotesAt(int32_t x, int32_t y) const;
  // The last note whose tablature number is under a point (y in line coordinates), 0 none.
  int32_t TabNoteAt(int32_t x, int32_t y) const;
  // Whether a point (y in line coordinates) lies on a staff's clef and key signature.
  bool InKeySignatureArea(int32_t x, int32_t y) const;
  // Shift-click with the transport stopped: the From/Thru region grows to
  // the peg and the pitch clicked (y in line coordinates).
  void ExtendRegion(int32_t x, int32_t y);
  // A dragged tablature number let go over string s (1.., 0 off the strings).
  void DropTabNote(int32_t index, int32_t string);

  // Mouse (canvas coordinates).
  void LButtonDown(int32_t x, int32_t y, Qt::KeyboardModifiers mods);
  void LButtonUp(int32_t x, int32_t y, Qt::KeyboardModifiers mods);
  void MouseMove(int32_t x, int32_t y, Qt::KeyboardModifiers mods);
  void RButtonDown(int32_t x, int32_t y);
  void RButtonUp(int32_t x, int32_t y, const QPoint& globalPos);

  // Keyboard, chord entry, scrolling.
  bool FormKeyDown(int key, Qt::KeyboardModifiers mods);
  // Delete with chord entry off: the highlighted region's notes (its pitch
  // range, the selected tracks) go, with undo. False when no region is shown.
  bool DeleteHighlightedRegion();
  void ValidateTheChords();
  void StepPosition(int direction, bool byPeg);
  void HorizontalScroll(int32_t x);
  void VerticalScroll(int32_t y);
  void ScrollScreenTo(int32_t hpos) override { HorizontalScroll(hpos); }
  void ScrollVerticallyTo(int32_t vpos) override { VerticalScroll(vpos); }
  // Steps the region drag's auto-scroll while the pointer stays outside.
  QTimer* AutoScrollTimer = nullptr;
  void AutoScrollTick();
  // The note hint: the properties of the note under a resting mouse, shown
  // after 500 ms of rest and hidden 1.5 s later or when the mouse moves.
  QTimer* NoteHintTimer = nullptr;
  QTimer* NoteHintHideTimer = nullptr;
  QLabel* NoteHintWindow = nullptr;
  QPoint LastMousePos;
  // Where the hint was last shown or the right button let go: a move away
  // from it in both x and y starts the hint delay again.
  QPoint LastHintPos{-1, -1};
  void PossiblyDisplayNoteHintWindow();
  void HideNoteHint();
  // The five lines of the hint of note i of NoteArray.
  std::string NoteHintText(int32_t index) const;

  // Popup commands.
  // The clicked note a command acts on (a NoteArray index; 0 for none):
  // with several under the click, the one chosen in "Choose Note To Edit".
  int32_t ChooseClickedNote(uint8_t action);
  void EditNoteClick();
  void DeleteNoteClick();
  void InsertSectionTextClick();
  void InsertSymbol(uint8_t type, uint8_t letter = 0);
  void BarSectionLetter(uint8_t tag);
  int32_t CleanupOrphanedNotationEvents();
  void StartAutoVocalSynth();
  void StartManualVocalSynth(const std::string& wavFile = std::string());
  // The working folder of vocal synthesis in the program's data folder (ends with a separator).
  static std::string VocalSynthFolder();

  // Services the drawing layer's edits, highlighting and zoom ask for.
  HWND StaffHandle() const override { return Handle; }
  void RebuildFonts() override;
  void RepaintNoteArea() override;
  void PaintNote(int32_t index, uint8_t color) override;
  void PaintRegion() override;
  int32_t YPosToNoteNumber(int32_t docY) const override { return YPosToNoteNum(docY, true); }
  // The From/Thru region in canvas pixels (empty when none is shown).
  QRect RegionOnScreen() const;
  // The window's messages (WM_USER + n).
  LRESULT WindowMessage(uint32_t msg, WPARAM wParam, LPARAM lParam);
  // The lyric entry box (L button, Ctrl+L): opens or closes it.
  void LaunchLyrics();
  QWidget* LyricEdit = nullptr;
  bool CurrentlyEnteringLyrics = false;
  // The box's buttons, beside it while lyrics are entered.
  QPushButton* LineBreakBtn = nullptr;
  QPushButton* ParagraphBreakBtn = nullptr;
  QPushButton* EnterBtn = nullptr;
  QPushButton* CloseBtn = nullptr;
  // Puts a line ("/") or paragraph ("\\") break into the lyric being typed,
  // or takes the first one out again.
  void ToggleLyricBreak(char mark);

  // Editing primitives of the window (each takes an undo level first).
  // A staff-roll time snapped to the beat grid when "Snap to" is on.
  int32_t SnapStaffRollTime(int32_t tick, int32_t x);
  // The engine inserts the note (the current duration, the notation's
  // velocity, kind 2..4 marked, heard with "Play inserted notes").
  bool InsertNoteAt(int32_t tick, int32_t note, uint8_t channel, uint8_t kind);
  // A click on the tablature staff of editable notation at string s (1..):
  // the one sounding note moves to that string and the guitar view steps on;
  // with several sounding it steps back over them and on; with none the
  // string is chosen for the next inserted note.
  void TabStringClick(int32_t x, int32_t string);
  // The tablature string (0 = top) at a y of the document, -1 off the tablature staff.
  int32_t YPosToGuitarString(int32_t ly) const;
  // The pitch under a y of the document: staff steps with the key signature
  // in notation, half steps in the staff roll.
  int32_t DragNoteAt(int32_t ly) const;
  bool DeleteNoteEvent(EvPntr e);
  // channel 1..16 moves the note to that channel too (0 keeps its own).
  bool MoveNoteEvent(EvPntr e, int32_t tick, int32_t note, uint8_t channel = 0);
  void SetSongPosition(int32_t tick);
  void AfterEdit();
  // Sounds the note for 120 ms; only with "Play inserted notes" unless always.
  void Audition(const EvRec& e, bool always = false);

 protected:
  explicit TStaffWindow(int32_t track, QWidget* parent);
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  // An MDI child's activation among its siblings comes as WindowActivate and
  // WindowDeactivate; the frame's as ActivationChange.
  bool event(QEvent* e) override;
  void ActivationChanged(bool active);

 private:
  friend class TStaffCanvas;
  // The song's notices for the notation windows, heard while the window is open.
  TSongNoticeSubscription Notices;
  void CreateInitRoutine();
  void BuildToolbar();
  void BuildPopupMenus();
  void SyncScrollBars();
  uint8_t InsertChannel(bool treble) const;
  QImage buffer_;
  bool dirty_ = true;
  bool sized_ = false;
  // The first sized paint scrolls the staves up to their opening position.
  bool initialScroll_ = true;
  int32_t laidOutKey_ = 0;  // the key signature the line's opening was measured for
  bool syncing_ = false;
  bool hScrollBusy_ = false;
  int32_t dragDx_ = 0, dragDy_ = 0;
  // What the last paint drew: the screen's ticks [from, to), the grid, and
  // the start tick and pitch of each note drawn placed on the screen.
  int32_t shownFrom_ = 0, shownTo_ = 0, shownGrid_ = 1;
  std::set<std::pair<int32_t, int32_t>> shownNotes_;
};

// Whether a track holds a text or lyric event.
bool TrackHasLyrics(int32_t track);

// Seconds-free steady clock in ms (the activation rule compares against it).
int64_t StaffWindowClockMs();

}  // namespace vx
