/*
 * Formats event records as fixed-width list lines or single grid columns, takes a list line apart
 * again, and maintains the marker controller that may follow a note. Writing and reading share one
 * column layout, so a width changed on one side must change on the other. Both also depend on
 * ShowSMPTE, BarNumberOffset, the patch base and the catalogue names, so a line has to be read
 * under the settings it was written with. The marker routines edit a track's linked list in place
 * and keep its tail, cursor and counts in step.
 */
#include "song/event_text_lines.h"

#include <cstdio>
#include <cstring>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/smpte_time.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"

namespace vx {

int32_t (*GetPatchNumberBaseHook)(int track) = nullptr;
MeterRec* ListMeterCursor = nullptr;
MeterVarsRec ListMeterVars = {};

namespace {
int32_t PatchNumberBaseOf(int track) { return GetPatchNumberBaseHook ? GetPatchNumberBaseHook(track) : 1; }
}  // namespace

namespace {

enum class TKind { Note, KeyPressure, Controller, Program, ChannelPressure, PitchBend, Text, Audio, Sysex, Other };

// The three special types are compared whole, because masking would merge them: 125 and 126 both
// become 0x70. For the rest the low four bits are the channel and drop out, so 0x93 is a Note.
TKind KindOf(uint8_t type) {
  if (type == kTextEventType) return TKind::Text;
  if (type == kAudioEventType) return TKind::Audio;
  if (type == kSysexEventType) return TKind::Sysex;
  switch (type & 0xF0) {
    case 0x90: return TKind::Note;
    case 0xA0: return TKind::KeyPressure;
    case 0xB0: return TKind::Controller;
    case 0xC0: return TKind::Program;
    case 0xD0: return TKind::ChannelPressure;
    case 0xE0: return TKind::PitchBend;
    default: return TKind::Other;
  }
}

// ParseEventListLine accepts a controller line only if this function gives the same name for its
// number, so a name changed here changes which lines read back.
std::string ControllerName(uint8_t number) {
  switch (number) {
    case 7: return "VolCtrl";
    case 10: return "PanCtrl";
    case 64: return "PedalCtrl";
    case 84: return "GuitCtrl";
    case 85:
    case 86:
    case 88: return "StaffCtrl";
    case 87: return "VolNodeCtrl";
    case 91: return "ReverbCtrl";
    case 93: return "ChorusCtrl";
    default: return PS(710);
  }
}

std::string KindName(const EvRec* e) {
  switch (KindOf(e->EventType)) {
    case TKind::Note: return PS(708);
    case TKind::KeyPressure: return PS(709);
    case TKind::Controller: return ControllerName(e->ByteB);
    case TKind::Program: return PS(711);
    case TKind::ChannelPressure: return PS(712);
    case TKind::PitchBend: return PS(713);
    case TKind::Text: return PS(1077);
    case TKind::Audio: return PS(1524);
    case TKind::Sysex: return PS(59);
    case TKind::Other: return "";
  }
  return "";
}

std::string Pad(int64_t v, int width, char fill = ' ') { return IntToStrPadded(v, width, fill); }

// Fills the name up to the 11 characters that ParseEventListLine cuts out again; the value columns
// start right behind them.
std::string NamePadded(const std::string& name) {
  return name.size() >= 11 ? name : name + std::string(11 - name.size(), ' ');
}

// ByteC holds the high seven bits and ByteB the low seven, centred on 8192: ByteC 64 with ByteB 0
// gives 0, and 7-bit data spans -8192 to 8191.
int32_t PitchBendValue(const EvRec* e) { return e->ByteC * 128 + e->ByteB - 8192; }

// Two upper-case digits per byte, the form HexToBytes reads. No block, or a count of zero or less,
// gives an empty string.
std::string SysexHex(const EvRec* e) {
  const auto* block = static_cast<const uint8_t*>(GetEventPayloadBlock(e));
  if (!block) return "";
  int32_t n;
  // Copied bytewise so that the block needs no particular alignment; the data bytes start at
  // offset 4.
  std::memcpy(&n, block, 4);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (int32_t i = 0; i < n; ++i) {
    s += kDigits[block[4 + i] >> 4];
    s += kDigits[block[4 + i] & 15];
  }
  return s;
}

// Text events use Dur as their key into the text pool.
std::string PoolTextOf(const EvRec* e) {
  const char* t = GetPoolText(e->Dur);
  return t ? t : "";
}

bool Marked(const EvRec* e, int slot) {
  return IsTrackSelected(slot) && FromValue <= e->TimeStamp && e->TimeStamp <= ThruValue;
}

struct TMBT {
  int64_t Measure, Beat, Tick;
};

// Beats count from 1 and ticks from 0. With 4 beats of 480 ticks, a tick 2500 past the meter
// change is one measure on, beat 2, tick 100. A zero numerator counts as 4 and a beat length below
// 1 as 1, which keeps the divisions valid.
TMBT ListMBT(int32_t t) {
  ChaseListMeter(t);
  const MeterVarsRec& m = ListMeterVars;
  const int64_t n = m.Numerator ? m.Numerator : 4;
  const int64_t b = m.TicksperBeat > 0 ? m.TicksperBeat : 1;
  const int64_t rel = static_cast<int64_t>(t) - m.MeterOffset;
  // Rounds down, not towards zero, so a tick ahead of the meter's offset still lands inside a bar:
  // -1 with 4 beats of 480 gives the measure before, beat 4, tick 479.
  auto floorDiv = [](int64_t a, int64_t d) { return a >= 0 ? a / d : -((-a + d - 1) / d); };
  const int64_t measure = m.MeasureOffset + floorDiv(rel, n * b);
  const int64_t inBar = rel - (measure - m.MeasureOffset) * n * b;
  const int64_t beat = floorDiv(inBar, b) + 1;
  return {measure, beat, inBar - (beat - 1) * b};
}

// From 1920 ticks per quarter on, the tick within a quarter can reach 1919 and needs a fourth
// digit.
int TickDigits() { return Song.TempoVars->PPQ >= 1920 ? 4 : 3; }

std::string SMPTEText(int32_t t) {
  uint8_t h, m, s, f;
  TickToSMPTE(t, h, m, s, f);
  return Pad(h, 2, '0') + ":" + Pad(m, 2, '0') + ":" + Pad(s, 2, '0') + ":" + Pad(f, 2, '0');
}

// The SMPTE form ends in two blanks and the measure form in one; ParseEventListLine skips exactly
// that many to find the channel field.
std::string ListTime(int32_t t) {
  if (ShowSMPTE) return " " + SMPTEText(t) + "  ";
  const TMBT v = ListMBT(t);
  return " " + Pad(v.Measure + BarNumberOffset, 5) + ":" + Pad(v.Beat, 2, '0') + ":" + Pad(v.Tick, TickDigits(), '0') +
         " ";
}

std::string ColumnTime(int32_t t) {
  if (ShowSMPTE) return SMPTEText(t);
  const TMBT v = ListMBT(t);
  return std::to_string(v.Measure + BarNumberOffset) + ":" + Pad(v.Beat, 2, '0') + ":" + Pad(v.Tick, TickDigits(), '0');
}

// Milliseconds of a tick through the tempo map, unrounded, without moving
// the tempo cursor or TempoVars (the engine may be reading them).
double TickMs(int32_t tick) {
  TTempoChaseHint hint;
  const TempoRec* r = TempoHead ? FindTempoAtTick(tick, hint) : nullptr;
  if (!r) return 0;
  // Ticks per second: tempo 120 at 480 PPQ gives 960, so a tick 480 past the tempo record lies 500
  // ms after the record's Ms.
  const long double tps = static_cast<long double>(r->Tempo) / 60.0L * Song.TempoVars->PPQ;
  // A tempo that gives no positive rate cannot be divided by, so the record's own time stands for
  // every tick after it.
  if (!(tps > 0)) return r->Ms;
  return static_cast<double>((static_cast<long double>(tick) - r->Time) * (1000.0L / tps) + r->Ms);
}

std::string MsText(double ms) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", ms);
  return buf;
}

}  // namespace

