/*
 * Keeps the song's undo and redo levels and swaps them with the song. Before an edit, AddUndoLevel
 * copies the affected event lists, maps and track table into the row of UndoVars numbered Head,
 * and the registered parts save their own data beside it. Undo and Redo go through
 * RestoreSongToUndoLevel, which exchanges the level with the song, so one level serves in both
 * directions. Levels 1 to Head can be undone and Head + 1 to Tail redone; a new level drops the
 * redoable ones. The copy must be made before the song changes.
 */
#include "editing/undo_history.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "accompaniment/accomp_tracks.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/undo_overviews.h"
#include "core/error_box_hook.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/clipboard_options.h"
#include "editing/engine_suspension.h"
#include "editing/meter_edits.h"
#include "editing/range_helpers.h"
#include "editing/song_clipboard_release.h"
#include "editing/song_range_edits.h"
#include "editing/tempo_clipboard.h"
#include "song/event_list.h"
#include "settings/main_options.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_notice.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TUndoVars UndoVars;
bool UndoAvailable = false;
bool RedoAvailable = false;
TUndoHooks UndoHooks;

namespace {

// The wave bytes an undo level's audio regions own.
int64_t LevelAudioBytes(uint8_t level) {
  return UndoLevelAudioBytes(level, UndoVars.UndoLevelHeads[level], UndoVars.UndoLevelTails[level], UndoVars.UndoLevelTrackKinds[level],
                             UndoVars.UndoLevelSaved[level], UndoVars.UndoLevelEventCount[level]);
}

// The list is built on first use, so a part can register from another file's static initialiser.
std::vector<TUndoSongPart>& Parts() {
  static std::vector<TUndoSongPart> parts;
  return parts;
}

uint8_t MaxLevels() {
  const int n = UndoHooks.MaxUndoLevels ? UndoHooks.MaxUndoLevels() : 5;
  return static_cast<uint8_t>(std::clamp(n, 1, kMaxUndoLevels));
}

void WaitCursor(bool wait) { SetWaitCursor(wait); }

bool ClipboardHoldsSlot(int slot) { return SongClipboard.First[slot] != nullptr; }

// The song clipboard holds events of a MIDI track (row 0 keeps its kinds).
bool ClipboardHoldsMidi() {
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (ClipboardHoldsSlot(s) && UndoVars.UndoLevelTrackKinds[0][s] == 1) return true;
  return false;
}

// Whole-map copies of the tempo and meter maps.
void FreeMeterChain(TUndoMapCopy<MeterRec>& c) {
  MeterRec* r = c.First;
  while (r) {
    MeterRec* next = r == c.Last ? nullptr : r->next;
    FreeMeterRec(r);
    r = next;
  }
  c = {};
}

// The whole tempo map into the level's copy.
bool CopyTempoMap(uint8_t level) {
  auto& c = UndoVars.UndoLevelTempo[level];
  c = {};
  TempoRec* cursor = TempoHead;
  // The range runs to the later of the song end and the last record: with EndTick 1000 and a tempo
  // change at 1500 it reaches 1500, so the change is kept.
  const int32_t thru = std::max(Song.TimeVars->EndTick, TempoTail->Time);
  if (!CopyTempoRange(2, 0, thru, cursor, TempoHead, TempoTail, c.Current, c.First, c.Last, level)) return false;
  c.Current = c.First;
  // An empty copy is a failure, since RestoreSongToUndoLevel takes a count of 0 to mean that the
  // level holds no tempo map.
  return c.Count > 0;
}

// The whole meter map into the level's copy.
bool CopyMeterMap(uint8_t level) {
  auto& c = UndoVars.UndoLevelMeter[level];
  c = {};
  MeterRec* cursor = MeterHead;
  const int32_t thru = std::max(Song.TimeVars->EndTick, MeterTail->Time);
  if (!CopyMeterRangeToChain(2, 0, thru, cursor, MeterHead, MeterTail, c.Current, c.First, c.Last, level))
    return false;
  c.Current = c.First;
  return c.Count > 0;
}

// Copies a slot's whole list into the level; false when a node could not be allocated.
bool SaveSlotEvents(uint8_t level, int slot) {
  // An empty slot succeeds without a copy. The caller still marks it saved, and Undo then swaps
  // the empty list back in.
  if (!Song.TrackEventHeads[slot] || Song.TrackVars->EventCount[slot] == 0) return true;
  // The result is read from this flag after the copy, so an earlier failure must not linger in it.
  RangeHelpersVars.ChainCopyIncomplete = false;
  const int32_t end = std::max(Song.TimeVars->EndTick, Song.TrackEventTails[slot]->TimeStamp);
  Song.TrackEventCursors[slot] = Song.TrackEventHeads[slot];
  CopyTrackEventsToChain(kCopyToUndoLevel, 0, end, true, true, false, Song.TrackEventCursors[slot],
                         Song.TrackEventHeads[slot], Song.TrackEventTails[slot], UndoVars.UndoLevelCursors[level][slot],
                         UndoVars.UndoLevelHeads[level][slot], UndoVars.UndoLevelTails[level][slot]);
  return !RangeHelpersVars.ChainCopyIncomplete;
}

// The saved mark is kept apart from the list pointers because a saved list may be empty. The kind
// is the one before the edit, so a track that changes type gets it back. FillLevel goes through
// the slots upwards, which leaves the highest one in UndoHighestTrack.
void MarkSlotSaved(uint8_t level, int slot) {
  UndoVars.UndoLevelSaved[level][slot] = 1;
  UndoVars.UndoLevelTrackKinds[level][slot] = Song.TrackVars->TrackType[slot];
  UndoVars.UndoHighestTrack = slot;
}

bool IsPasteCommand(uint8_t c) { return c == kUndoPaste || c == kUndoOneTrackPaste; }

}  // namespace

