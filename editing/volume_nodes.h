#pragma once
// Volume and gain nodes: envelopes stored as controller events in a track's
// own list (controller 87 volume nodes, controller 102 gain nodes, value =
// level 0..127). The volume envelope is played as controller 7 ramps written
// into the track; the gain envelope as the ramp points of GainNodeArrays that
// the engine library (MIDI tracks: controller 11) and the audio mix (audio
// tracks: level - 64 dB) play. Main thread only; millisecond conversions are
// taken under TempoLock, one conversion at a time.
#include <array>
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

constexpr uint8_t kVolumeNodeController = 87;
constexpr uint8_t kGainNodeController = 102;
constexpr int32_t kLastNodeTick = 0xFFFFFF;

struct TVolumeNodesVars {
  // Channels on which a track's notes lie (TrackNoteChannels).
  std::array<bool, 16> NoteChannelTable{};
  // The last point a ramp wrote (-1: none), so the next ramp does not repeat it.
  int32_t LastRampTick = -1, LastRampValue = -1;
  // The level after a step at the tick last asked for (-1: none).
  int32_t VolumeLevelAfterStep = -1, GainLevelAfterStep = -1;
};
extern TVolumeNodesVars VolumeNodesVars;

bool IsVolumeNode(const EvRec* e);
bool IsGainNode(const EvRec* e);
bool IsPlainVolumeEvent(const EvRec* e);

bool TrackHasVolumeNodes(int track);
bool TrackHasGainNodes(int track);
bool AnyTrackHasGainNodes();
bool TrackHasVolumeEventsButNoNodes(int track);
bool TrackNoteChannels(int track);

// Unlinks and frees controller-87 (nodes) or controller-7 events in from..thru.
void DeleteVolumeEventsInRange(int track, int32_t fromTick, int32_t thruTick, bool nodes);
void DeleteGainNodesInRange(int track, int32_t fromTick, int32_t thruTick);

// The envelope at a tick: -1 before the first node, or with useDefault the
// track's mixer volume; rounded linear interpolation between nodes.
int32_t VolumeNodeLevelAt(int track, int32_t tick, bool useDefault);
int32_t GainNodeLevelAt(int track, int32_t tick, bool useDefault);
int32_t VolumeNodeLevelAfterStep(int track, int32_t tick);
int32_t GainNodeLevelAfterStep(int track, int32_t tick);

// Recorded controller-7 events in from..thru become volume nodes (the ramps'
// inner points are left out, jumps get a step); the events themselves stay.
void ConvertVolumeEventsToNodes(int track, int32_t fromTick, int32_t thruTick);
// The song readers' conversion of a loaded track.
void ConvertTrackVolumeToNodes(int track);
// Controller-7 ramps between the volume nodes in from..thru (fromPrevious:
// also from the node before from).
void ExpandVolumeNodesToEvents(int track, int32_t fromTick, int32_t thruTick, bool fromPrevious);
// The track's GainNodeArrays entry from its gain nodes.
void BuildGainNodeArray(int track, int32_t fromTick, int32_t thruTick, bool fromPrevious);
// Ramps of points between two times; false (nothing written) when the ramp
// is refused as too large (message 6).
bool AddControllerRamp(int track, int32_t fromMs, int32_t thruMs, bool skipRepeat, uint8_t channel, uint8_t status,
                       int32_t endValue, int32_t startValue, uint8_t controller);
bool AddGainNodeRamp(int track, int32_t fromMs, int32_t thruMs, uint8_t channel, bool skipRepeat, int32_t endValue,
                     int32_t startValue);

// Thin out inner ramp points and repeated levels.
void SimplifyVolumeNodes(int track, int32_t fromTick, int32_t thruTick);
void SimplifyGainNodes(int track, int32_t fromTick, int32_t thruTick);
// Shift (or, with the percent option, scale) the node levels in from..thru.
void AdjustVolumeNodesInRange(int track, int32_t fromTick, int32_t thruTick, int32_t amount);
void AdjustGainNodesInRange(int track, int32_t fromTick, int32_t thruTick, int32_t amount);
inline void ChangeAllVolumeNodes(int track, int32_t fromTick, int32_t thruTick, int32_t amount) {
  AdjustVolumeNodesInRange(track, fromTick, thruTick, amount);
}
inline void ChangeAllGainNodes(int track, int32_t fromTick, int32_t thruTick, int32_t amount) {
  AdjustGainNodesInRange(track, fromTick, thruTick, amount);
}

// Play start: every track's gain array rebuilt and handed to the engine
// library (GainNodesDisabled in the options turns them off).
void AssignGainNodesForPlayback();

}  // namespace vx
