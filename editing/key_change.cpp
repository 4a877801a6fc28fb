/*
 * Transposes a song for a new key and merges two tracks into a third. MIDI notes are changed in
 * place, while audio goes through the pitch shift of the time stretch. Merging works on copies:
 * MIDI copies pass through the shared scratch list into the destination, and audio copies are
 * mixed into new region lists that replace the destination's slots. The right channel of a stereo
 * track lives kSongTrackCount slots above its left one.
 */
#include "editing/key_change.h"

#include <algorithm>
#include <cctype>

#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/mix_region_lists.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/slot_rebuild.h"
#include "audiowork/editing/stereo_tracks.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui_services.h"
#include "editing/engine_suspension.h"
#include "editing/range_helpers.h"
#include "editing/song_range_edits.h"
#include "editing/time_stretch.h"
#include "editing/undo_history.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TKeyChangeOptions KeyChangeOpts;
// Its function pointer is null until start-up code sets it, so callers have to test it.
TKeyChangeHooks KeyChangeHooks;

namespace {

// Cb Gb Db Ab Eb Bb F C G D A E B F# C#
constexpr int32_t kTonicPitchClasses[15] = {11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9, 4, 11, 6, 1};

// Copies of two slots' regions (new files) mixed into one new list: where
// both have audio the new region holds their sum. False when a copy or the
// mix came out short; nothing is kept then.
bool MixSlotsIntoList(int a, int b, int32_t end, EvPntr& mixed) {
  mixed = nullptr;
  EvPntr ca = nullptr, cb = nullptr;
  // Evaluation stops at the first failure, which can leave cb null; the loop below releases both
  // temporary copies either way.
  bool ok = CopyWholeSlot(a, ca) && CopyWholeSlot(b, cb) && MixRegionLists(0, end, ca, cb, mixed);
  for (EvPntr* c : {&ca, &cb}) {
    EvPntr tail = ChainTail(*c);
    FreeCopiedChain(*c, tail);
  }
  return ok;
}

// Prepares every new list before changing the song, so a failed copy or mix leaves the tracks as
// they were.
bool MergeAudioTrackPair(int source, int other, int dest) {
  SetWaitCursor(true);
  RegionFileVars.DiskFullWarned = false;
  // The later of the two ends is used, so audio running past the last MIDI event is mixed too.
  const int32_t end = std::max(Song.TimeVars->EndTick, GetAudioEndTick());
  const int r = kSongTrackCount;
  std::vector<TSlotRebuild> lists;
  EvPntr mixed = nullptr;
  bool ok = MixSlotsIntoList(source, other, end, mixed);
  if (ok) lists.push_back({dest, mixed});
  // The right channels: a stereo source's with the other's; a mono source's
  // own audio with the other's right channel into a stereo destination.
  if (ok && Song.TrackVars->TrackType[source] == 3) {
    // With 48 tracks, stereo sources 5 and 7 going to 9 mix their right channels from slots 53 and
    // 55 into 57.
    ok = MixSlotsIntoList(source + r, other + r, end, mixed);
    if (ok) lists.push_back({dest + r, mixed});
  } else if (ok && Song.TrackVars->TrackType[dest] == 3) {
    ok = MixSlotsIntoList(source, other + r, end, mixed);
    if (ok) lists.push_back({dest + r, mixed});
  }
  SetWaitCursor(false);
  if (!ok) {
    // The left list may already be built when the right one fails, so it is released here.
    FreeAudioSlotRebuilds(lists);
    ShowErrorBox(PS(1586), PS(28));
    return false;
  }
  TEngineOffLists engineOff;
  CommitAudioSlotRebuilds(lists, true);
  RecountAllTrackEvents();
  UpdateSongEnd();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  RecountMidiTracks();
  Song.SongModified = true;
  if (AnyAudioTrackHasData() && UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
  return true;
}

}  // namespace

// A key signature of 2, D major, reads index 9 and gives 2; values outside -7..7 are held at the
// ends.
int32_t KeyTonicPitchClass(int32_t keySig) { return kTonicPitchClasses[std::clamp(keySig, -7, 7) + 7]; }

bool IsDrumNamedTrack(int track) {
  if (track > kSongTrackCount) track -= kSongTrackCount;
  if (!KeyChangeOpts.ExcludeDrumNamedTracks || track < 1 || track > kSongTrackCount) return false;
  std::string name = TrackNames[track];
  // Upper-casing the copy lets "Drums 2" match. The cast is needed because toupper is undefined
  // for negative char values.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name.find("DRUMS") != std::string::npos;
}

uint8_t TransposedPitch(int32_t pitch, int32_t semitones) {
  // 100 + 30 exceeds 127, so 100 rises by two octaves to 124; 120 + 10 leaves no room for an
  // octave and stays 120.
  const int32_t sum = pitch + semitones;
  if (sum >= 0 && sum <= 127) return static_cast<uint8_t>(sum);
  // Out of range: the note keeps its own pitch class in the nearest octave.
  if (sum > 127) return static_cast<uint8_t>(pitch + 12 * ((127 - pitch) / 12));
  // 15 - 20 falls below 0 and gives 3, the lowest note of the same pitch class.
  return static_cast<uint8_t>(pitch % 12);
}

void TransposeMidiTracksForKey(int32_t semitones) {
  TEngineOffLists engineOff;
  // Zero-based like the channel in a status byte, whereas a track's Channel counts from 1, hence
  // the + 1 below. Settings outside 10..16 mean channel 10.
  const int drumIndex = Ini.DrumChannel >= 10 && Ini.DrumChannel <= 16 ? Ini.DrumChannel - 1 : 9;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (Song.TrackVars->TrackType[t] != 1 || !Song.TrackEventHeads[t] || Song.TrackVars->EventCount[t] <= 0) continue;
    if (Song.TrackVars->Channel[t] == drumIndex + 1 || IsDrumNamedTrack(t)) continue;
    // A track with channel 0 leaves each event on its own channel, so drum notes have to be
    // recognised one by one.
    const bool keepChannels = Song.TrackVars->Channel[t] == 0;
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
      // Events are in time order, so nothing further on can be in range.
      if (e->TimeStamp > ThruValue) break;
      if ((e->EventType & 0xF0) != 0x90) continue;
      if (keepChannels && (e->EventType & 0x0F) == drumIndex) continue;
      e->ByteB = TransposedPitch(e->ByteB, semitones);
    }
  }
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
}