void RegisterUndoSongPart(const TUndoSongPart& part) { Parts().push_back(part); }
void ClearUndoSongParts() { Parts().clear(); }

void ExchangeUndoPartTrackSlots(uint8_t level, int a, int b) {
  for (const auto& p : Parts())
    if (p.ExchangeTrackSlots) p.ExchangeTrackSlots(level, a, b);
}

bool UndoCommandTakesMarkers(uint8_t c) {
  return (IsPasteCommand(c) && PasteMarkers) || (c == kUndoCut && CutMarkers) || c == kUndoAlignMusic ||
         (UndoVars.NextLevelAlsoKeeps & kUndoKeepsMarkers) != 0;
}

// The part markers travel with the chords: a cut of part markers alone, and
// a paste of the part markers the clipboard holds (pasted whenever it holds
// them), change them too.
bool UndoCommandTakesChords(uint8_t c) {
  const bool partMarkersPasted =
      SongClipboardHooks.ClipboardHoldsPartMarkers && SongClipboardHooks.ClipboardHoldsPartMarkers() && PastePartMarkers;
  return (IsPasteCommand(c) && (PasteChords || partMarkersPasted)) || (c == kUndoCut && (CutChords || CutPartMarkers)) ||
         c == kUndoAlignMusic || c == kUndoChordWizard || c == kUndoGeneric ||
         (UndoVars.NextLevelAlsoKeeps & kUndoKeepsChords) != 0;
}

// Besides the generic commands, a kept take, an add-on, an audio insert and
// generated harmonies name the tracks they fill.
bool UndoCommandTakesTrackNames(uint8_t c) {
  return c == kUndoGeneric || c == kUndoKeepTake || c == kUndoAddOn || c == kUndoInsertAudio ||
         c == kUndoGenerateHarmonies || (UndoVars.NextLevelAlsoKeeps & kUndoKeepsTrackNames) != 0;
}

// The track generators, and Remove Tracks of several tracks, whose removals
// move the later tracks' plug-in groups down (Undo puts them back).
bool UndoCommandTakesPluginState(uint8_t c) {
  // Generic commands share one code, so their menu text tells them apart. GenericUndoText must
  // therefore be set before AddUndoLevel is called, and be the same message text.
  return c == kUndoGeneric && (UndoVars.GenericUndoText == PS(3456) || UndoVars.GenericUndoText == PS(4103) ||
                               UndoVars.GenericUndoText == PS(3359) || UndoVars.GenericUndoText == PS(5171));
}

// ---------------------------------------------------------------------------

TUndoHistory::TUndoHistory() = default;

TUndoHistory::~TUndoHistory() {
  for (int l = 1; l <= kMaxUndoLevels; ++l) FreeUndoLevel(static_cast<uint8_t>(l));
}

void CreateUndoHistory() {
  DestroyUndoHistory();
  UndoVars.UndoHistory = new TUndoHistory();
}

