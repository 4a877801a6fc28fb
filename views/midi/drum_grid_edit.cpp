/*
 * Moves the editor's focus over the shared drum grid, edits velocities there, and auditions the
 * pattern through the song's own playback. Edits reach the grid through TDrumGridFocus::Set, which
 * also raises DrumGridModified, while the moves decide through StartedEditingCell whether the next
 * digit replaces or extends a value. BeginPatternPlay saves the song state it is about to change
 * in PatternPlayState, and EndPatternPlay must follow once playback has stopped to restore it.
 */
#include "views/midi/drum_grid_edit.h"

#include <algorithm>
#include <cmath>

#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "editing/track_operations.h"
#include "engine/vxseq32.h"
#include "settings/config_file.h"
#include "settings/song_settings.h"
#include "settings/track_services.h"
#include "transport/transport.h"
#include "song/mixer_table.h"
#include "views/midi/bar_window_core.h"
#include "views/midi/drum_grid.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TDrumGridEdit DrumEdit;
namespace {

constexpr int kPatternTrack = 48;
constexpr uint32_t kSongLoopModeByte = 6436;

int LastColumn(int resolution) { return resolution == 3 ? 15 : kDrumSteps; }

}  // namespace

bool DrumColumnHidden(int column, int resolution) { return resolution == 3 && column % 4 == 0; }

// Hidden columns are multiples of 4 and never adjacent, so one extra step is enough: at resolution
// 3, column 5 goes to 3.
void TDrumGridFocus::Left(int resolution) {
  if (Col <= 1) return;
  --Col;
  if (DrumColumnHidden(Col, resolution)) --Col;
  StartedEditingCell = true;
}

void TDrumGridFocus::Right(int resolution) {
  if (Col >= kDrumSteps) return;
  ++Col;
  if (DrumColumnHidden(Col, resolution)) ++Col;
  // At resolution 3, column 15 steps to 16, which is hidden, then to 17; this brings it back to
  // 15.
  Col = std::min(Col, LastColumn(resolution));
  StartedEditingCell = true;
}

void TDrumGridFocus::Up() {
  if (Row > 0) --Row;
  StartedEditingCell = true;
}

void TDrumGridFocus::Down() {
  if (Row < kDrumRows - 1) ++Row;
  StartedEditingCell = true;
}

void TDrumGridFocus::Next(int resolution) {
  ++Col;
  if (DrumColumnHidden(Col, resolution)) ++Col;
  if (Col > LastColumn(resolution)) {
    Col = 1;
    Row = Row >= kDrumRows - 1 ? 0 : Row + 1;
  }
  StartedEditingCell = true;
}

void TDrumGridFocus::Previous(int resolution) {
  --Col;
  // From column 1 this tests column 0, which counts as hidden at resolution 3 and gives -1; the
  // test below 1 covers both cases and wraps to the last column.
  if (DrumColumnHidden(Col, resolution)) --Col;
  if (Col < 1) {
    Col = LastColumn(resolution);
    Row = Row <= 0 ? kDrumRows - 1 : Row - 1;
  }
  StartedEditingCell = true;
}

int TDrumGridFocus::Value() const { return DrumGridVars.DrumGridCells[Row][Col - 1]; }

void TDrumGridFocus::Set(int value) {
  DrumEdit.DrumGridModified = true;
  DrumGridVars.DrumGridCells[Row][Col - 1] = static_cast<int8_t>(std::clamp(value, -1, 127));
}

// On a fresh cell, typing 6, 4, 5 gives 6, then 64, then 645 cut to 127. An empty cell (-1) counts
// as 0.
void TDrumGridFocus::Digit(int digit) {
  int start = 0;
  if (StartedEditingCell) StartedEditingCell = false;
  else start = std::max(Value(), 0);
  const int value = start < 100 ? start * 10 + digit : start;
  Set(std::min(value, 127));
}

void TDrumGridFocus::Backspace() {
  const int v = Value();
  // Cleared so that a following digit extends what is left: 64 becomes 6, and typing 1 then gives
  // 61.
  StartedEditingCell = false;
  Set(v < 10 ? -1 : v / 10);
}

void TDrumGridFocus::Step(int delta) { Set(std::clamp(Value() + delta, -1, 127)); }

// Clicking the cell that already has the focus keeps the typing state, so digits go on extending
// its value.
bool TDrumGridFocus::Focus(int row, int col, int resolution) {
  if (row < 0 || row >= kDrumRows || col < 1 || col > kDrumSteps || DrumColumnHidden(col, resolution)) return false;
  if (row != Row || col != Col) StartedEditingCell = true;
  Row = row;
  Col = col;
  return true;
}

