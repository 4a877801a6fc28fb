#include "views/midi/drum_fill.h"

#include <algorithm>

#include "core/error_box_hook.h"
#include "core/file_system.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "editing/range_helpers.h"
#include "editing/song_clipboard_release.h"
#include "editing/song_range_edits.h"
#include "editing/tempo_clipboard.h"
#include "editing/undo_history.h"
#include "engine/vxseq32.h"
#include "settings/ini_variables.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "songfiles/smf_reader.h"
#include "transport/transport.h"
#include "views/midi/bar_window_core.h"
#include "views/midi/drum_grid.h"

namespace vx {

uint16_t FillFromBar = 1, FillThruBar = 100;

namespace {

constexpr uint8_t kFillUndoCommand = 17;

bool HasExtension(const std::string& path, const char* ext) {
  if (path.size() < 3) return false;
  std::string tail = path.substr(path.size() - 3);
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == ext;
}

// The clipboard's end rounded up to the end of its beat.
void RoundClipboardEndToBeat() {
  uint16_t measure = 0;
  uint8_t beat = 0;
  int32_t ticks = 0;
  TickToMBT(ClipboardThru, measure, beat, ticks);
  ChaseMeterToTick(ClipboardThru);
  int32_t end = 0;
  if (beat >= Song.MeterVars->Numerator) MBTToTick(end, static_cast<uint16_t>(measure + 1), 1, 0);
  else MBTToTick(end, measure, static_cast<uint8_t>(beat + 1), 0);
  ClipboardThru = end - 1;
}

// The fill itself once the range and the file are known; the current track is the chosen one.
TFillOutcome Fill(const std::string& file, int track, int fromBar, int thruBar) {
  const int32_t from = BarFirstTick(fromBar);
  const int32_t thru = BarFirstTick(thruBar + 1) - 1;
  const uint8_t meterNumerator = BarMeterNumerator();  // the meter of the bar after the range
  const int32_t length = thru - from + 1;
  if (HasExtension(file, ".DP")) {
    SetWaitCursor(true);
    ClearSongClipboard();
    FreeTempoUndoCopy();
    std::string name = file;
    ReadMIDIFile(name, true, false, false, false);
    if (ClipboardEventCount <= 0) {
      SetWaitCursor(false);
      return TFillOutcome::KeepOpen;
    }
    // The clipboard's slots are MIDI slots (level 0 of the kinds is the clipboard's).
    for (int s = 1; s <= kTrackSlotCount; ++s) UndoVars.UndoLevelTrackKinds[0][s] = 1;
    if (!AddUndoLevel(kFillUndoCommand, false, track)) {
      SetWaitCursor(false);
      return TFillOutcome::KeepOpen;
    }
    RoundClipboardEndToBeat();
    ChaseAllTracks(from);
    const int32_t repeats = DrumPatternRepeats(length, ClipboardThru - ClipboardFrom + 1);
    if (Song.TrackEventHeads[track]) DeleteTrackEventsInRange(from, thru, track, false);
    // With other tracks selected besides the chosen one the paste refuses
    // (its message 343): the range stays cleared and Undo brings it back.
    PasteMidiClipboard(from, repeats, true, thru, 1);
    SetWaitCursor(false);
    return TFillOutcome::Filled;
  }
  if (HasExtension(file, ".DG")) {
    // The song clipboard and the kept tempo copy go as they do for a pattern file.
    ClearSongClipboard();
    FreeTempoUndoCopy();
    if (!ReadFillDrumGrid(file)) {
      SetWaitCursor(false);
      return TFillOutcome::Close;
    }
    if (!AddUndoLevel(kFillUndoCommand, false, track)) {
      SetWaitCursor(false);
      return TFillOutcome::KeepOpen;
    }
    SetWaitCursor(true);
    if (Song.TrackEventHeads[track]) DeleteTrackEventsInRange(from, thru, track, false);
    // The meter is the one the range's conversions left (that of the bar after
    // the range); its numerator counts quarter notes.
    const int32_t ppq = Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
    const int32_t numerator = std::max<int32_t>(meterNumerator, 1);
    RenderDrumGrid(from, std::max<int32_t>(length / (ppq * numerator), 1), thru, numerator);
    SetWaitCursor(false);
    return TFillOutcome::Filled;
  }
  return TFillOutcome::Close;
}

}  // namespace

int32_t DrumPatternRepeats(int32_t rangeTicks, int32_t patternTicks) {
  if (patternTicks <= 0) return 1;
  const int32_t whole = rangeTicks / patternTicks;
  return std::max(whole, 1) + (rangeTicks > whole * patternTicks && whole >= 1 ? 1 : 0);
}

TFillOutcome FillTrackWithDrumPattern(int track, int fromBar, int thruBar) {
  if (!Song.TrackVars || track < 1 || track > kSongTrackCount) return TFillOutcome::KeepOpen;
  if (Song.TrackVars->TrackType[track] == 2 || Song.TrackVars->TrackType[track] == 3) {
    ShowErrorBox(PS(1570), "");
    return TFillOutcome::KeepOpen;
  }
  if (thruBar < fromBar) {
    ShowOKBox(PS(337));
    return TFillOutcome::KeepOpen;
  }
  if (CurrentDrumPattern.empty()) {
    ShowErrorBox(PS(338), "");
    return TFillOutcome::KeepOpen;
  }
  if (!FileExistsFF(CurrentDrumPattern)) {
    ShowErrorBox(PS(339) + " " + CurrentDrumPattern, "");
    return TFillOutcome::KeepOpen;
  }
  const int32_t previous = Song.TrackVars->CurrentTrack;
  Song.TrackVars->CurrentTrack = track;
  const TFillOutcome outcome = Fill(CurrentDrumPattern, track, fromBar, thruBar);
  Song.TrackVars->CurrentTrack = previous;
  if (outcome == TFillOutcome::Filled) {
    // Without caching at play start the new drum patches are sent to the
    // ports now, with the engine pointing at the refilled track.
    if (Ini.CachePatches == 0) {
      AssignAllTrackPointers();
      CacheThePatches(true);
    }
    Song.SongModified = true;
    UpdateSongEnd();
    if (BarWindowHooks.SongChanged) BarWindowHooks.SongChanged();
  }
  return outcome;
}

}  // namespace vx
