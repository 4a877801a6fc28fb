/*
 * Writes the selected tracks as a MusicXML score, built from what the notation drawing captures
 * instead of from raw events. ExportMusicXML clears the capture, has a hook render one track into
 * it, and lets TPartWriter turn the captured notes, rests and marks, plus the song's chords, into
 * one or two parts. TPartWriter merges these time-ordered streams bar by bar and keeps a cursor,
 * Position, against which backups and offsets are computed. The list of parts and their bodies
 * grow in separate strings, since the format wants the whole list first. The helpers for spelling,
 * meter, key, escaping and lyrics sit outside the class, where the melody score can use them as
 * well.
 */
#include "notation/musicxml/musicxml_export.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "core/tension_map.h"
#include "notation/engine/musicxml_capture.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/staff_object.h"
#include "notation/musicxml/musicxml_import.h"
#include "settings/main_options.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "songfiles/safe_file_write.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TMusicxmlExportVars MusicxmlExportVars;
TMusicXmlExportHooks MusicXmlExportHooks;

// Tracks count from 1 and the first switch belongs to track 1, hence t - 1. A track out of range
// reads as not included.
bool TrackTrebleClefIncluded(int t) {
  return t >= 1 && t <= kSongTrackCount && MainOptions.GetBool(MainOpt::TrackSwitches1 + t - 1);
}
bool TrackBassClefIncluded(int t) {
  return t >= 1 && t <= kSongTrackCount && MainOptions.GetBool(MainOpt::TrackSwitches2 + t - 1);
}
uint8_t TrackTabTypeSetting(int t) { return TrackTablatureType(t); }
// A track number out of range is ignored, so no neighbouring option can be overwritten.
void SetTrackClefs(int t, bool treble, bool bass) {
  if (t < 1 || t > kSongTrackCount) return;
  MainOptions.SetBool(MainOpt::TrackSwitches1 + t - 1, treble);
  MainOptions.SetBool(MainOpt::TrackSwitches2 + t - 1, bass);
}
void SetTrackTabType(int t, uint8_t type) {
  if (t >= 1 && t <= kSongTrackCount) MainOptions.SetByte(MainOpt::TrackTabType + t, type);
}

// Bytes are compared as unsigned values, so the bytes of multi-byte UTF-8 characters pass through
// untouched. Control characters other than the tab are dropped.
std::string XmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

// Reduces a lyric to the bare syllable; the order of the steps matters. " -hel-lo, " loses its
// leading space and hyphen, then the trailing space, and only then can the comma be seen at the
// end, which leaves "hel-lo". A text of nothing but hyphens becomes empty, and callers have to
// expect that.
std::string CleanXmlLyric(const std::string& text) {
  std::string s = text;
  size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '-')) ++a;
  s.erase(0, a);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && std::string(",-./:=\\_").find(s.back()) != std::string::npos) s.pop_back();
  // Spaces inside the text go as well, so "a b" becomes "ab".
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!s.empty() && blank(s.front())) s.erase(s.begin());
  while (!s.empty() && blank(s.back())) s.pop_back();
  return s;
}

// A hyphen at the end means that the word goes on. "hel-" after an empty text is "begin", and "lo"
// after "hel-" is "end". Both arguments must be raw texts, because CleanXmlLyric removes that
// hyphen.
std::string XmlSyllabic(const std::string& last, const std::string& text) {
  const bool thisDash = !text.empty() && text.back() == '-';
  if (!last.empty() && last.back() == '-') return thisDash ? "middle" : "end";
  return thisDash ? "begin" : "single";
}

namespace {

// Stands as the time of a stream with no items left, so that it loses every comparison with a real
// item.
constexpr int32_t kExhausted = 16777215;

int32_t PPQ() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120; }

}  // namespace

// The key goes before the time signature because MusicXML fixes the order inside the attributes
// element; the caller writes the divisions before and the staves and clefs after.
void AppendXmlKeyAndTime(std::string& out, bool key, int32_t fifths, bool time, int32_t numerator,
                         int32_t denominator) {
  const auto line = [&out](int indent, const std::string& text) {
    out.append(static_cast<size_t>(indent), ' ');
    out += text;
    out += "\r\n";
  };
  if (key) {
    line(8, "<key>");
    line(11, "<fifths>" + std::to_string(fifths) + "</fifths>");
    line(8, "</key>");
  }
  if (time) {
    line(8, "<time>");
    line(11, "<beats>" + std::to_string(numerator) + "</beats>");
    line(11, "<beat-type>" + std::to_string(denominator) + "</beat-type>");
    line(12, "</time>");
  }
}

// Takes the last meter record at or before bar m, which relies on the list being in bar order.
// Without such a record the answer is 4/4. Values below 1 are raised to 1, so the results can
// serve as a divisor.
void MeterAtMeasure(int32_t m, int32_t& num, int32_t& den) {
  num = 4, den = 4;
  for (const MeterRec* r = MeterHead; r; r = r == MeterTail ? nullptr : r->next) {
    if (r->Measure > m) break;
    num = std::max<int>(1, r->Numerator);
    den = std::max<int>(1, r->Denominator);
  }
}

// Starts from the song's key and lets the changes up to this bar replace it in turn. A negative
// last change bar means that there are none.
int32_t KeyAtBar(int32_t bar) {
  int32_t key = SongKeySig;
  if (LastKeySigChangeBar < 0) return key;
  // Bars after the last change cannot alter the key, so the loop is cut off there.
  const int32_t upTo = std::min(bar, LastKeySigChangeBar + 1);
  for (int32_t b = 1; b <= upTo; ++b) {
    const int8_t k = GetBarChange(b).KeySigChange;
    if (k != kNoKeySigChange) key = k;
  }
  return key;
}


// Letter and alteration of a note spelled in a key (the key's side for black keys).
void SpellXmlNote(int32_t note, int32_t key, char& letter, int32_t& alter) {
  // For a black key this table holds the letter below it, which is right for a sharp.
  static const char kLetters[12] = {'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B'};
  static const bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
  const int pc = ((note % 12) + 12) % 12;
  alter = kBlack[pc] ? DefaultAccidentalOfNote(note, key) : 0;
  // A black key has to be a sharp or a flat; when the spelling gives neither, the sign of the key
  // decides, with sharps for a key of 0.
  if (kBlack[pc] && alter == 0) alter = key < 0 ? -1 : 1;
  // A flat takes the letter of the next pitch class: 10 with -1 reads entry 11 and gives B flat,
  // while 10 with 1 gives A sharp.
  letter = alter < 0 ? kLetters[(pc + 1) % 12] : kLetters[pc];
}

