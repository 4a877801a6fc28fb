#pragma once
// The mixer table's start values and track operations (the table is the
// song object's MixerTable, song/song.h).
#include <cstddef>
#include <cstdint>

#include "core/shared_records.h"
#include "song/song.h"

namespace vx {

// Allocation-time values (aux bus n for send n, track colours -1) and the
// per-track defaults.
void InitMixerTable();
void ResetMixerTableDefaults();
// Exchanges the entries of two track slots (1..96; the aux buses and the
// generated-track records only between tracks 1..48).
void ExchangeMixerTrackEntries(TMixerTable& table, int a, int b);
// The entries of a new track in slot t: default levels, no generated-track
// record, default colours.
void ResetMixerTrackEntries(TMixerTable& table, int t, uint8_t trackType);
// An erased track's generated-track record (track 1..48): the generation
// fields and options 0, the name empty, default colours; the list index, the
// chart kind, the unused byte and the generation time stay.
void ClearGeneratedTrackInfo(TMixerTable& table, int t);
// Send n (0 reverb or aux 1, 1 chorus or aux 2, 2 modulation or aux 3, any
// other expression or aux 4) of every track.
TRangeArray<uint8_t, 1, 96>& MixerSendArray(TMixerTable& table, int n);

// The plug-in host's whole state as one block whose first 32-bit field is the
// block's total size. The program installs these from the host's functions;
// without them nothing is stored.
struct TPluginHostHooks {
  // A new block (malloc'd, freed by the caller with std::free); nil when none.
  uint8_t* (*GetAllTGGSettings)() = nullptr;
  void (*SetAllTGGSettings)(const uint8_t* block, uint32_t size) = nullptr;
  // The host takes the song's audio format and track channels (a song file's
  // plug-in state is set up in them).
  void (*ApplySongFormats)() = nullptr;
  int (*TrackPluginCount)(int group) = nullptr;
  bool (*AnySoftSynthLoaded)() = nullptr;
  // The track operations (tracks 1..48): exchange two tracks' groups with
  // their input channel counts and trims; give dest a copy of source's group
  // (dest takes the channel count of its track type); leave a track without
  // a group, with its type's channel count and trim 0.
  void (*ExchangeTrackGroups)(int a, int b) = nullptr;
  void (*CopyTrackGroup)(int source, int dest) = nullptr;
  void (*ClearTrackGroup)(int track) = nullptr;
  // The same exchange inside a block of GetAllTGGSettings (an undo level's).
  void (*ExchangeTrackGroupsInBlock)(uint8_t* block, int a, int b) = nullptr;
  // After a track operation moved groups, or the host replaced them (a song
  // cleared or read, an undo): the host window shows them anew.
  void (*GroupsChanged)() = nullptr;
};
extern TPluginHostHooks PluginHostHooks;

}  // namespace vx
