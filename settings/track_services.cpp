/*
 * Answers questions about the tracks and changes them through the shared Song.TrackVars table, the
 * raw bytes of Song.MixerTable and the patch lists. The track searches and type tests rest on
 * HasEvents and GetTrackType, and the patch functions go from a track's list number through
 * TrackList to FindPatchEntry. Saving, undo and the partner window are reached through
 * SettingsHooks, whose entries may be empty and are tested before each call.
 * FillTrackWithMetronome combines these with the meter map to write events.
 */
#include "settings/track_services.h"

#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/window_handles.h"
#include "platform/beep.h"
#include "platform/messages.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/patch_names.h"
#include "settings/program_start.h"
#include "settings/settings_hooks.h"
#include "core/ui_services.h"
#include "core/flash_messages.h"
#include "song/mixer_table.h"

namespace vx {

namespace {

// Byte offsets into Song.MixerTable. The first two start runs of one byte per track, 48 apart;
// kMixerGenerationRecord is a stride, and the kGeneration offsets count from the start of such a
// record.
constexpr uint32_t kMixerExpression = 384;
constexpr uint32_t kMixerExpressionCompanion = 432;
constexpr uint32_t kMixerGenerationRecord = 352;
constexpr uint32_t kGenerationId = 117;
constexpr uint32_t kGenerationKind = 122;
constexpr uint32_t kGenerationName = 123;
constexpr uint32_t kBeepTwiceOption = 7152;

bool HasEvents(int track) { return Song.TrackEventHeads[track] != nullptr || Song.TrackVars->EventCount[track] != 0; }

// The track must be 1..48, which the callers check, since a wrong number would write over other
// mixer bytes.
void SetMixerExpression(int track, uint8_t value) {
  uint8_t* mixer = reinterpret_cast<uint8_t*>(&Song.MixerTable);
  mixer[kMixerExpression + static_cast<uint32_t>(track - 1)] = value;
  mixer[kMixerExpressionCompanion + static_cast<uint32_t>(track - 1)] = value;
}

const TPatchList* TrackList(int track) {
  int list = GetTrackPatchList(track);
  return list >= 1 && list <= PatchNameVars.PatchListCount ? &PatchNameVars.PatchLists[static_cast<size_t>(list)] : nullptr;
}

// The wildcard works one way: 255 on the track side also accepts an entry with bank 0, but an
// entry with 255 does not accept track bank 0.
bool BankMatches(uint8_t trackValue, uint8_t entryValue) {
  return trackValue == entryValue || (trackValue == 255 && entryValue == 0);
}

void PostToCompanion(uint32_t msg, int track, LPARAM value) {
  HWND partner = SettingsHooks.RemotePartnerWindow ? SettingsHooks.RemotePartnerWindow() : NullWindow;
  if (partner != NullWindow) PostMessage(partner, msg, static_cast<WPARAM>(track), value);
}

}  // namespace

int NextEmptyTrack(int from) {
  if (from >= kSongTrackCount || from < 1) return 0;
  for (int t = from; t <= kSongTrackCount; ++t)
    if (!HasEvents(t)) return t;
  return 0;
}

int NextEmptyTrackAfter(int track) {
  if (track >= kSongTrackCount || track < 0) return 0;
  for (int t = track + 1; t <= kSongTrackCount; ++t)
    if (!HasEvents(t)) return t;
  return 0;
}

int NextMidiOrEmptyTrack(int track) {
  if (track >= kSongTrackCount || track < 0) return 0;
  for (int t = track + 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->TrackType[t] == 1 || !HasEvents(t)) return t;
  return 0;
}

int NextAudioOrEmptyTrack(int track) {
  if (track >= kSongTrackCount || track < 0) return 0;
  for (int t = track + 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->TrackType[t] != 1 || !HasEvents(t)) return t;
  return 0;
}

bool IsEmptyOrMonoAudioTrack(int track) {
  if (track < 1 || track > kTrackSlotCount) return false;
  // Slots above 48 test their own events but their partner's type, because GetTrackType folds the
  // number back.
  return !HasEvents(track) || GetTrackType(track) == 2;
}

bool IsEmptyOrStereoAudioTrack(int track) {
  if (track < 1 || track > kTrackSlotCount) return false;
  return !HasEvents(track) || GetTrackType(track) == 3;
}

bool AnyTrackSoloed() {
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->Solo[t]) return true;
  return false;
}

