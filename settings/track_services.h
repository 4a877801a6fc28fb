#pragma once
// Small operations on the track table that the transport, the take handling
// and many windows share: free and suitable tracks, solo and selection, track
// types, a track's patch by name, generation marks, writing the metronome into
// a track, the save question, and the track notices for the remote partner.
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

// Free and suitable tracks: a track number or 0.
int NextEmptyTrack(int from);
int NextEmptyTrackAfter(int track);
int NextMidiOrEmptyTrack(int track);
int NextAudioOrEmptyTrack(int track);
bool IsEmptyOrMonoAudioTrack(int track);
bool IsEmptyOrStereoAudioTrack(int track);

// Solo and selection (tracks 1..48; slots 49..96 share their partner's solo).
bool AnyTrackSoloed();
bool IsTrackSoloed(int track);
void SoloSelectedTracks();
void ClearAllSolo();
void SoloCurrentTrackOnly();
void DeselectAllTracks();

// Types: 1 MIDI, 2 mono audio, 3 stereo audio; slots 49..96 read their partner.
uint8_t GetTrackType(int track);
// The mixer and port consequences of a type change of one track.
void AdjustTrackForTypeChange(int track, uint8_t oldType, uint8_t newType);

// The last audio event from first through last (the walk stops at last); nil when none.
EvPntr FindLastAudioEvent(EvPntr first, EvPntr last);

// Patch names of a track.
int GetTrackPatchList(int track);
int GetPatchNumberBase(int track);
int FindPatchListEntry(int track);
int FindPatchEntry(int track, int program, uint8_t bankMSB, uint8_t bankLSB);
// "number: name", the name in parentheses when only the bank-less entry matched.
void GetPatchDisplayName(int track, int program, uint8_t bankMSB, std::string& text, uint8_t bankLSB);
void GetPatchName(int track, int program, uint8_t bankMSB, std::string& text, uint8_t bankLSB);

// Generation marks kept in the mixer's per-track records.
void SetTrackRegenerationMark(int track, bool marked);

void ClearPianoNotes();
// True when the work may be dropped: not modified, saved, or the user said No.
bool AskSaveChanges();
void BeepTwice();
bool IsJukeboxOrBatchBusy();
// Track states for the remote partner window (track 0: all 48).
void SendTrackStatusToCompanion(int track);
void SendTrackTypeToCompanion(int track);

// Writes metronome clicks from the start of fromBar up to the start of
// thruBar into an empty track.
void FillTrackWithMetronome(int track, int fromBar, int thruBar);

}  // namespace vx
