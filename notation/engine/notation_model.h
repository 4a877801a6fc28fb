#pragma once
// The records a notation window holds for one line of one track (notes,
// lyrics, peg grids, per-screen chord and resolution tables, accidental
// state) and the conventions by which notation-only information lives in the
// song: the forced-accidental bits of ScoreBits and the notation controllers
// inside MIDI tracks. Clef 0 is the treble (upper) staff, clef 1 the bass.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

constexpr int kNoteArraySize = 1000;
constexpr int kLyricArraySize = 150;
constexpr int kMaxPegsPerClef = 2048;
constexpr int kScreenQNoteEntries = 66;  // MicroResolutionsofScreen, index 0..65
constexpr int kChordsOfScreenLow = -4;
constexpr int kChordsOfScreenHigh = 100;
constexpr int kFlatSharpLow = -40;
constexpr int kFlatSharpHigh = 40;

// Notation controllers (control changes inside the track they annotate).
constexpr uint8_t kTrebleResolutionController = 86;
constexpr uint8_t kBassResolutionController = 85;
constexpr uint8_t kNoteTypeController = 85;
constexpr uint8_t kBarsPerLineController = 88;
constexpr uint8_t kSymbolGroupController = 89;
constexpr uint8_t kSymbolDataController = 90;
// Values of the resolution controllers besides 1..32.
constexpr uint8_t kHardRestValue = 37;
constexpr uint8_t kFiveDivisionsVariant2 = 38;
constexpr uint8_t kFiveDivisionsVariant3 = 39;
// Note types: the value of a controller 85 directly after a note.
constexpr uint8_t kNoteTypeInvisible = 33;
constexpr uint8_t kNoteTypeGrace = 34;
constexpr uint8_t kNoteTypeGuitarBend = 35;
constexpr uint8_t kNoteTypeOneSlot = 128;
// Controller 88 value that sets the song resolution marker.
constexpr uint8_t kSongResolutionMarker = 128;
// Note flag of a one-slot (grace-engraved) note in the bar structure.
constexpr uint8_t kOneSlotNoteFlag = 33;
// Fixed length unit of ranged notation symbols.
constexpr int32_t kSymbolLengthUnit = 120;

// The resolution controller of a clef: 86 treble, 85 bass.
inline uint8_t ResolutionControllerOfClef(int clef) { return static_cast<uint8_t>(86 - clef); }

// Forced accidental of a note event (ScoreBits bits 3 and 4).
enum : uint8_t { faAuto = 0, faNatural = 1, faFlat = 2, faSharp = 3 };

// Notation symbol types (controller 89 value + 1).
enum : uint8_t {
  nsSlur = 1,
  nsCrescendo,
  nsDecrescendo,
  nsStaccato,
  nsStaccatissimo,
  nsRegularAccent,
  nsLegatoAccent,
  nsMarcatoAccent,
  nsChordHeightAdjustment,
  nsSectionLetter
};

struct NoteRec {
  int32_t XPosition;
  int32_t YPosition;
  int32_t NoteNumber;
  int32_t TrNum;
  uint8_t Vel;
  EvPntr SeqPtr;
  uint8_t Status;
  int8_t StaffPosition;
  int16_t FSNValue;
  uint8_t NoteHeadType;
  bool NoteIsTreble;
  uint16_t ChordSymbol;
  int32_t StaffYPos1;
  int32_t StaffYPos2;
  int32_t TabYPos;
  int32_t GridXPos;
  int32_t GridTime;
  bool TiedToPrevious;
  uint8_t NumBeams;
  uint8_t TupletStartEnd;
  uint8_t TopNumber;
  uint8_t NumDots;
  uint8_t GroupStartContinueEnd[5];
  // For the MusicXML capture: the string (1.., 0 unknown) and fret the
  // tablature drawing gives the note.
  uint8_t TabString;
  int8_t TabFret;
};

struct LyricRec {
  int32_t XPosition;
  int32_t Time;
  uint16_t Num;
};

struct GridInfoRec {
  uint8_t HighestNote;
  uint8_t LowestNote;
  EvPntr HighestNotePtr;
  EvPntr LowestNotePtr;
  bool HighestHasAccidental;
  bool LowestHasAccidental;
  int16_t StemDirection;
  uint8_t NumDots;
  int32_t StemYPos;
};

// Event classes the notation reads.
inline bool IsNoteOnEvent(const EvRec* e) { return e && (e->EventType & 0xF0) == 0x90 && e->EventType < 0xF0 && e->ByteC > 0; }
inline bool IsControllerEvent(const EvRec* e, uint8_t controller) {
  return e && (e->EventType & 0xF0) == 0xB0 && e->EventType < 0xF0 && e->ByteB == controller;
}

// The note type of a note: the value of a controller 85 that is the very next
// event of the list (33..35 or 128), else 0. last is the track's last event.
uint8_t NoteTypeOf(const EvRec* note, const EvRec* last);

// Bars per line that a controller 88 value gives (33..48 -> 1..16), else 0.
int32_t BarsPerLineOfValue(uint8_t value);

// The resolution a resolution-controller value gives a beat (1..32; 38 and 39
// give 5), 0 for every other value; variant gets 2, 3, 5 or 0.
uint8_t ResolutionOfValue(uint8_t value, uint8_t& variant);

// A notation symbol group read from its controller 89 event: the type and its
// controller 90 data (missing values read as 0).
struct TSymbolGroup {
  uint8_t Type = 0;
  uint8_t Data[4] = {};
};
// Moves e to the next event and answers its value when it is a controller 90
// (e stays put and the answer is 0 otherwise, or at the last event).
uint8_t PossiblyGetNextDataValue(const EvRec*& e, const EvRec* last);
// Reads the group starting at a controller 89 event; false when e is none.
bool ReadSymbolGroup(const EvRec* e, const EvRec* last, TSymbolGroup& group);
// Number of controller 90 values each symbol type carries.
int SymbolDataCount(uint8_t type);

struct TNotationModelState {
  // Notation view switches shared by the windows, printing and the engine.
  uint8_t MicroEngravingActive = 1;   // micro engraving of beats with their own resolution (initially 1)
  bool EditableNotationMode = false;      // every note is shown and editable (grace notes included)
  bool PrintIncludeTrebleClef = true;    // print options: clefs printed for one-track printing
  bool PrintIncludeBassClef = true;
  bool PrintFirstBarIsLeadIn = false;     // print option "First Bar Is Lead In"
  int32_t PrintFromBar = 1;           // first bar of the print run
  // Main options of tablature and diagrams with no fixed place in the options
  // record (the options dialog sets them).
  uint8_t AutoTabGuitarTracks = 0;    // "Auto Set MIDI Guitar tracks to tablature"
  uint8_t ShowGuitarDiagrams = 0;
  // When a chord in force is shown again on the staff: 0 never, 1 every bar,
  // 2 every line, 3 every page (the first line of a page).
  uint8_t RestateChordsMode = 3;
};
extern TNotationModelState NotationVars;

// Resets the switches to their start values.
void ResetNotationSwitches();

}  // namespace vx
