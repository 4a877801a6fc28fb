/*
 * Turns what one recording captured into song data on tracks. Live input collects in a
 * time-ordered scratch list, while mixer moves, keyboard events and sysex wait in lists of their
 * own in Takes, and audio waits in one temporary file per input port. When recording ends,
 * FinishRecordedTakes brings each list through the scratch list in turn, asks about it and merges
 * it into a track, with the pending audio placed along the way. A looped take goes through
 * FinishLoopedTakes, which can cut it into passes and run FinishRecordedTakes once for each, so
 * the flags in Takes carry answers from one run to the next.
 */
#include "transport/recorded_takes.h"

#include "song/mixer_table.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/wave_file.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/wave_in_record.h"
#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/time_rounding.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "platform/paths.h"
#include "plugins/plugin_host_install.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/settings_hooks.h"
#include "settings/song_settings.h"
#include "settings/sysex_data.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/mixer_table.h"
#include "song/song_audio_format.h"
#include "song/song_notice.h"
#include "song/tempo_map.h"
#include "song/track_settings.h"
#include "songfiles/seq_writer.h"
#include "transport/transport.h"
#include "transport/transport_services.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TRecordedTakes Takes;
// Each row holds one mixer setting for all song tracks. Tracks count from 1 and columns from 0, so
// the pan of track 5 is in [1][4].
void NoteTakeStartMixer() {
  for (int t = 1; t <= kSongTrackCount; ++t) {
    Takes.TakeStartMixer[0][t - 1] = Song.MixerTable.Volume[t];
    Takes.TakeStartMixer[1][t - 1] = Song.MixerTable.Pan[t];
    Takes.TakeStartMixer[2][t - 1] = Song.MixerTable.ChorusOrAux2Send[t];
    Takes.TakeStartMixer[3][t - 1] = Song.MixerTable.ReverbOrAux1Send[t];
    Takes.TakeStartMixer[4][t - 1] = Song.MixerTable.ModulationOrAux3Send[t];
    Takes.TakeStartMixer[5][t - 1] = Song.MixerTable.ExpressionOrAux4Send[t];
  }
}

namespace {

// This and the next constant are keys handed to SongSettings.GetInt32, not tick positions.
constexpr uint32_t kLoopStartTick = 6424;
constexpr uint32_t kLoopEndTick = 6428;
constexpr uint32_t kSplitUndoKind = 16;

// A take's undo level was made for the whole split.
bool SplitUndoMade = false;

// The range test comes first because t indexes the track arrays; a track number of 0 or one past
// the song tracks simply gives false.
bool IsMidiTrack(int t) { return t >= 1 && t <= kSongTrackCount && Song.TrackVars->TrackType[t] == 1; }
// Types 2 and 3 both count as audio: FinishAudioTake gives a type 2 track one channel file and a
// type 3 track a pair.
bool IsAudioTrack(int t) {
  return t >= 1 && t <= kSongTrackCount && (Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3);
}
// There is no range test here, so the caller must pass a valid track slot.
bool HasEvents(int t) { return Song.TrackVars->EventCount[t] > 0 && Song.TrackEventHeads[t] != nullptr; }

// PostMessage with a null window would post to the calling thread's own queue, so a closed window
// is skipped.
void PostTo(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  if (w != NullWindow) PostMessage(w, msg, wp, lp);
}

// At least 1 even when no port is reported, so loops over the ports still handle the take file of
// port 1.
int32_t InputPorts() {
  return std::max<int32_t>(1, AudioMod.AudioInputPortCount.load());
}

void FreeChain(EvPntr first, EvPntr last) {
  if (!first) return;
  EvPntr walk = nullptr;
  FreeEventRange(walk, first, last, false);
}

// The list is reset after its nodes are freed, so a second call finds it empty and does nothing.
void FreeRecordedList(TRecordedList& l) {
  FreeChain(l.Head, l.Tail);
  l = TRecordedList{};
}

// The walk ends at ScratchTail rather than relying on a null next there; the other walks over the
// scratch list do the same.
int32_t CountScratch() {
  int32_t n = 0;
  for (EvPntr e = ScratchHead; e; e = e == ScratchTail ? nullptr : e->next) ++n;
  return n;
}

// Input played during the count-in is stored at the start tick; how many
// ticks before the start each such event came, until its notes are paired.
std::unordered_map<const EvRec*, int32_t> CountInLeads;

// 0 means the event was not played in the count-in, so its time stamp is its real time.
int32_t CountInLead(const EvRec* e) {
  const auto it = CountInLeads.find(e);
  return it == CountInLeads.end() ? 0 : it->second;
}

// Unlinks e (whose predecessor is prev, nil for the head) from the scratch
// list and frees it; returns the event after it.
EvPntr RemoveScratchEvent(EvPntr prev, EvPntr e) {
  // The map is keyed by address, and a freed node's address can be handed out again, so the entry
  // has to go before the node does.
  CountInLeads.erase(e);
  EvPntr next = e == ScratchTail ? nullptr : e->next;
  if (prev) prev->next = next;
  else ScratchHead = next;
  // When the last event goes, its predecessor becomes the tail; for a list of one, prev is nil and
  // both head and tail end up nil.
  if (e == ScratchTail) ScratchTail = prev;
  if (ScratchCursor == e) ScratchCursor = next;
  e->next = nullptr;
  FreeChain(e, e);
  --Takes.ScratchEventCount;
  return next;
}

// Ownership of the nodes passes to the scratch list. What was there is freed first, and l is
// emptied so that the same nodes are not freed twice.
void MoveListIntoScratch(TRecordedList& l) {
  FreeScratchTake();
  ScratchHead = ScratchCursor = l.Head;
  ScratchTail = l.Tail;
  Takes.ScratchEventCount = l.Count;
  l = TRecordedList{};
}

// In MIDI a note-on with velocity 0 also ends a note, so 0x93 with ByteC 0 counts here just as
// 0x83 does.
bool IsNoteOff(const EvRec* e) {
  return (e->EventType & 0xF0) == 0x80 || ((e->EventType & 0xF0) == 0x90 && e->ByteC == 0);
}

// Callers pass track 0 where the change may reach tracks other than the record track. Without the
// hook no undo level is made.
void AddUndo(int32_t track) {
  if (SettingsHooks.AddUndoLevel) SettingsHooks.AddUndoLevel(kSplitUndoKind, track, std::string());
}

void ShowWait(bool on) {
  SetWaitCursor(on);
}

std::string TrackNameOf(int t) { return t >= 1 && t <= kTrackSlotCount ? TrackNames[t] : std::string(); }

// The name is cut to 28 bytes, and a slot number out of range stores nothing.
void NameTrack(int t, const std::string& name) {
  const std::string n = name.substr(0, 28);
  if (t >= 1 && t <= kTrackSlotCount) TrackNames[t] = n;
  if (MainOptions.GetBool(MainOpt::RealTimeEffects)) NotifySong(TSongChange::Tracks, kNoticePluginTrackRenamed, t);
}

// The new type is stored before AdjustTrackForTypeChange runs, so the old one is saved first and
// passed along.
void ChangeTrackType(int t, uint8_t type) {
  const uint8_t old = Song.TrackVars->TrackType[t];
  Song.TrackVars->TrackType[t] = type;
  SetTrackRegenerationMark(t, true);
  AdjustTrackForTypeChange(t, old, type);
}

// The error_code forms used in these file helpers report trouble through ec instead of throwing,
// and here an error reads as "not there".
bool FileExists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}
void EraseFile(const std::string& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}
void RenameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
}
// False means the copy itself failed. A date that can't be carried over still counts as success,
// since the sound data is there.
bool CopyFileKeepingDate(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return false;
  const auto when = std::filesystem::last_write_time(from, ec);
  if (!ec) std::filesystem::last_write_time(to, when, ec);
  return true;
}

