#pragma once
// The undo history. Every command that changes the song first calls
// AddUndoLevel, which opens a level and saves into it the parts of the song
// the command is about to change; when it returns false the command does
// nothing. Undo and Redo exchange a level's saved parts with the song's, so a
// level always holds the other of the two states.
//
// Parts of the song that other subsystems own (the mixer table, audio
// regions, markers, chords, track names, plug-in settings) are saved and
// restored through parts those subsystems register; the event lists, the
// tempo and meter maps and the track table are saved here.
//
// Main thread only. A level is filled whole or not at all: when an allocation
// fails the level is removed and the command refused, so a half-filled level
// is never restored.
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

constexpr int kMaxUndoLevels = 100;
constexpr int kUndoLevelTableSize = kMaxUndoLevels + 1;

// Command codes with captions of their own (others: see GetCommandString).
constexpr uint8_t kUndoQuantize = 1;
constexpr uint8_t kUndoCut = 2;
constexpr uint8_t kUndoPaste = 3;
constexpr uint8_t kUndoReplace = 4;
constexpr uint8_t kUndoSlide = 7;
constexpr uint8_t kUndoOneTrackPaste = 8;
constexpr uint8_t kUndoEventLevelEdit = 15;
constexpr uint8_t kUndoKeepTake = 16;
constexpr uint8_t kUndoAddOn = 20;
constexpr uint8_t kUndoAlignMusic = 21;
constexpr uint8_t kUndoAudioEffect = 23;
constexpr uint8_t kUndoInsertAudio = 25;
constexpr uint8_t kUndoChordWizard = 26;
constexpr uint8_t kUndoGenerateHarmonies = 29;
constexpr uint8_t kUndoGeneric = 254;
constexpr uint8_t kUndoSilent = 255;

template <typename Rec>
struct TUndoMapCopy {
  Rec* First = nullptr;
  Rec* Last = nullptr;
  Rec* Current = nullptr;
  int32_t Count = 0;  // 0: no copy held
};

extern bool UndoAvailable;
extern bool RedoAvailable;

// A part of the song that another subsystem owns and keeps per level.
struct TUndoSongPart {
  // Saves the part into the level when the command changes it; false when an
  // allocation failed (the level is then removed whole).
  bool (*Save)(uint8_t level, uint8_t command) = nullptr;
  // Exchanges the level's copy (when it holds one) with the song's.
  void (*Restore)(uint8_t level) = nullptr;
  // Frees the level's copy.
  void (*Free)(uint8_t level) = nullptr;
  // Moves a level's copy to another, free level.
  void (*Move)(uint8_t from, uint8_t to) = nullptr;
  // Empties the part's share of the song clipboard (before a cut refills it).
  void (*ClearClipboard)() = nullptr;
  // Exchanges two track slots' entries in the level's copy (track insert,
  // remove and swap keep the history with the moved tracks).
  void (*ExchangeTrackSlots)(uint8_t level, int a, int b) = nullptr;
};
// Parts save and restore in the order they were registered.
void RegisterUndoSongPart(const TUndoSongPart& part);
void ClearUndoSongParts();
// Every registered part exchanges two track slots in the level's copy.
void ExchangeUndoPartTrackSlots(uint8_t level, int a, int b);

// What the parts ask when they decide whether a command changes them. A
// level keeps the markers, the chords and the track names only for the
// commands that change them: Undo of any other command leaves them as they
// are now, with whatever changed them since.
bool UndoCommandTakesMarkers(uint8_t command);
bool UndoCommandTakesChords(uint8_t command);
bool UndoCommandTakesTrackNames(uint8_t command);
bool UndoCommandTakesPluginState(uint8_t command);

// Services of the windows, the options and the audio side; each may be unset.
struct TUndoHooks {
  uint8_t (*MaxUndoLevels)() = nullptr;  // 1..100; 5 when unset
  bool (*EventLevelUndo)() = nullptr;    // on when unset
  // The Undo and Redo menu items (and the tool buttons that follow them).
  void (*SetUndoMenus)(const std::string& undoCaption, bool undoEnabled, const std::string& redoCaption,
                       bool redoEnabled) = nullptr;
  // The name of the audio effect chosen in the audio effects tool.
  std::string (*AudioEffectName)() = nullptr;
  // Saves "#RECOVER.SEQ" in the temp folder.
  void (*SaveRecoverySong)() = nullptr;
  // The guitar window leaves its stepping mode before the song changes.
  void (*ClearGuitarStepping)() = nullptr;
  // After a restore: the song windows redraw, the plug-in host takes the track names.
  void (*SongRestored)() = nullptr;
};
extern TUndoHooks UndoHooks;

