/*
 * Turns the shared song state into the texts that track strips, the status bar and the large hint
 * show, fetching nearly all wording by number through PS. The audio category catalogue lives in
 * the caller's TTrackDisplaySettings: GetAudioIconNames has to fill it before
 * AudioCategoryNumToName can find a name, whereas AudioCategoryNumToIconName works from the
 * constant factory table alone. The hint for an audio track reuses the accompaniment part text, so
 * both show the same wording. RepairAudioTrackPort differs from the rest in that it writes to the
 * song itself.
 */
#include "views/tracks/track_display.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "accompaniment/accomp_tracks.h"
#include "audio/base/audio_module.h"
#include "audioengine/asio_driver.h"
#include "settings/main_options.h"
#include "accompaniment/generator_bridge.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "settings/ini_variables.h"
#include "settings/track_services.h"
#include "song/mixer_table.h"
#include "song/track_settings.h"
#include "mixer/mixer_output.h"
#include "plugins/plugin_host.h"
#include "songfiles/accomp_tables.h"
#include "views/tracks/track_vu.h"

namespace vx {

namespace {

// Entry e of a range has number FirstNumber + (e - FirstEntry): entry 8, in the range 7..9 from
// 401, gets 402. The ranges must go on covering 1..49 without a gap or overlap, since
// GetAudioIconNames fills the factory entries from them alone.
struct TFactoryRange {
  int FirstEntry, LastEntry, FirstNumber;
};
// Entries 1..49: their numbers by groups.
constexpr TFactoryRange kFactory[] = {{1, 2, 101},   {3, 4, 201},   {5, 6, 301},   {7, 9, 401},
                                      {10, 12, 501}, {13, 13, 600}, {14, 15, 701}, {16, 25, 801},
                                      {26, 32, 901}, {33, 33, 1101}, {34, 34, 1201}, {35, 49, 1001}};

std::string Dec(int v) { return std::to_string(v); }

}  // namespace

// Writes all 128 entries anew: 0 holds the default name, 1..49 the factory categories, then come
// the user pictures, and a filler text takes the rest. Entries without a factory number get -1, so
// no positive category matches them.
void GetAudioIconNames(TTrackDisplaySettings& s) {
  s.AudioIconNames[0] = PS(3480);
  s.AudioIconLookupNumbers[0] = -1;
  for (const TFactoryRange& r : kFactory)
    for (int e = r.FirstEntry; e <= r.LastEntry; ++e) {
      // The message number follows the entry while the lookup number follows the range: entry 16
      // takes message 3496 and number 801.
      s.AudioIconNames[e] = PS(3480 + e);
      s.AudioIconLookupNumbers[e] = r.FirstNumber + (e - r.FirstEntry);
    }
  s.NumFactoryAudioCategories = kFactoryAudioCategories;
  std::vector<std::string> user;
  std::error_code ec;
  const std::filesystem::path dir =
      std::filesystem::path(ProgramFolder) / "VXW_Pictures" / "Audio_Pictures" / "User_Pictures";
  // The error_code overloads keep a missing or unreadable folder from throwing: the loop ends and
  // the catalogue simply has fewer or no user entries.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext == ".bmp") user.push_back(it->path().stem().string().substr(0, 62));
  }
  // Directory order is unspecified, so sorting gives stable entries. It has to precede the resize
  // below, which then drops the names that sort last.
  std::sort(user.begin(), user.end());
  // 128 - 1 - 49 leaves room for 78 user names, entries 50..127.
  const int maxUser = kAudioCategoryEntries - 1 - kFactoryAudioCategories;
  if (static_cast<int>(user.size()) > maxUser) user.resize(maxUser);
  s.NumUserAudioCategories = static_cast<int32_t>(user.size());
  int e = kFactoryAudioCategories + 1;
  for (const std::string& u : user) {
    s.AudioIconNames[e] = u;
    s.AudioIconLookupNumbers[e++] = -1;
  }
  for (; e < kAudioCategoryEntries; ++e) {
    s.AudioIconNames[e] = PS(2657);
    s.AudioIconLookupNumbers[e] = -1;
  }
}

// Index 0 of the per-track arrays is left alone, as tracks count from 1. The last levels start at
// -1, which differs from the 0 that silence has in the rings. ResetTrackVU works on the global
// meters, not on s.
void InitTrackInfoSettings(TTrackDisplaySettings& s, bool alsoCatalogue) {
  for (int t = 1; t <= 48; ++t) {
    s.Disclosed[t] = false;
    s.TrackName[t] = Dec(t) + " - " + PS(2296);
    s.LastLeftVULevel[t] = s.LastRightVULevel[t] = -1.0f;
  }
  ResetTrackVU(0);
  if (alsoCatalogue) GetAudioIconNames(s);
}

