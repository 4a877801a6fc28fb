#pragma once
// The piano roll's window-free half: positional access to one track slot's
// event list with its two position caches, the undo entry every edit opens,
// the live-note audition, and the view arithmetic (ticks and pitches to
// pixels, snap, zoom, the window's own meter chase and bar:beat:tick). The
// window (views/midi/ui/piano_roll.h) feeds it the pane sizes and paints from
// it. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "song/shared_globals.h"

namespace vx {

// ScoreBits bit of the piano roll's selection mark.
constexpr int kPianoRollSelectBit = 5;
// The undo command of every piano roll data edit.
constexpr uint8_t kPianoRollUndoCommand = 254;

// Undo captions (message ids of the captions the edits set).
constexpr int kPnoUndoPitch = 2875;
constexpr int kPnoUndoDuration = 2876;
constexpr int kPnoUndoStartTime = 2887;
constexpr int kPnoUndoInsertNote = 2899;
constexpr int kPnoUndoDelete = 2898;
constexpr int kPnoUndoLaneValue = 2890;
constexpr int kPnoUndoLaneTime = 2891;
constexpr int kPnoUndoLine = 2892;
constexpr int kPnoUndoPencil = 2893;
constexpr int kPnoUndoCut = 2894;
constexpr int kPnoUndoPasteMerge = 2895;
constexpr int kPnoUndoPasteReplace = 2896;
constexpr int kPnoUndoReChannel = 2897;
// The caption of an undo id, from the message catalogue.
std::string PianoRollUndoText(int id);

// Snap and insert-duration values, in ticks at 120 ticks per quarter, indexed
// as the duration menu's items (0 = none).
constexpr int kDurationCount = 19;
extern const int kDurationTable[kDurationCount];
// True for the triplet entries (the grid divides beats in three).
bool DurationIsTriplet(int index);

// "7 Main Volume MSB": the controller number, a blank and its name.
std::string ControllerName(int n);

bool SetBitinWord(uint16_t& num, int bit, bool set);
bool SetBitinLong(uint32_t& num, int bit, bool set);
bool GetBit(uint32_t num, int bit);

// Round half to even, as the view arithmetic rounds.
int32_t RoundEven(double v);

class TPianoRollCore {
 public:
  TPianoRollCore();
  virtual ~TPianoRollCore() = default;

  // --- Event access (positions are 0-based in list order) -----------------
  int32_t TrackNumber = 1;
  int32_t EventViewChannel = -1;  // -1 all channels, else 0..15
  int32_t EventInsertChannel = 0;
  int32_t LiveNotePitch = -1;
  int32_t LiveNoteChan = -1;
  // The one-entry caches of the read and the write walk (invalid: nil, -1).
  EvPntr ReadEvRecentEvPtr = nullptr;
  int32_t ReadEvRecentEvPos = -1, ReadEvRecentTrkNum = -1, ReadEvRecentNumEvts = -1;
  EvPntr WriteEvRecentEvPtr = nullptr;
  int32_t WriteEvRecentEvPos = -1, WriteEvRecentTrkNum = -1, WriteEvRecentNumEvts = -1;

  int32_t EventCount() const;
  void ReadAnEvt(int32_t trk, EvRec& ev, int32_t pos);
  void WriteAnEvt(int32_t trk, const EvRec& ev, int32_t pos);
  void InsertAnEvt(int32_t trk, const EvRec& ev, int32_t pos);
  void InsertEvt(int32_t trk, const EvRec& ev);
  void DeleteAnEvt(int32_t trk, int32_t pos);
  void TimeSortTrack();
  void PossiblySetEndTime(const EvRec& ev);
  void ResetCaches();
  bool EvFitsViewChannel(const EvRec& ev) const;
  // The first event of the track whose note can reach tick (a note lasts at
  // most 65,535 ticks) and its list position; nil past the last event. Found
  // through a sparse index of the list, so the cost does not grow with the
  // number of events before tick.
  EvPntr FirstEventReaching(int32_t tick, int32_t* pos = nullptr) const;
  static bool IsSelected(const EvRec& ev) { return GetBit(ev.ScoreBits, kPianoRollSelectBit); }

