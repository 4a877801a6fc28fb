#include "accompaniment/generator_meter_map.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "accompaniment/trk_file.h"
#include "accompaniment/zero_run.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"

namespace vx {

int32_t StyleBeatsPerBar = 0;

bool ReadStyleFileBeats(const std::string& path, int& beats) {
  beats = 4;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 131 || file.size() > 99999) return false;
  // The packed body ends at the style's end marker.
  file.push_back(0xD0);
  file.push_back(0xE0);
  file.push_back(0xB0);
  const std::vector<uint8_t> block = ZeroRunUnpack(file.data(), file.size(), 12500);
  if (block.size() > 12152 && block[12152] > 1 && block[12152] <= 17) beats = block[12152] - 1;
  return true;
}

namespace {

int32_t StyleBeats() { return StyleBeatsPerBar > 0 ? StyleBeatsPerBar : 4; }

int32_t SongPpq() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120; }

int32_t To120(int64_t songTicks) {
  return static_cast<int32_t>(std::nearbyint(120.0 / SongPpq() * static_cast<double>(songTicks)));
}

// The song's meter in force at a measure, without moving the song's cursor.
const MeterRec* SongMeterAt(int32_t measure) {
  const MeterRec* m = MeterHead;
  for (const MeterRec* r = MeterHead; r; r = r == MeterTail ? nullptr : r->next)
    if (r->Measure <= measure) m = r;
  return m;
}

int32_t SongBarLength120(int32_t measure) {
  const MeterRec* m = SongMeterAt(std::max(1, measure));
  return m ? GeneratorBarTicks(m->Numerator, m->Denominator) : 480;
}

bool ReadAll(const std::string& name, std::vector<TTrkRecord>& records) { return ReadTrkFile(name, records); }

bool Rewrite(const std::string& name, const std::vector<TTrkRecord>& kept) {
  if (kept.empty()) return true;
  if (WriteTrkFile(name, kept)) return true;
  ShowFlashMessage(10000, name + ": the re-laid track file cannot be written.");
  return false;
}

// The run of records with from <= Time <= to (records in time order).
std::pair<size_t, size_t> Run(const std::vector<TTrkRecord>& r, int32_t from, int32_t to) {
  size_t first = 0;
  while (first < r.size() && r[first].Time < from) ++first;
  if (first == r.size() || r[first].Time > to) return {1, 0};
  size_t last = r.size() - 1;
  while (last > first && r[last].Time > to) --last;
  return {first, last};
}

}  // namespace

int32_t GeneratorBarTicks(uint8_t numerator, uint8_t denominator) {
  if (denominator == 0) return 480;
  return static_cast<int32_t>(std::nearbyint(4.0 / denominator * numerator * 120.0));
}

const TGeneratorMeter& TGeneratorMeterMap::MeterAt(int32_t measure) const {
  static const TGeneratorMeter kDefault;
  const TGeneratorMeter* m = Meters.empty() ? &kDefault : &Meters.front();
  for (const TGeneratorMeter& g : Meters)
    if (g.Measure <= measure) m = &g;
  return *m;
}

int32_t TGeneratorMeterMap::BarLength(int32_t measure, int32_t ppq) const {
  const TGeneratorMeter& m = MeterAt(measure);
  return static_cast<int32_t>(std::trunc(4.0 / m.Denominator * ppq)) * m.Numerator;
}

int32_t TGeneratorMeterMap::MeasureToTick(int32_t measure, int32_t ppq) const {
  int64_t tick = 0;
  for (int32_t m = 1; m < measure; ++m) tick += BarLength(m, ppq);
  return static_cast<int32_t>(tick);
}

int32_t TGeneratorMeterMap::TickToMeasure(int32_t tick, int32_t ppq) const {
  int32_t m = 1;
  int64_t start = 0;
  while (true) {
    const int32_t len = std::max(1, BarLength(m, ppq));
    if (tick < start + len) return m;
    start += len;
    ++m;
  }
}

