/*
 * Imports a generated-track file into one track slot, converting its 120 ticks per quarter to the
 * song's resolution and shifting it to the start bar. ImportTrkFile settles the offset, lead-in
 * and allowed range before reading, then passes each record through those tests to TTrackInserter.
 * The mode flags, FromValue and ThruValue are globals that must be set before the call. A survey
 * pass inserts nothing and leaves a note count and pitch range in TrkImp.
 */
#include "accompaniment/trk_import.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "accompaniment/generator_meter_map.h"
#include "accompaniment/track_inserter.h"
#include "accompaniment/trk_file.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

bool PartialGenerationFlag = false;
bool BarRangeGeneration = false;
bool RiffChooserMode = false;
bool RiffSurveyPass = false;
VX_CONSTINIT TTrkImport TrkImp;

namespace {

std::string Padded(const std::string& s) { return s.size() >= 4 ? s : s + std::string(4 - s.size(), ' '); }

int SurveyCategory(const std::string& fileName) {
  std::string up = fileName;
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The search does not stop at a match, so the last matching word in the table wins: a name with
  // both BASS and PIANO gives 3. A name with none gives 1, as BASS does.
  int category = 1;
  static const char* kWords[] = {"BASS", "DRUMS", "PIANO", "GUITAR", "STRINGS", "MELODY", "SOLOIST"};
  for (int i = 0; i < 7; ++i)
    if (up.find(kWords[i]) != std::string::npos) category = i + 1;
  return category;
}

}  // namespace

// At 480 ticks per quarter, 30 becomes 120. In the default rounding mode halves go to the even
// number, so at 60 per quarter 1 becomes 0 and 3 becomes 2.
int32_t TrkTicksToSong(int64_t ticks, int32_t ppq) {
  // A time beyond the song's 32 bits at this resolution is held at the limit
  // (and so lies past any range), not wrapped round to another time.
  const double t = std::nearbyint(static_cast<double>(ppq) / 120.0 * static_cast<double>(ticks));
  return static_cast<int32_t>(std::clamp(t, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

bool IsPartialImportRange() { return PartialGenerationFlag && !BarRangeGeneration && ThruValue > FromValue; }

bool ImportTrkFile(const std::string& fileName, int track, int32_t primeTick, int32_t startBar, int32_t maxTick,
                   uint8_t leadInBars, bool relay, int32_t partFilter) {
  if (relay && !RemapTrkToSongBars(fileName, startBar)) return false;
  {
    // The lock covers only the tempo lookup and is released before the file is read.
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegmentByMs(MsAtTick(primeTick));
  }
  const int32_t ppq = Song.TempoVars ? Song.TempoVars->PPQ : 120;
  int32_t offset = startBar != 0 ? MeasureToTick(startBar) : 0;
  int32_t span = 0;
  if (leadInBars > 0) {
    // The span is the lead-in's length, and records before it are dropped below. If the start bar
    // is at tick 1920 and the span is 960, the offset is 960, and the record at 960 lands on 1920.
    span = MeasureToTick(startBar + leadInBars) - MeasureToTick(startBar);
    offset -= span;
    // A song lead-in bar shorter than the generator's (a pickup) takes the
    // end of the generator's lead-in, so the bar after it starts where the
    // generator's first bar after its two lead-in bars does.
    const int32_t genBar = (StyleBeatsPerBar > 0 ? StyleBeatsPerBar : 4) * ppq;
    if (leadInBars < 2 && span < leadInBars * genBar && !(relay && MeterNeedsGeneratorMapping())) {
      // With 120 ticks per quarter, a 4-beat style and a one-beat pickup at tick 0, the next bar
      // starts at 120. The offset is 120 - 960 = -840 and the span 840, so the record at 840 lands
      // on 0 and the one at 960 on 120.
      offset = MeasureToTick(startBar + 2 - leadInBars) - 2 * genBar;
      span = MeasureToTick(startBar) - offset;
    }
  }
  int64_t rangeStart = 0, rangeEnd = 2147483647;
  if (IsPartialImportRange()) {
    rangeStart = FromValue;
    rangeEnd = ThruValue;
  }
  if (RiffChooserMode) {
    // This replaces any partial range set above and allows two quarter notes on either side. Equal
    // bounds mean no limit.
    rangeStart = std::max<int64_t>(0, static_cast<int64_t>(FromValue) - 2 * ppq);
    rangeEnd = static_cast<int64_t>(ThruValue) + 2 * ppq;
    if (FromValue == ThruValue) rangeStart = 0, rangeEnd = 2147483647;
  }
  const bool survey = RiffChooserMode && RiffSurveyPass;
  // The pitch limits start at opposite ends so that the first note sets both.
  int notes = 0, lowest = 127, highest = 0;
  TTrackInserter inserter(track);
  std::ifstream in(fileName, std::ios::binary);
  std::vector<uint8_t> block(5000 * kTrkRecordSize);
  while (in) {
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    const std::streamsize got = in.gcount();
    for (std::streamsize at = 0; at + kTrkRecordSize <= got; at += kTrkRecordSize) {
      const TTrkRecord r = DecodeTrkRecord(block.data() + at);
      const int32_t t = TrkTicksToSong(r.Time, ppq);
      // These two tests use the time within the file, before the offset; the range test after them
      // uses the position in the song.
      if (t > maxTick || t < span) continue;
      // The sum is made in 64 bits so it cannot wrap, and it is narrowed only after the limit
      // check below.
      const int64_t placed = static_cast<int64_t>(t) + offset;
      if (placed < rangeStart || placed > rangeEnd) continue;
      if (partFilter != -1 && r.Part != partFilter) continue;
      if (survey) {
        if ((r.Status & 0xF0) == 0x90) {
          ++notes;
          lowest = std::min<int>(lowest, r.Data1);
          highest = std::max<int>(highest, r.Data1);
        }
        continue;
      }
      // A length beyond the event's 16 bits is held at the longest it can be.
      const int32_t dur = std::clamp<int32_t>(TrkTicksToSong(r.Duration, ppq), 0, 65535);
      if (placed > 16777215 || !inserter.Insert(r.Status, r.Data1, r.Data2, static_cast<int32_t>(placed),
                                                static_cast<uint16_t>(dur)))
        continue;
    }
    if (got < static_cast<std::streamsize>(block.size())) break;
  }
  if (survey) {
    const int category = SurveyCategory(fileName);
    TrkImp.RiffSurveyFiles[category] = fileName;
    TrkImp.RiffSurveyTexts[category] = std::to_string(notes) + " " + PS(5338) + " " +
                                Padded(NoteNameWithOctave(static_cast<uint8_t>(lowest))) + " " + PS(5339) + " " +
                                Padded(NoteNameWithOctave(static_cast<uint8_t>(highest)));
  }
  if (inserter.Inserted() > 0 && Song.TimeVars) ChaseAllTracks(Song.TimeVars->CurrentTick);
  Song.SongModified = true;
  return true;
}

}  // namespace vx