// The backup or erasure of one port's take file.
void RetireTakeFile(int32_t port) {
  const std::string take = TakeFilePath("VXATMP", port);
  if (MainOptions.GetBool(MainOpt::BackupPreviousTake)) {
    const std::string backup = TakeFilePath("VXABAK", port);
    EraseFile(backup);
    RenameFile(take, backup);
  } else {
    EraseFile(take);
  }
}

// A take that could not be placed on track is moved out of the way of the
// next recording and named to the user.
void KeepUnplacedTake(const std::string& take, int32_t track) {
  // A port without a take file has nothing to save, so no message is shown.
  if (!FileExists(take)) return;
  std::string kept;
  // Numbers are tried from 1 until a name is free, so earlier kept takes are not overwritten: with
  // 1 and 2 present the take becomes number 3.
  for (int k = 1; kept.empty() || FileExists(kept); ++k) kept = TakeFilePath("VXAKEPT", k);
  std::error_code ec;
  std::filesystem::rename(take, kept, ec);
  // If the rename fails the take is still under its old name, and the message must name that
  // place.
  if (ec) kept = take;
  ShowErrorBox("The audio take could not be placed on track " + std::to_string(track) + ". It is kept in " + kept +
                   ".",
               PS(28));
}

// Inserts at Song.RecordStartTick, so a caller that wants another position changes that first.
// Without the hook it returns false, which callers treat as a take that was not placed.
bool InsertWave(int32_t track, bool keepFile, const std::string& path) {
  return TransportServices.InsertWaveFileIntoTrack &&
         TransportServices.InsertWaveFileIntoTrack(Song.RecordStartTick, track, keepFile, path);
}

// One channel file of a split take onto a track that must be empty or of the given type.
bool PlaceChannelFile(int32_t track, uint8_t type, const std::string& file, const std::string& name) {
  const bool fits = type == 2 ? IsEmptyOrMonoAudioTrack(track) : IsEmptyOrStereoAudioTrack(track);
  // A refused channel file is deleted, which loses nothing: it is a copy split out of the take,
  // and the caller keeps the take file when this returns false.
  if (track > kSongTrackCount || !fits || !InsertWave(track, false, file)) {
    EraseFile(file);
    return false;
  }
  // SplitLoopedAudioTake looks for the next pass's track beyond this one, so it must cover the
  // highest track that received audio.
  Takes.HighestTakeTrack = static_cast<uint8_t>(std::max<int32_t>(Takes.HighestTakeTrack, track));
  Song.TrackVars->PlayState[track] = 2;
  if (Song.TrackVars->TrackType[track] != type) ChangeTrackType(track, type);
  if (TrackNameOf(track).empty()) NameTrack(track, name);
  return true;
}

std::string PortSuffix(int32_t ports, int32_t j) {
  return ports > 1 ? " - " + PS(166) + " " + std::to_string(j) : std::string();
}

