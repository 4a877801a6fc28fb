/*
 * Holds the level meters and the live recording tables in one global, TrackVu. For audio,
 * SetLiveLevelPosition first moves the block position, then AddAnAudioVULevel writes the smoothed
 * level into the ring entries passed since the previous slot and takes in the new peak. A MIDI
 * note instead writes its level at the entry of its own tick, with a decaying tail after it. The
 * drawing side reads entries with VULevelAt and clears them afterwards. The recording tables are
 * appended to in tick order and start over when time runs backwards.
 */
#include "views/tracks/track_vu.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/base/audio_time.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TTrackVuState TrackVu;
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// Entries count from 1, so the last index used is 9999 and fits the tables. Once a table is full,
// further notes or levels are dropped.
constexpr int kTableLimit = 9999;

// Snapping to exactly 0 lets a release end in silence instead of shrinking through ever smaller
// values.
float Floored(float v) { return v <= kVUFloor ? 0.0f : v; }

bool ValidTrack(int32_t t) { return t >= 1 && t <= 48; }

// The smoothed peak of one side: instant attack, release by factor f.
void Smooth(std::atomic<float>& raw, int32_t peak, double f) {
  const float v = Floored(static_cast<float>(peak / 32767.0));
  const float r = Floored(raw.load(kRelaxed));
  // With r = 0.8, v = 0.2 and f = 0.5 the result is 0.5; f = 0 holds the old level and f = 1 drops
  // straight to the new one.
  raw.store(v >= r ? v : static_cast<float>(r - (r - v) * f), kRelaxed);
}

// Writes level into 49 entries from index on, decaying by 0.9 an entry, when
// it is at least the entry there.
void WriteTail(std::array<std::atomic<float>, kVURingSize>& ring, int index, float level) {
  level = Floored(level);
  if (level < Floored(ring[static_cast<size_t>(index)].load(kRelaxed))) return;
  float v = level;
  // Writing 49 of the 50 entries leaves the one just before index untouched. From index 45 the
  // tail fills 45..49 and then 0..43; ten entries, one second, bring the level down to about 0.35
  // of its start.
  for (int k = 0; k < 49; ++k) {
    ring[static_cast<size_t>((index + k) % kVURingSize)].store(v, kRelaxed);
    v *= 0.9f;
  }
}

bool Recording() { return Song.Switches && Song.Switches->Recording.load(); }

}  // namespace

void ResetTrackVU(int track) {
  // Track 0 runs the loop over 1..48, any other value runs it once, and ValidTrack skips a number
  // out of range. The block position and the recording tables stay as they are.
  for (int t = track == 0 ? 1 : track; t <= (track == 0 ? 48 : track); ++t) {
    if (!ValidTrack(t)) continue;
    TrackVu.TrackVU.CurrentLeftVULevelRaw[static_cast<size_t>(t)].store(0, kRelaxed);
    TrackVu.TrackVU.CurrentRightVULevelRaw[static_cast<size_t>(t)].store(0, kRelaxed);
    for (int i = 0; i < kVURingSize; ++i) {
      TrackVu.TrackVU.CurrentLeftVULevel[static_cast<size_t>(t)][static_cast<size_t>(i)].store(0, kRelaxed);
      TrackVu.TrackVU.CurrentRightVULevel[static_cast<size_t>(t)][static_cast<size_t>(i)].store(0, kRelaxed);
    }
  }
}

int VURingIndexOfTick(int32_t tick) {
  // The chase selects a shared tempo segment that the conversion then reads, so both calls need
  // the same lock. TempoLock is not recursive: the caller must not hold it.
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(tick);
  return VURingIndexOfMs(SegmentTicksToMs(tick));
}

void SetLiveLevelPosition(int64_t ms) {
  const int slot = VURingIndexOfMs(ms);
  const int current = TrackVu.TrackVU.AddAVULevelIndx.load(kRelaxed);
  // The pair moves only when the slot changes, so it keeps naming the previous and the present
  // slot for all blocks within one slot. After the first call the old index is still -1, and no
  // ring entry is written until a second slot is reached.
  if (slot != current) {
    TrackVu.TrackVU.OldAddAVULevelIndx.store(current, kRelaxed);
    TrackVu.TrackVU.AddAVULevelIndx.store(slot, kRelaxed);
  }
  const int64_t now = TrackVu.TrackVU.AddAVULevelMs.load(kRelaxed);
  // The absolute difference lets a jump backwards move the time too. Shorter steps add up: with 10
  // ms blocks the pair moves at the fifth.
  if (std::llabs(ms - now) >= 50) {
    TrackVu.TrackVU.OldAddAVULevelMs.store(now, kRelaxed);
    TrackVu.TrackVU.AddAVULevelMs.store(ms, kRelaxed);
  }
}

