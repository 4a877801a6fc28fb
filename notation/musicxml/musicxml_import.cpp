/*
 * Turns a MusicXML score, plain, zipped or timewise, into per-part lists and then writes those
 * lists into the song. ImportMusicXML resets the part tables, streams the file measure by measure
 * through TScoreReader into TPartReader, asks the load dialog, and then clears the song and
 * applies the lists. Positions in the lists are 120ths of a quarter note; they become song ticks
 * while the lists are applied. XmlImport is shared by both halves: reading fills its names, mixer
 * values, capos and tuning offsets, so the reset must come before the read and the apply after it.
 */
#include "notation/musicxml/musicxml_import.h"

#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "editing/meter_edits.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/engine/staff_object.h"
#include "notation/musicxml/mxl_container.h"
#include "notation/musicxml/xml_document.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/generation_settings.h"
#include "song/load_loss.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "song/track_settings.h"
#include "platform/static_init.h"

namespace vx {

// The part tables in here are indexed by the score's part number from 1, not by song track;
// XmlPartDestTrack leads from the one to the other.
VX_CONSTINIT TMusicXmlImport XmlImport;
TMusicXmlImportHooks MusicXmlImportHooks;

namespace {

// A number of another program's file: decimals allowed ("78.74"), read the
// same in every locale; false when the text is not a number.
bool ReadNumber(const std::string& text, double& out) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over first.
  if (a < b && text[a] == '+') ++a;
  if (a == b) return false;
  const auto r = std::from_chars(text.data() + a, text.data() + b, out);
  // std::from_chars also accepts "inf" and "nan"; the isfinite test turns them away, so callers
  // can calculate with the result.
  return r.ec == std::errc() && std::isfinite(out);
}

double NumberOr(const std::string& text, double fallback) {
  double v;
  return ReadNumber(text, v) ? v : fallback;
}

// The limits are compared as doubles before rounding, so a huge value never reaches lround and
// cannot overflow. Halves round away from zero: 2.5 gives 3. A NaN gives lo.
int32_t ClampedRound(double v, int32_t lo, int32_t hi) {
  if (!(v == v)) return lo;
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return static_cast<int32_t>(std::lround(v));
}

// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// bytes of UTF-8 text can be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Semitones above C for one step letter, in either case: 'C' is index 2 of the table and gives 0,
// 'A' gives 9. Text that is not one letter from A to G gives -1, which callers must test before
// using it as a pitch.
int PitchClassOfStep(const std::string& step) {
  static const int kClass[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  const std::string s = Trimmed(step);
  if (s.size() != 1) return -1;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return c >= 'A' && c <= 'G' ? kClass[c - 'A'] : -1;
}

// Falls back to 120 ticks per quarter when the tempo record is missing or holds no usable value;
// list positions and song ticks are then the same numbers.
int32_t SongPPQ() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120; }

// Song tick of a position in 120ths of a quarter note.
int32_t SongTickOf(int64_t p, int32_t ppq) {
  // Adding or taking away 60, half the divisor, rounds to the nearest tick: p = 7 at 96 ticks per
  // quarter is (672 + 60) / 120 = 6. The product is kept in 64 bits, and a negative result ends at
  // tick 0.
  const int64_t t = (p * ppq + (p >= 0 ? 60 : -60)) / 120;
  return static_cast<int32_t>(std::clamp<int64_t>(t, 0, kMaxXmlPosition));
}

// Reads the parts of one document into the working lists.
class TPartReader {
 public:
  // Part stays null until BeginPart is called, so no measure may be read before that.
  TPartReader(TXmlImportData& data) : Data(data) {}

  // A part starts (its list is the last one of Data); its measures follow.
  void BeginPart(int k) {
    // The pointer is taken afresh for each part because growing Data.Parts can move its elements;
    // the caller appends the new list first.
    Part = &Data.Parts.back();
    PartNo = k;
    Position = 0;
    LastNoteStart = 0;
    // A part that gives no divisions is counted in quarter notes; the value must not be 0, since
    // Scaled divides by it.
    Divisions = 1;
    Staves = 1;
    StaffLines = 0;
    TuningCount = 0;
    CurrentStaff = 0;
    Shift = 0;
    NoteSeen = false;
    MeasureCount = 0;
    PickupCandidate = 0;
  }

  // The children are taken strictly in document order, because each one is placed by the position,
  // divisions, staff and transposition that those before it left behind.
  void ReadMeasure(xmlNode* m) {
    const int64_t measureStart = Position;
    MeasureEnd = Position;
    for (xmlNode* c = m->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (XmlNameIs(c, "attributes")) ReadAttributes(c);
      else if (XmlNameIs(c, "harmony")) ReadHarmony(c);
      else if (XmlNameIs(c, "backup")) Move(-Scaled(XmlChildText(c, "duration")));
      else if (XmlNameIs(c, "forward")) Move(Scaled(XmlChildText(c, "duration")));
      else if (XmlNameIs(c, "direction")) ReadDirection(c);
      else if (XmlNameIs(c, "note")) ReadNote(c);
      else if (XmlNameIs(c, "sound")) ReadSound(c);
      // A backup moves Position to the left, so the measure's end is the furthest point reached. A
      // first voice up to 480, a backup to 0 and a second voice up to 240 still end the measure at
      // 480.
      MeasureEnd = std::max(MeasureEnd, Position);
    }
    // A first measure marked implicit, or shorter than its time signature,
    // is a pickup when a measure follows it: its length is kept so that the
    // bars after it start where the score has them.
    if (++MeasureCount == 1) {
      const int64_t length = MeasureEnd - measureStart;
      const XmlTimeItem* time = Part->Times.empty() ? nullptr : &Part->Times.back();
      // A whole note is 480 in these units, so 3/4 gives 3 * 480 / 4 = 360, and a first measure of
      // 120 under that meter counts as a pickup.
      const int64_t full = time ? int64_t(time->Beats) * 480 / time->BeatType : 480 * 4;
      const bool implicit = Lower(Trimmed(FindXmlAttribute(m, "implicit"))) == "yes";
      PickupCandidate = length > 0 && length < full && (implicit || time) ? static_cast<int32_t>(length) : 0;
    } else if (MeasureCount == 2) {
      Part->PickupLength = PickupCandidate;
    }
    // This is the latest end over the parts read so far, limited before it is narrowed to 32 bits.
    // SetSongFormOfScore finds the last bar from it.
    Data.ScoreEnd = std::max<int32_t>(Data.ScoreEnd, static_cast<int32_t>(std::min<int64_t>(MeasureEnd, kMaxXmlPosition)));
  }

  // The velocity given to notes until a "sound" element sets dynamics. The starting 90 is what
  // dynamics of 100 works out to in ReadSound.
  int32_t Velocity = 90;

 private:
  TXmlImportData& Data;
  TXmlPartLists* Part = nullptr;
  int PartNo = 1;
  // Where the next element falls, in 120ths of a quarter note. Being 64 bits wide, it can take an
  // offset before the sum is clamped.
  int64_t Position = 0;
  // Where the last note with a duration began; a note marked as part of a chord goes back to it.
  int64_t LastNoteStart = 0;
  // Units of the file's durations per quarter note, kept above 0 by ReadAttributes.
  double Divisions = 1;
  // The value 2 makes a note's staff number choose its hand channel in ReadNote.
  int Staves = 1;
  // Above 0, string numbers choose the channels of notes; above 3, the tuning lines are compared
  // with the known tunings.
  int StaffLines = 0;
  int TuningCount = 0;
  std::string TuningStep[6], TuningOctave[6];
  // 0 for the upper staff and 1 for the lower. It stays in force for later elements that name no
  // staff.
  uint8_t CurrentStaff = 0;
  // Sounding minus written pitch in semitones, from the last "transpose".
  int32_t Shift = 0;
  // The first pitched note fixes the part's written transposition; changes of transposition after
  // it no longer alter that value.
  bool NoteSeen = false;
  int MeasureCount = 0;
  // The length of a first measure that looks like a pickup, held back until a second measure
  // proves that something follows it.
  int32_t PickupCandidate = 0;
  int64_t MeasureEnd = 0;  // the furthest position reached in the measure

