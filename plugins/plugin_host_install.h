#pragma once
// Start-up of the plug-in host: creates the program's host (plug-in
// enumeration mode 1) and fills the hooks through which the transport and
// the audio engine reach it. The song files', undo's, the soft-synth
// scheduler's and the MIDI set-up's calls below, and the engine library's
// soft-synth callback, are installed with the rest of their tables by the
// program.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

void InstallPluginHost();

// The engine library's callback for messages to ports 17..32 (MIDI thru to
// the soft synths): played at once; 1 when there is no host.
int32_t ThruToSoftSynth(void* data, uint32_t port, int32_t ms, uint32_t message);

// The settings of every group as one block (malloc'ed, its first 32-bit field
// the block's total size; nullptr without a host), and a block put back (the
// host window is then told the groups changed).
uint8_t* GetAllPluginSettingsBlock();
void SetAllPluginSettings(const uint8_t* block, uint32_t size);
// A track's group follows the track's exchange, copy and clear; the same
// exchange inside a kept settings block.
void ExchangePluginTrackGroups(int a, int b);
void CopyPluginTrackGroup(int source, int dest);
void ClearPluginTrackGroup(int track);
void ExchangeTrackGroupsInSettingsBlock(uint8_t* block, int a, int b);

// A message for the synth on a soft-synth port, due at ms in its timed queue
// (the sorted form keeps the queue in time order); 0 when queued, 1 without
// a host.
uint32_t SendToSoftSynth(int port, int32_t ms, uint32_t msg);
uint32_t SendToSoftSynthSorted(int port, int32_t ms, uint32_t msg);

// Whether soft-synth events still wait: note-offs in the scheduler's pool or
// messages in the queue of a streaming synth group. A mixdown renders on
// until none is left.
bool SoftSynthEventsPending();

// After track-type changes (the Tracks window's type menu, merge, split,
// import, takes) each track's group takes the track's channels where they
// differ: 0 MIDI, 1 mono, 2 stereo audio (2 for mono too while mono tracks
// are fed as stereo).
void SyncTrackInputChannels();

// The volume trim of soft synth 16, the default synth (false while the
// default slot holds no synth), and setting it.
bool SoftSynth16TrimDB(double& db);
void SetSoftSynth16TrimDB(double db);

// A soft synth is loaded in some slot (false without a plug-in host).
bool AnySoftSynthLoaded();

// A mixer value (volume, pan, sends) for the synth on a soft-synth port
// (17..32), queued due at once; volume, reverb and chorus scaled by their
// master levels. Nothing without a plug-in host or a synth on the port.
void SendMixerValueToSynth(uint8_t port, uint8_t status, uint8_t data1, uint8_t data2);

// After a song is opened or created or the audio settings change (real-time
// effects on): each track's group takes the track's channel count, the aux
// and output groups 2, the input monitor 2 with the JACK driver (at its
// rate) and 0 otherwise, and the host the song's sample formats and rate
// (unless keepFormats).
void ApplySongFormatToPluginHost(bool jack, int32_t monitorRate, bool keepFormats = false);

}  // namespace vx
