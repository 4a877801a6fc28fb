#pragma once
// TArrangerWindow, the "Tracks" window: every track of the song on one time
// line, a strip of controls beside a lane of notes or waveforms per track,
// the ruler on top, scrolling through tracks and time, zoom, the time marker
// that follows playback and the From/Thru highlight. The lanes are painted
// into a backing image (rows from row pictures kept between paints); the
// marker and the highlight are drawn over it with XOR and NOT composition.
// Each strip shows a kept picture of itself and its controls.
#include <QImage>
#include <QWidget>
#include <array>
#include <string>
#include <vector>
#include <cstdint>

#include "platform/messages.h"
#include "settings/drag_drop_folder.h"
#include "song/track_notice.h"
#include "views/tracks/arranger_core.h"
#include "views/tracks/track_display.h"
#include "views/tracks/ui/node_band.h"
#include "views/tracks/ui/track_overview_paint.h"
#include "views/tracks/ui/track_strip.h"

class QAction;
class QComboBox;
class QMimeData;
class QLabel;
class QMenu;
class QLineEdit;
class QScrollBar;
class QToolButton;
class QTimer;

namespace vx {
class TInstImagePopupMenuFrame;
class TAuxPopupMenuFrame;
}

namespace vx {

// One entry of the instrument menu's soft-synth lists.
struct TSynthMenuEntry {
  std::string Caption;
  int32_t Tag = 0;  // the synth's list position; above 1,000,000 the entry that adds a VSTi
  bool Checked = false;
};

// What the window reaches above its own layer (installed by the program's
// start-up; every slot may be empty).
struct TArrangerServices {
  // WM_USER+1 to the track sheet and to the Bars window.
  void (*RefreshTrackSheet)() = nullptr;
  void (*RefreshBarsWindow)() = nullptr;
  // A new highlight clears the notation window's highlighted note range.
  void (*ClearNotationPitchRange)() = nullptr;
  // WM_USER+1 to the chord sheet window.
  void (*RefreshChordsWindow)() = nullptr;
  // A message to the main window (post: PostMessage, else SendMessage).
  void (*MainWindowMessage)(uint32_t msg, WPARAM wParam, bool post) = nullptr;
  // WM_USER+3 to every audio edit window.
  void (*SendAudioWinMsg)() = nullptr;
  // The program is closing down: the window paints nothing more.
  bool (*ProgramClosing)() = nullptr;
  // Opens the plug-in group of a track (change code 23).
  void (*ShowPluginGroup)(int32_t track, int32_t group) = nullptr;
  // Opens an editor on the current track: 0 piano roll, 1 notation, 2 audio edit.
  void (*OpenTrackEditor)(int kind) = nullptr;
  // The main window's file loader, importing a dropped file into the current
  // track at the position (a drag and drop load); the result is the Standard
  // MIDI File format read (-1 for other files).
  int (*LoadDroppedFile)(const std::string& fileName) = nullptr;
  // Writes the current audio track's From..Thru range as a WAV file (the
  // silence before its first region kept); true when written.
  bool (*SaveAudioTrackAsWave)(const std::string& fileName) = nullptr;
  // Converts a WAV file into the compressed file named (WMA, MP4, M4A or MP3
  // by its extension); the WAV is kept; true when the target was made.
  bool (*EncodeWaveFile)(const std::string& wave, const std::string& target) = nullptr;
  // The song's mixdown to a WAV file (From..Thru with rangeOnly; "~" asks for
  // the name); the caption "~" shows no progress window.
  bool (*MixdownSongToWave)(const std::string& fileName, bool rangeOnly, const std::string& caption) = nullptr;
  // Solos the tracks of the rhythm section (drums and bass).
  void (*SoloMatchingInstrumentTracks)() = nullptr;
  // Runs the main window's menu command of that object name (the track
  // menu's Track submenu and edit items); false when there is none.
  bool (*TriggerMainMenuItem)(const std::string& name) = nullptr;
  // Renders a MIDI track into a stereo audio track (the track menu's auto
  // convert); false when refused or cancelled.
  bool (*AutoConvertMidiTrackToAudioTrack)(int32_t track) = nullptr;
  // The installed soft synths, the one named like currentName checked, then
  // the entry that adds a VSTi.
  std::vector<TSynthMenuEntry> (*SynthMenuEntries)(const std::string& currentName) = nullptr;
  // Loads the synth of an entry's tag for the track (the soft-synth slot that
  // holds it already, a free one, or one the user picks; with specificSlot
  // always the one the user picks) and points the track's port at it; false
  // when abandoned.
  bool (*ChooseSoftSynth)(int32_t track, int32_t tag, bool specificSlot) = nullptr;
};
extern TArrangerServices ArrangerServices;

struct TArrangerState {
  // The From/Thru range cannot be changed with the mouse while set.
  bool FromThruLocked = false;

