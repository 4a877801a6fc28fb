/*
 * Turns a track's note events into the notes, rests and marks of the MusicXML writer without a
 * notation window. Note starts and ends are rounded to a 32nd-note grid and gathered into chords
 * per staff, and each staff is then written as one unbroken line of note values and rests, cut at
 * barlines. Slurs, wedges, texts and rehearsal marks follow in a second pass over the same event
 * list, which can also be called on its own. Both passes divide a two-staff track at pitch 60, so
 * a change to that split must be made in both.
 */
#include "notation/musicxml/musicxml_render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "notation/engine/musicxml_capture.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/staff_object.h"
#include "notation/musicxml/musicxml_export.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/text_pool.h"
#include "song/track_settings.h"

namespace vx {

namespace {

// Ticks already includes the dot: at 120 ticks per quarter a dotted quarter is {180, 4, 1}. Value
// is the denominator of the note value, 1 for a whole note and 32 for the shortest one used.
struct TPiece {
  int32_t Ticks;
  int32_t Value;
  uint8_t Dots;
};

// Note values from the longest, as the writer counts their ticks.
std::vector<TPiece> ValuesFor(int32_t ppq, bool wholeBarFits) {
  // The order must stay longest first, because Split takes the values greedily. At 120 ticks per
  // quarter the list runs 480 (only if wholeBarFits), 360, 240, 180, 120, 90, 60, 45, 30, 15.
  std::vector<TPiece> v;
  if (wholeBarFits) v.push_back({4 * ppq, 1, 0});
  v.push_back({3 * ppq, 2, 1});
  v.push_back({2 * ppq, 2, 0});
  v.push_back({ppq * 3 / 2, 4, 1});
  v.push_back({ppq, 4, 0});
  v.push_back({(ppq / 2) * 3 / 2, 8, 1});
  v.push_back({ppq / 2, 8, 0});
  v.push_back({(ppq / 4) * 3 / 2, 16, 1});
  v.push_back({ppq / 4, 16, 0});
  v.push_back({ppq / 8, 32, 0});
  // A very small ppq makes the short values come out as 0 ticks, and Split would loop forever on
  // such an entry.
  v.erase(std::remove_if(v.begin(), v.end(), [](const TPiece& p) { return p.Ticks <= 0; }), v.end());
  return v;
}

// Splits a span inside one bar into note values.
std::vector<TPiece> Split(int32_t length, const std::vector<TPiece>& values) {
  // Greedy: with the values for 120 ticks per quarter, 300 becomes 240 + 60, a half and an eighth.
  // A remainder shorter than the smallest value is dropped.
  std::vector<TPiece> out;
  for (const TPiece& p : values)
    while (length >= p.Ticks) out.push_back(p), length -= p.Ticks;
  return out;
}

// Notes of one staff that share a rounded start. They are written as a chord with one common
// length.
struct TGroup {
  int32_t Start, End;
  std::vector<EvPntr> Notes;
};

}  // namespace

void RenderTrackForMusicXmlPlain(int t, bool& ShowsTabClef) {
  ShowsTabClef = false;
  if (t < 1 || t > kSongTrackCount || !Song.TrackVars) return;
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  // A 32nd note, the shortest value ValuesFor offers; never 0, since q divides by it.
  const int32_t grid = std::max(1, ppq / 8);
  const bool tab = TrackTabTypeSetting(t) != 0;
  ShowsTabClef = tab;
  // No window: the track's own written transposition is the only one shown.
  XmlCaptureVars.XmlCapture[t].Transpose = TrackWrittenTranspose[t];
  const bool twoStaves = !tab && TrackTrebleClefIncluded(t) && TrackBassClefIncluded(t);
  const bool onlyBass = !tab && !TrackTrebleClefIncluded(t) && TrackBassClefIncluded(t);
  // Rounds to the nearest grid step: with a grid of 15, tick 52 goes to 45 and tick 53 to 60.
  auto q = [grid](int64_t x) { return static_cast<int32_t>((x + grid / 2) / grid * grid); };

  // Notes by staff, grouped by their start on the grid.
  std::map<int32_t, TGroup> staves[2];
  int32_t songEnd = 0;
  std::vector<EvPntr> all;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    if (!IsNoteOnEvent(e)) continue;
    all.push_back(e);
    // Index 0 is the upper staff and 1 the lower. A track with only a bass clef uses index 1 for
    // every pitch, and tablature uses index 0.
    const int s = twoStaves ? (e->ByteB >= 60 ? 0 : 1) : (onlyBass ? 1 : 0);
    const int32_t start = q(e->TimeStamp);
    // A note shorter than the grid still gets one 32nd, so no group is empty. The sum is made in
    // 64 bits so that a long duration cannot overflow it.
    const int32_t end = std::max(start + grid, q(int64_t(e->TimeStamp) + e->Dur));
    TGroup& g = staves[s][start];
    if (g.Notes.empty()) g.Start = start, g.End = end;
    // The longest note sets the length of the whole chord.
    g.End = std::max(g.End, end);
    g.Notes.push_back(e);
    songEnd = std::max(songEnd, end);
  }
  if (all.empty()) return;
  // The -1 keeps a note that ends exactly on a barline from adding an empty bar after it.
  const int32_t lastBar = TickToMeasure(std::max(0, songEnd - 1));

