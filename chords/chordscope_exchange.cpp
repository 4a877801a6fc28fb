/*
 * Exchanges song data with the chord detection program through the record files of one folder. On
 * the way out, the song's title, audio name, meter, key, markers and, if wanted, its bars and
 * chords are laid into a zeroed project record. On the way back, the whole record is checked
 * before the song is touched; then the tempo and meter maps are rebuilt unless the song's bars are
 * kept, and chords, key and part markers follow. That order matters, because chord slots are found
 * through the finished maps.
 */
#include "chords/chordscope_exchange.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "audiowork/editing/audio_undo.h"
#include "chords/chordscope/chordscope_files.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "editing/meter_edits.h"
#include "editing/time_edits.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "song/chord_codes.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "songfiles/song_file_hooks.h"

namespace vx {

TChordscopeHooks ChordscopeHooks;
// Set at the end of a successful import, after any removal of the first bar has been counted off.
int32_t ChordscopeLeadInBars = 0;

namespace cs = chordscope;

namespace {

constexpr double kMinFirstBarMs = 15.0;

int32_t SongEndTick() { return std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick); }

const MeterRec* MeterAtMeasure(int32_t bar) {
  // The walk stops at the last meter record that starts at or before the bar. The result is null
  // only when the list is empty.
  const MeterRec* m = MeterHead;
  while (m && m->next && m->next->Measure <= bar) m = m->next;
  return m;
}

bool ValidDenominator(int32_t d) { return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32; }

// Key signature of a root index 1..17 taken as a major tonic.
int32_t KeySigOfRoot(int32_t root) {
  static const int32_t kSig[18] = {0, 0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5, 7, 8, 6, 8, 8};
  const int32_t s = root >= 1 && root <= 17 ? kSig[root] : 0;
  // Negative values are flats, positive ones sharps. The table's entries of 8 are cut to 7, the
  // most a signature can hold.
  return std::clamp(s, -7, 7);
}

// One bar of the results while they are fitted.
struct TBar {
  int32_t Numerator = 4, Denominator = 4, Eighths = 8;
  double LengthMs = 0;
  double Starts[cs::kCellsPerBar] = {};
  cs::TChordCell Cells[cs::kCellsPerBar] = {};
  int32_t Flags = 0;
  // Quarter-note BPM: a 4/4 bar of 2,000 ms gives 4 * 240000 / (4 * 2000) = 120. The length must
  // not be zero.
  double Tempo() const { return Numerator * 240000.0 / (Denominator * LengthMs); }
};

}  // namespace

std::string ChordscopeFolder() { return ProgramFolderPath() + "Chordscope/"; }
std::string ChordscopeProjectFile() { return ChordscopeFolder() + cs::kProjectFileName; }
std::string ChordscopeSongGridFile() { return ChordscopeFolder() + cs::kSongGridFileName; }

double AverageSongTempo() {
  const double end = MsAtTick(SongEndTick());
  if (!TempoHead) return 120.0;
  // A time-weighted mean: avg covers the span from 0 to t, and last is the tempo in force from t
  // on. With 120 BPM for 10 seconds and then 60 BPM for 10 seconds, the result is 90, regardless
  // of how many records there are.
  double avg = TempoHead->Tempo, t = 0, last = TempoHead->Tempo;
  for (const TempoRec* r = TempoHead->next; r; r = r->next) {
    // A record at time 0 has no span to weigh, and dividing by its time would fail; it only
    // replaces the tempo in force.
    if (r->Ms > 0) {
      avg = ((r->Ms - t) * last + avg * t) / r->Ms;
      t = r->Ms;
    }
    last = r->Tempo;
  }
  // Adds the stretch after the last record. An end at 0 skips it, which also avoids dividing by
  // zero.
  if (t < end) avg = ((end - t) * last + avg * t) / end;
  return avg;
}

bool SongHasBarTempoMap() {
  const uint16_t bars = TickToMeasure(SongEndTick());
  int found = 0;
  for (const TempoRec* r = TempoHead ? TempoHead->next : nullptr; r; r = r->next) {
    const uint16_t m = TickToMeasure(r->Time);
    // The count goes up only for a tempo change exactly on a bar's first tick within the song. The
    // head record is not counted, and a single such change is not yet a map; the second one
    // decides.
    if (m <= bars && MeasureToTick(m) == r->Time && ++found > 1) return true;
  }
  return false;
}