namespace {

// Here 65 is the code for a 128th. An unknown value gives an empty string, and the caller then
// leaves the type element out.
std::string TypeName(int32_t v) {
  switch (v) {
    case 1: return "whole";
    case 2: return "half";
    case 4: return "quarter";
    case 8: return "eighth";
    case 16: return "16th";
    case 32: return "32nd";
    case 64: return "64th";
    case 65: return "128th";
    default: return "";
  }
}

// wholeQuarters: quarters of a whole value (4 for a note, the bar's length for
// a whole rest, which fills its bar in every meter).
int32_t ValueTicks(int32_t value, double wholeQuarters, int32_t tuplet, int32_t dots) {
  // Works out the plain value first, then the tuplet, then the dots, rounding after each step. At
  // 120 ticks per quarter an eighth is 60 and 40 as a triplet, and a dotted quarter is 180. The
  // divisions of the short values are whole-number ones, so a 128th is 120 / 32 = 3.
  const int32_t p = PPQ();
  double t;
  switch (value) {
    case 1: t = double(p) * wholeQuarters; break;
    case 2: t = 2.0 * p; break;
    case 4: t = p; break;
    case 8: t = p / 2; break;
    case 16: t = p / 4; break;
    case 32: t = p / 8; break;
    case 64: t = p / 16; break;
    case 65: t = p / 32; break;
    default: t = p; break;
  }
  // A triplet takes two thirds of the value and other tuplets four parts of their number: a 16th
  // of 30 ticks in a group of five lasts 30 * 4 / 5 = 24. Both 0 and 4 mean no tuplet.
  if (tuplet == 3) t = std::round(t * 2 / 3);
  else if (tuplet != 0 && tuplet != 4) t = std::round(t * 4 / tuplet);
  if (dots == 1) t = std::round(t * 1.5);
  else if (dots == 2) t = std::round(t * 1.75);
  else if (dots >= 3) t = std::round(t * 1.875);
  return static_cast<int32_t>(t);
}

// The tension map's tones as alterations: -9 absent.
constexpr int kAbsent = -9;
// Third, fifth, seventh, ninth, eleventh and thirteenth of a chord, in that order, each as
// semitones away from its plain form or kAbsent.
struct TDegrees {
  int T, F, S, N, E, H;
};
TDegrees DegreesOfType(uint8_t type) {
  // A third altered by 1 is a suspended fourth, and the rules for chord kinds below treat it that
  // way.
  auto third = [](uint8_t v) { return v == 0 ? kAbsent : v == 1 ? 0 : v == 2 ? -1 : 1; };
  auto fifth = [](uint8_t v) { return v == 0 ? kAbsent : v == 2 ? -1 : v == 3 ? 1 : 0; };
  // The seventh is the one tone that can reach -2; the rules below read that as a diminished
  // seventh or a sixth.
  auto seventh = [](uint8_t v) { return v == 0 ? kAbsent : v == 1 ? 0 : v == 2 ? -1 : -2; };
  auto ninth = [](uint8_t v) { return v == 0 ? kAbsent : v == 1 ? 0 : v == 2 ? -1 : 1; };
  auto eleventh = [](uint8_t v) { return v == 0 ? kAbsent : v == 3 ? 1 : 0; };
  auto thirteenth = [](uint8_t v) { return v == 0 ? kAbsent : v == 2 ? -1 : 0; };
  return {third(TensionOf(type, tcThird)),       fifth(TensionOf(type, tcFifth)),
          seventh(TensionOf(type, tcSeventh)),   ninth(TensionOf(type, tcNinth)),
          eleventh(TensionOf(type, tcEleventh)), thirteenth(TensionOf(type, tcThirteenth))};
}

// One degree element: the scale step, its alteration, and whether it is added, altered or
// subtracted.
struct TDegreeOut {
  int Value, Alter;
  const char* Type;
};

// The kind of a chord type and the degrees it adds; false when no rule matches.
bool ChordKindOf(uint8_t type, std::string& kind, std::vector<TDegreeOut>& degrees, bool& writeBass) {
  // The rules are tried from the top and the first that fits wins, so their order is part of the
  // result. The output arguments are reset first. writeBass turns false only in the natural-ninth
  // rule.
  const TDegrees d = DegreesOfType(type);
  const auto altered = [](int v) { return v != kAbsent && v != 0; };
  const auto absent = [](int v) { return v == kAbsent; };
  std::string name = ChordTypeNames[type];
  if (name.size() > 10) name.resize(10);
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  writeBass = true;
  kind.clear();
  degrees.clear();
  // For kinds that include a third, a suspended fourth is expressed by taking out the third and
  // adding a fourth.
  const auto susFour = [&] {
    if (d.T == 1) degrees.push_back({3, 0, "subtract"}), degrees.push_back({4, 0, "add"});
  };
  // Chords without a natural thirteenth. A seventh that matches none of the kinds below leaves the
  // name empty and falls through to the later rules.
  if (d.H != 0) {
    if (d.E == 0 && d.T == -1 && d.S == -1 && d.N == 1) {
      kind = "minor-11th";
      return true;
    }
    // Natural ninths. A name containing MAJ7 and the name 2 are kept out and handled by the rules
    // further down.
    if (d.N == 0 && upper.find("MAJ7") == std::string::npos && upper != "2") {
      kind = d.T == -1 ? "minor-ninth" : d.S == -1 ? "dominant-ninth" : "major-ninth";
      if (absent(d.T)) degrees.push_back({3, d.F == kAbsent ? 0 : d.F, "subtract"});
      susFour();
      if (altered(d.F)) degrees.push_back({5, d.F, "alter"});
      if (altered(d.E)) degrees.push_back({11, d.E, "add"});
      if (altered(d.H)) degrees.push_back({13, d.H, "add"});
      writeBass = false;
      return true;
    }
    if (!absent(d.S)) {
      if (d.T == 0 && d.S == 0) kind = "major-seventh";
      else if (d.S == -2 && d.T == -1 && d.F == -1) kind = "diminished-seventh";
      else if (d.T == -1 && d.F == 0 && d.S == 0 && absent(d.N) && absent(d.E) && absent(d.H)) kind = "major-minor";
      else if (d.S == -1 && (d.T == 0 || d.T == 1))
        kind = d.T == 0 && d.F == 1 && absent(d.N) && absent(d.E) && absent(d.H) ? "augmented-seventh" : "dominant";
      else if (d.S == -1 && d.T == -1 && d.F == 0) kind = "minor-seventh";
      else if (d.S == -1 && d.T == -1 && d.F == -1) kind = "half-diminished";
      if (!kind.empty()) {
        if ((kind == "dominant" || kind == "major-seventh") && altered(d.F)) degrees.push_back({5, d.F, "alter"});
        if (kind == "dominant") {
          susFour();
          if (altered(d.N)) degrees.push_back({9, d.N, "add"});
          if (altered(d.E)) degrees.push_back({11, d.E, "add"});
          if (altered(d.H)) degrees.push_back({13, d.H, "add"});
        }
        return true;
      }
    }
  }
  // Natural thirteenths, told apart by third and seventh. The minor kind gets no degree elements.
  if (d.H == 0) {
    kind = d.T == -1 ? "minor-13th" : d.S == -1 ? "dominant-13th" : "major-13th";
    if (kind != "minor-13th") {
      susFour();
      if (altered(d.F)) degrees.push_back({5, d.F, "alter"});
      if (altered(d.N)) degrees.push_back({9, d.N, "alter"});
      if (altered(d.E)) degrees.push_back({11, d.E, "add"});
    }
    return true;
  }
  // A seventh lowered twice is a sixth in pitch. A major third with -2 matched no seventh kind
  // above and arrives here as a major sixth.
  if (d.S == -2 && (d.T == -1 || d.T == 0)) {
    kind = d.T == -1 ? "minor-sixth" : "major-sixth";
    if (kind == "major-sixth" && d.N == 0) degrees.push_back({9, 0, "add"});
    return true;
  }
  if (absent(d.T) && d.F == 0 && absent(d.S) && absent(d.N) && absent(d.E) && absent(d.H)) {
    kind = "power";
    return true;
  }
  if (d.T == 0 && d.F == 0 && d.N == 0 && absent(d.S) && absent(d.E) && absent(d.H)) {
    kind = "suspended-second";
    return true;
  }
  // What is left is a triad, named by its third and, with a major third, by a raised fifth.
  if (d.T == 0) kind = d.F == 1 ? "augmented" : "major";
  else if (d.T == 1) kind = "suspended-fourth";
  else if (d.T == -1) kind = "minor";
  if ((kind == "minor" && d.F == 1) || (kind == "major" && d.F == -1)) degrees.push_back({5, d.F, "alter"});
  // Without a third, and not being a power chord, the type has no kind; the caller then writes
  // "other".
  return !kind.empty();
}

}  // namespace