void AddAnAudioVULevel(int32_t track, int32_t ltPeak, int32_t rtPeak, bool includeLeft, bool includeRight) {
  // MIDI tracks are refused here and audio tracks in AddAMidiVULevel, so a track's rings get
  // levels from one source.
  if (!ValidTrack(track) || !Song.TrackVars || Song.TrackVars->TrackType[track] == 1) return;
  const size_t t = static_cast<size_t>(track);
  auto& rawL = TrackVu.TrackVU.CurrentLeftVULevelRaw[t];
  auto& rawR = TrackVu.TrackVU.CurrentRightVULevelRaw[t];
  auto& ringL = TrackVu.TrackVU.CurrentLeftVULevel[t];
  auto& ringR = TrackVu.TrackVU.CurrentRightVULevel[t];
  const int i = TrackVu.TrackVU.OldAddAVULevelIndx.load(kRelaxed);
  const int k = TrackVu.TrackVU.AddAVULevelIndx.load(kRelaxed);
  if (i == k) {
    if (i >= 0 && i < kVURingSize) {
      auto keepMax = [](std::atomic<float>& cell, float v) { cell.store(std::max(cell.load(kRelaxed), v), kRelaxed); };
      keepMax(ringL[static_cast<size_t>(i)], std::sqrt(rawL.load(kRelaxed)));
      keepMax(ringR[static_cast<size_t>(i)], std::sqrt(rawR.load(kRelaxed)));
    }
  } else if (i >= 0 && k >= 0 && i < kVURingSize && k < kVURingSize) {
    // Rings hold the square root of the smoothed peak, which lifts quiet signals: 0.25 is stored
    // as 0.5. The raw value is still that of earlier blocks, as Smooth runs at the end.
    const float l = std::sqrt(rawL.load(kRelaxed)), r = std::sqrt(rawR.load(kRelaxed));
    // The entry of the present slot is left for later: from 48 to 1 the loop writes 48, 49 and 0.
    for (int j = i; j != k; j = (j + 1) % kVURingSize) {
      if (includeLeft) ringL[static_cast<size_t>(j)].store(l, kRelaxed);
      if (includeRight) ringR[static_cast<size_t>(j)].store(r, kRelaxed);
    }
  }
  const int64_t d = TrackVu.TrackVU.AddAVULevelMs.load(kRelaxed) - TrackVu.TrackVU.OldAddAVULevelMs.load(kRelaxed);
  // The release grows with the time between positions: 50 ms gives 0.2 and 250 ms or more gives 1.
  // After a jump backwards d is negative and the level is held.
  const double f = d <= 0 ? 0.0 : std::min(1.0, static_cast<double>(d) * 0.004);
  if (includeLeft) Smooth(rawL, ltPeak, f);
  if (includeRight) Smooth(rawR, rtPeak, f);
}

void MidiVULevels(int volume, int pan, int vel, float& left, float& right) {
  const double c = static_cast<double>(volume) * vel;
  // Scaled so that volume 127 and velocity 127 at pan 64 give 1.0 on both sides. Off centre, the
  // nearer side keeps its full weight and the other falls: pan 96 leaves the left (128 - 96) / 64,
  // a half.
  const double k = 1.0 / (127.0 * 127.0 * 64.0);
  double l, r;
  if (pan < 2) l = 64 * c * k, r = 0;
  else if (pan <= 64) l = 64 * c * k, r = pan * c * k;
  else if (pan <= 126) l = (128 - pan) * c * k, r = 64 * c * k;
  else l = 0, r = 64 * c * k;
  left = static_cast<float>(l);
  right = static_cast<float>(r);
}

void AddAMidiVULevel(int32_t track, int32_t vel, int32_t playTick) {
  if (!ValidTrack(track) || !Song.TrackVars || Song.TrackVars->TrackType[track] != 1) return;
  float l, r;
  MidiVULevels(Song.MixerTable.Volume[track], Song.MixerTable.Pan[track], vel, l, r);
  const int index = VURingIndexOfTick(playTick);
  WriteTail(TrackVu.TrackVU.CurrentLeftVULevel[static_cast<size_t>(track)], index, l);
  WriteTail(TrackVu.TrackVU.CurrentRightVULevel[static_cast<size_t>(track)], index, r);
}

