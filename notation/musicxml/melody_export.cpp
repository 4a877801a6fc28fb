/*
 * Turns the sung notes of one track into a one-part MusicXML score counted in 120ths of a quarter
 * note. ExportMelodyMusicXML first cleans the track, on a private copy or under an undo level,
 * then has the notes cut at bar lines into 12-byte records, stores them in a temporary file and
 * reads them back. TMelodyWriter takes the records one after the other and derives bars, rests,
 * chords and lyrics from where the previous one ended, so they have to arrive in time order. The
 * private copy stands in the song's own track slot throughout, which is why it must be given back
 * on each way out.
 */
#include "notation/musicxml/melody_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "editing/engine_suspension.h"
#include "editing/length_fill_overlap.h"
#include "editing/undo_history.h"
#include "notation/engine/notation_model.h"
#include "notation/musicxml/musicxml_export.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "songfiles/safe_file_write.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TMelodyExportVars MelodyExportVars;
std::string DefaultSyllable;

std::string MelodyTrkFileName() { return DataFolderPath() + "MelodyNoHarmony.trk"; }

namespace {

// Marks the undo level this export opens, so that it can be told from a level that was already on
// top.
constexpr uint8_t kMelodyUndoCommand = 254;

// Falls back to 120 when no tempo data is loaded or the resolution is not positive, so the
// conversions below never divide by zero.
int32_t PPQ() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120; }
// Rounds to the nearest 120th: at 480 ticks per quarter, tick 1001 becomes (120120 + 240) / 480 =
// 250. The 64-bit argument keeps the product from overflowing for late ticks.
int32_t To120(int64_t tick) { return static_cast<int32_t>((tick * 120 + PPQ() / 2) / PPQ()); }
// The way back is rounded too, so a round trip can move a time: 250 returns as tick 1000, not
// 1001.
int32_t ToSong(int64_t t120) { return static_cast<int32_t>((t120 * PPQ() + 60) / 120); }
// Bar starts in 120ths, so records and bars share one unit at any resolution.
int32_t BarStart(int32_t bar) { return To120(MeasureToTick(bar)); }
// The meter map counts in song ticks, so the time is converted back before the bar is looked up.
int32_t BarOf(int32_t t120) { return TickToMeasure(ToSong(t120)); }

// Written byte by byte, low byte first, so the file layout does not depend on the machine. The
// order must match GetRecord; byte 7 is padding and stays 0.
void PutRecord(std::string& out, const MelodyTrkRec& r) {
  const uint8_t b[12] = {static_cast<uint8_t>(r.Start), static_cast<uint8_t>(r.Start >> 8),
                         static_cast<uint8_t>(r.Start >> 16), static_cast<uint8_t>(r.Start >> 24),
                         r.Status, r.Note, r.Velocity, 0,
                         static_cast<uint8_t>(r.Length), static_cast<uint8_t>(r.Length >> 8),
                         static_cast<uint8_t>(r.Flags), static_cast<uint8_t>(r.Flags >> 8)};
  out.append(reinterpret_cast<const char*>(b), 12);
}

// The caller makes sure that 12 bytes are present at this position. The top byte is widened to
// unsigned before its shift, because shifting it as an int could run into the sign bit.
MelodyTrkRec GetRecord(const std::string& in, size_t at) {
  const auto* b = reinterpret_cast<const uint8_t*>(in.data() + at);
  MelodyTrkRec r{};
  r.Start = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24));
  r.Status = b[4];
  r.Note = b[5];
  r.Velocity = b[6];
  r.Length = static_cast<uint16_t>(b[8] | (b[9] << 8));
  r.Flags = static_cast<uint16_t>(b[10] | (b[11] << 8));
  return r;
}

// With a default syllable set, any note can be sung. Otherwise the note needs a lyric close to its
// start, and the search for it runs in song ticks.
bool Singable(int track, int32_t start120) {
  if (MelodyExportVars.UseDefaultSyllable && !DefaultSyllable.empty()) return true;
  return NearestXmlLyric(track, ToSong(start120)) != nullptr;
}