class TUndoHistory {
 public:
  TUndoHistory();
  ~TUndoHistory();

  uint8_t Head = 0;
  uint8_t Tail = 0;
  uint8_t UndoHistoryArray[kUndoLevelTableSize] = {};
  std::string AudioEffectUndoString[kUndoLevelTableSize];
  std::string TheGenericUndoString[kUndoLevelTableSize];

  bool AddNewUndoEntry(uint8_t command, bool saveAll, int32_t trNum);
  bool GetUndo();
  bool GetRedo();
  bool RestoreSongToUndoLevel(uint8_t level);
  std::string GetCommandString(uint8_t level) const;
  void UpdateUndoMenus();
  void ClearAllUndoLevels();
  void ClearCurrentUndoLevel();
  // Frees the levels past Head, so that nothing is left to redo.
  void DiscardRedoLevels();
  void PossiblyClearMaxedOutUndo();
  void AttemptToClearOutThisMuchSpace(int64_t space);
  int64_t SizeOfAudioUndoBuffers() const;

 private:
  void MoveLevel(uint8_t from, uint8_t to);
  void ClearLevelEntry(uint8_t level);
  bool FillLevel(uint8_t command, bool saveAll, int32_t trNum);
};

constexpr uint8_t kUndoKeepsMarkers = 1;
constexpr uint8_t kUndoKeepsChords = 2;
constexpr uint8_t kUndoKeepsTrackNames = 4;

struct TUndoVars {
  // Per level (row 0 unused except as stated) and track slot 1..96.
  EvPntr UndoLevelCursors[kUndoLevelTableSize][kTrackSlotCount + 1] = {};
  EvPntr UndoLevelHeads[kUndoLevelTableSize][kTrackSlotCount + 1] = {};
  EvPntr UndoLevelTails[kUndoLevelTableSize][kTrackSlotCount + 1] = {};
  uint8_t UndoLevelSaved[kUndoLevelTableSize][kTrackSlotCount + 1] = {};
  // The track type that goes with a saved list; row 0 holds the song
  // clipboard's track kinds.
  uint8_t UndoLevelTrackKinds[kUndoLevelTableSize][kTrackSlotCount + 1] = {};
  int32_t UndoLevelEventCount[kUndoLevelTableSize] = {};
  // A copy of the whole track table (nil when the level holds none).
  TTrackVarsRec* UndoLevelTrackVars[kUndoLevelTableSize] = {};
  TUndoMapCopy<TempoRec> UndoLevelTempo[kUndoLevelTableSize]{};
  TUndoMapCopy<MeterRec> UndoLevelMeter[kUndoLevelTableSize]{};

  // The caption a caller sets before AddUndoLevel (254, ...), and an add-on's (20).
  std::string GenericUndoText{};
  std::string AddOnUndoText{};
  // The highest slot whose events the newest level saved.
  int32_t UndoHighestTrack = 0;
  // What the next level keeps beyond what its command code names (kUndoKeeps
  // flags), for a command that changes more than others of its code; set
  // just before AddUndoLevel, which clears it.
  uint8_t NextLevelAlsoKeeps = 0;

  // The history (created at start-up by CreateUndoHistory).
  TUndoHistory* UndoHistory = nullptr;
};
extern TUndoVars UndoVars;

void CreateUndoHistory();
void DestroyUndoHistory();

// The one entry point of the editing commands.
bool AddUndoLevel(uint8_t command, bool saveAll, int32_t trNum);
uint8_t GetCurrentUndoLevel();
// Frees everything a level owns; its command code stays.
void FreeUndoLevel(uint8_t level);
bool CheckUndoMemory(uint8_t command, bool saveAll, int32_t trNum);

}  // namespace vx
