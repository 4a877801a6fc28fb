/*
 * Renders the song's chords as notes on one track, kChordRenderTrack, which must be empty
 * beforehand. RenderChordTrack walks the beats up to the audio's end, asks ChordInForce for the
 * chord at each beat and strikes a new one when the harmony changes or the held chord has lasted a
 * bar's worth of beats. EmitChordNotes spells a chord from the tension table, and EmitChordNote
 * fits each pitch into the configured range and appends it. Lengths are filled in later, once the
 * next strike shows how long a chord was held.
 */
#include "chords/chord_track_render.h"

#include <algorithm>

#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/tension_map.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TChordTrackRenderVars ChordTrackRenderVars;
namespace {

// KeyRoot stays fixed for a render, Tick is set before each chord, and Bass is the slash bass note
// of the chord being emitted, 0 for none.
struct TRenderState {
  uint8_t KeyRoot = 0;  // root index of the key's major tonic
  int32_t Bass = 0;
  int32_t Tick = 0;
};

// A tension entry as semitones: 2 flat, 3 sharp, 4 double flat, 5 +3.
int IntervalAdjust(uint8_t entry) {
  static constexpr int kAdjust[6] = {0, 0, -1, 1, -2, 3};
  return entry < 6 ? kAdjust[entry] : 0;
}

uint8_t ChordRootFromKey(uint16_t code, uint8_t keyRoot) {
  return static_cast<uint8_t>(RootPitchClasses[ChordRoot(code)] - RootPitchClasses[keyRoot] + 24);
}

// Returns the note written, or 0 when it does not fit. With a range of 48 to 60, interval 14 gives
// 62, which drops an octave to 50; interval 7 stays at 55.
int32_t EmitChordNote(TRenderState& s, int32_t interval) {
  const TChordPlayingSettings& c = ChordTrackRenderVars.ChordPlayingSettings;
  int32_t note = c.PumpingOutChordsLowestNote + interval;
  if (note < s.Bass) note += 12;
  if (note > c.PumpingOutChordsHighestNote) {
    note -= 12;
    if (note < c.PumpingOutChordsLowestNote || note > c.PumpingOutChordsHighestNote) return 0;
  }
  if (note <= 0 || note >= 128) return 0;
  EvRec e{};
  e.TimeStamp = s.Tick;
  e.EventType = static_cast<uint8_t>(0x8F + std::clamp<int>(c.PumpingOutChordsChannel, 1, 16));
  e.ByteB = static_cast<uint8_t>(note);
  e.ByteC = c.PumpingOutChordsVelocity;
  // An emptied track keeps a stale tail pointer: append after it only while the track has a head.
  EvPntr last = Song.TrackEventHeads[kChordRenderTrack] ? Song.TrackEventTails[kChordRenderTrack] : nullptr;
  InsertEventCopy(&e, kChordRenderTrack, last, false);
  ++ChordTrackRenderVars.ChordNotesEmitted;
  return note;
}

void EmitChordNotes(TRenderState& s, uint16_t code) {
  const TChordPlayingSettings& c = ChordTrackRenderVars.ChordPlayingSettings;
  const uint8_t type = ChordType(code);
  // The key root cancels out, leaving the chord's own pitch class: key 7 and chord 2 give 7 + 19 =
  // 26, and 26 % 12 = 2.
  const int32_t r = (RootPitchClasses[s.KeyRoot] + ChordRootFromKey(code, s.KeyRoot)) % 12;
  s.Bass = 0;
  const int32_t slash = ChordBassInterval(code);
  // The slash bass goes first so that EmitChordNote can lift the other notes above it.
  if (c.PumpingChordType == 1 && slash > 0) s.Bass = EmitChordNote(s, (r + slash) % 12);
  const int third = IntervalAdjust(TensionOf(type, tcThird));
  EmitChordNote(s, r);
  EmitChordNote(s, r + 4 + third);
  EmitChordNote(s, r + 7 + IntervalAdjust(TensionOf(type, tcFifth)));
  const uint8_t seventh = TensionOf(type, tcSeventh);
  if (seventh != 0) {
    // Counted from the major seventh at 11: entry 2 gives 10, entry 4 gives 9.
    int a = IntervalAdjust(seventh);
    if (a == -2 && third == 0 && c.PumpingChordType == 0) a = 0;  // a sixth on a major chord
    EmitChordNote(s, r + 11 + a);
  }
  if (c.PumpingChordType == 1) {
    static constexpr std::pair<TTensionColumn, int> kUpper[3] = {{tcNinth, 14}, {tcEleventh, 17}, {tcThirteenth, 21}};
    for (const auto& [column, interval] : kUpper)
      if (const uint8_t t = TensionOf(type, column); t != 0) EmitChordNote(s, r + interval + IntervalAdjust(t));
  }
}

// The notes of track 48 from first to its end last the given beats.
void SetChordNoteLengths(int32_t beats, EvPntr first) {
  const double ticks = static_cast<double>(Song.TempoVars->PPQ) * beats;
  uint16_t length = beats > 545 ? 65535 : static_cast<uint16_t>(std::min(65535.0, ticks));
  // Leaves a gap of three ticks before the next strike: 4 beats at a PPQ of 120 last 477.
  if (length > 0) length = static_cast<uint16_t>(length - 3);
  for (EvPntr e = first; e; e = e == Song.TrackEventTails[kChordRenderTrack] ? nullptr : e->next) e->Dur = length;
}

// The first note appended after this point: walking from the old tail keeps
// the whole render linear in the notes.
EvPntr LastChordNote() { return Song.TrackEventHeads[kChordRenderTrack] ? Song.TrackEventTails[kChordRenderTrack] : nullptr; }
EvPntr NoteAfter(EvPntr last) { return last ? last->next : Song.TrackEventHeads[kChordRenderTrack]; }

}  // namespace