  // Opens the undo level of a data edit with the caption of undoId. False
  // when the history refused the level: the edit must then not go ahead.
  bool PnoRollSetUndo(int undoId);
  // Ends the sounding note and, for newPitch >= 0, sounds newPitch.
  void UpdateLiveNote(int32_t newPitch, int32_t newChan, int32_t newVel);
  // Tells the other windows the track changed: the chord sheet, the bars
  // window and the track overview redraw (WM_USER+1), then the main window's
  // WM_USER+10 fan-out with this window as the sender.
  virtual void UpdateTheOtherWindows();
  // The window's message handle (NullWindow without a window).
  HWND Handle = NullWindow;

  // --- Note edits (each opens its undo level first; false when refused) ---
  // A note-pane gesture: the note under the pointer and the drag state.
  struct TcursNoteInfo {
    int32_t OrigCursX = 0, OrigCursY = 0, CurCursX = 0, CurCursY = 0;
    int32_t OrigStamp = 0, CurStamp = 0, Chan = 0, OrigPitch = 0, CurPitch = 0, Vel = 0;
    int32_t OrigDur = 0, CurDur = 0, Idx = -1, CursRegion = 0, SelMode = 0;
    EvPntr Event = nullptr;  // the note at Idx
  };
  // Fills the note fields and region (1..3) of the note under (CurCursX,
  // CurCursY); false when there is none. The earlier note in the list wins.
  // The walk starts at the first note that can reach the left edge.
  bool IsCursorOverNote(TcursNoteInfo& info) const;
  // Selection (not an edit): mode 2 replaces, 4 adds, 8 toggles. The mark is
  // written through WriteAnEvt, so only channel events take it.
  void SetSelected(EvPntr e, int32_t pos, bool selected);
  void MarkSelected(EvPntr e, int32_t pos, int32_t mode);
  void SelectOnly(EvPntr keep);
  void SelectNotes(int32_t fromTick, int32_t toTick, int32_t loPitch, int32_t hiPitch, int32_t mode);
  // The keyboard's pitch band: the notes of the view with a pitch in lo..hi.
  void SelectPitchRange(int32_t loPitch, int32_t hiPitch, int32_t mode);
  // What a time ruler's selection concerns: the notes of the view (note
  // ruler) or the events the lane shows (control ruler).
  bool IsRulerEvent(const EvRec& ev, bool lane) const;
  // A ruler span: the concerned events starting in from..thru; mode 2 also
  // deselects every other event.
  void SelectTimeSpan(int32_t fromTick, int32_t thruTick, int32_t mode, bool lane);
  // A ruler click with Shift (mode 4) or Ctrl (mode 8): the selection grows
  // from the nearer selected event to the clicked tick. Equal distances (or
  // nothing selected) change nothing.
  void ExtendSelectionToTick(int32_t tick, int32_t mode, bool lane);
  // Exactly the events the lane shows are selected.
  void SelectAllShownCtrls();
  // Refused with an error box on an audio track.
  bool InsertNote(int32_t tick, int32_t pitch);
  // The song's From/Thru range spans the starts of the selected channel events.
  void SetFromThru();
  bool TransposeSelected(int32_t offset);
  bool ChangeSelectedDurations(int32_t offset);
  bool MoveSelected(int32_t offset);
  bool DeleteKeyPressed(bool setDeleteUndoString);
  // Points the track's play cursor at its first event at or after the play
  // position: the engine resumes from it after an edit made while playing,
  // so it must never be a node the edit freed.
  void ChaseTrackCursor();

