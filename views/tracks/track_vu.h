#pragma once
// The Tracks window's level meters and live recording tables.
//
// Each track has two rings of 50 levels (left, right), one entry per 100 ms
// of song time over a 5-second cycle; the entry of a moment is
// (ms mod 5000) div 100. The audio side feeds audio tracks' block peaks
// (AddAnAudioVULevel, on the audio thread), the main window feeds each
// played MIDI note (AddAMidiVULevel); the strips' 100 ms draw reads the entry
// at the play position and clears what it has shown. Every cell is an
// atomic float (relaxed): a late value only shows as a momentary level.
//
// While recording, two tables collect the notes played and the input level
// peaks with their ticks; the time marker draws them live over the track
// being recorded.
#include <array>
#include <atomic>
#include <cstdint>

namespace vx {

constexpr int kVURingSize = 50;
// Levels at or below this count as silence.
constexpr float kVUFloor = 1.58e-5f;

struct TTrackVURings {
  std::array<std::atomic<float>, 49> CurrentLeftVULevelRaw{}, CurrentRightVULevelRaw{};
  std::array<std::array<std::atomic<float>, kVURingSize>, 49> CurrentLeftVULevel{}, CurrentRightVULevel{};
  // Set by the audio side before it feeds a block: the ring index of the
  // block's time and the one before, the block's time in ms and the one
  // before (the time moves on only after 50 ms or more).
  std::atomic<int32_t> OldAddAVULevelIndx{-1}, AddAVULevelIndx{-1};
  std::atomic<int64_t> OldAddAVULevelMs{0}, AddAVULevelMs{0};
};

// Zeroes a track's raw levels and rings (0: every track).
void ResetTrackVU(int track);

// The ring entry of a moment in song milliseconds.
inline int VURingIndexOfMs(int64_t ms) {
  const int64_t m = ms % 5000;
  return static_cast<int>((m < 0 ? m + 5000 : m) / 100);
}
// The ring entry of a tick (tempo segment chased under TempoLock).
int VURingIndexOfTick(int32_t tick);

// Audio side, once per block before the tracks' levels: the block's time.
void SetLiveLevelPosition(int64_t ms);
// Audio side: a block's peaks (0..32767) of an audio track; the flags say
// which side the peaks are meant for.
void AddAnAudioVULevel(int32_t track, int32_t ltPeak, int32_t rtPeak, bool includeLeft, bool includeRight);
// Main thread: a note of velocity vel played on a MIDI track at playTick.
void AddAMidiVULevel(int32_t track, int32_t vel, int32_t playTick);
// The left and right levels of a note, by the track's mixer volume and pan.
void MidiVULevels(int volume, int pan, int vel, float& left, float& right);

// The entry a strip shows; a drawn entry is cleared, and after each draw the
// five entries before the index of both rings (a level is not shown twice).
float VULevelAt(int32_t track, bool right, int index);
void ClearVUEntry(int32_t track, bool right, int index);
void ClearVUTrail(int32_t track, int index);

// The recording tables (entries 1..count; at most 9,999 used).
constexpr int kRecordedTableSize = 10000;
struct TRecordedNote {
  uint8_t Note = 0;  // 36..83, or 128..255 for a click mark
  int32_t Time = 0;
};
struct TRecordedLevel {
  int8_t Level = 0;  // input level - 25 (dB below full scale)
  int32_t Time = 0;
};

struct TTrackVuState {
  TTrackVURings TrackVU{};

  // The Tracks window exists and is shown: the audio side feeds levels only then.
  std::atomic<bool> TracksLiveLevelsShown{false};

  // The strips' draw is due at this timeGetTime (the main timer posts it).
  uint32_t NextVUDrawTime = 0;
  bool VUPlaybackHappening = false;
  std::array<TRecordedNote, kRecordedTableSize + 1> RecordedNoteTable{};
  std::array<TRecordedLevel, kRecordedTableSize + 1> RecordedLevelTable{};
  int32_t RecordedNoteCount = 0, RecordedLevelCount = 0;
  int64_t LastLevelStoreTime = -1;
  int32_t PeakSinceLastLevel = -1;
};
extern TTrackVuState TrackVu;

// A note byte as the table keeps it: 0..127 folded by octaves into 36..83,
// 128 and above unchanged.
uint8_t FoldRecordedNote(int32_t note);
// A recorded note at tick now (only while recording).
void StoreRecordedMIDINote(int32_t note, int32_t now);
// An input level (0..25, the input meter's lit segments) at tick now and
// clock time nowMs; one entry per 200 ms holding the peak since the last.
void StoreRecordedVULevel(int32_t level, int32_t now, int64_t nowMs);
void ClearRecordedNotes();
void ClearRecordedLevels();

}  // namespace vx
