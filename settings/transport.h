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
#include "platform/messages.h"

namespace vx {

// The audio side as the transport reaches it; every entry may be empty (no
// audio engine): the run then plays its MIDI only.
struct TTransportAudioHooks {
  // Start.
  void (*PrepareAudioFormat)() = nullptr;          // channel count, bit depth, latency figures
  int32_t (*AudioSyncMode)() = nullptr;             // 1 ASIO, else the MME sync mode (0 none)
  bool (*WaveInDevicesOpen)() = nullptr;
  void (*StopWaveIn)() = nullptr;
  void (*StartWaveIn)(int32_t mode) = nullptr;       // 0 record (take files), 1 monitor
  bool (*ReallocPreloadBuffers)() = nullptr;        // false when memory is short
  bool (*AsioRunning)() = nullptr;
  bool (*AsioAlwaysOn)() = nullptr;                 // ASIO with "ASIO Always On"
  void (*StopAsio)() = nullptr;
  void (*StartAudioStreaming)() = nullptr;
  // Starts the run's audio; the number of audio tracks that take part.
  int32_t (*StartAudioPlayback)(bool audioInputWanted) = nullptr;
  // The end tick of a loop from `from` up to `end` (the first tick after it)
  // that spans at least four audio buffers: `end`, or a later tick.
  int32_t (*LengthenShortLoop)(int32_t from, int32_t end) = nullptr;
  bool (*MultitrackWavePlaying)() = nullptr;
  void (*SetInputStartPositions)(int32_t tick) = nullptr;
  double (*AsioBufferMs)() = nullptr;                // length of one ASIO buffer
  int32_t (*AsioBufferFrames)() = nullptr;
  double (*AsioSampleRate)() = nullptr;
  double (*MsSinceAsioBufferSwitch)() = nullptr;
  int32_t (*AsioBlockCount)() = nullptr;
  void (*SetResyncBlock)(int32_t block) = nullptr;
  void (*SetAsioStartMode)(int32_t mode) = nullptr;
  void (*ClearAudioStartFlag)() = nullptr;
  void (*StartAudioInput)(bool monitorOnly) = nullptr;
  void (*RestartAudioOutput)() = nullptr;
  void (*PassAudioPortHandles)(bool advanced) = nullptr;
  // The main window's 10 ms timer: device positions, driver messages.
  void (*MainTimerDuties)() = nullptr;
  // Stop.
  bool (*AudioInputActive)() = nullptr;
  void (*WaitForAsioInputTail)() = nullptr;           // three buffers past now
  void (*FeedVUFromAsio)() = nullptr;
  void (*EndPreloadPlayback)() = nullptr;             // clears play permission, closes take files
  void (*CloseAudioPlaybackFiles)() = nullptr;
  bool (*WaveInDeviceExists)() = nullptr;
  bool (*WaveInMonitorWanted)() = nullptr;
  bool (*FloatingMeterOpen)() = nullptr;
  bool (*AnySoftSynthLoaded)() = nullptr;
  void (*SendControllerToSoftSynths)(uint8_t controller, uint8_t value) = nullptr;
  // Takes.
  int32_t (*AudioInputPortCount)() = nullptr;
  // Data bytes and format of a wave file; false when it cannot be read.
  bool (*ReadWaveFileInfo)(const std::string& path, int32_t& dataBytes, int32_t& dataOffset, int32_t& channels,
                           int32_t& bits) = nullptr;
  bool (*SplitStereoTake)(const std::string& source, const std::string& left, const std::string& right) = nullptr;
  std::string (*NewTempWaveFileName)() = nullptr;
  bool (*InsertWaveFileIntoTrack)(int32_t tick, int32_t track, bool keepFile, const std::string& path) = nullptr;
  bool (*ReframeWaveData)(const std::string& path, int32_t dataStart, int32_t newStart, int32_t newLength) = nullptr;
  void (*SaveAudioTrackUndo)(int32_t track) = nullptr;
  double (*MonoBytesPerMs)() = nullptr;               // data bytes per channel and ms of the song format
};
extern TTransportAudioHooks TransportAudioHooks;
// A soft synth is loaded in some slot (false without a plug-in host).
inline bool AnySoftSynthLoaded() {
  return TransportAudioHooks.AnySoftSynthLoaded && TransportAudioHooks.AnySoftSynthLoaded();
}

// The windows around the transport; every entry may be empty.
struct TTransportWindowHooks {
  void (*MenuEnable)(int32_t mode) = nullptr;       // 1 running, 0 stopped
  void (*SetPlayButtonDown)(bool down) = nullptr;
  void (*SetRecordButtonDown)(bool down) = nullptr;  // also the surface light and the mixer button
  void (*ResetLoopButton)() = nullptr;
  void (*CheckSpeedMenu)(int32_t percent) = nullptr;  // ticks that item and unticks the others
  void (*ShowSpeedAndPitch)(const std::string& speed, const std::string& pitch) = nullptr;
  void (*SendStaffMsg)(int32_t a, int32_t b, int32_t c) = nullptr;
  // The notation redraws for playback at the start (engraver spacing off while
  // playing, or fixed bars per line in editable mode).
  bool (*NotationRedrawsForPlayback)() = nullptr;
  // The notation keeps its layout at a stop (no scroll-ahead, bars per line on
  // without a fixed value, and no engraver change during playback).
  bool (*NotationKeepsLayoutAtStop)() = nullptr;
  void (*SendLeadSheetMsg)(int32_t a, int32_t b, int32_t c) = nullptr;
  void (*ClearGuitar)() = nullptr;
  void (*StartSyncedVideo)() = nullptr;
  void (*StopSyncedVideo)() = nullptr;
  void (*UpdateBigClock)() = nullptr;
  void (*UpdateChordLocation)() = nullptr;
  void (*ResetLevelMeters)() = nullptr;
  // Level of a track's volume-node envelope at a tick (negative: none).
  int32_t (*VolumeNodeLevelAt)(int32_t track, int32_t tick) = nullptr;
  void (*SetMediaRate)(double rate) = nullptr;
  // Sends a start-of-song sysex event to its port.
  void (*SendSysexEventData)(EvPntr event, int32_t track) = nullptr;
  // The main window's handling of an engine notification; the transport
  // passes on what it reads from the ring at a stop (recorded input it keeps).
  void (*HandleNotification)(const TNotification& n) = nullptr;
  // Hands the gain nodes to the engine; empty: none.
  void (*AssignGainNodes)() = nullptr;
  // Handles of windows that get redraw messages; NullWindow when absent.
  HWND TracksWindow = NullWindow;
  HWND MixerWindow = NullWindow;
  HWND TrackSheetWindow = NullWindow;
  HWND BarsWindow = NullWindow;
};
extern TTransportWindowHooks TransportWindowHooks;

// Transport state (all zero at start).
extern bool BeginPlaybackBusy;
extern bool StopPlaybackBusy;
extern bool RestartForAudioBusy;
extern bool StartPlaybackBusy;
extern uint32_t LastPlayStartTime;
extern uint32_t LastStopTime;
extern int32_t RewindTick;
extern double PlaySpeed;
extern int16_t SpeedPitchSemitones;
extern int16_t SpeedPitchCents;
extern int32_t PitchShiftCents;
extern bool AudioTakePending;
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
// Record the take onto a matching track when the record track does not fit.
extern bool MoveTakeToMatchingTrackOption;
// The driver is ASIO (MainOptions +839 = 1).
bool DriverIsAsio();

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
uint8_t CountInBars();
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

}  // namespace vx
