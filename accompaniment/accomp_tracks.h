#pragma once
// Which track holds which accompaniment part. Nothing but the per-track
// generated-track record and the track names tells, so every command that
// generates, regenerates or clears accompaniment asks here: the track of a
// part, the audio track of a part's Vivopart, where a new part goes, how such
// a track is named, patched, channelled and panned.
#include <cstdint>
#include <string>

namespace vx {

// Parts 1..8: Bass, Drums, Piano, Guitar, Strings, Melody, Soloist, Audio.
// The names are English until ReadAccompNameTables takes them from the
// active language module.
std::string AccompPartName(int part);       // "Bass" ... ("" outside 1..8)
std::string AccompPartTrackName(int part);  // "HN Bass" ... ("" outside 1..8)
std::string AccompVivopartName(int part);   // "Vivolows" ... ("" for 8)
std::string AccompTrackNamePrefix();        // "HN " (generated tracks' names start with it)
// Start-up: with a language module active the part names (3567-3574), the
// track names (3315, a blank and the part name) and the Vivopart names
// (3575-3581) come from the catalogue; without one the English names stand.
void ReadAccompNameTables();
int AccompDefaultChannel(int part);
int AccompDefaultPatch(int part);         // from 0; -1 none
int AccompPanOffset(int part);            // parts 1..5

// The generated-track record of track 1..48.
int32_t TrackVivopartNumber(int track);
void SetTrackVivopartNumber(int track, int32_t number);
uint8_t TrackAccompPart(int track);
void SetTrackAccompPart(int track, uint8_t part);
int32_t TrackVivolead(int track);
void SetTrackVivolead(int track, int32_t number);
uint8_t TrackGeneratedKind(int track);
void SetTrackGeneratedKind(int track, uint8_t kind);
std::string TrackGeneratedName(int track);  // the record's name (kinds 2, 3, 7, 8)
void SetTrackGeneratedName(int track, const std::string& name);
int32_t TrackGenTimeBase(int track);
void SetTrackGenTimeBase(int track, int32_t value);
bool TrackFrozen(int track);
void SetTrackFrozen(int track, bool frozen);
double TrackGenTime(int track);
void SetTrackGenTime(int track, double when);
// The generator reported a Vivosheet for the track's Vivolead.
uint8_t TrackVivosheetAvailable(int track);
void SetTrackVivosheetAvailable(int track, uint8_t available);
// The current date and time as a day count (generation stamps).
double GenerationTimeNow();

// The song's per-part Vivopart choice (parts 1..7) and, for a song loaded
// from an accompaniment song file, which parts came with a Vivosheet.
extern int32_t PartVivopartNumbers[8];

struct TAccompTracks {
  // Tracks 1..48 that received an audio part in the current generation
  // (cleared when a generation starts).
  uint8_t FreshGenerated[49]{};
  std::string PartVivopartNames[8]{};
  uint8_t PartVivosheetFlags[8]{};
  // The patch (from 0) a loaded accompaniment song gave parts 1..7; 255 none.
  // Placing a part gives its track the default patch only where this is 255.
  uint8_t SongPartPatches[8] = {255, 255, 255, 255, 255, 255, 255, 255};
};
extern TAccompTracks AccTracks;

void ClearSongPartPatches();

// Track helpers over the track table.
bool TrackIsMidi(int track);
bool TrackHasEvents(int track);
const std::string& TrackName(int track);
void SetTrackName(int track, const std::string& name);  // cut to 60 characters

// Lookups.
int LastAccompMidiTrack();
int LastAccompMidiTrackNoAudio();
int LastAccompTrack();
void UpdateLastAccompAudioTrack();
int GetAccompAudioPartTrack();
int GetTrackOfAccompPart(int part);
int GetAccompPartOfTrack(int track);
int GetAudioTrackOfAccompPart(int part);
int GetAccompPartOfAudioTrack(int track);
// The track that holds the generated audio drums part (-1 none).
int FindAudioDrumsTrack();
// The lookups above for every track at once (what GetAccompPartOfTrack,
// GetAccompPartOfAudioTrack and FindAudioDrumsTrack answer), with one
// search of the parts' tracks instead of one per question.
struct TAccompPartMap {
  int MidiPart[49];   // by track 1..48
  int AudioPart[49];  // by track 1..48
  int AudioDrumsTrack = -1;
};
TAccompPartMap AccompPartMap();
int FindTrackByName(const std::string& name);
// True when an event of the track carries the channel (1..16).
bool TrackPlaysOnChannel(int track, int channel);
// The Vivolead's freshly generated audio track (0 none), its generation
// stamp (0 none), and the MIDI "VS" track of the same Vivolead and stamp.
int AudioTrackOfVivolead(int32_t vivolead);
double GenTimeOfVivolead(int32_t vivolead);
int VivosheetTrackOfVivolead(int32_t vivolead);
int CountGeneratedTracks();  // tracks 1..48 with a generated kind or part

// The song setting of the last generated audio track.
int32_t LastAccompAudioTrackSetting();
void SetLastAccompAudioTrackSetting(int32_t track);

// Track set-up; callers take the undo level first. insertBlank moves the
// tracks from its slot up by one (false: refused, nothing placed).
using TInsertBlankTrack = bool (*)(int track);
// The track that holds, or now receives, part p (1..8); 0 when a blank track
// could not be inserted.
int PlaceAccompPart(int part, TInsertBlankTrack insertBlank);
void GiveTrackAccompPart(int track, int part);
// How a Vivopart's track is named: a loop name the loaded accompaniment song
// gives the part (then "HN Loop:<name>" and nothing else), else "HN " + the
// Vivopart name with the Vivolead's number and name when that name is known.
struct TVivopartNaming {
  std::string SongLoopName;
  int32_t VivoleadNumber = 0;
  std::string VivoleadName;
};
// The audio track that receives part p's (1..7) Vivopart: after the MIDI
// parts, following the Vivoparts of lower parts; a track holding other
// events gets a blank track inserted before it. 0 when that insert was
// refused.
int PlaceVivopartTrack(int part, const TVivopartNaming& naming, TInsertBlankTrack insertBlank);
// The slot PlaceVivopartTrack would give part p, changing nothing; inserted
// tells that a blank track would be inserted there. 0 when p is no part or
// the slot lies past track 48.
int VivopartTrackSlot(int part, bool& inserted);
// A track whose notes are shown but must not sound (a Vivosheet): its mixer
// volume becomes 0 and it moves to the first channel of 11..16, 1..10 that no
// other track uses; sendVolume then sends that volume out. With every channel
// in use the channel stays.
using TSendTrackVolume = void (*)(int track);
void ChooseFreeChannel(int track, TSendTrackVolume sendVolume);
// Spreads the pans of parts 1..5 when every one is centred or spread already.
void SpreadGeneratedPans();

}  // namespace vx
