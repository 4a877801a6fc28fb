#include "settings/ini_variables.h"

#include "settings/ini_keys.h"

#include "song/song_audio_format.h"
#include "song/tempo_map.h"

namespace vx {

std::array<std::string, 17> InputPortNames;
std::array<std::string, 33> OutputPortNames;
int32_t DefaultPatchList = 0;
uint8_t PatchNumberBase = 1;
uint8_t DrumChannel = 10;
uint8_t PianoDisplayMode = 1;
uint8_t PianoVisible = 1;
std::array<uint8_t, 7> GuitarTuning = {0, 64, 59, 55, 50, 45, 40};
int8_t GuitarOctave = 0;
uint8_t DisplayThru = 1;
uint8_t DisplayCurrentTrack = 1;
uint8_t MultiChannelMode = 1;
uint8_t BaseChannel = 11;
uint8_t Color = 0;
uint8_t UseInlays = 1;
uint8_t SendNotesToStaffRoll = 0;
uint8_t AutoSyncChase = 0;
uint8_t CachePatches = 0;
uint8_t SysexDelay = 0;
uint8_t JukeDelay = 0;
uint8_t TimerPeriod = 10;
uint8_t UseBankMSB = 1;
uint8_t ToolBarVisible = 1;
uint8_t AutoRewind = 0;
uint8_t ShowSongTitle = 1;
uint8_t EventLevelUndo = 1;
uint8_t ShowTipsAtStartup = 1;
uint8_t LoadMixerSettings = 1;
uint8_t SaveMixerSettings = 1;
int8_t WaveTrack = -1;
uint8_t UseForcedChannel = 0;
std::string CurrentDrumPattern = "";
std::string MixerDLLName = "";
std::string DrumMapFileName = "";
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
uint8_t SaveForcedChannelMeta = 1;
int32_t AudioOffsetMs = 0;
int32_t PreferredSamplingRate = 44100;
uint8_t PreferredBitResolution = 16;
uint8_t StereoRecording = 0;
uint8_t QuickVolumeChange = 0;
uint8_t SmoothAudioCuts = 0;
uint8_t TranzportEnabled = 1;
uint8_t AdvancedMidiAudioSync = 1;
uint8_t SendMTC = 0;
int32_t AudioLatencyMs = 0;
bool FullDuplex = true;
int32_t TrackBufferBytes = 65536;
uint8_t MonoInputChannel = 0;
std::string LyricFontName = "Liberation Serif";
int32_t LyricFontHeight = -31;
int32_t LyricFontWeight = 700;
uint8_t LyricFontItalic = 0;
uint8_t LyricFontCharSet = 0;
int32_t LyricBackgroundColor = 16777215;
int32_t LyricTextColor = 0;
int32_t LyricHighlightColor = 16711680;

void SetIniVariableDefaults() {
  SetRegisteredIniDefaults();
  for (auto& n : InputPortNames) n.clear();
  for (auto& n : OutputPortNames) n.clear();
  GuitarTuning = {0, 64, 59, 55, 50, 45, 40};
  DefaultPatchList = 0;
  PatchNumberBase = 1;
  DrumChannel = 10;
  PianoDisplayMode = 1;
  PianoVisible = 1;
  GuitarOctave = 0;
  DisplayThru = 1;
  DisplayCurrentTrack = 1;
  MultiChannelMode = 1;
  BaseChannel = 11;
  Color = 0;
  UseInlays = 1;
  SendNotesToStaffRoll = 0;
  AutoSyncChase = 0;
  ChordNoteSeparationMS = 63;
  ChordTotalSeparationMS = 63;
  CachePatches = 0;
  SysexDelay = 0;
  JukeDelay = 0;
  TimerPeriod = 10;
  UseBankMSB = 1;
  ToolBarVisible = 1;
  AutoRewind = 0;
  ShowSongTitle = 1;
  EventLevelUndo = 1;
  ShowTipsAtStartup = 1;
  LoadMixerSettings = 1;
  SaveMixerSettings = 1;
  WaveTrack = -1;
  Use3DControls = true;
  UseForcedChannel = 0;
  CurrentDrumPattern = "";
  MixerDLLName = "";
  DrumMapFileName = "";
  DrumMapFileLoaded = false;
  MemoryWaveLimit = 0;
  WaveChannels = 1;
  BitResolution = 8;
  SyncMIDIToWave = 0;
  StoreWaveBankFileName = 0;
  ReadWaveBankFileName = 0;
  // The start values the settings file may replace.
  SysexInputBufferCount = 3;
  SysexInputBufferSize = 128;
  LastRunUnderWin95 = 1;
  AllNotesOffWhenSynced = 1;
  DisableSpecialControllers = 0;
  FavoritePPQ = 480;
  ConvertToFavoritePPQ = 0;
  SaveForcedChannelMeta = 1;
  AudioOffsetMs = 0;
  FullDuplex = 1;
  TrackBufferBytes = 65536;
  PreferredSamplingRate = 44100;
  PreferredBitResolution = 16;
  MonoInputChannel = 0;
  StereoRecording = 0;
  QuickVolumeChange = 0;
  SmoothAudioCuts = 0;
  TranzportEnabled = 1;
  AdvancedMidiAudioSync = 1;
  SendMTC = 0;
  AudioLatencyMs = 0;
  UseHelperFileDialog = 0;
  SilentMessageBoxes = false;
  SongSampleRate = 44100;
  SongFileBits = 16;
  MonoFileBytesPerSecond = 88200;
  LyricFontName = "Liberation Serif";
  LyricFontHeight = -31;
  LyricFontWeight = 700;
  LyricFontItalic = 0;
  LyricFontCharSet = 0;
  LyricBackgroundColor = 16777215;
  LyricTextColor = 0;
  LyricHighlightColor = 16711680;
}

std::string CutToChars(const std::string& text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == n) return text.substr(0, i);
    ++chars;
  }
  return text;
}

}  // namespace vx