// The melody cut at bar lines: a note that starts in one bar and lasts into
// the next becomes pieces flagged to continue. The pieces of a note that is
// not sung are all left out; those of a sung note are all kept.
std::string CutIntoRecords(int track) {
  std::string out;
  const EvRec* last = Song.TrackEventTails[track];
  // The walk stops at the recorded tail instead of trusting the tail's next pointer.
  for (const EvRec* e = Song.TrackEventHeads[track]; e; e = e == last ? nullptr : e->next) {
    if ((e->EventType & 0xF0) != 0x90 || e->ByteC == 0 || e->Dur == 0) continue;
    const int32_t start = To120(e->TimeStamp), end = To120(int64_t(e->TimeStamp) + e->Dur);
    // A very short note can round to no length at all in 120ths; it is left out here together with
    // the notes that are not sung.
    if (end <= start || !Singable(track, start)) continue;
    for (int32_t pos = start; pos < end;) {
      const int32_t bar = BarOf(pos);
      int32_t next = BarStart(bar + 1);
      // Rounding can put the next bar start at or before the current position. The rest of the
      // note is then taken as one piece, which keeps the loop moving forward.
      if (next <= pos) next = end;
      MelodyTrkRec r{};
      r.Start = pos;
      r.Status = e->EventType;
      r.Note = e->ByteB;
      r.Velocity = e->ByteC;
      r.Length = static_cast<uint16_t>(std::min<int32_t>(std::min(end, next) - pos, 65535));
      // Example with a bar line at 480: a note from 360 to 600 gives a piece of 120 with flag 1
      // and a piece of 120 with flag 2. A piece that fills a whole bar in the middle of a note
      // gets 3.
      r.Flags = static_cast<uint16_t>((pos > start ? 2 : 0) | (end > next ? 1 : 0));
      PutRecord(out, r);
      pos = std::min(end, next);
    }
  }
  return out;
}

// A copy of a track's list put in the track's place while the melody is
// cleaned and written; GiveBack frees it and puts the song's own list, its
// counts and the modified flag back.
class TPrivateTrackCopy {
 public:
  // Nothing is swapped until Take is called, so an object that never took a track gives nothing
  // back.
  explicit TPrivateTrackCopy(int track) : T(track) {}
  ~TPrivateTrackCopy() { GiveBack(); }
  TPrivateTrackCopy(const TPrivateTrackCopy&) = delete;
  TPrivateTrackCopy& operator=(const TPrivateTrackCopy&) = delete;

  // Saves the track's list pointers and counts, empties the slot and fills it with copies appended
  // at the tail. If a copy fails, the song's own list is put back before false is returned.
  bool Take() {
    Head = Song.TrackEventHeads[T];
    Tail = Song.TrackEventTails[T];
    Cursor = Song.TrackEventCursors[T];
    Count = Song.TrackVars->EventCount[T];
    Total = TotalEventCount;
    Modified = Song.SongModified;
    // From here on the song's own events can be reached only through Head and Tail, so they must
    // not be lost before GiveBack.
    Song.TrackEventHeads[T] = Song.TrackEventTails[T] = Song.TrackEventCursors[T] = nullptr;
    Song.TrackVars->EventCount[T] = 0;
    Taken = true;
    for (const EvRec* e = Head; e; e = e == Tail ? nullptr : e->next)
      if (!InsertEventCopy(e, T, Song.TrackEventTails[T], false)) {
        GiveBack();
        return false;
      }
    Song.TrackEventCursors[T] = Song.TrackEventHeads[T];
    return true;
  }

  // May be called more than once: the Taken flag makes the destructor's call do nothing after an
  // explicit one.
  void GiveBack() {
    if (!Taken) return;
    Taken = false;
    // Only the nodes go: texts and sysex data are the song's own events'.
    for (EvPntr e = Song.TrackEventHeads[T]; e;) {
      EvPntr next = e == Song.TrackEventTails[T] ? nullptr : e->next;
      // A cached pointer to a node about to be freed would be left dangling, so it is cleared
      // first.
      if (NthEventCacheEvent == e) NthEventCacheEvent = nullptr;
      FreeEvRec(e);
      e = next;
    }
    Song.TrackEventHeads[T] = Head;
    Song.TrackEventTails[T] = Tail;
    Song.TrackEventCursors[T] = Cursor;
    Song.TrackVars->EventCount[T] = Count;
    TotalEventCount = Total;
    RecountMidiTracks();
    UpdateSongEnd();
    ChaseAllTracks(Song.TimeVars->CurrentTick.load());
    // Restored last, so that nothing the recalculations above do to the flag can remain.
    Song.SongModified = Modified;
  }

