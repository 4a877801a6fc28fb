#pragma once
// MIDI for the soft synths on ports 17..32, scheduled per audio block: the
// tracks routed to a soft synth are walked over the ticks of the block being
// rendered, each channel message goes to the plug-in host with its time in
// milliseconds, and the note-offs wait in a time-ordered pool of 120 nodes
// until their block comes. The tracks' gain envelopes go as expression
// (controller 11) and the metronome clicks when it plays on a soft synth. At
// a play start the patches, mixer values and chased controllers come first.
//
// Threads: the block scheduler and the flush run on the thread that renders
// audio blocks, one at a time; ChaseSoftSynthControllers and the routing
// operations on the main thread. The pool is used by one of them at a time.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

// Filled at start-up: the plug-in host's way into the synths' timed queues
// and the Tracks window's gain envelopes.
struct TSoftSynthScheduleHooks {
  // 0 = queued; the sorted form keeps the queue in time order.
  uint32_t (*SendToSoftSynth)(int port, int32_t ms, uint32_t msg) = nullptr;
  uint32_t (*SendToSoftSynthSorted)(int port, int32_t ms, uint32_t msg) = nullptr;
  // Builds the gain-node envelopes and hands them to the engine (the Tracks
  // window's volume nodes); empty: none.
  void (*AssignGainNodes)() = nullptr;
};
extern TSoftSynthScheduleHooks SoftSynthScheduleHooks;
// Empties the plug-in host to its start state with the default synths (a
// new song, a reset); installed by the plug-in host.
extern void (*ResetPluginHostToDefault)();

constexpr int kPendingPoolSize = 120;

// The port the scheduler sends a track's messages to: 32 while re-routing to
// the soft synth is on and the track's own port holds no synth, else the
// track's port (above 16: a soft synth; 0 for a track out of range).
int GetSoftSynthPort(int track);
// The port a track's messages go to (1..32): its own, or 32 when it is
// routed to the soft synth, its own port holds no synth and port 32 does.
uint8_t GetTrackOutputPort(int track);
// 32 while everything is routed to the soft synth, else the metronome's port.
int GetMetronomePort();
bool AnySoftSynthPortLoaded();
// Records a packed short message (status, data 1, data 2 from the low byte)
// a soft synth was sent in the engine's output capture, as one for port 32,
// so that an add-on watching the program's MIDI sees it too.
void SendMidiToSoftSynth(uint32_t message);
// One short message due at once on a soft-synth port, also recorded for the
// capture: the status alone (kind 0), with data1 (kind 1) or with both data
// bytes (kind 2); a status of 127 sends nothing.
void SendShortToSoftSynth(uint8_t port, uint8_t status, uint8_t data1, uint8_t kind, uint8_t data2);
void SendControllerToSoftSynths(uint8_t controller, uint8_t value);
// Sustain off, all sound off and all notes off on every channel of every
// loaded soft synth, due at once.
void SendAllNotesOffToSoftSynths();
void SendTrackPatchToSoftSynth(int track, int program);
void SendAllPatchesToSoftSynths();
// A controller value scaled by a master level (0..127), halves to even: the
// mixer's and the soft synths' senders scale volume, reverb and chorus so.
uint8_t ScaleByLevel(uint8_t level, uint8_t value);
// A mixer value as a soft synth hears it: volume, reverb and chorus scaled by
// their master levels, other messages as they are.
uint32_t SoftSynthMixerMessage(uint8_t status, uint8_t data1, uint8_t data2);
// A mixer value for a soft-synth port (17..32), due at once, through the
// plug-in host's timed queue (the play-start chase of the block mix).
void SendMixerValueToSoftSynth(uint8_t port, uint8_t status, uint8_t data1, uint8_t data2);
// Reverb, chorus, modulation, expression (and the gain envelope's level at
// the play position), volume and pan of every MIDI track on a soft synth.
void SendAllMixerValuesToSoftSynths();
// Main thread, before audio playback starts: patches and mixer values, and
// away from tick 0 (with controller chasing on) the controllers, programs
// and pitch wheels the tracks left set before the play position.
void ChaseSoftSynthControllers();
// A metronome click (velocity 127: the beat's own) or its end (0) for a beat
// of the bar, due at ms on the metronome's soft-synth port.
void SendMetronomeClickToSoftSynth(int32_t ms, uint8_t velocity, int beat);

// The synths' MIDI of the song samples startSample..endSample; the times of
// the events and note-offs are moved on by offsetSamples (the samples a
// stream with repeat jumps has run ahead of the song; -1: none).
void ScheduleSynthMidiForBlock(int64_t startSample, int64_t endSample, int64_t offsetSamples);
// The same; with beforeJump the span is the part of a block before a repeat
// or loop jump, and its ticks end before the tick of the sample after it (the
// section's end tick, the first after the section, which the nearest tick of
// its last sample can be) rather than at the tick of its last sample.
void ScheduleSynthMidiForSpan(int64_t startSample, int64_t endSample, int64_t offsetSamples, bool beforeJump);
void FlushPendingSynthEvents(bool immediate, int32_t ms);
void ClearPendingSynthEvents();
int32_t PendingCount();
// The tick at which the last pass of the longest looping track ends (0: none
// loops).
int32_t GetLongestLoopedTrackLength();
// The soft synths have nothing left to play at tick: it has reached the song
// end and the end of every track's loops, no note-off waits in the pool and
// nothing is being recorded.
// The playback that renders them may then end (a metronome on a soft synth
// keeps it going only while recording, which this already covers).
bool SoftSynthSongDone(int32_t tick);

}  // namespace vx
