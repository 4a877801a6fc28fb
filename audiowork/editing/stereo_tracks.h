#pragma once
// Stereo audio tracks keep their left channel in their own slot and their
// right channel in the slot 48 higher. These operations copy two mono tracks
// into a blank track that becomes stereo, copy a stereo track's two sides
// into two blank mono tracks, and turn a mono track into a stereo one; every
// region copied gets a new file of its own and the sources keep their data.
// Main thread only; the transport is stopped.
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {


struct TStereoTracks {
  // Dialog values, kept between uses.
  int32_t MergeLeftSource = 1;
  int32_t MergeRightSource = 2;
  int32_t MergeDestination = 4;
  int32_t SplitLeftDestination = 2;
  int32_t SplitRightDestination = 3;
  int32_t SplitSource = 1;
};
extern TStereoTracks StereoVars;

// Back to the start values (a new song).
void ResetStereoDialogValues();

// Tracks 1..48 of type 2 that are selected or current: the first (-1 when
// none), the second (the first again when only one; -1 when none), the count.
int32_t FirstSelectedMonoTrack();
int32_t SecondSelectedMonoTrack();
int32_t CountSelectedMonoTracks();
// A track that holds events (a stereo track in either slot) / holds none.
bool TrackHoldsAudioData(int32_t track);
bool TrackIsBlank(int32_t track);

// False when the disk check refused or a copy came out short (then nothing
// is changed).
bool MergeMonoTracksToStereo(int32_t left, int32_t right, int32_t dest);
bool SplitStereoTrack(int32_t source, int32_t leftDest, int32_t rightDest);
bool MakeTrackStereo(int32_t track);

// A copy of a slot's events from tick 0 through the audio end, every region
// with a new file of its own; false when a copy came out short (nothing kept).
bool CopyWholeSlot(int32_t slot, EvPntr& head);


}  // namespace vx
