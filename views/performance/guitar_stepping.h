#pragma once
// Walking a track note by note or chord by chord while the song is stopped,
// as the guitar view's "<", ">", "<-" and "->" buttons and the main window's
// group steps do. The cursor is the track's chase cursor; each stepped event
// is handed to the caller to sound (or to the notation windows).
#include <cstdint>
#include <functional>

#include "core/shared_records.h"

namespace vx {

struct TGuitarStepState {
  bool StepAtStart = false;  // the cursor is on the first event, not yet stepped over
  int32_t AdvanceGroupStartTick = -1;
  int32_t AdvanceGroupLastTick = -1;
  int32_t BackupGroupStartTick = -1;
  int32_t BackupGroupLastTick = -1;
  bool StepToStaff = false;
};
extern TGuitarStepState GuitarStepState;

// Forgets the remembered groups (an undo or a new song changes the lists).
void ClearGuitarStepping();

struct TGroupThresholds {
  int32_t NoteGap = 1;  // ticks between two notes of one chord
  int32_t Spread = 1;   // ticks from the chord's first to its last note
};
// From the chord-separation settings at the song's stored tempo, or, for a
// distance d > 0 (ticks at 120 PPQ), from d.
TGroupThresholds GroupThresholds(int32_t distance);

using TStepSink = std::function<void(EvPntr e, int track)>;

// A note-on directly followed by controller 85 value 35 marks a bend.
bool IsBendMarkedNote(const EvRec* e);

// One note forward; bendChannel gets the channel (1..16) of a following bend mark, else 0.
bool GuitarAdvance(int track, const TStepSink& sound, int& bendChannel);
bool GuitarBackup(int track, const TStepSink& sound);
bool NewAdvanceGroup(int track, const TGroupThresholds& th, const TStepSink& sound);
bool NewBackupGroup(int track, const TGroupThresholds& th, bool silent, const TStepSink& sound);

}  // namespace vx
