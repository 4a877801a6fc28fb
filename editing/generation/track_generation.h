#pragma once
// Generation commands of one track: a generated MIDI part (bass, drums,
// piano, guitar, strings), a MIDI soloist, Megalane or harmony, regeneration
// of a track (or every track) from its stored settings, freezing, the
// favourites lists the commands push onto, and the lookups of Vivosheet
// chart tracks. Refusals leave the song and the settings unchanged.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// Generation kinds of a track's settings.
enum TGenerationKind : uint8_t {
  kGenNone = 0,
  kGenVivopart = 1,
  kGenVivobeats = 2,
  kGenMidiPart = 3,
  kGenMidiSoloist = 4,
  kGenMidiHarmony = 5,
  kGenMegalane = 6,
  kGenSelfpart = 7,
  kGenLoop = 8,
};

// A track's generation settings (in its generated-track record).
struct TTrackGenSettings {
  uint8_t Kind = 0;
  int32_t Id = 0;     // Vivopart, soloist, Megalane or harmony number
  int32_t Part = 0;   // accompaniment part of kind 3; 1 for kinds 4-6
  std::string Name;   // style (kinds 3-6), drum style (2), Selfpart or loop name (7, 8)
  int32_t TimeBase = 0;
};
TTrackGenSettings TrackGenSettings(int track);
void StoreTrackGenSettings(int track, const TTrackGenSettings& s);
// After a generation over part of a track that already held a generated
// part of other settings: when the track held events before (enabled) and
// holds events now, its stored kind, id or name differ from these, and a
// From/Thru range is set that starts after tick 0 or ends before the song's
// generated end, the track gets the regeneration mark (kind 4, no id, no
// name) and the answer is true; the command then keeps its own settings out.
bool MarkTrackForRegeneration(int track, uint8_t kind, int32_t id, bool enabled, const std::string& name);

// The seven favourites lists, 20 entries each, most recent first (0 or ""
// marks a free entry).
constexpr int kFavoriteCount = 20;
enum TFavoriteList { kFavVivoparts, kFavVivobeats, kFavSelfparts, kFavLoops, kFavSoloists, kFavMegalanes, kFavHarmonies };
// Moves an entry to the front: unchanged when first already; found at p,
// entries 1..p-1 move down over it; not found, the last entry drops out.
void PushFavorite(std::vector<int32_t>& list, int32_t entry);
void PushFavorite(std::vector<std::string>& list, const std::string& entry, size_t width);
// Where the lists live (the options record); in memory until bound.
struct TFavoriteStore {
  std::vector<int32_t> (*ReadNumbers)(TFavoriteList list) = nullptr;
  void (*WriteNumbers)(TFavoriteList list, const std::vector<int32_t>& entries) = nullptr;
  std::vector<std::string> (*ReadNames)(TFavoriteList list) = nullptr;
  void (*WriteNames)(TFavoriteList list, const std::vector<std::string>& entries) = nullptr;
};
extern TFavoriteStore FavoriteStore;
std::vector<int32_t> FavoriteNumbers(TFavoriteList list);
std::vector<std::string> FavoriteNames(TFavoriteList list);
void PushFavoriteNumber(TFavoriteList list, int32_t entry);
void PushFavoriteName(TFavoriteList list, const std::string& entry);
// One push per list, for the commands outside the track menus (saving a
// track as a Selfpart, exporting a loop).
void PushFavoriteVivopart(int32_t number);
void PushFavoriteVivobeats(const std::string& drumStyle);
void PushFavoriteSelfpart(const std::string& name);
void PushFavoriteLoop(const std::string& name);
void PushFavoriteMidiSoloist(int32_t number);
void PushFavoriteMegalane(int32_t number);
void PushFavoriteMidiHarmony(int32_t number);

