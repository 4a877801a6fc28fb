#pragma once
// Start-up of the plug-in host: creates the program's host (plug-in
// enumeration mode 1) and fills the hooks through which the song files,
// undo, the transport, the audio engine and the soft-synth scheduler reach
// it; the MIDI set-up's calls and the engine library's soft-synth callback
// are installed with the rest of their tables by the program.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

void InstallPluginHost();

// The engine library's callback for messages to ports 17..32 (MIDI thru to
// the soft synths): played at once; 1 when there is no host.
int32_t ThruToSoftSynth(void* data, uint32_t port, int32_t ms, uint32_t message);

// Whether soft-synth events still wait: note-offs in the scheduler's pool or
// messages in the queue of a streaming synth group. A mixdown renders on
// until none is left.
bool SoftSynthEventsPending();

// After track-type changes (the Tracks window's type menu, merge, split,
// import, takes) each track's group takes the track's channels where they
// differ: 0 MIDI, 1 mono, 2 stereo audio (2 for mono too while mono tracks
// are fed as stereo).
void SyncTrackInputChannels();

// The MIDI set-up's default synth: the names of the installed soft synths,
// the 1-based item of the synth in the default slot (port 32; 0 none), and
// loading item n into that slot, saving the synth defaults (false when it
// fails).
std::vector<std::string> InstalledSoftSynthNames();
int DefaultSoftSynthItem();
bool LoadDefaultSoftSynth(int item);

// A soft synth is loaded in some slot (false without a plug-in host).
bool AnySoftSynthLoaded();

// A mixer value (volume, pan, sends) for the synth on a soft-synth port
// (17..32), queued due at once; volume, reverb and chorus scaled by their
// master levels. Nothing without a plug-in host or a synth on the port.
void SendMixerValueToSynth(uint8_t port, uint8_t status, uint8_t data1, uint8_t data2);

// After a song is opened or created or the audio settings change (real-time
// effects on): each track's group takes the track's channel count, the aux
// and output groups 2, the input monitor 2 with the JACK driver (at its
// rate) and 0 otherwise, and the host the song's sample formats and rate.
void ApplySongFormatToPluginHost(bool jack, int32_t monitorRate);

}  // namespace vx