// Starts at the head on each call, so ticks may come in any order. It settles on the last meter
// record at or before the tick, or on the head when the tick precedes them all. An empty list
// leaves ListMeterVars as it was.
void ChaseListMeter(int32_t tick) {
  ListMeterCursor = MeterHead;
  MeterRec* found = MeterHead;
  while (ListMeterCursor && ListMeterCursor != MeterTail && ListMeterCursor->next &&
         ListMeterCursor->next->Time <= tick) {
    ListMeterCursor = ListMeterCursor->next;
    found = ListMeterCursor;
  }
  if (!found) return;
  ListMeterVars.Numerator = found->Numerator;
  ListMeterVars.Denominator = found->Denominator;
  ListMeterVars.MeasureOffset = found->Measure;
  ListMeterVars.MeterOffset = found->Time;
  ListMeterVars.TicksperBeat = MeterTicksPerBeat(*found);
  // A nil cursor means that the tail's meter applies and no later change follows.
  if (found == MeterTail) ListMeterCursor = nullptr;
}

// Mark in column 0, slot in 1 and 2, time from 4, three channel characters, a blank, the
// 11-character name, then the values. Events of kind Other get no name, so their numbers follow
// the channel field directly.
void EventToListLine(const EvRec* e, int slot, std::string& line) {
  line.clear();
  line += Marked(e, slot) ? kSelectionMark : ' ';
  line += Pad(slot, 2) + " ";
  line += ListTime(e->TimeStamp);
  // Text events show no channel; three blanks keep the later columns in place.
  if (e->EventType == kTextEventType)
    line += "   ";
  else
    line += Pad((e->EventType & 15) + 1, 2) + " ";
  const TKind kind = KindOf(e->EventType);
  if (kind != TKind::Other) line += " " + NamePadded(KindName(e));
  switch (kind) {
    case TKind::Note:
      // Within the values, ParseEventListLine looks for the note name at 2 to 5, ByteC at 7 to 9
      // and Dur at 10 to 15.
      line += "  " + NoteNameWithOctave(e->ByteB) + " " + Pad(e->ByteC, 3) + Pad(e->Dur, 6);
      break;
    case TKind::KeyPressure:
      line += "  " + NoteNameWithOctave(e->ByteB) + " " + Pad(e->ByteC, 3);
      break;
    case TKind::Controller:
      line += Pad(e->ByteB, 5) + "  " + Pad(e->ByteC, 3);
      break;
    case TKind::Program:
      line += Pad(e->ByteB + PatchNumberBaseOf(slot), 5);
      break;
    case TKind::ChannelPressure:
      line += Pad(e->ByteB, 5);
      break;
    case TKind::PitchBend:
      line += Pad(PitchBendValue(e), 5);
      break;
    case TKind::Text:
      line += PoolTextOf(e);
      break;
    case TKind::Audio:
      break;
    case TKind::Sysex:
      line += SysexHex(e);
      break;
    case TKind::Other:
      line += Pad(e->EventType, 7) + " " + Pad(e->ByteB, 5) + "  " + Pad(e->ByteC, 3);
      break;
  }
  // Long texts and sysex dumps lose their end here; the other kinds are short numeric fields.
  if (line.size() > kMaxListLineLength) line.resize(kMaxListLineLength);
}