 private:
  int T;
  bool Taken = false;
  EvPntr Head = nullptr, Tail = nullptr, Cursor = nullptr;
  int32_t Count = 0, Total = 0;
  bool Modified = false;
};

// Builds the score text from records in time order. Bars are opened when a record reaches them,
// and the fields remember what the last note, key, meter and lyric were.
class TMelodyWriter {
 public:
  explicit TMelodyWriter(int track) : T(track) {}
  std::string Out;
  int T;
  // 0 until the first record arrives; bars before the first sung note are therefore not written.
  int32_t CurBar = 0;
  bool BarWritten = false;
  // Start and end of the last note that was not a chord member; a start of -1 means there has been
  // none.
  int32_t LastStart = -1, LastEnd = 0;
  int32_t KeyWritten = 0;
  int32_t PrevNum = 0, PrevDen = 1;
  // The lyric written last, so that one syllable is not repeated on the next note near it.
  const EvRec* LastLyric = nullptr;
  bool FirstNote = true;
  int32_t FirstBar = 0;  // the score's first bar

  void Line(const std::string& s) {
    Out += s;
    Out += "\r\n";
  }
  static std::string Ind(int n) { return std::string(static_cast<size_t>(n), ' '); }

  void Rest(int32_t d) {
    if (d <= 0) return;
    Line(Ind(6) + "<note>");
    Line(Ind(8) + "<rest/>");
    Line(Ind(9) + "<duration>" + std::to_string(d) + "</duration>");
    Line(Ind(6) + "</note>");
  }

  // Closes the bar before, opens bar m and writes attributes only for the first bar or when key or
  // meter differ from the last ones written.
  void Header(int32_t m) {
    if (BarWritten) Line(Ind(3) + "</measure>");
    Line(Ind(3) + "<measure number=\"" + std::to_string(m) + "\">");
    int32_t num, den;
    MeterAtMeasure(m, num, den);
    const int32_t key = KeyAtBar(m);
    const bool first = !BarWritten;
    if (first) FirstBar = m;
    const bool keyChanged = first || key != KeyWritten;
    // Meters are compared as fractions by cross products, so 4/4 followed by 2/2 counts as
    // unchanged.
    const bool timeChanged = first || int64_t(num) * PrevDen != int64_t(PrevNum) * den;
    PrevNum = num, PrevDen = den;
    BarWritten = true;
    if (!keyChanged && !timeChanged) return;
    Line(Ind(6) + "<attributes>");
    Line(Ind(8) + "<divisions>120</divisions>");
    AppendXmlKeyAndTime(Out, keyChanged, key, timeChanged, num, den);
    if (keyChanged) KeyWritten = key;
    if (first) {
      Line(Ind(8) + "<clef>");
      Line(Ind(11) + "<sign>G</sign>");
      Line(Ind(11) + "<line>2</line>");
      Line(Ind(8) + "</clef>");
    }
    Line(Ind(6) + "</attributes>");
    if (first) {
      const double bpm = Song.TempoVars ? Song.TempoVars->BPM : 120;
      Line(Ind(6) + "<sound tempo=\"" + std::to_string(std::max<long>(1, std::lround(bpm))) + "\"/>");
    }
  }