// Places the audio files in one of three ways. Stereo recording onto a track that is not type 3
// gives each port two neighbouring type 2 tracks: from track 5, port 2 gets tracks 7 and 8. A type
// 3 track takes one track per port, with the second channel in the slot kSongTrackCount higher.
// Otherwise the take file of port 1 goes whole onto t.
void FinishAudioTake(int32_t t, int32_t ports) {
  // MergeScratchTake empties the punch range only while this flag is false; setting it keeps a
  // later merge from deleting events there after the audio has been placed.
  if (Song.Switches->PunchOn.load()) Takes.PunchRangeCleared = true;
  const bool stereoRec = Ini.StereoRecording != 0;
  if (stereoRec && Song.TrackVars->TrackType[t] == 2 && ports > 0) {
    // Room is made before anything is placed. Two ports from track 5 need tracks 5 to 8, so 6, 7
    // and 8 are checked and a blank track is offered where one is in the way. If the user
    // declines, PlaceChannelFile later turns that channel away and the take is kept as a file.
    for (int j = 1; j <= 2 * ports - 1; ++j) {
      const int tt = t + j;
      if (tt > kSongTrackCount || IsEmptyOrMonoAudioTrack(tt)) continue;
      if (TakeQuestion(PS(1767) + " " + std::to_string(tt) + " " + PS(1768), 9, static_cast<int16_t>(tt)) &&
          TransportServices.InsertBlankTrack && TransportServices.InsertBlankTrack(tt))
        ChangeTrackType(tt, 2);
    }
  }
  if (Song.TrackVars->TrackType[t] == 3 && ports > 1) {
    // Type 3 needs only one track per port, so just the next ports - 1 tracks are checked.
    for (int j = 1; j <= ports - 1; ++j) {
      const int tt = t + j;
      if (tt > kSongTrackCount || IsEmptyOrStereoAudioTrack(tt)) continue;
      if (TakeQuestion(PS(1929) + " " + std::to_string(tt) + "?", 8, static_cast<int16_t>(tt)) &&
          TransportServices.InsertBlankTrack && TransportServices.InsertBlankTrack(tt))
        ChangeTrackType(tt, 3);
    }
  }
  if (stereoRec || Song.TrackVars->TrackType[t] == 3) {
    const bool monoPair = Song.TrackVars->TrackType[t] != 3;
    for (int j = 1; j <= ports; ++j) {
      const int i = j - 1;
      const std::string a = TransportServices.NewTempWaveFileName ? TransportServices.NewTempWaveFileName() : "";
      const std::string b = TransportServices.NewTempWaveFileName ? TransportServices.NewTempWaveFileName() : "";
      // The split is tried only when both temporary names were obtained.
      const bool split = !a.empty() && !b.empty() && TransportServices.SplitStereoTake &&
                         TransportServices.SplitStereoTake(TakeFilePath("VXATMP", j), a, b);
      // If the split of a looped take left no second file, the first channel is used for both
      // sides.
      if (split && Takes.SplittingLoopTake && !FileExists(b)) CopyFileKeepingDate(a, b);
      // The take itself is retired only once its channels are placed.
      if (!split) {
        EraseFile(a);
        EraseFile(b);
        KeepUnplacedTake(TakeFilePath("VXATMP", j), t + (monoPair ? 2 * i : i));
        continue;
      }
      const std::string suffix = PortSuffix(ports, j);
      if (monoPair) {
        // Both sides are tried even if the first fails. The take is retired only when both were
        // placed; otherwise the message names the first track that failed, t + 2 * i, or the one
        // after it when the left side went in.
        const bool left = PlaceChannelFile(t + 2 * i, 2, a, ports > 1 ? PS(1826) + suffix : PS(1765));
        const bool right = PlaceChannelFile(t + 2 * i + 1, 2, b, ports > 1 ? PS(1827) + suffix : PS(1766));
        if (left && right) RetireTakeFile(j);
        else KeepUnplacedTake(TakeFilePath("VXATMP", j), t + 2 * i + (left ? 1 : 0));
      } else {
        const int tt = t + i;
        if (tt > kSongTrackCount || !IsEmptyOrStereoAudioTrack(tt) || !InsertWave(tt, false, a)) {
          EraseFile(a);
          EraseFile(b);
          KeepUnplacedTake(TakeFilePath("VXATMP", j), tt);
          continue;
        }
        // The second channel lives in the upper half of the track slots, so the right side of
        // track 3 is at 3 + kSongTrackCount.
        if (InsertWave(tt + kSongTrackCount, false, b)) RetireTakeFile(j);
        else KeepUnplacedTake(TakeFilePath("VXATMP", j), tt);
        Song.TrackVars->PlayState[tt] = 2;
        Song.TrackVars->PlayState[tt + kSongTrackCount] = 2;
        if (Song.TrackVars->TrackType[tt] != 3) ChangeTrackType(tt, 3);
        Song.TrackVars->TrackType[tt + kSongTrackCount] = 3;
        Takes.HighestTakeTrack = static_cast<uint8_t>(std::max<int32_t>(Takes.HighestTakeTrack, tt));
        if (TrackNameOf(tt).empty()) NameTrack(tt, PS(1930) + suffix);
      }
    }
    return;
  }
  const std::string take = TakeFilePath("VXATMP", 1);
  if (MainOptions.GetBool(MainOpt::BackupPreviousTake)) {
    EraseFile(TakeFilePath("VXABAK", 1));
    // Copied rather than renamed, because the take file itself is still to be inserted below.
    CopyFileKeepingDate(take, TakeFilePath("VXABAK", 1));
  }
  if (InsertWave(t, true, take)) Takes.HighestTakeTrack = static_cast<uint8_t>(std::max<int32_t>(Takes.HighestTakeTrack, t));
  else KeepUnplacedTake(take, t);
}

// Both ends belong to the range, and only an event's start is tested: a note that begins before
// from stays even if it sounds into the range.
void DeleteTrackEventsBetween(int track, int32_t from, int32_t thru) {
  EvPntr e = Song.TrackEventHeads[track];
  while (e) {
    // The tail test and the next pointer are read before UnlinkEvent, which frees the node and can
    // change the track's tail.
    const bool atLast = e == Song.TrackEventTails[track];
    EvPntr next = atLast ? nullptr : e->next;
    if (e->TimeStamp >= from && e->TimeStamp <= thru) {
      UnlinkEvent(track, e);  // frees the node and keeps the counts
    }
    e = next;
  }
}

}  // namespace

std::string RecoverySongPath() { return AudioTempFolderPath() + "#RECOVER.SEQ"; }

// Clears the lists and answers held in memory only; WaveInVars.AudioTakePending and the take files
// on disk are left as they are.
void ResetTakeState() {
  FreeScratchTake();
  FreeRecordedList(Takes.RecordedMixerMoves);
  FreeRecordedList(Takes.RecordedKeyboardEvents);
  FreeRecordedList(Takes.RecordedSysex);
  Takes.RefusedKeepTake = Takes.NoTakeQuestions = Takes.SplittingLoopTake = false;
  Takes.HighestTakeTrack = 0;
  Takes.MoveTakeToMatchingTrack = Takes.LastMidiTrackAnswer = Takes.LastAudioTrackAnswer = false;
  Takes.RemoteQuestionKind = Takes.RemoteQuestionTrack = 0;
  Takes.PunchRangeCleared = Takes.MixerMovesOnOtherTracks = false;
  SplitUndoMade = false;
}

// The count-in leads go too, since their keys are the addresses of the nodes being freed. Calling
// it on an empty list is fine.
void FreeScratchTake() {
  CountInLeads.clear();
  FreeChain(ScratchHead, ScratchTail);
  ScratchHead = ScratchTail = ScratchCursor = nullptr;
  Takes.ScratchEventCount = 0;
}