  // Mouse state shared with the main window's message hook and the strips.
  int32_t MouseDownX = 0, MouseDownY = 0;
  bool IgnoreMouseDown = false;
  int64_t LastDoubleClickTime = -1000000;
  bool RowResizeHover = false, RowResizing = false;
  int32_t RowResizeTrack = 0, RowResizeStartY = 0, RowResizeStartHeight = 0;
  // Now at the last right press (the click-track commands read it).
  int32_t RightClickTick = 0;
  // A "Play Selected Area" run is under way (the window refuses to close).
  bool PlayingSelection = false;
  bool TracksWholeSongShown = false;
  int32_t TracksZoomLevelBeforeWhole = -9999;
  // The track this window last made current and the selected flag it had then.
  int32_t KeptCurrentTrack = 0;
  bool KeptCurrentTrackSelected = false;
  // The range drag's edit type (1 move and overwrite, 2 move and merge, 3 copy
  // and overwrite, 4 copy and merge) and what it carries; kept between drags.
  uint8_t DragEditMode = 1;
  bool DragIncludeNodes = false;
  bool DragIncludeEvents = true;

  // Dragging tracks out as files, or to another row: the pressed number
  // label's track (0 = none), and the row the drag would drop it at.
  int32_t RowDragTrack = 0;
  int32_t RowDropTrack = 0;
  bool DragCtrlHeld = false, DragShiftHeld = false;
  // Drag and drop folder + song name + "_" + track name, and the file written.
  std::string DragBasePath{}, DragFilePath{};
  // The drop station: the quadrant under a hovering drag (0 none, 1 WAV, 2 M4A,
  // 3 WMA, 4 MID), whether it holds a rendered file, whether the running drag
  // started there, whether a drop on it waits for its render (message 2024),
  // whether the hint about it was shown this run, and the last press on it.
  uint8_t DropStationFormat = 0;
  bool DropStationHasFile = false, DraggingFromDropStation = false, DropStationRenderPending = false, DropStationHintShown = false;
  int32_t DropStationPressX = 0, DropStationPressY = 0;
  // The files offered by the running or last drag (the drop source's list).
  std::vector<std::string> DropFileSourceFiles{};
};
extern TArrangerState Arranger;

constexpr uint32_t kDropStationRenderMessage = 2024;
// The format a track drag carries beside its file (the track number).
extern const QString kTrackDragFormat;
// ':' becomes '_', '\\' '/' '*' '?' become '-', '"' becomes '\'', '<' '>' become '(' ')'.
std::string SanitizeFileName(const std::string& name);
// The first of name_0.ext, name_1.ext, ... that does not exist.
std::string UniqueFileName(const std::string& name);
// The extension of the "Drag Audio as" option (".WAV", ".WMA", ".MP4", ".M4A", ".MP3").
std::string DragAudioExtension();
// Whether a MIDI track leaves as a Standard MIDI File: the station's MID
// quadrant when one is chosen, else the option.
bool DragMidiAsMidiFile();
// The extension of a drag-out: an audio track's audio extension; for a MIDI
// track ".MID" when MIDI files are asked for (or Shift without Ctrl), else the
// audio extension; a chosen station quadrant decides over both.
std::string DragFileExtension(bool audioTrack);
// The station pictures: the language's picture folder when it holds the
// file, else the program's (or the shipped resources').
std::string DropStationImagePath(const std::string& name);
// Renders the current MIDI track through the soft synths into a WAV file
// ("~" asks for the name and the synth port); RangeOnly renders From..Thru.
bool RenderMidiTrackToWave(const std::string& fileName, bool rangeOnly);

class TArrangerWindow : public QWidget, public TArrangerCore, public TArrangerView, public TTrackStripOwner {
  Q_OBJECT
 public:
  explicit TArrangerWindow(QWidget* parent = nullptr);
  ~TArrangerWindow() override;
  HWND Handle() const { return handle_; }
  static TArrangerWindow* Instance;