  for (int s = 0; s < 2; ++s) {
    if (s == 1 && !twoStaves && !onlyBass) continue;
    if (s == 0 && onlyBass) continue;
    auto& groups = staves[s];
    // A group ends where the next one starts.
    for (auto it = groups.begin(); it != groups.end(); ++it) {
      // Each staff carries a single voice, so a note held past the next start is shortened to it:
      // a chord from 0 to 480 with another at 240 ends at 240. Starts are distinct map keys, so
      // the trimmed length stays above zero.
      auto next = std::next(it);
      if (next != groups.end()) it->second.End = std::min(it->second.End, next->first);
    }
    // Writes the span from..to as tied chords, or as rests when g is null. Each pass handles the
    // part inside one bar: with a barline at 480, a note from 420 to 540 becomes two eighths, the
    // second tied to the first.
    auto emit = [&](int32_t from, int32_t to, const TGroup* g) {
      bool tied = false;
      for (int32_t pos = from; pos < to;) {
        const int32_t bar = TickToMeasure(pos);
        const int32_t barStart = MeasureToTick(bar), barEnd = MeasureToTick(bar + 1);
        const int32_t num = NumeratorAtMeasure(bar);
        const int32_t stop = std::min(to, barEnd > barStart ? barEnd : to);
        // The whole-note value is offered only in a bar with numerator 4 that lasts four quarters;
        // elsewhere the longest piece is a dotted half.
        const auto values = ValuesFor(ppq, num == 4 && barEnd - barStart == 4 * ppq);
        int32_t at = pos;
        for (const TPiece& p : Split(stop - pos, values)) {
          if (g) {
            for (EvPntr e : g->Notes) {
              NoteRec n;
              std::memset(static_cast<void*>(&n), 0, sizeof(n));
              n.GridTime = at;
              n.NoteIsTreble = s == 0;
              n.SeqPtr = e;
              n.NoteNumber = e->ByteB;
              n.TrNum = t;
              n.Vel = e->ByteC;
              n.Status = e->EventType;
              n.TiedToPrevious = tied;
              n.NumDots = p.Dots;
              if (tab) {
                // Without a tablature drawing: the first string from the top that reaches the note.
                const uint8_t type = TrackTabTypeSetting(t);
                const int strings = type >= 1 && type < kTablatureTypeCount ? TablatureStringCounts[type] : UserStringCount();
                for (int str = 1; str <= strings; ++str) {
                  const int fret = e->ByteB - TuningNoteOfString(type, str);
                  // When no string reaches the note within frets 0 to 24, TabString and TabFret
                  // keep the 0 from the memset.
                  if (fret >= 0 && fret <= 24) {
                    n.TabString = static_cast<uint8_t>(str);
                    n.TabFret = static_cast<int8_t>(fret);
                    break;
                  }
                }
              }
              AddXmlNoteGroup(t, n, p.Value);
            }
            // Set after the first piece and kept across barlines, so every later piece of the same
            // chord is tied back.
            tied = true;
          } else {
            AddXmlRest(t, s == 0, at, 0, p.Dots, p.Value);
          }
          at += p.Ticks;
        }
        // Without progress the loop would never end.
        if (stop <= pos) break;
        pos = stop;
      }
    };
    // Rests fill the gap before each group and the space up to the end of the last bar. lastBar
    // comes from both staves together, so a staff without notes gets rests throughout and both end
    // at the same bar.
    int32_t pos = 0;
    for (auto& [start, g] : groups) {
      if (start > pos) emit(pos, start, nullptr);
      emit(start, g.End, &g);
      pos = g.End;
    }
    const int32_t end = MeasureToTick(lastBar + 1);
    if (pos < end) emit(pos, end, nullptr);
  }

