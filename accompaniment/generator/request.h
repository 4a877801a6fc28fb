#pragma once
// A generation request as the accompaniment program reads it from
// "HNInput.Txt": one Key=Value item a line (see the request writer of the
// calling program). Unknown lines are kept aside and otherwise ignored.
#include <cstdint>
#include <string>
#include <vector>

#include "accompaniment/trk_file.h"

namespace vx::gen {

struct TRequestChord {
  int Bar = 1;   // request bar, from 1
  int Beat = 1;  // quarter-note beat of that bar, from 1
  uint16_t Code = 0;  // chord code (type x 256 + root + 18 x bass interval)
};

struct TBarValue {
  int Bar = 1;
  int Value = 0;
};

struct TBarText {
  int Bar = 1;
  std::string Text;
};

struct TRequest {
  std::string Mode;  // "Song", "GenerateMIDISoloistNumber", ..., "MakeKXMSongFile"
  int Tempo = 120;
  std::string Key = "C";
  std::string Style;          // the style file's name ("BRISKSTD.STY")
  std::string FullStylePath;  // when the caller found it elsewhere
  std::string SongTitle;
  std::string SongFileName;
  std::string Destination;  // DestinationMakeKXMSongFileName
  bool SelfpartMode = false;
  std::string SelfpartName;  // "Jazz\Options.txt" under the Selfparts folder
  std::string LoopName;      // a folder under the Vivoparts' "loops"
  int VivopartOnly = 0;      // VivopartsSoloistOnlyNumber: one Vivopart on the current track
  int ChorusBegin = 1;
  int ChorusEnd = 0;  // last bar of the song; 0 = from the chords and melody
  bool Ending = true;
  bool SimpleDrums = false;
  int SameButDifferent = 0;
  int SoloistNumber = -1;
  int HarmonyNumber = -1;
  uint32_t WindowHandle = 0;
  // Audio parts: allowed at all, a Vivopart forced on a part (index 0 bass
  // .. 6 soloist), and the Vivoparts folder when not the program's own.
  bool VivopartsOK = false;
  int ForcedVivoparts[7] = {0, 0, 0, 0, 0, 0, 0};
  std::string VivopartsFolder;
  // Each Vivopart also comes back as its Vivosheet (the notes it plays).
  bool AlsoVivosheets = false;
  std::vector<TRequestChord> Chords;
  std::vector<TBarValue> TimeSigs;     // bar, quarter beats
  std::vector<TBarValue> PartMarkers;  // bar, 1 or 2
  std::vector<TBarValue> BarTempos;
  std::vector<TBarText> KeyChanges;
  std::vector<TBarText> StyleChanges;
  std::vector<TTrkRecord> Melody;   // "M=5,..." lines, generator layout
  std::vector<TTrkRecord> Soloist;  // "M=6,..." lines
  std::vector<std::string> Unread;
  // Every line as read: the seed of the generation hashes it.
  std::vector<std::string> Lines;
};

// Reads the request text (CR LF or LF lines). False with a reason when the
// first line is not a "Mode=" line.
bool ParseRequest(const std::string& text, TRequest& request, std::string& error);
// Reads a chord as the request writes it: the symbol, optionally followed by
// push and rest marks ("^", "." ...); false when it names no chord.
bool ParseRequestChord(const std::string& text, uint16_t& code);
// One "M=" melody line's values after the "=": part, time, status, data 1,
// data 2, part, duration, reserved. False when it is not eight numbers.
bool ParseMelodyLine(const std::string& value, int& number, TTrkRecord& record);

}  // namespace vx::gen
