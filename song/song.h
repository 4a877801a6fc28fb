#pragma once
// The song object: what a play run reads and writes, in one place. The record
// pointers are the shared records handed to the engine (AllocateSharedRecords
// allocates them); the engine keeps reading them directly. The event-list
// heads, the mixer table, the modified flag and the transport state live here
// beside them. Code below the windows takes the song by reference where it can.
#include <cstddef>
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

constexpr int kGeneratedTrackInfoSize = 352;

// The mixer's per-track values: one block with an entry per track slot for
// volume, pan and four effect sends, the aux bus each send of an audio track
// feeds, and a 352-byte generated-track record per track. The song file and
// the undo history copy it; the audio mix reads it without a lock.
#pragma pack(push, 1)
struct TMixerTable {
  TRangeArray<uint8_t, 1, 96> Volume;
  TRangeArray<uint8_t, 1, 96> Pan;  // 64 = centre
  TRangeArray<uint8_t, 1, 96> ReverbOrAux1Send;
  TRangeArray<uint8_t, 1, 96> ModulationOrAux3Send;
  TRangeArray<uint8_t, 1, 96> ExpressionOrAux4Send;
  TRangeArray<uint8_t, 1, 96> ChorusOrAux2Send;
  uint8_t AuxSendBus[4][48];  // [send - 1][track - 1]: bus 1..8
  TRangeArray<uint8_t, 1, 48> GeneratedMark;
  uint8_t GeneratedTrackInfo[48][kGeneratedTrackInfoSize];  // [track - 1], little-endian layout
};
#pragma pack(pop)
static_assert(offsetof(TMixerTable, Pan) == 96);
static_assert(offsetof(TMixerTable, ReverbOrAux1Send) == 192);
static_assert(offsetof(TMixerTable, ModulationOrAux3Send) == 288);
static_assert(offsetof(TMixerTable, ExpressionOrAux4Send) == 384);
static_assert(offsetof(TMixerTable, ChorusOrAux2Send) == 480);
static_assert(offsetof(TMixerTable, AuxSendBus) == 576);
static_assert(offsetof(TMixerTable, GeneratedMark) == 768);
static_assert(offsetof(TMixerTable, GeneratedTrackInfo) == 816);
static_assert(sizeof(TMixerTable) == 17712);

struct TSong {
  // The shared records of the song (nil until AllocateSharedRecords).
  TTrackVarsRec* TrackVars = nullptr;
  TTempoVarsRec* TempoVars = nullptr;
  MeterVarsRec* MeterVars = nullptr;
  TSwitchesRec* Switches = nullptr;
  TTimeVarsRec* TimeVars = nullptr;

  // Per track slot 0..96 (0 unused here; the scratch list has its own
  // pointers): first event, last event and the walking and play cursor.
  EvPntr TrackEventHeads[kTrackSlotCount + 1] = {};
  EvPntr TrackEventTails[kTrackSlotCount + 1] = {};
  EvPntr TrackEventCursors[kTrackSlotCount + 1] = {};

  // The song has changes that are not saved.
  bool SongModified = false;

  TMixerTable MixerTable{};

  // Transport state (ResetTransportState gives the start values).
  // A play start is running (its first audio blocks are mixed before the
  // clock starts).
  bool BeginPlaybackBusy = false;
  bool StartPlaybackBusy = false;
  bool StopPlaybackBusy = false;
  bool RestartForAudioBusy = false;
  uint32_t LastPlayStartTime = 0;
  uint32_t LastStopTime = 0;
  int32_t RewindTick = 0;
  double PlaySpeed = 1.0;
  int16_t SpeedPitchSemitones = 0;
  int16_t SpeedPitchCents = 0;
  int32_t PitchShiftCents = 0;
  bool LoopMode = false;
  bool LoopRecording = false;
  int32_t RecordStartTick = 0;
  bool ClickTrackRecording = false;
  // Record MIDI Only: the take records no audio, even with "always record
  // audio" on; cleared at the stop.
  bool RecordMidiOnly = false;
  int32_t PunchSaveIn = 0;
  int32_t PunchSaveOut = 0;
  // The Loop switch (the endless loop): playback loops the loop type's range.
  bool LoopButtonOn = false;
  // The switch was turned on by the transport bar's Loop toggle (its pop-up
  // or Ctrl+Space): that loop lasts until the next stop. Turned on by the
  // Endless Loop settings or the control surface, it stays on.
  bool LoopFromTransportBar = false;
  // Offer a matching track for the part of a take that does not fit the
  // record track (audio recorded with a MIDI track, MIDI with an audio
  // track), so no material is dropped; on unless a caller turns it off.
  bool MoveTakeToMatchingTrackOption = true;
};

// The program's one song.
extern TSong Song;

}  // namespace vx
