#pragma once
// Channel transforms: Rechannel (a range of old channels onto a range of new
// ones), Rechannel All Tracks (each track's forced channel into its events),
// and the extraction of each channel of a track into a track of its own, also
// offered after a type-0 Standard MIDI File was loaded.
#include <cstdint>

#include "accompaniment/accomp_tracks.h"  // LastAccompTrack

namespace vx {

// The channel (1..16) that c (1..16, within oldLow..oldHigh) maps to.
int32_t RechannelTarget(int32_t c, int32_t oldLow, int32_t oldHigh, int32_t newLow, int32_t newHigh);
void RechannelEvents(int32_t oldLow, int32_t oldHigh, int32_t newLow, int32_t newHigh, int32_t fromTick,
                     int32_t thruTick, bool useFilter);
// Every MIDI track with events and a forced channel gets that channel in all
// its channel events (no undo level: the caller saves it).
void RechannelAllTrackEvents();

// One source track: each channel's events go to their destination track
// (track n without a table, else table[n - 1]); channel n of track n stays.
// Warnings for skipped audio and accompaniment destinations are flashed.
void ExtractTrackChannels(int32_t fromTick, int32_t thruTick, int source, const uint8_t* table, bool useTable,
                          bool useFilter);
void ExtractChannelsToTracks(int32_t fromTick, int32_t thruTick, bool useFilter, const uint8_t* table,
                             bool useTable);

// The loaders' question after a Standard MIDI File: a type-0 file whose track
// uses several channels is split into one track per channel (asking message
// 375 first when ask is set). True when the channels were extracted.
bool OfferChannelExtractOnLoad(bool formatIsMultiTrack, bool trackUsesManyChannels, bool ask);
// Whether the channel events of a slot use more than one channel.
bool TrackUsesManyChannels(int slot);

}  // namespace vx