bool IsTrackSoloed(int track) {
  if (track > kSongTrackCount) track -= kSongTrackCount;
  if (track < 1 || track > kSongTrackCount) return false;
  return Song.TrackVars->Solo[track];
}

void SoloSelectedTracks() {
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Solo[t] = IsTrackSelected(t);
}

void ClearAllSolo() {
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Solo[t] = false;
}

void SoloCurrentTrackOnly() {
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Solo[t] = t == Song.TrackVars->CurrentTrack;
}

void DeselectAllTracks() {
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  if (SettingsHooks.ForgetCurrentTrackSelection) SettingsHooks.ForgetCurrentTrackSelection();
}

uint8_t GetTrackType(int track) {
  if (track > kSongTrackCount) track -= kSongTrackCount;
  if (track < 1 || track > kSongTrackCount) return 0;
  return Song.TrackVars->TrackType[track];
}

void AdjustTrackForTypeChange(int track, uint8_t oldType, uint8_t newType) {
  if (track < 1 || track > kSongTrackCount) return;
  // Only a change between MIDI and audio matters; mono to stereo and back touches neither the
  // mixer nor the port.
  const bool wasMidi = oldType == 1, isMidi = newType == 1;
  const bool wasAudio = oldType == 2 || oldType == 3, isAudio = newType == 2 || newType == 3;
  if (wasMidi && isAudio) {
    SetMixerExpression(track, 0);
    // Only this track plays through audio port 1; its neighbours keep their ports.
    Song.TrackVars->Port[track] = 1;
  } else if (wasAudio && isMidi) {
    SetMixerExpression(track, 127);
  }
}

EvPntr FindLastAudioEvent(EvPntr first, EvPntr last) {
  EvPntr found = nullptr;
  for (EvPntr e = first; e; e = e->next) {
    if (e->EventType == kAudioEventType) found = e;
    // The test comes after the type check so that last itself counts; with a null last the walk
    // runs to the end of the list.
    if (e == last) break;
  }
  return found;
}

int GetTrackPatchList(int track) {
  // A DefaultPatchList of 0 switches patch lists off even for tracks that have a list of their
  // own.
  if (Ini.DefaultPatchList == 0) return 0;
  if (track >= 1 && track <= kSongTrackCount && PatchNameVars.TrackPatchList[static_cast<size_t>(track)] != 0)
    return PatchNameVars.TrackPatchList[static_cast<size_t>(track)];
  return Ini.DefaultPatchList;
}

int GetPatchNumberBase(int track) {
  if (Ini.DefaultPatchList == 0) return Ini.PatchNumberBase;
  const TPatchList* list = TrackList(track < 1 ? 0 : track);
  if (!list || list->Base > 1) return Ini.PatchNumberBase;
  return list->Base;
}

int FindPatchEntry(int track, int program, uint8_t bankMSB, uint8_t bankLSB) {
  const TPatchList* list = TrackList(track);
  if (!list || list->Base > 1) return -1;
  // Last alone does not bound the vector, so its size is tested too. The first match wins, and the
  // result is an index into Entries, not a program number.
  for (int p = list->Base; p <= list->Last && p < static_cast<int>(list->Entries.size()); ++p) {
    const TPatchEntry& e = list->Entries[static_cast<size_t>(p)];
    if (e.Program == program && BankMatches(bankMSB, e.BankMSB) && BankMatches(bankLSB, e.BankLSB)) return p;
  }
  return -1;
}

