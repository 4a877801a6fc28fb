#pragma once
// The seven favourites lists of the generation commands, kept in the options
// record: 20 entries each, the most recent first.
#include <string>

namespace vx {

enum class TFavouriteList : int { Vivoparts, Vivobeats, MidiSoloists, MidiHarmonies, Megalanes, Selfparts, Loops };
constexpr int kFavouriteListCount = 7;
constexpr int kFavouriteEntries = 20;

// True for the lists of numbers (Vivoparts, soloists, harmonies, Megalanes).
bool FavouriteListHoldsNumbers(TFavouriteList list);
// The widest text an entry of a named list keeps.
int FavouriteTextWidth(TFavouriteList list);

// Entry 1..20: the number (0 when free, or for a named list) or the text
// ("" when free, or for a numbered list).
int FavouriteNumber(TFavouriteList list, int entry);
std::string FavouriteText(TFavouriteList list, int entry);

// Pushing an entry: already first changes nothing; found at position p, the
// entries before it move down one place over it; not found, entries 1-19
// move down and the last is dropped. The entry is then stored first (a text
// cut to the list's width). Numbers of 0 or less and empty texts are not
// pushed.
void PushFavouriteNumber(TFavouriteList list, int number);
void PushFavouriteText(TFavouriteList list, const std::string& text);

}  // namespace vx