void DestroyUndoHistory() {
  TUndoHistory* h = UndoVars.UndoHistory;
  // The pointer is cleared first, so the FreeUndoLevel calls in the destructor do not update menus
  // through an object that is being destroyed.
  UndoVars.UndoHistory = nullptr;
  delete h;
}

bool AddUndoLevel(uint8_t command, bool saveAll, int32_t trNum) {
  // Without a history the edit may go on, only it cannot be undone. The extra parts asked for are
  // dropped here as well, or they would cling to a later level.
  if (!UndoVars.UndoHistory) {
    UndoVars.NextLevelAlsoKeeps = 0;
    return true;
  }
  return UndoVars.UndoHistory->AddNewUndoEntry(command, saveAll, trNum);
}

uint8_t GetCurrentUndoLevel() { return UndoVars.UndoHistory ? UndoVars.UndoHistory->Head : 0; }

// Estimates whether the copies fit before any are made. A paste counts the events now in the slots
// it will write to, other commands those of all slots, the selected ones or slot trNum.
bool CheckUndoMemory(uint8_t command, bool saveAll, int32_t trNum) {
  if (command == kUndoChordWizard) return true;
  int64_t sum = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    const int32_t count = Song.TrackVars->EventCount[s];
    if (command == kUndoPaste) {
      if (PasteEvents && ClipboardHoldsSlot(s)) sum += count;
    } else if (saveAll || (trNum == 0 && IsTrackSelected(s)) || s == trNum) {
      sum += count;
    }
  }
  // FillLevel empties the song clipboard before it copies for a cut, so that memory is counted as
  // available.
  if (command == kUndoCut) sum -= ClipboardEventCount;
  int64_t reserve = 0;
  if (IsPasteCommand(command) && PasteTempo) reserve = 24LL * CountTempoRecords();
  // With 1,200,000 available and a tempo paste over 100 tempo records, the reserve is 2,400 and up
  // to 99,800 events pass.
  return sum <= (MemAvail() - reserve) / 12;
}

// Releases what the level holds but leaves Head, Tail and the level's command entry to the caller.
// A level outside 1 to kMaxUndoLevels is ignored, which keeps row 0 with the clipboard's kinds
// intact.
void FreeUndoLevel(uint8_t level) {
  if (level < 1 || level > kMaxUndoLevels) return;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (UndoVars.UndoLevelHeads[level][s]) {
      const uint8_t kind = UndoVars.UndoLevelTrackKinds[level][s];
      FreeEventRange(UndoVars.UndoLevelCursors[level][s], UndoVars.UndoLevelHeads[level][s], UndoVars.UndoLevelTails[level][s],
                     kind == 2 || kind == 3);
    }
    UndoVars.UndoLevelHeads[level][s] = UndoVars.UndoLevelTails[level][s] = UndoVars.UndoLevelCursors[level][s] = nullptr;
    UndoVars.UndoLevelSaved[level][s] = 0;
    UndoVars.UndoLevelTrackKinds[level][s] = 0;
  }
  UndoVars.UndoLevelEventCount[level] = 0;
  FreeUndoLevelTempoCopy(level);
  if (UndoVars.UndoLevelMeter[level].Count != 0) FreeMeterChain(UndoVars.UndoLevelMeter[level]);
  UndoVars.UndoLevelTempo[level] = {};
  UndoVars.UndoLevelMeter[level] = {};
  if (UndoVars.UndoLevelTrackVars[level]) GlobalFreeRec(UndoVars.UndoLevelTrackVars[level]);
  for (const auto& p : Parts())
    if (p.Free) p.Free(level);
  // UpdateUndoMenus works the flag out again from Head; with no history it stays false.
  UndoAvailable = false;
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->UpdateUndoMenus();
}

void TUndoHistory::ClearLevelEntry(uint8_t level) {
  UndoHistoryArray[level] = 0;
  AudioEffectUndoString[level].clear();
  TheGenericUndoString[level].clear();
}

