#include "editing/karaoke_remap.h"

#include <cstring>
#include <string>

#include "core/event_list.h"
#include "core/message_catalogue.h"
#include "core/shared_globals.h"
#include "core/song_texts.h"
#include "core/text_pool.h"
#include "core/window_handles.h"
#include "editing/range_helpers.h"
#include "editing/song_clipboard_release.h"
#include "editing/track_operations.h"
#include "platform/messages.h"
#include "song/mixer_table.h"
#include "song/song_clipboard.h"

namespace vx {

std::array<int32_t, 6> KarTrackMap = {1, 2, 3, 4, 5, 6};

namespace {

constexpr int32_t kLastTick = 16777215;
constexpr const char* kKaraokeHeader1 = "@KMIDI KARAOKE FILE tm";
constexpr const char* kKaraokeHeader2 = "@LENGL";

// What a track takes with it to its new position.
struct TTrackState {
  bool Used = false;
  uint8_t PlayState = 0;
  int8_t Transpose = 0, VelocityOffset = 0, Patch = -1;
  uint8_t Channel = 0, Port = 1, BankMSB = 255;
  uint16_t LoopCount = 0;
  uint8_t Volume = 0, Pan = 64, Reverb = 0, Chorus = 0;
  std::string Name;
};

TTrackState Remember(int t) {
  TTrackState s;
  s.Used = true;
  s.PlayState = TrackVars->PlayState[t];
  s.Transpose = TrackVars->Transpose[t];
  s.VelocityOffset = TrackVars->VelocityOffset[t];
  s.Channel = TrackVars->Channel[t];
  s.Port = TrackVars->Port[t];
  s.BankMSB = TrackVars->BankMSB[t];
  s.Patch = TrackVars->Patch[t];
  s.LoopCount = TrackVars->LoopCount[t];
  s.Volume = MixerTable.Volume[t];
  s.Pan = MixerTable.Pan[t];
  s.Reverb = MixerTable.ReverbOrAux1Send[t];
  s.Chorus = MixerTable.ChorusOrAux2Send[t];
  s.Name = TrackNames[t];
  return s;
}

void Apply(int t, const TTrackState& s) {
  TrackVars->PlayState[t] = s.PlayState;
  TrackVars->Transpose[t] = s.Transpose;
  TrackVars->VelocityOffset[t] = s.VelocityOffset;
  TrackVars->Channel[t] = s.Channel;
  TrackVars->Port[t] = s.Port;
  TrackVars->BankMSB[t] = s.BankMSB;
  TrackVars->Patch[t] = s.Patch;
  TrackVars->LoopCount[t] = s.LoopCount;
  MixerTable.Volume[t] = s.Volume;
  MixerTable.Pan[t] = s.Pan;
  MixerTable.ReverbOrAux1Send[t] = s.Reverb;
  MixerTable.ChorusOrAux2Send[t] = s.Chorus;
  TrackNames[t] = s.Name;
}

// Moves the events of track t that pass the data filter into clipboard slot k.
void MoveToClipboardSlot(int t, int k) {
  MoveTrackEventsToChain(kCopyAbsolute, 0, kLastTick, true, true, true, SongClipboard.Last[k],
                         SongClipboard.First[k], SongClipboard.Cursor[k], t);
}

bool StartsWithText(int t, const char* text) {
  EvPntr e = TrackEventHeads[t];
  if (!e || e->EventType != kTextEventType) return false;
  const char* pool = GetPoolText(e->Dur);
  return pool && std::strcmp(pool, text) == 0;
}

void InsertHeaderText(int t, const char* text) {
  if (StartsWithText(t, text)) return;
  std::string s = text;
  EvRec e{};
  e.EventType = kTextEventType;
  e.TimeStamp = 0;
  e.Dur = AddPoolText(s);
  InsertEventCopy(&e, t, TrackEventHeads[t], true);
}

}  // namespace

void SetLyricsOnlyFilter(FilterRec& filter) {
  filter.Note = filter.KeyAft = filter.Control = filter.Patch = filter.Wheel = filter.ChnAft = false;
  filter.MIDIChOut = false;
  filter.Lyrics = true;
}

void RemapTracksToKaraoke(const std::array<int32_t, 6>& map) {
  const FilterRec saved = *DataFilter;
  ClearSongClipboard();
  ClipboardFrom = 0;
  std::array<TTrackState, kSongTrackCount + 1> states{};
  for (int i = 1; i <= 6; ++i) {
    const int t = map[static_cast<size_t>(i - 1)];
    if (t < 1 || t > kSongTrackCount || !TrackEventHeads[t]) continue;
    *DataFilter = saved;
    if (i <= 2)
      SetLyricsOnlyFilter(*DataFilter);
    else
      ResetDataFilter(*DataFilter);
    MoveToClipboardSlot(t, i);
    states[static_cast<size_t>(i)] = Remember(t);
  }
  ResetDataFilter(*DataFilter);
  int next = 7;
  for (int t = 1; t <= kSongTrackCount && next <= kSongTrackCount; ++t) {
    if (!TrackEventHeads[t]) continue;
    MoveToClipboardSlot(t, next);
    states[static_cast<size_t>(next)] = Remember(t);
    ++next;
  }
  for (int t = 1; t <= kSongTrackCount; ++t) EraseTrack(t, false);
  for (int k = 1; k <= kSongTrackCount; ++k) {
    if (!SongClipboard.First[k]) continue;
    TrackEventHeads[k] = SongClipboard.First[k];
    TrackEventTails[k] = SongClipboard.Last[k];
    TrackEventCursors[k] = SongClipboard.First[k];
    SongClipboard.First[k] = SongClipboard.Last[k] = SongClipboard.Cursor[k] = nullptr;
    if (states[static_cast<size_t>(k)].Used) Apply(k, states[static_cast<size_t>(k)]);
  }
  ClipboardEventCount = 0;
  for (int i = 1; i <= 6; ++i) TrackNames[i] = PS(1293 + i);
  RecountAllTrackEvents();
  ChaseAllTracks(TimeVars->CurrentTick.load());
  InsertHeaderText(1, kKaraokeHeader1);
  InsertHeaderText(2, kKaraokeHeader2);
  for (int i = 1; i <= 6; ++i)
    if (!TrackEventHeads[i]) InsertEvent(i, 0xB0, 64, 0, 0, 0, false);
  RecountAllTrackEvents();
  UpdateSongEnd();
  ChaseAllTracks(TimeVars->CurrentTick.load());
  SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  *DataFilter = saved;
}

}  // namespace vx