// Category 0 stands for the track's own user category. A positive number is searched among the
// factory entries, and a negative or unknown one ends at the default name of entry 0.
std::string AudioCategoryNumToName(const TTrackDisplaySettings& s, int track, int32_t category) {
  if (category == 0) {
    // Because one arm is a literal, the conditional yields a temporary string that the reference
    // keeps alive, so user is a copy and not an alias of the setting.
    const std::string& user = track >= 1 && track <= 48 ? TrackSettings[track].TrackAudioCategoryUserName : "";
    return user.empty() ? s.AudioIconNames[0] : user;
  }
  if (category > 0)
    for (int e = 1; e <= s.NumFactoryAudioCategories; ++e)
      if (s.AudioIconLookupNumbers[e] == category) return s.AudioIconNames[e];
  return s.AudioIconNames[0];
}

std::string AudioCategoryNumToIconName(int track, int32_t category) {
  if (category == 0) {
    const std::string& user = track >= 1 && track <= 48 ? TrackSettings[track].TrackAudioCategoryUserName : "";
    return user.empty() ? "-1" : user;
  }
  // The range test needs no catalogue: 901..907 belong to entries 26..32, so 905 returns "905"
  // while 908 falls through to "-1".
  for (const TFactoryRange& r : kFactory)
    if (category >= r.FirstNumber && category <= r.FirstNumber + (r.LastEntry - r.FirstEntry)) return Dec(category);
  return "-1";
}

// The fallback is composed just as InitTrackInfoSettings composes TrackName, so the two must
// change together.
std::string TrackDisplayName(int track) {
  const std::string& name = TrackNames[track];
  return name.empty() ? Dec(track) + " - " + PS(2296) : name;
}

std::string VolumeStatusText(int track) {
  const int v = Song.MixerTable.Volume[track];
  const bool midi = Song.TrackVars->TrackType[track] == 1;
  return PS(3530) + " " + Dec(track) + ": " + (midi ? Dec(v) : Dec(AudioVolumeDb(v)) + " dB");
}

// Pan is stored with its centre at 64 and shown relative to it: 64 gives 0, 0 gives -64 and 127
// gives 63.
std::string PanStatusText(int track) { return PS(3531) + " " + Dec(track) + ": " + Dec(Song.MixerTable.Pan[track] - 64); }

std::string TrackInfoLine(int track) {
  const int port = GetTrackOutputPort(track);
  if (Song.TrackVars->TrackType[track] == 1) {
    const std::string name = port >= 1 && port <= 32 ? Ini.OutputPortNames[port] : std::string();
    return PS(5387) + " " + name + ", " + PS(2295) + " " + Dec(TrackMidiChannel(track));
  }
  // An audio track names its audio output port; a port past the open ones
  // is a sub-group when ports serve as sub-groups.
  if (MainOptions.GetBool(MainOpt::OutputPortsAsSubgroups) && port > AudioMod.AudioOutputPortCount.load())
    return PS(5388) + PS(2582) + "(" + Dec(port) + ")";
  // Audio port names are stored from element 0, so port 1 reads element 0, unlike the MIDI names
  // above, which are indexed by the port itself. A port outside 1..16 shows an empty name.
  const std::string name = port >= 1 && port <= 16 ? AsioDrv.AudioOutputPortNames[static_cast<size_t>(port - 1)] : "";
  return PS(5388) + name;
}

void RepairAudioTrackPort(int track) {
  // Bytes 0..16 are left as they are. With 200 here and 3 on the audio track before, this track
  // gets 3; with 200 on both, both get 1.
  if (track < 1 || track > 48 || Song.TrackVars->TrackType[track] < 2 || Song.TrackVars->Port[track] <= 16) return;
  uint8_t port = 1;
  // A track after another audio track takes that track's port.
  if (track > 1 && Song.TrackVars->TrackType[track - 1] != 1) {
    if (Song.TrackVars->Port[track - 1] <= 16) port = Song.TrackVars->Port[track - 1];
    else Song.TrackVars->Port[track - 1] = 1;
  }
  Song.TrackVars->Port[track] = port;
}

namespace {

// The patch name of the instrument the style gives a part: the patch of the
// part's MIDI track, else the patch a loaded accompaniment song gave it, else
// the part's default patch; parts on channel 10 play drums.
std::string StylePartInstrumentName(int part, int listTrack) {
  const int t = GetTrackOfAccompPart(part);
  const bool onTrack = t >= 1 && TrackIsMidi(t);
  const int channel = onTrack ? Song.TrackVars->Channel[t] : AccompDefaultChannel(part);
  if (channel == 10) return PS(1297);
  int program = AccompDefaultPatch(part);
  // 255 lies outside the MIDI range 0..127 and stays in place when the part has no MIDI track to
  // supply a bank.
  uint8_t msb = 255, lsb = 255;
  if (onTrack) {
    program = Song.TrackVars->Patch[t];
    msb = Song.TrackVars->BankMSB[t];
    lsb = Song.TrackVars->BankLSB[t];
  } else if (AccTracks.SongPartPatches[part] != 255) {
    // 255 in SongPartPatches marks a part for which the loaded song gave no patch; the default
    // patch then stands.
    program = AccTracks.SongPartPatches[part];
  }
  std::string name;
  GetPatchName(onTrack ? t : listTrack, program, msb, name, lsb);
  return name;
}

}  // namespace

