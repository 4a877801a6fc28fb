/*
 * Turns ticks into the shown measure or SMPTE texts and typed text back into a tick. Formatting
 * first chases the meter or tempo map to the tick, since the arithmetic depends on the values in
 * force there. BarNumberOffset is added when a measure is shown and subtracted when one is read.
 */
#include "song/marker_time_text.h"

#include <cstdio>
#include <cstdlib>

#include "core/dialog_globals.h"
#include "song/meter_map.h"
#include "song/smpte_time.h"
#include "song/tempo_map.h"

namespace vx {

namespace {

// The next field of text: up to the next ':' or '.', both removed. A field
// that is not a whole number reads as 0; an empty field ends the text.
bool NextField(std::string& text, int64_t& value) {
  value = 0;
  if (text.empty()) return false;
  const size_t sep = text.find_first_of(":.");
  const std::string field = text.substr(0, sep);
  // Text is used up field by field: "5:2:10" gives 5 and leaves "2:10".
  text = sep == std::string::npos ? std::string() : text.substr(sep + 1);
  if (field.empty()) {
    text.clear();
    return false;
  }
  char* end = nullptr;
  const long long v = std::strtoll(field.c_str(), &end, 10);
  // Anything left after the digits, as in "12a", makes the whole field 0.
  value = end && *end == '\0' ? v : 0;
  return true;
}

}  // namespace

// Measures are counted from the meter record in force. In 4/4 from measure 1 with 480 ticks a
// beat, tick 2500 is one bar of 1,920 plus 580, shown as measure 2, beat 2, tick 100 when the
// offset is 0.
std::string FormatMarkerTimeMBT(int32_t tick) {
  ChaseMeterToTickPrivate(tick < 0 ? 0 : tick);
  const MeterVarsRec& v = PrivateMeterVars;
  const int64_t tpb = v.TicksperBeat > 0 ? v.TicksperBeat : 1;
  const int64_t bar = tpb * (v.Numerator > 0 ? v.Numerator : 1);
  const int64_t d = static_cast<int64_t>(tick) - v.MeterOffset;
  const int64_t measure = d / bar + v.MeasureOffset;
  const int64_t r = d - (measure - v.MeasureOffset) * bar;
  const int64_t beat = r / tpb + 1;
  const int64_t ticks = r - (beat - 1) * tpb;
  char buf[48];
  std::snprintf(buf, sizeof buf, " %5lld:%02lld:%03lld", static_cast<long long>(measure + BarNumberOffset),
                static_cast<long long>(beat), static_cast<long long>(ticks));
  return std::string(buf).substr(0, 13);
}

std::string FormatMarkerTimeSMPTE(int32_t tick) {
  ChaseTempoToTick(tick);
  uint8_t h = 0, m = 0, s = 0, f = 0;
  TickToSMPTE(tick, h, m, s, f);
  char buf[32];
  std::snprintf(buf, sizeof buf, " %02u:%02u:%02u:%02u", h, m, s, f);
  return buf;
}

// Fields not typed take the start of their unit: "5" alone is beat 1, tick 0 of measure 5 when
// measures are read. With a BarNumberOffset of -1, a typed 1 means measure 2.
int32_t ParseTimeText(const std::string& typed) {
  std::string text = typed;
  int64_t f1 = 0, f2 = 0, f3 = 0, f4 = 0;
  const bool has1 = NextField(text, f1);
  const bool has2 = has1 && NextField(text, f2);
  const bool has3 = has2 && NextField(text, f3);
  if (ShowSMPTE) {
    if (has3) NextField(text, f4);
    auto byte = [](int64_t v) { return static_cast<uint8_t>(v & 0xFF); };
    const uint8_t hours = byte(f1);
    if (hours >= 24) return -1;
    return SMPTEToTick(hours, byte(f2), byte(f3), byte(f4));
  }
  // Outside 1..65,535 the measure names no time; it must not wrap to another bar.
  const int64_t measure = f1 - BarNumberOffset;
  if (!has1 || measure < 1 || measure > 65535) return -1;
  int64_t beat = has2 ? (f2 & 0xFF) : 1;
  if (beat < 1) beat = 1;
  // Held to the 32-bit range so that the cast below keeps the value.
  const int64_t ticks = has3 && f3 > 0 ? (f3 > INT32_MAX ? INT32_MAX : f3) : 0;
  int32_t tick = 0;
  MBTToTick(tick, static_cast<uint16_t>(measure), static_cast<uint8_t>(beat), static_cast<int32_t>(ticks));
  return tick;
}

}  // namespace vx