  QWidget* StatusTopPanel = nullptr;
  QToolButton* ZoomInButton = nullptr;
  QToolButton* ZoomOutButton = nullptr;
  QToolButton* TrLMDSpeedButton4 = nullptr;  // the From/Thru lock
  QScrollBar* TrackVScrollBar = nullptr;
  QScrollBar* OvuScrollBar = nullptr;
  QLabel* BottomStatusBar = nullptr;
  QLineEdit* TrackNameEdit = nullptr;
  // The track-type menu of the strips' icons and the lanes (its tag: the track).
  TInstImagePopupMenuFrame* InstImageFrame = nullptr;
  QMenu* InstImagePopupMenuFrame1 = nullptr;
  QAction* MenuTrackColors = nullptr;
  QAction* MenuTrackDefaultColors = nullptr;
  std::array<TTrkInfoCompositeFrame*, kMaxStrips + 1> TrkInfoCompositeFrameAry{};
  QToolButton* SnapButton = nullptr;
  QToolButton* WholeButton = nullptr;
  QToolButton* SelButton = nullptr;
  QToolButton* PlaySelectedButton = nullptr;
  QToolButton* NewSoloButton = nullptr;
  QToolButton* SelectWholeButton = nullptr;

  TTrackDisplaySettings DisplaySettings;
  TOverviewPaintState PaintState;
  // The node band: arrays, the node menu and the last hover point.
  TNodeBandState NodeBand;
  QMenu* NodePopupMenu = nullptr;
  QAction* VolumeNodes1 = nullptr;
  QAction* GainNodes1 = nullptr;
  QAction* Edit1 = nullptr;
  QAction* MenuDeleteNode = nullptr;
  // The node-type choosers of the visible rows (shown in rows tall enough
  // below their strips); SettingNodeCombos while the program sets them.
  std::array<QComboBox*, kMaxStrips + 1> ComboBoxArray{};
  bool SettingNodeCombos = false;
  void NodeComboBoxChange(int index);
  QAction* CleanupNodes1 = nullptr;
  QAction* EraseAllNodes1 = nullptr;
  QAction* Changevolumeofallnodesby1 = nullptr;
  QAction* GainNodeentryrangeforaudiotracks1 = nullptr;
  int32_t NodeHoverX = -1, NodeHoverY = -1;
  std::array<QRect, kMaxStrips + 1> RowHighlightRect{};
  int32_t LastTimeXLoc = -1;
  int32_t TrackNameEditNum = 0;
  int32_t LastTopTrackNum = 1;
  // The track whose strip was last drawn as the current one.
  int32_t ShownCurrentTrack = 0;
  int32_t TrackNumber = 1;
  bool Initialized = false;
  int32_t PendingThumbPosition = -10000000;

  // Mouse editing.
  bool SnapTo = false;
  bool StartedHighlighting = false;
  bool CurrentlyHighlighting = false;
  bool StartedDragging = false;
  bool MovedMouse = false;
  bool CurrentlyShiftClicking = false;
  int32_t HighlightStartXLoc = 0, HighlightStartYLoc = 0;
  int32_t OriginalFromHighlightTime = 0, OriginalThruHighlightTime = 0;
  int32_t FromX = 0, ThruX = 0, FromY = 0, ThruY = 0;
  int32_t LastXLoc = 0, LastYLoc = 0, LastXlocR = 0, LastYLocR = 0;
  int32_t HDirection = 0, VDirection = 0;
  int64_t ActivationTime = -1000000;
  // Auto-scroll while highlighting past the lanes (arranger_autoscroll.cpp):
  // -1 left/above, 1 right/below, 0 inside.
  int32_t HDirectionBeyondClient = 0, VDirectionBeyondClient = 0;
  bool AutoScrollAltHeld = false;
  QTimer* AutoScrollTimer = nullptr;
  void UpdateAutoScroll(Qt::KeyboardModifiers mods, int32_t x, int32_t y);
  // One step of the scroll; false when it stopped.
  bool AutoScrollStep();
  void StopAutoScroll();
  // The range drag.
  int32_t DragXOrigin = 0;
  int32_t OriginalDragDropTrack = 0, MostRecentDragDropTrack = 0;
  int32_t DraggingRectFrom = 0, DraggingRectThru = 0;

