#pragma once
// What the main window's start-up calls in the other subsystems. The
// program's start-up fills every entry with the real routine
// (InstallMainFormServices); tests replace single entries (a handshake
// result, a question's answer) without touching the rest.
#include <cstdint>
#include <string>
#include <vector>

#include "mainwindow/engine_handshake.h"
#include "platform/messages.h"
#include "transport/recorded_takes.h"

namespace vx {

struct TMainFormServices {
  THandshakeCalls Handshake;
  void (*PassHandles)(HWND mainWindow, HWND secondWindow) = nullptr;
  // Start-up initialisation of the settings side; false ends the program.
  bool (*InitProgram)() = nullptr;
  // Looks for the crash marker (asking whether to restore the defaults) or creates it.
  void (*CheckCrashMarker)() = nullptr;
  // The settings part of closing: settings files, clock, ports, crash marker.
  void (*Shutdown)() = nullptr;
  // Instrument list, patch-name file and cache, and the song's patch list.
  void (*LoadPatchNames)() = nullptr;
  // Reads the binary configuration file; false when it was not read.
  bool (*ReadConfigFile)() = nullptr;
  // Reads the INI settings and opens the MIDI ports; false when they could not be read.
  bool (*ReadIniSettings)() = nullptr;
  bool (*StartIdleClock)() = nullptr;
  void (*SendControllerChanges)(uint8_t controller, uint8_t value) = nullptr;
  // Hands every track's list pointers and the maps to the engine.
  void (*AssignTrackPointers)() = nullptr;
  void (*CacheThePatches)(bool drums) = nullptr;
  // The file loader: clears the song and reads the file; the name is emptied
  // when nothing was loaded.
  bool (*LoadAFile)(std::string& fileName) = nullptr;
  // Reads the recovery song into the cleared song.
  bool (*LoadRecoverySong)(std::string& fileName) = nullptr;
  // Erases the temporary audio files kept for recovery.
  void (*DeleteTempAudioFiles)() = nullptr;
  // Starts playback (the transport's start, as the Play button does).
  void (*StartPlayback)() = nullptr;
  // Ends the application with the code (the window could not be created).
  void (*Terminate)(int code) = nullptr;
  // Parameters of the command line, from the first after the program's name.
  std::vector<std::string> CommandLine;
};
extern TMainFormServices MainFormServices;

// The real routines behind the entries.
// Instrument list, patch-name file and cache, and the song's patch list.
void LoadStartupPatchNames();
// Reads the INI settings and opens the MIDI ports, each open input getting
// its sysex buffers; false when they could not be read.
bool ReadIniSettingsAndOpenPorts();
bool LoadSongFileFresh(std::string& fileName);
// The file loader with no questions, as the first song at start-up is read.
bool LoadFileForStart(std::string& fileName);
// The default song in the program folder (the recovery song's path is the
// transport's RecoverySongPath).
std::string DefaultSongPath();

}  // namespace vx
