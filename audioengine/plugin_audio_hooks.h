#pragma once
// The plug-in host's entry points the audio engine calls while it mixes: the
// per-block transform of a plug-in group (track inserts 1-48, output inserts
// 51-66, soft synths 67-82), streaming start and stop around playback, and
// the sample formats. The plug-in host installs them at start-up; without it
// the mix runs without plug-ins.
#include <cstdint>

namespace vx {

struct TPluginAudioHooks {
  // Runs group `group` in place over count bytes (updated to the result's
  // size); capacity is the buffer's size in bytes. False on a failure.
  bool (*Transform)(void* buf, int32_t& count, int32_t capacity, int group) = nullptr;
  // A stereo track's left and right blocks (count: one side's bytes,
  // doubled on return) interleaved into out and run through group `group`.
  bool (*TransformSplitStereo)(const void* left, const void* right, int32_t& count, int32_t capacity, void* out,
                               int group) = nullptr;
  // After each mixed block: its frame count and the playback tempo (BPM),
  // for the VST plug-ins' transport.
  void (*UpdateVstTimeInfo)(int32_t frames, double tempo) = nullptr;
  // A soft-synth group's sends into aux 1 and 2 (left, right, left, right);
  // false when there are none to take this block.
  bool (*SynthAuxSendGains)(int group, double gains[4]) = nullptr;
  // The trim multiplier of track 1..48 set in the plug-in host (1.0 for
  // other slots); every block of the track is mixed at this gain.
  double (*TrackTrimGainMul)(int track) = nullptr;
  // The input channel count (1 mono, 2 stereo) of a track's group.
  void (*SetTrackInputNumChans)(int chans, int group) = nullptr;
  // A plug-in's output turned invalid and the fault is not yet cleared:
  // the blocks mixed meanwhile are silent.
  bool (*PluginFaulted)() = nullptr;
  void (*StartStreaming)(int32_t baseMs, int64_t sampleFrame, bool clearFIFO) = nullptr;
  void (*StopStreaming)(int32_t clearTheBuffersCount) = nullptr;
  void (*SetInOutFormats)(int trackInSampleType, int masterOutSampleType, int sampleRate, int monitorRate) = nullptr;
};
extern TPluginAudioHooks PluginAudioHooks;

}  // namespace vx
