/*
 * Turns the inputs, the song view and the section plan into the text lines of one section's
 * request. WriteGenerationRequest appends them in a fixed order, converts song bars through
 * BarBeatToGeneratorBar and numbers them from the start of the request. Chords, chord marks and
 * bar changes come from shared song data instead of parameters. The plan must already hold the
 * bounds of the section being written. Sections are to be written in ascending order with the same
 * TGenRequestState, because the held chord passes from one to the next.
 */
#include "accompaniment/generation_request.h"

#include <algorithm>
#include <cmath>

#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"

namespace vx {

namespace {

int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

std::string Num(long long v) { return std::to_string(v); }

std::string Bytes(const std::vector<uint8_t>& values) {
  std::string s;
  // The list has 56 entries whatever the vector's size: missing ones are written as 0 and extra
  // ones are dropped.
  for (size_t i = 0; i < 56; ++i) {
    if (i) s += ",";
    s += Num(i < values.size() ? values[i] : 0);
  }
  return s;
}

// Keeps the trailing separator, so "a/b.txt" gives "a/"; a bare file name gives "".
std::string FolderOf(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  return slash == std::string::npos ? "" : file.substr(0, slash + 1);
}

std::string FilePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Upper(std::string s) {
  // Changes ASCII letters only, so the result does not depend on the locale.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Song-bar layout in ticks and meter beats, from the view's meters.
struct TBarLayout {
  // Held by reference, so the view has to outlive the layout.
  const TGenSongView& Song;
  explicit TBarLayout(const TGenSongView& s) : Song(s) {}
  // Ticks of one beat in the meter's own denominator: with Ppq 120, an eighth-note beat is 4.0 / 8
  // * 120 = 60 ticks.
  int32_t BeatLen(int32_t bar) const {
    return RoundEven(4.0 / std::max<int>(1, Song.MeterOfBar(bar).Denominator) * std::max(1, Song.Ppq));
  }
  int32_t FirstTick(int32_t bar) const {
    // Summed from bar 1 on each call, so the cost grows with the bar number; the sum is 64-bit
    // until the return narrows it.
    int64_t t = 0;
    for (int32_t b = 1; b < bar; ++b) t += static_cast<int64_t>(Song.MeterOfBar(b).Numerator) * BeatLen(b);
    return static_cast<int32_t>(t);
  }
  // Chord slots count meter beats from 0: in 4/4, bar 3 starts at slot 8.
  int32_t FirstSlot(int32_t bar) const {
    int32_t s = 0;
    for (int32_t b = 1; b < bar; ++b) s += Song.MeterOfBar(b).Numerator;
    return s;
  }
};

// Milliseconds from tick a to tick b through the tempo map.
double MsBetween(const std::vector<TTempoPoint>& tempos, int32_t ppq, int64_t a, int64_t b) {
  // Clips each tempo point's span to the range a to b and adds its time; the last point runs on
  // without end. At 120 bpm and ppq 120, 240 ticks give 240 * 60000 / (120 * 120) = 1000 ms. An
  // empty map gives 0.
  double ms = 0;
  for (size_t i = 0; i < tempos.size(); ++i) {
    const int64_t s = std::max<int64_t>(a, tempos[i].Tick);
    const int64_t e = std::min<int64_t>(b, i + 1 < tempos.size() ? tempos[i + 1].Tick : INT64_MAX);
    if (e > s) ms += static_cast<double>(e - s) * 60000.0 / (std::max(1.0, tempos[i].Bpm) * ppq);
  }
  return ms;
}

}  // namespace

std::string ModeLine(int mode) {
  switch (mode) {
    case 1: return "Mode=Song";
    case 2: return "Mode=GenerateMIDISoloistNumber";
    case 3: return "Mode=GenerateMIDIHarmonyNumber";
    case 4: return "Mode=GenerateMIDIMegalanesNumber";
    case 5: return "Mode=MakeKXMSongFile";
    default: return "";
  }
}

bool IsAccompSongExtension(const std::string& fileName) {
  // The folder is cut off first so that a dot in a folder name is not taken for the extension.
  const std::string file = FilePart(fileName);
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos) return false;
  // Takes the dot and two more characters, so "song.KXM" is compared as ".KX"; a shorter extension
  // fails the size test.
  const std::string ext = file.substr(dot, 3);
  return ext.size() == 3 && (ext == ".KX");
}

std::string KeyNameOfKeySig(int keySig) {
  static const char* kSharps[] = {"C", "G", "D", "A", "E", "B", "F#", "C# "};
  static const char* kFlats[] = {"", "F", "Bb", "Eb", "Ab", "Db", "Gb", "B"};
  if (keySig >= 0 && keySig <= 7) return kSharps[keySig];
  // Flats are looked up by the negated signature, so -2 gives "Bb"; entry 0 is a filler that is
  // not reached.
  if (keySig >= -7 && keySig < 0) return kFlats[-keySig];
  return "C";
}

std::string ChordTextWithMarks(uint16_t chord, int32_t slot) {
  if (chord == 0) return "";
  // Keeps the index inside the mark tables, so a slot out of range uses the marks of the nearest
  // end.
  const int32_t i = std::clamp<int32_t>(slot, 0, kLastChordSlotIndex);
  std::string s;
  if (ChordMarks[i][cmPush] == 1) s = "^";
  else if (ChordMarks[i][cmPush] == 2) s = "^^";
  s += ChordToText(chord);
  static const char* kRests[] = {"", ".", "..", "..."};
  // Rest dots follow the chord text while push signs precede it: push 2 with rest 1 gives "^^",
  // the chord, then ".". Other rest values add nothing, and exception letters come last.
  if (ChordMarks[i][cmRest] >= 1 && ChordMarks[i][cmRest] <= 3) s += kRests[ChordMarks[i][cmRest]];
  for (int k = 0; k < kChordExceptionBytes; ++k)
    if (ChordExceptions[i][k]) s += kChordExceptionLetters[k];
  return s;
}

std::vector<std::string> TempoWalkLines(const TGenRequestInputs& in, const TGenSongView& song, const TSectionPlan& plan,
                                        int32_t requestStartBar) {
  std::vector<std::string> out;
  // One whole-number tempo is already stated by the request's Tempo line, so no walk is needed. An
  // empty map does go through the walk, but stays at 120 and yields no lines.
  if (in.Tempos.size() == 1 && std::floor(in.Tempos[0].Bpm) == in.Tempos[0].Bpm) return out;
  const int32_t ppq = std::max(1, song.Ppq);
  const TBarLayout layout(song);
  const int32_t sectionBars = plan.SectionLastBar - plan.SectionFirstBar + 1;
  // The walk steps in quarter notes, so tick positions are divided by ppq; b1 is the start of the
  // bar after the section.
  const int64_t b0 = layout.FirstTick(requestStartBar) / ppq;
  const int64_t b1 = layout.FirstTick(plan.SectionFirstBar + sectionBars) / ppq;
  int64_t anchor = layout.FirstTick(std::max(1, requestStartBar - 2)) / ppq;
  if (requestStartBar - 2 < 1) anchor = 0;
  double previous = in.Tempos.empty() ? 120.0 : in.Tempos[0].Bpm;
  double correction = 0;
  int32_t lastGen = 0;
  const int32_t startGen = GeneratorBarOfBar(song, requestStartBar);
  for (int64_t b = b0; b <= b1; ++b) {
    // Bar and beat of quarter beat b.
    int32_t bar = 1;
    while (layout.FirstTick(bar + 1) <= b * ppq && bar < 100000) ++bar;
    // Counts in the bar's own beats: at ppq 120 in 6/8, one quarter into the bar is 120 / 60 + 1 =
    // beat 3.
    const int32_t beat = static_cast<int32_t>((b * ppq - layout.FirstTick(bar)) / std::max(1, layout.BeatLen(bar))) + 1;
    int32_t gen = 0, genBeat = 0;
    BarBeatToGeneratorBar(song, bar, beat, gen, genBeat);
    double tempo = previous;
    // The first step measures the error already built up over the beats between anchor and start,
    // up to two bars. At 120.4 bpm and 8 beats the real time is 3986.7 ms against 4000 ms at the
    // rounded 120, so correction starts at 13.3 ms.
    if (b == b0) {
      const int64_t n = b - anchor;
      const double d = MsBetween(in.Tempos, ppq, anchor * ppq, b * ppq) - correction;
      tempo = in.Tempos.empty() ? 120.0 : in.Tempos[0].Bpm;
      correction = (60.0 / RoundEven(tempo) * static_cast<double>(n) * 1000.0) - d;
    }
    // A tempo is set only where a new generator bar begins. lastGen starts at 0, so the first beat
    // always passes.
    if (gen > lastGen) {
      if (b != b0) {
        const int64_t n = b - anchor;
        // The length n of the generator bar just passed is applied to the beats ahead, and the
        // carried error is taken from their real time. Continuing at 120.4 bpm with n = 4: 1993.4
        // - 13.3 = 1980.1 ms, which needs 121.2 bpm.
        const double d = MsBetween(in.Tempos, ppq, b * ppq, (b + n) * ppq) - correction;
        // A correction larger than the real time would make the tempo negative or infinite, so the
        // previous tempo is kept then.
        tempo = d > 0 ? static_cast<double>(n) * 1000.0 / d * 60.0 : previous;
        // The new error is the time at the rounded tempo less the wanted time: at 121 bpm, 1983.5
        // - 1980.1 = 3.4 ms, carried to the next generator bar.
        correction = (60.0 / std::max(1, RoundEven(tempo)) * static_cast<double>(n) * 1000.0) - d;
      }
      anchor = b;
      // Rounded values are compared, so a bar whose whole-number tempo is unchanged gets no line.
      if (RoundEven(tempo) != RoundEven(previous)) out.push_back("BarTempoNum=" + Num(gen - startGen + 1) + "," + Num(RoundEven(tempo)));
      previous = tempo;
      lastGen = gen;
    }
  }
  return out;
}

std::vector<std::string> WriteGenerationRequest(const TGenRequestInputs& in, const TGenSongView& song,
                                                const TSectionPlan& plan, TGenRequestState& state) {
  std::vector<std::string> out;
  const bool songFile = in.Mode == 5;
  // Two origins are in use: startGen for lines counted from the request's start, firstGen for
  // lengths and limits counted from the section's first bar. They differ, for example, when there
  // is no lead-in and the chorus begins at bar 5: 5 against 1 in unsplit 4/4.
  const int32_t startBar = RequestStartBar(song, plan, in.Section);
  const int32_t startGen = GeneratorBarOfBar(song, startBar);
  const int32_t firstGen = GeneratorBarOfBar(song, plan.SectionFirstBar);
  auto reqBar = [&](int32_t bar, int32_t beat) {
    int32_t g = 0, gb = 0;
    BarBeatToGeneratorBar(song, bar, beat, g, gb);
    return g - startGen + 1;
  };
  const bool lastSection = in.Section >= plan.SectionCount;

  out.push_back(ModeLine(in.Mode));
  // The first section's file has no number; later ones get it after a blank, as in "Base 2.txt".
  if (songFile)
    out.push_back("DestinationMakeKXMSongFileName=" + in.DestinationSongFileBase +
                  (in.Section == 1 ? std::string() : " " + Num(in.Section)) + ".txt");
  out.push_back("ProgramName=Tarnwell");
  out.push_back("ProgramVersionNumber=1");
  // In a song file only the last section may carry the ending; otherwise the song's own setting
  // decides.
  if ((songFile && !lastSection) || (!songFile && !in.SongHasEnding)) out.push_back("GenerateSongEndingBars=0");
  auto folders = [&] {
    if (!in.VivopartsFolder.empty()) out.push_back("CustomDirectoryForVivoparts=" + in.VivopartsFolder);
    if (!in.DrumsFolder.empty()) out.push_back("DrumsFolder=" + in.DrumsFolder);
  };
  folders();
  const bool accompSong = !in.SongFileName.empty() && IsAccompSongExtension(in.SongFileName);
  // Without a song the current directory is sent, an accompaniment song goes by its full name, and
  // another song is represented by its folder alone.
  if (in.SongFileName.empty()) out.push_back("SongFileName=" + in.CurrentDirectory);
  else if (accompSong) out.push_back("SongFileName=" + in.SongFileName);
  else out.push_back("SongFileName=" + FolderOf(in.SongFileName));
  // A soloist request turns Vivoparts on even when they are not allowed in general, but a
  // single-part request always turns them off.
  out.push_back(std::string("VivopartsOK=") +
                (((in.AllowVivoparts || in.SoloistNumber != -1) && in.SinglePart == -1) ? "1" : "0"));
  if (in.SoloistNumber != -1) {
    out.push_back("VivopartsSoloistOnlyNumber=" + Num(in.SoloistNumber) + "," + Num(in.TimeBase) + "," +
                  Num(in.TrackVivopartBluesy) + "," + Num(in.TrackVivopartDirectInput) + "," +
                  Num(in.TrackVivopartSimple));
    out.push_back("MultipleVP=6," + Bytes(in.TrackMultipleVivoparts));
  }
  // The folder lines are written a second time here, so the request holds them twice when they are
  // set.
  folders();
  out.push_back("ProgramEXEName=" + in.ProgramFolder + "VXW.exe");
  out.push_back("WindowHandleForMessages=" + Num(in.WindowHandle));
  const int32_t chorusFrom = in.Section == 1 ? startBar : plan.SectionFirstBar;
  // The chorus start is held to the section's last bar, so it cannot point past the section.
  out.push_back("ChorusBegin=" + Num(GeneratorBarOfBar(song, std::min(plan.ChorusBeginBar, plan.SectionLastBar)) -
                                     GeneratorBarOfBar(song, chorusFrom) + 1));
  // Uses the last generator bar of the section's final bar, so a final bar split in two is counted
  // whole. Bars 5 to 8 in plain 4/4 give 8 - 5 + 1 = 4.
  out.push_back("ChorusEnd=" + Num(LastGeneratorBarOfBar(song, plan.SectionLastBar) - firstGen + 1));
  out.push_back("Tempo=" + Num(RoundEven(in.Tempos.empty() ? 120.0 : in.Tempos[0].Bpm)));
  // The first section and all song files use the song's style; later sections use the style
  // planned for them. The full path is added only when it says more than the bare name.
  if (in.Section == 1 || songFile) {
    const std::string name = FilePart(in.SongStyleFile);
    out.push_back("MIDIStyle=" + name);
    if (!in.SongStyleFullPath.empty() && in.SongStyleFullPath != name)
      out.push_back("FullPathStyleName=" + in.SongStyleFullPath);
  } else {
    const std::string name = FilePart(in.SectionStyleFile);
    out.push_back("MIDIStyle=" + name);
    if (!in.SectionStyleFullPath.empty() && in.SectionStyleFullPath != name)
      out.push_back("FullPathStyleName=" + in.SectionStyleFullPath);
  }
  out.push_back("Key=" + KeyNameOfKeySig(in.SongKeySig));
  // Parts are stored from 1 but written from 0, and part 2 gets no line here.
  for (int p = 1; p <= 7; ++p)
    if (p != 2 && in.PartVivopartNumbers[p] != 0)
      out.push_back("ForceHNVivopart=" + Num(p - 1) + "," + Num(in.PartVivopartNumbers[p]) + "," +
                    Num(in.PartTimeBases[p]) + "," + Num(in.PartBluesy[p]) + "," + Num(in.PartDirectInput[p]) + "," +
                    Num(in.PartSimple[p]));
  // Left out for a soloist request, which has already written its own MultipleVP line for index 6.
  if (in.SoloistNumber == -1)
    for (int p = 1; p <= 7; ++p)
      if (p != 2) out.push_back("MultipleVP=" + Num(p - 1) + "," + Bytes(in.PartMultipleVivoparts[p]));
  out.push_back(std::string("AllowAutoVivopartsTempoSubstitutionBasedOnTempo=") + (in.AllowTempoSubstitution ? "1" : "0"));
  if (in.AlsoGenerateVivosheets) out.push_back("WhenGeneratingVivopartsAlsoGenerateVivosheet=1");

  // Part markers.
  if (!song.PartMarkers.empty() && song.LastPartMarkerBar >= 1) {
    // A section that starts between markers still needs one on its first bar: with marker 2 at bar
    // 17 and a section from bar 33, this writes "PartMarker=1,2". If no marker came before, 1 is
    // used.
    if (song.MarkerOfBar(plan.SectionFirstBar) == 0)
      out.push_back("PartMarker=1," + Num(PartMarkerInEffect(song, plan.SectionFirstBar, true)));
    for (int32_t b = plan.SectionFirstBar; b <= song.LastPartMarkerBar + 1; ++b) {
      const uint8_t m = song.MarkerOfBar(b);
      // Bars are limited by the distance from the section's start, and their numbers count from
      // the request's start.
      if (m != 0 && b - plan.SectionFirstBar <= plan.SectionMaxBars)
        out.push_back("PartMarker=" + Num(reqBar(b, 1)) + "," + Num(m));
    }
  } else {
    out.push_back("PartMarker=1,1");
  }
  if (songFile) {
    const std::vector<std::string> tempos = TempoWalkLines(in, song, plan, startBar);
    out.insert(out.end(), tempos.begin(), tempos.end());
  }

  // Chords: a line per chord symbol, or on every other eighth-note beat.
  const TBarLayout layout(song);
  int32_t bar = startBar;
  int32_t barSlot = layout.FirstSlot(startBar);
  // Slots run on to the song's last chord, not to the section's end; the generator-bar test below
  // does the limiting.
  for (int32_t slot = barSlot; slot <= std::min(LastChordSlot, kLastChordSlotIndex); ++slot) {
    // Moves bar and barSlot forward together, so that barSlot remains the first slot of bar when
    // the meter changes.
    while (slot >= barSlot + song.MeterOfBar(bar).Numerator) {
      barSlot += song.MeterOfBar(bar).Numerator;
      ++bar;
    }
    const int32_t beat = slot - barSlot + 1;
    const TBarMeter& meter = song.MeterOfBar(bar);
    const uint16_t chord = SongChords[slot];
    // Meters with denominators below 8 need only the chord symbols. Finer meters go on, because
    // the held chord is repeated there.
    if (chord == 0 && meter.Denominator < 8) continue;
    int32_t gen = 0, genBeat = 0;
    BarBeatToGeneratorBar(song, bar, beat, gen, genBeat);
    // Must come before the held chord is updated, or chords beyond the section's maximum would
    // carry over into the next section.
    if (GeneratorBarOfBar(song, bar) - firstGen + 1 > plan.SectionMaxBars) continue;
    if (chord != 0) state.CurrentChord = chord;
    // With denominator 8 the step is 2, so 6/8 writes beats 1, 3 and 5. A chord on beat 2 gets no
    // line of its own but becomes the held chord, which beat 3 then writes.
    const bool write = meter.Denominator < 8 ? chord != 0 : (beat - 1) % (meter.Denominator / 4) == 0;
    if (write)
      out.push_back("chord=" + Num(gen - startGen + 1) + "," + Num(genBeat) + "," +
                    ChordTextWithMarks(state.CurrentChord, slot));
  }

  // Time signatures of the generator bars.
  auto shown = [&](int numerator, int denominator) {
    // Over a denominator of 4 this is the smaller of the style's beats and the numerator: a 4-beat
    // style gives 3 in 3/4 and 4 in 5/4. Other denominators always show the style's beats.
    return in.StyleBeatsPerBar < numerator || denominator != 4 ? in.StyleBeatsPerBar : numerator;
  };
  bool oneMeter = !song.MeterNeedsSplitting;
  // Entry 0 is not a bar, so bars from 2 on are compared with bar 1.
  for (size_t b = 2; oneMeter && b < song.BarMeters.size(); ++b)
    if (song.BarMeters[b].Numerator != song.BarMeters[1].Numerator ||
        song.BarMeters[b].Denominator != song.BarMeters[1].Denominator)
      oneMeter = false;
  if (oneMeter) {
    const TBarMeter& m = song.MeterOfBar(1);
    out.push_back("TimeSig=1," + Num(shown(m.Numerator, m.Denominator)));
  } else {
    // One chunk size per generator bar; a line where it changes.
    TGeneratorMeterMap map;
    int32_t g = 0, gb = 0;
    // Called for the map alone: walking to the bar after the section records the chunks of all
    // bars before it, and g and gb go unused.
    BarBeatToGeneratorBar(song, plan.SectionLastBar + 1, 1, g, gb, &map);
    const int32_t lastRel = LastGeneratorBarOfBar(song, plan.SectionLastBar) - firstGen + 1;
    int last = -1;
    for (const TGeneratorMeter& m : map.Meters) {
      const int32_t rel = m.Measure - firstGen + 1;
      if (rel > lastRel) break;
      // Entries up to the section's first bar only set the starting size; it is written later,
      // once it is known whether a change follows.
      if (rel <= 1) {
        last = m.Numerator;
        continue;
      }
      if (last < 0) {
        out.push_back("TimeSig=1," + Num(shown(m.Numerator, m.Denominator)));
      } else if (m.Numerator != last && rel <= plan.SectionMaxBars) {
        // The starting meter must precede the first change. The test looks at the last line only,
        // so no other kind of line may be added inside this loop. Chunks 4, 4, 3 with a 4-beat
        // style give "TimeSig=1,4" and "TimeSig=3,3".
        if (out.back().rfind("TimeSig=", 0) != 0) out.push_back("TimeSig=1," + Num(shown(last, 4)));
        out.push_back("TimeSig=" + Num(rel) + "," + Num(shown(m.Numerator, m.Denominator)));
      }
      last = m.Numerator;
    }
    // Without any change in the section, the starting size still gets its one line.
    if (out.back().rfind("TimeSig=", 0) != 0) out.push_back("TimeSig=1," + Num(shown(std::max(1, last), 4)));
  }

  if (in.MultipleRiffsMode) {
    if (in.PartialRegionActive) {
      // A range that begins before the section is raised to bar 1.
      out.push_back("PartialRangeStart=" + Num(std::max(1, in.PartialFirstBar - plan.SectionFirstBar + 1)));
      out.push_back("PartialRangeEnd=" + Num(std::max(1, in.PartialLastBar - plan.SectionFirstBar + 1)));
    }
    out.push_back("SameButDifferent=7");
  }
  if (in.Mode == 3) {
    out.push_back("MIDIHarmonyNumber=" + Num(in.MidiHarmonyNumber));
    out.insert(out.end(), in.MelodyLines.begin(), in.MelodyLines.end());
  }
  if (in.Mode == 2) out.push_back("MIDISoloistNumber=" + Num(in.MidiSoloistNumber));
  if (in.Mode == 4) out.push_back("MIDIMegalanesNumber=" + Num(in.MidiMegalanesNumber));
  if (songFile) out.insert(out.end(), in.MelodyLines.begin(), in.MelodyLines.end());

  const bool barChanges = BarChangeList.Count() > 0;
  if (barChanges)
    for (int32_t b = startBar; b <= plan.SectionLastBar; ++b) {
      const int32_t k = GetBarKeySigChange(b);
      // 128 means no change, since 0 is a real key and is written as C.
      if (k != 128) out.push_back("KeyChange=" + Num(reqBar(b, 1)) + "," + KeyNameOfKeySig(k));
    }
  // These per-part changes are left out when only a soloist or a single part is requested.
  if (barChanges && in.SoloistNumber == -1 && in.SinglePart == -1)
    for (int32_t b = startBar; b <= plan.SectionLastBar; ++b) {
      const TBarChangeRec& r = GetBarChange(b);
      const std::string rb = Num(reqBar(b, 1));
      for (int p = 0; p <= 8; ++p) {
        if (r.TW_NothingMuteNormalChangeFadeLouder_BDPGSMSTAll[p] != 0)
          out.push_back("NothingMuteNormalChangeFadeLouder_BDPGSMSTall=1," + rb + "," + Num(p) + "," +
                        Num(r.TW_NothingMuteNormalChangeFadeLouder_BDPGSMSTAll[p]));
        if (r.TW_NothingMuteNormalChangeFadeLouderAMOUNT_BDPGSMSTAll[p] != 0)
          out.push_back("NothingMuteNormalChangeFadeLouder_BDPGSMSTallAMOUNT=1," + rb + "," + Num(p) + "," +
                        Num(r.TW_NothingMuteNormalChangeFadeLouderAMOUNT_BDPGSMSTAll[p]));
        // The range test comes first because this table is read for indexes 0 to 6 only, while the
        // two above go up to 8.
        if (p <= 6 && r.VPChanges_BDPGSMS[p] != 0)
          out.push_back("VivopartsBarChange=" + rb + "," + Num(p) + "," + Num(r.VPChanges_BDPGSMS[p]));
      }
    }
  if (songFile && barChanges)
    for (int32_t b = startBar; b <= plan.SectionLastBar; ++b) {
      const TBarChangeRec& r = GetBarChange(b);
      const std::string rb = Num(reqBar(b, 1));
      const std::string style = GetBarStyleChange(b);
      if (!style.empty()) out.push_back("StyleChange=" + rb + "," + style);
      // One line per set bit: a value of 5 writes bits 0 and 2.
      for (int bit = 0; bit <= 10; ++bit)
        if (r.KXSBooleans & (1 << bit)) out.push_back("KXSBooleans=" + rb + "," + Num(bit) + ",1");
      for (int i = 0; i < 4; ++i)
        if (r.BarOffset_BeatOffsetmsAmount[i] != 0)
          out.push_back("BarOffset_BeatOffsetmsAmount=" + rb + "," + Num(i) + "," + Num(r.BarOffset_BeatOffsetmsAmount[i]));
      for (int i = 0; i < 4; ++i)
        if (r.BarOffset_OffsetType_PQ_P_Q[i] != 0)
          out.push_back("BarOffset_OffsetType_PQ_P_Q=" + rb + "," + Num(i) + "," + Num(r.BarOffset_OffsetType_PQ_P_Q[i]));
    }
  if (in.SelfpartMode) {
    if (in.SelfpartChosen) out.push_back("SelfpartsName=" + in.SelfpartName);
    else out.push_back("AnyLoopName=" + in.AnyLoopName);
    if (accompSong && in.LoadedFromAccompSong)
      for (int p = 0; p <= 6; ++p) {
        const std::string& name = in.SongLoopNames[p];
        if (name.empty()) continue;
        // The prefix is compared in upper case, so any spelling of "Selfparts" selects the
        // Selfparts key; the name itself is written unchanged.
        out.push_back((Upper(name).rfind("SELFPARTS", 0) == 0 ? "SelfpartsNameTrack=" : "AnyLoopNameTrack=") +
                      Num(p) + "," + name);
      }
  }
  // The flag is inverted: a simple arrangement writes 0.
  out.push_back(std::string("SONGEMBELLISHOK=") + (in.SimpleArrangement ? "0" : "1"));
  out.push_back(std::string("SimpleDrums=") + (in.SimpleDrums ? "1" : "0"));
  if (in.AvoidVivopartTranspositions) out.push_back("forceVPtoNoTranspositions=1");
  if (in.IgnoreSlashRoots) out.push_back("IgnoreSlashNotesExceptBass=1");
  return out;
}

}  // namespace vx