  // --- Selection, clipboard and re-channel commands ------------------------
  // Every channel event that fits the view is selected, every other one not.
  void SelectAllEvents();
  // Exactly the notes that fit the view are selected.
  void SelectAllNotes();
  // The selected channel events go to this track's slot of the song
  // clipboard (times from the first selected event). Refused while the clock
  // runs or when the track is empty.
  bool CopySelectedItems();
  // Copy, then delete the selection, under one undo level; nothing where
  // Copy would refuse.
  bool CutSelectedItems();
  // The song clipboard's channel events at the play position, selected; on
  // the viewed channel when one is viewed. Nothing when it holds no events.
  bool PasteMerge();
  // As PasteMerge, after deleting the events of the clipboard's channels and
  // kinds in the span the paste covers.
  bool PasteReplace();
  // newChan < 0: every channel event gets the track's channel; otherwise the
  // selected ones get channel newChan (0..15).
  bool RechannelEvents(int32_t newChan);
  // The track's own channel, 0-based (0 when it has none).
  int32_t TrackChannel0() const;

 private:
  // The clipboard's channel events inserted selected at `at` (see PasteMerge).
  void PasteClipboardEvents(int32_t at);
  // A new selected lane event of the display at tick with value.
  void InsertCtrlEvent(int32_t tick, int32_t value);

  // Every 64th node of the viewed track. Trusted only while the slot, its
  // first and last node, its count and the pool's count of freed nodes are
  // those it was built with: then no node it holds was freed or moved to
  // another list, and positions are unchanged (contents may be re-sorted).
  struct TEventAnchors {
    int32_t Trk = -1, Count = -1;
    EvPntr Head = nullptr, Tail = nullptr;
    uint64_t Frees = 0;
    std::vector<EvPntr> Nodes;
  };
  mutable TEventAnchors anchors_;

 public:
  // --- The controller and velocity lane -------------------------------------
  // 0 velocity, 1 controller CtrlType, 2 program change, 3 channel aftertouch, 4 pitch bend.
  int32_t DispType = 0;
  int32_t CtrlType = 7;
  int32_t CtrlBot = 0;    // lane height: its zero line
  int32_t CtrlCenter = 0; // the pitch bend display's zero line
  int32_t CtrlRight = 0;  // lane width
  // The status (high nibble) of the display's events.
  uint8_t DispStatus() const;
  // The value of an event the lane shows and its fraction of the full
  // height; -1 (fraction -1) for every other event.
  int32_t IsAppropriateCtrl(const EvRec& ev, double& fraction) const;
  // Writes a value (clamped to the display's range) into a matching event.
  void ChangeCtrl(EvRec& ev, int32_t value) const;
  // The value at lane height y (velocity: at least 1; pitch bend: 0 within
  // two pixels of the centre), and its fraction of the full height.
  int32_t CtrlPBVertToVal(int32_t y, double& fraction) const;
  // The lane y of a shown value.
  int32_t CtrlValToVert(int32_t value) const;
  int32_t VelocityToVert(int32_t vel) const { return CtrlValToVert(vel); }
  // Unlinks and frees the shown events in from..thru; the number freed.
  int32_t DeleteTimeRangeOfCtrlEvents(int32_t fromTick, int32_t thruTick);
  // The line tool from (t0, vs) to (t1, ve), one undo level. Velocity: every
  // note that fits the view and starts in round(t0)..round(t1) gets the
  // value on the line at its start (1..127). Other displays: the shown
  // events of the span are replaced by new selected ones, thinned to at most
  // one a value step (at least 10 ticks apart on steep lines); controller-7
  // events of the span then become volume nodes.
  bool LineTool(double t0, double t1, int32_t vs, int32_t ve);
  bool VelocityLine(double t0, double t1, int32_t vs, int32_t ve) { return LineTool(t0, t1, vs, ve); }
  // A lane gesture: the bar under the pointer and the drag state. CursRegion
  // 1 nothing, 2 the bar's upper half (drag the value), 3 its lower half
  // (drag the time).
  struct TcursCtrlInfo {
    int32_t OrigCursX = 0, OrigCursY = 0, CurCursX = 0, CurCursY = 0;
    int32_t OrigStamp = 0, CurStamp = 0, OrigVal = 0, CurVal = 0, Chan = 0, CtrlValue = 0;
    double VertFraction = 0;
    int32_t Idx = -1, CursRegion = 1, SelMode = 0;
    EvPntr Event = nullptr;
  };
  // Fills the bar under (CurCursX, CurCursY): a shown event within one pixel
  // whose bar the pointer is on; the last such one in the list wins.
  bool IsCursorOverCtrl(TcursCtrlInfo& info) const;
  // Every selected shown event's value moved by offset (undo 2890), or its
  // time (undo 2891, at least 0, the list re-sorted).
  bool ChangeSelectedCtrlValues(int32_t offset);
  bool MoveSelectedCtrls(int32_t offset);

