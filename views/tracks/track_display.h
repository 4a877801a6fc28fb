#pragma once
// The Tracks window's per-track display state (the names its strips show,
// disclosure, level-meter rings), the audio category catalogue, and the
// texts the window composes for its strips and status bar.
#include <array>
#include <cstdint>
#include <string>

#include "mixer/mixer_buses.h"  // AudioVolumeDb

namespace vx {

constexpr int kAudioCategoryEntries = 128;
constexpr int kFactoryAudioCategories = 49;

struct TTrackDisplaySettings {
  std::array<bool, 49> Disclosed{};
  std::array<std::string, 49> TrackName;
  std::array<std::string, kAudioCategoryEntries> AudioIconNames;
  std::array<int32_t, kAudioCategoryEntries> AudioIconLookupNumbers{};
  int32_t NumFactoryAudioCategories = kFactoryAudioCategories;
  int32_t NumUserAudioCategories = 0;
  // The level rings themselves are TrackVU (views/tracks/track_vu.h).
  std::array<float, 49> LastLeftVULevel{}, LastRightVULevel{};
};

// Resets every per-track value; with alsoCatalogue the category catalogue
// is rebuilt (user pictures from the program folder).
void InitTrackInfoSettings(TTrackDisplaySettings& s, bool alsoCatalogue);
void GetAudioIconNames(TTrackDisplaySettings& s);
std::string AudioCategoryNumToName(const TTrackDisplaySettings& s, int track, int32_t category);
std::string AudioCategoryNumToIconName(int track, int32_t category);

// A strip's display name: the song's name, else "<t> - Untitled".
std::string TrackDisplayName(int track);
// Status-bar text of a volume change (code 20) and of a pan change (code 21).
std::string VolumeStatusText(int track);
std::string PanStatusText(int track);
// The strip's info line: "MIDI: <port name>, Ch <n>" or "AUD:<port name>".
std::string TrackInfoLine(int track);
// An audio track whose output port byte lies above 16 gets a port again:
// the previous audio track's (both 1 when that one is above 16 too), else 1.
void RepairAudioTrackPort(int track);
// What plays accompaniment part 1..7: the chosen Vivopart's name (its number
// when it has none), "<Forced to MIDI>", or the style's own MIDI instrument,
// "IN STYLE:" followed by its patch name (the name alone when shortForm).
// Patch names come from the list of the part's MIDI track, else of listTrack.
// Other parts give an empty text.
std::string AccompPartInstrumentText(int part, bool shortForm, int listTrack);
// The icon's large hint (lines separated by CR LF).
std::string BuildBigInfoHintText(int track, const std::string& patchCaption);

}  // namespace vx