// Unpacks one input event from two message words. The low half of wParam and the top byte of
// lParam form the tick, the high half of wParam is the count-in lead, and the low three bytes of
// lParam are the MIDI message. For example 0x00601234 and 0x01643C90 give tick 0x11234, lead 96,
// and status 0x90 with data 0x3C and 0x64.
void AddRecordedInput(int32_t wParam, int32_t lParam) {
  const uint32_t msg = static_cast<uint32_t>(lParam);
  const int32_t tick = (wParam & 0xFFFF) | static_cast<int32_t>(((msg >> 24) & 0xFF) << 16);
  const uint8_t status = msg & 0xFF;
  // Only channel messages pass; sysex comes in through RecordIncomingSysex instead.
  if (status < 0x80 || status > 0xEF) return;
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  if (!e) return;
  e->next = nullptr;
  e->EventType = status;
  e->ByteB = (msg >> 8) & 0x7F;
  e->ByteC = (msg >> 16) & 0x7F;
  e->TimeStamp = tick;
  // A length of 0 marks a note as not yet paired; PairScratchNotes looks for it.
  e->Dur = 0;
  e->ScoreBits = 0;
  if (const int32_t before = static_cast<int32_t>(static_cast<uint32_t>(wParam) >> 16)) CountInLeads[e] = before;
  // Input arrives in time order; an earlier stamp is put in its place.
  if (!ScratchHead) {
    ScratchHead = ScratchTail = ScratchCursor = e;
  } else if (ScratchTail->TimeStamp <= tick) {
    ScratchTail->next = e;
    ScratchTail = e;
  } else if (ScratchHead->TimeStamp > tick) {
    e->next = ScratchHead;
    ScratchHead = ScratchCursor = e;
  } else {
    // The event goes behind the last one whose stamp is not later than its own, so events on the
    // same tick keep their order of arrival. The head is known to be no later and the tail to be
    // later, so the walk stops inside the list.
    EvPntr p = ScratchHead;
    while (p != ScratchTail && p->next->TimeStamp <= tick) p = p->next;
    e->next = p->next;
    p->next = e;
  }
  ++Takes.ScratchEventCount;
}

// Pending audio does not count while the click track is recorded, because ChooseAudioTakeTrack
// then gives it no track, mixer moves aside.
bool TakeHasMaterial() {
  return ScratchHead != nullptr || Takes.RecordedMixerMoves.Head || Takes.RecordedKeyboardEvents.Head || Takes.RecordedSysex.Head ||
         (WaveInVars.AudioTakePending && !Song.ClickTrackRecording);
}

// Gives each note-on its length from the first later note-off with the same key and channel, then
// removes the note-offs, so that one event stands for a whole note. Running it again changes
// nothing, since paired notes have a length of at least 1.
void PairScratchNotes() {
  EvPntr prev = nullptr;
  EvPntr e = ScratchHead;
  while (e) {
    // A note that already has its length (an event made by the program) stays as it is.
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0 && e->Dur == 0) {
      bool matched = false;
      EvPntr p2 = e;
      // p2 trails one event behind f, because removing f needs its predecessor.
      for (EvPntr f = e == ScratchTail ? nullptr : e->next; f; p2 = f, f = f == ScratchTail ? nullptr : f->next) {
        if (f->ByteB != e->ByteB || (f->EventType & 0x0F) != (e->EventType & 0x0F)) continue;
        if ((f->EventType & 0xF0) == 0x90 && f->ByteC > 0) break;  // the same note struck again
        // The key test compares only ByteB, so a controller with the same number gets this far and
        // must be passed over.
        if (!IsNoteOff(f)) continue;
        // A note held longer than a duration can say keeps the longest one;
        // one whose ends fell on the same tick lasts one tick. Notes of the
        // count-in, all at the start tick, keep the length they were played.
        const int64_t d = (static_cast<int64_t>(f->TimeStamp) - CountInLead(f)) - (e->TimeStamp - CountInLead(e));
        // With S as the start tick, a note struck 96 ticks before it and released 24 before it has
        // both stamps at S, yet gets (S - 24) - (S - 96) = 72. Released at S + 48, it gets 144.
        e->Dur = static_cast<uint16_t>(std::clamp<int64_t>(d, 1, 65535));
        RemoveScratchEvent(p2, f);
        matched = true;
        break;
      }
      // A note without an end, still held when recording stopped or struck again first, gets
      // velocity 0 and so is removed as a note-off just below.
      if (!matched) {
        e->Dur = 0;
        e->ByteC = 0;
      }
    }
    // This also removes stray note-offs whose note-on was never recorded. prev stays put, since
    // the event behind it is the one that went.
    if (IsNoteOff(e)) {
      e = RemoveScratchEvent(prev, e);
      continue;
    }
    prev = e;
    e = e == ScratchTail ? nullptr : e->next;
  }
  ScratchCursor = ScratchHead;
  Takes.ScratchEventCount = CountScratch();
  CountInLeads.clear();
}

// Keeps events that start from PunchIn through PunchOut, both included. It must run after pairing:
// otherwise the note-off of a note held past PunchOut would be dropped and the note would lose its
// end. A note that starts inside keeps its full length.
void DropScratchOutsidePunch() {
  const int32_t in = Song.TimeVars->PunchIn, out = Song.TimeVars->PunchOut;
  EvPntr prev = nullptr;
  EvPntr e = ScratchHead;
  while (e) {
    if (e->TimeStamp < in || e->TimeStamp > out) {
      e = RemoveScratchEvent(prev, e);
      continue;
    }
    prev = e;
    e = e == ScratchTail ? nullptr : e->next;
  }
  ScratchCursor = ScratchHead;
}

