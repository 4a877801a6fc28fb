/*
 * Reorders the song's tracks by way of the song clipboard. Events are first moved into the
 * clipboard slot of their new position, then the song's tracks are erased, and finally the slots'
 * chains are linked back in as tracks. Settings and names are stored by track number and do not
 * travel with the events, so TTrackState carries them across. The shared data filter is borrowed
 * and put back at the end, while the former clipboard contents are lost.
 */
#include "editing/karaoke_remap.h"

#include <cstring>
#include <string>

#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/window_handles.h"
#include "editing/range_helpers.h"
#include "editing/song_clipboard_release.h"
#include "editing/track_operations.h"
#include "platform/messages.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "song/text_pool.h"

namespace vx {

std::array<int32_t, 6> KarTrackMap = {1, 2, 3, 4, 5, 6};

namespace {

constexpr int32_t kLastTick = 16777215;
constexpr const char* kKaraokeHeader1 = "@KMIDI KARAOKE FILE tm";
constexpr const char* kKaraokeHeader2 = "@LENGL";

// What a track takes with it to its new position.
struct TTrackState {
  // Set by Remember alone, so the defaults below are not written to a track whose position nobody
  // filled.
  bool Used = false;
  uint8_t PlayState = 0;
  int8_t Transpose = 0, VelocityOffset = 0, Patch = -1;
  uint8_t Channel = 0, Port = 1, BankMSB = 255;
  uint16_t LoopCount = 0;
  uint8_t Volume = 0, Pan = 64, Reverb = 0, Chorus = 0;
  std::string Name;
};

// Has to run before the tracks are erased, since it reads the settings in place.
TTrackState Remember(int t) {
  TTrackState s;
  s.Used = true;
  s.PlayState = Song.TrackVars->PlayState[t];
  s.Transpose = Song.TrackVars->Transpose[t];
  s.VelocityOffset = Song.TrackVars->VelocityOffset[t];
  s.Channel = Song.TrackVars->Channel[t];
  s.Port = Song.TrackVars->Port[t];
  s.BankMSB = Song.TrackVars->BankMSB[t];
  s.Patch = Song.TrackVars->Patch[t];
  s.LoopCount = Song.TrackVars->LoopCount[t];
  s.Volume = Song.MixerTable.Volume[t];
  s.Pan = Song.MixerTable.Pan[t];
  s.Reverb = Song.MixerTable.ReverbOrAux1Send[t];
  s.Chorus = Song.MixerTable.ChorusOrAux2Send[t];
  s.Name = TrackNames[t];
  return s;
}

// Mirrors Remember field by field; a new per-track setting must be added to the struct and to both
// functions, or it stays behind at the old position.
void Apply(int t, const TTrackState& s) {
  Song.TrackVars->PlayState[t] = s.PlayState;
  Song.TrackVars->Transpose[t] = s.Transpose;
  Song.TrackVars->VelocityOffset[t] = s.VelocityOffset;
  Song.TrackVars->Channel[t] = s.Channel;
  Song.TrackVars->Port[t] = s.Port;
  Song.TrackVars->BankMSB[t] = s.BankMSB;
  Song.TrackVars->Patch[t] = s.Patch;
  Song.TrackVars->LoopCount[t] = s.LoopCount;
  Song.MixerTable.Volume[t] = s.Volume;
  Song.MixerTable.Pan[t] = s.Pan;
  Song.MixerTable.ReverbOrAux1Send[t] = s.Reverb;
  Song.MixerTable.ChorusOrAux2Send[t] = s.Chorus;
  TrackNames[t] = s.Name;
}

// Moves the events of track t that pass the data filter into clipboard slot k.
void MoveToClipboardSlot(int t, int k) {
  // Events the filter rejects stay in track t, so a track that gave its texts to position 1 or 2
  // can still hold notes for the second pass.
  MoveTrackEventsToChain(kCopyAbsolute, 0, kLastTick, true, true, true, SongClipboard.Last[k],
                         SongClipboard.First[k], SongClipboard.Cursor[k], t);
}

bool StartsWithText(int t, const char* text) {
  // Only the first event is looked at. A text event keeps its text pool index in Dur.
  EvPntr e = Song.TrackEventHeads[t];
  if (!e || e->EventType != kTextEventType) return false;
  const char* pool = GetPoolText(e->Dur);
  return pool && std::strcmp(pool, text) == 0;
}

void InsertHeaderText(int t, const char* text) {
  // Remapping a song that already starts with this header does not add it twice.
  if (StartsWithText(t, text)) return;
  std::string s = text;
  EvRec e{};
  e.EventType = kTextEventType;
  e.TimeStamp = 0;
  e.Dur = AddPoolText(s);
  InsertEventCopy(&e, t, Song.TrackEventHeads[t], true);
}

}  // namespace

void SetLyricsOnlyFilter(FilterRec& filter) {
  filter.Note = filter.KeyAft = filter.Control = filter.Patch = filter.Wheel = filter.ChnAft = false;
  filter.MIDIChOut = false;
  filter.Lyrics = true;
}

void RemapTracksToKaraoke(const std::array<int32_t, 6>& map) {
  const FilterRec saved = *FilterVars.DataFilter;
  ClearSongClipboard();
  ClipboardFrom = 0;
  std::array<TTrackState, kSongTrackCount + 1> states{};
  for (int i = 1; i <= 6; ++i) {
    const int t = map[static_cast<size_t>(i - 1)];
    if (t < 1 || t > kSongTrackCount || !Song.TrackEventHeads[t]) continue;
    *FilterVars.DataFilter = saved;
    // Restarting from the saved filter keeps its other settings for the two text positions; the
    // later positions move under a reset filter.
    if (i <= 2)
      SetLyricsOnlyFilter(*FilterVars.DataFilter);
    else
      ResetDataFilter(*FilterVars.DataFilter);
    MoveToClipboardSlot(t, i);
    states[static_cast<size_t>(i)] = Remember(t);
  }
  // The second pass gathers what is left, in track order: remaining data in tracks 2, 9 and 12
  // goes to 7, 8 and 9.
  ResetDataFilter(*FilterVars.DataFilter);
  int next = 7;
  for (int t = 1; t <= kSongTrackCount && next <= kSongTrackCount; ++t) {
    if (!Song.TrackEventHeads[t]) continue;
    MoveToClipboardSlot(t, next);
    states[static_cast<size_t>(next)] = Remember(t);
    ++next;
  }
  // Both passes read the song's tracks, so erasing has to wait until here.
  for (int t = 1; t <= kSongTrackCount; ++t) EraseTrack(t, false);
  for (int k = 1; k <= kSongTrackCount; ++k) {
    if (!SongClipboard.First[k]) continue;
    Song.TrackEventHeads[k] = SongClipboard.First[k];
    Song.TrackEventTails[k] = SongClipboard.Last[k];
    Song.TrackEventCursors[k] = SongClipboard.First[k];
    // The song now owns these events; a slot still pointing at them would let a later clearing of
    // the clipboard free them.
    SongClipboard.First[k] = SongClipboard.Last[k] = SongClipboard.Cursor[k] = nullptr;
    if (states[static_cast<size_t>(k)].Used) Apply(k, states[static_cast<size_t>(k)]);
  }
  ClipboardEventCount = 0;
  // Comes after Apply, so the fixed layout names replace the names that moved along.
  for (int i = 1; i <= 6; ++i) TrackNames[i] = PS(1293 + i);
  RecountAllTrackEvents();
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  InsertHeaderText(1, kKaraokeHeader1);
  InsertHeaderText(2, kKaraokeHeader2);
  // A position still without events gets a single controller 64 event, the sustain pedal in MIDI,
  // so its event head is no longer null.
  for (int i = 1; i <= 6; ++i)
    if (!Song.TrackEventHeads[i]) InsertEvent(i, 0xB0, 64, 0, 0, 0, false);
  // Counted again because the headers and placeholders were added after the first count.
  RecountAllTrackEvents();
  UpdateSongEnd();
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  // The Mixer shows the moved tracks' volumes, pans and names.
  if (MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 1, 0, 0);
  SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  *FilterVars.DataFilter = saved;
}

}  // namespace vx
