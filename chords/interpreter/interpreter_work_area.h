#pragma once
// The interpreter's work area and the steps of one run, open to the tests:
// import (MIDI bytes to event buffer 13 at 120 ticks a beat), analysis
// (channel roles, key, range), slot weights and chord classes, the slot walk
// and the writing of chords into bars.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "chords/interpreter/chord_interpreter.h"
#include "core/paged_event_buffer.h"

namespace vx {

constexpr int kInterpBufferCount = 19;
constexpr int kImportBuffer = 13;
constexpr int kReaderBuffer = 8;
constexpr int kBeatsPerBarSize = 2600;
constexpr int kBeatArraySize = 10401;
constexpr int kBarSlotBars = 2551;  // bars 0..2,550
constexpr int kMaxImportEvents = 30000;

struct TBarSlot {
  uint8_t Root = 0;   // root code 1..17, 0 none
  uint8_t Type = 0;   // chord type
  uint8_t Slash = 0;  // slash interval 0..11
};

class TInterpreter {
 public:
  TInterpreter();

  TCAM Cam;
  bool Messages = false;
  std::vector<std::string> Shown;  // the information boxes of this run, in order

  // --- import --------------------------------------------------------------
  // Reads data into buffer 13 (mode 1 analysis, 2 interpretation).
  void ImportSong(const uint8_t* data, int32_t length, int mode);
  std::string ReaderError;         // "Not a Midi File", "Too many events", ...
  int32_t FirstDroppedTick = -1;   // where "Too many events" began (120 per beat), -1 none
  TEventBuf14& Buf(int n) { return *buffers_[n]; }
  const TEventBuf14& Imported() const { return *buffers_[kImportBuffer]; }
  uint8_t BeatsPerBar[kBeatsPerBarSize + 1] = {};  // index = bar, 1-based
  void BuildBeatsPerBar();
  // Bar (1-based) and beat (1-based) of a tick; beyond bar 2,599 bar 1 beat 1.
  void BeatToBar(int32_t tick, int32_t& bar, int32_t& beat) const;

  // --- analysis ------------------------------------------------------------
  void AnalyseImportedSong();
  void DetectChannelRoles();
  int DetectKey();
  int BarHasChordNotes(int32_t firstBeat, int32_t beats);

  // --- weights and classes -------------------------------------------------
  bool IsInterpNote(const TEventRec14& r) const;
  bool IsChordNote(const TEventRec14& r) const;
  bool IsBassNote(const TEventRec14& r) const;
  void ComputeSlotWeights(int32_t slotStart, int32_t slotBeats, bool& atEnd);
  int ScoreSlotChord(int& root, int& cls, bool evaluate);
  int TestChordShape(int third, int fifth, int seventh);
  int TestChordClass(int cls);
  int FindChordClass();  // class or 0; FallbackClass and SlashFound set
  int FirstPassClass();  // the class a confirmed shape over the current weights names, or 0
  int FirstBeat = 0;     // F: first interpreted beat
  int32_t ChordWeight[128] = {}, BassWeight[128] = {};
  int32_t ChordPc[12] = {}, BassPc[12] = {};
  int32_t LatestChordEnd[128] = {}, LatestBassEnd[128] = {};
  int SlotBassNote = 0;
  int32_t ChordNotesCounted = 0;
  int32_t W[12] = {};
  int32_t T = 0;
  bool Relaxed = false;
  int SlashFound = 0;
  bool SlashHidden = false;  // SlashFound moves the root only: the bass is not written
  int FallbackClass = 0;
  int CandidateRoot = 0;

  // --- walk and writing ----------------------------------------------------
  void InterpretSlots();
  void WriteInterpretedChords();
  void SetChordSlot(int bar, int beat, int rootCode, int bassCode, int type);
  void BuildChordBeatArray();
  int8_t ResRoot[kBeatArraySize] = {}, ResClass[kBeatArraySize] = {}, ResScore[kBeatArraySize] = {},
         ResSlash[kBeatArraySize] = {};
  TBarSlot Slots[kBarSlotBars][4] = {};
  uint8_t MeterMark[kBarSlotBars] = {};
  int32_t EndBar = 0;                   // last song bar of the song form
  uint8_t FormBeats[kBarSlotBars + 3] = {};  // beat count of expanded bar i
  std::vector<uint16_t> Output;         // 10,001 words
  int32_t OutputCount = 0;
  int32_t ValidWords = 0;
  // Where the walk or the output had to stop short (song bar, leading empty
  // bars counted), 0 when the whole song fitted.
  int32_t WalkLastGridBar = 0;
  bool WalkTruncated = false;
  bool OutputTruncated = false;
  int32_t LastWholeOutputBar = 0;

  void Info(const std::string& text);
  static int RootSpelling(int key, int pitchClass);

 private:
  std::unique_ptr<TEventBuf14> buffers_[kInterpBufferCount];
  // Where the last lookups in buffer 13 ended (the walk asks for ticks that
  // only grow, so each lookup is amortised constant).
  uint16_t cursorA_ = 0, cursorB_ = 0, cursorC_ = 0;
};

extern const uint8_t kClassChordType[13];
extern const int8_t kClassThird[13];
extern const int8_t kClassFifth[13];
extern const int8_t kClassSeventh[13];
int DefaultClassOfDegree(int degree, int method);

}  // namespace vx