// Moves the scratch list onto the track and returns how many events it held; the caller adds that
// to the event counts. cleanup is false for loop passes, which were paired before they were cut. 0
// means nothing was left to merge.
int32_t MergeScratchTake(int32_t track, bool cleanup) {
  if (cleanup) PairScratchNotes();
  if (cleanup && Song.Switches->PunchOn.load()) DropScratchOutsidePunch();
  if (!ScratchHead) {
    FreeScratchTake();
    return 0;
  }
  const int32_t n = CountScratch();
  // The punch range is emptied at most once per run of FinishRecordedTakes, so a second kind of
  // event does not wipe out the first one just merged.
  if (HasEvents(track) && cleanup && Song.Switches->PunchOn.load() && !Takes.PunchRangeCleared) {
    Takes.PunchRangeCleared = true;
    DeleteTrackEventsBetween(track, Song.TimeVars->PunchIn, Song.TimeVars->PunchOut);
  }
  // Asked again because emptying the punch range may have removed the track's last event.
  if (HasEvents(track)) {
    MergeScratchIntoTrack(track, false);
  } else {
    // An empty track simply takes over the scratch nodes, so no event is copied.
    Song.TrackEventHeads[track] = ScratchHead;
    Song.TrackEventTails[track] = ScratchTail;
    Song.TrackEventCursors[track] = ScratchHead;
    ScratchTail->next = nullptr;
    if (ScratchTail->TimeStamp > Song.TimeVars->EndTick) Song.TimeVars->EndTick = ScratchTail->TimeStamp;
    ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  }
  // Only the pointers are cleared. The nodes now belong to the track, and freeing them here would
  // destroy what was just recorded.
  ScratchHead = ScratchTail = ScratchCursor = nullptr;
  Takes.ScratchEventCount = 0;
  return n;
}

// Tells the remote partner window that a question is open, asks it, then tells the partner that it
// is over. The track is in the upper half of the message value and the kind in the lower: track 5
// with kind 7 gives 327687.
bool TakeQuestion(const std::string& text, int16_t kind, int16_t track) {
  Takes.RemoteQuestionKind = kind;
  Takes.RemoteQuestionTrack = track;
  const HWND partner = SettingsHooks.RemotePartnerWindow ? SettingsHooks.RemotePartnerWindow() : NullWindow;
  PostTo(partner, WM_USER + 1, 1, static_cast<LPARAM>(track) * 65536 + kind);
  bool yes;
  if (partner != NullWindow && TransportServices.AskAnswerable) yes = TransportServices.AskAnswerable(text);
  else yes = AskYesNoQuestion(text);
  PostTo(partner, WM_USER + 2, 0, 0);
  // Refusing this particular question refuses the whole take: FinishRecordedTakes skips the
  // remaining kinds once the flag is set.
  if (!yes && text == PS(747)) Takes.RefusedKeepTake = true;
  return yes;
}

// With the backup option on, the discarded files are renamed to the backup names rather than
// erased.
void DiscardAudioTakeFiles() {
  WaveInVars.AudioTakePending = false;
  const int32_t ports = InputPorts();
  for (int n = 1; n <= ports; ++n) RetireTakeFile(n);
}

// Decides which track receives the events. False means they are to be dropped. track changes only
// when an audio track was to be recorded on and the user agreed to another one.
bool ChooseMidiTakeTrack(bool isMixerMoves, int32_t& track) {
  if (isMixerMoves || !IsAudioTrack(track) || !Takes.MoveTakeToMatchingTrack) return true;
  const int b = NextMidiOrEmptyTrack(track);
  if (b == 0) return false;
  // With questions off, the answer given for an earlier pass applies again.
  if (!Takes.NoTakeQuestions)
    Takes.LastMidiTrackAnswer = TakeQuestion(PS(1658) + " " + std::to_string(b) + "?", 6, static_cast<int16_t>(b));
  if (!Takes.LastMidiTrackAnswer) return false;
  track = b;
  if (Song.TrackVars->TrackType[b] != 1) ChangeTrackType(b, 1);
  else SetTrackRegenerationMark(b, true);
  return true;
}

bool ChooseAudioTakeTrack(bool isMixerMoves, int32_t& track) {
  // Mixer moves are accepted without a change of track. Otherwise a click track take returns false
  // here, and its audio stays pending with its files untouched.
  if (Song.ClickTrackRecording || isMixerMoves) return isMixerMoves;
  // A looped take's pass goes to the empty track its split chose for it.
  if (Takes.SplittingLoopTake && !HasEvents(track)) return true;
  if (!IsMidiTrack(track) || !Takes.MoveTakeToMatchingTrack) return true;
  // Tracks after the record track are tried first, then the search starts over from track 1. If
  // none is empty the audio is discarded.
  int a = NextEmptyTrackAfter(track);
  if (a == 0) a = NextEmptyTrack(1);
  if (a == 0) {
    DiscardAudioTakeFiles();
    return false;
  }
  if (!Takes.NoTakeQuestions)
    Takes.LastAudioTrackAnswer = TakeQuestion(PS(2358) + " " + std::to_string(a) + "?", 7, static_cast<int16_t>(a));
  if (!Takes.LastAudioTrackAnswer) {
    DiscardAudioTakeFiles();
    return false;
  }
  track = a;
  ChangeTrackType(a, Ini.StereoRecording ? 3 : 2);
  return true;
}

