/*
 * Loads and saves the settings file as text sections of "Key=value" lines. Tables of TIniKey tie
 * most keys to their variables, so one table drives both directions: ReadKeyLine for loading and
 * AppendKeys for saving. Ports, audio devices and recent entries have no table and are handled
 * line by line, partly through SettingsHooks. ReadIniSettings walks the sections in TSection
 * order, opens the ports as it meets them and ends with FinishReading for the rules that span
 * several keys. WriteIniSettings builds the whole text in that same order and then replaces the
 * file.
 */
#include "settings/ini_settings.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "core/error_box_hook.h"
#include "core/file_system.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_file_io.h"
#include "song/tempo_map.h"
#include "core/text_helpers.h"
#include "core/untyped_file.h"
#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "settings/config_file.h"
#include "settings/ini_keys.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/port_setup.h"
#include "settings/settings_hooks.h"
#include "core/flash_messages.h"
#include "settings/patch_names.h"
#include "song/song_audio_format.h"

namespace vx {

namespace {

constexpr size_t kMaxLineChars = 255;
// Bounds wide enough to switch the range check off in practice, for keys whose setter does its own
// limiting.
constexpr int64_t kAny = int64_t{1} << 62;

// Binds a key to a field of Song.Switches, which may not exist yet: reading then gives 0 and a
// stored value is dropped.
#define SWITCH(type, f)                                                     \
  .Get = []() -> int64_t { return Song.Switches ? int64_t(Song.Switches->f.load()) : 0; }, \
  .Set = [](int64_t x) {                                                    \
    if (Song.Switches) Song.Switches->f = static_cast<type>(x);                       \
  }
// The setter keeps the low byte and turns anything above 127 into 0: 64 stays 64, 200 becomes 0,
// and 300 becomes 300 & 255 = 44.
#define GUITARSTRING(key, n)                                                                        \
  {.Key = key, .Min = -kAny, .Max = kAny, .Fallback = 0, .Get = []() -> int64_t { return GuitarTuning[n]; }, \
   .Set = [](int64_t x) {                                                                           \
     uint8_t b = static_cast<uint8_t>(x & 0xFF);                                                    \
     GuitarTuning[n] = b > 127 ? 0 : b;                                                             \
   }}

// Bytes per second of one channel: 16 bits at 44100 gives 16 / 8 * 44100 = 88200. It must run
// after each change of SongFileBits or SongSampleRate, or the stored rate goes stale.
void RecomputeMonoBytesPerSecond() { MonoFileBytesPerSecond = SongFileBits / 8 * SongSampleRate; }

const std::vector<TIniKey> kPatchKeys = {
    {.Key = "Instrument=",
     .GetText = []() -> std::string {
       // List 0 stands for plain numbers and has the fixed word "Numeric" in the file; the reader
       // below compares that word exactly, including its case.
       if (Ini.DefaultPatchList == 0) return "Numeric";
       return PatchListName(Ini.DefaultPatchList);
     },
     .ReadText =
         [](const std::string& rest) {
           Ini.DefaultPatchList = 0;
           if (rest != "Numeric") Ini.DefaultPatchList = FindPatchListByName(rest);
         }},
    {.Key = "PatchRange=", .Min = 0, .Max = 1, .Fallback = 0, VX_INI_VAR(uint8_t, Ini.PatchNumberBase)},
};

const std::vector<TIniKey> kPianoKeys = {
    {.Key = "DrumChannel=", .Min = 0, .Max = 16, .Fallback = 10, VX_INI_VAR(uint8_t, Ini.DrumChannel)},
    VX_INI_BYTE("PianoDisplayMode=", Ini.PianoDisplayMode, 1),
    {.Key = "PianoVisible=", .Min = 0, .Max = 1, .Fallback = 1, VX_INI_VAR(uint8_t, Ini.PianoVisible), .ReadOnly = true},
};

const std::vector<TIniKey> kGuitarKeys = {
    GUITARSTRING("String1=", 1),
    GUITARSTRING("String2=", 2),
    GUITARSTRING("String3=", 3),
    GUITARSTRING("String4=", 4),
    GUITARSTRING("String5=", 5),
    GUITARSTRING("String6=", 6),
    {.Key = "Octave=", .Min = -3, .Max = 3, .Fallback = 0, VX_INI_VAR(int8_t, Ini.GuitarOctave)},
    VX_INI_BYTE("DisplayThru=", Ini.DisplayThru, 1),
    VX_INI_BYTE("DisplayCurrentTrack=", Ini.DisplayCurrentTrack, 1),
    VX_INI_BYTE("MultiChannelMode=", MultiChannelMode, 1),
    {.Key = "BaseChannel=", .Min = 1, .Max = 11, .Fallback = 11, VX_INI_VAR(uint8_t, Ini.BaseChannel)},
    VX_INI_BYTE("Color=", Color, 0),
    VX_INI_BYTE("UseInlays=", Ini.UseInlays, 1),
    VX_INI_BYTE("SendNotesToStaffRoll=", Ini.SendNotesToStaffRoll, 1),
};

const std::vector<TIniKey> kSyncKeys = {
    {.Key = "SyncSource=", .Min = 1, .Max = 3, .Fallback = 1, SWITCH(uint8_t, SyncMode)},
    VX_INI_BYTE("AutoSyncChase=", Ini.AutoSyncChase, 0),
};

const std::vector<TIniKey> kMiscKeys = {
    VX_INI_BYTE("CachePatches=", Ini.CachePatches, 0),
    VX_INI_BYTE("ZeroContinuousControllers=", Ini.ZeroContinuousControllers, 1),
    {.Key = "SysexDelay=", .Min = 0, .Max = 150, .Fallback = 0, VX_INI_VAR(uint8_t, Ini.SysexDelay)},
    {.Key = "JukeDelay=", .Min = 0, .Max = 15, .Fallback = 0, VX_INI_VAR(uint8_t, Ini.JukeDelay)},
    {.Key = "TimerPeriod=", .Min = 1, .Max = 20, .Fallback = 1, VX_INI_VAR(uint8_t, TimerPeriod)},
    VX_INI_BYTE("UseBankMSB=", Ini.UseBankMSB, 1),
    VX_INI_BYTE("ToolBarVisible=", Ini.ToolBarVisible, 1),
    VX_INI_BYTE("AutoRewind=", Ini.AutoRewind, 0),
    VX_INI_BYTE("ShowSongTitle=", ShowSongTitle, 1),
    VX_INI_BYTE("EventLevelUndo=", EventLevelUndo, 1),
    VX_INI_BYTE("ShowTipsAtStartup=", Ini.ShowTipsAtStartup, 0),
    VX_INI_BYTE("LoadMixerSettings=", Ini.LoadMixerSettings, 1),
    VX_INI_BYTE("SaveMixerSettings=", Ini.SaveMixerSettings, 1),
    {.Key = "WaveTrack=", .Min = -1, .Max = 48, .Fallback = -1, VX_INI_VAR(int8_t, WaveTrack)},
    VX_INI_BYTE("UsingCtl3D=", Use3DControls, 1),
    VX_INI_BYTE("UseForcedChannel=", UseForcedChannel, 0),
    {.Key = "CurrentDrumPattern=",
     .WriteIf = [] { return !CurrentDrumPattern.empty(); },
     .GetText = []() -> std::string { return CurrentDrumPattern; },
     .ReadText = [](const std::string& rest) {
       if (!rest.empty()) CurrentDrumPattern = rest;
     }},
    {.Key = "MixerDLLName=",
     .WriteIf = [] { return !MixerDLLName.empty(); },
     .GetText = []() -> std::string { return MixerDLLName; },
     .ReadText =
         [](const std::string& rest) {
           if (rest.empty()) return;
           // The name is only remembered and shown; the file runs only when
           // the user presses the mixer's run button.
           MixerDLLName = rest;
           // The name is assigned first and checked afterwards, so a file that no longer exists
           // leaves the setting empty and the key is then not written at the next save.
           if (!FileExistsFF(MixerDLLName))
             MixerDLLName.clear();
           else if (SettingsHooks.MixerDllNameShown)
             SettingsHooks.MixerDllNameShown(MixerDLLName);
         }},
    {.Key = "DrumMapFile=",
     .WriteIf = [] { return Ini.DrumMapFileLoaded; },
     .GetText = []() -> std::string { return DrumMapFileName; },
     .ReadText =
         [](const std::string& rest) {
           DrumMapFileName = rest;
           // This flag is what lets the key be written again, since WriteIf tests it and not the
           // name.
           Ini.DrumMapFileLoaded = true;
         }},
    {.Key = "MemoryWaveLimit=", .Min = 0, .Max = 8192, .Fallback = 1024, VX_INI_VAR(uint16_t, Ini.MemoryWaveLimit)},
    {.Key = "WaveChannels=", .Min = 1, .Max = 2, .Fallback = 1, VX_INI_VAR(uint8_t, Ini.WaveChannels)},
    {.Key = "BitResolution=", .Min = 8, .Max = 16, .Fallback = 8, VX_INI_VAR(uint8_t, Ini.BitResolution),
     .After = [](int64_t) {
       // The range 8 to 16 also lets values such as 12 through, so the two real choices are
       // enforced here.
       if (Ini.BitResolution != 8 && Ini.BitResolution != 16) Ini.BitResolution = 8;
     }},
    VX_INI_BYTE("SyncMIDIToWave=", Ini.SyncMIDIToWave, 0),
    VX_INI_BYTE("StoreWaveBankFileName=", Ini.StoreWaveBankFileName, 0),
    VX_INI_BYTE("ReadWaveBankFileName=", Ini.ReadWaveBankFileName, 0),
    {.Key = "SysexInputBuffers=", .Min = 2, .Max = 512, .Fallback = 128, VX_INI_VAR(int32_t, Ini.SysexInputBufferCount)},
    {.Key = "SysexInputBufferSize=", .Min = 64, .Max = 1024, .Fallback = 128, VX_INI_VAR(int32_t, Ini.SysexInputBufferSize)},
    {.Key = "LastRunUnderWin95=", .Min = 0, .Max = 1, .Fallback = 1,
     // This system always counts as the newer kind, so the file says 1.
     .Get = []() -> int64_t { return 1; }, .Set = [](int64_t x) { Ini.LastRunUnderWin95 = static_cast<uint8_t>(x); }},
    {.Key = "AllNotesOffWhenSynced=", .Min = 0, .Max = 1, .Fallback = 1, VX_INI_VAR(uint8_t, Ini.AllNotesOffWhenSynced),
     .WriteIf = [] { return Ini.AllNotesOffWhenSynced == 0; }},
    VX_INI_BYTE("DisableSpecialControllers=", Ini.DisableSpecialControllers, 0),
    {.Key = "FavoritePPQ=", .Min = 48, .Max = 3840, .Fallback = 480, VX_INI_VAR(int32_t, Ini.FavoritePPQ)},
    VX_INI_BYTE("ConvertToFavoritePPQ=", Ini.ConvertToFavoritePPQ, 0),
    VX_INI_BYTE("SaveForcedCHMetaEvent=", SaveForcedChannelMeta, 1),
    {.Key = "OffsetInMS=", .Min = -1200, .Max = 1200, .Fallback = 0, VX_INI_VAR(int32_t, Ini.AudioOffsetMs)},
    VX_INI_BYTE("FullDuplex=", Ini.FullDuplex, 1),
    {.Key = "TrackBufferSize=", .Min = 8192, .Max = 65536, .Fallback = 65536, VX_INI_VAR(int32_t, Ini.TrackBufferBytes),
     .After = [](int64_t) {
       // Only multiples of 8192 are kept: 16384 stays, while 20000 is inside the range but becomes
       // 65536.
       if (Ini.TrackBufferBytes % 8192 != 0) Ini.TrackBufferBytes = 65536;
     }},
    {.Key = "PreferredSamplingRate=", .Min = 22050, .Max = 96000, .Fallback = 22050,
     VX_INI_VAR(int32_t, Ini.PreferredSamplingRate),
     .After =
         [](int64_t before) {
           int32_t r = Ini.PreferredSamplingRate;
           // An unlisted rate inside the range, such as 32000, becomes 44100. A rate outside it,
           // such as 8000, has already become the fallback 22050.
           if (r != 22050 && r != 44100 && r != 48000 && r != 96000) Ini.PreferredSamplingRate = 44100;
           // The song's own rate follows only when the preference really changes, so reading the
           // same value again leaves a different song rate alone.
           if (Ini.PreferredSamplingRate != before) {
             SongSampleRate = Ini.PreferredSamplingRate;
             RecomputeMonoBytesPerSecond();
           }
         }},
    {.Key = "PreferredBitResolution=", .Min = 16, .Max = 24, .Fallback = 16, VX_INI_VAR(uint8_t, Ini.PreferredBitResolution),
     .After =
         [](int64_t before) {
           // Values between the two choices, such as 20, pass the range check and are set to 16
           // here.
           if (Ini.PreferredBitResolution != 16 && Ini.PreferredBitResolution != 24) Ini.PreferredBitResolution = 16;
           if (Ini.PreferredBitResolution != before) {
             // As with the sampling rate, the song format follows only a changed preference, and
             // the byte rate is derived again from it.
             SongFileBits = Ini.PreferredBitResolution;
             RecomputeMonoBytesPerSecond();
           }
         }},
    {.Key = "TempWavPath=",
     .WriteIf = [] { return TempFolder != DefaultTempFolder; },
     .GetText = []() -> std::string { return TempFolder; },
     .ReadText = [](const std::string&) {}},  // every line of the section goes through ReadTempWavPath
    VX_INI_BYTE("AudioRecordChannel=", Ini.MonoInputChannel, 0),
    VX_INI_BYTE("StereoRecording=", Ini.StereoRecording, 0),
    VX_INI_BYTE("QuickVolumeChange=", Ini.QuickVolumeChange, 0),
    VX_INI_BYTE("SmoothAudioCuts=", Ini.SmoothAudioCuts, 0),
    VX_INI_BYTE("TranzPortEnabled=", Ini.TranzportEnabled, 1),
    VX_INI_BYTE("AdvancedMIDIAudioSync=", Ini.AdvancedMidiAudioSync, 1),
    VX_INI_BYTE("SendMTC=", Ini.SendMTC, 0),
    {.Key = "SynthOutputLatency=", .Min = 0, .Max = 2000, .Fallback = 0, SWITCH(int32_t, NotifyDelayMs)},
    {.Key = "AudioLatency=", .Min = 0, .Max = 2000, .Fallback = 0, VX_INI_VAR(int32_t, AudioLatencyMs)},
    VX_INI_BYTE("UsingAdvancedLFN=", UseHelperFileDialog, 0),
    VX_INI_BYTE("SilentMessageBoxes=", SilentMessageBoxes, 0),
    {.Key = "CountInBeforePlayback=", .Min = 0, .Max = 1, .Fallback = 0, SWITCH(bool, AllowCountIn)},
    {.Key = "RouteToDxi=", .Min = 0, .Max = 1, .Fallback = 0, SWITCH(bool, RouteToSoftSynth), .BlankBefore = true},
};

const std::vector<TIniKey> kLyricKeys = {
    {.Key = "LyricFontName=",
     .GetText = []() -> std::string { return LyricFontName; },
     .ReadText = [](const std::string& rest) {
       // An empty value keeps the present font name, and a longer one is cut to 31 characters.
       if (!rest.empty()) LyricFontName = CutToChars(rest, 31);
     }},
    {.Key = "LyricFontHeight=", .Min = -1000, .Max = 1000, .Fallback = -31, VX_INI_VAR(int32_t, Ini.LyricFontHeight)},
    {.Key = "LyricFontWeight=", .Min = 0, .Max = 900, .Fallback = 700, VX_INI_VAR(int32_t, Ini.LyricFontWeight)},
    VX_INI_BYTE("LyricFontItalic=", Ini.LyricFontItalic, 0),
    {.Key = "LyricFontCharSet=", .Min = 0, .Max = 255, .Fallback = 0, VX_INI_VAR(uint8_t, Ini.LyricFontCharSet)},
    {.Key = "LyricBackgroundColor=", .Min = 0, .Max = 16777215, .Fallback = 12632256,
     VX_INI_VAR(int32_t, Ini.LyricBackgroundColor)},
    {.Key = "LyricTextColor=", .Min = 0, .Max = 16777215, .Fallback = 0, VX_INI_VAR(int32_t, Ini.LyricTextColor)},
    {.Key = "LyricHighlightColor=", .Min = 0, .Max = 16777215, .Fallback = 255, VX_INI_VAR(int32_t, Ini.LyricHighlightColor)},
};

// The values serve as indexes into kHeaders and as the order in which ReadIniSettings looks for
// sections. A new section needs its header at the same position there and the same place in
// WriteIniSettings.
enum TSection {
  kInputPorts = 1,
  kOutputPorts,
  kAudioOutputPorts,
  kAudioInputPorts,
  kAsioAudioPort,
  kPatchNames,
  kPianoSettings,
  kGuitarSettings,
  kSyncSettings,
  kNotationSettings,
  kMiscSettings,
  kLyricSettings,
  kRecentFiles,
  kRecentPatches,
  kWebAddresses,
  kCrashReport,
};

// Entry 0 is null because sections count from 1; it must never be compared or written.
const char* const kHeaders[] = {nullptr,
                                "[Input Ports]",
                                "[Output Ports]",
                                "[Audio Output Ports]",
                                "[Audio Input Ports]",
                                "[ASIO Audio Port]",
                                "[Patch Names]",
                                "[Piano Settings]",
                                "[Guitar Settings]",
                                "[Sync Settings]",
                                "[Notation Window Settings]",
                                "[Miscellaneous Settings]",
                                "[Lyric Window Settings]",
                                "[Most Recent Files]",
                                "[Most Recent Patches]",
                                "[Web Addresses]",
                                "[Crash Report]"};

// Gives the key table of a section, or null for sections whose lines are not "Key=value". For a
// registered section the pointer leads to the owner's vector, or to a shared empty one, so it is
// never null there.
const std::vector<TIniKey>* KeysOf(int section) {
  switch (section) {
    case kPatchNames: return &kPatchKeys;
    case kPianoSettings: return &kPianoKeys;
    case kGuitarSettings: return &kGuitarKeys;
    case kSyncSettings: return &kSyncKeys;
    case kNotationSettings: return &RegisteredIniKeys(TIniOwnedSection::Notation);
    case kMiscSettings: return &kMiscKeys;
    case kLyricSettings: return &kLyricKeys;
    case kWebAddresses: return &RegisteredIniKeys(TIniOwnedSection::WebAddresses);
    case kCrashReport: return &RegisteredIniKeys(TIniOwnedSection::CrashReport);
    default: return nullptr;
  }
}

// Headers are compared exactly, including case, unlike keys. The notation section is also accepted
// under a second header, though it is written only under the one in kHeaders.
bool HeaderMatches(int section, const std::string& trimmed) {
  if (trimmed == kHeaders[section]) return true;
  return section == kNotationSettings && trimmed == "[Staff Roll Settings]";
}

// Compares without regard to ASCII case. The keys include their "=", so a key cannot match the
// line of a longer key that begins with the same letters. Leading blanks are not skipped: an
// indented key line matches nothing.
bool StartsWithKey(const std::string& line, const std::string& key) {
  if (line.size() < key.size()) return false;
  return UpperCaseAscii(line.substr(0, key.size())) == UpperCaseAscii(key);
}

// Any line whose first character after leading blanks is "[" ends a section, even when the header
// is unknown. A device or file name starting with "[" would do so too.
bool StartsWithBracket(const std::string& line) {
  std::string t = TrimLeading(line);
  return !t.empty() && t[0] == '[';
}

// The lines of the file, each without its line end and cut to 255 bytes.
class TIniLines {
 public:
  // False means only that the file could not be opened. An error while reading still returns true
  // and is kept in IOError, so that the lines obtained can be used and the error reported
  // afterwards.
  bool Open(const std::string& path) {
    const TFileRead read = ReadFileLines(path, lines_, kMaxLineChars);
    if (!read.Opened) return false;
    if (read.Error != 0) ioError_ = IOCodeFromErrno(read.Error, false);
    return true;
  }
  bool Eof() const { return next_ >= lines_.size(); }
  // Gives an empty string past the end, which looks like a blank line; callers have to ask Eof to
  // tell the two apart.
  std::string Read() { return Eof() ? std::string() : lines_[next_++]; }
  int IOError() const { return ioError_; }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
  int ioError_ = 0;
};

// Applies a line to the keys it starts with; an unknown line matches none and is ignored. A text
// key gets everything after the "=" untrimmed, while a numeric key goes through ReadIniInt, Set
// and then After.
void ReadKeyLine(const std::vector<TIniKey>& keys, const std::string& line) {
  for (const TIniKey& k : keys) {
    if (!StartsWithKey(line, k.Key)) continue;
    if (k.ReadText) {
      k.ReadText(line.substr(std::char_traits<char>::length(k.Key)));
      continue;
    }
    // Taken before Set for two uses: it is the value kept when the number cannot be read, and
    // After compares with it to see whether anything changed.
    int64_t before = k.Get();
    int64_t value = ReadIniInt(line, k.Key, before, k.Fallback, k.Max, k.Min);
    k.Set(value);
    if (k.After) k.After(before);
  }
}

// State shared by all sections of one read. Once portsStopped is set, the later port, audio and
// ASIO lines are passed over, while ordinary keys are still read.
struct TReadState {
  bool portsOnly = false;
  bool portsStopped = false;  // a listed MIDI device was missing
  bool result = true;
  bool returnNow = false;
  bool tooManyInputsShown = false;
  bool tooManyOutputsShown = false;
};

// Opens the named MIDI device as the next port and records its name under the new port number.
// Blank lines are ignored, and so is every line when PortVars is missing.
void ReadPortLine(int section, const std::string& raw, TReadState& st) {
  std::string name = TrimBoth(raw);
  if (name.empty() || st.portsStopped || !PortVars) return;
  bool input = section == kInputPorts;
  int count = input ? PortVars->InPortCount : PortVars->OutPortCount;
  int limit = input ? kMaxMidiInPorts : kMaxMidiOutPorts;
  // The name tables and the hardware port numbers end at 16: further devices
  // are left closed so that they never reach the soft-synth ports.
  if (count >= limit) {
    // Each direction has its own flag, so a long list of surplus devices brings up one message for
    // inputs and one for outputs. Surplus devices do not make the read fail.
    bool& shown = input ? st.tooManyInputsShown : st.tooManyOutputsShown;
    if (!shown) ShowSettingsMessage(TooManyMidiPortsText(input, name));
    shown = true;
    return;
  }
  // A device that does not open stops both directions. Opening the later ones would give them
  // lower port numbers than their place in the file.
  if (!(input ? OpenMidiInByName(name) : OpenMidiOutByName(name))) {
    st.portsStopped = true;
    st.result = false;
    return;
  }
  // The count is read again because the one above dates from before the open call. The range check
  // protects the name tables, which are indexed from 1.
  int port = input ? PortVars->InPortCount : PortVars->OutPortCount;
  if (port < 1 || port > limit) return;
  if (input)
    Ini.InputPortNames[port] = CutToChars(name, kPortNameChars);
  else
    Ini.OutputPortNames[port] = CutToChars(name, kPortNameChars);
}

// Sends a line to the handler of its section. Optional hooks are tested before use, so a line
// whose hook is not set is dropped.
void ReadSectionLine(int section, const std::string& line, TReadState& st, bool recentAllowed) {
  switch (section) {
    case kInputPorts:
    case kOutputPorts:
      ReadPortLine(section, line, st);
      break;
    case kAudioOutputPorts:
      // Output names count only with audio driver 0, and the ASIO name below only with driver 1.
      // Input names are taken with either.
      if (!st.portsStopped && !line.empty() && MainOptions.GetByte(MainOpt::AudioDriver) == 0 &&
          SettingsHooks.AddAudioOutputPortByName)
        SettingsHooks.AddAudioOutputPortByName(line);
      break;
    case kAudioInputPorts:
      if (!st.portsStopped && !line.empty() && SettingsHooks.AddAudioInputPortByName)
        SettingsHooks.AddAudioInputPortByName(line);
      break;
    case kAsioAudioPort: {
      std::string name = TrimBoth(line);
      if (!st.portsStopped && !name.empty() && MainOptions.GetByte(MainOpt::AudioDriver) == 1 &&
          SettingsHooks.LoadAsioDriver)
        SettingsHooks.LoadAsioDriver(name);
      break;
    }
    case kMiscSettings:
      // The three engine calls below run after every line of the section, not just their own, so
      // the engine gets the current values again each time.
      ReadKeyLine(kMiscKeys, line);
      ReadTempWavPath(line);
      ::SetTimerPeriod(TimerPeriod);
      ::SetBankMode(Ini.UseBankMSB);
      ::SetWaveTrack(WaveTrack);
      break;
    case kRecentFiles: {
      std::string name = TrimBoth(line);
      if (recentAllowed && !name.empty() && SettingsHooks.AddToRecentFiles) SettingsHooks.AddToRecentFiles(name);
      break;
    }
    case kRecentPatches: {
      std::string t = TrimBoth(line);
      int64_t v = 0;
      // The whole text must be a number, so "12x" is dropped. List and entry share one value:
      // 131077 is 2 * 65536 + 5, which gives list 2, entry 5.
      auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      if (recentAllowed && !t.empty() && ec == std::errc() && p == t.data() + t.size())
        AddRecentPatch(static_cast<uint8_t>((v >> 16) & 0xFF), static_cast<int32_t>(v & 0xFFFF));
      break;
    }
    default:
      if (const auto* keys = KeysOf(section)) ReadKeyLine(*keys, line);
      break;
  }
}

// Reads the lines of a section up to the next header (returned) or the end.
std::string ReadSection(int section, TIniLines& in, TReadState& st) {
  // A ports-only read ends at whichever of these two headers comes first, so the audio output
  // section before them is still read.
  if (st.portsOnly && (section == kAudioInputPorts || section == kAsioAudioPort)) {
    st.returnNow = true;
    return {};
  }
  // Decided once before the first line: entries are taken only into a list that starts out empty.
  // Testing it for each line would stop after the first entry had been added.
  bool recentAllowed = true;
  if (section == kRecentFiles) recentAllowed = !SettingsHooks.RecentFileCount || SettingsHooks.RecentFileCount() == 0;
  if (section == kRecentPatches)
    recentAllowed = PatchNameVars.RecentPatchCount == 0;
  while (!in.Eof()) {
    std::string line = in.Read();
    // The header is handed back rather than consumed, because the caller still has to match it
    // with the sections that follow.
    if (StartsWithBracket(line)) return line;
    ReadSectionLine(section, line, st, recentAllowed);
  }
  if (section == kMiscSettings && Ini.TrackBufferBytes % 8192 != 0) Ini.TrackBufferBytes = 65536;
  return {};
}

// Applies what depends on several settings, so it has to run after the last section, whatever
// order the keys had in their lines.
void FinishReading() {
  if (SettingsHooks.GuitarSettingsRead) SettingsHooks.GuitarSettingsRead(Color != 0 || Ini.UseInlays == 0);
  // Overrides any SysexInputBuffers value from the file, which is why it cannot be done while the
  // lines are still being read.
  if (Ini.LastRunUnderWin95 == 0) Ini.SysexInputBufferCount = 3;
  // Every resolution the File preferences offer, and 64 that older files may hold.
  static const int32_t kPPQs[] = {48, 64, 72, 96, 120, 144, 168, 192, 216, 240, 384, 480, 768, 960, 1920, 3840};
  bool listed = false;
  for (int32_t p : kPPQs) listed = listed || p == Ini.FavoritePPQ;
  // A value inside the key's range can still be missing from the list: 100 passes the check for 48
  // to 3840 and becomes 120 here.
  if (!listed) Ini.FavoritePPQ = 120;
  // Comes after the correction above, so the song can only receive a listed resolution.
  if (Ini.ConvertToFavoritePPQ && Song.TempoVars) Song.TempoVars->PPQ = Ini.FavoritePPQ;
  if (SettingsHooks.LyricFontChanged) SettingsHooks.LyricFontChanged();
}

void AppendLine(std::string& out, const std::string& line) {
  out += line;
  out += "\r\n";
}

// Writes the header, the keys that apply and a closing blank line; with an empty table the header
// still appears. Read-only keys are skipped here, as are those whose WriteIf answers false. A key
// needs GetText or Get, since Get is called without a test.
void AppendKeys(std::string& out, const char* header, const std::vector<TIniKey>& keys) {
  AppendLine(out, header);
  for (const TIniKey& k : keys) {
    if (k.ReadOnly || (k.WriteIf && !k.WriteIf())) continue;
    if (k.BlankBefore) AppendLine(out, "");
    if (k.GetText)
      AppendLine(out, k.Key + k.GetText());
    else
      AppendLine(out, k.Key + std::to_string(k.Get()));
  }
  AppendLine(out, "");
}

// Asks the device for its name instead of using the stored one, which was cut to kPortNameChars.
// PortVars must exist; the callers ensure this by looping up to counts that are 0 without it.
std::string PortDeviceName(bool input, int port) {
  const int32_t id = input ? PortVars->InDeviceID[port] : PortVars->OutDeviceID[port];
  return input ? MidiInDeviceName(id) : MidiOutDeviceName(id);
}

}  // namespace

std::string GetIniFileName() { return "VXW.INI"; }

// Reads the number after the key and keeps current when the line has another key or no complete
// number. A number out of range gives fallback, not the nearest limit. For FavoritePPQ, "96" gives
// 96, "5000" gives 480 and "abc" changes nothing. Note that max comes before min in the
// parameters.
int64_t ReadIniInt(const std::string& line, const std::string& key, int64_t current, int64_t fallback, int64_t max,
                   int64_t min) {
  if (line.empty() || line[0] == '[' || !StartsWithKey(line, key)) return current;
  std::string rest = TrimBoth(line.substr(key.size()));
  const char* first = rest.data();
  const char* last = rest.data() + rest.size();
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (first != last && *first == '+') ++first;
  double value = 0;
  auto [p, ec] = std::from_chars(first, last, value);
  // from_chars also accepts "inf" and "nan", and a nan would pass both range comparisons below,
  // hence the finite test.
  if (rest.empty() || ec != std::errc() || p != last || !std::isfinite(value)) return current;
  // The range is tested before rounding: with a maximum of 1, "1.4" counts as too large and gives
  // the fallback instead of being rounded to 1.
  if (value > static_cast<double>(max) || value < static_cast<double>(min)) return fallback;
  return RoundHalfEven(value);
}

// Takes any line and acts only on its own key. A folder that exists becomes TempFolder; anything
// else, including an empty value, shows a message and returns to the default folder.
void ReadTempWavPath(const std::string& line) {
  if (line.empty() || line[0] == '[' || !StartsWithKey(line, "TEMPWAVPATH=")) return;
  std::string path = line.substr(12);
  // TempFolder is kept with a closing slash. An empty value gets none, so that it does not turn
  // into the root folder; the size test below refuses a lone "/" as well.
  if (!path.empty() && path.back() != '/') path += '/';
  if (path.size() > 1 && FolderExists(path)) {
    TempFolder = path;
    return;
  }
  ShowSettingsMessage(PS(1587) + " (" + line.substr(12) + ") " + PS(1588));
  TempFolder = DefaultTempFolder;
}

// Opens the ports and loads the settings. The result is false when the file cannot be opened or a
// listed MIDI device does not open; bad values and read errors do not affect it.
bool ReadIniSettings(bool portsOnly) {
  EnsureFoldersInitialised();
  if (SettingsHooks.TranzportOpen) SettingsHooks.TranzportOpen();
  if (PortVars) {
    int ins = static_cast<int>(midiInGetNumDevs());
    int outs = static_cast<int>(midiOutGetNumDevs());
    // The counts are stored in a byte, so they are limited to 0..255; 300 devices would otherwise
    // be stored as 44.
    PortVars->InDeviceCount = static_cast<uint8_t>(ins < 0 ? 0 : ins > 255 ? 255 : ins);
    PortVars->OutDeviceCount = static_cast<uint8_t>(outs < 0 ? 0 : outs > 255 ? 255 : outs);
    if (outs <= 0) ShowFlashMessage(4000, PS(65));
    // The port lines number their devices by these counts, so they have to start from zero or a
    // second read would continue after the old ports.
    PortVars->InPortCount = 0;
    PortVars->OutPortCount = 0;
  }
  for (int i = 1; i <= 16; ++i) Ini.OutputPortNames[i].clear();
  // Names 17 to 32 are made here and not read from the file: port 17 gets number 1 and port 32
  // number 16.
  for (int i = 17; i <= 32; ++i) Ini.OutputPortNames[i] = CutToChars(PS(3395) + " " + std::to_string(i - 16), kPortNameChars);

  TReadState st;
  st.portsOnly = portsOnly;
  TIniLines in;
  int ioError = 0;
  if (!in.Open(SettingsFolder + GetIniFileName())) {
    st.result = false;
  } else {
    ioError = in.IOError();
    std::string current = TrimBoth(in.Read());
    while (true) {
      // One pass checks the sections in order, and the header returned by ReadSection is tested
      // against the later sections only. A known header that comes after a higher section in the
      // file is therefore passed over with its lines, so the file must keep the TSection order.
      for (int section = kInputPorts; section <= kCrashReport; ++section) {
        if (!HeaderMatches(section, TrimBoth(current))) continue;
        current = ReadSection(section, in, st);
        // A ports-only read leaves here, before the unused output ports are filled and without
        // FinishReading.
        if (st.returnNow) return st.result;
      }
      if (in.Eof()) break;
      // Reached when no section took the line, or a returned header matched nothing further; blank
      // lines and unknown sections are stepped over one line at a time.
      current = TrimBoth(in.Read());
    }
    // Unused output ports borrow the last open one. With 3 ports open, ports 4 to 16 get its name
    // in brackets and the same handle, so they own no device of their own. With none open there is
    // nothing to borrow, and with 16 nothing to fill.
    if (PortVars && PortVars->OutPortCount >= 1 && PortVars->OutPortCount <= 15) {
      int last = PortVars->OutPortCount;
      for (int i = last + 1; i <= 16; ++i) {
        Ini.OutputPortNames[i] = CutToChars("(" + Ini.OutputPortNames[last] + ")", kPortNameChars);
        PortVars->OutHandle[i] = PortVars->OutHandle[last];
      }
    }
  }
  if (ioError != 0) ShowErrorBox(PS(3396) + " " + GetIniFileName(), PS(28));
  // Runs even when the file could not be opened, so that the hooks still learn the values in
  // force.
  FinishReading();
  return st.result;
}

// Does nothing while saving is switched off. Otherwise the complete text is collected in memory
// before the file is touched. Sections must be added in TSection order, because the reader depends
// on it.
void WriteIniSettings() {
  if (!ConfigVars.SettingsSaveEnabled) return;
  EnsureFoldersInitialised();
  std::string out;
  AppendLine(out, kHeaders[kInputPorts]);
  int ins = PortVars ? PortVars->InPortCount : 0;
  int outs = PortVars ? PortVars->OutPortCount : 0;
  for (int i = 1; i <= ins && i <= 32; ++i) AppendLine(out, PortDeviceName(true, i));
  if (ins == 0 && FileExistsInProgramFolder("Debug.txt"))
    ShowFlashMessage(7000, "NumInPorts (MIDI) is zero!...this message is shown because DEBUG.TXT is present");
  AppendLine(out, "");
  AppendLine(out, kHeaders[kOutputPorts]);
  for (int i = 1; i <= outs && i <= kMaxMidiOutPorts; ++i) AppendLine(out, PortDeviceName(false, i));
  AppendLine(out, "");

  // Driver 0 saves both audio port lists and driver 1 the ASIO name; any other value saves
  // neither.
  uint8_t driver = MainOptions.GetByte(MainOpt::AudioDriver);
  if (driver == 0) {
    AppendLine(out, kHeaders[kAudioOutputPorts]);
    if (SettingsHooks.AudioOutputPortNamesToSave)
      for (const auto& n : SettingsHooks.AudioOutputPortNamesToSave()) AppendLine(out, n);
    AppendLine(out, "");
    AppendLine(out, kHeaders[kAudioInputPorts]);
    if (SettingsHooks.AudioInputPortNamesToSave)
      for (const auto& n : SettingsHooks.AudioInputPortNamesToSave()) AppendLine(out, n);
    AppendLine(out, "");
  } else if (driver == 1 && SettingsHooks.AsioDriverNameToSave) {
    std::string asio = SettingsHooks.AsioDriverNameToSave();
    if (!asio.empty()) {
      AppendLine(out, "");
      AppendLine(out, kHeaders[kAsioAudioPort]);
      AppendLine(out, asio);
      AppendLine(out, "");
    }
  }

  AppendKeys(out, kHeaders[kPatchNames], kPatchKeys);
  AppendKeys(out, kHeaders[kPianoSettings], kPianoKeys);
  AppendKeys(out, kHeaders[kGuitarSettings], kGuitarKeys);
  AppendKeys(out, kHeaders[kSyncSettings], kSyncKeys);
  AppendKeys(out, kHeaders[kNotationSettings], RegisteredIniKeys(TIniOwnedSection::Notation));
  AppendKeys(out, kHeaders[kMiscSettings], kMiscKeys);
  AppendKeys(out, kHeaders[kLyricSettings], kLyricKeys);

  if (SettingsHooks.RecentFileNames) {
    std::vector<std::string> files = SettingsHooks.RecentFileNames();
    if (!files.empty()) {
      AppendLine(out, kHeaders[kRecentFiles]);
      // One name a line: a name holding a line break cannot be kept there
      // (read back it would be two names) and stays out of the file.
      for (const auto& f : files)
        if (f.find_first_of("\r\n") == std::string::npos) AppendLine(out, f);
      AppendLine(out, "");
    }
  }
  // Each pair is packed the way the reader unpacks it: list 2, entry 5 is written as 131077. The
  // header is left out when there are no entries.
  if (const auto patches = RecentPatchEntries(); !patches.empty()) {
    AppendLine(out, kHeaders[kRecentPatches]);
    for (const auto& [list, entry] : patches)
      AppendLine(out, std::to_string(static_cast<int64_t>(list) * 65536 + entry));
    AppendLine(out, "");
  }
  // Unlike the notation section, these two leave no header behind when they have no keys.
  for (const auto [section, owner] : {std::pair{kWebAddresses, TIniOwnedSection::WebAddresses},
                                      std::pair{kCrashReport, TIniOwnedSection::CrashReport}})
    if (const auto& keys = RegisteredIniKeys(owner); !keys.empty()) AppendKeys(out, kHeaders[section], keys);

  EnsureFolder(SettingsFolder);
  // A failed write is only reported in a message; the caller gets no result to test.
  if (!WriteFileReplacing(SettingsFolder + GetIniFileName(), out)) ShowSettingsMessage(PS(49));
}

}  // namespace vx