  void Write(const MelodyTrkRec& r) {
    if ((r.Status & 0xF0) != 0x90 || r.Length == 0) return;
    const int32_t b = r.Start;
    const int32_t m = BarOf(b);
    bool member = false;
    if (m != CurBar) {
      if (LastStart >= 0 && CurBar > 0 && LastEnd < BarStart(CurBar + 1) - 1) Rest(BarStart(CurBar + 1) - 1 - LastEnd);
      // Whole bars without notes are still opened and filled with a rest, so bar numbers stay
      // consecutive after the first sung bar.
      for (int32_t skipped = CurBar + 1; CurBar > 0 && skipped < m; ++skipped) {
        Header(skipped);
        Rest(BarStart(skipped + 1) - BarStart(skipped));
      }
      CurBar = m;
      Header(m);
      if (b > BarStart(m)) Rest(b - BarStart(m));
    } else if (LastStart >= 0) {
      if (b > LastEnd) {
        Rest(b - LastEnd);
      } else if (b < LastEnd) {
        // The same start means a chord note; a later start that still overlaps needs a step back.
        // With the last end at 240 and a start at 200, the backup is 40.
        if (b == LastStart) {
          member = true;
        } else {
          Line(Ind(6) + "<backup>");
          Line(Ind(9) + "<duration>" + std::to_string(LastEnd - b) + "</duration>");
          Line(Ind(6) + "</backup>");
        }
      }
    }
    if (FirstNote && b == 0) Rest(1);
    FirstNote = false;
    char letter;
    int32_t alter;
    // Spelling uses the key of the last header, so Header has to run before the note is written.
    SpellXmlNote(r.Note, KeyWritten, letter, alter);
    Line(Ind(6) + "<note>");
    if (member) Line(Ind(8) + "<chord/>");
    Line(Ind(8) + "<pitch>");
    Line(Ind(10) + "<step>" + std::string(1, letter) + "</step>");
    if (alter != 0) Line(Ind(10) + "<alter>" + std::to_string(alter) + "</alter>");
    // Note 60 gives (60 - 12) / 12 = 4, the octave MusicXML uses for middle C.
    Line(Ind(10) + "<octave>" + std::to_string((int(r.Note) - 12) / 12) + "</octave>");
    Line(Ind(8) + "</pitch>");
    Line(Ind(9) + "<duration>" + std::to_string(r.Length) + "</duration>");
    const bool fromPrev = r.Flags & 2, intoNext = r.Flags & 1;
    if (fromPrev) Line(Ind(9) + "<tie type=\"stop\"/>");
    if (intoNext) Line(Ind(9) + "<tie type=\"start\"/>");
    if (fromPrev || intoNext) {
      Line(Ind(9) + "<notations>");
      if (fromPrev) Line(Ind(11) + "<tied type=\"stop\"/>");
      if (intoNext) Line(Ind(10) + "<tied type=\"start\"/>");
      Line(Ind(10) + "</notations>");
    }
    // Only the first piece of a note carries the syllable, and within a chord only the note
    // written first.
    if (!fromPrev && !member) WriteLyric(b);
    Line(Ind(6) + "</note>");
    // Chord members leave these values alone, so later notes are measured against the first note
    // of the chord.
    if (!member) {
      LastStart = b;
      LastEnd = b + r.Length;
    }
  }

  void WriteLyric(int32_t b) {
    const EvRec* e = NearestXmlLyric(T, ToSong(b));
    const char* raw = e ? GetLyricPoolText(e->Dur) : nullptr;
    const std::string lastText = LastLyric && GetLyricPoolText(LastLyric->Dur) ? GetLyricPoolText(LastLyric->Dur) : "";
    // A lyric not used yet takes precedence. The return below also applies when cleaning leaves no
    // text, so such a note gets no default syllable either.
    if (e && raw && e != LastLyric) {
      const std::string text = raw;
      const std::string cleaned = CleanXmlLyric(text);
      if (!cleaned.empty()) {
        Line(Ind(8) + "<lyric>");
        Line(Ind(10) + "<syllabic>" + XmlSyllabic(lastText, text) + "</syllabic>");
        Line(Ind(10) + "<text>" + XmlEscaped(cleaned) + "</text>");
        Line(Ind(8) + "</lyric>");
      }
      LastLyric = e;
      return;
    }
    if (MelodyExportVars.UseDefaultSyllable && !DefaultSyllable.empty()) {
      const std::string syllable = CleanXmlLyric(DefaultSyllable);
      Line(Ind(8) + "<lyric>");
      Line(Ind(10) + std::string("<syllabic>") + (!lastText.empty() && lastText.back() == '-' ? "end" : "single") +
           "</syllabic>");
      // If cleaning strips the syllable to nothing, the uncleaned text is written instead.
      Line(Ind(10) + "<text>" + XmlEscaped(syllable.empty() ? DefaultSyllable : syllable) + "</text>");
      Line(Ind(8) + "</lyric>");
      LastLyric = nullptr;
    }
  }

  // Closes the elements the export opened; it must run once, after the last record.
  void Finish() {
    if (!BarWritten) {
      // No note was sung: one bar of rest keeps the score complete.
      Header(1);
      Rest(BarStart(2) - BarStart(1));
    }
    Line(Ind(3) + "</measure>");
    Line(Ind(2) + "</part>");
    Line("</score-partwise>");
  }
};

}  // namespace

