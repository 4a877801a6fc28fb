#pragma once
// Start-up of the plug-in host: creates the program's host (plug-in
// enumeration mode 1) and fills every hook through which the song files,
// undo, the transport, the audio engine, the engine library's soft-synth
// callback and the soft-synth scheduler reach it.
#include <cstdint>

namespace vx {

void InstallPluginHost();

// Whether soft-synth events still wait: note-offs in the scheduler's pool or
// messages in the queue of a streaming synth group. A mixdown renders on
// until none is left.
bool SoftSynthEventsPending();

// After track-type changes (the Tracks window's type menu, merge, split,
// import, takes) each track's group takes the track's channels where they
// differ: 0 MIDI, 1 mono, 2 stereo audio (2 for mono too while mono tracks
// are fed as stereo).
void SyncTrackInputChannels();

// A soft synth is loaded in some slot (false without a plug-in host).
bool AnySoftSynthLoaded();

// After a song is opened or created or the audio settings change (real-time
// effects on): each track's group takes the track's channel count, the aux
// and output groups 2, the input monitor 2 with the JACK driver (at its
// rate) and 0 otherwise, and the host the song's sample formats and rate.
void ApplySongFormatToPluginHost(bool jack, int32_t monitorRate);

}  // namespace vx
