/*
 * Formats ticks as position texts, using the meter map for bars and the tempo and SMPTE
 * conversions for clock times. The string-returning forms call the ones that fill a caller's
 * string, and TickToClockText builds on MsWithinSecond for its last field.
 */
#include "settings/time_texts.h"

#include <cstdio>

#include "core/time_rounding.h"
#include "settings/main_options.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/smpte_time.h"
#include "song/tempo_map.h"

namespace vx {

namespace {

std::string Pad(int64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", digits, static_cast<long long>(v));
  return buf;
}

}  // namespace

// The meter comes from the map at the tick itself (a private chase), so the
// text agrees with the map whatever meter MeterVars holds for the engine.
void TicksToBarBeatTickText(int32_t tick, std::string& text) {
  ChaseMeterToTickPrivate(tick);
  const MeterVarsRec& mv = MeterHead ? PrivateMeterVars : *Song.MeterVars;
  const int64_t tpb = mv.TicksperBeat > 0 ? mv.TicksperBeat : 1;
  const int64_t barLen = (mv.Numerator > 0 ? mv.Numerator : 1) * tpb;
  const int64_t rel = static_cast<int64_t>(tick) - mv.MeterOffset;
  // Example with 120 ticks per beat, 4 beats, MeterOffset 0 and MeasureOffset 1: tick 700 gives
  // 700 / 480 + 1 = bar 2, 220 ticks into it, so beat 2 and rest 100.
  const int64_t bar = rel / barLen + mv.MeasureOffset;
  const int64_t inBar = rel - (bar - mv.MeasureOffset) * barLen;
  const int64_t beat = inBar / tpb + 1;
  const int64_t rest = inBar - (beat - 1) * tpb;
  const int64_t shown = bar + MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  text = std::to_string(shown) + ":" + Pad(beat, 2) + ":" + Pad(rest, Song.TempoVars->PPQ >= 1920 ? 4 : 3);
}

std::string TicksToBarBeatTickText(int32_t tick) {
  std::string s;
  TicksToBarBeatTickText(tick, s);
  return s;
}

void TicksToSmpteText(int32_t tick, std::string& text) {
  uint8_t h = 0, m = 0, s = 0, f = 0;
  TickToSMPTE(tick, h, m, s, f);
  text = Pad(h, 2) + ":" + Pad(m, 2) + ":" + Pad(s, 2) + ":" + Pad(f, 2) + " ";
}

std::string TicksToSmpteText(int32_t tick) {
  std::string s;
  TicksToSmpteText(tick, s);
  return s;
}

int64_t MsWithinSecond(int32_t tick, int32_t hours, int32_t minutes, int32_t seconds) {
  return static_cast<int64_t>(RoundHalfEven(MsAtTick(tick))) - static_cast<int64_t>(hours) * 3600000 - static_cast<int64_t>(minutes) * 60000 -
         static_cast<int64_t>(seconds) * 1000;
}

std::string TickToClockText(int32_t tick) {
  uint8_t h = 0, m = 0, s = 0, f = 0;
  TickToSMPTEExact(tick, h, m, s, f);
  int64_t ms = MsWithinSecond(tick, h, m, s);
  // Rounding to whole milliseconds can cross a second that the SMPTE fields have not reached:
  // 1999.6 ms rounds to 2000, less 1 s leaves 1000, and the clamp shows 999.
  if (ms < 0) ms = 0;
  if (ms > 999) ms = 999;
  return Pad(h, 2) + ":" + Pad(m, 2) + ":" + Pad(s, 2) + ":" + Pad(ms, 3);
}

std::string KeySignatureText(int32_t keySig) {
  static const char* const kSharps[] = {"C", "G", "D", "A", "E", "B", "F#", "C# "};
  static const char* const kFlats[] = {"", "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb"};
  if (keySig >= 0 && keySig <= 7) return kSharps[keySig];
  // Entry 0 is a filler so that the index equals the number of flats: -3 reads entry 3, Eb.
  if (keySig < 0 && keySig >= -7) return kFlats[-keySig];
  return "";
}

void IntToText(int32_t value, std::u16string& dest) {
  const std::string s = std::to_string(value);
  // Digits and the minus sign are ASCII, so widening char by char is enough.
  dest.assign(s.begin(), s.end());
}

int32_t PositionLimitTick(int32_t measure) { return MeasureToTick(measure); }

}  // namespace vx