bool BeginPatternPlay() {
  // A second start while active would overwrite the saved song state with the state of the pattern
  // play.
  if (!Song.TrackVars || !Song.TimeVars || DrumEdit.PatternPlayState.Active) return false;
  if (Song.TrackEventHeads[kPatternTrack] || Song.TrackVars->EventCount[kPatternTrack] != 0) {
    ShowErrorBox(PS(1116), "");
    return false;
  }
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  const int resolution = DrumGridVars.GridResolution == 3 ? 3 : 4;
  const int32_t step = static_cast<int32_t>(std::lround(static_cast<double>(ppq) / resolution));
  int notes = 0;
  // All 16 columns are taken. At resolution 3, cells left in a hidden column still sound, on the
  // step of the column before.
  for (int g = 1; g <= kDrumSteps; ++g)
    for (int r = 0; r < kDrumRows; ++r) {
      const int v = DrumGridVars.DrumGridCells[r][g - 1];
      if (v < 0) continue;
      InsertEvent(kPatternTrack, 0x99, ConfigVars.DefaultDrumMap[r] & 0x7F, static_cast<uint8_t>(v),
                  DrumStepOfColumn(g, resolution) * step, 20, false);
      ++notes;
    }
  // Nothing has been saved or switched yet, so an empty grid can return without any restoring.
  if (notes == 0) return false;
  TPatternPlayState& s = DrumEdit.PatternPlayState;
  s.Active = true;
  s.Position = Song.TimeVars->CurrentTick.load();
  s.EndTick = Song.TimeVars->EndTick;
  s.CurrentTrack = Song.TrackVars->CurrentTrack;
  s.LoopCount = Song.TrackVars->LoopCount[kPatternTrack];
  s.PlayState = Song.TrackVars->PlayState[kPatternTrack];
  s.TrackType = Song.TrackVars->TrackType[kPatternTrack];
  s.Volume = Song.MixerTable.Volume[kPatternTrack];
  s.SoloMode = Song.Switches->SoloMode.load();
  s.SoloCurrentTrack = Song.Switches->SoloCurrentTrack.load();
  for (int t = 1; t <= kSongTrackCount; ++t) s.Solo[t] = Song.TrackVars->Solo[t];
  s.SongLoop = SongSettings.GetByte(kSongLoopModeByte);
  s.LoopButtonOn = Song.LoopButtonOn;
  s.Modified = Song.SongModified;

  ChaseAllTracks(0);
  Song.TimeVars->CurrentTick.store(0);
  Song.TrackVars->LoopCount[kPatternTrack] = 100;
  // Bar 101 begins where 100 passes of one bar end, matching the loop count of 100.
  Song.TimeVars->EndTick = BarFirstTick(101);
  // CurrentTrack has to be the pattern track before SoloCurrentTrackOnly is called.
  Song.TrackVars->CurrentTrack = kPatternTrack;
  Song.Switches->SoloMode.store(true);
  Song.Switches->SoloCurrentTrack.store(true);
  SoloCurrentTrackOnly();
  Song.TrackVars->PlayState[kPatternTrack] = 2;
  Song.TrackVars->TrackType[kPatternTrack] = 1;
  Song.MixerTable.Volume[kPatternTrack] = 127;
  SongSettings.SetByte(kSongLoopModeByte, 0);
  Song.LoopButtonOn = false;
  return true;
}

// Does nothing unless a play is active, so a repeated call is harmless.
void EndPatternPlay() {
  TPatternPlayState& s = DrumEdit.PatternPlayState;
  if (!s.Active) return;
  s.Active = false;
  EraseTrack(kPatternTrack, true);
  UpdateSongEnd();
  Song.TrackVars->PlayState[kPatternTrack] = s.PlayState;
  Song.TrackVars->TrackType[kPatternTrack] = s.TrackType;
  Song.MixerTable.Volume[kPatternTrack] = s.Volume;
  Song.Switches->SoloMode.store(s.SoloMode);
  Song.Switches->SoloCurrentTrack.store(s.SoloCurrentTrack);
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Solo[t] = s.Solo[t];
  Song.TrackVars->CurrentTrack = s.CurrentTrack;
  Song.TimeVars->CurrentTick.store(s.Position);
  Song.TrackVars->LoopCount[kPatternTrack] = s.LoopCount;
  // Put back after UpdateSongEnd, so that the saved end is the one that stays.
  Song.TimeVars->EndTick = s.EndTick;
  SongSettings.SetByte(kSongLoopModeByte, s.SongLoop);
  Song.LoopButtonOn = s.LoopButtonOn;
  RecountMidiTracks();
  // Restored after the erase and the recount, so auditioning does not leave the song marked as
  // changed by them.
  Song.SongModified = s.Modified;
  ChaseAllTracks(s.Position);
  ChaseTempoToTick(s.Position);
}

void SetTempoFromKeys(double bpm) {
  if (!Song.TempoVars || bpm == Song.TempoVars->BPM) return;
  bpm = std::clamp(bpm, 5.0, 500.0);
  Song.SongModified = true;
  // The engine is held inactive while the tempo map is changed and recalculated; its earlier
  // state, on or off, returns as the last step.
  const bool was = Song.Switches->EngineActive.exchange(false);
  Song.Switches->TempoOverride = true;
  Song.TempoVars->BPM = bpm;
  // The tempo goes into the record at the cursor, or the last record when there is no cursor; with
  // neither, only BPM changes.
  if (TempoRec* r = TempoCursor ? TempoCursor : TempoTail) r->Tempo = bpm;
  RecalcTempoMapMs();
  // A playing pattern takes the new tempo at once.
  const int32_t now = Song.TimeVars->CurrentTick.load();
  if (Song.Switches->ClockRunning.load()) DLLChaseTempo(now);
  else ChaseTempoToTick(now);
  CalcSongStart(now);
  Song.Switches->TempoOverride = false;
  Song.Switches->EngineActive.store(was);
}

}  // namespace vx