// Looks for the closest usable lyric up to 20 ticks before or after a time. With lyrics at 470 and
// 490 and a note at 480 both are 10 away, and the earlier wins because a later one must be
// strictly closer. Tagged and empty texts are passed over. Returns null when nothing is in reach.
const EvRec* NearestXmlLyric(int t, int32_t time) {
  const int32_t window = 20;
  const EvRec* best = nullptr;
  int32_t bestDist = window + 1;
  for (const EvRec* e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    // Leaving the loop here is right only because a track's events are in time order.
    if (e->TimeStamp > time + window) break;
    if (e->EventType != kTextEventType || IsTaggedText(e->Dur)) continue;
    const char* text = GetLyricPoolText(e->Dur);
    if (!text || !*text) continue;
    const int32_t dist = std::abs(e->TimeStamp - time);
    if (dist < bestDist) best = e, bestDist = dist;
  }
  return best;
}

namespace {

std::string LyricText(const EvRec* e) {
  const char* t = GetLyricPoolText(e->Dur);
  return t ? t : "";
}

// Writes one part into the shared output string. The flags for the tablature have to be set before
// Write, which is meant to be called once for each object.
class TPartWriter {
 public:
  TPartWriter(std::string& out, int track) : Out(out), T(track) {}
  std::string& Out;
  int T;
  // True for the tablature part, and also when the track is written as a single part; false for
  // the plain notation half of a split track.
  bool TabClefPart = true;
  bool ShowsTabClef = false;
  int Staves = 1;
  bool TrebleIncluded = true, BassIncluded = false;
  // The cursor in ticks. It moves by the durations written, not by the times of the items, so it
  // can differ from the time of the next item.
  int32_t Position = 0;
  // Start, staff and following rest of the last note decide whether the next one joins its chord.
  int32_t LastNoteStart = -1;
  int LastNoteStaff = 0;
  bool RestWritten = false;
  // Where the cursor stood when the current chord began; its other notes are measured from there
  // on the triplet grid.
  int32_t ChordPosition = 0;
  // The cursor position at which each staff last ended, upper staff first.
  int32_t StaffEnd[2] = {0, 0};
  // The key last written, already transposed; notes are spelled by it.
  int32_t KeyWritten = 0;
  // The staff transposition of the drawing (0 on the tablature clef's part):
  // notes and keys are written that much higher, and measure 1 says so.
  int32_t Shift = 0;
  int32_t PrevRatioNum = 0, PrevRatioDen = 1;
  bool Pickup = false;
  // The lyric used last, kept so that it is neither repeated nor missing when the next syllable's
  // type is chosen.
  const EvRec* LastLyric = nullptr;
  std::vector<NoteRec> Notes;
  std::vector<XmlRestRec> Rests;
  std::vector<std::pair<int32_t, uint16_t>> Chords;
  std::vector<XmlMarkRec> Marks;

  void Line(const std::string& s) {
    Out += s;
    Out += "\r\n";
  }
  static std::string Ind(int n) { return std::string(static_cast<size_t>(n), ' '); }
  int StaffOf(const NoteRec& n) const { return n.NoteIsTreble ? 0 : 1; }

  // Copies the captured lists before sorting the notes and rests, because the second part of a
  // split track reads the same capture again. It also decides on the clefs and the number of
  // staves.
  void Prepare() {
    const TXmlCaptureTrack& cap = XmlCaptureVars.XmlCapture[T];
    Notes = cap.NoteGroups;
    Rests = cap.Rests;
    SortXmlMarks(T);
    Marks = cap.Marks;
    Shift = ShowsTabClef && TabClefPart ? 0 : cap.Transpose;
    // Items are taken in time order whatever order the drawing produced them in.
    std::stable_sort(Notes.begin(), Notes.end(), [](const NoteRec& a, const NoteRec& b) { return a.GridTime < b.GridTime; });
    std::stable_sort(Rests.begin(), Rests.end(), [](const XmlRestRec& a, const XmlRestRec& b) { return a.Tick < b.Tick; });
    if (MusicxmlExportVars.XmlSaveChords) {
      // Brings the bound of the loop below up to date before it is used. A code of 0 is an empty
      // slot.
      UpdateLastChordSlot();
      for (int32_t s = 0; s <= LastChordSlot && s < kChordSlotCount; ++s)
        if (SongChords[s] != 0) Chords.emplace_back(BeatNumberToTick(s), SongChords[s]);
    }
    const uint8_t tab = TrackTabTypeSetting(T);
    const bool tabStaff = ShowsTabClef;
    // The tablature is drawn on the lower staff (the upper one for a bass tablature).
    const bool upperTab = tabStaff && tab == 2, lowerTab = tabStaff && tab != 2;
    // In the notation part of a split track, the staff on which the tablature was drawn is left
    // out; it has a part of its own.
    TrebleIncluded = TrackTrebleClefIncluded(T) && !(upperTab && !TabClefPart);
    BassIncluded = TrackBassClefIncluded(T) && !(lowerTab && !TabClefPart);
    if (!TrebleIncluded && !BassIncluded) TrebleIncluded = true;  // every part shows a clef
    Staves = (TrebleIncluded ? 1 : 0) + (BassIncluded ? 1 : 0);
    // A track with tablature is written on one staff, whatever its clef switches say.
    if (tabStaff) Staves = 1;
  }

