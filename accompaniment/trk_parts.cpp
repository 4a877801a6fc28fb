/*
 * Turns a MIDI track into numbered "M=" text lines for a generation request and lists the parts
 * found in a track file. The export filters the song's events, converts them to 120 ticks per
 * quarter, passes them through a working file that is re-laid in place, then shifts and formats
 * what it reads back. Lines join the request only after every file step has worked, so a failed
 * export adds none. The part functions share one table: CountTrkParts must fill it before
 * NextTrkPart or TrkPartTable is used.
 */
#include "accompaniment/trk_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "accompaniment/generator_meter_map.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "platform/paths.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

std::vector<int> g_parts;

int32_t Round120(double ppq, double ticks) { return static_cast<int32_t>(std::nearbyint(120.0 / ppq * ticks)); }

}  // namespace

std::string FormatMelodyLine(int number, const TTrkRecord& r) {
  return "M=" + std::to_string(number) + "," + std::to_string(r.Time) + "," + std::to_string(r.Status) + "," +
         std::to_string(r.Data1) + "," + std::to_string(r.Data2) + "," + std::to_string(r.Part) + "," +
         std::to_string(r.Duration) + "," + std::to_string(r.Reserved);
}

bool ExportMelodyTrk(std::vector<std::string>& request, int track, int partNumber, int32_t startBar,
                     bool deleteAfter, int32_t endBar) {
  if (track < 1 || track > kTrackSlotCount || !Song.TrackVars) return true;
  if (Song.TrackVars->EventCount[track] == 0 || !Song.TrackEventHeads[track]) return true;
  if (Song.TrackVars->TrackType[track] > 1) return true;
  EnsureFoldersInitialised();
  EnsureFolder(ProgramFolder + "DATA/");
  const std::string work = ProgramFolder + "DATA/MelodyNoHarmony.trk";
  std::remove(work.c_str());
  const double ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  const int32_t endTick = endBar > 0 ? MeasureToTick(endBar + 1) - 1 : 16777215;
  // The generator's lead-in ahead of the first bar sent, in song ticks.
  const int32_t leadIn = LeadInBarCount(BarNumberOffset);
  // The meter of the first bar after the lead-in (a pickup bar is shorter).
  int32_t firstNum = 4;
  // The walk stops at MeterTail rather than at a null link. The last record at or before the bar
  // wins, which relies on the list being in bar order.
  for (const MeterRec* r = MeterHead; r; r = r == MeterTail ? nullptr : r->next)
    if (r->Measure <= leadIn + 1) firstNum = r->Numerator;
  // Worked out in song ticks and converted at the end. With ppq 480, a numerator of 4 and a start
  // bar past the lead-in at tick 7680, it is 3840 - 7680 = -3840, a shift of -960.
  int64_t offset = 0;
  if (startBar == 0) offset = static_cast<int64_t>(BarNumberOffset + 2) * 4 * static_cast<int64_t>(ppq);
  else if (startBar == leadIn + 1 && leadIn == 1)
    offset = static_cast<int64_t>(2 * firstNum * ppq) - MeasureToTick(startBar);
  else if (startBar == leadIn && leadIn == 2) offset = static_cast<int64_t>(firstNum * ppq);
  else if (startBar > leadIn) offset = static_cast<int64_t>(2 * firstNum * ppq) - MeasureToTick(startBar);
  std::vector<TTrkRecord> records;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next) {
    // The start is tested by bar and the end by tick. A note that begins before the end keeps its
    // full duration.
    if (TickToMeasure(e->TimeStamp) < startBar || e->TimeStamp > endTick) continue;
    TTrkRecord r;
    r.Time = Round120(ppq, e->TimeStamp);
    r.Status = e->EventType;
    r.Data1 = e->ByteB;
    r.Data2 = e->ByteC;
    // The record holds 16 bits, so a longer note is capped at 65535 instead of wrapping to a short
    // one.
    r.Duration = static_cast<uint16_t>(std::min<int32_t>(65535, Round120(ppq, e->Dur)));
    records.push_back(r);
  }
  if (!WriteTrkFile(work, records)) {
    ShowFlashMessage(10000, work + ": the melody cannot be written.");
    return false;
  }
  if (!RemapTrkToGeneratorBars(work, startBar)) return false;
  std::vector<TTrkRecord> laid;
  if (!ReadTrkFile(work, laid)) {
    ShowFlashMessage(10000, work + ": the melody cannot be read back.");
    return false;
  }
  const int32_t shift = Round120(ppq, static_cast<double>(offset));
  for (TTrkRecord r : laid) {
    r.Time += shift;
    request.push_back(FormatMelodyLine(partNumber - 1, r));
  }
  if (deleteAfter) std::remove(work.c_str());
  return true;
}

int CountTrkParts(const std::string& fileName) {
  g_parts.clear();
  std::vector<TTrkRecord> records;
  ReadTrkFile(fileName, records);
  for (const TTrkRecord& r : records)
    if (std::find(g_parts.begin(), g_parts.end(), r.Part) == g_parts.end()) g_parts.push_back(r.Part);
  return static_cast<int>(g_parts.size());
}

// Steps through the parts in rising order whatever their order in the file: with 3, 1, 2 and a
// start of -1 it returns 1, 2, 3, then 99999.
int NextTrkPart(int previous) {
  int best = 99999;
  for (int p : g_parts)
    if (p > previous && p < best) best = p;
  return best;
}

const std::vector<int>& TrkPartTable() { return g_parts; }

}  // namespace vx