bool ExportMelodyMusicXML(const std::string& FileName, int Track, bool EraseTemp) {
  if (PPQ() != 120)
    ShowOKBox("Song has a PPQ other than 120.  This feature may not yet work unless the song resolution is set to 120");
  if (Track < 1 || Track > kSongTrackCount || !Song.TrackVars || Song.TrackVars->EventCount[Track] == 0 ||
      Song.TrackVars->TrackType[Track] >= 2 || !Song.TrackEventHeads[Track])
    return false;
  // The two clean-up calls below are not given the track, so it is made the current one and the
  // selections are cleared.
  Song.TrackVars->CurrentTrack = Track;
  for (int t = 1; t <= kTrackSlotCount; ++t) Song.TrackVars->Selected[t] = false;
  TEngineOffLists engineOff;
  // With Ctrl held the clean-up stays in the song under a level of its own;
  // otherwise it is done on a private copy of the track, and the song and its
  // undo history are left as they were.
  const bool keepCleanUp = CtrlIsDown();
  // Declared after engineOff and so destroyed before it: on an early return the song's own list is
  // back before that guard ends.
  TPrivateTrackCopy copy(Track);
  if (keepCleanUp) {
    UndoVars.GenericUndoText = PS(5690);
    // Only a level this export opened itself may hold the clean-up.
    const bool opened = UndoVars.UndoHistory && AddUndoLevel(kMelodyUndoCommand, false, Track) && UndoVars.UndoHistory->Head >= 1 &&
                        UndoVars.UndoHistory->UndoHistoryArray[UndoVars.UndoHistory->Head] == kMelodyUndoCommand;
    if (!opened) {
      ShowFlashMessage(9000, PS(5690) + ": there is not enough memory to keep the melody's undo copy; nothing was exported.");
      return false;
    }
  } else if (!copy.Take()) {
    ShowFlashMessage(9000, PS(5690) + ": there is not enough memory for a copy of the melody; nothing was exported.");
    return false;
  }
  // Same-pitch overlaps are cut one tick short and doubled notes dropped, then
  // every note is stretched to the next one (chord notes aligned first), so
  // the melody is one line of touching notes.
  EliminateNoteOverlap(true, false, 0, 16777215, false, 1, true, false);
  MakeNotesLegato(false, false, 0, 16777215, false, PPQ(), false, false, true);

  TMelodyWriter w(Track);
  w.Out = "\xEF\xBB\xBF";
  w.Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  w.Line("<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.0 Partwise//EN\"");
  w.Line("\"http://www.musicxml.org/dtds/partwise.dtd\">");
  w.Line("<score-partwise version=\"3.0\">");
  w.Line("  <part-list>");
  w.Line("   <score-part id=\"P1\">");
  w.Line("      <part-name>Notation Track</part-name>");
  w.Line("  </score-part>");
  w.Line("  </part-list>");
  w.Line("  <part id=\"P1\">");

  const std::string trk = MelodyTrkFileName();
  std::remove(trk.c_str());
  const std::string records = CutIntoRecords(Track);
  bool ok = WriteWholeFile(trk, records) == 0;
  std::string back;
  // A length that is not a multiple of 12 means a cut record, and the whole file is then refused.
  if (ok) ok = ReadWholeFile(trk, back, 64u * 1024 * 1024).Ok() && back.size() % 12 == 0;
  if (!ok) {
    ShowFlashMessage(9000, PS(5162));
  } else {
    for (size_t at = 0; at + 12 <= back.size(); at += 12) w.Write(GetRecord(back, at));
  }
  if (EraseTemp) std::remove(trk.c_str());
  // This also runs when the record file failed: the score is then a single bar of rest and the
  // function returns false.
  w.Finish();
  const bool written = WriteWholeFile(FileName, w.Out) == 0;
  if (!written) ShowFlashMessage(9000, FileName + ": the score could not be written.");
  // Does nothing on the Ctrl path, where no copy was taken.
  copy.GiveBack();
  MelodyExportVars.MelodyScoreStartTick = w.FirstBar > 0 ? MeasureToTick(w.FirstBar) : 0;
  return written && ok;
}

}  // namespace vx