  // Writes key and meter for bar 1 and after that only where they differ from what was written
  // last. Clefs, transposition and tempo belong to bar 1 alone.
  void WriteAttributes(int32_t m) {
    int32_t num, den;
    // A pickup bar carries the time signature of the bars after it.
    MeterAtMeasure(m == 1 && Pickup ? 2 : m, num, den);
    const int32_t concert = KeyAtBar(m);
    // The key is shifted along with the notes, so a transposed part shows its written key.
    const int32_t key = Shift != 0 ? TransposeKeySignature(Shift, concert) : concert;
    const bool first = m == 1;
    const bool keyChanged = first || key != KeyWritten;
    // The fractions are compared by cross products in 64 bits. The previous ratio starts as 0/1,
    // but bar 1 writes its meter in any case.
    const bool timeChanged = first || int64_t(num) * PrevRatioDen != int64_t(PrevRatioNum) * den;
    PrevRatioNum = num, PrevRatioDen = den;
    if (!keyChanged && !timeChanged) return;
    Line(Ind(6) + "<attributes>");
    // Divisions equal the song's resolution, so the durations in this score are plain song ticks.
    Line(Ind(8) + "<divisions>" + std::to_string(PPQ()) + "</divisions>");
    AppendXmlKeyAndTime(Out, keyChanged, key, timeChanged, num, den);
    if (keyChanged) KeyWritten = key;
    if (first) {
      if (Staves == 2) Line(Ind(8) + "<staves>2</staves>");
      if (ShowsTabClef && TabClefPart) {
        Line(Ind(8) + "<clef>");
        Line(Ind(11) + "<sign>TAB</sign>");
        Line(Ind(11) + "<line>5</line>");
        Line(Ind(8) + "</clef>");
        WriteStaffDetails();
      } else {
        if (Staves == 2 || TrebleIncluded) {
          // A clef gets a number only when the part has two staves.
          Line(Ind(8) + (Staves == 1 ? "<clef>" : "<clef number=\"1\">"));
          Line(Ind(11) + "<sign>G</sign>");
          Line(Ind(11) + "<line>2</line>");
          Line(Ind(8) + "</clef>");
        }
        if (Staves == 2 || (BassIncluded && !TrebleIncluded)) {
          Line(Ind(8) + (Staves == 1 ? "<clef>" : "<clef number=\"2\">"));
          Line(Ind(11) + "<sign>F</sign>");
          Line(Ind(11) + "<line>4</line>");
          Line(Ind(8) + "</clef>");
        }
      }
      if (Shift != 0) {
        Line(Ind(8) + "<transpose>");
        Line(Ind(10) + "<diatonic>0</diatonic>");
        // MusicXML states how to get from the written to the sounding pitch, hence the reversed
        // sign: notes written 2 higher give -2.
        Line(Ind(10) + "<chromatic>" + std::to_string(-Shift) + "</chromatic>");
        Line(Ind(10) + "<octave-change>0</octave-change>");
        Line(Ind(8) + "</transpose>");
      }
    }
    Line(Ind(6) + "</attributes>");
    if (first) {
      const double bpm = Song.TempoVars ? Song.TempoVars->BPM : 120;
      Line(Ind(6) + "<sound tempo=\"" + std::to_string(std::max<long>(1, std::lround(bpm))) + "\"/>");
    }
  }

  void WriteStaffDetails() {
    const uint8_t type = TrackTabTypeSetting(T);
    // A type outside the table of tablatures takes the string count of the user's own tuning.
    const int strings = type >= 1 && type < kTablatureTypeCount ? TablatureStringCounts[type] : UserStringCount();
    if (!(TrackTrebleClefIncluded(T) && TrackBassClefIncluded(T))) return;
    Line(Ind(11) + "<staff-details>");
    Line(Ind(11) + "<staff-lines>" + std::to_string(std::clamp(strings, 1, 6)) + "</staff-lines>");
    for (int line = 1; line <= std::clamp(strings, 1, 6); ++line) {
      const int note = TuningNoteOfString(type, std::clamp(strings, 1, 6) - line + 1);
      char letter;
      int32_t alter;
      SpellXmlNote(note, -1, letter, alter);  // the guitar window names strings with flats
      Line(Ind(12) + "<staff-tuning line=\"" + std::to_string(line) + "\">");
      Line(Ind(13) + "<tuning-step>" + std::string(1, letter) + "</tuning-step>");
      if (alter != 0) Line(Ind(13) + "<tuning-alter>" + std::to_string(alter) + "</tuning-alter>");
      Line(Ind(13) + "<tuning-octave>" + std::to_string((note - 12) / 12) + "</tuning-octave>");
      Line(Ind(13) + "</staff-tuning>");
    }
    Line(Ind(11) + "</staff-details>");
  }

  // Moves the cursor back to an earlier time; a time at or after the cursor writes nothing. From
  // 480 to 240 the duration is 240.
  void Backup(int32_t to) {
    if (to >= Position) return;
    Line(Ind(6) + "<backup>");
    Line(Ind(9) + "<duration>" + std::to_string(Position - to) + "</duration>");
    Line(Ind(6) + "</backup>");
    Position = to;
  }

  // A triplet is three in the time of two eighths; other tuplets are counted against four 16ths,
  // so 5 means five in the time of four.
  void WriteTimeModification(int32_t tuplet) {
    if (tuplet == 0 || tuplet == 4) return;
    Line(Ind(10) + "<time-modification>");
    Line(Ind(12) + "<actual-notes>" + std::to_string(tuplet) + "</actual-notes>");
    Line(Ind(12) + std::string("<normal-notes>") + (tuplet == 3 ? "2" : "4") + "</normal-notes>");
    Line(Ind(12) + std::string("<normal-type>") + (tuplet == 3 ? "eighth" : "16th") + "</normal-type>");
    Line(Ind(10) + "</time-modification>");
  }

  // Quarters of the bar holding the tick.
  double BarQuartersAt(int32_t tick) {
    // Gives the length for a whole rest: a 3/4 bar yields 3, so the rest fills that bar instead of
    // lasting four quarters.
    const int32_t m = TickToMeasure(tick);
    return static_cast<double>(MeasureToTick(m + 1) - MeasureToTick(m)) / std::max(PPQ(), 1);
  }