std::string AccompPartInstrumentText(int part, bool shortForm, int listTrack) {
  if (part < 1 || part > 7) return {};
  // The sign decides: positive is a chosen Vivopart, negative is forced to MIDI, and zero leaves
  // the part to the style, the one case that looks up a patch.
  const int32_t vivopart = PartVivopartNumbers[part];
  if (vivopart > 0) {
    const std::string& name = AccTracks.PartVivopartNames[part];
    return name.empty() ? Dec(vivopart) : name;
  }
  if (vivopart < 0) return PS(3397);
  const std::string name = StylePartInstrumentName(part, listTrack);
  return shortForm ? name : PS(3398) + name;
}

std::string BuildBigInfoHintText(int t, const std::string& patchCaption) {
  const std::string nl = "\r\n";
  auto v = [](int x) { return Dec(x); };
  std::string h = PS(2255) + " = ";
  if (Song.TrackVars->TrackType[t] == 1) {
    const uint8_t msb = Song.TrackVars->BankMSB[t], lsb = Song.TrackVars->BankLSB[t];
    h += PS(2256) + "; " + PS(2297) + " = " + v(Song.TrackVars->EventCount[t]) + nl;
    h += PS(2298) + " = \"" + (patchCaption.empty() ? PS(2240) : patchCaption) + "\"; ";
    // A bank byte above 127 means none is set and shows the same text as an empty patch caption.
    h += PS(2299) + " = " + (msb > 127 ? PS(2240) : v(msb)) + "; ";
    h += PS(2300) + " = " + (lsb > 127 ? PS(2240) : v(lsb)) + nl;
    h += PS(2301) + " = " + v(Song.MixerTable.Volume[t]) + "; " + PS(2302) + " = " + v(Song.MixerTable.Pan[t] - 64) + "; " + nl;
    h += PS(2303) + " = " + v(Song.MixerTable.ReverbOrAux1Send[t]) + "; " + PS(2304) + " = " +
         v(Song.MixerTable.ChorusOrAux2Send[t]) + "; " + nl;
    h += PS(2803) + " " + v(Song.MixerTable.ModulationOrAux3Send[t]) + "; " + PS(2801) + " " +
         v(Song.MixerTable.ExpressionOrAux4Send[t]) + "; " + nl;
    h += PS(2286) + " = " + v(Song.TrackVars->VelocityOffset[t]) + "; " + PS(2287) + " = " + v(Song.TrackVars->Transpose[t]) +
         "; " + PS(2285) + " = " + v(Song.TrackVars->LoopCount[t]) + "; " + nl;
  } else {
    h += (Song.TrackVars->TrackType[t] == 3 ? PS(2795) : PS(2794)) + " " + PS(2796) + " " + v(Song.TrackVars->EventCount[t]) + nl;
    h += PS(2301) + " = " + v(AudioVolumeDb(Song.MixerTable.Volume[t])) + " dB; " + PS(2302) + " = " +
         v(Song.MixerTable.Pan[t] - 64) + "; " + nl;
    h += PS(2288) + " = " + v(Song.MixerTable.ReverbOrAux1Send[t]) + "; " + PS(2289) + " = " +
         v(Song.MixerTable.ChorusOrAux2Send[t]) + "; Aux 3 = " + v(Song.MixerTable.ModulationOrAux3Send[t]) +
         "; Aux 4 = " + v(Song.MixerTable.ExpressionOrAux4Send[t]) + "; " + nl;
    std::string plugins[4];
    GetTrackPluginNames(plugins, t);
    h += nl;
    for (int i = 0; i < 4; ++i) h += PS(2305) + " " + v(i + 1) + " = " + plugins[i] + nl;
    // The generated part: the soloist, else the Vivopart number and the part.
    std::string g;
    if (const int32_t s = TrackVivolead(t); s != 0) {
      g = v(s) + ":" + GetSoloistNameA(GeneratorFolderPath(), s, false);
    } else {
      if (const int32_t n = TrackVivopartNumber(t); n != 0) g = v(n) + ":";
      g += AccompPartInstrumentText(TrackAccompPart(t), false, t);
    }
    // When no patch name was found, the part text is the bare PS(3398) prefix; comparing with it
    // leaves out a line that would say nothing.
    if (!g.empty() && g != PS(3398)) h += nl + g + nl;
  }
  h += nl + PS(2306);
  return h;
}

}  // namespace vx
