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
#include "song/song.h"
#include "settings/transport_state.h"
#include "platform/messages.h"

namespace vx {

// The transport state is the song object's (song/song.h).

// The transport's own clock in ms (the multimedia clock); tests may replace it.
extern uint32_t (*TransportClock)();

// The transport's start-up values (a new run of the program, and tests).
void ResetTransportState();

// The main window's requests. The play run reads and writes the song it is
// given: the program's one song unless a caller names another.
void StartPlayback(TSong& song = Song);
void StartRecording(TSong& song = Song);

void BeginPlayback(TSong& song = Song);
void StopPlayback(bool keepTake, TSong& song = Song);
bool IsPlaying();

void AssignAllTrackPointers(TSong& song = Song);
int32_t CountInLengthMs();
int32_t CountInLengthFrames();
void RestartPlaybackForAudio(int32_t track, TSong& song = Song);
bool CanFollowAudio();
void PlayAtSpeed(int32_t percent);
// The speed factor (percent / 100 as typed) or the audio transpose (cents)
// changed while stopped: an always-on driver is stopped for the change and
// streams again after it; a new speed is ticked in the Play-at-Speed menu.
void SetPlaySpeedWhileStopped(double percent);
void SetAudioTranspose(int32_t cents);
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