// Handles four kinds in order: the scratch list as it stands, mixer moves, keyboard events, sysex.
// Each must leave the scratch list empty, as the next one is moved into it. Pending audio goes
// with the first kind that gets through and is accepted. RecordTrack must be a valid track.
void FinishRecordedTakes(bool keepTake) {
  Takes.HighestTakeTrack = 0;
  Takes.RefusedKeepTake = false;
  const int32_t ports = Takes.SplittingLoopTake ? 1 : InputPorts();
  Takes.PunchRangeCleared = false;
  // The punch switch may be turned off below to steer the merges, so the user's setting is saved
  // and put back at the end.
  const bool savedPunch = Song.Switches->PunchOn.load();
  bool kept = false, punchAsked = false, audioKept = false;
  const int32_t rt = Song.TrackVars->RecordTrack;
  const bool onlyMixerMoves = SongSettings.GetByte(kRecordOnlyMixerMoves) != 0;
  const bool separatePasses = Takes.SplittingLoopTake && MainOptions.GetBool(MainOpt::LoopsOnSeparateTracks);

  for (int kind = 1; kind <= 4; ++kind) {
    std::string question;
    switch (kind) {
      case 1:
        question = PS(747);
        break;
      case 2:
        if (Takes.MixerMovesOnOtherTracks && Takes.RecordedMixerMoves.Head) ShowFlashMessage(8000, PS(1928));
        question = PS(748);
        MoveListIntoScratch(Takes.RecordedMixerMoves);
        break;
      case 3:
        question = Song.ClickTrackRecording || IsMidiTrack(rt) ? PS(747) : PS(5989);
        MoveListIntoScratch(Takes.RecordedKeyboardEvents);
        break;
      default:
        question = PS(3741);
        MoveListIntoScratch(Takes.RecordedSysex);
        break;
    }
    const bool hasEvents = ScratchHead != nullptr;
    if (kind == 1 && onlyMixerMoves) {
      FreeScratchTake();  // only the mixer moves are recorded; audio waits for them
      continue;
    }
    // Pending audio alone is enough to go on, even when this kind has no events.
    bool process = (hasEvents || WaveInVars.AudioTakePending) && !Takes.RefusedKeepTake && keepTake;
    // Keyboard events are not asked about once an earlier kind was kept, as they are part of the
    // same take.
    if (process && !(Takes.NoTakeQuestions || Takes.SplittingLoopTake || (kind == 3 && kept)))
      process = TakeQuestion(question, static_cast<int16_t>(kind), static_cast<int16_t>(rt));
    if (!process) {
      // Audio is given up together with a refused first kind, so the later kinds no longer find it
      // pending.
      if (kind == 1 && WaveInVars.AudioTakePending) DiscardAudioTakeFiles();
      FreeScratchTake();
      continue;
    }
    // Asked once per run; a "no" turns punching off for the remaining kinds as well.
    if (Song.Switches->PunchOn.load() && MainOptions.GetBool(MainOpt::AskKeepPunchIn) && !punchAsked && !Takes.NoTakeQuestions) {
      punchAsked = true;
      if (!TakeQuestion(PS(3742), 5, static_cast<int16_t>(rt))) Song.Switches->PunchOn.store(false);
    }
    if (Takes.SplittingLoopTake) Song.Switches->PunchOn.store(false);

    // The song's start tempo is the first tempo record's, read where it is needed.
    ShowWait(true);
    int32_t t = rt;
    Song.TrackVars->PlayState[t] = 2;
    // For separate passes FinishLoopedTakes has already made one undo level that covers the whole
    // split.
    if (!separatePasses) {
      if (hasEvents && (IsAudioTrack(t) || kind == 2)) AddUndo(0);
      else AddUndo(t);
    }
    if (hasEvents) {
      if (ChooseMidiTakeTrack(kind == 2, t)) {
        if (kind == 2 && !IsMidiTrack(rt) && !audioKept && TransportServices.SaveAudioTrackUndo)
          TransportServices.SaveAudioTrackUndo(rt);
        // Read before the merge, because afterwards the track has events and could no longer be
        // counted as newly used.
        const bool wasEmpty = !HasEvents(t);
        int32_t n;
        if (kind == 2 && TransportServices.MergeRecordedMixerMoves) {
          // The moves went to their own tracks; t counts only what it received.
          TransportServices.MergeRecordedMixerMoves(t, true);
          // The count has to be read before FreeScratchTake sets it to 0.
          n = Takes.ScratchEventCount;
          FreeScratchTake();
        } else {
          n = MergeScratchTake(t, !separatePasses);
        }
        if (n > 0) {
          if (wasEmpty) {
            Song.TrackVars->UsedTrackCount++;
            if (Song.TrackVars->LastUsedTrack < t) Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(t);
          }
          TotalEventCount += n;
          Song.TrackVars->EventCount[t] = Song.TrackVars->EventCount[t] + n;
          Song.TrackVars->PlayState[t] = 2;
        }
        if (Song.ClickTrackRecording && n > 0) {
          NameTrack(t, PS(5995));
          ClickTrack = t;
        }
        if (kind == 2 && TransportServices.ConvertVolumeEventsToNodes) {
          if (Song.Switches->PunchOn.load())
            TransportServices.ConvertVolumeEventsToNodes(t, Song.TimeVars->PunchIn, Song.TimeVars->PunchOut);
          else TransportServices.ConvertVolumeEventsToNodes(t, Song.RecordStartTick, Song.TimeVars->CurrentTick.load());
        }
        // The events may have moved to another track; the audio choice below starts again from the
        // record track.
        t = rt;
      } else {
        FreeScratchTake();
      }
    }
    if (WaveInVars.AudioTakePending) {
      int32_t at = t;
      if (ChooseAudioTakeTrack(kind == 2, at)) {
        FinishAudioTake(at, ports);
        WaveInVars.AudioTakePending = false;
        audioKept = true;
      }
    }
    ShowWait(false);
    ChaseAllTracks(Song.TimeVars->CurrentTick.load());
    PostTo(TrackSheetHandle, WM_USER + 1, 0, 0);
    PostTo(BarsWindowHandle, WM_USER + 1, 0, 0);
    PostTo(TracksWindowHandle, WM_USER + 1, 0, 0);
    PostTo(MainWindowHandle, WM_USER + 10, 1, 0);
    Song.SongModified = true;
    Takes.ScratchEventCount = 0;
    kept = true;
  }

  Song.Switches->PunchOn.store(savedPunch);
  // A recovery copy of the song is written only when something was kept.
  if (kept) {
    UpdateSongEnd();
    SaveSEQFile(RecoverySongPath(), false);
  }
  Takes.MixerMovesOnOtherTracks = false;
  SyncTrackInputChannels();
  PostTo(MixerHandle, WM_USER + 1, 0, 0);
}

// Without the hook the answer is yes, so a take is not thrown away unasked.
bool AskKeepLoopedTake() {
  return TransportServices.AskKeepLoopedTake ? TransportServices.AskKeepLoopedTake() : true;
}

// Rounds to the nearest whole pass, then adds one if more than 100 ms remain. With a 2000 ms loop,
// 5000 ms rounds to 2 and leaves 1000, giving 3 passes; 4090 ms leaves 90 and stays at 2. A loop
// without length gives 0.
int32_t LoopedAudioPassCount(double takeMs, double loopMs) {
  if (loopMs <= 0) return 0;
  int32_t passes = static_cast<int32_t>(RoundHalfEven(takeMs / loopMs));
  if (takeMs - passes * loopMs > 100) ++passes;
  return passes;
}

