/*
 * Keeps most-recent-first favourites in fixed slots of the options record, where each list is
 * either 16-bit numbers or short texts. The getters check the list's kind and the entry number,
 * then find the slot through EntryOffset. The push functions read and write through the same
 * slots, so the options record is the only state.
 */
#include "settings/generation_favourites.h"

#include "settings/main_options.h"

namespace vx {

namespace {

uint32_t ListOffset(TFavouriteList list) {
  switch (list) {
    case TFavouriteList::Vivoparts: return MainOpt::FavouriteVivoparts;
    case TFavouriteList::Vivobeats: return MainOpt::FavouriteVivobeats;
    case TFavouriteList::MidiSoloists: return MainOpt::FavouriteMidiSoloists;
    case TFavouriteList::MidiHarmonies: return MainOpt::FavouriteMidiHarmonies;
    case TFavouriteList::Megalanes: return MainOpt::FavouriteMegalanes;
    case TFavouriteList::Selfparts: return MainOpt::FavouriteSelfparts;
    case TFavouriteList::Loops: return MainOpt::FavouriteLoops;
  }
  return MainOpt::FavouriteVivoparts;
}

uint32_t EntryOffset(TFavouriteList list, int entry) {
  // A text slot has one byte more than its width. Entry 3 therefore starts 2 * 2 = 4 bytes into a
  // number list and 2 * 81 = 162 bytes into Vivobeats.
  const uint32_t stride = FavouriteListHoldsNumbers(list) ? 2 : static_cast<uint32_t>(FavouriteTextWidth(list)) + 1;
  return ListOffset(list) + static_cast<uint32_t>(entry - 1) * stride;
}

bool ValidEntry(int entry) { return entry >= 1 && entry <= kFavouriteEntries; }

}  // namespace

bool FavouriteListHoldsNumbers(TFavouriteList list) {
  return list != TFavouriteList::Vivobeats && list != TFavouriteList::Selfparts && list != TFavouriteList::Loops;
}

int FavouriteTextWidth(TFavouriteList list) {
  if (FavouriteListHoldsNumbers(list)) return 0;
  return list == TFavouriteList::Vivobeats ? 80 : 127;
}

int FavouriteNumber(TFavouriteList list, int entry) {
  if (!FavouriteListHoldsNumbers(list) || !ValidEntry(entry)) return 0;
  return MainOptions.GetSmallInt(EntryOffset(list, entry));
}

std::string FavouriteText(TFavouriteList list, int entry) {
  if (FavouriteListHoldsNumbers(list) || !ValidEntry(entry)) return {};
  return MainOptions.GetShortString(EntryOffset(list, entry), static_cast<uint32_t>(FavouriteTextWidth(list)));
}

void PushFavouriteNumber(TFavouriteList list, int number) {
  if (!FavouriteListHoldsNumbers(list) || number <= 0) return;
  int found = kFavouriteEntries;  // not found: the last entry is dropped
  for (int i = 1; i <= kFavouriteEntries; ++i)
    if (FavouriteNumber(list, i) == number) {
      found = i;
      break;
    }
  // Runs from the back so that each entry is copied before it is overwritten. With 7, 5, 9 stored,
  // pushing 9 finds place 3 and leaves 9, 7, 5.
  for (int i = found; i > 1; --i)
    MainOptions.SetSmallInt(EntryOffset(list, i), static_cast<int16_t>(FavouriteNumber(list, i - 1)));
  MainOptions.SetSmallInt(EntryOffset(list, 1), static_cast<int16_t>(number));
}

void PushFavouriteText(TFavouriteList list, const std::string& text) {
  if (FavouriteListHoldsNumbers(list) || text.empty()) return;
  const uint32_t width = static_cast<uint32_t>(FavouriteTextWidth(list));
  // Cut before the search, because a longer text would not equal its own stored form and would be
  // entered twice.
  const std::string cut = text.substr(0, width);
  int found = kFavouriteEntries;
  for (int i = 1; i <= kFavouriteEntries; ++i)
    if (FavouriteText(list, i) == cut) {
      found = i;
      break;
    }
  for (int i = found; i > 1; --i) MainOptions.SetShortString(EntryOffset(list, i), width, FavouriteText(list, i - 1));
  MainOptions.SetShortString(EntryOffset(list, 1), width, cut);
}

}  // namespace vx
