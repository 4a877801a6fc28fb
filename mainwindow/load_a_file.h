#pragma once
// The one routine through which every file reaches the song: it chooses the
// reader by the end of the file name, clears the old song (or keeps it for an
// import) and brings the engine and every window up to date afterwards.
#include <cstdint>
#include <string>

namespace vx {

enum class TLoadPath { Midi, Wave, CompressedAudio, Accompaniment, MusicXml, Native };

// The last n characters of the name with a-z upper-cased (".MID", ".DP").
std::string NameEnding(const std::string& fileName, size_t n);
// The reader a file goes to, by its ending.
TLoadPath ChooseLoadPath(const std::string& fileName);
// A name without an extension gets ".SEQ" when that file exists, else ".MID".
std::string CompleteSongFileName(const std::string& fileName);

// What the loader needs of the windows; the entry may be empty.
struct TLoadFileHooks {
  // Position displays, title, punch state and every window after a load.
  void (*RefreshWindows)() = nullptr;
  // Audio import (installed with the importer): a file's audio into the
  // current track, the companion wave beside a song, whether an audio file
  // can be read at all (its reader's message shown when not), and the audio
  // of a video file as a WAV: 0 written, 1 no audio or a failure, 2 stopped
  // by Escape (nothing left behind).
  void (*ImportAudioFile)(const std::string& name, bool interactive, bool quiet, int32_t replaceThru,
                          bool dragDrop) = nullptr;
  void (*ImportCompanionWave)(const std::string& songName, bool intoTrack8) = nullptr;
  bool (*AudioFileReadable)(const std::string& name) = nullptr;
  int32_t (*ExtractVideoAudioToWav)(const std::string& video, const std::string& wav) = nullptr;
  // MusicXML import: reads the file and runs its dialog first, calls
  // clearSong (when given) only once the song is to change; true when the
  // song changed. A bad file or Cancel leaves the song as it was.
  bool (*ImportMusicXml)(const std::string& name, bool import, void (*clearSong)()) = nullptr;
  // Accompaniment song files (.KXM family): reads the file, calls clearSong
  // only once it proved readable; true when the song changed.
  bool (*LoadAccompanimentSong)(const std::string& name, void (*clearSong)()) = nullptr;
  // The chord interpreter on a song loaded without chords (quietly, the
  // whole song); true when the song then has chords.
  bool (*InterpretChordsAfterLoad)() = nullptr;
  // The karaoke window: shown with the ".CDG" beside a loaded audio file
  // (nothing without one), and its file closed with the song.
  void (*ShowKaraoke)(const std::string& audioFile) = nullptr;
  void (*CloseKaraoke)() = nullptr;
  // The video window: a loaded video opened in it, a song's video of the same
  // name beside it opened after the song, and its file closed with the song.
  void (*OpenVideo)(const std::string& videoFile) = nullptr;
  void (*OpenCompanionVideo)(const std::string& songFile) = nullptr;
  void (*CloseVideo)() = nullptr;
  // A WAV opened as a song (not imported or dropped): the title, tempo, key
  // and track names its set's definition file gives it.
  void (*ApplyWavSetDefinition)(const std::string& name) = nullptr;
  // The big lyrics window on the loaded song's lyrics track (the option to
  // open it is read by the loader).
  void (*OpenLyricsWindowForSong)() = nullptr;
  // The jukebox window comes to the top while the jukebox plays its list.
  void (*JukeboxToTop)() = nullptr;
  // The Tracks window forgets the old song's rows: every row takes its
  // standard height with its display settings cleared, laid out from the top.
  void (*ResetTrackRows)() = nullptr;
};
extern TLoadFileHooks LoadFileHooks;

// Set when the last LoadAFile call read a song (for callers and tests).
extern bool LastLoadSucceeded;

// Loads FName into the song (or adds it to the song for an import). Nothing
// happens while the program closes or the clock runs.
void LoadAFile(const std::string& FName, bool AskAboutSysex, bool Import, bool DragDrop);

// Empties the song: events, undo levels, tempo and meter maps, song data.
void ClearSongForLoad();

}  // namespace vx
