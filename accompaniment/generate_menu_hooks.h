#pragma once
// The commands of the Generate menu and of the Generate button's drop-down.
// The menus are built by the main window; the work behind each item is filled
// in at start-up by the generation commands.
#include <functional>

namespace vx {

// The five accompaniment parts of "Generate MIDI Track".
enum class TGenerateMidiPart : int { Bass = 1, Drums = 2, Piano = 3, Guitar = 4, Strings = 5 };

struct TGenerateMenuHooks {
  // "Generate All HN Tracks (Entire Song)".
  std::function<void()> GenerateEntireSong;
  // "Generate HN" / "Generate HN (Selected Region) (Selected Tracks)".
  std::function<void()> GenerateRegion;
  // "Regenerate All" and "Regenerate Track" of the current track.
  std::function<void()> RegenerateAll;
  std::function<void()> RegenerateTrack;
  // "Select and Generate a Vivopart..." / "Select and Generate Vivobeats...".
  std::function<void()> SelectAndGenerateVivopart;
  std::function<void()> SelectAndGenerateVivobeats;
  // "Generate MIDI Track" > Bass, Drums, Piano, Guitar, Strings.
  std::function<void(TGenerateMidiPart part)> GenerateMidiTrack;
  // "Generate MIDI Solo", "Generate MIDI Harmony", "Generate MIDI Megalane...".
  std::function<void()> GenerateMidiSolo;
  std::function<void()> GenerateMidiHarmony;
  std::function<void()> GenerateMidiMegalane;
  // "Select and Generate Loops..." / "Select and Generate Selfpart...".
  std::function<void()> SelectAndGenerateLoop;
  std::function<void()> SelectAndGenerateSelfpart;
  // "Motvset... (Choose)" and the most recent soloist's Motivset item.
  std::function<void()> ChooseMotivset;
  std::function<void()> RecentSoloistMotivset;
  // "Choose Vivolead for HN Vivopart...".
  std::function<void()> ChooseVivolead;
  // "Generate Audio Harmony...".
  std::function<void()> GenerateAudioHarmony;
  // "Also Generate Vivosheet" (a switch) and "Freeze Track from Generation".
  std::function<void()> AlsoGenerateVivosheet;
  std::function<void()> FreezeTrack;
  // The favourites items: one command per list; the argument is the item's
  // tag (a number for the numbered lists, the position 1-20 for the named
  // ones; 0 for the single "<None>" item of an empty list).
  std::function<void(int tag)> VivopartFavourite;
  std::function<void(int tag)> VivobeatsFavourite;
  std::function<void(int tag)> MidiSoloFavourite;
  std::function<void(int tag)> MidiHarmonyFavourite;
  std::function<void(int tag)> MegalaneFavourite;
  std::function<void(int tag)> SelfpartFavourite;
  std::function<void(int tag)> LoopFavourite;
};
extern TGenerateMenuHooks GenerateMenuHooks;

}  // namespace vx
