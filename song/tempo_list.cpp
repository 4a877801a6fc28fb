/*
 * Formats tempo changes as text lines, finds the line in force at a tick and writes tempo ramps
 * into the map through InsertTempo.
 */
#include "song/tempo_list.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/text_helpers.h"
#include "song/meter_map.h"
#include "song/smpte_time.h"
#include "song/tempo_map.h"

namespace vx {

std::string TempoToText(double bpm) {
  std::string s;
  RealToStr10(s, bpm);
  if (bpm < 10) return "  " + s;
  if (bpm < 100) return " " + s;
  return s;
}

std::string TempoListLine(const TempoRec& r, bool showSMPTE, int32_t barNumberOffset) {
  char buf[64];
  if (showSMPTE) {
    uint8_t h = 0, m = 0, s = 0, f = 0;
    TempoRecToSMPTE(r, r.Time, h, m, s, f);
    std::snprintf(buf, sizeof buf, " %02u:%02u:%02u:%02u     ", h, m, s, f);
  } else {
    uint16_t measure = 0;
    uint8_t beat = 0;
    int32_t ticks = 0;
    TickToMBT(r.Time, measure, beat, ticks);
    std::snprintf(buf, sizeof buf, " %5d:%02u:%03d    ", measure + barNumberOffset, beat, ticks);
  }
  std::string line = buf + TempoToText(r.Tempo) + " ";
  if (line.size() > 50) line.resize(50);
  return line;
}

void FillTempos(int32_t from, int32_t thru, int32_t startTempo, int32_t endTempo) {
  const int64_t ticks = static_cast<int64_t>(thru) - from + 1;
  if (ticks < 1) return;
  const int32_t span = static_cast<uint16_t>(std::abs(endTempo - startTempo) + 1);
  int64_t count;
  double tickStep;
  if (ticks > span) {
    count = span;
    // With more ticks than tempos, each whole BPM gets one change: 100 to 120 over ticks 0..1920
    // gives 21 changes, 96 ticks apart. Equal tempos give a span of 1, where max keeps the divisor
    // above zero.
    tickStep = static_cast<double>(ticks - 1) / std::max(span - 1, 1);
  } else {
    count = ticks;
    tickStep = 1;
  }
  // With fewer ticks than tempos, each tick gets a change and BPM values are skipped: 100 to 120
  // over ticks 0..4 steps by 5.
  double tempoStep = ticks > 1 ? static_cast<double>(span - 1) / static_cast<double>(ticks - 1) : 0;
  if (tempoStep < 1) tempoStep = 1;
  if (endTempo < startTempo) tempoStep = -tempoStep;
  for (int64_t w = 0; w < count; ++w) {
    const int32_t tempo =
        ticks == 1 ? endTempo : static_cast<int16_t>(startTempo + std::nearbyint(static_cast<double>(w) * tempoStep));
    InsertTempo(from + static_cast<int32_t>(std::nearbyint(static_cast<double>(w) * tickStep)), false, tempo);
  }
}

int32_t TempoLineAtTick(int32_t tick) {
  int32_t i = 0;
  // Counts the changes after the first that start at or before the tick, so an empty map gives 0.
  for (TempoRec* r = TempoHead; r && r != TempoTail && r->next->Time <= tick; r = r->next) ++i;
  return i;
}

}  // namespace vx