  int32_t Pos() const { return static_cast<int32_t>(std::clamp<int64_t>(Position, 0, kMaxXmlPosition)); }
  // A backup longer than the music so far stops at 0, and a forward stops at the largest position
  // kept.
  void Move(int64_t d) { Position = std::clamp<int64_t>(Position + d, 0, kMaxXmlPosition); }
  // Changes a duration of the file into 120ths of a quarter: with 8 divisions, a duration of 4 is
  // 4 * 120 / 8 = 60, an eighth note. The sign is kept for offsets, attacks and releases, and the
  // clamp before llround keeps huge numbers from overflowing.
  int64_t Scaled(const std::string& text) const {
    const double d = NumberOr(text, 0) * 120.0 / Divisions;
    return std::llround(std::clamp(d, -double(kMaxXmlPosition), double(kMaxXmlPosition)));
  }
  // Puts an upper limit on the length of a list, so a huge file cannot grow it without end. An
  // item that no longer fits is counted in DroppedItems, which ImportMusicXML reports to the user.
  template <class T>
  bool Add(std::vector<T>& list, size_t capacity, const T& item) {
    if (list.size() >= capacity) {
      ++Data.DroppedItems;
      return false;
    }
    list.push_back(item);
    return true;
  }
  // Symbols are stored in 120ths of a quarter like everything else in the lists, although their
  // fields are called ticks; the conversion comes in ApplyMusicXmlImport.
  int32_t Tick() const { return Pos(); }
  // Without a "staff" child the staff before it stays in force. Staff numbers above 2 are treated
  // as the lower staff.
  void SetStaff(xmlNode* node) {
    xmlNode* s = FindXmlChild(node, "staff");
    if (s) CurrentStaff = static_cast<uint8_t>(std::clamp(ClampedRound(NumberOr(XmlNodeText(s), 1), 1, 2) - 1, 0, 1));
  }

  // A transposing instrument: written pitch + chromatic + 12 x octave-change
  // sounds. The first element for the part's upper staff (no "number", or
  // number 1) counts; it comes after the key in the file, so it is read first.
  void ReadTranspose(xmlNode* a) {
    for (xmlNode* t = FindXmlChild(a, "transpose"); t; t = FindNextXmlChild(a, "transpose", t)) {
      const std::string number = Trimmed(FindXmlAttribute(t, "number"));
      if (!number.empty() && number != "1") continue;
      double chromatic = 0, octave = 0;
      if (!ReadNumber(XmlChildText(t, "chromatic"), chromatic)) chromatic = 0;
      if (!ReadNumber(XmlChildText(t, "octave-change"), octave)) octave = 0;
      // The sum is in semitones: chromatic -2 with octave-change -1 gives -14. A missing or
      // unreadable child counts as 0.
      const double shift = std::round(chromatic) + 12 * std::round(octave);
      // A shift past the limit is counted as dropped, and the transposition already in force
      // stays.
      if (std::abs(shift) > kMaxWrittenTranspose) {
        ++Data.DroppedItems;
        return;
      }
      Shift = static_cast<int32_t>(shift);
      return;
    }
  }

  // Works through the attributes in file order once the transposition is known. Keys and meters
  // are stored with the current position, while divisions, staves and staff lines change how later
  // elements of the part are read.
  void ReadAttributes(xmlNode* a) {
    ReadTranspose(a);
    for (xmlNode* c = a->children; c; c = c->next) {
      if (XmlNameIs(c, "staves")) {
        Staves = ClampedRound(NumberOr(XmlNodeText(c), 1), 1, 99);
      } else if (XmlNameIs(c, "staff-details")) {
        if (xmlNode* capo = FindXmlChild(c, "capo"))
          XmlImport.XmlPartCapo[PartNo] = ClampedRound(NumberOr(XmlNodeText(capo), 0), 0, 24);
        if (xmlNode* lines = FindXmlChild(c, "staff-lines"))
          StaffLines = ClampedRound(NumberOr(XmlNodeText(lines), 0), 0, 99);
        // TuningCount runs on over the whole part, so no more than six tuning lines are kept, even
        // when several staff-details elements give them.
        for (xmlNode* t = FindXmlChild(c, "staff-tuning"); t && TuningCount < 6;
             t = FindNextXmlChild(c, "staff-tuning", t)) {
          TuningStep[TuningCount] = Trimmed(XmlChildText(t, "tuning-step"));
          double oct;
          // The octave is stored one higher so that step + 12 x octave is the MIDI note: E in
          // octave 2 becomes 4 + 12 * 3 = 40. An unreadable octave is stored as empty text, which
          // MatchImportedTuning refuses.
          TuningOctave[TuningCount] =
              ReadNumber(XmlChildText(t, "tuning-octave"), oct) ? std::to_string(ClampedRound(oct, -9, 99) + 1) : "";
          ++TuningCount;
        }
        if (StaffLines > 3) MatchImportedTuning();
      } else if (XmlNameIs(c, "divisions")) {
        const double d = NumberOr(XmlNodeText(c), 1);
        Divisions = d > 0 ? d : 1;
      } else if (XmlNameIs(c, "key")) {
        double f;
        // Keys outside seven flats to seven sharps are passed over, and the key before them stays
        // in force.
        if (ReadNumber(XmlChildText(c, "fifths"), f) && f >= -7 && f <= 7) {
          // A transposing part's written key becomes the sounding key.
          const int32_t fifths = static_cast<int32_t>(std::lround(f));
          const int32_t key = Shift != 0 ? TransposeKeySignature(Shift, fifths) : fifths;
          Add(Part->Keys, kMaxXmlSmallItems, XmlKeyItem{Pos(), static_cast<int8_t>(key)});
        }
      } else if (XmlNameIs(c, "time")) {
        double beats, type;
        // "3+2" and other compound beats are not read as numbers and are skipped.
        if (!ReadNumber(XmlChildText(c, "beats"), beats) || !ReadNumber(XmlChildText(c, "beat-type"), type)) continue;
        const int b = static_cast<int>(std::lround(beats)), t = static_cast<int>(std::lround(type));
        // t & (t - 1) is 0 just for powers of two: 8 & 7 is 0, while 6 & 5 is 4 and refuses a beat
        // type of 6. The upper limits 99 and 64 also let both values fit into a byte.
        if (b <= 0 || b > 99 || t <= 0 || t > 64 || (t & (t - 1)) != 0) {
          ++Data.DroppedItems;
          continue;
        }
        Add(Part->Times, kMaxXmlSmallItems, XmlTimeItem{Pos(), static_cast<uint8_t>(b), static_cast<uint8_t>(t)});
      }
    }
  }

  // Tuning lines read from the lowest string: line j goes to place 7 - j.
  void MatchImportedTuning() {
    // Fewer than four strings, or a gap among the first four, leave the part without a tuning, and
    // ApplyTuning then changes nothing.
    if (TuningCount < 4) return;
    for (int i = 0; i < 4; ++i)
      if (TuningStep[i].empty() || TuningOctave[i].empty()) return;
    // Places that get no string stay 0. Four strings fill places 5 down to 2, so places 0 and 1
    // are 0 in the comparison with the table.
    uint8_t notes[6] = {};
    for (int j = 0; j < TuningCount; ++j) {
      const int pc = PitchClassOfStep(TuningStep[j]);
      double oct;
      if (pc < 0 || !ReadNumber(TuningOctave[j], oct)) return;
      const int note = pc + 12 * static_cast<int>(oct);
      if (note < 0 || note > 127) return;
      notes[6 - 1 - j] = static_cast<uint8_t>(note);
    }
    TXmlTuningMatch& m = Part->Tuning;
    // Set after the last return for unreadable strings, so a tuning that counts as found has notes
    // for the strings that were read.
    m.Found = true;
    // Entries 1..17 of the table are the named tunings (0 is "None").
    for (int e = 1; e < kTablatureTypeCount; ++e)
      if (std::equal(notes, notes + 6, TablatureTunings[e])) {
        m.Type = static_cast<uint8_t>(e);
        std::copy(notes, notes + 6, m.Notes);
        return;
      }
    // No exact match, so the named tunings are tried again with all six strings moved by the same
    // number of semitones. Strings that lie 2 above a table entry match it at off = 2; the entry's
    // own notes are stored, and ApplyNotes writes the 2 as the capo fret.
    for (int off = -8; off <= 14; ++off)
      for (int e = 1; e < kTablatureTypeCount; ++e) {
        bool same = true;
        for (int i = 0; i < 6 && same; ++i) same = TablatureTunings[e][i] + off == notes[i];
        if (same) {
          XmlImport.XmlPartTuningOffset[PartNo] = off;
          m.Type = static_cast<uint8_t>(e);
          std::copy(TablatureTunings[e], TablatureTunings[e] + 6, m.Notes);
          return;
        }
      }
    m.Type = kTablatureTypeCount;  // the user's own tuning
    std::copy(notes, notes + 6, m.Notes);
  }