// Gives one grid column, mostly without padding. A column that does not apply to the event, or an
// unknown kind, leaves the text empty.
void EventToTextLine(const EvRec* e, int slot, int kind, std::string& text) {
  text.clear();
  const TKind k = KindOf(e->EventType);
  switch (kind) {
    case 0:
      if (Marked(e, slot)) text = std::string(1, kSelectionMark);
      break;
    case 1:
      text = std::to_string(slot);
      break;
    case 2:
      text = ColumnTime(e->TimeStamp);
      break;
    case 3:
      // Only types from 0x80 up carry a channel in their low bits; the column stays blank for the
      // others.
      if (e->EventType >= 0x80) text = std::to_string((e->EventType & 15) + 1);
      break;
    case 4:
      if (k == TKind::Text || k == TKind::Sysex || k == TKind::Audio)
        text = " " + NamePadded(KindName(e));
      else
        text = KindName(e);
      break;
    case 5:
      switch (k) {
        case TKind::ChannelPressure: text = std::to_string(e->ByteB); break;
        case TKind::PitchBend: text = std::to_string(PitchBendValue(e)); break;
        case TKind::Program: text = std::to_string(e->ByteB + PatchNumberBaseOf(slot)); break;
        case TKind::Note:
        case TKind::KeyPressure: text = NoteNameWithOctave(e->ByteB); break;
        case TKind::Controller: text = std::to_string(e->ByteB); break;
        case TKind::Text: text = PoolTextOf(e); break;
        case TKind::Sysex: text = SysexHex(e); break;
        // For unnamed types, columns 5, 6 and 7 joined together give the same fixed-width fields
        // as the list line.
        case TKind::Other: text = Pad(e->EventType, 7) + " "; break;
        case TKind::Audio: break;
      }
      break;
    case 6:
      if (k == TKind::Note || k == TKind::KeyPressure || k == TKind::Controller)
        text = std::to_string(e->ByteC);
      else if (k == TKind::Other)
        text = Pad(e->ByteB, 5) + "  ";
      break;
    case 7:
      if (k == TKind::Note)
        text = std::to_string(e->Dur);
      else if (k == TKind::Other)
        text = Pad(e->ByteC, 3);
      break;
    case 8:
      text = MsText(TickMs(e->TimeStamp));
      break;
    case 9:
      if (k == TKind::Note) {
        const int64_t end = static_cast<int64_t>(e->TimeStamp) + e->Dur;
        // Both ends go through the tempo map, so a tempo change under the note counts towards its
        // length. At tempo 120 and 480 PPQ, 480 ticks give 500.0.
        text = MsText(TickMs(static_cast<int32_t>(end)) - TickMs(e->TimeStamp)) + " ";
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Reading a line back

namespace {

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Accepts surrounding blanks and a minus sign, but no plus and no inner blank. On failure v keeps
// its value.
bool ToInt(const std::string& s, int64_t& v) {
  const std::string t = Trim(s);
  if (t.empty()) return false;
  size_t i = t[0] == '-' ? 1 : 0;
  if (i == t.size()) return false;
  int64_t r = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    r = r * 10 + (t[i] - '0');
    // Tested after every digit, so even a very long digit string cannot overflow r.
    if (r > 100000000) return false;
  }
  v = t[0] == '-' ? -r : r;
  return true;
}

// The range is checked before narrowing, so 256 is refused instead of becoming 0. On failure b is
// untouched.
bool ToByte(const std::string& s, uint8_t& b, int64_t lo = 0, int64_t hi = 255) {
  int64_t v;
  if (!ToInt(s, v) || v < lo || v > hi) return false;
  b = static_cast<uint8_t>(v);
  return true;
}

// Splits "a:b:c(:d)" into numbers.
bool SplitTime(const std::string& s, std::vector<int64_t>& parts) {
  parts.clear();
  size_t start = 0;
  for (;;) {
    const size_t colon = s.find(':', start);
    int64_t v;
    // An empty part, as in "1::2", makes the whole time invalid; parts may then already hold the
    // earlier numbers.
    if (!ToInt(s.substr(start, colon == std::string::npos ? std::string::npos : colon - start), v)) return false;
    parts.push_back(v);
    if (colon == std::string::npos) return true;
    start = colon + 1;
  }
}

// The inverse of ListMBT: with a meter record at tick 0, measure 1, and 4 beats of 480, 2:3:10
// becomes 1920 + 960 + 10 = 2890. Beat and tick have no upper limit, so beat 5 of a four-beat bar
// is the first beat of the next one.
bool TimeOfMBT(int64_t measure, int64_t beat, int64_t tick, int32_t& out) {
  MeterRec* found = MeterHead;
  for (MeterRec* r = MeterHead; r; r = r->next) {
    if (r->Measure <= measure) found = r;
    if (r == MeterTail) break;
  }
  // The search begins with the head as its answer, so a measure before the first meter record has
  // to be refused here.
  if (!found || measure < found->Measure || beat < 1 || tick < 0) return false;
  const int64_t b = MeterTicksPerBeat(*found);
  const int64_t t = found->Time + (measure - found->Measure) * found->Numerator * b + (beat - 1) * b + tick;
  if (t < 0 || t > 16777215) return false;
  out = static_cast<int32_t>(t);
  return true;
}

// Takes upper-case digits in pairs only. An empty string succeeds with no bytes; after a failure
// out may hold the bytes decoded so far.
bool HexToBytes(const std::string& s, std::vector<uint8_t>& out) {
  out.clear();
  if (s.size() % 2) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); i += 2) {
    const int hi = digit(s[i]), lo = digit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

}  // namespace

// Works from left to right over the columns EventToListLine writes and ignores the selection mark.
// When it returns false, out may be partly filled and should not be used.
bool ParseEventListLine(const std::string& line, TEventLine& out) {
  out = TEventLine{};
  if (line.size() < 4) return false;
  int64_t v;
  if (!ToInt(line.substr(1, 2), v) || v < 1 || v > kTrackSlotCount) return false;
  out.Slot = static_cast<int>(v);
  size_t pos = 4;
  // The time field: " hh:mm:ss:ff  " or " mmmmm:bb:ttt(t) ".
  const size_t timeEnd = line.find(' ', line.find_first_not_of(' ', pos));
  if (timeEnd == std::string::npos) return false;
  std::vector<int64_t> parts;
  if (!SplitTime(line.substr(pos, timeEnd - pos), parts)) return false;
  if (ShowSMPTE) {
    if (parts.size() != 4) return false;
    // Checked before the narrowing casts below, which would otherwise wrap a number such as 256 to
    // 0.
    for (int64_t p : parts)
      if (p < 0 || p > 255) return false;
    out.TimeStamp = SMPTEToTick(static_cast<uint8_t>(parts[0]), static_cast<uint8_t>(parts[1]),
                                static_cast<uint8_t>(parts[2]), static_cast<uint8_t>(parts[3]));
    pos = timeEnd + 2;
  } else {
    // The displayed bar includes BarNumberOffset, so it is taken off before the meter lookup.
    if (parts.size() != 3 || !TimeOfMBT(parts[0] - BarNumberOffset, parts[1], parts[2], out.TimeStamp)) return false;
    pos = timeEnd + 1;
  }
  if (line.size() < pos + 3) return false;
  const std::string channelField = line.substr(pos, 3);
  pos += 3;
  const std::string rest = line.substr(pos);
  int64_t channel = 0;
  // Channels are shown as 1 to 16 and stored as 0 to 15. A missing one is not yet an error,
  // because text lines leave the field blank.
  const bool hasChannel = ToInt(channelField, channel) && channel >= 1 && channel <= 16;
  const uint8_t ch = hasChannel ? static_cast<uint8_t>(channel - 1) : 0;

  const std::string name = rest.size() > 1 ? Trim(rest.substr(1, 11)) : "";
  const std::string values = rest.size() > 12 ? rest.substr(12) : "";
  // Gives an empty string past the end of a short line, where substr would throw; the number
  // conversions then reject it.
  auto field = [&](size_t at, size_t len) { return at < values.size() ? values.substr(at, len) : std::string(); };

  if (!name.empty() && name == PS(1077)) {
    out.EventType = kTextEventType;
    out.Text = values;
    return true;
  }
  if (!name.empty() && name == PS(1524)) {
    out.EventType = static_cast<uint8_t>(kAudioEventType);
    return true;
  }
  if (!name.empty() && name == PS(59)) {
    out.EventType = kSysexEventType;
    return HexToBytes(values, out.Data);
  }
  // Text, audio and sysex have returned by now; everything below needs a channel.
  if (!hasChannel) return false;
  if (!name.empty() && name == PS(708)) {
    const int32_t note = NoteNameToNumber(field(2, 4));
    int64_t dur;
    if (note < 0 || !ToByte(field(7, 3), out.ByteC, 0, 127) || !ToInt(field(10, 6), dur) || dur < 0 || dur > 65535)
      return false;
    out.EventType = 0x90 | ch;
    out.ByteB = static_cast<uint8_t>(note);
    out.Dur = static_cast<uint16_t>(dur);
    return true;
  }
  if (!name.empty() && name == PS(709)) {
    const int32_t note = NoteNameToNumber(field(2, 4));
    if (note < 0 || !ToByte(field(7, 3), out.ByteC, 0, 127)) return false;
    out.EventType = 0xA0 | ch;
    out.ByteB = static_cast<uint8_t>(note);
    return true;
  }
  if (!name.empty() && name == PS(711)) {
    if (!ToInt(values, v)) return false;
    // Undoes the shift made for display: with base 1, a shown 1 is stored as 0.
    v -= PatchNumberBaseOf(out.Slot);
    if (v < 0 || v > 127) return false;
    out.EventType = 0xC0 | ch;
    out.ByteB = static_cast<uint8_t>(v);
    return true;
  }
  if (!name.empty() && name == PS(712)) {
    if (!ToByte(values, out.ByteB, 0, 127)) return false;
    out.EventType = 0xD0 | ch;
    return true;
  }
  if (!name.empty() && name == PS(713)) {
    if (!ToInt(values, v) || v < -8192 || v > 8191) return false;
    // Back to the unsigned 14-bit form, split into seven-bit halves: 0 becomes 8192, giving ByteB
    // 0 and ByteC 64.
    v += 8192;
    out.EventType = 0xE0 | ch;
    out.ByteB = static_cast<uint8_t>(v & 127);
    out.ByteC = static_cast<uint8_t>(v >> 7);
    return true;
  }
  // A controller, whatever name its number shows.
  if (!name.empty() && ToByte(field(0, 5), out.ByteB, 0, 127) && ToByte(field(7, 3), out.ByteC, 0, 127) &&
      ControllerName(out.ByteB) == name) {
    out.EventType = 0xB0 | ch;
    return true;
  }
  // No name: type, first and second data byte.
  out.ByteB = out.ByteC = 0;
  // The unnamed layout takes 7 + 1 + 5 + 2 + 3 = 18 characters. The type is read whole, with its
  // channel bits, so the channel field is not merged in.
  if (rest.size() < 18) return false;
  return ToByte(rest.substr(0, 7), out.EventType) && ToByte(rest.substr(8, 5), out.ByteB) &&
         ToByte(rest.substr(15, 3), out.ByteC);
}

// ---------------------------------------------------------------------------
// The notation marker after a note

namespace {

bool IsMarker(const EvRec* m) {
  return (m->EventType & 0xF0) == 0xB0 && m->ByteB == 85 && m->ByteC >= 33 && m->ByteC <= 35;
}

}  // namespace

// The tail is passed in so that the search stops at the track's end, whatever the tail's next
// holds.
bool IsFollowedByPseudoController(const EvRec* e, const EvRec* last) {
  if (!e || e == last || !e->next) return false;
  return IsMarker(e->next);
}

// True only when a new record was linked in; false also covers an existing marker rewritten in
// place. The stored value is kind + 31, so IsMarker recognises just kinds 2 to 4 (33 to 35).
bool SetPseudoControllerAfter(EvPntr e, int slot, uint8_t kind, bool forceNew) {
  if (!e || slot < 1 || slot > kTrackSlotCount) return false;
  const uint8_t status = 0xB0 | (e->EventType & 15);
  if (!forceNew && IsFollowedByPseudoController(e, Song.TrackEventTails[slot])) {
    EvPntr m = e->next;
    m->TimeStamp = e->TimeStamp;
    m->EventType = status;
    m->ByteB = 85;
    m->ByteC = static_cast<uint8_t>(kind + 31);
    return false;
  }
  EvPntr m = nullptr;
  AllocEvRec(m, kEvRecSize);
  // Returns before the list or any count has been touched.
  if (!m) return false;
  // The marker takes the note's own time, so inserting it right behind the note keeps the list in
  // time order.
  m->TimeStamp = e->TimeStamp;
  m->EventType = status;
  m->ByteB = 85;
  m->ByteC = static_cast<uint8_t>(kind + 31);
  const bool wasLast = e == Song.TrackEventTails[slot];
  m->next = wasLast ? nullptr : e->next;
  e->next = m;
  if (wasLast) Song.TrackEventTails[slot] = m;
  // Has to come before the count is raised, since it acts only while the slot's count is still 0.
  CountNewMidiTrack(slot);
  ++Song.TrackVars->EventCount[slot];
  ++TotalEventCount;
  return true;
}

bool DeletePseudoControllerAfter(EvPntr e, int slot) {
  if (!e || slot < 1 || slot > kTrackSlotCount || !IsFollowedByPseudoController(e, Song.TrackEventTails[slot]))
    return false;
  EvPntr m = e->next;
  e->next = m->next;
  // Cursor, tail and the cached event may all point at the marker; each is moved or cleared before
  // the record is freed.
  if (Song.TrackEventCursors[slot] == m) Song.TrackEventCursors[slot] = e;
  if (Song.TrackEventTails[slot] == m) {
    Song.TrackEventTails[slot] = e;
    e->next = nullptr;
  }
  if (NthEventCacheEvent == m) NthEventCacheEvent = nullptr;
  FreeEvRec(m);
  --Song.TrackVars->EventCount[slot];
  --TotalEventCount;
  // Runs after the slot's count has been lowered, so it sees the new value.
  RecountMidiTracks();
  return true;
}

// Does nothing unless the slot is still empty, so call it before adding to EventCount. Slots above
// kSongTrackCount count as used but do not raise LastUsedTrack.
void CountNewMidiTrack(int slot) {
  if (slot < 1 || slot > kTrackSlotCount || Song.TrackVars->EventCount[slot] != 0) return;
  ++Song.TrackVars->UsedTrackCount;
  if (slot <= kSongTrackCount && slot > Song.TrackVars->LastUsedTrack) Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(slot);
}

}  // namespace vx