  // Articulation symbols (3..7) of the track's notes. A symbol belongs to the
  // note at its own time that follows it (the importer writes symbols before
  // the notes of their time), else to the note before it when it lies within
  // a quarter note of that note with no other note between.
  std::map<const EvRec*, uint8_t> Articulations;
  // Symbols wait in a list until the next note settles them, and the staff of a note is looked up
  // in Notes. It must therefore run after Prepare and before Write may clear that list.
  void FindArticulations() {
    const EvRec* last = Song.TrackEventTails[T];
    const EvRec* prevNote = nullptr;
    std::vector<std::pair<const EvRec*, int>> pending;  // symbol, staff
    for (const EvRec* e = Song.TrackEventHeads[T]; e; e = e == last ? nullptr : e->next) {
      if (IsNoteOnEvent(e)) {
        // Each waiting symbol is matched by time first. At the note's own time it goes to the note
        // if the staff fits or the part has one staff. Otherwise it goes to the note before, if
        // close enough and not yet marked, or is dropped.
        for (auto it = pending.begin(); it != pending.end();)
          if (it->first->TimeStamp == e->TimeStamp) {
            const int s = IsTwoStaffUpper(e) ? 0 : 1;
            if (it->second == s || Staves == 1) {
              Articulations[e] = it->first->ByteC;
              it = pending.erase(it);
              continue;
            }
            // Right time but the other staff: the symbol stays for a further note at this time.
            ++it;
          } else {
            if (prevNote && it->first->TimeStamp <= prevNote->TimeStamp + PPQ() && !Articulations.count(prevNote))
              Articulations[prevNote] = it->first->ByteC;
            it = pending.erase(it);
          }
        // Set after the waiting symbols are settled, since they need the note before this one.
        prevNote = e;
      } else if (IsControllerEvent(e, kSymbolGroupController) && e->ByteC >= 3 && e->ByteC <= 7 && e != last &&
                 IsControllerEvent(e->next, kSymbolDataController)) {
        // The data controller right after the symbol holds its staff, which is compared with 0 for
        // the upper and 1 for the lower one.
        pending.emplace_back(e, e->next->ByteC);
      }
    }
    // Symbols after the last note have no following note, so only the note before them is left.
    for (auto& [sym, staff] : pending)
      if (prevNote && sym->TimeStamp <= prevNote->TimeStamp + PPQ() && !Articulations.count(prevNote))
        Articulations[prevNote] = sym->ByteC;
  }
  // Searches the captured notes for the event; an event that was not drawn counts as upper staff.
  bool IsTwoStaffUpper(const EvRec* e) const {
    for (const NoteRec& n : Notes)
      if (n.SeqPtr == e) return n.NoteIsTreble;
    return true;
  }

  // The mark's number counts from 1 and 0 means no slur. isEnd is written only when a mark is
  // found, so the caller has to initialise it.
  int32_t SlurMark(const EvRec* e, bool& isEnd) {
    const int32_t at = FindXmlMark(T, e, xmSlur);
    if (at > 0) isEnd = XmlCaptureVars.XmlCapture[T].Marks[size_t(at - 1)].IsEnd != 0;
    return at;
  }

  // On the triplet grid the groups' times are not the sums of the written
  // values: a part goes back only to where the staff it changes to ended.
  void BackupTo(int32_t time, int s) {
    // Off the triplet grid the item's own time is the place to go back to.
    if (SongNotationResolution() != 3) {
      Backup(time);
      return;
    }
    // Another note on the same staff simply follows on. A change of staff, or a rest before it,
    // goes back to the end of that staff if the cursor is beyond it.
    if ((s != LastNoteStaff || RestWritten) && StaffEnd[s] < Position) Backup(StaffEnd[s]);
  }

  // Writes one captured value, which may be a whole note, one of several tied values or a further
  // note of a chord. The fields updated at its end steer the next call.
  void WriteNote(size_t i) {
    const NoteRec& n = Notes[i];
    const int s = StaffOf(n);
    const EvRec* ev = n.SeqPtr;
    // A chord note shares time and staff with the note just written, with no rest between. Notes
    // of one chord therefore have to follow each other in the list.
    const bool member = n.GridTime == LastNoteStart && !RestWritten && s == LastNoteStaff;
    // When notes are written only to carry lyrics, one hidden note for each chord is enough.
    if (member && !MusicxmlExportVars.XmlSaveNotes) return;
    if (!member) BackupTo(n.GridTime, s);
    const bool triplets = SongNotationResolution() == 3;
    // The start as written. Off the triplet grid it is the note's grid time; on it, the cursor, or
    // the chord's beginning for a chord note.
    const int32_t W = triplets ? (member ? ChordPosition : Position) : (member ? LastNoteStart : n.GridTime);
    if (!member) ChordPosition = Position;
    const int32_t ticks = ValueTicks(n.NoteHeadType, 4.0, n.TopNumber, n.NumDots);
    if (ticks <= 0) return;  // a value with no length is not written
    // The flag for a tie sits on the later note, so the next note of the same pitch on this staff
    // tells whether this one starts a tie.
    bool tieStart = false;
    for (size_t j = i + 1; j < Notes.size(); ++j)
      if (StaffOf(Notes[j]) == s && Notes[j].NoteNumber == n.NoteNumber && Notes[j].GridTime > n.GridTime) {
        tieStart = Notes[j].TiedToPrevious;
        break;
      }
    std::string attrs;
    // Tells how far the played start is from the written one: an event at 485 written at 480 gives
    // an attack of 5. Its end works the same way, so 950 against 960 gives a release of -10.
    // Values inside a tie skip the side that joins their neighbour.
    if (ev && !n.TiedToPrevious && ev->TimeStamp != W) attrs += " attack=\"" + std::to_string(ev->TimeStamp - W) + "\"";
    if (ev && !tieStart && ev->TimeStamp + ev->Dur != W + ticks)
      attrs += " release=\"" + std::to_string(int64_t(ev->TimeStamp) + ev->Dur - (W + ticks)) + "\"";
    Line(Ind(6) + (MusicxmlExportVars.XmlSaveNotes ? "<note" : "<note print-object=\"no\" print-lyric=\"yes\"") + attrs + ">");
    if (member) Line(Ind(8) + "<chord/>");
    const int32_t note = Shift != 0 ? EngravedNoteNumber(n.NoteNumber, Shift) : n.NoteNumber;
    char letter;
    int32_t alter;
    SpellXmlNote(note, KeyWritten, letter, alter);
    Line(Ind(8) + "<pitch>");
    Line(Ind(10) + "<step>" + std::string(1, letter) + "</step>");
    if (MusicxmlExportVars.XmlSaveNotes && alter != 0) Line(Ind(10) + "<alter>" + std::to_string(alter) + "</alter>");
    // Adding 120 keeps the dividend positive, so the division rounds down for low notes too: 60
    // gives 168 / 12 - 10 = 4, and 5 gives 9 - 10 = -1.
    Line(Ind(10) + "<octave>" + std::to_string((note - 12 + 120) / 12 - 10) + "</octave>");
    Line(Ind(8) + "</pitch>");
    Line(Ind(9) + "<duration>" + std::to_string(ticks) + "</duration>");
    // Chord notes share the time of the first one, so only that one moves the cursor.
    if (!member) Position += ticks;
    if (MusicxmlExportVars.XmlSaveNotes && n.TiedToPrevious) Line(Ind(9) + "<tie type=\"stop\"/>");
    if (MusicxmlExportVars.XmlSaveNotes && tieStart) Line(Ind(9) + "<tie type=\"start\"/>");
    const std::string type = TypeName(n.NoteHeadType);
    if (!type.empty()) Line(Ind(9) + "<type>" + type + "</type>");
    for (int d = 0; d < n.NumDots && d < 3; ++d) Line(Ind(9) + "<dot/>");
    WriteTimeModification(n.TopNumber);
    if (Staves == 2) Line(Ind(9) + "<staff>" + std::to_string(s + 1) + "</staff>");
    if (MusicxmlExportVars.XmlSaveNotes) {
      static const char* const kBeam[] = {"", "begin", "continue", "end", "forward hook", "backward hook"};
      for (int k = 1; k <= n.NumBeams && k <= 5; ++k) {
        // Beam levels with a code outside 1 to 5 are skipped, which also keeps the index inside
        // the table.
        const uint8_t kind = n.GroupStartContinueEnd[k - 1];
        if (kind >= 1 && kind <= 5) Line(Ind(9) + "<beam number=\"" + std::to_string(k) + "\">" + kBeam[kind] + "</beam>");
      }
      WriteNotations(n, s, tieStart);
    }
    // The syllable belongs to the start of a note, so tied continuations and further chord notes
    // get none.
    if (!n.TiedToPrevious && !member && ev) WriteLyric(n.GridTime);
    Line(Ind(6) + "</note>");
    // A note ends the effect of a rest, so the next note at the same time can join it as a chord.
    RestWritten = false;
    LastNoteStart = n.GridTime;
    LastNoteStaff = s;
    StaffEnd[s] = Position;
  }

