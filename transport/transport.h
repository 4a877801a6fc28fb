#pragma once
// Play, stop and record between the song in memory, the MIDI engine library
// and the audio side. StartPlayback and StartRecording take the main window's
// requests and set up the run; BeginPlayback hands the song to the engine and
// starts its clock; StopPlayback stops everything, silences the ports and
// hands a finished recording to the take handling. Main thread only: the
// engine's timer thread reads the shared records without locks.
#include <cstdint>
#include <string>

#include "core/shared_records.h"
#include "settings/transport_state.h"
#include "platform/messages.h"

namespace vx {

// Transport state (all zero at start).
extern bool StopPlaybackBusy;
extern bool RestartForAudioBusy;
extern uint32_t LastPlayStartTime;
extern uint32_t LastStopTime;
extern int32_t RewindTick;
extern double PlaySpeed;
extern int16_t SpeedPitchSemitones;
extern int16_t SpeedPitchCents;
extern int32_t PitchShiftCents;
extern bool LoopMode;
extern bool LoopRecording;
extern int32_t RecordStartTick;
extern bool ClickTrackRecording;
// Record MIDI Only: the take records no audio, even with "always record
// audio" on; cleared at the stop.
extern bool RecordMidiOnly;
extern int32_t PunchSaveIn;
extern int32_t PunchSaveOut;
// Controllers 1, 64 and the pitch wheel are reset at every stop (MIDI out options).
extern bool ZeroContinuousControllers;
// Loop playback switched on from the transport bar (loops From..Thru).
extern bool LoopButtonOn;
// Offer a matching track for the part of a take that does not fit the record
// track (audio recorded with a MIDI track, MIDI with an audio track), so no
// material is dropped; on unless a caller turns it off.
extern bool MoveTakeToMatchingTrackOption;

// The transport's own clock in ms (the multimedia clock); tests may replace it.
extern uint32_t (*TransportClock)();

// The transport's start-up values (a new run of the program, and tests).
void ResetTransportState();

// The main window's requests.
void StartPlayback();
void StartRecording();

void BeginPlayback();
void StopPlayback(bool keepTake);
bool IsPlaying();

void AssignAllTrackPointers();
int32_t CountInLengthMs();
int32_t CountInLengthFrames();
void RestartPlaybackForAudio(int32_t track);
bool CanFollowAudio();
void PlayAtSpeed(int32_t percent);
// The pitch correction that goes with a speed: 50 % gives -12 and 0.
void SpeedPitchCorrection(int32_t percent, int16_t& semitones, int16_t& cents);

// Handles a notification of the engine's ring that belongs to the transport
// (recorded input, stop request, position); false for other kinds.
bool HandleTransportNotification(const TNotification& n);

// The speed and pitch shift as the tool bar shows them ("100%", "0.00").
std::string SpeedText();
std::string PitchText();
// Tells the windows the tempo to show (a tempo change the engine passed).
void NotifyTempoShown(double bpm);

}  // namespace vx