bool WriteChordscopeProject(const std::string& audioFile, bool useSongBars, std::string& error) {
  std::error_code ec;
  // An error here is not reported at once; a folder that could not be made shows up when the
  // project file is written.
  std::filesystem::create_directories(ChordscopeFolder(), ec);
  cs::TRecord p(cs::kProjectSize), grid(cs::kSongGridSize);
  p.SetInt(cs::kKindAt, 2);
  p.SetShortString(cs::kTitleAt, SongTitle);
  int32_t bars = 0;
  const double average = AverageSongTempo();
  auto frameOfTick = [](int32_t tick) {
    return static_cast<int32_t>(std::lround(MsAtTick(tick) * SongSampleRate / 1000.0));
  };
  if (useSongBars) {
    // The project holds 2,001 bars and the grid (10016 - 12) / 4 = 2501, so the project sets the
    // limit.
    bars = std::min<int32_t>({TickToMeasure(SongEndTick()), cs::kMaxBars, cs::kGridMaxBars});
    bars = std::max(bars, 1);
    grid.SetInt(cs::kGridKindAt, 3);
    grid.SetReal(cs::kGridTempoAt, average);
    for (int32_t b = 1; b <= bars; ++b)
      grid.SetInt(cs::kGridFramesAt + 4 * static_cast<size_t>(b - 1), frameOfTick(MeasureToTick(b)));
  }
  // On the way out the mark says that the song's bars are in the record. The detection program
  // clears it if decoding or analysis fails.
  if (useSongBars && average != 0.0) p.SetInt(cs::kResultsMarkAt, -1);
  // A missing or empty audio file leaves the name blank, which the detection program reports as no
  // audio file named.
  if (std::filesystem::is_regular_file(audioFile, ec) && std::filesystem::file_size(audioFile, ec) > 0)
    p.SetShortString(cs::kAudioFileAt, audioFile);
  // A tempo of exactly 120 stays 0 in the header, unless the song's bars are used and the average
  // is written below.
  if (Song.TempoVars && Song.TempoVars->BPM != 120.0) p.SetReal(cs::kTempoAt, Song.TempoVars->BPM);
  p.SetInt(cs::kNumeratorAt, Song.MeterVars ? Song.MeterVars->Numerator : 4);
  p.SetInt(cs::kDenominatorAt, Song.MeterVars ? Song.MeterVars->Denominator : 4);
  p.SetInt(cs::kKeyRootAt, KeyTonicRoot(SongKeySig));
  const int32_t leadIn = LeadInBarCount(BarNumberOffset);
  if (useSongBars) {
    p.SetInt(cs::kBarCountAt, bars);
    p.SetInt(cs::kLeadInAt, leadIn);
    if (leadIn > 0) p.SetInt(cs::kFirstBarFrameAt, frameOfTick(MeasureToTick(leadIn + 1)));
    p.SetReal(cs::kTempoAt, average);
    double previousEnd = 0;
    for (int32_t b = 1; b <= bars; ++b) {
      const size_t at = cs::TRecord::BarAt(b);
      // Each bar starts where the one before ended, so the bars join without gaps and the first
      // starts at 0 ms.
      const double start = previousEnd, end = MsAtTick(MeasureToTick(b + 1));
      previousEnd = end;
      const MeterRec* m = MeterAtMeasure(b);
      const int32_t num = m ? m->Numerator : 4, den = m ? m->Denominator : 4;
      const int32_t eighths = std::min(12, static_cast<int32_t>(std::lround(4.0 / den * num * 2)));
      const double length = end - start;
      p.SetInt(at + cs::kBarNumberAt, b - 1 + (leadIn > 0 ? BarNumberOffset : 0));
      p.SetInt(at + cs::kBarNumeratorAt, num);
      p.SetInt(at + cs::kBarDenominatorAt, den);
      p.SetInt(at + cs::kEighthCountAt, eighths);
      p.SetReal(at + cs::kBarLengthAt, length);
      p.SetReal(at + cs::kBarTempoAt, length > 0 ? 60000.0 / (length / (4.0 / den * num)) : 0.0);
      p.SetInt(at + cs::kBarMarkAt, -1);
      for (int e = 0; e < eighths; ++e)
        p.SetReal(at + cs::kEighthStartsAt + 8 * static_cast<size_t>(e), start + e * length / std::max(1, eighths));
    }
  }
  for (int32_t i = 0; i <= LastPartMarkerBar && i < kPartMarkerCount && i < cs::kMaxBars + 1; ++i)
    p.SetInt(cs::TRecord::FlagsAt(i + 1), PartMarkers[i] & 0x7F);
  int32_t slotsWithChords = 0;
  for (int32_t s = 0; s <= LastChordSlot && s < kChordSlotCount; ++s) slotsWithChords += SongChords[s] != 0;
  // Fewer than two filled slots count as no chords, and no cells are written.
  if (slotsWithChords > 1) {
    for (int32_t b = 1; b <= bars; ++b) {
      // OR keeps the marker bits stored just above. The import masks with 0x7F, so these added
      // bits never reach the part markers.
      p.SetInt(cs::TRecord::FlagsAt(b), p.Int(cs::TRecord::FlagsAt(b)) | 0x700);
      const int32_t first = TickToBeatNumber(MeasureToTick(b));
      // Beats are written two cells apart, so the 12 cells of a bar have room for six; beat index
      // 3 goes to cell 6.
      const int32_t beats = std::min<int32_t>(6, BeatsPerMeasureAt(b));
      for (int32_t j = 0; j < beats; ++j) {
        const int32_t slot = first + j;
        if (slot < 0 || slot >= kChordSlotCount || SongChords[slot] == 0) continue;
        const uint16_t code = SongChords[slot];
        cs::TChordCell c;
        c.Root = ChordRoot(code);
        c.Type = ChordType(code);
        // The song's code holds the bass as semitones above the root, while a cell wants a root
        // index. The sum is therefore wrapped to a pitch class and looked up in the spelling row
        // of this root. An interval of 0 means no slash bass and leaves the field 0.
        if (const uint8_t bass = ChordBassInterval(code))
          c.Bass = RootSpellings[c.Root][(RootPitchClasses[c.Root] + bass) % 12];
        c.Push = ChordMarks[slot][0];
        c.Hold = ChordMarks[slot][1];
        p.SetCell(b, 2 * j, c);
      }
    }
  }
  auto write = [&error](const std::string& path, const cs::TRecord& record) {
    if (cs::WriteRecordFile(path, record, error)) return true;
    error = "Error writing to file " + path + "\r(" + error + ")";
    return false;
  };
  if (!write(ChordscopeProjectFile(), p)) return false;
  if (useSongBars) return write(ChordscopeSongGridFile(), grid);
  // Without song bars, a grid from an earlier run is deleted so that it does not lie beside a
  // project it does not belong to.
  std::filesystem::remove(ChordscopeSongGridFile(), ec);
  return true;
}