std::string KeyMajorChordName() {
  static const char* const kSharps[8] = {"C", "G", "D", "A", "E", "B", "F#", "C#"};
  static const char* const kFlats[8] = {"C", "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb"};
  const int k = std::clamp<int>(SongKeySig, -7, 7);
  return k >= 0 ? kSharps[k] : kFlats[-k];
}

// A chord holds until the next filled slot, hence the backward walk; with no chord at or before
// the beat, the major tonic chord of the key is used.
uint16_t ChordInForce(int32_t beat) {
  for (int32_t s = std::min(beat, kLastChordSlotIndex); s >= 0; --s)
    if (SongChords[s] != 0) return SongChords[s];
  uint16_t first = 0, second = 0;
  ParseChordText(KeyMajorChordName(), first, second);
  return first;
}

bool RenderChordTrack(bool force) {
  if (LastChordSlot < 0 && ChordTrackRenderVars.DetectSongChords) ChordTrackRenderVars.DetectSongChords();
  // The tension table is filled from the MIDI engine at start-up.
  if (!AllocTensionMap()) return false;
  ChordTrackRenderVars.ChordPlayingSettings.PumpingOutChordsEarly = 0;
  TRenderState s;
  s.KeyRoot = KeyTonicRoot(SongKeySig);
  if (Song.TrackEventHeads[kChordRenderTrack]) {
    ShowErrorBox(PS(3585), PS(28));
    return false;
  }
  Song.TrackVars->TrackType[kChordRenderTrack] = 1;
  ChordTrackRenderVars.ChordNotesEmitted = 0;
  // By here the track type is set and the note count cleared, even though nothing is rendered.
  if (!ChordTrackRenderVars.ChordPlayingSettings.PumpingOutChords && !force) return false;

  uint16_t previous = 0;
  bool any = false;
  int32_t held = 0, beat = -1;
  EvPntr first = nullptr;  // the first note of the chord being held
  // The harmony follows the audio: the chords are rendered through the bar of its end.
  const int32_t lastBar = TickToMeasure(std::max(Song.TimeVars->AudioEndTick, 0));
  for (int32_t bar = 1; bar <= lastBar; ++bar) {
    const int32_t beats = BeatsPerMeasureAt(bar);
    if (beats <= 0) continue;
    const int32_t barTick = MeasureToTick(bar), perBeat = TicksPerBeatAtMeasure(bar);
    for (int32_t k = 1; k <= beats; ++k) {
      ++beat;
      const uint16_t code = ChordInForce(beat);
      // Type, root pitch and bass are compared instead of the codes, so a root spelled differently
      // at the same pitch is held on; any keeps the first beat from matching the initial 0.
      const bool same = any && ChordType(code) == ChordType(previous) &&
                        ChordRootFromKey(code, s.KeyRoot) == ChordRootFromKey(previous, s.KeyRoot) &&
                        ChordBassInterval(code) == ChordBassInterval(previous);
      // In 4/4 a chord lasting 8 beats is held for 3 beats after its strike, then struck again on
      // the fifth.
      if (same && held + 1 < beats) {
        ++held;
        continue;
      }
      // The previous chord's length is known only now. On the first strike first is null and
      // nothing is set.
      SetChordNoteLengths(held + 1, first);
      // Taken before emitting, so that NoteAfter can find the first new note.
      const EvPntr last = LastChordNote();
      s.Tick = barTick + (k - 1) * perBeat;
      EmitChordNotes(s, code);
      first = NoteAfter(last);
      previous = code;
      any = true;
      held = 0;
    }
  }
  // The final chord has no later strike to set its length.
  SetChordNoteLengths(held + 1, first);
  Song.TrackVars->EventCount[kChordRenderTrack] = ChordTrackRenderVars.ChordNotesEmitted;
  return true;
}

}  // namespace vx