  // The Tracks window seen from the rest of the program.
  void NotifyArrangerThatTrkInfoChanged(int32_t track, int32_t code) override;
  void UpdateATrackGUI(int32_t track) override;
  void UpdateATrackGUISingleValue(int32_t track, int32_t code) override;
  void UpdateLocation() override;

  // Strips.
  void SelectCurrentTrack(int32_t track) override;
  void SelectNewTrack(int32_t track, bool makeSelected, bool shiftHeld) override;
  void EnterTrackNameEditing(QPoint screenTopLeft, int32_t track) override;
  void ExitTrackNameEditing() override;
  void UpdateAllMuteButtons() override;
  void UpdateAllControllerValues() override;
  int32_t RowHeightOf(int32_t track) const override { return TrackRowHeight[track]; }
  void PopupTrackMenu(int32_t track, QPoint global) override;
  // The same menu for a Mixer strip, with the Mixer's generation items.
  void PopupMixerTrackMenu(int32_t track, QPoint global);
  void PopupAuxMenu(int32_t track, int32_t send, QPoint global) override;
  TAuxPopupMenuFrame* AuxFrame = nullptr;
  void UpdateAllSoloButtons();
  void SetJustThePatchName(int32_t track);
  TTrkInfoCompositeFrame* StripOfTrack(int32_t track) const;
  // What the strips show, a line per shown track: name, volume, pan, mute, solo.
  std::string DescribeShownState() const;
  // Places the strips by the rows and fills them. With keepFilledStrips (a
  // scroll of the rows) a strip that shows a track still on the page moves
  // with its track's row and is not filled again.
  void AdjustTrackInfoSpacing(bool blastOVUToo, bool keepFilledStrips = false);

  // Messages and commands.
  void UpdateScreen(LPARAM lParam);
  void RedrawSelected();
  void ZoomInButtonClick();
  void ZoomOutButtonClick();
  void ReleaseWholeButton();
  void NewTopTrack(int32_t track);
  // The song may have changed (an edit, an undo, another song, colours):
  // the kept row pictures and notes go (but those checked against all they
  // show) and the lanes are painted again.
  void BlastTheEntireOVUScreen();
  // The view moved (scroll, zoom, rows): the lanes are painted again from the
  // kept row pictures where they still hold.
  void RepaintLanes();
  void UpdateTimeMarker(bool refresh);
  // Paints the ruler and every visible row into an image of the client size.
  void PaintLanes(QImage& image);
  // The same with every row drawn from the song, nothing kept used or kept.
  void PaintLanesUncached(QImage& image);
  const QImage& LanesImage() const { return lanes_; }
  // From/Thru rectangles of the visible selected rows (window pixels).
  std::vector<QRect> FromThruRects() const;
  void SyncScrollBars();
  void SetStatusText(const std::string& text);

