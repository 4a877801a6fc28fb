#pragma once
// The input channel count a track's plug-in group takes from the track:
// 0 for a MIDI track, 1 for mono and 2 for stereo audio; with the option that
// feeds mono audio tracks to their plug-ins as stereo, every audio track 2.

namespace vx {

int TrackPluginInputChans(int track);

// True when a mono audio track's block goes through its group as dual mono.
bool MonoTracksFedAsStereo();

}  // namespace vx
