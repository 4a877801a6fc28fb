#pragma once
// Program-wide settings kept in the settings file "VXW.INI" (other than the
// shared engine records and MainOptions). Their owners (guitar, lyrics,
// audio, jukebox windows) read them from here; the notation window's keys
// belong to the notation engine (notation/engine/notation_settings.h).
#include <array>
#include <cstdint>
#include <string>

#include "core/dialog_globals.h"  // Use3DControls, SilentMessageBoxes
#include "core/file_dialog_options.h"  // UseHelperFileDialog

namespace vx {

constexpr int kMaxMidiInPorts = 16;
constexpr int kMaxMidiOutPorts = 16;  // hardware ports; 17..32 are the soft-synth ports
constexpr int kPortNameChars = 32;

// Guitar window; GuitarTuning counts strings from 1.
extern std::array<uint8_t, 7> GuitarTuning;
extern uint8_t MultiChannelMode;
extern uint8_t Color;

extern uint8_t TimerPeriod;
extern uint8_t ShowSongTitle;
extern uint8_t EventLevelUndo;
extern int8_t WaveTrack;
extern uint8_t UseForcedChannel;
extern std::string CurrentDrumPattern;
// A program or library the user chose to run from the mixer. Only stored and
// shown here: nothing is ever run when the settings are read.
extern std::string MixerDLLName;
extern std::string DrumMapFileName;
extern uint8_t SaveForcedChannelMeta;
extern int32_t AudioLatencyMs;

// Lyrics window.
extern std::string LyricFontName;  // at most 31 characters

struct TIniSettings {
  // Index 0 is unused: ports count from 1.
  std::array<std::string, 17> InputPortNames{};
  std::array<std::string, 33> OutputPortNames{};

  // Patch names.
  int32_t DefaultPatchList = 0;  // 0 = numeric
  uint8_t PatchNumberBase = 1;

  // On-screen piano.
  uint8_t DrumChannel = 10;
  uint8_t PianoDisplayMode = 1;
  uint8_t PianoVisible = 1;
  int8_t GuitarOctave = 0;
  uint8_t DisplayThru = 1;
  uint8_t DisplayCurrentTrack = 1;
  uint8_t BaseChannel = 11;
  uint8_t UseInlays = 1;
  uint8_t SendNotesToStaffRoll = 0;

  uint8_t AutoSyncChase = 0;

  // Program, engine and audio.
  uint8_t CachePatches = 0;
  // Controllers 1, 64 and the pitch wheel are reset at every stop (MIDI out options).
  uint8_t ZeroContinuousControllers = 1;
  uint8_t SysexDelay = 0;
  uint8_t JukeDelay = 0;  // seconds between jukebox songs, 0..15
  uint8_t UseBankMSB = 1;
  uint8_t ToolBarVisible = 1;
  uint8_t AutoRewind = 0;
  uint8_t ShowTipsAtStartup = 1;
  uint8_t LoadMixerSettings = 1;
  uint8_t SaveMixerSettings = 1;
  bool DrumMapFileLoaded = false;
  uint16_t MemoryWaveLimit = 0;
  uint8_t WaveChannels = 1;
  uint8_t BitResolution = 8;
  uint8_t SyncMIDIToWave = 0;
  uint8_t StoreWaveBankFileName = 0;
  uint8_t ReadWaveBankFileName = 0;
  int32_t SysexInputBufferCount = 3;
  int32_t SysexInputBufferSize = 128;
  uint8_t LastRunUnderWin95 = 1;
  uint8_t AllNotesOffWhenSynced = 1;
  uint8_t DisableSpecialControllers = 0;
  int32_t FavoritePPQ = 480;
  uint8_t ConvertToFavoritePPQ = 0;
  int32_t AudioOffsetMs = 0;
  int32_t PreferredSamplingRate = 44100;
  uint8_t PreferredBitResolution = 16;
  uint8_t StereoRecording = 0;
  uint8_t QuickVolumeChange = 0;
  uint8_t SmoothAudioCuts = 0;
  uint8_t TranzportEnabled = 1;
  uint8_t AdvancedMidiAudioSync = 1;
  uint8_t SendMTC = 0;
  // The audio engine's device and recording settings.
  bool FullDuplex = true;
  int32_t TrackBufferBytes = 65536;  // bytes of a track's read buffer, a multiple of 8192
  uint8_t MonoInputChannel = 0;  // 0 left
  int32_t LyricFontHeight = -31;
  int32_t LyricFontWeight = 700;
  uint8_t LyricFontItalic = 0;
  uint8_t LyricFontCharSet = 0;
  int32_t LyricBackgroundColor = 16777215;
  int32_t LyricTextColor = 0;
  int32_t LyricHighlightColor = 16711680;
};
extern TIniSettings Ini;

// Gives every variable above its value before the settings file is read.
void SetIniVariableDefaults();

// The text cut to at most n characters (UTF-8 sequences count once).
std::string CutToChars(const std::string& text, size_t n);

}  // namespace vx