// The target must have been freed or moved away already, as its pointers are overwritten. Each
// exchange empties the source, so a list has one owner and a later FreeUndoLevel of the old row
// cannot free it twice.
void TUndoHistory::MoveLevel(uint8_t from, uint8_t to) {
  UndoHistoryArray[to] = UndoHistoryArray[from];
  AudioEffectUndoString[to] = std::move(AudioEffectUndoString[from]);
  TheGenericUndoString[to] = std::move(TheGenericUndoString[from]);
  ClearLevelEntry(from);
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    UndoVars.UndoLevelCursors[to][s] = std::exchange(UndoVars.UndoLevelCursors[from][s], nullptr);
    UndoVars.UndoLevelHeads[to][s] = std::exchange(UndoVars.UndoLevelHeads[from][s], nullptr);
    UndoVars.UndoLevelTails[to][s] = std::exchange(UndoVars.UndoLevelTails[from][s], nullptr);
    UndoVars.UndoLevelSaved[to][s] = std::exchange(UndoVars.UndoLevelSaved[from][s], 0);
    UndoVars.UndoLevelTrackKinds[to][s] = std::exchange(UndoVars.UndoLevelTrackKinds[from][s], 0);
  }
  UndoVars.UndoLevelEventCount[to] = std::exchange(UndoVars.UndoLevelEventCount[from], 0);
  UndoVars.UndoLevelTrackVars[to] = std::exchange(UndoVars.UndoLevelTrackVars[from], nullptr);
  UndoVars.UndoLevelTempo[to] = std::exchange(UndoVars.UndoLevelTempo[from], {});
  UndoVars.UndoLevelMeter[to] = std::exchange(UndoVars.UndoLevelMeter[from], {});
  for (const auto& p : Parts())
    if (p.Move) p.Move(from, to);
}

void TUndoHistory::DiscardRedoLevels() {
  if (Tail <= Head) return;
  for (int l = Head + 1; l <= Tail; ++l) {
    FreeUndoLevel(static_cast<uint8_t>(l));
    ClearLevelEntry(static_cast<uint8_t>(l));
  }
  Tail = Head;
}

void TUndoHistory::PossiblyClearMaxedOutUndo() {
  DiscardRedoLevels();
  if (Head >= MaxLevels()) {
    // With a maximum of 5 and Head at 5, level 1 is freed, Head becomes 4 and levels 2 to 5 move
    // down one, lowest first so that each target is already vacant. Row 5 is then free for the new
    // level.
    const uint8_t oldHead = Head;
    FreeUndoLevel(1);
    ClearLevelEntry(1);
    Head = Tail = static_cast<uint8_t>(Head - 1);
    for (int l = 2; l <= oldHead; ++l) MoveLevel(static_cast<uint8_t>(l), static_cast<uint8_t>(l - 1));
  }
}

void TUndoHistory::AttemptToClearOutThisMuchSpace(int64_t space) {
  // Oldest first, but no further than the newest level that holds audio:
  // later levels free no disk space.
  int lastWithAudio = 0;
  for (int l = 1; l <= Tail; ++l)
    if (LevelAudioBytes(static_cast<uint8_t>(l)) > 0) lastWithAudio = l;
  int64_t freed = 0;
  int b = 0;
  for (int l = 1; l <= lastWithAudio && freed < space; ++l) {
    freed += LevelAudioBytes(static_cast<uint8_t>(l));
    FreeUndoLevel(static_cast<uint8_t>(l));
    ClearLevelEntry(static_cast<uint8_t>(l));
    b = l;
  }
  if (b > 0) {
    const int oldTail = Tail;
    for (int l = b + 1; l <= oldTail; ++l) MoveLevel(static_cast<uint8_t>(l), static_cast<uint8_t>(l - b));
    Tail = Head = static_cast<uint8_t>(oldTail - b);
  }
  UpdateUndoMenus();
}

int64_t TUndoHistory::SizeOfAudioUndoBuffers() const {
  int64_t total = 0;
  for (int l = 1; l <= Tail; ++l) total += LevelAudioBytes(static_cast<uint8_t>(l));
  return total;
}

void TUndoHistory::ClearAllUndoLevels() {
  // Head can be one above Tail, when AddNewUndoEntry calls this before the new level is complete.
  const int top = std::max(Head, Tail);
  for (int l = 1; l <= top; ++l) {
    FreeUndoLevel(static_cast<uint8_t>(l));
    ClearLevelEntry(static_cast<uint8_t>(l));
  }
  Head = Tail = 0;
  UpdateUndoMenus();
}

void TUndoHistory::ClearCurrentUndoLevel() {
  if (Head == 0) return;
  // The level goes without being swapped back, so the song keeps its present state.
  FreeUndoLevel(Head);
  ClearLevelEntry(Head);
  Head = Tail = static_cast<uint8_t>(Head - 1);
  UpdateUndoMenus();
}