// Everything that can refuse the import is tested before the first change to the song, so a
// refusal leaves the song as it was. Keep new checks above the map resets.
TChordscopeImport ImportChordscopeResults(bool useSongBars, bool userKeptBars, std::string& why) {
  const std::string path = ChordscopeProjectFile();
  cs::TRecord p(cs::kProjectSize);
  const size_t read = cs::ReadRecordFile(path, p);
  if (read == 0) {
    why = PS(3931) + " " + path + ": the file is missing.";
    return TChordscopeImport::Refused;
  }
  if (read < cs::kProjectSize) {
    why = PS(3931) + " " + path + ": the file is " + std::to_string(read) + " bytes, not " +
          std::to_string(cs::kProjectSize) + ".";
    return TChordscopeImport::Refused;
  }
  if (p.Int(cs::kResultsMarkAt) != -1) {
    why = path + ": the chord detection left no results.";
    return TChordscopeImport::Refused;
  }
  const int32_t count = p.Int(cs::kBarCountAt);
  if (count < 1 || count > cs::kMaxBars) {
    why = path + ": " + std::to_string(count) + " bars (1 to 2,001 are possible).";
    return TChordscopeImport::Refused;
  }
  // This must be decided before the reset below, since it looks at the tempo records the reset is
  // there to clear.
  const bool keepBars = useSongBars && !SongHasBarTempoMap();
  std::vector<TBar> bars(static_cast<size_t>(count));
  for (int32_t b = 1; b <= count; ++b) {
    const size_t at = cs::TRecord::BarAt(b);
    TBar& bar = bars[static_cast<size_t>(b - 1)];
    bar.Numerator = p.Int(at + cs::kBarNumeratorAt);
    bar.Denominator = p.Int(at + cs::kBarDenominatorAt);
    bar.Eighths = p.Int(at + cs::kEighthCountAt);
    bar.LengthMs = p.Real(at + cs::kBarLengthAt);
    bar.Flags = p.Int(cs::TRecord::FlagsAt(b));
    const double tempo = p.Real(at + cs::kBarTempoAt);
    for (int e = 0; e < cs::kCellsPerBar; ++e) {
      bar.Starts[e] = p.Real(at + cs::kEighthStartsAt + 8 * static_cast<size_t>(e));
      bar.Cells[e] = p.Cell(b, e);
    }
    const std::string where = path + ", bar " + std::to_string(b) + ": ";
    // Checked for kept bars too, because the count divides the beat positions when chords are
    // stored.
    if (bar.Eighths < 1 || bar.Eighths > cs::kCellsPerBar) {
      why = where + "its eighth count " + std::to_string(bar.Eighths) + " is not 1 to 12.";
      return TChordscopeImport::Refused;
    }
    // Kept bars lend only their cells and flags, so their length, tempo and meter need no check.
    if (keepBars) continue;
    if (!std::isfinite(bar.LengthMs) || bar.LengthMs <= 0) {
      why = where + "it has no length.";
      return TChordscopeImport::Refused;
    }
    if (!std::isfinite(tempo)) {
      why = where + "its tempo is not a number.";
      return TChordscopeImport::Refused;
    }
    // The tempo formula divides by the denominator, and the first bar's meter is later narrowed to
    // bytes.
    if (bar.Numerator < 1 || bar.Numerator > 32 || !ValidDenominator(bar.Denominator)) {
      why = where + "the meter " + std::to_string(bar.Numerator) + "/" + std::to_string(bar.Denominator) +
            " cannot be used.";
      return TChordscopeImport::Refused;
    }
  }
  // At least one bar always remains after the lead-in.
  int32_t leadIn = std::clamp(p.Int(cs::kLeadInAt), 0, count - 1);

  if (keepBars && userKeptBars) ShowFlashMessage(6000, PS(2593) + "\r\r" + PS(2594));
  if (!keepBars) {
    ResetTempoMap();
    ResetMeterMap();
  }
  // The old chords go in both modes, with or without new bars.
  std::fill(std::begin(SongChords), std::end(SongChords), 0);
  LastChordSlot = -1;
  // Silence put in front of a short first bar, and that bar's length before:
  // its chords move with its audio to the end of the now whole bar.
  double firstBarPadMs = 0, firstBarPlayedMs = 0;

  if (!keepBars) {
    bool realign = false;
    // A first bar of almost nothing becomes 15 ms, taken from bar 2.
    if (bars.size() >= 2 && bars[0].LengthMs < kMinFirstBarMs) {
      // A first bar of 5 ms gains 10 ms and the second loses the same 10 ms, so later bars keep
      // their place. The second bar's eighth starts are then spread anew over its shorter length.
      const double diff = kMinFirstBarMs - bars[0].LengthMs;
      bars[0].LengthMs = kMinFirstBarMs;
      bars[0].Eighths = 1;
      TBar& second = bars[1];
      second.LengthMs -= diff;
      const double from = second.Starts[0] + diff;
      for (int e = 0; e < second.Eighths; ++e) second.Starts[e] = from + e * second.LengthMs / second.Eighths;
    }
    int choice = MainOptions.GetByte(MainOpt::TinyBarChoice);
    if (bars.size() >= 2 && bars[1].LengthMs > 0) {
      const double ratio = bars[0].LengthMs / bars[1].LengthMs;
      // Only a first bar more than 20 percent shorter or longer than the second is treated as odd.
      // The stored choice still applies further down when the lengths are close.
      if (ratio < 0.8 || ratio > 1.2) {
        if (MainOptions.GetBool(MainOpt::TinyBarAlwaysShow) && ChordscopeHooks.RunTinyBarDialog) {
          choice = ChordscopeHooks.RunTinyBarDialog(bars[0].LengthMs, bars[1].LengthMs);
          MainOptions.SetByte(MainOpt::TinyBarChoice, static_cast<uint8_t>(choice));
        }
        TBar& first = bars[0];
        const TBar& second = bars[1];
        switch (choice) {
          // The first bar is brought to the second's length by adding silence or cutting time at
          // the song's start. With 500 ms against 2,000 ms, 1,500 ms of silence go in, and the
          // original 500 ms are remembered for placing the chords.
          case 1: {
            const double diff = second.LengthMs - first.LengthMs;
            if (diff > 0) {
              InsertAudioSilence(0, false, false, diff);
              firstBarPadMs = diff;
              firstBarPlayedMs = first.LengthMs;
            } else if (diff < 0) {
              DeleteTimeSection(0, false, false, -diff, false, false, false);
            }
            first.Numerator = second.Numerator;
            first.Denominator = second.Denominator;
            first.LengthMs = second.LengthMs;
            realign = true;
            break;
          }
          // The first bar goes together with its audio. Bar 2 becomes bar 1, so the lead-in
          // shrinks by one.
          case 2:
            DeleteTimeSection(0, false, false, first.LengthMs, false, false, false);
            bars.erase(bars.begin());
            if (leadIn > 0) --leadIn;
            realign = true;
            break;
          case 3:
            // The audio stays and the two bars become one: 500 ms and 2,000 ms give one bar of
            // 2,500 ms, in the second bar's meter and with its cells. The length must be added
            // before the erase, which invalidates the references to both bars.
            bars[1].LengthMs += first.LengthMs;
            bars.erase(bars.begin());
            if (leadIn > 0) --leadIn;
            realign = true;
            break;
          case 4:
            realign = true;
            break;
          default:
            break;
        }
      }
    }
    // Taken again because an erase above may have changed which bar is first.
    TBar& first = bars[0];
    if (first.LengthMs < kMinFirstBarMs && choice != 4) {
      first.Numerator = 1;
      first.Denominator = 32;
    } else if (choice == 0 && bars.size() >= 2) {
      realign = true;
      const double t2 = bars[1].Tempo(), t1 = first.Tempo();
      // Acts when the first bar's tempo is more than 6.25 percent from the second's, or above 500
      // BPM. The bar then gets a short meter that fits its length at the second bar's tempo.
      if (t2 * 0.9375 > t1 || t2 * 1.0625 < t1 || t1 > 500) {
        // The first bar's length in 32nd notes at the second bar's tempo: 500 ms at 120 BPM gives
        // 8, which becomes 1/4, and 250 ms gives 4, which becomes 1/8.
        const int64_t q = std::llround(t2 * 32 * first.LengthMs / 240000.0);
        if (q <= 1) first.Numerator = 1, first.Denominator = 32;
        else if (q <= 3) first.Numerator = 1, first.Denominator = 16;
        else if (q <= 7) first.Numerator = 1, first.Denominator = 8;
        else first.Numerator = static_cast<int32_t>(std::min<int64_t>(32, q / 8)), first.Denominator = 4;
        while (first.Tempo() < 30 && first.Denominator < 32) {
          first.Numerator = first.Numerator * 2 - 1;
          first.Denominator *= 2;
        }
      }
    }
    // Meters, then tempos at the bars' first ticks (1 to 2,000 BPM).
    MeterHead->Numerator = static_cast<uint8_t>(first.Numerator);
    MeterHead->Denominator = static_cast<uint8_t>(first.Denominator);
    LoadMeterVars();
    // Only changes of meter are inserted; index b stands for bar b + 1. Meters go in before tempos
    // because a bar's first tick depends on the meters ahead of it.
    for (size_t b = 1; b < bars.size(); ++b)
      if (bars[b].Numerator != bars[b - 1].Numerator || bars[b].Denominator != bars[b - 1].Denominator)
        InsertMeter(static_cast<uint16_t>(b + 1), static_cast<uint8_t>(bars[b].Numerator),
                    static_cast<uint8_t>(bars[b].Denominator), false);
    auto bpm = [](double t) { return std::clamp(t, 1.0, 2000.0); };
    TempoHead->Tempo = bpm(first.Tempo());
    RecalcTempoMapMs();
    ChaseTempoToTick(0);
    const int32_t end = SongEndTick();
    for (size_t b = 0; b < bars.size(); ++b) {
      const double t = bpm(bars[b].Tempo());
      const int32_t tick = MeasureToTick(static_cast<int32_t>(b + 1));
      // Bars past the end of the song get no tempo. The first bar is exempt, so even an empty song
      // is given one.
      if (tick > end && b > 0) break;
      // Comparing with the last record avoids repeats: bars at 120, 120 and 118 BPM add just one,
      // at the third.
      if (std::fabs(t - TempoTail->Tempo) > 1e-9) InsertTempo(tick, false, t);
    }
    ChaseTempoToTick(0);
    // Realigning waits until the new tempo map is complete.
    if (realign && SongFileHooks.RealignAudioEventsToTempo) SongFileHooks.RealignAudioEventsToTempo();
  }

  // Chords at the beats their cells fall on.
  const int32_t headerEighths = static_cast<int32_t>(8.0 * p.Int(cs::kNumeratorAt) / std::max(1, p.Int(cs::kDenominatorAt)));
  // Lead-in bars are passed over and receive no chords.
  for (size_t index = static_cast<size_t>(leadIn); index < bars.size(); ++index) {
    const TBar& bar = bars[index];
    const int32_t k = static_cast<int32_t>(index + 1);
    const int32_t beat0 = TickToBeatNumber(MeasureToTick(k));
    const int32_t beats = TickToBeatNumber(MeasureToTick(k + 1)) - beat0;
    auto store = [](int32_t slot, const cs::TChordCell& c) {
      // Cells without a root, with a root outside the table or with a slot outside the song are
      // dropped without an error.
      if (slot < 0 || slot >= kChordSlotCount || c.Root == 0 || c.Root >= kChordRootCount) return;
      uint8_t bass = 0;
      // Turns the bass index back into semitones above the root: pitch class 0 over a root of 9
      // gives (0 - 9 + 24) % 12 = 3. Adding 24 keeps the value positive before the remainder.
      if (c.Bass > 0 && c.Bass < kChordRootCount)
        bass = static_cast<uint8_t>((RootPitchClasses[c.Bass] - RootPitchClasses[c.Root] + 24) % 12);
      SongChords[slot] = EncodeChord(c.Type, c.Root, bass);
    };
    if (index == 0 && firstBarPadMs > 0 && bar.Eighths >= 1) {
      const double beatMs = bar.LengthMs / std::max(1, beats);
      for (int e = 0; e < std::min(bar.Eighths, cs::kCellsPerBar); ++e) {
        // The cell's time within the lengthened bar: after 1,500 ms of padding in a 2,000 ms bar
        // of four beats, the first cell falls on 1500 / 500 = beat index 3. Rounding past the end
        // is held to the last beat.
        const double at = firstBarPadMs + e * firstBarPlayedMs / bar.Eighths;
        const int32_t beat = std::clamp(static_cast<int32_t>(std::lround(at / beatMs)), 0, std::max(0, beats - 1));
        if (bar.Cells[e].Root) store(beat0 + beat, bar.Cells[e]);
      }
      continue;
    }
    // A first bar whose eighth count differs from the header meter's (8 for 4/4) gets only its
    // first cell, on its first beat.
    if (index == 0 && bar.Eighths != headerEighths) {
      store(beat0, bar.Cells[0]);
      continue;
    }
    // With 4 beats in 8 eighths, cells 6 and 7 both reach beat index 3. When two cells share a
    // beat, the later one stays.
    for (int e = 0; e < std::min(bar.Eighths, cs::kCellsPerBar); ++e)
      if (bar.Cells[e].Root) store(beat0 + e * beats / bar.Eighths, bar.Cells[e]);
  }
  const int32_t keyRoot = p.Int(cs::kKeyRootAt);
  // An index outside 1 to 17 leaves the song's key signature as it is.
  if (keyRoot >= 1 && keyRoot <= 17) SongKeySig = static_cast<int8_t>(KeySigOfRoot(keyRoot));
  UpdateLastChordSlot();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  // Flags travel with their bar, so markers still match after a first bar has been removed.
  for (size_t i = 0; i < bars.size() && i < static_cast<size_t>(kPartMarkerCount); ++i)
    PartMarkers[i] = static_cast<uint8_t>(bars[i].Flags & 0x7F);
  // Set after the copy, so the first bar behind the lead-in is marked 1 whatever its flags held.
  PartMarkers[static_cast<size_t>(std::max(0, leadIn))] = 1;
  UpdateLastPartMarkerBar(kPartMarkerCount - 1);
  ChordscopeLeadInBars = leadIn;
  return TChordscopeImport::Imported;
}

}  // namespace vx
