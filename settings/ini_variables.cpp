/*
 * Holds the settings variables and the start values they have before the settings file is read.
 * Each value is given twice: by an initialiser when the program loads, and by
 * SetIniVariableDefaults, which can be called at any time to return to the same state. A changed
 * default must therefore be changed in both places. CutToChars stands apart and shortens text
 * without breaking a UTF-8 sequence.
 */
#include "settings/ini_variables.h"

#include "settings/ini_keys.h"

#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TIniSettings Ini;
// Slot 0 is a filler: string 1 is 64 and string 6 is 40.
std::array<uint8_t, 7> GuitarTuning = {0, 64, 59, 55, 50, 45, 40};
uint8_t MultiChannelMode = 1;
uint8_t Color = 0;
uint8_t TimerPeriod = 10;
uint8_t ShowSongTitle = 1;
uint8_t EventLevelUndo = 1;
int8_t WaveTrack = -1;
uint8_t UseForcedChannel = 0;
std::string CurrentDrumPattern = "";
std::string MixerDLLName = "";
std::string DrumMapFileName = "";
uint8_t SaveForcedChannelMeta = 1;
int32_t AudioLatencyMs = 0;
std::string LyricFontName = "Liberation Serif";

// SetRegisteredIniDefaults runs first, so where it and the lines below set the same variable, the
// value here wins.
void SetIniVariableDefaults() {
  SetRegisteredIniDefaults();
  for (auto& n : Ini.InputPortNames) n.clear();
  for (auto& n : Ini.OutputPortNames) n.clear();
  GuitarTuning = {0, 64, 59, 55, 50, 45, 40};
  Ini.DefaultPatchList = 0;
  Ini.PatchNumberBase = 1;
  Ini.DrumChannel = 10;
  Ini.PianoDisplayMode = 1;
  Ini.PianoVisible = 1;
  Ini.GuitarOctave = 0;
  Ini.DisplayThru = 1;
  Ini.DisplayCurrentTrack = 1;
  MultiChannelMode = 1;
  Ini.BaseChannel = 11;
  Color = 0;
  Ini.UseInlays = 1;
  Ini.SendNotesToStaffRoll = 0;
  Ini.AutoSyncChase = 0;
  ChordNoteSeparationMS = 63;
  ChordTotalSeparationMS = 63;
  Ini.CachePatches = 0;
  Ini.ZeroContinuousControllers = 1;
  Ini.SysexDelay = 0;
  Ini.JukeDelay = 0;
  TimerPeriod = 10;
  Ini.UseBankMSB = 1;
  Ini.ToolBarVisible = 1;
  Ini.AutoRewind = 0;
  ShowSongTitle = 1;
  EventLevelUndo = 1;
  Ini.ShowTipsAtStartup = 1;
  Ini.LoadMixerSettings = 1;
  Ini.SaveMixerSettings = 1;
  WaveTrack = -1;
  Use3DControls = true;
  UseForcedChannel = 0;
  CurrentDrumPattern = "";
  MixerDLLName = "";
  DrumMapFileName = "";
  Ini.DrumMapFileLoaded = false;
  Ini.MemoryWaveLimit = 0;
  Ini.WaveChannels = 1;
  Ini.BitResolution = 8;
  Ini.SyncMIDIToWave = 0;
  Ini.StoreWaveBankFileName = 0;
  Ini.ReadWaveBankFileName = 0;
  // The start values the settings file may replace.
  Ini.SysexInputBufferCount = 3;
  Ini.SysexInputBufferSize = 128;
  Ini.LastRunUnderWin95 = 1;
  Ini.AllNotesOffWhenSynced = 1;
  Ini.DisableSpecialControllers = 0;
  Ini.FavoritePPQ = 480;
  Ini.ConvertToFavoritePPQ = 0;
  SaveForcedChannelMeta = 1;
  Ini.AudioOffsetMs = 0;
  Ini.FullDuplex = 1;
  Ini.TrackBufferBytes = 65536;
  Ini.PreferredSamplingRate = 44100;
  Ini.PreferredBitResolution = 16;
  Ini.MonoInputChannel = 0;
  Ini.StereoRecording = 0;
  Ini.QuickVolumeChange = 0;
  Ini.SmoothAudioCuts = 0;
  Ini.TranzportEnabled = 1;
  Ini.AdvancedMidiAudioSync = 1;
  Ini.SendMTC = 0;
  AudioLatencyMs = 0;
  UseHelperFileDialog = 0;
  SilentMessageBoxes = false;
  SongSampleRate = 44100;
  SongFileBits = 16;
  // Follows from the two lines above: 44100 samples of 16 bits (2 bytes) give 88200 for one
  // channel, so the three change together.
  MonoFileBytesPerSecond = 88200;
  LyricFontName = "Liberation Serif";
  Ini.LyricFontHeight = -31;
  Ini.LyricFontWeight = 700;
  Ini.LyricFontItalic = 0;
  Ini.LyricFontCharSet = 0;
  Ini.LyricBackgroundColor = 16777215;
  Ini.LyricTextColor = 0;
  Ini.LyricHighlightColor = 16711680;
}

// Counts the bytes that start a character and cuts just before the one numbered n + 1. "aéb" with
// n = 2 is the bytes 61 C3 A9 62: the third start is at index 3, so three bytes are kept. Shorter
// text comes back whole.
std::string CutToChars(const std::string& text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte of the form 10xxxxxx continues the character before it.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == n) return text.substr(0, i);
    ++chars;
  }
  return text;
}

}  // namespace vx