std::string TUndoHistory::GetCommandString(uint8_t level) const {
  const uint8_t code = UndoHistoryArray[level];
  // Codes 1 to 17 have consecutive messages, 350 for code 1 up to 366 for code 17. Codes 23 and
  // 254 use text stored with the level, because it differs from one use to the next and must
  // follow the level when it moves. An unknown code gives an empty name.
  if (code >= 1 && code <= 17) return PS(350 + code - 1);
  switch (code) {
    case 18: return PS(1118);
    case 19: return PS(1207);
    case 20: return UndoVars.AddOnUndoText;
    case 21: return PS(1257);
    case 22: return PS(1512);
    case 23: return AudioEffectUndoString[level];
    case 24: return PS(1667);
    case 25: return PS(1942);
    case 26: return PS(1977);
    case 27: return PS(2737);
    case 28: return PS(2738);
    case 29: return PS(2739);
    case 254: return TheGenericUndoString[level];
    default: return {};
  }
}

void TUndoHistory::UpdateUndoMenus() {
  std::string undo = PS(368);
  std::string redo = PS(367);
  const bool canUndo = Head >= 1;
  const bool canRedo = Head < Tail;
  if (canUndo) undo += " " + GetCommandString(Head);
  if (canRedo) redo += " " + GetCommandString(static_cast<uint8_t>(Head + 1));
  UndoAvailable = canUndo;
  RedoAvailable = canRedo;
  if (UndoHooks.SetUndoMenus) UndoHooks.SetUndoMenus(undo, canUndo, redo, canRedo);
}

bool TUndoHistory::FillLevel(uint8_t command, bool saveAll, int32_t trNum) {
  // AddNewUndoEntry has already raised Head to the new level and frees it again if this returns
  // false, so an early return need not clean up.
  const uint8_t level = Head;
  ChaseAllTracks(0);
  if (command == kUndoCut) {
    ClearSongClipboard();
    for (const auto& p : Parts())
      if (p.ClearClipboard) p.ClearClipboard();
  }
  // Event lists.
  if (trNum > 0 && trNum <= kTrackSlotCount) {
    // A single slot is copied only if it is a MIDI track, and saveAll has no effect in this
    // branch. A negative trNum skips both branches and saves no event lists.
    if (Song.TrackVars->TrackType[trNum] == 1) {
      if (!SaveSlotEvents(level, trNum)) return false;
      MarkSlotSaved(level, trNum);
    }
  } else if (trNum == 0) {
    const bool paste = IsPasteCommand(command);
    for (int s = 1; s <= kTrackSlotCount; ++s) {
      const bool selected = IsTrackSelected(s);
      const bool midi = Song.TrackVars->TrackType[s] == 1;
      // Commands other than cut and kUndoPaste take the selected MIDI tracks. Cut takes selected
      // tracks when it removes events or nodes. Paste takes every slot in mode 3, the selected
      // ones in mode 2, and in any mode the slots the clipboard holds if events are pasted.
      const bool candidate = (selected && midi && command != kUndoCut && command != kUndoPaste) ||
                             (paste && ClipOpts.PasteMode == 3) || (paste && PasteEvents && ClipboardHoldsSlot(s)) ||
                             (command == kUndoCut && selected && (CutEvents || CutNodes)) || saveAll ||
                             (paste && ClipOpts.PasteMode == 2 && selected);
      if (!candidate) continue;
      if (midi && !SaveSlotEvents(level, s)) return false;
      const bool clipboardMidi = ClipboardHoldsMidi();
      // A paste may turn a slot that is not MIDI into a MIDI track. No list is copied for it, but
      // marking it records its old type, which Undo needs.
      if (midi || (command == kUndoPaste && ClipboardHoldsSlot(s) && UndoVars.UndoLevelTrackKinds[0][s] == 1) ||
          (command == kUndoOneTrackPaste && clipboardMidi && s == Song.TrackVars->CurrentTrack))
        MarkSlotSaved(level, s);
    }
  }
  // Tempo and meter maps.
  if ((IsPasteCommand(command) && PasteTempo) || (command == kUndoCut && CutTempo) ||
      command == kUndoAlignMusic || command == kUndoGeneric) {
    ChaseTempoFromTick(0);
    if (!CopyTempoMap(level)) return false;
  }
  if (command == kUndoGeneric || command == kUndoAlignMusic) {
    ChaseMeterFromTick(0);
    if (!CopyMeterMap(level)) return false;
  }
  // The track table, then the parts other subsystems own.
  if (!GlobalAllocRec(UndoVars.UndoLevelTrackVars[level], sizeof(TTrackVarsRec))) return false;
  *UndoVars.UndoLevelTrackVars[level] = *Song.TrackVars;
  for (const auto& p : Parts())
    if (p.Save && !p.Save(level, command)) return false;
  return true;
}

