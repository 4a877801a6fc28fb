#pragma once
// Start-up initialisation and the end of the process: the folders, where the
// configuration files live, the language, every record shared with the MIDI
// engine library with its start values, and the hand-over of those records
// to the engine. Reading the configuration files comes later and overwrites
// the start values set here.
#include <cstdint>
#include <string>

namespace vx {

// File name of the song being loaded; empty until one is named.
extern std::string CurrentSongFile;

struct TProgramStartVars {
  // Multimedia-timer milliseconds at program start.
  int64_t ProgramStartTime = 0;
  // The program runs as the audio-harmony worker (no windows).
  bool HarmonyWorkerMode = false;
  // The wave bank of the settings folder.
  std::string WaveBankFileName{};
};
extern TProgramStartVars ProgramStartVars;

// Runs once, while the main window is created, before anything that needs
// the shared records. False after "Not Enough Memory. Quitting." was shown;
// the caller then ends the program.
bool InitProgram();
// Reads "EXECFG.INI" (exeFile) or "VXWCFG.INI" from the program folder: a
// "CONFIGFILESLOCATION=" line may move the settings folder or switch saving off.
void ReadConfigLocation(bool exeFile);
// Loads the chosen language module and, for any language but English, lets
// dialogs and the engine take their texts from it.
void ActivateLanguageSetting();

// The settings part of closing the main window (after it wrote the window
// positions): writes the settings files, stops the clock, closes the ports
// and the control surface, and deletes the crash marker.
void ShutdownProgram();
// The last stop at process exit (also run by the exit procedure installed by
// InitProgram): stops the engine's clock, closes the MIDI ports and frees the
// shared records, which the engine then no longer sees. Safe to call twice.
void ExitHandler();
// Hands the shared records, the track slots and the maps to the engine.
void AssignRecordsToEngine();

}  // namespace vx