void FinishLoopedTakes() {
  if (!AskKeepLoopedTake()) {
    FreeScratchTake();
    FreeRecordedList(Takes.RecordedMixerMoves);
    FreeRecordedList(Takes.RecordedKeyboardEvents);
    FreeRecordedList(Takes.RecordedSysex);
    if (WaveInVars.AudioTakePending) DiscardAudioTakeFiles();
    return;
  }
  if (MainOptions.GetBool(MainOpt::LoopsOnSeparateTracks)) {
    const int32_t savedStart = Song.RecordStartTick;
    AddUndo(0);
    SplitUndoMade = true;
    // The kind that matches the record track goes first, while RecordTrack still names the track
    // the user chose; both splits may move it on.
    if (IsMidiTrack(Song.TrackVars->RecordTrack)) {
      SplitLoopedMidiTake();
      SplitLoopedAudioTake();
    } else {
      SplitLoopedAudioTake();
      SplitLoopedMidiTake();
    }
    SplitUndoMade = false;
    // SplitLoopedAudioTake may have moved the start tick to place the rest of a take.
    Song.RecordStartTick = savedStart;
    Takes.NoTakeQuestions = false;
    Takes.SplittingLoopTake = false;
  } else {
    // The flag alone does not separate passes here, since the option is off. It makes
    // FinishRecordedTakes skip the keep question, already answered above, and ignore the punch
    // range.
    Takes.SplittingLoopTake = true;
    Takes.NoTakeQuestions = false;
    FinishRecordedTakes(true);
    Takes.SplittingLoopTake = false;
  }
}

// Event stamps run on past the loop end while looping, so pass k is found by time, from (k - 1) to
// k loop lengths after the loop start. Each pass is copied to the scratch list, shifted back and
// finished as a take of its own.
void SplitLoopedMidiTake() {
  if (!ScratchHead) return;
  PairScratchNotes();
  if (!ScratchHead) return;
  const int32_t loopStart = SongSettings.GetInt32(kLoopStartTick);
  const int32_t loopEnd = SongSettings.GetInt32(kLoopEndTick);
  const double startMs = MsAtTick(loopStart);
  // The end tick belongs to the loop, hence the + 1.
  const double loopMs = MsAtTick(loopEnd + 1) - startMs;
  if (loopMs <= 0) return;
  const double m = MsAtTick(ScratchTail->TimeStamp) - startMs;
  // With a 2000 ms loop, a last event at 3900 ms rounds to 2 passes; one at 4300 ms rounds to 2
  // with 300 left over, which makes 3.
  int32_t passes = static_cast<int32_t>(RoundHalfEven(m / loopMs));
  // Notes played after the last whole pass make one more pass rather than vanish.
  if (m - passes * loopMs > 0) ++passes;
  if (passes < 1) return;

  // The whole take, kept aside while each pass is copied out of it.
  EvPntr takeHead = ScratchHead, takeTail = ScratchTail;
  ScratchHead = ScratchTail = ScratchCursor = nullptr;
  Takes.ScratchEventCount = 0;
  // Pending audio is hidden during the split; otherwise FinishRecordedTakes would place all of it
  // with the first MIDI pass.
  const bool audioHeld = WaveInVars.AudioTakePending;
  WaveInVars.AudioTakePending = false;
  // An eighth of a quarter note, 60 ticks at a PPQ of 480. An event played up to this much before
  // a pass begins belongs to that pass, so a slightly early downbeat is not left at the end of the
  // pass before.
  const int32_t q = Song.TempoVars->PPQ * 15 / 120;
  int32_t base = loopStart;
  bool onLastTrack = false;
  for (int k = 1; k <= passes; ++k) {
    const int32_t s = TickAtMs(startMs + (k - 1) * loopMs);
    const int32_t next = TickAtMs(startMs + k * loopMs);
    for (EvPntr e = takeHead; e; e = e == takeTail ? nullptr : e->next) {
      // The last pass has no upper limit, so it takes everything up to the end.
      if (e->TimeStamp < s - q || (k < passes && e->TimeStamp >= next - q)) continue;
      EvPntr c = nullptr;
      AllocEvRec(c, kEvRecSize);
      if (!c) break;
      *c = *e;
      // The copied record still links into the original take, so the link is cut before the copy
      // joins the scratch list.
      c->next = nullptr;
      if (ScratchTail) ScratchTail->next = c;
      else ScratchHead = ScratchCursor = c;
      ScratchTail = c;
      ++Takes.ScratchEventCount;
    }
    // A pass in which nothing was played uses up no track.
    if (!ScratchHead) continue;
    int32_t shift;
    const int32_t rt = Song.TrackVars->RecordTrack;
    // The first pass stays on the record track unless that is an audio track with events.
    if (!onLastTrack && (k > 1 || (IsAudioTrack(rt) && HasEvents(rt)))) {
      const int32_t nt = NextMidiOrEmptyTrack(rt);
      if (nt != 0) {
        Song.TrackVars->RecordTrack = nt;
        base = s;
        // Moves the pass back to the loop start. With the loop at 1920 and a pass starting at 5760
        // the shift is 3840, so an event at 5800 lands at 1960.
        shift = s - loopStart;
      } else {
        onLastTrack = true;
        shift = s - base;
      }
    } else if (onLastTrack) {
      shift = s - base;
    } else {
      shift = s - loopStart;
    }
    // An early event of a loop that starts at tick 0 would fall before the song, so it is held at
    // 0.
    for (EvPntr e = ScratchHead; e; e = e == ScratchTail ? nullptr : e->next)
      e->TimeStamp = std::max(0, e->TimeStamp - shift);
    // Only the first pass may ask; later ones reuse its answers.
    Takes.NoTakeQuestions = k > 1;
    Takes.SplittingLoopTake = true;
    FinishRecordedTakes(true);
  }
  FreeChain(takeHead, takeTail);
  WaveInVars.AudioTakePending = audioHeld;
}