  CaptureXmlMarksOfTrack(t);
}

// Walks the events once and adds a mark for each text or symbol that qualifies. Marks keep the
// unrounded event times, unlike the notes, which sit on the grid.
void CaptureXmlMarksOfTrack(int t) {
  if (t < 1 || t > kSongTrackCount || !Song.TrackVars) return;
  const bool tab = TrackTabTypeSetting(t) != 0;
  const bool twoStaves = !tab && TrackTrebleClefIncluded(t) && TrackBassClefIncluded(t);
  std::vector<EvPntr> all;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (IsNoteOnEvent(e)) all.push_back(e);
  // Marks: slurs, wedges and rehearsal letters from the symbols, texts from tagged texts.
  const EvRec* last = Song.TrackEventTails[t];
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == last ? nullptr : e->next) {
    if (e->EventType == kTextEventType && IsTaggedText(e->Dur)) {
      const int32_t kind = GetTextTagKind(e->Dur) == 2 ? xmRehearsalText : xmWords;
      const int32_t placement = GetTextTagValue(e->Dur);
      AddXmlMark(t, placement <= 0, false, e->Dur, placement, nullptr, kind, e->TimeStamp);
      continue;
    }
    if (e->EventType == kTextEventType) {
      // A lyric is written as text when asked to, or when no note is near it.
      const char* text = GetLyricPoolText(e->Dur);
      if (!text || !*text) continue;
      const bool noteNear = FindNearestNoteEvent(t, 20, e->TimeStamp) != nullptr;
      // A lyric with a note near it is left out here unless XmlLyricsAsText is set.
      if (MusicxmlExportVars.XmlLyricsAsText || !noteNear) AddXmlMark(t, true, false, e->Dur, 0, nullptr, xmWords, e->TimeStamp);
      continue;
    }
    if (!IsControllerEvent(e, kSymbolGroupController)) continue;
    TSymbolGroup sg;
    if (!ReadSymbolGroup(e, last, sg)) continue;
    const bool upper = sg.Data[0] == 0;
    // The length is stored in two parts, a count of whole units and the ticks left over.
    const int32_t length = sg.Data[1] * kSymbolLengthUnit + sg.Data[2];
    if (sg.Type == nsSlur) {
      // The slur runs from the first note at its start to the last note starting before its end.
      EvPntr first = nullptr, lastNote = nullptr;
      for (EvPntr n : all) {
        // Both bounds are inclusive: for a slur at 480 with length 240, notes starting from 480 to
        // 720 count.
        if (n->TimeStamp < e->TimeStamp || n->TimeStamp > e->TimeStamp + length) continue;
        if (twoStaves && (n->ByteB >= 60) != upper) continue;
        if (!first) first = n;
        lastNote = n;
      }
      // A slur needs two different notes; otherwise neither end is written, so a start never
      // stands without its stop.
      if (first && lastNote && first != lastNote) {
        AddXmlMark(t, upper, false, 0, 0, first, xmSlur, first->TimeStamp);
        AddXmlMark(t, upper, true, 0, 0, lastNote, xmSlur, lastNote->TimeStamp);
      }
    } else if (sg.Type == nsCrescendo || sg.Type == nsDecrescendo) {
      const int32_t kind = sg.Type == nsCrescendo ? xmCrescendo : xmDiminuendo;
      // A wedge needs no notes: its two marks take the symbol's own start and end times.
      AddXmlMark(t, upper, false, 0, 0, nullptr, kind, e->TimeStamp);
      AddXmlMark(t, upper, true, 0, 0, nullptr, kind, e->TimeStamp + length);
    } else if (sg.Type == nsSectionLetter) {
      AddXmlMark(t, true, false, 0, 0, e, xmRehearsalLetter, e->TimeStamp);
    }
  }
}

}  // namespace vx
