/*
 * Gives the mixer its bus levels and ports, the names and group numbers of its strips, track
 * selection and the hint text for a track. Aux and port settings are bytes in MainOptions at
 * computed offsets; the getters and setters check the aux or port number before touching them.
 * Track data comes from Song, and the hint builders read Song.TrackVars without testing it, so a
 * song must be present when they are called. Texts pass through MixerText, which falls back to
 * English.
 */
#include "mixer/mixer_buses.h"

#include "transport/transport.h"

#include <algorithm>
#include <cmath>

#include "audio/base/audio_module.h"
#include "audioengine/asio_driver.h"
#include "audioengine/track_gains.h"
#include "core/message_catalogue.h"
#include "mixer/mixer_output.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"

namespace vx {

TMixerBusHooks MixerBusHooks;
// Indexed by port 1..16; entry 0 is unused.
std::string OutputPortLabels[17];

namespace {

bool ValidAux(int aux) { return aux >= 1 && aux <= 8; }
bool ValidPort(int port) { return port >= 1 && port <= 16; }

// Aux 1 and 2 have bytes of their own, while aux 3..8 use 1528..1533 for sends, 1534..1539 for
// returns and 1540..1545 for ports. The runs adjoin, so a ninth aux would put its send at 1534, on
// the return of aux 3.
uint32_t AuxSendOffset(int aux) { return aux == 1 ? 439 : aux == 2 ? 441 : 1525 + static_cast<uint32_t>(aux); }
uint32_t AuxReturnOffset(int aux) { return aux == 1 ? 440 : aux == 2 ? 442 : 1531 + static_cast<uint32_t>(aux); }
uint32_t AuxPortOffset(int aux) { return aux == 1 ? 445 : aux == 2 ? 446 : 1537 + static_cast<uint32_t>(aux); }
// Ports 1..16 use bytes 475..490.
uint32_t PortVolumeOffset(int port) { return 474 + static_cast<uint32_t>(port); }

std::string N(int v) { return std::to_string(v); }

// False without track data as well; the track number itself is not checked.
bool IsMidi(int t) { return Song.TrackVars && Song.TrackVars->TrackType[t] == 1; }

}  // namespace

std::string MixerText(int id, const char* english) {
  // The catalogue answers "1" for an id it does not hold.
  const std::string s = PS(id);
  return s.empty() || (s == "1" && !MessageIdHeld(static_cast<uint16_t>(id))) ? std::string(english) : s;
}

uint8_t AuxSendLevel(int aux) { return ValidAux(aux) ? MainOptions.GetByte(AuxSendOffset(aux)) : 0; }
uint8_t AuxReturnLevel(int aux) { return ValidAux(aux) ? MainOptions.GetByte(AuxReturnOffset(aux)) : 0; }
uint8_t AuxOutputPort(int aux) {
  if (!ValidAux(aux)) return 1;
  const uint8_t p = MainOptions.GetByte(AuxPortOffset(aux));
  // A stored byte outside 1..16, such as 0, reads as port 1, so callers can use the result as a
  // port number.
  return ValidPort(p) ? p : 1;
}
void SetAuxSendLevel(int aux, uint8_t value) {
  // Levels above 127 are cut to it: 200 is stored as 127.
  if (ValidAux(aux)) MainOptions.SetByte(AuxSendOffset(aux), std::min<uint8_t>(value, 127));
}
void SetAuxReturnLevel(int aux, uint8_t value) {
  if (ValidAux(aux)) MainOptions.SetByte(AuxReturnOffset(aux), std::min<uint8_t>(value, 127));
}
void SetAuxOutputPort(int aux, uint8_t port) {
  // Unlike a level, a port out of range is not cut to fit; the old one stays.
  if (ValidAux(aux) && ValidPort(port)) MainOptions.SetByte(AuxPortOffset(aux), port);
}

uint8_t OutputPortMasterVolume(int port) { return ValidPort(port) ? MainOptions.GetByte(PortVolumeOffset(port)) : 0; }
void SetOutputPortMasterVolume(int port, uint8_t value) {
  if (!ValidPort(port)) return;
  // Limited before both writes, so the saved option and the level used for mixing agree.
  value = std::min<uint8_t>(value, 127);
  MainOptions.SetByte(PortVolumeOffset(port), value);
  // The block mix scales the port by this level from its next block on.
  TrackGainVars.AudioPortVolume[port] = value;
}

std::string OutputPortStripName(int port) {
  if (!ValidPort(port)) return {};
  if (!OutputPortLabels[port].empty()) return OutputPortLabels[port];
  // The driver's names count from 0, so port 1 reads entry 0. A port beyond the driver's count has
  // no name there and gives an empty text.
  return port <= AudioMod.AudioOutputPortCount.load() ? AsioDrv.AudioOutputPortNames[static_cast<size_t>(port - 1)] : std::string();
}

// Ports 1..16 map to groups 51..66; OutputPortOfPluginGroup is the inverse.
int OutputPortPluginGroup(int port) { return port + 50; }
// Aux 1 and 2 are groups 49 and 50, and aux 3..8 are groups 83..88, so group 85 gives 5. The
// result 0 means that the group belongs to no aux.
int AuxOfPluginGroup(int group) {
  if (group == 49) return 1;
  if (group == 50) return 2;
  return group >= 83 && group <= 88 ? group - 80 : 0;
}
int OutputPortOfPluginGroup(int group) { return group >= 51 && group <= 66 ? group - 50 : 0; }

// With four audio ports, port 5 is shown as "G5" when the option is on and as "A5" when it is off.
bool IsSubgroupPort(int port) {
  return port > AudioMod.AudioOutputPortCount.load() && MainOptions.GetBool(MainOpt::OutputPortsAsSubgroups);
}

std::string AudioPortText(int port) { return (IsSubgroupPort(port) ? "G" : "A") + N(port); }

std::string TrackPortText(int track) {
  const int port = GetTrackOutputPort(track);
  if (!IsMidi(track)) return AudioPortText(port);
  // Ports above 16 count from 1 again: port 3 gives "M3", port 17 gives "S1".
  return port <= 16 ? "M" + N(port) : "S" + N(port - 16);
}

// The ratio is squared before the conversion: 127 gives 0 dB, 64 gives about -11.9 and so -12, and
// 0 stops at -320 through the floor.
int AudioVolumeDb(int volume) {
  const double r = static_cast<double>(volume) / 127.0;
  // log10 of values below 1e-16 counts as log10 (1e-16).
  return static_cast<int>(std::nearbyint(20.0 * std::log10(std::max(r * r, 1e-16))));
}

void SelectNewTrack(int track, bool makeSelected, bool shiftHeld) {
  if (!Song.TrackVars || track < 1 || track > 48) return;
  auto& sel = Song.TrackVars->Selected;
  sel[track] = makeSelected;
  const int current = Song.TrackVars->CurrentTrack;
  if (makeSelected) {
    if (!shiftHeld) {
      // Only a plain selection moves the current track; with shift held it stays put as the fixed
      // end of the range.
      Song.TrackVars->CurrentTrack = track;
    } else if (track < current) {
      for (int t = track + 1; t <= 48; ++t) sel[t] = t < current;
    } else if (track > current) {
      // With track 3 current and 6 chosen, 3..6 become selected and all others are cleared.
      for (int t = 1; t <= 48; ++t) sel[t] = t >= current && t <= track;
    }
    return;
  }
  // Counting down makes the last hit the lowest selected track.
  int lowest = 0;
  for (int t = 48; t >= 1; --t)
    if (sel[t]) lowest = t;
  // The last selected track cannot be switched off: it is selected again and becomes current.
  if (lowest == 0) {
    sel[track] = true;
    Song.TrackVars->CurrentTrack = track;
  } else if (track == current) {
    Song.TrackVars->CurrentTrack = lowest;
  }
}

std::string PatchHintText(int t) {
  std::string s;
  const int patch = Song.TrackVars->Patch[t];
  // Channel 10 shows a kit number instead of a patch name; with a number base of 1, patch 0
  // appears as 1.
  if (Song.TrackVars->Channel[t] == 10) {
    s += MixerText(2800, "Drum Kit") + " " + N(patch + (GetPatchNumberBase(t) == 1 ? 1 : 0)) + "; ";
  } else if (patch != 0) {
    std::string name;
    // A negative patch is not looked up and shows as "None"; patch 0 adds no patch text.
    if (patch >= 0) GetPatchDisplayName(t, patch, Song.TrackVars->BankMSB[t], name, Song.TrackVars->BankLSB[t]);
    s += MixerText(2298, "Patch") + " = \"" + (name.empty() ? MixerText(2240, "None") : name) + "\"; ";
  }
  // Bank values run to 127; anything from 128 up is shown as no bank.
  const auto bank = [](uint8_t v) { return v >= 128 ? MixerText(2240, "None") : N(v); };
  s += MixerText(2299, "MSB") + " = " + bank(Song.TrackVars->BankMSB[t]) + "; ";
  s += MixerText(2300, "LSB") + " = " + bank(Song.TrackVars->BankLSB[t]) + "; ";
  return s;
}

std::string PluginSlotsText(int group, const std::string& sep) {
  // These defaults remain when no hook is set to fill in the names.
  std::string names[4] = {"None", "None", "None", "None"};
  if (MixerBusHooks.TrackPluginNames) MixerBusHooks.TrackPluginNames(names, group);
  std::string s;
  for (int i = 0; i < 4; ++i) {
    if (i) s += sep;
    s += MixerText(2305, "FX Slot") + " " + N(i + 1) + " = " + names[i];
  }
  return s;
}

std::string BuildBigInfoHint(int t, const std::string& stripName) {
  const std::string nl = "\r\n";
  std::string h = MixerText(2797, "Track:") + " " + stripName + nl;
  // Pan is stored with 64 as the centre, so 64 shows as 0 and 0 as -64.
  const int vol = Song.MixerTable.Volume[t], pan = Song.MixerTable.Pan[t] - 64;
  const int count = Song.TrackVars->EventCount[t];
  if (IsMidi(t)) {
    h += MixerText(2255, "Track Type") + " = " + MixerText(2256, "MIDI") + "; " + MixerText(2297, "Num Events") +
         " = " + N(count) + nl;
    h += PatchHintText(t) + nl;
    h += MixerText(2301, "Volume") + " = " + N(vol) + "; " + MixerText(2302, "Pan") + " = " + N(pan) + "; " + nl;
    // The same four table fields hold controller values for a MIDI track and aux sends 1..4 for an
    // audio track.
    h += MixerText(2303, "Reverb") + " = " + N(Song.MixerTable.ReverbOrAux1Send[t]) + "; " + MixerText(2304, "Chorus") +
         " = " + N(Song.MixerTable.ChorusOrAux2Send[t]) + "; " + nl;
    h += MixerText(2803, "Modulation =") + " " + N(Song.MixerTable.ModulationOrAux3Send[t]) + "; " +
         MixerText(2801, "Expression =") + " " + N(Song.MixerTable.ExpressionOrAux4Send[t]) + "; " + nl;
    h += MixerText(2286, "Vel") + " = " + N(Song.TrackVars->VelocityOffset[t]) + "; " + MixerText(2287, "Key") + " = " +
         N(Song.TrackVars->Transpose[t]) + "; " + MixerText(2285, "Loop") + " = " + N(Song.TrackVars->LoopCount[t]) + "; ";
    return h;
  }
  h += (Song.TrackVars->TrackType[t] == 3 ? MixerText(2795, "Stereo Audio;") : MixerText(2794, "Mono Audio;")) + " " +
       MixerText(2796, "Num Events = ") + N(count) + nl;
  h += MixerText(2301, "Volume") + " = " + N(AudioVolumeDb(vol)) + " dB; " + MixerText(2302, "Pan") + " = " + N(pan) +
       "; " + nl;
  h += MixerText(2288, "Aux 1") + " = " + N(Song.MixerTable.ReverbOrAux1Send[t]) + "; " + MixerText(2289, "Aux 2") + " = " +
       N(Song.MixerTable.ChorusOrAux2Send[t]) + "; " + "Aux 3" + " = " + N(Song.MixerTable.ModulationOrAux3Send[t]) + "; " +
       "Aux 4" + " = " + N(Song.MixerTable.ExpressionOrAux4Send[t]) + "; " + nl + nl;
  // A track's own plug-in group has the track's number.
  h += PluginSlotsText(t, nl);
  return h;
}

void StartMixerLatencyWait() {
  // Only a user's change waits for the output latency.
  if (!MixOut.UserMixerChange) return;
  // The wait starts only while CanFollowAudio answers false.
  if (MixerBusHooks.StartAudioLatencyWait && !CanFollowAudio()) MixerBusHooks.StartAudioLatencyWait();
}

}  // namespace vx