int FindPatchListEntry(int track) {
  if (track < 1 || track > kSongTrackCount) return -1;
  return FindPatchEntry(track, static_cast<uint8_t>(Song.TrackVars->Patch[track]), Song.TrackVars->BankMSB[track],
                        Song.TrackVars->BankLSB[track]);
}

void GetPatchName(int track, int program, uint8_t bankMSB, std::string& text, uint8_t bankLSB) {
  text.clear();
  if (track < 1 || track > kSongTrackCount || program < 0 || program > 127 || Ini.DefaultPatchList == 0) return;
  const TPatchList* list = TrackList(track);
  if (!list) return;
  int p = FindPatchEntry(track, program, bankMSB, bankLSB);
  if (p >= 0) {
    text = list->Entries[static_cast<size_t>(p)].Name;
    return;
  }
  // Asking with 255 for both banks finds entries whose banks are 0 or 255. If bank 5 has no
  // program 10 but bank 0 does, that name comes back in parentheses.
  p = FindPatchEntry(track, program, 255, 255);
  if (p >= 0) text = "(" + list->Entries[static_cast<size_t>(p)].Name + ")";
}

void GetPatchDisplayName(int track, int program, uint8_t bankMSB, std::string& text, uint8_t bankLSB) {
  text.clear();
  if (track < 1 || track > kSongTrackCount || program < 0 || program > 127) return;
  std::string name;
  GetPatchName(track, program, bankMSB, name, bankLSB);
  // The base moves only the shown number: program 0 with base 1 reads "1: " and the name.
  text = std::to_string(program + GetPatchNumberBase(track)) + ": " + name;
}

void SetTrackRegenerationMark(int track, bool marked) {
  uint8_t* mixer = reinterpret_cast<uint8_t*>(&Song.MixerTable);
  if (track < 1 || track > kSongTrackCount) return;
  // The factor is track + 1, so track 1 has its record at 352 * 2 = byte 704 of the table.
  uint8_t* rec = mixer + kMixerGenerationRecord * static_cast<uint32_t>(track + 1);
  rec[kGenerationKind] = marked ? 4 : 0;
  rec[kGenerationName] = 0;
  for (uint32_t i = 0; i < 4; ++i) rec[kGenerationId + i] = 0;
}

void ClearPianoNotes() {
  if (SettingsHooks.ClearPianoNotes) SettingsHooks.ClearPianoNotes();
}

bool AskSaveChanges() {
  if (!Song.SongModified) return true;
  int answer = AskYesNoCancelQuestion(PS(753));
  // 7 is No and 6 is Yes in the Windows message box codes; any other answer, such as Cancel, keeps
  // the song.
  if (answer == 7) return true;
  if (answer != 6) return false;
  // A missing or failed save counts like Cancel, so the changes are not dropped.
  if (!SettingsHooks.SaveSong || !SettingsHooks.SaveSong()) return false;
  if (SettingsHooks.AddToRecentFiles && !CurrentSongFile.empty()) SettingsHooks.AddToRecentFiles(CurrentSongFile);
  return true;
}

void BeepTwice() {
  if (MainOptions.GetByte(kBeepTwiceOption) == 0) return;
  if (SettingsHooks.BatchConvertBusy && SettingsHooks.BatchConvertBusy()) return;
  MessageBeep(0);
  BusyWait(100);
  MessageBeep(0);
}

bool IsJukeboxOrBatchBusy() {
  return (SettingsHooks.JukeboxMode && SettingsHooks.JukeboxMode()) ||
         (SettingsHooks.BatchConvertBusy && SettingsHooks.BatchConvertBusy());
}

