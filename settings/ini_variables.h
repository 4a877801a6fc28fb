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

// Index 0 is unused: ports count from 1.
extern std::array<std::string, 17> InputPortNames;
extern std::array<std::string, 33> OutputPortNames;

// Patch names.
extern int32_t DefaultPatchList;  // 0 = numeric
extern uint8_t PatchNumberBase;

// On-screen piano.
extern uint8_t DrumChannel;
extern uint8_t PianoDisplayMode;
extern uint8_t PianoVisible;

// Guitar window; GuitarTuning counts strings from 1.
extern std::array<uint8_t, 7> GuitarTuning;
extern int8_t GuitarOctave;
extern uint8_t DisplayThru;
extern uint8_t DisplayCurrentTrack;
extern uint8_t MultiChannelMode;
extern uint8_t BaseChannel;
extern uint8_t Color;
extern uint8_t UseInlays;
extern uint8_t SendNotesToStaffRoll;

extern uint8_t AutoSyncChase;

// Program, engine and audio.
extern uint8_t CachePatches;
extern uint8_t SysexDelay;
extern uint8_t JukeDelay;
extern uint8_t TimerPeriod;
extern uint8_t UseBankMSB;
extern uint8_t ToolBarVisible;
extern uint8_t AutoRewind;
extern uint8_t ShowSongTitle;
extern uint8_t EventLevelUndo;
extern uint8_t ShowTipsAtStartup;
extern uint8_t LoadMixerSettings;
extern uint8_t SaveMixerSettings;
extern int8_t WaveTrack;
extern uint8_t UseForcedChannel;
extern std::string CurrentDrumPattern;
// A program or library the user chose to run from the mixer. Only stored and
// shown here: nothing is ever run when the settings are read.
extern std::string MixerDLLName;
extern std::string DrumMapFileName;
extern bool DrumMapFileLoaded;
extern uint16_t MemoryWaveLimit;
extern uint8_t WaveChannels;
extern uint8_t BitResolution;
extern uint8_t SyncMIDIToWave;
extern uint8_t StoreWaveBankFileName;
extern uint8_t ReadWaveBankFileName;
extern int32_t SysexInputBufferCount;
extern int32_t SysexInputBufferSize;
extern uint8_t LastRunUnderWin95;
extern uint8_t AllNotesOffWhenSynced;
extern uint8_t DisableSpecialControllers;
extern int32_t FavoritePPQ;
extern uint8_t ConvertToFavoritePPQ;
extern uint8_t SaveForcedChannelMeta;
extern int32_t AudioOffsetMs;
extern int32_t PreferredSamplingRate;
extern uint8_t PreferredBitResolution;
extern uint8_t StereoRecording;
extern uint8_t QuickVolumeChange;
extern uint8_t SmoothAudioCuts;
extern uint8_t TranzportEnabled;
extern uint8_t AdvancedMidiAudioSync;
extern uint8_t SendMTC;
extern int32_t AudioLatencyMs;
// The audio engine's device and recording settings.
extern bool FullDuplex;
extern int32_t TrackBufferBytes;  // bytes of a track's read buffer, a multiple of 8192
extern uint8_t MonoInputChannel;  // 0 left

// Lyrics window.
extern std::string LyricFontName;  // at most 31 characters
extern int32_t LyricFontHeight;
extern int32_t LyricFontWeight;
extern uint8_t LyricFontItalic;
extern uint8_t LyricFontCharSet;
extern int32_t LyricBackgroundColor;
extern int32_t LyricTextColor;
extern int32_t LyricHighlightColor;

// Gives every variable above its value before the settings file is read.
void SetIniVariableDefaults();

// The text cut to at most n characters (UTF-8 sequences count once).
std::string CutToChars(const std::string& text, size_t n);

}  // namespace vx