  // Gives the step with its sign, so B with alter -1 becomes "Bb". Alterations other than -1 and 1
  // add no sign.
  static std::string Altered(xmlNode* node, const char* step, const char* alter) {
    std::string s = Trimmed(XmlChildText(node, step));
    const double a = NumberOr(XmlChildText(node, alter), 0);
    if (a == -1) s += "b";
    if (a == 1) s += "#";
    return s;
  }

  void ReadHarmony(xmlNode* h) {
    XmlHarmonyItem item;
    // A chord's "offset" places it after the position, as on beat 3 of a bar
    // whose notes run on.
    const int64_t offset = FindXmlChild(h, "offset") ? Scaled(XmlChildText(h, "offset")) : 0;
    item.Start = static_cast<int32_t>(std::clamp<int64_t>(Position + offset, 0, kMaxXmlPosition));
    // The shift is kept with the chord because the transposition can change within a part;
    // PlaceImportedChord applies it once the chord text is parsed.
    item.Shift = static_cast<int8_t>(Shift);
    if (xmlNode* root = FindXmlChild(h, "root")) item.Root = Altered(root, "root-step", "root-alter");
    if (xmlNode* kind = FindXmlChild(h, "kind")) {
      item.Kind = Trimmed(XmlNodeText(kind));
      item.KindText = FindXmlAttribute(kind, "text");
    }
    if (xmlNode* bass = FindXmlChild(h, "bass")) item.Bass = Altered(bass, "bass-step", "bass-alter");
    // An item has room for six degrees; further ones are passed over without being counted as
    // dropped.
    for (xmlNode* d = FindXmlChild(h, "degree"); d && item.DegreeCount < 6; d = FindNextXmlChild(h, "degree", d)) {
      std::string v = Trimmed(XmlChildText(d, "degree-value"));
      const double a = NumberOr(XmlChildText(d, "degree-alter"), 0);
      // The sign goes in front of the number, as chord text has it: value 5 with alter -1 becomes
      // "b5".
      if (a == -1) v = "b" + v;
      if (a == 1) v = "#" + v;
      item.DegreeType[item.DegreeCount] = Trimmed(XmlChildText(d, "degree-type"));
      item.DegreeValue[item.DegreeCount] = v;
      ++item.DegreeCount;
    }
    // A harmony with no root gives no chord text to parse, so it is left out and not counted as a
    // loss.
    if (item.Root.empty()) return;
    Add(Part->Harmonies, kMaxXmlHarmonyItems, item);
  }

  // Gives 0 when no placement is named. A rehearsal mark of one capital letter has its own values,
  // none of them negative, because it goes through InsertSymbolGroup as a controller value, where
  // -32 would turn into 224 and be capped at 127. Above the upper staff, "A" gives 32 and "Intro"
  // gives -32. ApplyNotes tests for such letters in the same way, so the two tests must stay
  // alike.
  static int8_t PlacementOf(const std::string& text, bool rehearsal, uint8_t staff, const std::string& placement) {
    const std::string p = Lower(placement);
    if (p != "above" && p != "below") return 0;
    const bool letter = rehearsal && text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z';
    const bool above = p == "above";
    if (letter) return staff == 0 ? (above ? 32 : 64) : (above ? 78 : 110);
    return staff == 0 ? (above ? -32 : -10) : (above ? 8 : 32);
  }

  void ReadDirection(xmlNode* d) {
    if (xmlNode* sound = FindXmlChild(d, "sound"))
      if (HasXmlAttribute(sound, "tempo")) AddTempo(FindXmlAttribute(sound, "tempo"));
    SetStaff(d);
    const int64_t offset = FindXmlChild(d, "offset") ? Scaled(XmlChildText(d, "offset")) : 0;
    const std::string placement = FindXmlAttribute(d, "placement");
    for (xmlNode* dt = FindXmlChild(d, "direction-type"); dt; dt = FindNextXmlChild(d, "direction-type", dt))
      for (xmlNode* c = dt->children; c; c = c->next) {
        const bool rehearsal = XmlNameIs(c, "rehearsal");
        if (rehearsal || XmlNameIs(c, "words")) {
          XmlNoteItem item;
          item.Text = Trimmed(XmlNodeText(c));
          if (item.Text.empty()) continue;
          item.IsDirection = 1;
          item.IsRehearsal = rehearsal ? 1 : 0;
          item.Start = static_cast<int32_t>(std::clamp<int64_t>(Position + offset, 0, kMaxXmlPosition));
          item.Placement = PlacementOf(item.Text, rehearsal, CurrentStaff, placement);
          // Words and rehearsal marks share the list with the notes, so code that walks it must
          // test IsDirection before it uses a pitch.
          Add(Part->Notes, kMaxXmlNoteItems, item);
        } else if (XmlNameIs(c, "wedge")) {
          // A hairpin is stored with end 0, which means still open. A "stop" does not say which
          // kind it ends, so the predicate accepts both 2 and 3.
          const std::string type = Lower(FindXmlAttribute(c, "type"));
          if (type == "crescendo" || type == "diminuendo")
            Add(Part->Symbols, kMaxXmlSmallItems,
                XmlSymbolItem{static_cast<uint8_t>(type == "crescendo" ? 2 : 3), CurrentStaff, Tick(), 0});
          else if (type == "stop")
            CloseSymbol([](uint8_t k) { return k == 2 || k == 3; });
        }
      }
  }

  // Searches from the newest symbol back, so of two open ones on a staff the one opened last is
  // closed first. A stop with no open partner does nothing, and a range still at end 0 after the
  // read is not written to the song.
  template <class Pred>
  void CloseSymbol(Pred kindMatches) {
    for (auto it = Part->Symbols.rbegin(); it != Part->Symbols.rend(); ++it)
      if (kindMatches(it->Kind) && it->Staff == CurrentStaff && it->EndTick == 0) {
        it->EndTick = Tick();
        return;
      }
  }

  // A tempo that is no number, or is not above 0, is counted as dropped and never reaches the
  // tempo list.
  void AddTempo(const std::string& text) {
    double bpm;
    if (!ReadNumber(text, bpm) || bpm <= 0) {
      ++Data.DroppedItems;
      return;
    }
    Add(Part->Tempos, kMaxXmlSmallItems, XmlTempoItem{Pos(), bpm});
  }

  void ReadNotations(xmlNode* note) {
    for (xmlNode* n = FindXmlChild(note, "notations"); n; n = FindNextXmlChild(note, "notations", n)) {
      for (xmlNode* a = FindXmlChild(n, "articulations"); a; a = FindNextXmlChild(n, "articulations", a)) {
        // One note can carry several of these marks, and each becomes a symbol of its own with no
        // end. The kinds 4 to 8 are indexes into kValue in ApplyMusicXmlImport, so the two tables
        // must change together.
        static const struct {
          const char* name;
          uint8_t kind;
        } kArticulations[] = {{"staccato", 4}, {"staccatissimo", 5}, {"strong-accent", 8}, {"accent", 6}, {"tenuto", 7}};
        for (const auto& art : kArticulations)
          if (FindXmlChild(a, art.name))
            Add(Part->Symbols, kMaxXmlSmallItems, XmlSymbolItem{art.kind, CurrentStaff, Tick(), 0});
      }
      for (xmlNode* s = FindXmlChild(n, "slur"); s; s = FindNextXmlChild(n, "slur", s)) {
        const std::string type = Lower(FindXmlAttribute(s, "type"));
        if (type == "start")
          Add(Part->Symbols, kMaxXmlSmallItems, XmlSymbolItem{1, CurrentStaff, Tick(), 0});
        else if (type == "stop")
          CloseSymbol([](uint8_t k) { return k == 1; });
      }
    }
  }