bool TransposeAudioTracksForKey(int32_t semitones) {
  TimeStretchVars.KeyTransposeAudio = true;
  const int32_t quality = std::clamp<int>(MainOptions.GetByte(MainOpt::TimeStretchQuality), 1, 8);
  // The shift is passed in hundredths of a semitone, 3 becoming 300, and the factor 1.0 keeps the
  // length.
  const bool shifted = TimeStretchAudioTracks(semitones * 100, quality, 255, 1.0);
  TimeStretchVars.KeyTransposeAudio = false;
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
  return shifted;
}

bool MergeTrackPair(int source, int other, int dest) {
  if (source == other) {
    ShowErrorBox(PS(67), "");
    return false;
  }
  const auto midi = [](int t) { return Song.TrackVars->TrackType[t] == 1; };
  if (midi(source) != midi(other)) {
    ShowErrorBox(PS(1585), PS(28));
    return false;
  }
  // The MIDI path needs all three tracks to be MIDI.
  if (!midi(source) || !midi(other) || !midi(dest)) return MergeAudioTrackPair(source, other, dest);
  TEngineOffLists engineOff;
  SetWaitCursor(true);
  for (int t : {source, other}) {
    // A source that is also the destination already has its events there; copying them would
    // double them.
    if (t == dest || !Song.TrackEventHeads[t] || Song.TrackVars->EventCount[t] <= 0) continue;
    EvPntr first = nullptr, last = nullptr;
    RepeatCopyChainNoNodes(0, Song.TrackEventHeads[t], Song.TrackEventTails[t], first, last);
    if (!first) continue;
    // Read straight after the copy, because the counter is shared by the range helpers.
    const int32_t copied = RangeHelpersVars.MovedEventCount;
    ScratchHead = first;
    ScratchTail = last;
    ScratchCursor = first;
    MergeScratchIntoTrack(dest, false);
    Song.TrackVars->EventCount[dest] += copied;
  }
  SetWaitCursor(false);
  UpdateSongEnd();
  RecountMidiTracks();
  Song.SongModified = true;
  return true;
}

}  // namespace vx
