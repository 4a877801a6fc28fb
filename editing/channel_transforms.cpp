/*
 * Changes the MIDI channel of events or sorts events into tracks by channel. The two Rechannel
 * functions rewrite the low four bits of the status byte in place. The extraction detaches one
 * channel at a time from a source track and merges it into a destination, with ExtractOneTrack
 * doing the work for both the menu command and the loaders. The functions that edit events hold a
 * TEngineOffLists while the lists change. These walks move the track cursors, so the outer
 * functions chase all tracks back to the current tick at the end.
 */
#include "editing/channel_transforms.h"

#include <algorithm>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/time_rounding.h"
#include "core/ui_services.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "editing/range_walk.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

constexpr int32_t kMaxEventTick = 16777215;

// Channels are stored as 0 to 15 and used as 1 to 16 in this code: status 0x93 gives 4.
uint8_t ChannelOf(const EvRec* e) { return static_cast<uint8_t>((e->EventType & 0x0F) + 1); }
// The upper four bits, the kind of event, stay as they are: channel 10 turns 0x90 into 0x99.
void SetChannel(EvPntr e, int32_t channel) {
  e->EventType = static_cast<uint8_t>((e->EventType & 0xF0) | ((channel - 1) & 0x0F));
}

}  // namespace

// Maps linearly, so the ends of the old range land on the ends of the new one. With old 1..4 and
// new 1..16, channel 2 gives 1 + 15 / 3 = 6 and channel 3 gives 11. A single old channel would
// divide by zero, so its fraction is set to 0 and it goes to newLow.
int32_t RechannelTarget(int32_t c, int32_t oldLow, int32_t oldHigh, int32_t newLow, int32_t newHigh) {
  const long double f = oldHigh == oldLow ? 0.0L : static_cast<long double>(c - oldLow) / (oldHigh - oldLow);
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(newLow + (newHigh - newLow) * f), 1, 16));
}

void RechannelEvents(int32_t oldLow, int32_t oldHigh, int32_t newLow, int32_t newHigh, int32_t fromTick,
                     int32_t thruTick, bool useFilter) {
  // Declared first, so it lives until the function returns and covers the final chase too.
  TEngineOffLists engineOff;
  for (int slot = 1; slot <= kSongTrackCount; ++slot) {
    if (!IsTransformTrack(slot, false) || Song.TrackVars->TrackType[slot] != 1) continue;
    WalkTrackRange(slot, fromTick, thruTick, [&](EvPntr e) {
      if (!IsChannelEvent(e)) return TWalkAction::Keep;
      const int32_t c = ChannelOf(e);
      // Channels outside the old range stay unchanged, which also keeps the input of
      // RechannelTarget within its bounds.
      if (c < oldLow || c > oldHigh || (useFilter && !EventPassesDataFilter(e))) return TWalkAction::Keep;
      SetChannel(e, RechannelTarget(c, oldLow, oldHigh, newLow, newHigh));
      return TWalkAction::Keep;
    });
  }
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
}

void RechannelAllTrackEvents() {
  TEngineOffLists engineOff;
  for (int slot = 1; slot <= kSongTrackCount; ++slot) {
    // A forced channel of 0 or above 16 means there is nothing to write, and the track is skipped.
    const uint8_t forced = Song.TrackVars->Channel[slot];
    if (Song.TrackVars->EventCount[slot] == 0 || !Song.TrackEventHeads[slot] || forced == 0 || forced > 16 ||
        Song.TrackVars->TrackType[slot] != 1)
      continue;
    for (EvPntr e = Song.TrackEventHeads[slot];; e = e->next) {
      if (IsChannelEvent(e)) SetChannel(e, forced);
      // The walk ends by comparing with the tail; the head was checked for null above, so the
      // first access is valid.
      if (e == Song.TrackEventTails[slot]) break;
    }
  }
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
}