void TGeneratorMeterMap::SetMeter(int32_t measure, uint8_t numerator, uint8_t denominator) {
  for (TGeneratorMeter& g : Meters)
    if (g.Measure == measure) {
      g.Numerator = numerator;
      g.Denominator = denominator;
      return;
    }
  Meters.push_back({measure, numerator, denominator});
  std::sort(Meters.begin(), Meters.end(),
            [](const TGeneratorMeter& a, const TGeneratorMeter& b) { return a.Measure < b.Measure; });
}

bool AnyMeterNotInQuarters() {
  for (const MeterRec* r = MeterHead; r; r = r == MeterTail ? nullptr : r->next)
    if (r->Denominator != 4) return true;
  return false;
}

bool MeterNeedsGeneratorMapping() {
  // The meters of lead-in bars (a pickup's short bar) are the generator's
  // count-in: the song's meters count from its first bar after them.
  const int32_t leadIn = LeadInBarCount(BarNumberOffset);
  const MeterRec* first = SongMeterAt(leadIn + 1);
  for (const MeterRec* r = MeterHead; r; r = r == MeterTail ? nullptr : r->next) {
    if (r != first && r->Measure <= leadIn + 1) continue;
    if (r->Numerator > 4 || r->Denominator != 4) return true;
  }
  return StyleBeatsPerBar > 0 && first && first->Numerator != StyleBeatsPerBar;
}

TGeneratorMeterMap BuildGeneratorMeterMap() {
  TGeneratorMeterMap map;
  const int32_t leadIn = LeadInBarCount(BarNumberOffset);
  auto rounded = [](TGeneratorMeter g) {
    const int32_t len = GeneratorBarTicks(g.Numerator, g.Denominator);
    if (len % 120 != 0) g.Numerator = static_cast<uint8_t>(len / 120 + 1), g.Denominator = 4;
    return g;
  };
  map.Meters.push_back({1, static_cast<uint8_t>(StyleBeats()), 4});
  if (!MeterHead) return map;
  // The song's meters from its first real bar on, moved behind the generator's
  // two lead-in bars.
  const int32_t shift = leadIn < 2 ? 2 - leadIn : 0;
  const MeterRec* first = SongMeterAt(leadIn + 1);
  for (const MeterRec* r = MeterHead; r; r = r == MeterTail ? nullptr : r->next) {
    if (r != first && r->Measure <= leadIn + 1) continue;
    TGeneratorMeter g{r == first ? 3 : r->Measure + shift, r->Numerator, r->Denominator};
    if (r == first) g.Measure = leadIn + 1 + shift;
    g = rounded(g);
    const TGeneratorMeter& before = map.MeterAt(g.Measure);
    if (before.Numerator == g.Numerator && before.Denominator == g.Denominator) continue;
    map.SetMeter(g.Measure, g.Numerator, g.Denominator);
  }
  return map;
}