  void WriteNotations(const NoteRec& n, int s, bool tieStart) {
    // The lines are collected first, so that no empty notations element is written when there are
    // none.
    std::vector<std::string> inner;
    // The string and fret as the tablature drawing placed the note (its
    // string channel or the hand position), when it could place it.
    if (ShowsTabClef && TabClefPart && n.SeqPtr && n.TabString >= 1) {
      inner.push_back(Ind(13) + "<technical>");
      inner.push_back(Ind(13) + "<string>" + std::to_string(n.TabString) + "</string>");
      inner.push_back(Ind(13) + "<fret>" + std::to_string(n.TabFret) + "</fret>");
      inner.push_back(Ind(13) + "</technical>");
    }
    if (n.TiedToPrevious) inner.push_back(Ind(11) + "<tied type=\"stop\"/>");
    if (tieStart) inner.push_back(Ind(10) + "<tied type=\"start\"/>");
    if (n.TupletStartEnd == 1 || n.TupletStartEnd == 2)
      inner.push_back(Ind(10) + "<tuplet number=\"1\" placement=\"above\" bracket=\"yes\" type=\"" +
                      (n.TupletStartEnd == 1 ? "start" : "stop") + "\"/>");
    if (n.SeqPtr) {
      static const char* const kArt[] = {"", "", "", "staccato", "staccatissimo", "accent", "tenuto", "strong-accent"};
      const auto art = Articulations.find(n.SeqPtr);
      if (!n.TiedToPrevious && art != Articulations.end()) {
        // FindArticulations accepts the values 3 to 7 alone, so this index stays inside the table.
        const uint8_t a = art->second;
        inner.push_back(Ind(8) + "<articulations>");
        inner.push_back(Ind(9) + "<" + kArt[a] + "/>");
        inner.push_back(Ind(8) + "</articulations>");
      }
      bool isEnd = false;
      // A note drawn as several tied values carries a slur's start on its
      // first value and its end on its last.
      if (SlurMark(n.SeqPtr, isEnd) && (isEnd ? !tieStart : !n.TiedToPrevious))
        inner.push_back(Ind(8) + "<slur type=\"" + (isEnd ? "stop" : "start") + "\" number=\"1\"/>");
    }
    if (inner.empty()) return;
    Line(Ind(9) + "<notations>");
    for (const std::string& l : inner) Line(l);
    Line(Ind(10) + "</notations>");
  }

  // Writes the lyric nearest to the note's time, unless it was the last one written. The syllable
  // type compares the raw texts, and a lyric that cleans to nothing is not remembered as the last.
  void WriteLyric(int32_t time) {
    if (MusicxmlExportVars.XmlLyricsAsText || !MusicxmlExportVars.XmlSaveLyrics) return;
    const EvRec* e = NearestXmlLyric(T, time);
    if (!e || e == LastLyric) return;
    const std::string text = LyricText(e);
    const std::string kind = XmlSyllabic(LastLyric ? LyricText(LastLyric) : "", text);
    const std::string cleaned = CleanXmlLyric(text);
    if (cleaned.empty()) return;
    Line(Ind(8) + "<lyric>");
    Line(Ind(10) + "<syllabic>" + kind + "</syllabic>");
    Line(Ind(10) + "<text>" + XmlEscaped(cleaned) + "</text>");
    Line(Ind(8) + "</lyric>");
    LastLyric = e;
  }

  void WriteRest(const XmlRestRec& r) {
    const int s = r.UpperStaff ? 0 : 1;
    BackupTo(r.Tick, s);
    // The real length of the bar is passed in, so at 120 ticks per quarter a whole rest in 3/4
    // lasts 360 ticks.
    const int32_t ticks = ValueTicks(r.NoteValue, BarQuartersAt(r.Tick), r.Tuplet, r.Dots);
    if (ticks <= 0) return;
    Line(Ind(6) + (MusicxmlExportVars.XmlSaveNotes ? "<note>" : "<note print-object=\"no\" print-lyric=\"yes\">"));
    Line(Ind(8) + "<rest/>");
    Line(Ind(9) + "<duration>" + std::to_string(ticks) + "</duration>");
    Position += ticks;
    for (int d = 0; d < r.Dots && d < 3; ++d) Line(Ind(9) + "<dot/>");
    WriteTimeModification(r.Tuplet);
    if (Staves == 2) Line(Ind(9) + "<staff>" + std::to_string(s + 1) + "</staff>");
    Line(Ind(6) + "</note>");
    // Keeps a following note with the same time as the note before the rest from being taken for a
    // chord note.
    RestWritten = true;
    StaffEnd[s] = Position;
  }

  // Chords and directions are written at the cursor, so their own time is given as a distance from
  // it: time 240 with the cursor at 480 gives -240. At the cursor itself the result is empty and
  // the caller writes no line.
  std::string OffsetLine(int32_t time, int indent) {
    return time != Position ? Ind(indent) + "<offset>" + std::to_string(time - Position) + "</offset>" : "";
  }

