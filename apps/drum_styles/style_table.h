#pragma once
// The audio drum styles shipped with the program, as a table: every bar of a
// style's audio (hits at 120 ticks per quarter note on the General MIDI
// percussion keys) and the description lines that say which bars are grooves,
// fills, endings, count-ins and shots. make_drum_styles renders the bars and
// writes the description from the same table, so the two agree bar for bar.
#include <string>
#include <vector>

namespace drumstyles {

struct THit {
  int Tick;  // in the bar, 120 per quarter note
  int Note;  // General MIDI percussion key
  int Velocity;
};

struct TBar {
  std::vector<THit> Hits;
  int ChokeTick = -1;  // the bar falls silent here (a choked cymbal); -1 rings on
};

struct TStyle {
  std::string Folder;  // below the Drums folder, '/' separated
  std::string Name;    // the style name (the folder's last part)
  int Tempo = 120;     // beats per minute of the audio
  int BeatsPerBar = 4;
  int KitProgram = 0;  // the percussion preset of the GM bank 128
  std::vector<TBar> Bars;               // audio bar 0 first
  std::vector<std::string> Description;  // the lines of NAME_TEMPO_STYLE.TXT except WAVENAME
  std::vector<int> DemoBars;             // audio bars of the solo demo, in order
  // The band demo: the accompaniment program's style (its text's name) that
  // plays with the drums, and one chord a bar for the A and B parts.
  std::string BandStyle;
  std::vector<std::string> ChordsA, ChordsB;
};

// Every style, in a fixed order.
std::vector<TStyle> AllStyles();

// Styles under the names the accompaniment program gives the drums of its
// MIDI styles, each playing the audio of one of the styles above: its
// description is that style's, and its WAVENAME names that style's audio,
// which the description reader finds in that style's folder.
struct TStyleAlias {
  std::string Name;  // the folder and style name
  std::string Of;    // the style whose audio it plays
};
std::vector<TStyleAlias> StyleAliases();

// A bar from step grids: each row is a key and a string with one character
// per step ('X' accent, 'x' normal, 'o' soft, '.' rest); stepsPerBeat steps
// to the beat. With swing the second of two steps per beat falls on the last
// third of the beat.
TBar GridBar(int beats, int stepsPerBeat, const std::vector<std::pair<int, std::string>>& rows, bool swing = false);

}  // namespace drumstyles