bool RemapTrkToSongBars(const std::string& fileName, int32_t barOffset) {
  if (!MeterNeedsGeneratorMapping()) return true;
  std::vector<TTrkRecord> in;
  if (!ReadAll(fileName, in)) {
    ShowFlashMessage(10000, fileName + ": the track file cannot be read.");
    return false;
  }
  if (in.empty()) return true;
  const TGeneratorMeterMap map = BuildGeneratorMeterMap();
  const int32_t leadIn = LeadInBarCount(BarNumberOffset);
  auto GMT = [&](int32_t m) { return map.MeasureToTick(m, 120); };
  auto MT = [](int32_t m) { return MeasureToTick(m); };
  const int32_t lastBar = map.TickToMeasure(in.back().Time, 120);
  const int32_t firstBar = barOffset == 0 && leadIn < 2 ? 3 - leadIn : 1;
  std::vector<TTrkRecord> out;
  for (int32_t i = firstBar; i <= lastBar; ++i) {
    const int32_t e = i > leadIn ? barOffset : 0;
    const int32_t g = std::max(1, i + e);
    const int32_t genLen = map.BarLength(g, 120);
    const int32_t songLen = SongBarLength120(g - (leadIn < 2 ? 2 - leadIn : 0));
    if (songLen > genLen) continue;
    int32_t genStart = GMT(std::max(1, i));
    int32_t songStart = 0, songEnd = 0;
    if (e > 0) {
      genStart = GMT(std::min(3, i)) - GMT(1);
      if (i > 3) genStart = GMT(i + e) + genStart - GMT(e + 3);
      songStart = To120(MT(i - 1 + e) - MT(e));
      songEnd = To120(MT(i + e) - MT(e));
    } else {
      const int32_t k = 2 - leadIn;
      int64_t s0 = MT(std::max(1, i - k)) - MT(1), s1 = MT(std::max(1, i - k + 1)) - MT(1);
      if (k > 0 && i > 1) {
        s0 += MT(k + 1) - MT(1);
        s1 += MT(k + 1) - MT(1);
      }
      songStart = To120(s0);
      songEnd = To120(s1);
    }
    const auto [a, b] = Run(in, GMT(std::max(1, i)), GMT(std::max(1, i + 1)) - 1);
    for (size_t n = a; n <= b && a <= b; ++n) {
      TTrkRecord r = in[n];
      if (r.Time - genStart > songLen - 1) continue;
      r.Time = r.Time - genStart + songStart;
      if (r.Time + r.Duration > songEnd && songLen < genLen)
        r.Duration = static_cast<uint16_t>(std::max(1, r.Duration - (genLen - songLen)));
      out.push_back(r);
    }
  }
  return Rewrite(fileName, out);
}

bool RemapTrkToGeneratorBars(const std::string& fileName, int32_t barOffset) {
  if (!MeterNeedsGeneratorMapping()) return true;
  std::vector<TTrkRecord> in;
  if (!ReadAll(fileName, in)) {
    ShowFlashMessage(10000, fileName + ": the track file cannot be read.");
    return false;
  }
  if (in.empty()) return true;
  const TGeneratorMeterMap map = BuildGeneratorMeterMap();
  const int32_t leadIn = LeadInBarCount(BarNumberOffset);
  auto GMT = [&](int32_t m) { return map.MeasureToTick(m, 120); };
  auto MT = [](int32_t m) { return MeasureToTick(m); };
  const int32_t ppq = SongPpq();
  const int32_t lastBar = TickToMeasure(static_cast<int32_t>(std::trunc(ppq / 120.0 * in.back().Time)));
  std::vector<TTrkRecord> out;
  for (int32_t i = 1; i <= lastBar; ++i) {
    const int32_t e = i > leadIn ? barOffset : 0;
    const int32_t k = 2 - leadIn;
    // Song bar i is generator bar i + k (behind the generator's lead-in).
    const int32_t gBar = std::max(1, i + e) + (e > 0 ? 0 : std::max(0, k));
    const int32_t genLen = map.BarLength(gBar, 120);
    const int32_t songLen = SongBarLength120(std::max(1, i + e));
    if (genLen > songLen) continue;
    int32_t genStart, genEnd;
    if (e > 0) {
      genStart = GMT(std::min(3, i)) - GMT(1);
      if (i > 3) genStart = GMT(i + e) + genStart - GMT(e + 3);
      genEnd = GMT(std::min(3, i) + 1) - GMT(1);
    } else {
      // Times stay relative to the song's first bar: the caller adds the lead-in.
      const int32_t origin = GMT(1 + std::max(0, k));
      genStart = GMT(gBar) - origin;
      genEnd = GMT(gBar + 1) - origin;
    }
    const int32_t songStart = To120(MT(std::max(1, i)));
    const auto [a, b] = Run(in, songStart, To120(MT(std::max(1, i + 1)) - 1));
    for (size_t n = a; n <= b && a <= b; ++n) {
      TTrkRecord r = in[n];
      if (r.Time - songStart > genLen - 1) continue;
      r.Time = r.Time - songStart + genStart;
      if (r.Time + r.Duration > genEnd && genLen < songLen)
        r.Duration = static_cast<uint16_t>(std::max(1, r.Duration - (songLen - genLen)));
      out.push_back(r);
    }
  }
  return Rewrite(fileName, out);
}

}  // namespace vx
