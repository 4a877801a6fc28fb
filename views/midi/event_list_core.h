#pragma once
// The logic of an event list window, without the window: the shown tracks,
// one page of at most 50 consecutive events of their merged sequence (by
// time, then track, each track in its list order), the page's moves, the
// following of the play position, and the edits typed, nudged, inserted or
// deleted in it. The page holds pointers into the song's lists; every data
// change elsewhere must be followed by Rebuild(). Main thread only.
#include <array>
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

constexpr int kEventPageRows = 50;
constexpr int kEventColumns = 10;
constexpr int kEventScrollRange = 30000;

struct TEventRow {
  uint8_t TrackNumber = 0;
  std::string Line;
  std::array<std::string, kEventColumns> Cells;
  EvPntr Event = nullptr;  // nil for the end row and empty rows
  int32_t Ordinal = 0;     // 1-based place in the merged sequence; TotalEvents + 1 for the end row
};

// The "Show Event MS" choice remembered for the next window.
extern bool ShowEventMs;

// What a typed cell or a nudge did.
enum class TEventEdit { Nothing, Changed, TimeChanged };

class TEventListCore {
 public:
  TEventListCore();

  // Shown tracks: a single track 1..48, or all 48 (track 0 or "Multi").
  void ShowTrack(int track);
  // Every track that is selected or current.
  void ShowSelectedTracks();
  bool Selected[kTrackSlotCount + 1] = {};
  int NumSelected = 0;
  int LastSelected = 0;  // the single shown track; 48 for all tracks

  int32_t TotalEvents = 0;
  int32_t EndTime = 0;
  // Counts the shown tracks' events and the latest last-event time.
  void Recount();

  std::array<TEventRow, kEventPageRows> Rows;
  int MaxEvents = 7;  // page rows, 1..50
  int MaxUsed = 0;    // rows filled, the end row included
  int MaxValid = 0;   // rows holding an event
  int Choice = 1;     // 1-based selected row
  int32_t Now = 0;
  int32_t LastCurrentLocation = -1;
  bool ShowMS = false;

  void SetPageRows(int rows);
  // Fills the page from the first event at or after tick.
  void FillAtTime(int32_t tick);
  // Fills the page from the event of the ordinal (clamped to 1..TotalEvents + 1).
  void FillAtOrdinal(int32_t ordinal);
  // Recounts and fills again with the same first ordinal (after data changes).
  void Rebuild();
  // Re-formats the rows' texts.
  void Reformat();

  bool ScrollDown();
  bool ScrollUp();
  void PageDown();
  void PageUp();
  void EndOfList();
  void Home();
  void ThumbTo(int position);
  int ScrollPosition() const;
  // Selects the next row, scrolling one event down on the last row.
  void MoveDown();
  // Follows the play position; true when the page or the selection moved.
  bool UpdateLocation(int32_t tick);

  EvPntr SelectedEvent() const;
  int SelectedTrack() const;
  int32_t FirstOrdinal() const { return Rows[0].Ordinal; }

  // Editing. row is 0-based. Each change opens one undo level first and is
  // abandoned when it cannot; false/Nothing when nothing changed.
  TEventEdit CommitCell(int row, int col, const std::string& text);
  TEventEdit Nudge(int row, int col, int delta);
  // Moves a re-timed event to its place; the page is refilled at its time.
  void MoveRetimedEvent(int row);
  // Deletes the event of row; save opens the undo level.
  bool DeleteEventAt(int row, bool save, bool killTextOrSysex);
  // Puts a copy of event into track at its time (before events of the same
  // time), with the notation mark after a note of kind 2 or 3; the page is
  // filled at its time. Counts are kept.
  EvPntr MergeEvent(const EvRec& event, int track, uint8_t noteKind);
  // The text of an error the last edit met (empty when none).
  std::string LastError;

 private:
  // Per shown track: its first event not yet taken and how many come before it.
  struct TCursor {
    EvPntr Next[kTrackSlotCount + 1] = {};
    int32_t Before[kTrackSlotCount + 1] = {};
  };
  void StartAt(TCursor& c, int32_t tick, int32_t& firstOrdinal) const;
  // Moves the cursor on to the first events at or after tick.
  void ChaseForward(TCursor& c, int32_t tick, int32_t& firstOrdinal) const;
  // The cursor of the last fill at a time, kept while the lists stay as they
  // were, so that following playback walks on from there.
  TCursor chased_;
  bool chasedValid_ = false;
  int32_t lastChasedTime_ = 0;
  // Fills the page at tick walking on from the last chase (from each track's
  // first event when there is none or tick lies before it).
  void FillForwardAtTime(int32_t tick);
  EvPntr TakeNext(TCursor& c, int& track) const;
  void FillFrom(TCursor& c, int32_t ordinal);
  void FormatRow(TEventRow& r) const;
  bool AudioTrack(int track) const;

 protected:
  // Opens the edit's undo level for the track; an audio track's events and
  // regions are copied into it as well. False: the edit is abandoned.
  bool OpenUndo(int track);
};

// Writes the recovery song after an edit.
void SaveEventListRecovery();

}  // namespace vx
