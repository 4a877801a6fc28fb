#pragma once
// The pickers: short exchanges with the accompaniment program (hnw2) that
// ask it for one choice. Each writes its mode through the request cycle of
// the generator bridge, waits while hnw2 shows a chooser of its own (or
// answers at once) and reads the reply's keys. A picker whose folders fail
// their checks says so, offers the folders dialog and gives its "none"
// result; a reply that names nothing leaves every stored value unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// Accompaniment parts 1..7.
constexpr int kPickerPartCount = 7;
constexpr int kMultipleVivopartCount = 56;

// Per accompaniment part (index part - 1), set by the audio-track picker in
// part mode and read by song generation. The part's Vivopart number and name
// are PartVivopartNumbers and PartVivopartNames of accomp_tracks.h (index part).
extern int32_t PartTimeBases[kPickerPartCount];
extern uint8_t PartBluesy[kPickerPartCount];
extern uint8_t PartDirectInput[kPickerPartCount];
extern uint8_t PartSimple[kPickerPartCount];
extern uint8_t PartMultipleVivoparts[kPickerPartCount][kMultipleVivopartCount];

// Results of the name and number pickers (-1 / "" for none).
extern int32_t MidiHarmonyNumber, MidiSoloistNumber, MidiMegalanesNumber;
extern std::string MidiHarmonyName, MidiSoloistName, MidiMegalanesName;
extern std::string AnyLoopName, SelfpartName;

struct TGeneratorPickers {
  // Filled by the audio drum style requests.
  uint8_t PartUsesVivopart[kPickerPartCount] = {};
  uint8_t PartTrackTypes[kPickerPartCount] = {};
  int32_t StyleVivopartNumbers[kPickerPartCount] = {};
  int32_t StyleTypicalTempo = 0;
  uint8_t ChosenStyleTimeSig = 0, StyleTimeSigNumerator = 0;

  // Set while hnw2's style chooser is open.
  bool StyleChooserBusy = false;
  // Set while a picker waits for the generator's answer.
  bool PickerWaiting = false;
};
extern TGeneratorPickers GenPickers;

// What the pickers need of the program above; empty slots skip the step.
struct TPickerHooks {
  // Stops playback when it runs.
  void (*StopPlayback)() = nullptr;
  // The song's meter changed: the position displays follow.
  void (*MeterChanged)() = nullptr;
  // Remembers the window in front / gives it back the foreground and focus.
  void (*RememberForeground)() = nullptr;
  void (*RestoreForeground)() = nullptr;
};
extern TPickerHooks PickerHooks;

// Reply handling, one function per picker family, for a reply the generator
// already gave (the lines after its status line). Each stores what its
// picker stores and returns the picker's result.
std::string ReadMidiStyleReply(const std::vector<std::string>& reply, const std::string& current, int& timeSig);
std::string ReadAudioDrumStyleReply(const std::vector<std::string>& reply, bool choices, bool keepTrackNumbers,
                                    bool storeNames);
int32_t ReadAudioTrackReply(const std::vector<std::string>& reply, int part, int track, bool partMode);
std::string ReadAudioDrumPickerReply(const std::vector<std::string>& reply);
int32_t ReadNumberReply(const std::vector<std::string>& reply, const std::string& numberKey,
                        const std::string& nameKey, int32_t& number, std::string& name);
// Applies a chosen style's beats per bar to the song's first meter (asking
// first when the song holds events and its meter differs).
void ApplyChosenStyleTimeSig(int beats);

// The chosen style, style file or song file name into result, cut to maxLen;
// result keeps its content when the reply names none. False when nothing
// was chosen.
bool RunMidiStyleChooser(std::string& result, size_t maxLen);
// The audio drum style of a style file ("" = the song's style); "" when none.
std::string GetAudioDrumStyleName(const std::string& styleFile, bool keepTrackNumbers, bool storeNames);
// The Vivoparts the style assigns to its parts.
void GetStyleVivopartChoices(const std::string& styleFile);
// The lines after "Mode=VivobeatsStyleName" of both audio drum style
// requests (the style's file name, its full path when it has a folder, the
// folders, the threshold and the program's own lines).
std::vector<std::string> AudioDrumStyleRequestLines(const std::string& styleFile);
// The Vivopart chosen for part 1..7 (track -1: none given); -1 when none.
int32_t RunAudioTrackPicker(int part, int track, bool partMode);
// The chosen audio drum style; "" when none or cancelled.
std::string RunAudioDrumPicker();
// The Vivopart options a track's record beside the mixer table keeps (set by
// the audio-track picker for the track): time base, bluesy, direct input,
// simple and the 56 multiple-Vivopart values. Zeros for a track outside 1..48.
struct TTrackVivopartOptions {
  int32_t TimeBase = 0;
  uint8_t Bluesy = 0, DirectInput = 0, Simple = 0;
  std::vector<uint8_t> Multiple = std::vector<uint8_t>(kMultipleVivopartCount, 0);
};
TTrackVivopartOptions TrackVivopartOptions(int track);
// Harmony, soloist and Megalanes numbers; -1 when none.
int32_t GetMidiHarmonyNumber();
int32_t GetMidiSoloistNumber();
int32_t GetMidiMegalanesNumber();
// A Selfpart (selfpart set) or loop name; "" when none.
std::string GetSelfpartOrLoopName(bool selfpart);
// The long name of the song's style.
std::string GetMidiLongStyleName();
// Loads the style and warns of a count-in or 6/8 feel that may surprise.
void WarnStyleTimeSigMismatch(const std::string& styleFile);

}  // namespace vx