float VULevelAt(int32_t track, bool right, int index) {
  if (!ValidTrack(track) || index < 0 || index >= kVURingSize) return 0;
  auto& ring = right ? TrackVu.TrackVU.CurrentRightVULevel[static_cast<size_t>(track)]
                     : TrackVu.TrackVU.CurrentLeftVULevel[static_cast<size_t>(track)];
  return ring[static_cast<size_t>(index)].load(kRelaxed);
}

void ClearVUEntry(int32_t track, bool right, int index) {
  if (!ValidTrack(track) || index < 0 || index >= kVURingSize) return;
  auto& ring = right ? TrackVu.TrackVU.CurrentRightVULevel[static_cast<size_t>(track)]
                     : TrackVu.TrackVU.CurrentLeftVULevel[static_cast<size_t>(track)];
  ring[static_cast<size_t>(index)].store(0, kRelaxed);
}

void ClearVUTrail(int32_t track, int index) {
  if (!ValidTrack(track) || index < 0 || index >= kVURingSize) return;
  // The entry at index itself is kept. Adding the ring size keeps the remainder from going
  // negative: index 2 clears 1, 0, 49, 48 and 47.
  for (int k = 1; k <= 5; ++k) {
    const size_t j = static_cast<size_t>((index - k + kVURingSize) % kVURingSize);
    TrackVu.TrackVU.CurrentLeftVULevel[static_cast<size_t>(track)][j].store(0, kRelaxed);
    TrackVu.TrackVU.CurrentRightVULevel[static_cast<size_t>(track)][j].store(0, kRelaxed);
  }
}

uint8_t FoldRecordedNote(int32_t note) {
  // Values above 255 are capped so that they fit the byte. Below 128, 100 folds through 88 to 76
  // and 20 through 32 to 44; negative notes count as 0 and end at 36.
  if (note >= 128) return static_cast<uint8_t>(std::min(note, 255));
  note = std::max(note, 0);
  while (note >= 84) note -= 12;
  while (note < 36) note += 12;
  return static_cast<uint8_t>(note);
}

void ClearRecordedNotes() {
  TrackVu.RecordedNoteTable.fill(TRecordedNote{});
  TrackVu.RecordedNoteCount = 0;
}

// LastLevelStoreTime and PeakSinceLastLevel are not touched here; StoreRecordedVULevel resets them
// when it finds the count at 0.
void ClearRecordedLevels() {
  TrackVu.RecordedLevelTable.fill(TRecordedLevel{});
  TrackVu.RecordedLevelCount = 0;
}

void StoreRecordedMIDINote(int32_t note, int32_t now) {
  if (!Recording() || TrackVu.RecordedNoteCount >= kTableLimit) return;
  // A last entry later than now means the position went back, so the table starts over. This keeps
  // Time ascending; equal ticks, as in a chord, are accepted.
  if (TrackVu.RecordedNoteCount == 0 || TrackVu.RecordedNoteTable[static_cast<size_t>(TrackVu.RecordedNoteCount)].Time > now)
    ClearRecordedNotes();
  TRecordedNote& e = TrackVu.RecordedNoteTable[static_cast<size_t>(++TrackVu.RecordedNoteCount)];
  e.Time = now;
  e.Note = FoldRecordedNote(note);
}

void StoreRecordedVULevel(int32_t level, int32_t now, int64_t nowMs) {
  if (!Recording() || TrackVu.RecordedLevelCount >= kTableLimit) return;
  if (TrackVu.RecordedLevelCount == 0 || TrackVu.RecordedLevelTable[static_cast<size_t>(TrackVu.RecordedLevelCount)].Time > now) {
    ClearRecordedLevels();
    TrackVu.LastLevelStoreTime = 0;
    TrackVu.PeakSinceLastLevel = -1;
  }
  // Within 200 ms of the last entry a level only raises the pending peak; the next entry stored
  // takes it over.
  if (TrackVu.LastLevelStoreTime != -1 && nowMs - TrackVu.LastLevelStoreTime < 200) {
    TrackVu.PeakSinceLastLevel = std::max(TrackVu.PeakSinceLastLevel, level);
    return;
  }
  TRecordedLevel& e = TrackVu.RecordedLevelTable[static_cast<size_t>(++TrackVu.RecordedLevelCount)];
  e.Time = now;
  // A level of 20 with a pending peak of 23 is stored as 23 - 25 = -2. With no peak pending, -1
  // loses against any level from 0 up.
  e.Level = static_cast<int8_t>(std::clamp(std::max(level, TrackVu.PeakSinceLastLevel) - 25, -128, 127));
  TrackVu.LastLevelStoreTime = nowMs;
  TrackVu.PeakSinceLastLevel = -1;
}

}  // namespace vx