  // Builds one list item from a note, and moves the position whether or not the item is kept. A
  // hidden note takes up its time and is stored as not visible, but its slurs and articulations
  // are not read.
  void ReadNote(xmlNode* note) {
    const bool visible = Lower(FindXmlAttribute(note, "print-object")) != "no";
    SetStaff(note);
    if (visible) ReadNotations(note);
    if (FindXmlChild(note, "rest")) {
      Move(Scaled(XmlChildText(note, "duration")));
      return;
    }
    // A chord note starts with the note before it; Move then adds its own duration again. After a
    // C of 120 at position 0, a chord E also starts at 0 and leaves the position at 120.
    if (FindXmlChild(note, "chord")) Position = LastNoteStart;
    xmlNode* pitch = FindXmlChild(note, "pitch");
    // An unpitched note gives -1: it is not stored and not counted as dropped, yet its duration
    // still moves the position.
    const int pc = pitch ? PitchClassOfStep(XmlChildText(pitch, "step")) : -1;
    XmlNoteItem item;
    bool keep = pc >= 0;
    if (keep) {
      item.Visible = visible ? 1 : 0;
      // C in octave 4 is 0 + (4 + 1) * 12 = 60. Fractional alterations are rounded to whole
      // semitones, and Shift turns the written pitch into the sounding one.
      double pitchValue = pc + (NumberOr(XmlChildText(pitch, "octave"), 4) + 1) * 12 +
                          std::round(NumberOr(XmlChildText(pitch, "alter"), 0)) + Shift;
      if (!NoteSeen) {
        // The opposite sign of Shift: an instrument that sounds 2 semitones below its notation has
        // Shift -2 and a written transposition of 2.
        Part->WrittenTranspose = static_cast<int8_t>(-Shift);
        NoteSeen = true;
      }
      bool onString = false;
      if (StaffLines > 0)
        for (xmlNode* n = FindXmlChild(note, "notations"); n && !onString; n = FindNextXmlChild(note, "notations", n))
          if (xmlNode* tech = FindXmlChild(n, "technical"))
            if (xmlNode* s = FindXmlChild(tech, "string")) {
              onString = true;
              const double str = NumberOr(XmlNodeText(s), 1);
              // The channel is stored from 0, so string 1 gives 10 and string 6 gives 15; a
              // seventh string has no channel left.
              if (str < 1 || str + 9 > 15) keep = false;  // past channel 16
              else item.Channel = static_cast<uint8_t>(std::lround(str) + 9);
            }
      if (!onString && Staves == 2) {
        if (xmlNode* s = FindXmlChild(note, "staff")) {
          const double st = NumberOr(XmlNodeText(s), 1);
          // On a two-staff part the upper staff goes to stored channel 8 and the lower to 7, and
          // the part is marked for hand splitting. A note that carries a string number keeps the
          // channel of its string instead.
          if (st == 1) item.Channel = 8;
          if (st == 2) item.Channel = 7;
          if (st == 1 || st == 2) Part->HandSplitting = true;
        }
      }
      if (!(pitchValue >= 0 && pitchValue <= 127)) keep = false;
      else item.Pitch = static_cast<uint8_t>(pitchValue);
      if (!keep) ++Data.DroppedItems;
    }
    if (keep) {
      // One lyric per note is read, the first in the file, so further verses are left out.
      if (xmlNode* lyric = FindXmlChild(note, "lyric")) {
        std::string text = XmlChildText(lyric, "text");
        if (!text.empty()) {
          const std::string syl = Lower(Trimmed(XmlChildText(lyric, "syllabic")));
          // A syllable with more of the word to come ends in a dash: "Hal" marked "begin" becomes
          // "Hal-". A dash already there is not doubled.
          if ((syl == "begin" || syl == "middle") && text.back() != '-') text += "-";
          item.Text = text;
        }
      }
    }
    xmlNode* duration = FindXmlChild(note, "duration");
    item.Start = Pos();
    // A note without a duration, such as a grace note, is kept with length 0 at the current
    // position and moves nothing.
    if (duration) {
      item.Velocity = static_cast<uint8_t>(Velocity);
      const int64_t len = std::max<int64_t>(0, Scaled(XmlNodeText(duration)));
      item.Length = static_cast<int32_t>(std::min<int64_t>(len, kMaxXmlPosition));
      LastNoteStart = Position;
      Move(len);
      // Attack and release change how the note sounds, not where the next one is written, so they
      // come after Move. With length 120, attack 10 and release -10 in 120ths, the note starts 10
      // later and lasts 120 - 10 - 10 = 100.
      if (HasXmlAttribute(note, "attack")) {
        const int64_t attack = Scaled(FindXmlAttribute(note, "attack"));
        item.Start = static_cast<int32_t>(std::clamp<int64_t>(item.Start + attack, 0, kMaxXmlPosition));
        if (HasXmlAttribute(note, "release"))
          item.Length = static_cast<int32_t>(
              std::clamp<int64_t>(item.Length + Scaled(FindXmlAttribute(note, "release")) - attack, 0, kMaxXmlPosition));
      } else if (HasXmlAttribute(note, "release")) {
        item.Length = static_cast<int32_t>(
            std::clamp<int64_t>(item.Length + Scaled(FindXmlAttribute(note, "release")), 0, kMaxXmlPosition));
      }
    } else {
      item.Velocity = static_cast<uint8_t>(Velocity);
      item.Length = 0;
    }
    // Leaving no earlier than this lets a note that is not kept still take up its time, so the
    // notes after it stay in place.
    if (!keep) return;
    bool start = false, stop = false;
    for (xmlNode* t = FindXmlChild(note, "tie"); t; t = FindNextXmlChild(note, "tie", t)) {
      const std::string type = Lower(FindXmlAttribute(t, "type"));
      start = start || type == "start";
      stop = stop || type == "stop";
    }
    // 0 is untied, 1 starts a tie, 2 ends one, and 3 does both in the middle of a chain.
    // ApplyNotes inserts just 0 and 1 and takes the length of a chain from its end.
    item.Tie = start ? (stop ? 3 : 1) : (stop ? 2 : 0);
    Add(Part->Notes, kMaxXmlNoteItems, item);
  }

  void ReadSound(xmlNode* s) {
    if (HasXmlAttribute(s, "dynamics")) {
      // Dynamics are a percentage of velocity 90: 50 gives 45, while 200 would give 180 and is
      // held at 127. An unreadable value leaves the velocity as it was.
      double d;
      // A velocity of 0 would turn every later note into a note-off: 1 is the softest.
      if (ReadNumber(FindXmlAttribute(s, "dynamics"), d)) Velocity = ClampedRound(d * 90 / 100, 1, 127);
    }
    if (HasXmlAttribute(s, "tempo")) AddTempo(FindXmlAttribute(s, "tempo"));
  }
};

// The k-th score-part fills row k of the tables, and TScoreReader numbers the part elements in the
// order they come. The ids are not compared, so names and mixer values reach the right part when
// both orders agree.
void ReadPartList(xmlNode* list) {
  int k = 0;
  for (xmlNode* sp = FindXmlChild(list, "score-part"); sp; sp = FindNextXmlChild(list, "score-part", sp)) {
    if (++k > kMaxXmlParts) break;
    XmlImport.XmlPartName[k] = Trimmed(XmlChildText(sp, "part-name"));
    XmlPartInfoRec& info = XmlImport.XmlPartInfo[k];
    if (xmlNode* mi = FindXmlChild(sp, "midi-instrument")) {
      double v;
      // Channels stay numbered from 1 here, while programs, numbered from 1 in the file, are
      // stored from 0. A missing or unreadable value keeps the default that ResetXmlPartTables put
      // in.
      if (ReadNumber(XmlChildText(mi, "midi-channel"), v)) info.Channel = static_cast<uint8_t>(ClampedRound(v, 1, 16));
      if (ReadNumber(XmlChildText(mi, "midi-program"), v))
        info.Program = static_cast<uint8_t>(ClampedRound(v - 1, 0, 127));
      // The file gives a percentage: 80 becomes 101.6 and is stored as 102.
      if (ReadNumber(XmlChildText(mi, "volume"), v)) info.Volume = static_cast<uint8_t>(ClampedRound(v / 100 * 127, 0, 127));
      // The file gives degrees. 0 becomes the centre 64, 90 becomes 63 + 64 = 127 and -90 becomes
      // 1; angles behind the listener are held at those ends.
      if (ReadNumber(XmlChildText(mi, "pan"), v)) info.Pan = ClampedRound(v * 0.7, -63, 63) + 64;
    }
  }
}

// Joins the non-empty children of one name with commas, whatever their type attribute says, so a
// composer and a lyricist given as creators end up in one text.
std::string JoinChildren(xmlNode* node, const char* name) {
  std::string out;
  for (xmlNode* c = FindXmlChild(node, name); c; c = FindNextXmlChild(node, name, c)) {
    const std::string v = Trimmed(XmlNodeText(c));
    if (v.empty()) continue;
    if (!out.empty()) out += ", ";
    out += v;
  }
  return out;
}

std::string Cut(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  // The limit n counts bytes. s[cut] is the first byte left out; if it continues a character, the
  // cut moves back to that character's start. A two-byte letter on bytes 54 and 55 is dropped
  // whole when n is 55.
  size_t cut = n;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
  return s.substr(0, cut);
}

}  // namespace