// Cuts the take files into loop-long pieces and finishes each as a take. The temporary take names
// serve for every pass, so the full recording waits under other names and is copied back each
// time.
void SplitLoopedAudioTake() {
  const std::string take1 = TakeFilePath("VXATMP", 1);
  if (!WaveInVars.AudioTakePending || !FileExists(take1)) return;
  // The MIDI part is set aside so that it is not merged with the first audio pass; it is put back
  // at the end.
  EvPntr midiHead = ScratchHead, midiTail = ScratchTail;
  const int32_t midiCount = Takes.ScratchEventCount;
  ScratchHead = ScratchTail = ScratchCursor = nullptr;
  Takes.ScratchEventCount = 0;

  WaveFileInfoRec info{};
  if (ReadWaveFileInfo(take1, info) && info.DataSize > 0) {
    const int32_t dataBytes = info.DataSize, dataOffset = info.DataOffset;
    const int32_t channels = std::max<int32_t>(1, info.Channels), bits = info.Bits;
    const double bytesPerMs = MonoFileBytesPerSecond > 0 ? MonoFileBytesPerSecond / 1000.0 : 88.2;
    // Length follows from size: 705600 bytes in 2 channels at 88.2 bytes per ms last 4000 ms.
    double takeMs = dataBytes / channels / bytesPerMs;
    if (DriverIsAsio() && DriverRate() > 0) takeMs *= SongSampleRate / DriverRate();
    const int32_t loopStart = SongSettings.GetInt32(kLoopStartTick);
    const int32_t loopEnd = SongSettings.GetInt32(kLoopEndTick);
    const double loopMs = MsAtTick(loopEnd + 1) - MsAtTick(loopStart);
    const int32_t passes = LoopedAudioPassCount(takeMs, loopMs);
    if (passes >= 1) {
      const int32_t ports = InputPorts();
      for (int n = 1; n <= ports; ++n) {
        EraseFile(TakeFilePath("VXATMPLOOP", n));
        RenameFile(TakeFilePath("VXATMP", n), TakeFilePath("VXATMPLOOP", n));
      }
      const int32_t frame = std::max(1, channels * bits / 8);
      int32_t perPass = static_cast<int32_t>(RoundHalfEven(dataBytes * loopMs / takeMs));
      // Cutting inside a sample frame would swap or garble channels, so the size is rounded down:
      // with 4-byte frames 264602 becomes 264600.
      perPass -= perPass % frame;
      int32_t offset = 0;
      for (int k = 1; k <= passes; ++k) {
        for (int n = 1; n <= ports; ++n) CopyFileKeepingDate(TakeFilePath("VXATMPLOOP", n), TakeFilePath("VXATMP", n));
        bool last = k == passes;
        bool squeezed = false;
        const int32_t rt = Song.TrackVars->RecordTrack;
        if (k > 1 || (IsMidiTrack(rt) && HasEvents(rt))) {
          // A pass can fill more than one track, so the search starts from the highest track used
          // so far, not just the record track.
          const int32_t target = NextAudioOrEmptyTrack(std::max<int32_t>(rt, Takes.HighestTakeTrack));
          if (target == 0) {
            // With no track left, all the remaining audio becomes one last piece on the current
            // record track, started one loop length later.
            squeezed = true;
            last = true;
          } else {
            Song.TrackVars->RecordTrack = target;
          }
        }
        for (int n = 1; n <= ports && TransportServices.ReframeWaveData; ++n) {
          // The last piece may be short: of 705600 bytes in passes of 264600, the third starts at
          // 529200 and has 176400.
          const int32_t length = squeezed ? dataBytes - offset : std::min(perPass, dataBytes - offset);
          TransportServices.ReframeWaveData(TakeFilePath("VXATMP", n), dataOffset, dataOffset + offset, length);
        }
        if (squeezed) Song.RecordStartTick = TickAtMs(MsAtTick(Song.RecordStartTick) + loopMs);
        // FinishRecordedTakes clears this after placing a pass, so it is set again for each one.
        WaveInVars.AudioTakePending = true;
        Takes.NoTakeQuestions = k > 1;
        Takes.SplittingLoopTake = true;
        FinishRecordedTakes(true);
        offset += perPass;
        if (last) break;
      }
    }
  }
  ScratchHead = ScratchCursor = midiHead;
  ScratchTail = midiTail;
  Takes.ScratchEventCount = midiCount;
}

namespace {

// Sysex input collected until a buffer ends with F7.
std::vector<uint8_t> g_incoming;

}  // namespace

// Collects sysex input, which may arrive in pieces, and adds each complete message to the recorded
// sysex list. Only a MIDI record track keeps it.
void RecordIncomingSysex(const uint8_t* data, size_t n) {
  if (!Song.Switches || !Song.TimeVars || !Song.TempoVars || !Song.TrackVars || n == 0) return;
  if (!Song.Switches->ClockRunning || !Song.Switches->Recording) {
    // A half-received message is dropped when recording is off, so that it can't be joined to the
    // next take's input.
    g_incoming.clear();
    return;
  }
  if (g_incoming.size() + n > static_cast<size_t>(kMaxSysexPayload)) g_incoming.clear();
  g_incoming.insert(g_incoming.end(), data, data + n);
  if (data[n - 1] != 0xF7) return;
  std::vector<uint8_t> bytes;
  bytes.swap(g_incoming);
  // The message took a ms for every 3 bytes to arrive.
  const double lateMs = static_cast<double>(bytes.size()) / 3.0;
  // The stamp is moved back to when the message began: 300 bytes count as 100 ms, which is 96
  // ticks at 960 ticks per second.
  int32_t tick = Song.TimeVars->CurrentTick.load() - static_cast<int32_t>(lateMs * Song.TempoVars->TicksPerSecond / 1000.0);
  const int rt = Song.TrackVars->RecordTrack;
  if (rt < 1 || rt > kSongTrackCount || Song.TrackVars->TrackType[rt] != 1) return;
  tick = std::max(tick, 0);
  // A long message could be moved back before the previous one; holding it at that stamp keeps the
  // list in time order, so it can be added at the tail.
  if (Takes.RecordedSysex.Tail) tick = std::max(tick, Takes.RecordedSysex.Tail->TimeStamp);
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  void* block = e ? NewSysexPayload(bytes) : nullptr;
  // If any step fails, whatever was allocated is freed here, the message is lost and playback
  // stops.
  if (!e || !block || !SetEventPayload(e, block)) {
    if (block) MemFree(block);
    if (e) FreeEvRec(e);
    StopPlayback(true);
    return;
  }
  e->EventType = kSysexEventType;
  e->TimeStamp = tick;
  e->next = nullptr;
  if (!Takes.RecordedSysex.Head) Takes.RecordedSysex.Head = e;
  else Takes.RecordedSysex.Tail->next = e;
  Takes.RecordedSysex.Tail = e;
  ++Takes.RecordedSysex.Count;
}

void ResetIncomingSysex() { g_incoming.clear(); }

}  // namespace vx
