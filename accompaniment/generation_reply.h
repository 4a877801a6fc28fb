#pragma once
// The reply of one section's request into the song: the generated-track
// files of the MIDI parts go to their tracks (placed, cleared or trimmed,
// named, channelled and set playing), patches and banks the style asks for
// are set or inserted, and the values the calling commands read afterwards
// are kept. Audio parts go to the renderer slot.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The generation's arguments and options as the reply import reads them.
struct TReplyContext {
  int SoloistNumber = -1;
  int SinglePart = -1;
  int Mode = 1;
  bool WholeSongGeneration = true;
  bool ForceWholeSong = false;
  bool SelfpartMode = false;
  bool SelfpartChosen = false;  // a Selfpart (else a loop) in SelfpartMode
  std::string SelfpartName, AnyLoopName;
  bool MultipleRiffsMode = false;
  bool LoadedFromAccompSong = false;
  // The Vivopart number the loaded accompaniment song gives parts 1..7 (0
  // none): such a part keeps the song's own audio.
  int32_t AccompSongPartVivopart[8] = {};
  // The loop name it gives parts 1..7 (empty none): such a part's new
  // audio track is named after the loop.
  std::string AccompSongPartLoopName[8];
  bool RegenerateAllActive = false;
  bool StylesChangePatches = true;
  int AudioDrums = 0;  // 1: audio drums in use
  std::string AudioDrumStyleName;
  int HarmonyTrackMode = 1;  // 1 overwrite, 2 new track, 3 a track per voice
  int HarmonyTrackPreset = -1;
  std::string MidiSoloistName, MidiMegalanesName;
  bool PartialRegion = false;  // From..Thru replaces only that range
  int32_t From = 0, Thru = 0;
  bool SongHasEnding = true;
  bool SilentCountIn = false;
  int StyleBeatsPerBar = 4;
  int LeadInBarCount = 0;
  int CurrentTrack = 1;
  // The folder of the exchange: the reply's track and audio files lie in it.
  std::string ExchangeFolder;
  // Section state.
  int Section = 1, SectionCount = 1;
  int32_t SectionFirstBar = 1, SectionLastBar = 1, RequestStartBar = 1;
  // Where generated audio parts end: the chorus's last bar, the region's bars.
  int32_t ChorusEndBar = 0;
  int32_t PartialFirstBar = 0, PartialLastBar = 0;
};

// One alternative riff of a Motivset (multiple-riff mode): its Vivolead
// number and name, its wave-instruction file and its Vivosheet's notes.
struct TReplyRiff {
  int32_t VivoleadNumber = -1;
  std::string Name, WaveFile, SheetFile;
};
constexpr int kMaxReplyRiffs = 7;

// Values the reply leaves for the rest of the generation and its callers.
struct TReplyResults {
  std::vector<TReplyRiff> Riffs;  // multiple-riff mode: riffs 1..7 in order
  int32_t RiffPartVivopartNumbers[8] = {};  // multiple-riff mode: parts 1..7 of the riffs' Vivosheets
  uint32_t GeneratorWindow = 0;
  int TotalVivopartsWritten = 0;
  std::string FileSavedText;
  uint8_t HarmonyPatch3 = 255, HarmonyPatch11 = 255, HarmonyPatch12 = 255, SoloistPatch = 255;
  int32_t VivoleadNumber = 0;
  std::string VivoleadName;
  bool TargetedCurrentTrack = false;
  int HarmonyResultTrack = -1;
  bool EscapeDuringImport = false;
  bool LastLineMelodyPart = false;  // harmony, soloist or Megalanes line
  bool AskedHarmonyOverwrite = false, HarmonyOverwrite = false;
  int AudioPartsImported = 0;
  std::vector<int> FilledTracks;  // tracks that received a generated part
  std::vector<std::string> Messages;  // the flashes shown, in order
};

// What the import needs of the layers above the song model.
struct TReplyOps {
  bool (*InsertBlankTrack)(int track) = nullptr;
  void (*DeleteTrackEventsInRange)(int32_t from, int32_t thru, int slot) = nullptr;
  // Silences an audio track (and its right half) from from through thru.
  bool (*DeleteAudioRange)(int32_t from, int32_t thru, int track) = nullptr;
  bool (*EscapeDown)() = nullptr;
  bool (*AskYesNo)(const std::string& question) = nullptr;
  void (*Flash)(int32_t ms, const std::string& text) = nullptr;
  std::string (*TrackNameFromPatch)(int track) = nullptr;
  bool (*IsTrackSelected)(int track) = nullptr;
  // The soloist list's name of a Vivopart or soloist number.
  std::string (*SoloistName)(int number) = nullptr;
  // Sends a track's mixer volume out on its port and channel.
  void (*SendTrackVolume)(int track) = nullptr;
};

// Applies the reply lines (those after the status line) of one section.
void ImportGenerationReply(const std::vector<std::string>& lines, const TReplyContext& context, TReplyResults& results,
                           const TReplyOps& ops);

// "Voice 1 (Melody)" ... for harmony voices 0..18; "" for others.
std::string HarmonyVoiceName(int voice);

// A soloist's track name: "VP361:Name", or "VP361" when the name is unknown.
std::string VivopartTrackName(int number, const std::string& name);

}  // namespace vx