  // The pencil: lane y per pixel column (-1 none), as wide as the lane.
  std::vector<int32_t> PencilYAry;
  void StartPencil(int32_t x, int32_t y);
  // Every column from the last pencil point to (x, y) gets the interpolated y.
  void PencilTo(int32_t fromX, int32_t fromY, int32_t x, int32_t y);
  // The pencil's release, one undo level (see the line tool; no volume nodes).
  bool PencilRelease();

  // Set after every data edit (the window repaints and tells the others).
  virtual void EditDone();

  // --- View arithmetic ------------------------------------------------------
  double TicksPerPixel = 2;
  double PixelsPerTick = 0.5;
  int32_t LeftSideTick = 0;
  double RightSideTick = 0;
  double HorzTicksPerScreen = 0;
  int32_t HorzTickPixelsPerScreen = 0;  // width of the time panes
  int32_t SongLenTicks = 0;
  int32_t VertPixelsPerNote = 7;
  int32_t VertNotePixelsPerScreen = 0;  // height of the note pane
  int32_t VertNotesPerScreen = 0;
  int32_t VertTopNote = 84;
  int32_t VertBotNote = 0;
  int32_t Snapval = 0;
  int32_t HalfSnapVal = 0;
  int32_t SnapIndex = 0;
  int32_t InsertDurIndex = 8;  // a quarter note
  bool F4StyleIsStraight = true;
  MeterVarsRec LMeVars{};
  // Scroll bars as numbers; the window mirrors them into its controls.
  int32_t HorzScrollPos = 0, HorzScrollMax = 0, HorzLargeChange = 1, HorzSmallChange = 1;
  int32_t VertScrollPos = 0, VertScrollMax = 1;

  static int32_t PPQ();
  int32_t VertPosToPitch(int32_t vertPos) const;
  int32_t PitchToVertPos(int32_t pitch) const;
  int32_t HorzPixelToTick(double horzPos, bool adjustForSnap) const;
  int32_t TickToHorzPixel(double tick) const;
  int32_t AdjustXForSnap(int32_t x) const;
  void SetSnapIndex(int32_t index);
  int32_t InsertDurTicks() const;

  void LChaseMeter(int32_t searchTick);
  void LChaseMeterMeasure(int32_t measure);
  void TickToBarBeatTick(int32_t inTick, int32_t& bar, int32_t& tick, int32_t& beat);
  int32_t BarBeatTickToTick(int32_t inBar, int32_t inBeat, int32_t tick);
  std::string TickToBarBeatTickStr(int32_t inTick);

  // Recomputes the view after a scroll, zoom or resize (pane sizes set first),
  // then lets the window follow it (DisplayVarsChanged).
  void SetUpNoteDispVars();
  // The window mirrors a recomputed view: its scroll bars (an edit past the
  // song end widens the time range) and the lane's audio-track rules.
  virtual void DisplayVarsChanged() {}
  void SetLeftSideTick(int32_t tick);
  bool HorzZoomOut();
  bool HorzZoomIn();
  bool VertZoomIn();
  bool VertZoomOut();
  void AdjustVertNoteScrollForNewTrack();
  void SelZoom();
  // Sixteen quarter notes fill the time panes of the given width.
  void SetInitialZoom(int32_t timeLineWidth);
};

}  // namespace vx