bool TUndoHistory::AddNewUndoEntry(uint8_t command, bool saveAll, int32_t trNum) {
  // The extra parts a caller asked for serve this level only.
  struct TAlsoKeepsOff {
    // A destructor clears it, because the function has many ways out.
    ~TAlsoKeepsOff() { UndoVars.NextLevelAlsoKeeps = 0; }
  } alsoKeepsOff;
  PossiblyClearMaxedOutUndo();
  if (command == kUndoEventLevelEdit) {
    const bool enabled = UndoHooks.EventLevelUndo ? UndoHooks.EventLevelUndo() : true;
    if (!enabled) return false;
    WaitCursor(true);
  }
  if (Head >= kMaxUndoLevels) return false;
  ++Head;
  UndoVars.UndoHighestTrack = 0;
  if (!CheckUndoMemory(command, saveAll, trNum)) {
    const bool goOn = AskYesNoQuestion(PS(370));
    if (command == kUndoEventLevelEdit) WaitCursor(false);
    // On yes the levels are given up and the edit goes ahead with nothing saved, so true does not
    // promise an Undo. Head is already back at 0 then; on no it has to be lowered by hand.
    if (goOn) {
      ClearAllUndoLevels();
      return true;
    }
    --Head;
    return false;
  }
  TEngineOffLists engineOff;
  if (!FillLevel(command, saveAll, trNum)) {
    // A level is kept whole or not at all: a half-filled one would give the
    // song empty tables on Undo.
    FreeUndoLevel(Head);
    ClearLevelEntry(Head);
    --Head;
    UndoVars.UndoHighestTrack = 0;
    ChaseAllTracks(Song.TimeVars->CurrentTick.load());
    UpdateUndoMenus();
    if (command == kUndoEventLevelEdit) WaitCursor(false);
    ShowErrorBox(PS(6), PS(28));
    return false;
  }
  UndoHistoryArray[Head] = command;
  if (command == kUndoAudioEffect)
    AudioEffectUndoString[Head] = "(" + (UndoHooks.AudioEffectName ? UndoHooks.AudioEffectName() : "") + ")";
  if (command == kUndoGeneric) TheGenericUndoString[Head] = UndoVars.GenericUndoText;
  FreeUndoLevelOverviews(UndoVars.UndoLevelHeads[Head], UndoVars.UndoLevelTails[Head], UndoVars.UndoLevelTrackKinds[Head]);
  Tail = Head;
  // A silent level leaves the menu text alone but can be undone like the others.
  if (command != kUndoSilent) UpdateUndoMenus();
  UndoAvailable = true;
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  if (command == kUndoEventLevelEdit) WaitCursor(false);
  return true;
}

bool TUndoHistory::GetUndo() {
  if (UndoHistoryArray[1] == 0) return false;
  bool result = false;
  if (Head > 0) {
    result = RestoreSongToUndoLevel(Head);
    // The level now holds the state just undone and will lie at Head + 1, where GetRedo finds it.
    // From Head 3, Undo swaps level 3 and leaves Head 2; Redo raises Head to 3 and swaps the same
    // level back.
    --Head;
  }
  UpdateUndoMenus();
  return result;
}

bool TUndoHistory::GetRedo() {
  if (UndoHistoryArray[1] == 0 || Head >= Tail) return false;
  ++Head;
  const bool result = RestoreSongToUndoLevel(Head);
  UpdateUndoMenus();
  return result;
}