void ResetXmlPartTables(bool Import) {
  XmlImport.TuningMatched = false;
  int first = Import ? NextEmptyTrackAfter(0) : 0;
  for (int i = 1; i <= kMaxXmlParts; ++i) {
    XmlImport.XmlPartCapo[i] = 0;
    XmlImport.XmlPartTuningOffset[i] = 0;
    XmlImport.XmlPartName[i].clear();
    XmlImport.XmlPartInfo[i] = XmlPartInfoRec{};
    // No part is loaded until its entry is set after the reset; ApplyMusicXmlImport passes over
    // parts left at 0.
    XmlImport.XmlPartLoad[i] = 0;
    if (!Import)
      XmlImport.XmlPartDestTrack[i] = static_cast<uint8_t>(i);
    else
      XmlImport.XmlPartDestTrack[i] = static_cast<uint8_t>(first > 0 ? first : (i == 1 ? 1 : XmlImport.XmlPartDestTrack[i - 1]));
  }
}

namespace {

// The children of a score's root in document order: identification, work,
// the part list and each part measure by measure. Fed from a parsed tree or
// from a stream; both give the same lists.
class TScoreReader {
 public:
  explicit TScoreReader(TXmlImportData& data) : Data(data), Reader(data) {}

  // A child of the root other than a part.
  void ReadTopElement(xmlNode* c) {
    if (XmlNameIs(c, "identification")) {
      const std::string creators = JoinChildren(c, "creator");
      if (!creators.empty()) Data.Composer = creators, Data.HasComposer = true;
      const std::string rights = JoinChildren(c, "rights");
      if (!rights.empty()) Data.Copyright = rights, Data.HasCopyright = true;
    } else if (XmlNameIs(c, "work")) {
      if (xmlNode* t = FindXmlChild(c, "work-title")) Data.Title = Trimmed(XmlNodeText(t)), Data.HasTitle = true;
    } else if (XmlNameIs(c, "part-list")) {
      ReadPartList(c);
    }
  }

  // A part element as it starts (its attributes are all that is read); false
  // when it is past the parts kept, and then its measures are not read.
  bool BeginPart(xmlNode* part) {
    if (Parts >= kMaxXmlParts) {
      ++Data.DroppedParts;
      return false;
    }
    ++Parts;
    // The name from the part list wins. The id stands in where that list gave none, which is why
    // the list has to be read before the parts.
    if (XmlImport.XmlPartName[Parts].empty()) XmlImport.XmlPartName[Parts] = Trimmed(FindXmlAttribute(part, "id"));
    // The new list must be in place before Reader.BeginPart, which takes the last element as its
    // own.
    Data.Parts.emplace_back();
    Reader.BeginPart(Parts);
    return true;
  }

  void ReadMeasure(xmlNode* measure) { Reader.ReadMeasure(measure); }

  // A score without parts counts as a failed read. ImportMusicXML knows this case by its message
  // text, so both places must use the same catalogue number.
  bool Finish(std::string& Error) const {
    if (Parts == 0) {
      Error = PS(6067);
      return false;
    }
    return true;
  }

 private:
  TXmlImportData& Data;
  TPartReader Reader;
  int Parts = 0;
};

bool IsTimewiseRoot(const xmlNode* root) {
  return Lower(reinterpret_cast<const char*>(root->name)).find("timewise") != std::string::npos;
}

// Reads a score from a stream, holding one measure (or one other child of
// the root) at a time. With stopAtTimewise a timewise root stops the read
// before anything is read, with timewise set.
bool ReadMusicXmlStream(TXmlStream& stream, TXmlImportData& data, std::string& Error, bool stopAtTimewise,
                        bool& timewise) {
  // Cleared first because the caller uses it to tell a timewise score from a real fault; both make
  // this function return false.
  timewise = false;
  TScoreReader score(data);
  bool inPart = false;
  int depth = 0;
  while (xmlNode* e = stream.NextElement(depth)) {
    // The root is not skipped, since a skip would pass over its children as well; the loop goes on
    // into them.
    if (depth == 0) {
      if (stopAtTimewise && IsTimewiseRoot(e)) {
        timewise = true;
        return false;
      }
      continue;
    }
    if (depth == 1) {
      if (XmlNameIs(e, "part")) {
        // A part that is kept is not expanded or skipped, so its measures arrive one by one at
        // depth 2. A part over the limit is skipped as a whole.
        inPart = score.BeginPart(e);
        if (!inPart) stream.Skip();
        continue;
      }
      inPart = false;
      if (xmlNode* whole = stream.Expand()) score.ReadTopElement(whole);
    } else if (depth == 2 && inPart && XmlNameIs(e, "measure")) {
      // Expand builds the tree of this one measure, and the Skip after it moves past the same
      // element, so its notes do not turn up again as separate elements.
      if (xmlNode* whole = stream.Expand()) score.ReadMeasure(whole);
    }
    stream.Skip();
  }
  // The loop ends in the same way at the end of the file and at a fault, so the stream has to be
  // asked which of the two it was.
  if (stream.Failed(Error)) return false;
  return score.Finish(Error);
}

}  // namespace

// Does the work of the streaming reader on a tree already in memory. A document without a root
// ends in the "no parts" error, and the document is not freed here.
bool ReadMusicXmlDocument(xmlDoc* doc, TXmlImportData& data, std::string& Error) {
  xmlNode* root = xmlDocGetRootElement(doc);
  TScoreReader score(data);
  for (xmlNode* c = root ? root->children : nullptr; c; c = c->next) {
    if (!XmlNameIs(c, "part")) {
      score.ReadTopElement(c);
    } else if (score.BeginPart(c)) {
      for (xmlNode* m = FindXmlChild(c, "measure"); m; m = FindNextXmlChild(c, "measure", m)) score.ReadMeasure(m);
    }
  }
  return score.Finish(Error);
}

