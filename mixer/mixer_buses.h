#pragma once
// The aux busses and audio output ports as the Mixer shows them: their
// levels and routing in the program options, the port texts of all strips,
// and the information hint of a track strip.
#include <cstdint>
#include <string>

namespace vx {

// Send, return and output port (1..16) of aux bus 1..8 in the options.
uint8_t AuxSendLevel(int aux);
uint8_t AuxReturnLevel(int aux);
uint8_t AuxOutputPort(int aux);
void SetAuxSendLevel(int aux, uint8_t value);
void SetAuxReturnLevel(int aux, uint8_t value);
void SetAuxOutputPort(int aux, uint8_t port);
// The master volume of audio output port 1..16 (also handed to the block mix).
uint8_t OutputPortMasterVolume(int port);
void SetOutputPortMasterVolume(int port, uint8_t value);

// The label of output port 1..16 that its Mixer strip shows (at most 40
// characters; empty: the strip shows the port's device name).
extern std::string OutputPortLabels[17];
std::string OutputPortStripName(int port);

// Plug-in groups: output port n is n + 50 (the auxes' groups:
// AuxPluginGroup in audioengine/track_gains.h).
int OutputPortPluginGroup(int port);
// The aux bus (1..8) or output port (1..16) of a plug-in group; 0 for none.
int AuxOfPluginGroup(int group);
int OutputPortOfPluginGroup(int group);

// A port above the open audio output ports, with the subgroups option on.
bool IsSubgroupPort(int port);
// "A3", or "G3" for a subgroup.
std::string AudioPortText(int port);
// The port text of a track: "M"/"S" for MIDI ports, as AudioPortText for audio.
std::string TrackPortText(int track);

// An audio volume in dB: Round(20 x log10((v / 127)^2)), -320 for 0.
int AudioVolumeDb(int volume);
// The strip's information hint (lines end with CR LF).
std::string BuildBigInfoHint(int track, const std::string& stripName);
// The patch part of the hint (patch or drum kit through the bank LSB).
std::string PatchHintText(int track);
// "FX Slot 1 = name" .. for the four slots of a plug-in group, joined by sep.
std::string PluginSlotsText(int group, const std::string& sep);

// The plug-in host's slot names of a group ("None" for an empty slot),
// installed by the program's start-up; without it every slot reads "None".
struct TMixerBusHooks {
  void (*TrackPluginNames)(std::string names[4], int group) = nullptr;
  // The one-line text dialog: true and text := the edited text on OK.
  bool (*EditLabelText)(std::string& text, const std::string& caption, int maxLength, int32_t helpContext) = nullptr;
  // The main window's Panic (every note off on every port), run by Default
  // before its reset.
  void (*Panic)() = nullptr;
  // The wait cursor until an audio change is heard (the output latency).
  void (*StartAudioLatencyWait)() = nullptr;
};
extern TMixerBusHooks MixerBusHooks;

// A user's change of an audio level, mute or solo: unless playback follows
// audio changes at once, the latency wait starts.
void StartMixerLatencyWait();

// Selecting tracks with a strip's number label: the track's selected flag
// := makeSelected; with Shift a range from the current track; without it
// the track becomes current; deselecting the last selected track keeps it
// selected and current, deselecting the current one makes the lowest
// selected track current.
void SelectNewTrack(int track, bool makeSelected, bool shiftHeld);

// A message's text, or the given English text when the catalogue has none.
std::string MixerText(int id, const char* english);

}  // namespace vx
