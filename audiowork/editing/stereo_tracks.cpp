/*
 * Turns mono tracks into stereo ones and back by copying whole slots and installing the copies. A
 * stereo track t keeps its left side in slot t and its right side in slot t + kSongTrackCount,
 * both with type 3, while a mono track has type 2. Each edit checks the track numbers and disk
 * space, makes all its copies, and only then changes slots, settings and mixer values, so a failed
 * copy leaves the song's tracks as they were. The selection queries pick and count the mono tracks
 * such an edit can start from.
 */
#include "audiowork/editing/stereo_tracks.h"

#include <algorithm>

#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "plugins/plugin_host_install.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "transport/recorded_takes.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TStereoTracks StereoVars;
namespace {

// Distance from a track's left slot to its right one; it is added only to a number in
// 1..kSongTrackCount.
constexpr int kRight = kSongTrackCount;

bool InTrackRange(int32_t t) { return t >= 1 && t <= kSongTrackCount; }

// The current track qualifies even when it is not selected, so one mono track can be found with no
// selection at all.
bool IsMonoCandidate(int32_t t) {
  return Song.TrackVars->TrackType[t] == 2 && (Song.TrackVars->Selected[t] || Song.TrackVars->CurrentTrack == t);
}

// Play state, transpose, velocity offset, channel, port, bank, patch, loops.
void CopyTrackSettings(int32_t from, int32_t to) {
  Song.TrackVars->PlayState[to] = Song.TrackVars->PlayState[from];
  Song.TrackVars->Transpose[to] = Song.TrackVars->Transpose[from];
  Song.TrackVars->VelocityOffset[to] = Song.TrackVars->VelocityOffset[from];
  Song.TrackVars->Channel[to] = Song.TrackVars->Channel[from];
  Song.TrackVars->Port[to] = Song.TrackVars->Port[from];
  Song.TrackVars->BankMSB[to] = Song.TrackVars->BankMSB[from];
  Song.TrackVars->Patch[to] = Song.TrackVars->Patch[from];
  Song.TrackVars->LoopCount[to] = Song.TrackVars->LoopCount[from];
}

void CopyLevels(int32_t from, int32_t to) {
  Song.MixerTable.Volume[to] = Song.MixerTable.Volume[from];
  Song.MixerTable.ReverbOrAux1Send[to] = Song.MixerTable.ReverbOrAux1Send[from];
  Song.MixerTable.ChorusOrAux2Send[to] = Song.MixerTable.ChorusOrAux2Send[from];
}

void CopyAux34(int32_t from, int32_t to) {
  Song.MixerTable.ModulationOrAux3Send[to] = Song.MixerTable.ModulationOrAux3Send[from];
  Song.MixerTable.ExpressionOrAux4Send[to] = Song.MixerTable.ExpressionOrAux4Send[from];
}

// The plug-in host takes each track's input channel count again.
void SyncInputChannels() {
  SyncTrackInputChannels();
}

void FinishStereoEdit() {
  SyncInputChannels();
  FinishTracksEdit();
}

// Copies slots a and b (b may be 0) into fresh chains; false when short.
bool CopyPair(int32_t a, int32_t b, EvPntr& ha, EvPntr& hb) {
  // Cleared once for the pair, so that a full disk is reported a single time even though two slots
  // are copied.
  RegionFileVars.DiskFullWarned = false;
  hb = nullptr;
  if (!CopyWholeSlot(a, ha)) return false;
  if (b && !CopyWholeSlot(b, hb)) {
    // The left chain is complete but in no slot yet, so it has to be freed here when the right one
    // fails; otherwise nothing would refer to it.
    EvPntr tail = ChainTail(ha);
    FreeCopiedChain(ha, tail);
    return false;
  }
  return true;
}

}  // namespace

// Copies from tick 0 with no shift and leaves the slot itself in place. An empty slot counts as
// success with a null head, so callers must judge by the result and not by head.
bool CopyWholeSlot(int32_t slot, EvPntr& head) {
  head = nullptr;
  if (!Song.TrackEventHeads[slot]) return true;
  // The last event's own time is included in the maximum, so an event lying beyond the known song
  // and audio ends is still within the copied range.
  const int32_t end = std::max({Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick, GetAudioEndTick(),
                                Song.TrackEventTails[slot]->TimeStamp});
  EvPntr cursor = Song.TrackEventHeads[slot], made = nullptr, tail = nullptr;
  CopyTrackEventsInRange(cursor, Song.TrackEventHeads[slot], Song.TrackEventTails[slot], made, head, tail, 0, end, 0, false, true,
                         false, slot, false, true, false, true);
  if (RegionFileVars.CopyCameOutShort) {
    FreeCopiedChain(head, tail);
    return false;
  }
  return true;
}

void ResetStereoDialogValues() {
  StereoVars.MergeLeftSource = 1;
  StereoVars.MergeRightSource = 2;
  StereoVars.MergeDestination = 4;
  StereoVars.SplitLeftDestination = 2;
  StereoVars.SplitRightDestination = 3;
  StereoVars.SplitSource = 1;
}

int32_t FirstSelectedMonoTrack() {
  for (int32_t t = 1; t <= kSongTrackCount; ++t)
    if (IsMonoCandidate(t)) return t;
  return -1;
}

