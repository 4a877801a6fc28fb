#pragma once
// The request of one song section to the accompaniment program: every line,
// its condition and its value, in file order. Bar numbers in it are
// generator bars counted from the request's first bar. The writer reads the
// song's chords, chord marks and bar changes; everything else comes in
// TGenRequestInputs.
#include <cstdint>
#include <string>
#include <vector>

#include "accompaniment/generation_sections.h"

namespace vx {

constexpr int kAccompPartCount = 8;  // 1 Bass ... 8 Audio

struct TTempoPoint {
  int32_t Tick = 0;
  double Bpm = 120.0;
};

struct TGenRequestInputs {
  int Mode = 1;  // 1 song, 2 soloist, 3 harmony, 4 Megalanes, 5 song file
  int SoloistNumber = -1;
  int SinglePart = -1;
  int TimeBase = 0;
  int Section = 1;
  std::string DestinationSongFileBase;
  bool SongHasEnding = true;
  std::string VivopartsFolder, DrumsFolder;
  // The current song file ("" none), the current directory (used when none)
  // and the program folder; folders end with the separator.
  std::string SongFileName, CurrentDirectory, ProgramFolder;
  bool AllowVivoparts = false;
  // The current track's Vivopart options (soloist requests).
  int TrackVivopartBluesy = 0, TrackVivopartDirectInput = 0, TrackVivopartSimple = 0;
  std::vector<uint8_t> TrackMultipleVivoparts = std::vector<uint8_t>(56, 0);
  uint32_t WindowHandle = 0;
  // Tempo map (the first point at tick 0).
  std::vector<TTempoPoint> Tempos{TTempoPoint{}};
  std::string SongStyleFile;       // the options record's style (file name)
  std::string SongStyleFullPath;   // the full path found for it
  std::string SectionStyleFile;    // later sections: the plan's style
  std::string SectionStyleFullPath;
  int8_t SongKeySig = 0;
  // Per part 1..7 (index 0 unused): the song's Vivopart choices.
  int PartVivopartNumbers[kAccompPartCount] = {};
  int PartTimeBases[kAccompPartCount] = {};
  int PartBluesy[kAccompPartCount] = {}, PartDirectInput[kAccompPartCount] = {}, PartSimple[kAccompPartCount] = {};
  std::vector<uint8_t> PartMultipleVivoparts[kAccompPartCount];
  bool AllowTempoSubstitution = false;
  bool AlsoGenerateVivosheets = false;
  int StyleBeatsPerBar = 4;
  bool MultipleRiffsMode = false;
  bool PartialRegionActive = false;
  int32_t PartialFirstBar = 0, PartialLastBar = 0;
  int MidiHarmonyNumber = 0, MidiSoloistNumber = 0, MidiMegalanesNumber = 0;
  // Melody lines ("M=...") of the current track (mode 3) or of the song-file
  // melody and soloist tracks (mode 5), written by the caller.
  std::vector<std::string> MelodyLines;
  bool SelfpartMode = false, SelfpartChosen = false;
  std::string SelfpartName, AnyLoopName;
  bool LoadedFromAccompSong = false;
  std::string SongLoopNames[7];  // the accompaniment song's per-part loop names
  bool SimpleArrangement = false, SimpleDrums = false;
  bool AvoidVivopartTranspositions = false, IgnoreSlashRoots = false;
};

// Writer state that carries from section to section.
struct TGenRequestState {
  uint16_t CurrentChord = 0;
};

// True when the extension's first three characters (dot included) are one of
// the accompaniment program's song extensions (".KXM", ".KXX", ".KXS").
bool IsAccompSongExtension(const std::string& fileName);

// The lines of the section's request (no line ends), the mode line first.
std::vector<std::string> WriteGenerationRequest(const TGenRequestInputs& in, const TGenSongView& song,
                                                const TSectionPlan& plan, TGenRequestState& state);

// The first line of each mode ("Mode=Song" ...); "" for an unknown mode.
std::string ModeLine(int mode);
// Key names: sharps 0..7, flats -1..-7 ("C# " with its trailing blank).
std::string KeyNameOfKeySig(int keySig);
// A chord as the generator reads it, with the push, rest and exception marks
// of its slot; "" for no chord.
std::string ChordTextWithMarks(uint16_t chord, int32_t slot);

// The tempo walk of a song-file request: one whole-number tempo per
// generator bar, the rounding error carried so that it does not drift.
std::vector<std::string> TempoWalkLines(const TGenRequestInputs& in, const TGenSongView& song, const TSectionPlan& plan,
                                        int32_t requestStartBar);

}  // namespace vx