  // Mouse editing.
  void FormMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int32_t x, int32_t y);
  void FormMouseMove(Qt::KeyboardModifiers mods, int32_t x, int32_t y);
  void FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int32_t x, int32_t y, bool fromMenu = false);
  // Selects the rows between two window y positions (every track but the
  // current one); true when any flag changed.
  bool UpdateSelectedTracksDuringHighlight(int32_t y1, int32_t y2);
  // Now moves to the tick under LastXLoc (the bar with nearestBar).
  void UpdateTheTime(bool nearestBar);
  // Moves the song position to a tick as a click does.
  void SetNow(int32_t tick);
  // Keyboard, selection and solo.
  // True when the window used the key.
  bool FormKeyDown(int key, Qt::KeyboardModifiers mods);
  void SetCurrentTrack(int32_t track);
  void PreviousOrNextTrackCurrent(bool previous);
  void SnapButtonClick();
  void WholeButtonClick();
  void SelButtonClick();
  void PlaySelectedButtonClick();
  void NewSoloButtonClick(Qt::KeyboardModifiers mods);
  void SelectWholeButtonClick();
  // Ctrl+A: From..Thru covers the current track's data; Esc: the range collapses.
  void SelectWholeTrack1Click();
  void KillselectedregionESC1Click();
  // Shows a changed From/Thru: the displays, the bars window, the main window.
  void AfterRangeChange();
  // The audio region drawn under the last right-click point (LastXlocR,
  // LastYLocR) becomes From..Thru and its track the current one.
  void PossiblyHighlightCurrentAudioEvent();
  // Delete: From..Thru leaves the selected tracks.
  void DeleteSelectedRange();
  // The range drag.
  void StartRangeDrag(int32_t track, int32_t x);
  void RangeDragMove(Qt::KeyboardModifiers mods, int32_t x, int32_t y);
  // False when the drop stopped the release handling.
  bool RangeDrop(Qt::KeyboardModifiers mods, bool fromMenu);
  // A range dragged past the left or right edge turns the view half a screen.
  void RangeDragAutoScroll(int32_t x, int32_t y, int32_t xL, int32_t xR);
  bool DraggedRangeHasData();
  // Drag-out: the drag from a strip's number label, the data it offers and
  // the file written when the drop target asks for it.
  void PossiblyInitDragDrop(int32_t track, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) override;
  // The file name of a drag-out (DragFilePath); false when the track cannot leave.
  bool PrepareDragOut(int32_t track, Qt::KeyboardModifiers mods);
  QMimeData* DragOutMimeData(int32_t track);
  // The end of a drag-out (dropped: anything but a cancel).
  void DragOutEnded(bool dropped);
  // The number label's row drag: past the drag distance (with dragging out
  // allowed) it becomes a drag-out; otherwise the release moves the track to
  // the row border nearest the pointer, or copies it there with Ctrl.
  void TrackNumberLabelPress(int32_t track, QWidget* label, QPoint at) override;
  void TrackNumberLabelMouseMove(int32_t track, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) override;
  void TrackNumberLabelMouseUp(QPoint global, Qt::KeyboardModifiers mods) override;
  // Ctrl went down or up during a row drag: the move handling runs again.
  void RowDragCtrlChanged();
  // Esc during a row drag: the track stays where it is.
  void CancelRowDrag();
  // Moves (or with copy, copies) track source to the row border of track
  // dest; its messages when refused.
  void MoveTrackToRow(int32_t source, int32_t dest, bool copy);
  // Writes the dragged track into path: a Standard MIDI File for ".MID",
  // else audio (rendered through the soft synths for a MIDI track) converted
  // by the extension; false when nothing was written.
  bool RenderDraggedTrack(int32_t track, const std::string& path);
  // The drop station on the top panel (arranger_drop_station.cpp).
  QWidget* DropStationPanel = nullptr;
  QLabel* DropStationImage = nullptr;
  // The picture's file name and whether the panel is green.
  std::string DropStationPicture;
  bool DropStationGreen = false;
  void BuildDropStation();
  void ShowOrHideDropStation(bool show);
  // Idle: no quadrant, no file; the offered files that exist are deleted.
  void ClearDropStation();
  void SetDropStationPicture(const std::string& name);
  void SetDropStationGreen(bool green);
  // A track drag hovering over the picture at a point of it (outside: none).
  void DropStationFeedback(QPoint inImage, bool inside);
  // A track drag dropped on the picture: its render waits for message 2024.
  void DropOnStation();
  // Message 2024: the dropped track rendered into the station.
  void DropPostMessageTest();
  // The held file offered by a drag from the station.
  QMimeData* DropStationMimeData() const;
  void PossiblyInitDropStationDragDrop(Qt::MouseButtons buttons);
  // The end of a drag from the station (dropped: anything but a cancel).
  void DropStationDragEnded(bool dropped);
  bool DropStationEvent(QObject* watched, QEvent* e);
  // Volume and gain nodes (arranger_nodes.cpp).
  void BuildNodeMenu();
  void SetNodeDisplayType(uint8_t type);
  // The node menu at a point; Edit and Delete only over a node.
  void PopupNodeMenu(QPoint global, bool overNode);
  // The press, move and release of a node drag; true when the node band took it.
  bool NodeMouseDown(int32_t x, int32_t y);
  bool NodeMouseMove(int32_t x, int32_t y);
  // Over a node or the envelope of a node band: the hand cursor; true then.
  bool PossiblyChangeMouseCursorForNodeEditing(int32_t x, int32_t y);
  bool NodeMouseUp();
  // A double click in the band: on a node deletes it, on the envelope inserts one.
  bool NodeDoubleClick(int32_t x, int32_t y);
  // Delete with the pointer over a node; true when a node was deleted.
  bool DeleteNodeUnderMouse();
  // Esc during a node drag: the song keeps its nodes and the band shows them.
  void CancelNodeEditing();
  // The node menu's "Cleanup Nodes": redundant nodes of the current track
  // over From..Thru (the whole track without a range) go, with an undo level.
  void CleanupNodes1Click();
  // Level meters and the live recording display (arranger_vu.cpp).
  bool NowDrawingVUMeters = false;
  int32_t LastRecordedNow = -1;
  // WM_USER+105: the strips' meters, unless a draw is running.
  void DrawAllVUMetersMsg();
  void DrawAllVUMeters();
  // The tracks a recording fills, from the record track on.
  int32_t RecordingTrackCount() const;
  struct TLiveRecordingRect {
    int32_t Track = 0;
    QRect Rect;  // Windows-style, right and bottom exclusive
    QRect Full;  // down to the row's own bottom (audio: the levels' half)
  };
  // The rows being recorded and the span of each drawn live, with the
  // record start (punch-in) as its first tick; empty while not recording.
  std::vector<TLiveRecordingRect> LiveRecordingRects(int32_t& fromTick) const;
  void PaintLiveRecording(QPainter& p);
  // Files dropped into the window, in order, at a client point.
  void AcceptTheDragFiles(const std::vector<std::string>& files, QPoint at, Qt::KeyboardModifiers mods);
  // A format-0 file dropped with Ctrl (read into track 48) inserted into the
  // track at Now: the track's later events slide on by its length (slide).
  void InsertDroppedTrack(int32_t track, bool slide);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  bool event(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dropEvent(QDropEvent*) override;

 private:
  LRESULT WindowMessage(uint32_t msg, WPARAM wParam, LPARAM lParam);
  void LayoutControls();
  void HScrolled(int value);
  void VScrollAction(int action);
  void ForwardToMixerRow(int32_t track);
  void ForwardToMixer(int32_t track, int32_t code);
  void BuildEditButtons();
  void HighlightMove(Qt::KeyboardModifiers mods, int32_t x, int32_t y);
  void ShiftClick(int32_t x);
  void SetRowHeightByDrag(int32_t y);
  void MainMessage(uint32_t msg, WPARAM wParam, bool post);
  // After the tracks' events changed: the song marked modified, controllers
  // chased, the recovery song saved, the song's windows redrawn.
  void AfterTracksEdit();
  void PaintLanesFrom(QImage& image, bool cached);
  // The lanes' rectangle: the ruler and the rows right of the strips.
  QRect LanesRect() const;
  // A row's lane (MIDI or audio, any height) drawn from its kept picture:
  // used as it is when the page is the same, moved when the page moved by
  // less than its width and the row's columns move with it (only the
  // uncovered columns are drawn), drawn whole otherwise; a row whose columns
  // do not move with the page is drawn straight into the lanes while the
  // page moves. A tall row's envelope is drawn over it each time; clip is
  // the lanes' clip.
  bool RowPictureKept(int32_t track) const;
  bool RowPictureMoves(int32_t track) const;
  // The picture is checked against everything it shows, so an edit notice
  // leaves it to its key (audio rows at 256 samples a pixel or more).
  bool RowPictureOutlivesEdits(int32_t track) const;
  void DrawKeptRow(QPainter& p, int32_t track, TTickToXMap& map, const QRect& clip);
  const TTrackNotes& NotesOf(int32_t track);
  // A row's lane below its top line (the lane's height by the lanes' width),
  // in screen columns from FirstColumn (the page's first sample / samples
  // per pixel), valid for the settings summed in Key.
  struct TRowPicture {
    QImage Image;
    uint64_t Key = 0;
    int64_t FirstColumn = 0;
    bool Valid = false;
    // Drawn straight into the lanes at FirstColumn (a page-bound row scrolled).
    bool Direct = false;
  };
  struct TKeptNotes {
    TTrackNotes Notes;
    // The list as it was taken: a count or an end that differs takes it again.
    int32_t Count = -1;
    const void* Head = nullptr;
    const void* Tail = nullptr;
  };
  std::array<TRowPicture, 49> rowPictures_{};
  std::array<TKeptNotes, 49> keptNotes_{};
  HWND handle_ = NullWindow;
  QImage lanes_;
  bool dirty_ = true;
  bool syncing_ = false;
  QPoint wheelRest_;  // wheel turns short of a whole step, kept for the next
};

}  // namespace vx