void SendTrackStatusToCompanion(int track) {
  auto send = [](int t) {
    uint8_t state = Song.TrackVars->PlayState[t];
    // The solo flag sits above the state byte: a soloed track in state 2 sends 258, and state 0 is
    // sent as 1.
    PostToCompanion(WM_USER + 16, t, (Song.TrackVars->Solo[t] ? 256 : 0) + (state > 0 ? state : 1));
  };
  if (track == 0) {
    for (int t = 1; t <= kSongTrackCount; ++t) send(t);
  } else if (track >= 1 && track <= kSongTrackCount) {
    send(track);
  }
}

void SendTrackTypeToCompanion(int track) {
  auto send = [](int t) { PostToCompanion(WM_USER + 17, t, Song.TrackVars->TrackType[t]); };
  if (track == 0) {
    for (int t = 1; t <= kSongTrackCount; ++t) send(t);
  } else if (track >= 1 && track <= kSongTrackCount) {
    send(track);
  }
}

void FillTrackWithMetronome(int track, int fromBar, int thruBar) {
  if (track < 1 || track > kSongTrackCount || !MetroRec || !MetroRec2) return;
  if (HasEvents(track)) {
    ShowFlashMessage(7000, PS(5384) + " " + std::to_string(track) + " " + PS(5385));
    return;
  }
  Song.TrackVars->TrackType[track] = 1;
  if (SettingsHooks.AddUndoLevel && !SettingsHooks.AddUndoLevel(254, track, PS(5386))) return;

  const int32_t start = MeasureToTick(fromBar);
  ChaseAllTracks(start);
  ChaseMeterToTick(start);
  // One tick short of thruBar, so the loop test at the end does not go on to that bar's first
  // beat.
  const int32_t last = MeasureToTick(thruBar) - 1;
  const int32_t tpb0 = Song.MeterVars->TicksperBeat > 0 ? Song.MeterVars->TicksperBeat : 1;
  // Whole beats are counted from MeterOffset, not from tick 0: offset 100, 120 ticks per beat and
  // start 340 give 100 + 240 = 340.
  int32_t tick = Song.MeterVars->MeterOffset + (start - Song.MeterVars->MeterOffset) / tpb0 * tpb0;
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  if (start % ppq != 0) tick += tpb0;

  Song.TrackVars->Channel[track] = 0;
  Song.TrackVars->PlayState[track] = 2;
  Song.TrackVars->Port[track] = MetroRec->Port;
  SetMixerExpression(track, 127);

  const int length = MetroRec2->ThreeBeatPattern ? 3 : 4;
  do {
    // The meter is read afresh for each click, so a meter change inside the range alters both the
    // beat number and the step to the next click.
    ChaseMeterToTick(tick);
    const int32_t tpb = Song.MeterVars->TicksperBeat > 0 ? Song.MeterVars->TicksperBeat : 1;
    const int num = Song.MeterVars->Numerator > 0 ? Song.MeterVars->Numerator : 4;
    int beat = ((tick - Song.MeterVars->MeterOffset) / tpb) % num + 1;
    // A repeated pattern wraps: with length 3 in a bar of 7, beat 4 becomes 1, and beat 6 gives 0,
    // which is put back to 3.
    if (MetroRec2->RepeatPattern && beat > length) {
      beat %= length;
      if (beat == 0) beat = length;
    }
    // Beats past the fourth use the fourth sound, which also keeps the index in 1..4.
    if (beat > 4) beat = 4;
    InsertEvent(track, MetroRec->Status, MetroRec2->BeatNote[beat], MetroRec2->BeatVelocity[beat], tick,
                MetroRec->Length, false);
    // The song end moves only forward here, so a song longer than the clicks keeps its length.
    if (Song.TimeVars && Song.TimeVars->EndTick < tick) Song.TimeVars->EndTick = tick;
    tick += tpb;
  } while (tick <= last);

  RecountMidiTracks();
  Song.SongModified = true;
  for (HWND w : {TrackSheetHandle, BarsWindowHandle, TracksWindowHandle})
    if (w != NullWindow) PostMessage(w, WM_USER + 1, 0, 0);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
}

}  // namespace vx