namespace {

// The transform of a loaded timewise score (FileName names it in messages).
std::string TransformTimewise(xmlDoc* source, const std::string& FileName, std::string& Error) {
  const std::string out = TempFolderPath() + "Temp_PartWise.xml";
  // The result has a fixed name, so an earlier one is removed first; otherwise it could pass for
  // the outcome of this run.
  std::remove(out.c_str());
  const std::string sheetPath = ResourceFolderPath() + "Data/Timepart.xsl";
  std::string err;
  TXmlDocPtr sheetDoc = LoadXmlDocument(sheetPath, err);
  if (!sheetDoc) {
    Error = "The stylesheet for timewise scores is missing or damaged: " + err;
    return {};
  }
  xsltStylesheetPtr sheet = xsltParseStylesheetDoc(sheetDoc.get());
  if (!sheet) {
    Error = "The stylesheet " + sheetPath + " cannot be used.";
    return {};
  }
  sheetDoc.release();  // owned by the stylesheet now
  // The transform may read nothing, write nothing and reach no network.
  xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
  for (xsltSecurityOption o : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                               XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
    xsltSetSecurityPrefs(prefs, o, xsltSecurityForbid);
  xsltTransformContextPtr ctxt = xsltNewTransformContext(sheet, source);
  xmlDoc* result = nullptr;
  // The transform runs just when the limits were attached to the context. If that fails, result
  // stays null and the call ends with the conversion error.
  if (ctxt && xsltSetCtxtSecurityPrefs(prefs, ctxt) == 0)
    result = xsltApplyStylesheetUser(sheet, source, nullptr, nullptr, nullptr, ctxt);
  bool saved = false;
  if (result && xmlDocGetRootElement(result)) {
    // Written through a new file of ours renamed into place: never through a
    // link left at the fixed name.
    xmlChar* text = nullptr;
    int size = 0;
    // Serializing through the stylesheet applies its output settings, such as the encoding. The
    // text belongs to libxml and is released with xmlFree.
    if (xsltSaveResultToString(&text, &size, result, sheet) == 0 && text)
      saved = WriteFileReplacing(out, std::string(reinterpret_cast<const char*>(text), size_t(size)), 0600);
    if (text) xmlFree(text);
  }
  if (result) xmlFreeDoc(result);
  // The context refers to the stylesheet and the limits, so it goes before them. The source tree
  // belongs to the caller and is left alone.
  if (ctxt) xsltFreeTransformContext(ctxt);
  xsltFreeSecurityPrefs(prefs);
  xsltFreeStylesheet(sheet);
  std::error_code ec;
  if (!saved || !std::filesystem::is_regular_file(out, ec)) {
    Error = FileName + ": the timewise score could not be converted.";
    return {};
  }
  return out;
}

bool IsCompressedScoreName(const std::string& FileName) {
  return Lower(std::filesystem::path(FileName).extension().string()) == ".mxl";
}

}  // namespace

// Returns the path of the converted temporary file, or an empty string with Error set. The next
// conversion replaces that file, so it must be used before then.
std::string ConvertTimewiseToPartwise(const std::string& FileName, std::string& Error) {
  TXmlDocPtr source = LoadXmlDocument(FileName, Error);
  if (!source) return {};
  return TransformTimewise(source.get(), FileName, Error);
}

bool ReadMusicXmlFile(const std::string& FileName, TXmlImportData& data, std::string& Error) {
  // A compressed score (".mxl", or any score that is a zip container) is
  // unpacked into memory once and streamed from there; a plain file is
  // streamed as it is read.
  const bool compressed = IsCompressedScoreName(FileName) || FileLooksLikeZip(FileName);
  // Declared outside the block because a zipped timewise score is parsed a second time from these
  // same bytes, without unpacking the file again.
  std::vector<uint8_t> score;
  std::string name = FileName;
  bool timewise = false;
  {
    // The block ends the stream's life before the whole tree is loaded and before the bytes it
    // reads from are released.
    TXmlStream stream;
    if (compressed) {
      std::string inner;
      if (!ReadMxlScore(FileName, score, inner, Error)) return false;
      name = std::filesystem::path(FileName).filename().string() + " (" + inner + ")";
      if (!stream.OpenBytes(reinterpret_cast<const char*>(score.data()), score.size(), name, Error)) return false;
    } else if (!stream.OpenFile(FileName, Error)) {
      return false;
    }
    if (ReadMusicXmlStream(stream, data, Error, true, timewise)) return true;
    // Parts read before a fault further on are not kept.
    data = TXmlImportData{};
    // Here Error already holds the reason for the failure; a timewise score is the one case that
    // goes on.
    if (!timewise) return false;
  }
  // A timewise score goes through the stylesheet as a whole tree; the
  // partwise score it gives is streamed.
  TXmlDocPtr doc = compressed ? ParseXmlBytes(reinterpret_cast<const char*>(score.data()), score.size(), name, Error)
                              : LoadXmlDocument(FileName, Error);
  // Swapping with an empty vector really gives the memory back, where clear() would keep it. The
  // parsed tree no longer needs the bytes.
  std::vector<uint8_t>().swap(score);
  if (!doc) return false;
  const std::string partwise = TransformTimewise(doc.get(), FileName, Error);
  doc.reset();
  if (partwise.empty()) return false;
  TXmlStream stream;
  if (!stream.OpenFile(partwise, Error)) return false;
  // The converted score is read without the timewise check, so a file cannot be sent round for
  // conversion twice.
  if (ReadMusicXmlStream(stream, data, Error, false, timewise)) return true;
  data = TXmlImportData{};
  return false;
}

// The last resort for a chord whose display text cannot be parsed. Several kinds go to a near
// relative, such as major-11th to "Maj9", and a kind not in the table gives an empty suffix, which
// reads as a plain major chord.
std::string MusicXmlKindToChordSuffix(const std::string& kind) {
  static const struct {
    const char* kind;
    const char* suffix;
  } kTable[] = {{"major", ""},
                {"minor", "m"},
                {"augmented", "aug"},
                {"diminished", "dim"},
                {"dominant", "7"},
                {"major-seventh", "maj7"},
                {"minor-seventh", "m7"},
                {"diminished-seventh", "dim"},
                {"augmented-seventh", "7+"},
                {"half-diminished", "m7b5"},
                {"major-minor", "mMaj7"},
                {"major-sixth", "6"},
                {"minor-sixth", "m6"},
                {"dominant-ninth", "9"},
                {"major-ninth", "Maj9"},
                {"minor-ninth", "m9"},
                {"dominant-11th", "9sus"},
                {"major-11th", "Maj9"},
                {"minor-11th", "m11"},
                {"dominant-13th", "13"},
                {"major-13th", "Maj13"},
                {"minor-13th", "m13"},
                {"suspended-second", "2"},
                {"suspended-fourth", "sus"},
                {"power", "5"}};
  for (const auto& e : kTable)
    if (kind == e.kind) return e.suffix;
  return "";
}

namespace {

// Rebuilds chord text from the parts of a harmony and stores the parsed code in the slot of its
// time. Text that parses in none of the three spellings leaves the slot untouched.
void PlaceImportedChord(int32_t start, const std::string& root, const std::string& kind, std::string subtracted,
                        const std::string& bass, std::string kindText, int32_t shift, int32_t ppq) {
  size_t at = subtracted.find("#3");
  std::string upperKindText = kindText;
  for (char& c : upperKindText) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (at != std::string::npos) {
    subtracted.erase(at, 2);
    if (upperKindText.find("SUS") == std::string::npos) subtracted = "sus" + subtracted;
  }
  // A chord written as a seventh with the fourth among its subtracted degrees is taken as
  // suspended: root G, text "7" and subtracted "4" give "G7sus". Where the display text already
  // says SUS in any case, the degree is just removed.
  at = subtracted.find('4');
  if (at != std::string::npos) {
    subtracted.erase(at, 1);
    if (upperKindText.find("SUS") == std::string::npos) subtracted = "sus" + subtracted;
  }
  if (kindText.empty()) kindText = kind;
  // The spellings run from the most exact to the plainest, and the first that parses wins. Text
  // "-7" of kind minor-seventh on C is tried as "C-7" and at last as "Cm7" from the table.
  const std::string tries[3] = {root + kindText + subtracted, root + kindText, root + MusicXmlKindToChordSuffix(kind)};
  for (std::string t : tries) {
    if (!bass.empty()) t += "/" + bass;
    if (t.size() > 255) t.resize(255);
    uint16_t first = 0, second = 0;
    if (ParseChordText(t, first, second) && first != 0) {
      if (shift != 0) first = TransposeChord(first, shift, SongKeySig);
      const int32_t slot = ChordSlotOfTime(SongTickOf(start, ppq));
      // Chords past the end of the chord table are dropped, and of two chords in one slot the
      // later one stays.
      if (slot >= 0 && slot < kChordSlotCount) {
        SongChords[slot] = first;
        LastChordSlot = std::max(LastChordSlot, slot);
      }
      return;
    }
  }
}

// One controller into a track at a tick, before (or after) events of equal
// time, on the channel of the event it lands in front of.
void InsertNotationController(int t, uint8_t controller, uint8_t value, int32_t tick, bool afterEqual) {
  uint8_t channel = NotationSet.NotationInsertChannel & 0x0F;
  if (Song.TrackEventHeads[t]) {
    const EvRec* follow = nullptr;
    // The walk ends at the recorded tail and does not count on the last event's next pointer being
    // null.
    for (const EvRec* e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if (e->TimeStamp > tick || (!afterEqual && e->TimeStamp == tick)) {
        follow = e;
        break;
      }
    // With nothing after the tick, the first event of the track gives the channel; an empty track
    // uses the insert channel of the notation settings.
    if (!follow) follow = Song.TrackEventHeads[t];
    // Just the types 0x80 to 0xEF carry a channel in their low four bits; for other events, such
    // as texts, the default stays.
    if (follow->EventType >= 0x80 && follow->EventType < 0xF0) channel = follow->EventType & 0x0F;
  }
  if (!afterEqual) {
    InsertEvent(t, static_cast<uint8_t>(0xB0 | channel), controller, value, tick, 0, false);
    return;
  }
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  if (!e) return;
  std::memset(static_cast<void*>(e), 0, sizeof(EvRec));
  e->EventType = static_cast<uint8_t>(0xB0 | channel);
  e->ByteB = controller;
  e->ByteC = value;
  e->TimeStamp = tick;
  const bool wasEmpty = Song.TrackVars->EventCount[t] == 0;
  // The scratch list is shared, so its three pointers are saved, pointed at this single event for
  // the merge, and put back afterwards. Without that, a list already waiting there would be lost.
  const EvPntr h = ScratchHead, tl = ScratchTail, cur = ScratchCursor;
  ScratchHead = ScratchTail = ScratchCursor = e;
  MergeScratchIntoTrack(t, true);
  ScratchHead = h, ScratchTail = tl, ScratchCursor = cur;
  // This path bypasses InsertEvent, so the used tracks, the event counts and the song's end are
  // brought up to date by hand.
  if (wasEmpty) {
    ++Song.TrackVars->UsedTrackCount;
    if (t > Song.TrackVars->LastUsedTrack) Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(t);
  }
  ++Song.TrackVars->EventCount[t];
  ++TotalEventCount;
  if (tick > Song.TimeVars->EndTick) Song.TimeVars->EndTick = tick;
}

// The values in written order; before-equal controllers go in last value first.
void InsertSymbolGroup(int t, int32_t tick, std::initializer_list<uint8_t> values, bool afterEqual) {
  std::vector<std::pair<uint8_t, uint8_t>> list;
  bool first = true;
  for (uint8_t v : values) {
    // The first value carries the group controller and marks where the group begins; the rest
    // carry the data controller. Values above 127 do not fit a controller and are capped.
    list.emplace_back(first ? kSymbolGroupController : kSymbolDataController, static_cast<uint8_t>(std::min<int>(v, 127)));
    first = false;
  }
  // Each before-equal insert lands in front of the one made just before it. Putting {1, 0, 5} in
  // as 5, 0, 1 therefore leaves them in the track as 1, 0, 5.
  if (afterEqual)
    for (auto& [c, v] : list) InsertNotationController(t, c, v, tick, true);
  else
    for (auto it = list.rbegin(); it != list.rend(); ++it) InsertNotationController(t, it->first, it->second, tick, false);
}

void WriteRangedSymbol(int t, uint8_t type, uint8_t staff, int32_t start, int32_t length, bool slur) {
  length = std::max(0, length);
  // The length is split into whole units and a remainder, so a reader gets it back as hi *
  // kSymbolLengthUnit + lo. Lengths beyond 127 units are shortened by the cap.
  const uint8_t hi = static_cast<uint8_t>(std::min(127, length / kSymbolLengthUnit));
  const uint8_t lo = static_cast<uint8_t>(length % kSymbolLengthUnit);
  if (slur)
    InsertSymbolGroup(t, start, {type, staff, hi, lo, 0}, false);
  else
    InsertSymbolGroup(t, start, {type, staff, hi, lo}, false);
}

void SetBarKeySigChange(int32_t bar, int8_t fifths) {
  if (bar < 1) return;
  // The whole record is read and written back, so the other changes stored for the bar survive.
  TBarChangeRec rec = GetBarChange(bar);
  rec.KeySigChange = fifths;
  SetBarChange(bar, rec);
}

// The meter of a pickup of `length` (120ths) before bars of `time`: the
// time signature's beat unit, or a shorter one when the pickup needs it.
bool PickupMeter(int32_t length, const XmlTimeItem& time, uint8_t& num, uint8_t& den) {
  const int32_t full = int32_t(time.Beats) * 480 / std::max<int>(1, time.BeatType);
  if (length <= 0 || length >= full) return false;
  // In 4/4 a pickup of 180 is no multiple of the quarter, 120, but is three eighths of 60 and
  // gives 3/8. A pickup of 40, a triplet eighth, fits none of the units down to the 64th, so no
  // pickup bar is made.
  for (int d = std::max<int>(1, time.BeatType); d <= 64; d *= 2) {
    const int32_t unit = 480 / d;
    if (unit > 0 && length % unit == 0 && length / unit <= 99) {
      num = static_cast<uint8_t>(length / unit);
      den = static_cast<uint8_t>(d);
      return true;
    }
  }
  return false;
}

// These are program-wide options, not settings of a track, so the last loaded part with a tuning
// decides them.
void ApplyTuning(const TXmlTuningMatch& m) {
  if (!m.Found) return;
  XmlImport.TuningMatched = true;
  MainOptions.SetByte(MainOpt::GuitarTuningType, m.Type);
  for (int i = 0; i < 6; ++i) MainOptions.SetByte(MainOpt::GuitarOpenStrings + i, m.Notes[i]);
}

void ApplyNotes(const TXmlPartLists& p, int k, int t, int32_t ppq) {
  const auto& items = p.Notes;
  for (size_t i = 0; i < items.size(); ++i) {
    const XmlNoteItem& it = items[i];
    // Notes with tie 2 or 3 are not inserted, because the note that started the chain takes over
    // their length.
    if (!it.IsDirection && XmlImport.XmlLoadNotes && it.Visible && (it.Tie == 0 || it.Tie == 1)) {
      int pitch = it.Pitch;
      if (XmlImport.XmlPartCapo[k] != 0) {
        // A capo raises the sounding pitch, so fret 2 turns 60 into 62. A tuning offset sets the
        // capo option alone, and the pitch stays as read.
        pitch += XmlImport.XmlPartCapo[k];
        MainOptions.SetShortInt(MainOpt::GuitarCapoFret, static_cast<int8_t>(XmlImport.XmlPartCapo[k]));
      } else if (XmlImport.XmlPartTuningOffset[k] != 0) {
        MainOptions.SetShortInt(MainOpt::GuitarCapoFret, static_cast<int8_t>(XmlImport.XmlPartTuningOffset[k]));
      }
      if (pitch >= 0 && pitch <= 127) {
        const int32_t start = SongTickOf(it.Start, ppq);
        // The length is the difference of two rounded ticks, not a rounded length, so a note ends
        // exactly on the tick where the next one starts.
        int64_t dur = SongTickOf(static_cast<int64_t>(it.Start) + it.Length, ppq) - start;
        // Looks ahead for the first later note of the same pitch and channel that ends a tie, and
        // lasts until its end. A 240 at position 0 tied to a 120 at 240 becomes 360. With no such
        // note, the item's own length stays.
        if (it.Tie == 1)
          for (size_t j = i + 1; j < items.size(); ++j)
            if (!items[j].IsDirection && items[j].Pitch == it.Pitch && items[j].Channel == it.Channel &&
                items[j].Tie == 2) {
              dur = SongTickOf(static_cast<int64_t>(items[j].Start) + items[j].Length, ppq) - start;
              break;
            }
        InsertEvent(t, static_cast<uint8_t>(0x90 + (it.Channel & 0x0F)), static_cast<uint8_t>(pitch), it.Velocity, start,
                    static_cast<uint16_t>(std::clamp<int64_t>(dur, 0, 65535)), false);
      }
    }
    // Texts are handled outside the note test, so a lyric on a hidden or tied note still gets in,
    // even when notes are not loaded.
    if (it.Text.empty()) continue;
    const int32_t tick = SongTickOf(it.Start, ppq);
    // A single capital letter becomes a symbol group of type 9 with the letter's number, so "B" is
    // stored as 2. Longer rehearsal marks go on as tagged texts.
    if (it.IsDirection && it.IsRehearsal && it.Text.size() == 1 && it.Text[0] >= 'A' && it.Text[0] <= 'Z') {
      if (XmlImport.XmlLoadTextEvents)
        InsertSymbolGroup(t, tick, {9, static_cast<uint8_t>(it.Placement), static_cast<uint8_t>(it.Text[0] - 'A' + 1)},
                          true);
      continue;
    }
    uint16_t index = 0;
    if (it.IsDirection) {
      if (!XmlImport.XmlLoadTextEvents) continue;
      index = AddTaggedPoolText(it.IsRehearsal ? 2 : 1, static_cast<uint8_t>(t), it.Placement, it.Text);
    } else {
      if (!XmlImport.XmlLoadLyrics) continue;
      std::string text = it.Text;
      index = AddPoolText(text);
    }
    // Index 0 means that no text was stored, so no event is made that would point to nothing.
    if (index == 0) continue;
    EvPntr e = InsertEvent(t, kTextEventType, 0, 0, tick, 0, false);
    // A text event has no length of its own; its Dur field holds the index of the text in the
    // pool.
    if (e) e->Dur = index;
  }
}

}  // namespace

void ApplyMusicXmlImport(const TXmlImportData& data) {
  XmlImport.PickupBarCount = 0;
  // Switched on for the whole import and off again at the end. A return added in between would
  // leave it on.
  SuppressChordBeep = true;
  const int32_t ppq = SongPPQ();
  if (data.HasTitle) SongTitle = Cut(data.Title, 55);
  if (data.HasComposer) SongComposer = Cut(data.Composer, kSongComposerLength);
  if (data.HasCopyright) SongCopyright = Cut(data.Copyright, kSongCopyrightLength);
  bool timesInserted = false, keysInserted = false, temposInserted = false;
  const TXmlPartLists* first = data.Parts.empty() ? nullptr : &data.Parts.front();
  for (size_t n = 0; n < data.Parts.size(); ++n) {
    const int k = static_cast<int>(n) + 1;
    // A part that was not chosen writes nothing itself, but the first part's meters, keys, chords
    // and tempos can still serve the others through first.
    if (!XmlImport.XmlPartLoad[k]) continue;
    const int t = std::clamp<int>(XmlImport.XmlPartDestTrack[k], 1, kSongTrackCount);
    const TXmlPartLists& p = data.Parts[n];
    if (!XmlImport.XmlPartName[k].empty()) TrackNames[t] = Cut(XmlImport.XmlPartName[k], 60);
    const XmlPartInfoRec& info = XmlImport.XmlPartInfo[k];
    Song.TrackVars->Channel[t] = info.Channel;
    Song.TrackVars->Patch[t] = static_cast<int8_t>(info.Program);
    Song.MixerTable.Volume[t] = info.Volume;
    Song.MixerTable.Pan[t] = static_cast<uint8_t>(std::clamp(info.Pan, 1, 127));
    if (p.HandSplitting) HandSplitting = 1;
    ApplyTuning(p.Tuning);
    TrackWrittenTranspose[t] = p.WrittenTranspose;

    // A part without meters borrows the first part's, but just until some meter is in the song;
    // after that its own empty list is used. Keys and tempos follow the same rule.
    const bool ownTimes = !p.Times.empty() || timesInserted;
    const auto& times = ownTimes ? p.Times : first->Times;
    // A pickup is a short bar 1 of its own meter; the score's first time
    // signature then starts at bar 2.
    if (!timesInserted && !times.empty() && times.front().Start == 0) {
      // The pickup length has to come from the same part as the meters, since PickupMeter compares
      // the two.
      const int32_t pickup = ownTimes ? p.PickupLength : first->PickupLength;
      uint8_t num = 0, den = 0;
      if (PickupMeter(pickup, times.front(), num, den) && InsertMeter(1, num, den, false)) XmlImport.PickupBarCount = 1;
    }
    for (const XmlTimeItem& ti : times) {
      // With a pickup the opening meter goes to bar 2, straight after the short bar. Later changes
      // are looked up by tick, which needs the earlier meters to be in already.
      const uint16_t bar = ti.Start == 0 ? static_cast<uint16_t>(1 + XmlImport.PickupBarCount) : TickToMeasure(SongTickOf(ti.Start, ppq));
      if (InsertMeter(bar, ti.Beats, ti.BeatType, false)) timesInserted = true;
    }
    const auto& keys = !p.Keys.empty() || keysInserted ? p.Keys : first->Keys;
    for (const XmlKeyItem& ki : keys) {
      // The meters have to be in before the keys, because the bar of a key is found from its tick.
      SetBarKeySigChange(TickToMeasure(SongTickOf(ki.Start, ppq)), ki.Fifths);
      // The song's key is the one the score starts in.
      if (!keysInserted && ki.Start == 0) SongKeySig = ki.Fifths;
      keysInserted = true;
    }
    if (XmlImport.XmlLoadChords) {
      // The chords come after the keys because PlaceImportedChord passes SongKeySig on when it
      // transposes. A part without chords uses those of the first part.
      const auto& chords = !p.Harmonies.empty() ? p.Harmonies : first->Harmonies;
      for (const XmlHarmonyItem& h : chords) {
        std::string subtracted;
        for (int d = 0; d < h.DegreeCount; ++d)
          if (Lower(h.DegreeType[d]) == "subtract") subtracted += h.DegreeValue[d];
        PlaceImportedChord(h.Start, h.Root, h.Kind, subtracted, h.Bass, h.KindText, h.Shift, ppq);
      }
    }
    const auto& tempos = !p.Tempos.empty() || temposInserted ? p.Tempos : first->Tempos;
    for (const XmlTempoItem& te : tempos)
      if (InsertTempo(SongTickOf(te.Start, ppq), false, std::min(te.BPM, 2000.0))) temposInserted = true;

    if (!p.Notes.empty()) {
      Song.TrackVars->PlayState[t] = 2;
      Song.TrackVars->TrackType[t] = 1;
      ApplyNotes(p, k, t, ppq);
    }
    if (XmlImport.XmlLoadSymbols) {
      for (const XmlSymbolItem& s : p.Symbols) {
        const int32_t start = SongTickOf(s.StartTick, ppq), end = SongTickOf(s.EndTick, ppq);
        // A slur is drawn out a sixteenth past its recorded stop, 30 ticks at 120 per quarter.
        // Slurs and hairpins whose end is still 0 were never closed and are left out.
        if (s.Kind == 1 && s.EndTick > 0)
          WriteRangedSymbol(t, 0, s.Staff, start, end - start + static_cast<int32_t>(std::lround(ppq / 4.0)), true);
        else if ((s.Kind == 2 || s.Kind == 3) && s.EndTick > 0)
          WriteRangedSymbol(t, static_cast<uint8_t>(s.Kind - 1), s.Staff, start, end - start, false);
        else if (s.Kind >= 4 && s.Kind <= 8) {
          // Indexed by the symbol's kind, so staccato, kind 4, is written as 3; the entries before
          // it are there just to fill the places.
          static const uint8_t kValue[9] = {0, 0, 0, 0, 3, 4, 5, 6, 7};
          InsertSymbolGroup(t, start, {kValue[s.Kind], s.Staff}, false);
        }
      }
    }
  }
  UpdateLastChordSlot();
  SuppressChordBeep = false;
}

void SetSongFormOfScore(const TXmlImportData& data) {
  // A pickup sets the offset to -1, so bar 2, the first full bar, is counted as bar 1.
  BarNumberOffset = static_cast<int16_t>(-XmlImport.PickupBarCount);
  MainOptions.SetSmallInt(MainOpt::BarNumberOffset, BarNumberOffset);
  SongGenerationSettings.SetFlag(1);
  const int32_t first = 1 + XmlImport.PickupBarCount;
  // The score's last barline, else the song's end.
  const int32_t end = data.ScoreEnd > 0 ? SongTickOf(data.ScoreEnd, SongPPQ()) : Song.TimeVars ? int32_t(Song.TimeVars->EndTick) : 0;
  SongGenerationSettings.SetChorusBeginBar(first);
  // The tick of the last barline already belongs to the bar after it, so one tick less is looked
  // up. Four bars of 4/4 at 120 ticks per quarter end at 1920, and tick 1919 lies in bar 4. The
  // maximum keeps the end from falling before the first bar.
  SongGenerationSettings.SetChorusEndBar(std::max<int32_t>(first, TickToMeasure(std::max(0, end - 1))));
}

// Runs the import from the file to the finished song. False means an empty name, a read error or a
// cancelled dialog, and the song's notes are untouched in those cases. Import true adds to the
// song at hand and leaves its form alone.
bool ImportMusicXML(const std::string& FileName, bool Import, void (*ClearSong)()) {
  if (FileName.empty()) return false;
  ResetXmlPartTables(Import);
  TXmlImportData data;
  std::string error;
  const bool read = ReadMusicXmlFile(FileName, data, error);
  if (!read) {
    // A score without parts is a plain message, while other errors go to the error hook when one
    // is set.
    if (error == PS(6067))
      ShowFlashMessage(10000, error);
    else if (MusicXmlImportHooks.ShowImportError)
      MusicXmlImportHooks.ShowImportError(error);
    else
      ShowFlashMessage(10000, error);
    return false;
  }
  if (data.DroppedItems > 0 || data.DroppedParts > 0)
    ShowFlashMessage(10000, std::filesystem::path(FileName).filename().string() + ": " +
                                std::to_string(data.DroppedItems + data.DroppedParts) +
                                " items beyond the program's limits or out of range were left out.");
  const int partCount = static_cast<int>(data.Parts.size());
  // With no dialog hook set, the import stops as if it had been cancelled.
  if (!MusicXmlImportHooks.RunLoadXmlDialog || !MusicXmlImportHooks.RunLoadXmlDialog(partCount)) return false;
  // Clearing waits until the score is read and the dialog confirmed, so a bad file or a cancel
  // does not cost the user the open song.
  if (ClearSong) ClearSong();
  ApplyMusicXmlImport(data);
  if (!Import) SetSongFormOfScore(data);
  // The song now stands for the score: a save over it must not drop silently
  // what this import left out.
  if (!Import && data.DroppedParts > 0)
    NoteLoadLoss(FileName, std::to_string(data.DroppedParts) + " parts past the " + std::to_string(kMaxXmlParts) +
                               " a song takes");
  if (!Import && data.DroppedItems > 0)
    NoteLoadLoss(FileName, std::to_string(data.DroppedItems) + " items beyond the program's limits or out of range");
  return true;
}

}  // namespace vx