bool TUndoHistory::RestoreSongToUndoLevel(uint8_t level) {
  if (level < 1 || level > kMaxUndoLevels) return false;
  if (Song.Switches->ClockRunning.load() && EngineEditHooks.StopPlayback) EngineEditHooks.StopPlayback(false);
  TEngineOffLists engineOff;
  if (UndoHooks.ClearGuitarStepping) UndoHooks.ClearGuitarStepping();
  WaitCursor(true);
  UndoVars.UndoLevelEventCount[level] = 0;
  // These lists are about to become the song's, so their overviews come back first. After the swap
  // the level holds the song's former lists, and theirs are released below.
  ReloadUndoLevelOverviews(UndoVars.UndoLevelHeads[level], UndoVars.UndoLevelTails[level], UndoVars.UndoLevelTrackKinds[level]);
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (!UndoVars.UndoLevelSaved[level][s]) continue;
    std::swap(UndoVars.UndoLevelCursors[level][s], Song.TrackEventCursors[s]);
    std::swap(UndoVars.UndoLevelHeads[level][s], Song.TrackEventHeads[s]);
    std::swap(UndoVars.UndoLevelTails[level][s], Song.TrackEventTails[s]);
    // EventCount still describes the list that has just gone into the level, since the counts are
    // rebuilt only further down.
    UndoVars.UndoLevelEventCount[level] += Song.TrackVars->EventCount[s];
    const uint8_t kind = UndoVars.UndoLevelTrackKinds[level][s];
    UndoVars.UndoLevelTrackKinds[level][s] = Song.TrackVars->TrackType[s];
    Song.TrackVars->TrackType[s] = kind;
  }
  FreeUndoLevelOverviews(UndoVars.UndoLevelHeads[level], UndoVars.UndoLevelTails[level], UndoVars.UndoLevelTrackKinds[level]);
  if (UndoVars.UndoLevelTempo[level].Count != 0) {
    auto& c = UndoVars.UndoLevelTempo[level];
    // The count is taken before the swap, as it is the song's map that moves into the level.
    c.Count = CountTempoRecords();
    std::swap(c.First, TempoHead);
    std::swap(c.Last, TempoTail);
    std::swap(c.Current, TempoCursor);
    {
      std::lock_guard<std::mutex> lock(TempoLock);
      // It may point into the map that has just left the song; the lock is there for other threads
      // that use it.
      TempoSegmentCursor = nullptr;
    }
    TempoMapChanged();
  }
  if (UndoVars.UndoLevelMeter[level].Count != 0) {
    auto& c = UndoVars.UndoLevelMeter[level];
    c.Count = CountMeterEvents();
    std::swap(c.First, MeterHead);
    std::swap(c.Last, MeterTail);
    std::swap(c.Current, MeterCursor);
    PrivateMeterCursor = nullptr;
  }
  for (const auto& p : Parts())
    if (p.Restore) p.Restore(level);
  if (TTrackVarsRec* saved = UndoVars.UndoLevelTrackVars[level]) {
    // The whole table goes into the level for the way back, but only the nine settings below are
    // taken from it. Track types were swapped with the lists, and the event counts are recounted
    // next.
    const TTrackVarsRec kept = *Song.TrackVars;
    for (int s = 1; s <= kTrackSlotCount; ++s) {
      Song.TrackVars->PlayState[s] = saved->PlayState[s];
      Song.TrackVars->Transpose[s] = saved->Transpose[s];
      Song.TrackVars->VelocityOffset[s] = saved->VelocityOffset[s];
      Song.TrackVars->Patch[s] = saved->Patch[s];
      Song.TrackVars->BankMSB[s] = saved->BankMSB[s];
      Song.TrackVars->BankLSB[s] = saved->BankLSB[s];
      Song.TrackVars->Channel[s] = saved->Channel[s];
      Song.TrackVars->Port[s] = saved->Port[s];
      Song.TrackVars->LoopCount[s] = saved->LoopCount[s];
    }
    *saved = kept;
  }
  // The lists have changed, so counts, highest tracks and song end are worked out afresh, the
  // counts first.
  RecountAllTrackEvents();
  UndoVars.UndoHighestTrack = Song.TrackVars->LastUsedTrack;
  UpdateHighestMidiTrack();
  UpdateLastAccompAudioTrack();
  WaitCursor(false);
  UpdateSongEnd();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  // The track cursors came with the level's lists; chasing brings them to the present play
  // position.
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
  if (AnyAudioTrackHasData() && UndoHooks.SaveRecoverySong)
    UndoHooks.SaveRecoverySong();
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  if (UndoHooks.SongRestored) UndoHooks.SongRestored();
  // The plug-in host names its groups after the tracks the restore gave back.
  if (MainOptions.GetBool(MainOpt::RealTimeEffects))
    for (int t = 1; t <= kSongTrackCount; ++t) NotifySong(TSongChange::Tracks, kNoticePluginTrackRenamed, t);
  return true;
}

}  // namespace vx
