#pragma once
// Audio drum styles: a folder of recorded drum audio (one run of bars at one
// tempo) and its description NAME_TEMPO_STYLE.TXT, which says which audio
// bars may play as grooves, fills, endings and count-ins, for the A or B part
// of the song, which bars may follow which, which short hits serve pushes and
// stabs, and the style's level and push amounts. One style is current at a
// time; reading a description replaces it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

enum : uint8_t { dkNormal = 0, dkPreFill = 1, dkFill = 2, dkPostFill = 3, dkEnding = 4, dkCountIn = 5 };
enum : uint8_t { dsA = 0, dsB = 1, dsBoth = 2, dsAToB = 3, dsBToA = 4, dsAEnding = 5, dsBEnding = 6 };

struct TDrumPatternRec {
  uint8_t Kind = 0;
  uint8_t Substyle = 0;
  uint8_t Weight = 0;     // 9 marks a preferred pattern, 0 never chosen
  uint8_t BarCycle = 0;   // position rule within an 8-bar phrase
  uint8_t BarCount = 0;   // audio bars of the phrase
  int32_t WavBar = 0;     // first audio bar, from 0
  int32_t PickWeight = 0;
  int32_t LineNumber = 0;
};

struct TDrumShotRec {
  uint8_t Group = 0;  // 0 a shot on a marked beat, 1 a push (an early hit)
  int32_t WavMeasure = 0;
  int32_t OffsetTicks = 0;    // 120 per quarter note
  int32_t DurationTicks = 0;  // 120 per quarter note
  uint8_t Weight = 0;
  int32_t PickWeight = 0;
  int32_t NoteNumber = 0;  // the key of the hit in the stretcher's shot player
  int32_t Velocity = 90;
};

constexpr int kMaxDrumPatterns = 1001;
constexpr int kMaxDrumShots = 19;  // of 21 slots
constexpr int kBarsBlockedMax = 2000;

struct TDrumStyle {
  int32_t DrumStyleOffset = -10;
  std::string DrumFamilyName;
  std::string DrumStyleName;  // full path of the style audio
  std::array<TDrumPatternRec, kMaxDrumPatterns> DrumStylePattern{};
  std::array<TDrumShotRec, 21> Shots{};
  uint8_t NumSubstyles = 0;
  uint8_t DrumStyleTimeSig = 4;
  uint8_t PushAmount8 = 35, PushAmount8a = 0, PushAmount8b = 0;
  uint8_t PushAmount16 = 35, PushAmount16a = 0, PushAmount16b = 0;
  int32_t DrumStyledbAdjustInteger = -3, DrumStyledbAdjust_ASubInteger = 0, DrumStyledbAdjust_BSubInteger = 0;
  bool DrumStyledbAdjust_ASubIntegerFOUND = false, DrumStyledbAdjust_BSubIntegerFOUND = false;
  double DrumStyledbAdjustReal = 0, DrumStyledbAdjust_ASubReal = 0, DrumStyledbAdjust_BSubReal = 0;
  int32_t ForceWAVTempo = 0;
  bool DrumStyleASubstyleAllowed = true, DrumStyleBSubstyleAllowed = true;
  int32_t DrumStyleMSSlide = 0;
  bool ABFills = false;
  bool WAVFileFillsMustPlayOnSongFills = true;
};

// The current style and the tables kept beside it.
extern TDrumStyle DrumStyle;
// [r + 1][c + 1]: audio bar c may not follow audio bar r (r, c from -1 to 2000).
bool DrumBarBlocked(int32_t r, int32_t c);
void SetDrumBarBlocked(int32_t r, int32_t c, bool blocked);
uint8_t FillKindOfWavBar(int32_t bar);
uint8_t FillTypeOfWavBar(int32_t bar);

// What the style code shows: the flash messages and message boxes of the
// program. Empty slots show nothing.
struct TDrumStyleHooks {
  void (*Flash)(int32_t ms, const std::string& text) = nullptr;
  void (*Message)(const std::string& text) = nullptr;
  // Milliseconds of a steady clock for the folder scan's notice; empty: the
  // system's steady clock.
  int64_t (*ClockMs)() = nullptr;
};
extern TDrumStyleHooks DrumStyleHooks;

// The text up to and including the first '^' of a name plus '/', when the
// '^' is not the name's last character; else empty.
std::string DrumFamilyPrefix(const std::string& name);
// The Drums folder + family prefix + name (the Drums folder for an empty name).
std::string DrumStyleFolderPath(const std::string& name);
// The style name to use for a name that may name a family ("Rock^").
std::string ResolveDrumStyleFamily(const std::string& name);
// The description file of the style that fits the song tempo best; a path
// ending in '/' when none fits.
std::string ChooseDrumStyleFile(const std::string& name, double songTempo);
// Replaces the current style by the description; false for a missing or
// empty file.
bool ReadDrumStyleFile(const std::string& path);
bool LoadDrumStyleByName(const std::string& name);
// The style of the option "VivobeatsStyle", or the record a song of the
// accompaniment program carried.
bool LoadCurrentDrumStyle();

struct TDrumStyleState {
  int32_t DrumPatternCount = 0;
  int32_t DrumShotCount = 0;
  uint8_t MultiBarPercent = 0;
  // Per audio bar -1..500 (index + 1): the fill type with ABFILLS (1 A-A, 2 B-B,
  // 3 A-B, 4 B-A) and the fill kind (1 A, 2 B, 3 both) of each fill's first bar.
  std::array<uint8_t, 502> WavBarFillType{};
  std::array<uint8_t, 502> WavBarFillKind{};

  // Folders below the Drums folder at any depth, full paths without a trailing
  // '/', sorted without regard to case; at most 10,000.
  std::vector<std::string> DrumStyleFolders{};
  // Developer mode of the run under way: the description's errors are shown.
  bool DrumDeveloperModeOn = false;
  // A style record carried by the open song (set by the song loader).
  bool SongCarriesDrumStyle = false;
  TDrumStyle SongDrumStyle{};
};
extern TDrumStyleState DrumStyleVars;

void ScanDrumStyleFolders(const std::string& folder);
void RebuildDrumStyleList();
// The .wav, or a .wma or .mp3 of the same name, exists.
bool StyleAudioExists(const std::string& path);
// The tempo in the style audio's name (NAME_TEMPO_STYLE.WAV) or FORCEWAVTEMPO;
// 9999 for an empty path.
int32_t TempoFromStyleWaveName(const std::string& path);
// The value of a description field: the kind and substyle words as numbers;
// empty gives 0; ok is false for text that is no number.
int32_t DrumFieldValue(const std::string& field, bool& ok);

}  // namespace vx