// The choosers the commands open; an empty slot answers -1 (none chosen).
struct TGenerationChoosers {
  int (*GetMidiSoloistNumber)() = nullptr;
  int (*GetMidiMegalanesNumber)() = nullptr;
  int (*GetMidiHarmonyNumber)() = nullptr;
  // The MIDI harmony destination dialog; false when cancelled.
  bool (*ConfirmHarmonyDestination)(int track) = nullptr;
  // The soloist list's name of a number ("" when none).
  std::string (*SoloistName)(int number) = nullptr;
  // The Vivopart picker: a Vivopart number for the part (-1 any) and track;
  // 0 or less when none was chosen.
  int (*RunAudioTrackPicker)(int part, int track, int mode) = nullptr;
  // The Selfpart (selfpart set) or loop chooser; "" when none was chosen.
  std::string (*GetSelfpartOrLoopName)(bool selfpart) = nullptr;
  // The song settings dialog, where the drum part's lead is chosen.
  void (*ShowSongSettings)() = nullptr;
};
extern TGenerationChoosers GenerationChoosers;

// The generated MIDI tracks: tracks 1..LastAccompMidiTrackNoAudio.
bool IsGeneratedMidiTrack(int track);

// Kind 3 on a track. False when refused or nothing came (its message shown).
bool GenerateMidiTrackPart(int track, int part, const std::string& styleName, bool regenerating);
// Kinds 4 to 6 (number 1: the user chooses).
bool GenerateMidiPartOnTrack(int track, int number, const std::string& styleName, bool harmony, bool megalane);
// Favourites items: tag 0 or less opens the family's chooser.
bool GenerateFavoriteSoloist(int track, int tag);
bool GenerateFavoriteMegalane(int track, int tag);
bool GenerateFavoriteHarmony(int track, int tag);
// The menus' "Generate MIDI Harmony": the picker, then the destination.
bool GenerateMidiHarmonyFromMenu(int track);

// Kind 1 through the Vivopart picker (its guards first).
bool SelectAndGenerateVivopart(int track);
// A Vivopart favourite: tag 0 or less opens the picker.
bool GenerateFavoriteVivopart(int track, int tag);
// Kinds 7 (Selfpart) and 8 (loop): the recording played over the song on
// the track, through the chooser or a favourite (tag 0 or less: the chooser).
bool SelectAndGenerateSelfpartOrLoop(int track, bool selfpart);
bool GenerateFavoriteSelfpartOrLoop(int track, bool selfpart, int tag);

// "Choose Vivolead for HN Vivopart...": the picker for the track's part.
void ChooseVivoleadForTrack(int track);
// The Vivobeats items: the audio drum track of the track.
bool GenerateVivobeatsOnTrack(int track);
// "Also Generate Vivosheet".
void ToggleAlsoGenerateVivosheet();
bool AlsoGenerateVivosheetChecked();

// The settings of a track that holds a generated part, taken from its name,
// or from its part's chosen Vivopart when there is one; a soloist (kind 4)
// keeps its own. Used before regenerating and when the Generate menus open.
void RecoverGenerationSettings(int track);
bool RegenerateTrack(int track);
bool RegenerateAllTracks();
void ToggleFreezeTrack(int track);

int FindVivosheetTrack(int track);
// A Vivopart track whose Vivosheet chart is still to be matched (tracks 1..48).
extern uint8_t ChartPending[49];
// The first audio track of that Vivopart with a pending chart (0: none), its
// time stamp (0: none), and the "VS" chart track made with it (0: none).
int FindVivopartTrackWithChart(int32_t number);
double VivopartGenerationTimeStamp(int32_t number);
int FindVivosheetTrackForVivopart(int32_t number);
// The guards of the Vivopart, Motivset, loop and Selfpart commands (the
// Vivoparts folder, not a generated MIDI track, not a MIDI track with
// notes); the track becomes current. Favourites stop playback first.
bool AudioPartCommandGuards(int track, bool favourite);
int CountGeneratedAudioTracks();

}  // namespace vx
