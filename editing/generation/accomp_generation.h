#pragma once
// Song generation: the accompaniment program generates music for the song
// and the result comes into its tracks. One command for every kind of
// generation (all parts, one part into the current track, a soloist, a
// harmony, a song file): it takes one undo level, clears the earlier
// generated tracks, plans the sections, and for each section writes the
// request, runs the request cycle and imports the reply. The clean-up runs
// however the generation ends.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/generation_reply.h"

namespace vx {

// Options the calling commands set before a generation; they stay set.
struct TGenerationOptions {
  bool WholeSongGeneration = true;
  bool ForceWholeSong = false;
  bool SelfpartMode = false;
  bool SelfpartChosen = false;
  std::string SelfpartName, AnyLoopName;
  bool MultipleRiffsMode = false;
  bool LoadedFromAccompSong = false;
  bool PartialSongFile = false;
  bool RegenerateAllActive = false;
  // Set by the track menus while one of their generations runs.
  bool GenerationRunning = false;
  // The generator's replace flag; the track menus clear it for Vivobeats.
  bool ReplaceFlag = false;
  std::string DestinationSongFileBase;
  int KXMMelodyTrack = 0, KXMSoloistTrack = 0;
  int MidiHarmonyNumber = 0, MidiSoloistNumber = 0, MidiMegalanesNumber = 0;
  std::string MidiSoloistName, MidiMegalanesName;
  int HarmonyTrackMode = 1;
  // The track a MIDI harmony is written onto, -1 to follow its destination.
  int HarmonyTrackPreset = -1;
  // Set while a harmony from the track menus or their favourites runs.
  bool HarmonyFromMenu = false, HarmonyFromFavourite = false;
};

// What the last generation left for its caller.
struct TGenerationReport {
  bool Ran = false;          // passed the preparation (a request was attempted)
  bool Completed = false;    // every section's reply was imported
  int Sections = 0;
  bool TargetedCurrentTrack = false;
  int HarmonyResultTrack = -1;
  std::string FileSavedText;
  std::string LastRequestPath;
  // Per section whose reply was imported: the song bar its chorus begins at
  // and its last bar (a song file is made per section).
  std::vector<std::pair<int32_t, int32_t>> SectionBars;
};

// The riffs a multiple-riff generation (a Motivset) left for audition, and
// where they belong in the song: the window their wave instructions are
// fitted to, and the import bounds of their Vivosheets' notes.
struct TGeneratedRiffs {
  std::vector<TReplyRiff> Riffs;
  int32_t PartVivopartNumbers[8] = {};  // the Vivopart numbers the riffs' Vivosheets give parts 1..7
  TAudioPartWindow Window;
  int32_t SheetPrimeTick = 0, SheetStartBar = 0, SheetEndTick = 0;
  uint8_t SheetLeadIn = 2;
};

struct TAccompGeneration {
  TGenerationOptions GenerationOptions{};
  TGenerationReport LastGenerationReport{};
  TGeneratedRiffs GeneratedRiffs{};
};
extern TAccompGeneration AccompGen;

// The program-wide generation preferences as the generation reads them.
struct TGenerationPrefs {
  bool AllowVivoparts = false;
  bool StylesChangePatches = true;
  bool AllowTempoSubstitution = false;
  bool AlsoGenerateVivosheets = false;
  bool StereoPanGeneratedTracks = true;
  bool SimpleArrangementAllSongs = false;
  bool SimpleDrumsAllSongs = false;
  std::string VivopartsFolder, DrumsFolder;
};
// Filled at start-up from the options record; the defaults above otherwise.
extern TGenerationPrefs (*ReadGenerationPrefs)();
// The mixer's send of a track's volume (controller 7 on its port and
// channel), for the Vivosheet tracks that a generation silences.
extern void (*SendGeneratedTrackVolume)(int track);
// The tracks window's visible time range (first and last tick); false when
// the window is not there.
extern bool (*TracksVisibleRange)(int32_t& first, int32_t& last);
// The window that has the foreground as a generation begins: remembered, and
// given the foreground again when the generation ends or is abandoned.
extern void (*RememberForegroundWindow)();
extern void (*RestoreForegroundWindow)();
// Applies the song's audio format to the audio output again (the generated
// audio tracks may have brought another one).
extern void (*ReapplyAudioFormat)();
// After the Generate command: the title and the song panel show the song
// generated, and the main window has the focus again.
extern void (*RefreshMainWindowAfterGeneration)();

// After generating a song loaded from an accompaniment song file: a part's
// MIDI track that came with a Vivosheet is moved to a muted copy after the
// generated tracks ("VS" + Vivopart number + ":" + name). A track that holds
// no accompaniment part keeps its name on the copy, with Vivopart number 0.
void MoveVivosheetTracksAside(bool (*duplicateTrack)(int source, int dest));

// Generates; Mode 1 song, 2 soloist, 3 harmony, 4 Megalanes, 5 song file.
void RunAccompGeneration(int soloistNumber, int singlePart, int timeBase, int mode);

// The Generate button and the Generate menu's song items. entireSong forces
// the whole song even with a From/Thru region highlighted. False when a
// guard stopped it (its message shown).
bool GenerateSongCommand(bool entireSong);
// The audio drum step after a song generation: with Vivobeats allowed for the
// song and audio drums chosen, the drum part's audio track (a new track when
// it has none) gets the audio drums of the song's style, over the whole song
// or, for a region, when the drum part's track is selected. True when drums
// were rendered.
bool GenerateSongAudioDrums(bool wholeSong);

// A part played by audio: the style reply gave it a Vivopart, or one was chosen.
bool PartUsesAudioAccomp(int part);

// The region test of Generate: a highlighted region generates only when a
// generated part's track is selected.
bool RegionHasGeneratedTrackSelected();

// True when the generation will need a new track: a part played by a
// Vivopart without its audio track, a part the generator gives a track of
// its own without one, or planned audio drums without the drum part's audio
// track.
bool GeneratedPartNeedsNewTrack();
// Copies into the open undo level the audio slots (every one with
// allTracks, else the selected ones) that a generation overwrites or moves:
// those at or after the generated audio part track when a new track is
// needed, all of them when (with checkMissingParts) a part has no track,
// frozen accompaniment tracks, and the audio tracks of the accompaniment.
// False when the disk guard refuses or a copy failed.
bool SaveGeneratedTracksUndo(bool allTracks, bool showProgress, bool checkMissingParts);

// Tracks 1..8 become the tracks of parts 1..8, under one undo level.
bool MakeFirstEightAccompTracks();
// Every generated track becomes an ordinary one ("HN Bass" -> "Bass").
bool MakeAccompTracksOrdinary();

}  // namespace vx