  void WriteChord(int32_t time, uint16_t code) {
    // A transposed part names its chords at written pitch, as its staff shows them.
    const int32_t spellingKey = Shift != 0 ? TransposeKeySignature(Shift, SongKeySig) : SongKeySig;
    if (Shift != 0) code = TransposeChord(code, Shift, SongKeySig);
    // Read after the transposition, so root and type are those of the written chord.
    const uint8_t root = ChordRoot(code), type = ChordType(code);
    // A root outside the table writes no harmony at all.
    if (root < 1 || root >= kChordRootCount) return;
    std::string kind;
    std::vector<TDegreeOut> degrees;
    bool writeBass = true;
    std::string name = ChordTypeNames[type];
    if (name.size() > 10) name.resize(10);
    if (!ChordKindOf(type, kind, degrees, writeBass)) kind = "other";  // named in the text attribute
    char letter;
    int32_t alter;
    const int rootPc = RootPitchClasses[root];
    // Only letter and alteration are wanted here, so the octave added by 60 has no effect.
    SpellXmlNote(rootPc + 60, spellingKey, letter, alter);
    Line(Ind(6) + "<harmony>");
    Line(Ind(9) + "<root>");
    Line(Ind(9) + "<root-step>" + std::string(1, letter) + "</root-step>");
    if (alter != 0) Line(Ind(9) + "<root-alter>" + std::to_string(alter) + "</root-alter>");
    Line(Ind(9) + "</root>");
    if (!name.empty())
      Line(Ind(9) + "<kind text=\"" + XmlEscaped(name) + "\">" + kind + "</kind>");
    else
      Line(Ind(9) + "<kind>" + kind + "</kind>");
    const uint8_t interval = ChordBassInterval(code);
    if (writeBass && interval != 0) {
      // The bass is stored as a distance above the root: root 9 with 7 gives 16 modulo 12 = 4, an
      // E. The table then picks the spelling that suits this root.
      const int bassPc = (rootPc + interval) % 12;
      const uint8_t spelled = RootSpellings[root][bassPc];
      const std::string bassName = spelled < kChordRootCount ? ChordRootNames[spelled] : "";
      char bl = bassName.empty() ? 'C' : bassName[0];
      int32_t ba = bassName.size() > 1 ? (bassName[1] == 'b' ? -1 : bassName[1] == '#' ? 1 : 0) : 0;
      // If the table offers no name, the bass is spelled by the key.
      if (bassName.empty() || bl == ' ') SpellXmlNote(bassPc + 60, spellingKey, bl, ba);
      Line(Ind(9) + "<bass>");
      Line(Ind(9) + "<bass-step>" + std::string(1, bl) + "</bass-step>");
      if (ba != 0) Line(Ind(9) + "<bass-alter>" + std::to_string(ba) + "</bass-alter>");
      Line(Ind(9) + "</bass>");
    }
    for (const TDegreeOut& d : degrees) {
      Line(Ind(9) + "<degree>");
      Line(Ind(11) + "<degree-value>" + std::to_string(d.Value) + "</degree-value>");
      Line(Ind(11) + "<degree-alter>" + std::to_string(d.Alter) + "</degree-alter>");
      if (d.Value == 3 && d.Alter == 1)
        Line(Ind(11) + "<degree-type text=\"sus\">" + d.Type + "</degree-type>");
      else
        Line(Ind(11) + "<degree-type>" + std::string(d.Type) + "</degree-type>");
      Line(Ind(9) + "</degree>");
    }
    const std::string off = OffsetLine(time, 6);
    if (!off.empty()) Line(off);
    Line(Ind(6) + "</harmony>");
  }

  // The content is inserted as markup, so callers have to escape any text in it first. Staff
  // counts from 0 here and from 1 in the file.
  void WriteDirection(const std::string& placement, const std::string& content, int32_t time, int staff) {
    Line(Ind(8) + "<direction placement=\"" + placement + "\">");
    Line(Ind(9) + "<direction-type>");
    Line(content);
    Line(Ind(9) + "</direction-type>");
    const std::string off = OffsetLine(time, 9);
    if (!off.empty()) Line(off);
    if (Staves == 2) Line(Ind(9) + "<staff>" + std::to_string(staff + 1) + "</staff>");
    Line(Ind(8) + "</direction>");
  }

  void WriteMark(const XmlMarkRec& m) {
    int s = m.UpperStaff ? 0 : 1;
    switch (m.MarkKind) {
      case xmCrescendo:
      case xmDiminuendo: {
        const std::string type = m.IsEnd ? "stop" : m.MarkKind == xmCrescendo ? "crescendo" : "diminuendo";
        WriteDirection("below", Ind(10) + "<wedge type=\"" + type + "\" number=\"1\"/>", m.Tick, s);
        break;
      }
      case xmWords:
      case xmRehearsalText: {
        // Rehearsal texts follow the option for text events; plain words are written regardless of
        // it.
        if (!MusicxmlExportVars.XmlSaveTextEvents && m.MarkKind == xmRehearsalText) break;
        const char* raw = GetDisplayPoolText(m.PoolIndex);
        const std::string text = raw ? raw : "";
        if (text.empty()) break;
        const int32_t v = m.PlacementValue;
        // The limits differ by staff: on the upper one, values below -12 go above; on the lower
        // one, values up to 8 do.
        const bool above = s == 0 ? v < -12 : !(v > 8);
        const char* el = m.MarkKind == xmWords ? "words" : "rehearsal";
        WriteDirection(above ? "above" : "below",
                       Ind(11) + "<" + el + " font-weight=\"normal\">" + XmlEscaped(text) + "</" + el + ">", m.Tick, s);
        break;
      }
      case xmRehearsalLetter: {
        const EvRec* e = m.Event;
        const EvRec* last = Song.TrackEventTails[T];
        // The symbol needs events after it, so one at the very end of the track is skipped.
        if (!e || e == last) break;
        const EvRec* p = e->next;
        const EvRec* l = p && p != last ? p->next : nullptr;
        if (!IsControllerEvent(p, kSymbolDataController) || !IsControllerEvent(l, kSymbolDataController)) break;
        // The first data value gives the placement and the second the letter, where 1 is A and 26
        // is Z.
        const int v = p->ByteC, letter = l->ByteC;
        if (letter < 1 || letter > 26) break;
        // Values up to 64 ask for the upper staff and higher ones for the lower; if the part lacks
        // that staff, the other is used.
        s = v <= 64 ? (TrebleIncluded ? 0 : 1) : (BassIncluded ? 1 : 0);
        const bool below = s == 0 ? v > 32 : v > 78;
        WriteDirection(below ? "below" : "above",
                       Ind(11) + "<rehearsal font-weight=\"bold\">" + std::string(1, char('A' + letter - 1)) + "</rehearsal>",
                       m.Tick, s);
        break;
      }
      default: break;
    }
  }

  void WriteSectionLetter(int32_t m) {
    if (!MusicxmlExportVars.XmlSaveTextEvents) return;
    // Letters count from 1, so 3 becomes C; values outside 1 to 26 mean that the bar has none.
    // Passing Position as the time avoids an offset element.
    const uint8_t letter = GetBarChange(m).SectionLetter;
    if (letter < 1 || letter > 26) return;
    WriteDirection("above", Ind(11) + "<rehearsal font-weight=\"bold\">" + std::string(1, char('A' + letter - 1)) + "</rehearsal>",
                   Position, TrebleIncluded ? 0 : 1);
  }

