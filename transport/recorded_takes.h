#pragma once
// What a recording run leaves behind becomes song data here: recorded MIDI
// (collected in the scratch list while recording), mixer moves, events from
// the computer keyboard or an add-on, recorded sysex and the audio take
// files. The user is asked what to keep; MIDI is paired into notes and merged
// into the record track (or a matching one), audio takes become regions,
// loop recordings are kept whole or split one pass per track, and the song
// is then saved as the recovery song. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "audioengine/take_file.h"
#include "core/shared_records.h"

namespace vx {

// A recorded list besides the scratch list.
struct TRecordedList {
  EvPntr Head = nullptr;
  EvPntr Tail = nullptr;
  EvPntr Cursor = nullptr;
  int32_t Count = 0;
};

struct TRecordedTakes {
  // Events in the scratch list (the recorded MIDI take).
  int32_t ScratchEventCount = 0;
  TRecordedList RecordedMixerMoves{};
  TRecordedList RecordedKeyboardEvents{};
  TRecordedList RecordedSysex{};

  bool RefusedKeepTake = false;
  bool NoTakeQuestions = false;
  bool SplittingLoopTake = false;
  uint8_t HighestTakeTrack = 0;
  bool MoveTakeToMatchingTrack = false;
  bool LastMidiTrackAnswer = false;
  bool LastAudioTrackAnswer = false;
  int16_t RemoteQuestionKind = 0;
  int16_t RemoteQuestionTrack = 0;
  bool PunchRangeCleared = false;
  bool MixerMovesOnOtherTracks = false;
  // The mixer at the start of the take, per track 1..48: volume, pan, chorus,
  // reverb, modulation and expression (the starting values of recorded moves).
  uint8_t TakeStartMixer[6][48] = {};
};
extern TRecordedTakes Takes;

// Copies those six values of every track from the mixer table (StartRecording).
void NoteTakeStartMixer();

// The take state of a fresh run of the program (and of every test).
void ResetTakeState();

// A recorded-input notification of the engine: appends the channel message
// at its tick to the scratch list.
void AddRecordedInput(int32_t wParam, int32_t lParam);
// Anything recorded that the take handling would keep.
bool TakeHasMaterial();

void FinishRecordedTakes(bool keepTake);
void FinishLoopedTakes();
bool TakeQuestion(const std::string& text, int16_t kind, int16_t track);
void DiscardAudioTakeFiles();
bool ChooseMidiTakeTrack(bool isMixerMoves, int32_t& track);
bool ChooseAudioTakeTrack(bool isMixerMoves, int32_t& track);
bool AskKeepLoopedTake();
void SplitLoopedMidiTake();
void SplitLoopedAudioTake();

// Passes of a loop recording of takeMs against a loop of loopMs: rounded,
// one more when more than 100 ms are left over.
int32_t LoopedAudioPassCount(double takeMs, double loopMs);

// Where the recovery song is written: the private audio temp folder, beside
// the region files it names.
std::string RecoverySongPath();

// The take's own list work: note pairing (note-ons get their lengths, ends
// and unmatched notes go), the punch range, and the merge into a track.
// MergeScratchTake returns the number of events the track received.
void PairScratchNotes();
void DropScratchOutsidePunch();
int32_t MergeScratchTake(int32_t track, bool cleanup);
void FreeScratchTake();

// Collects sysex input arriving outside a receive while recording: the bytes
// gather until a buffer ends with F7, then become a type-125 event timed at
// the current tick less the time the bytes took to arrive (3 bytes a ms).
// Added to the recorded-sysex list only while recording into a MIDI track.
void RecordIncomingSysex(const uint8_t* data, size_t n);
// Forgets a partly collected message (a new recording run).
void ResetIncomingSysex();

}  // namespace vx