namespace {

// Collects what the passes over one source ran into, so that each message is shown at most once
// per source and not once per channel.
struct TExtractWarnings {
  bool Audio = false;
  bool Accompaniment = false;
};

// Makes one pass for each channel k, moving its events to the destination. Each pass also notes
// which higher channels occur, so the next can jump straight there. With source 1, no table, no
// accompaniment tracks and channels 1, 2 and 10, k = 1 is skipped because it would move onto
// itself, k = 2 finds 10 as the lowest still to come, and k = 10 finds nothing higher and ends the
// loop.
void ExtractOneTrack(int32_t fromTick, int32_t thruTick, int source, const uint8_t* table, bool useTable,
                     bool useFilter, TExtractWarnings& warn) {
  const int32_t last = LastAccompTrack();
  int32_t k = 1;
  while (k <= 16 && Song.TrackVars->EventCount[source] > 0) {
    const int dest = useTable ? table[k - 1] : k;
    // The previous pass moved the source's cursor, so each pass starts again from fromTick.
    ChaseAllTracks(fromTick);
    const bool destAudio = dest >= 1 && dest <= kSongTrackCount &&
                           (Song.TrackVars->TrackType[dest] == 2 || Song.TrackVars->TrackType[dest] == 3);
    if (destAudio) {
      // A filled audio track must not receive MIDI events and is reported; an empty one is simply
      // turned into a MIDI track.
      if (Song.TrackVars->EventCount[dest] > 0)
        warn.Audio = true;
      else
        Song.TrackVars->TrackType[dest] = 1;
    }
    if (dest < last) warn.Accompaniment = true;
    const bool runs = dest >= 1 && dest <= kSongTrackCount && dest != source && Song.TrackVars->TrackType[dest] == 1 &&
                      dest > last && ChaseTrackTo(source, fromTick) &&
                      Song.TrackEventCursors[source]->TimeStamp <= thruTick;
    if (!runs) {
      ++k;
      continue;
    }
    int32_t lowest = 17, highest = 0;
    bool forcedSet = false;
    const int32_t moved = WalkTrackRange(source, fromTick, thruTick, [&](EvPntr e) {
      if (!IsChannelEvent(e) || (useFilter && !EventPassesDataFilter(e))) return TWalkAction::Keep;
      const int32_t c = ChannelOf(e);
      // Without a table, channel n of track n stays where it is, so it must not count as a channel
      // still to be moved.
      if (useTable || c != source) {
        // The next pass starts at the lowest channel still to come.
        if (c > k) lowest = std::min(lowest, c);
        highest = std::max(highest, c);
      }
      if (c != k) return TWalkAction::Keep;
      // The destination is forced to channel k at the first matching event. With a table, several
      // channels can share a track, so no channel is forced.
      if (!useTable && !forcedSet) {
        Song.TrackVars->Channel[dest] = static_cast<uint8_t>(k);
        forcedSet = true;
      }
      return (useTable || k != source) ? TWalkAction::Detach : TWalkAction::Keep;
    });
    if (!useTable && Song.TrackVars->EventCount[1] > 0 && Song.TrackVars->TrackType[1] == 1) Song.TrackVars->Channel[1] = 1;
    // Detached events belong to no track until they are merged, so this has to happen before the
    // next pass detaches more.
    if (moved > 0) {
      MergeDetachedIntoTrack(dest, moved);
      Song.TrackVars->PlayState[dest] = 2;
    }
    if (highest <= k) break;
    k = std::max(k + 1, lowest);
  }
}

void ShowExtractWarnings(const TExtractWarnings& warn) {
  if (warn.Audio) ShowFlashMessage(7000, PS(1656));
  if (warn.Accompaniment) ShowFlashMessage(7000, PS(3437));
}

}  // namespace

// Leaves the cursors where the passes put them and does not mark the song as modified; the callers
// in this code chase the tracks again.
void ExtractTrackChannels(int32_t fromTick, int32_t thruTick, int source, const uint8_t* table, bool useTable,
                          bool useFilter) {
  if (source < 1 || source > kSongTrackCount) return;
  TEngineOffLists engineOff;
  TExtractWarnings warn;
  ExtractOneTrack(fromTick, thruTick, source, table, useTable, useFilter, warn);
  UpdateSongEnd();
  RecountMidiTracks();
  ShowExtractWarnings(warn);
}

void ExtractChannelsToTracks(int32_t fromTick, int32_t thruTick, bool useFilter, const uint8_t* table,
                             bool useTable) {
  TEngineOffLists engineOff;
  // The sources are the tracks selected before any channel moved.
  bool sources[kSongTrackCount + 1] = {};
  for (int s = 1; s <= kSongTrackCount; ++s) sources[s] = IsTransformTrack(s, false);
  for (int s = 1; s <= kSongTrackCount; ++s)
    if (sources[s] && Song.TrackVars->EventCount[s] > 0) ExtractTrackChannels(fromTick, thruTick, s, table, useTable, useFilter);
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
}

// Stops at the first channel that differs from the first one seen. Events without a channel are
// ignored, so a track that has no others gives false.
bool TrackUsesManyChannels(int slot) {
  if (slot < 1 || slot > kTrackSlotCount || !Song.TrackEventHeads[slot]) return false;
  int first = -1;
  for (EvPntr e = Song.TrackEventHeads[slot];; e = e->next) {
    if (IsChannelEvent(e)) {
      const int c = e->EventType & 0x0F;
      if (first < 0)
        first = c;
      else if (c != first)
        return true;
    }
    if (e == Song.TrackEventTails[slot]) break;
  }
  return false;
}

bool OfferChannelExtractOnLoad(bool formatIsMultiTrack, bool trackUsesManyChannels, bool ask) {
  if (formatIsMultiTrack || !trackUsesManyChannels) return false;
  if (ask && !AskYesNoQuestion(PS(375))) return false;
  // Splits track 1 over the whole tick range, with neither table nor filter, so channel n goes to
  // track n and channel 1 stays.
  ExtractTrackChannels(0, kMaxEventTick, 1, nullptr, false, false);
  // Tracks whose expression is 0 would stay silent.
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->TrackType[t] == 1 && Song.TrackVars->EventCount[t] > 0 && Song.MixerTable.ExpressionOrAux4Send[t] == 0)
      Song.MixerTable.ExpressionOrAux4Send[t] = 127;
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  return true;
}

}  // namespace vx