// Falls back to the first candidate when there is no other: tracks 3 and 7 give 7, track 3 alone
// gives 3, and none gives -1.
int32_t SecondSelectedMonoTrack() {
  const int32_t first = FirstSelectedMonoTrack();
  if (first < 0) return -1;
  for (int32_t t = first + 1; t <= kSongTrackCount; ++t)
    if (IsMonoCandidate(t)) return t;
  return first;
}

int32_t CountSelectedMonoTracks() {
  int32_t n = 0;
  for (int32_t t = 1; t <= kSongTrackCount; ++t) n += IsMonoCandidate(t) ? 1 : 0;
  return n;
}

// Any event in the left slot is enough, whatever the track's type. The right slot counts only for
// type 3: a stereo track with an empty left side and 5 events on the right gives true.
bool TrackHoldsAudioData(int32_t track) {
  if (!InTrackRange(track)) return false;
  if (Song.TrackVars->EventCount[track] != 0) return true;
  return Song.TrackVars->TrackType[track] == 3 && Song.TrackVars->EventCount[track + kRight] != 0;
}

// A number out of range is not blank, so a false result does not prove that the track holds
// events.
bool TrackIsBlank(int32_t track) { return InTrackRange(track) && Song.TrackVars->EventCount[track] == 0; }

bool MergeMonoTracksToStereo(int32_t left, int32_t right, int32_t dest) {
  if (!InTrackRange(left) || !InTrackRange(right) || !InTrackRange(dest)) return false;
  if (!EnoughDiskSpaceForTrackUndo(left)) return false;
  SetWaitCursor(true);
  EvPntr l = nullptr, r = nullptr;
  // Both sources are copied before dest is touched, which lets dest be the same track as left or
  // right.
  const bool ok = CopyPair(left, right, l, r);
  SetWaitCursor(false);
  if (!ok) return false;
  SetSlotList(dest, l);
  SetSlotList(dest + kRight, r);
  Song.TrackVars->TrackType[dest] = Song.TrackVars->TrackType[dest + kRight] = 3;
  // Both sides take their settings and levels from left, so those of the right source are not
  // carried over. Pan goes to the centre, 64, because each side now has its own slot.
  for (int32_t s : {dest, dest + kRight}) {
    CopyTrackSettings(left, s);
    CopyLevels(left, s);
    Song.MixerTable.Pan[s] = 64;
  }
  CopyAux34(left, dest);
  CopyAux34(left + kRight, dest + kRight);
  FinishStereoEdit();
  return true;
}

bool SplitStereoTrack(int32_t source, int32_t leftDest, int32_t rightDest) {
  if (!InTrackRange(source) || !InTrackRange(leftDest) || !InTrackRange(rightDest)) return false;
  if (!EnoughDiskSpaceForTrackUndo(source)) return false;
  SetWaitCursor(true);
  EvPntr l = nullptr, r = nullptr;
  const bool ok = CopyPair(source, source + kRight, l, r);
  SetWaitCursor(false);
  if (!ok) return false;
  SetSlotList(leftDest, l);
  SetSlotList(rightDest, r);
  // The left pair is handled first: when rightDest is the source track itself, its settings have
  // already reached leftDest before the second pass overwrites them.
  const int32_t sides[2][2] = {{source, leftDest}, {source + kRight, rightDest}};
  for (const auto& [from, to] : sides) {
    Song.TrackVars->TrackType[to] = 2;
    CopyTrackSettings(from, to);
    CopyLevels(from, to);
  }
  // Hard left and hard right keep the two mono tracks sounding on the sides they came from.
  Song.MixerTable.Pan[leftDest] = 0;
  Song.MixerTable.Pan[rightDest] = 127;
  FinishStereoEdit();
  return true;
}

bool MakeTrackStereo(int32_t track) {
  if (!InTrackRange(track)) return false;
  if (!EnoughDiskSpaceForTrackUndo(track)) return false;
  SetWaitCursor(true);
  EvPntr copy = nullptr;
  RegionFileVars.DiskFullWarned = false;
  // The track's own slot stays as the left side and this copy becomes the right one. It is made
  // before the right slot is cleared, so a short copy returns with that slot still intact.
  const bool ok = CopyWholeSlot(track, copy);
  SetWaitCursor(false);
  if (!ok) return false;
  const int32_t right = track + kRight;
  if (Song.TrackEventHeads[right]) {
    // The right slot of a mono track holds nothing the song plays.
    EvPntr walk = nullptr;
    FreeEventRange(walk, Song.TrackEventHeads[right], Song.TrackEventTails[right], true);
    // The chain was just freed, so head, tail and cursor are cleared before SetSlotList works on
    // this slot.
    Song.TrackEventHeads[right] = Song.TrackEventTails[right] = Song.TrackEventCursors[right] = nullptr;
  }
  SetSlotList(right, copy);
  Song.TrackVars->TrackType[track] = Song.TrackVars->TrackType[right] = 3;
  CopyTrackSettings(track, right);
  CopyLevels(track, right);
  CopyAux34(track, right);
  Song.MixerTable.Pan[track] = Song.MixerTable.Pan[right] = 64;
  SyncInputChannels();
  RecountMidiTracks();
  UpdateSongEnd();
  // Read again only after the new right slot is in place, so that its events count towards the
  // audio end.
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  Song.SongModified = true;
  return true;
}

}  // namespace vx