  // Merges the four streams bar by bar, each with its own index. Prepare has to come first because
  // it fills the lists, and the articulations next because they search them.
  void Write(int partNumber) {
    Prepare();
    FindArticulations();
    Line(Ind(2) + "<part id=\"P" + std::to_string(partNumber) + "\">");
    size_t ni = 0, ri = 0, ci = 0, mi = 0;
    const bool writeNotes = MusicxmlExportVars.XmlSaveNotes || MusicxmlExportVars.XmlSaveLyrics;
    // Without notes and lyrics, only chords and marks are left to write.
    if (!writeNotes) Notes.clear(), Rests.clear();
    const bool trackHasEvents = Song.TrackVars && Song.TrackVars->EventCount[T] > 0;
    Pickup = SongStartsWithPickup();
    for (int32_t m = 1;; ++m) {
      const int32_t start = MeasureToTick(m), next = MeasureToTick(m + 1);
      // A pickup is measure 0, marked implicit, and the score's bar 1 follows it.
      const std::string number = std::to_string(Pickup ? m - 1 : m);
      if (m == 1) Line(Ind(3) + "<measure number=\"" + number + "\"" + (Pickup ? " implicit=\"yes\"" : "") + ">");
      else Line(Ind(3) + "</measure>");
      if (m > 1) Line(Ind(3) + "<measure number=\"" + number + "\">");
      WriteAttributes(m);
      // In such a part no notes move the cursor, so it is brought forward to the start of the bar.
      if ((!writeNotes || !trackHasEvents) && Position < start) {
        Line(Ind(6) + "<forward>");
        Line(Ind(9) + "<duration>" + std::to_string(start - Position) + "</duration>");
        Line(Ind(6) + "</forward>");
        Position = start;
      }
      WriteSectionLetter(m);
      // Items earlier than this measure (out of order) are written here rather than never.
      for (;;) {
        const int32_t nt = ni < Notes.size() ? Notes[ni].GridTime : kExhausted;
        const int32_t rt = ri < Rests.size() ? Rests[ri].Tick : kExhausted;
        const int32_t ct = ci < Chords.size() ? Chords[ci].first : kExhausted;
        const int32_t mt = mi < Marks.size() ? Marks[mi].Tick : kExhausted;
        // Chords are compared separately: at equal times the chord is written before the note it
        // stands over. Among the others a mark goes first, then a rest, then a note.
        const int32_t earliest = std::min({nt, rt, mt});
        if (earliest < ct || (earliest == kExhausted && ct == kExhausted)) {
          // An item exactly on the next bar line belongs to the next bar.
          if (earliest >= next) break;
          if (mt <= nt && mt <= rt) WriteMark(Marks[mi++]);
          else if (rt <= nt) WriteRest(Rests[ri++]);
          else WriteNote(ni++);
        } else {
          if (ct >= next) break;
          WriteChord(ct, Chords[ci++].second);
        }
      }
      // Apart from running out of items, the loop ends if bars stop advancing or grow too many, so
      // odd meter data cannot keep it running.
      const bool done = ni >= Notes.size() && ri >= Rests.size() && ci >= Chords.size() && mi >= Marks.size();
      if (done || next <= start || m >= 65535 || next >= kExhausted) break;
    }
    Line(Ind(2) + "</measure>");
    Line(Ind(2) + "</part>");
  }
};

}  // namespace

bool ExportMusicXML(const std::string& FileName) {
  std::string out = "\xEF\xBB\xBF";
  auto line = [&out](const std::string& s) {
    out += s;
    out += "\r\n";
  };
  line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  line("<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.0 Partwise//EN\"");
  line("\"http://www.musicxml.org/dtds/partwise.dtd\">");
  line("<score-partwise version=\"3.0\">");
  // A title equal to catalogue text 474 is treated like an empty one and gives no work element.
  if (!SongTitle.empty() && SongTitle != PS(474)) {
    line("<work>");
    line("  <work-title>" + XmlEscaped(SongTitle) + "</work-title>");
    line("</work>");
  }
  // One split decision per track, taken from its drawing, serves the part
  // list and the parts alike.
  struct TChosen {
    int Track;
    bool Tab;
  };
  std::vector<TChosen> chosen;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (MusicxmlExportVars.XmlSaveSelected[t]) chosen.push_back({t, false});
  line("  <part-list>");
  std::vector<std::string> bodies;
  int k = 0;
  std::string partsText;
  std::string listText;
  for (TChosen& c : chosen) {
    // Each track starts from an empty capture, and its parts are written before the next track is
    // rendered, since they read the capture directly.
    ClearXmlCapture();
    XmlCaptureVars.NotationExportMode = true;
    bool tab = false;
    // The hook fills the capture and reports through tab whether the track was drawn with
    // tablature. Without a hook tab stays false.
    if (MusicXmlExportHooks.RenderTrackForMusicXml) MusicXmlExportHooks.RenderTrackForMusicXml(c.Track, tab);
    const int parts = tab && MusicxmlExportVars.XmlTabAsTwoParts ? 2 : 1;
    const std::string name = TrackNames[c.Track].empty() ? "Track " + std::to_string(c.Track) : TrackNames[c.Track];
    for (int p = 1; p <= parts; ++p) {
      // The same number goes into the list entry and the part, which have to carry matching
      // identifiers.
      ++k;
      listText += "   <score-part id=\"P" + std::to_string(k) + "\">\r\n";
      listText += "      <part-name>" + XmlEscaped(p == 2 ? name + " " + PS(6056) : name) + "</part-name>\r\n";
      listText += "  </score-part>\r\n";
      TPartWriter w(partsText, c.Track);
      w.ShowsTabClef = tab;
      // A single part keeps the tablature clef if the track has one; of two parts, the second is
      // the tablature.
      w.TabClefPart = parts == 1 || p == 2;
      w.Write(k);
    }
    XmlCaptureVars.NotationExportMode = false;
  }
  out += listText;
  line("  </part-list>");
  out += partsText;
  line("</score-partwise>");
  ClearXmlCapture();
  const int code = WriteWholeFile(FileName, out);
  if (code != 0) {
    ShowFlashMessage(10000, std::filesystem::path(FileName).filename().string() +
                                ": the score could not be written; the file that was there is kept.");
    return false;
  }
  return true;
}

// Returns false without writing when no dialog is installed or the dialog does not confirm.
bool SaveSongAsMusicXml(const std::string& target) {
  if (!MusicXmlExportHooks.RunSaveXmlDialog || !MusicXmlExportHooks.RunSaveXmlDialog()) return false;
  return ExportMusicXML(target);
}

}  // namespace vx
