#pragma once
// What Undo must bring back, taken from the song: every slot's type, name,
// settings and events, the samples each audio region plays (read from the
// file it refers to, whatever its name), the mixer table and the song's
// settings blocks. Two states compare equal when a user could not tell them
// apart; Differences names what differs.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <iterator>
#include <vector>

#include "core/song_texts.h"
#include "settings/song_settings.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/generation_settings.h"
#include "song/shared_globals.h"
#include "song/wave_event.h"

namespace vx::test {

struct TSlotState {
  int Type = 0;
  std::string Name;
  std::vector<int> Settings;
  // One line per event: time, status and data; an audio region's line holds
  // its samples instead of its record's handles.
  std::vector<std::string> Events;
  bool operator==(const TSlotState&) const = default;
};

struct TSongState {
  std::vector<TSlotState> Slots;
  std::string Mixer, Settings, Generation;
  bool operator==(const TSongState&) const = default;
};

// The bytes of the region's audio in the file it refers to ("" when the
// file is gone or short).
inline std::string RegionSampleBytes(const TWaveEvent* w) {
  std::ifstream f(w->TempFileName, std::ios::binary);
  if (!f) return "";
  std::string data(size_t(w->WaveDataSize), '\0');
  f.seekg(w->FileDataOffset);
  if (!f.read(data.data(), std::streamsize(data.size()))) return "";
  return data;
}

inline TSongState CaptureSongState() {
  TSongState s;
  const TTrackVarsRec& tv = *Song.TrackVars;
  for (int t = 1; t <= kTrackSlotCount; ++t) {
    TSlotState slot;
    slot.Type = tv.TrackType[t];
    slot.Name = TrackNames[t];
    slot.Settings = {tv.PlayState[t], tv.Transpose[t], tv.VelocityOffset[t], tv.Patch[t], tv.BankMSB[t],
                     tv.BankLSB[t],   tv.Channel[t],   tv.Port[t],           tv.LoopCount[t], tv.EventCount[t]};
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
      std::ostringstream line;
      line << e->TimeStamp << " " << int(e->EventType);
      if (e->EventType == kAudioEventType) {
        const TWaveEvent* w = GetWaveEvent(e);
        line << " audio " << (w ? w->WaveDataSize : -1) << " ";
        if (w) line << RegionSampleBytes(w);
      } else {
        line << " " << int(e->ByteB) << " " << int(e->ByteC);
        if (e->EventType >= 0x80 && e->EventType <= 0xEF) line << " " << e->Dur;
      }
      slot.Events.push_back(line.str());
    }
    s.Slots.push_back(std::move(slot));
  }
  s.Mixer.assign(reinterpret_cast<const char*>(&Song.MixerTable), sizeof(Song.MixerTable));
  s.Settings.assign(reinterpret_cast<const char*>(SongSettings.Bytes.data()), SongSettings.Bytes.size());
  s.Generation.assign(reinterpret_cast<const char*>(SongGenerationSettings.Bytes), kSongGenerationSettingsSize);
  return s;
}

// A few lines naming the slots and blocks that differ ("" when none).
inline std::string Differences(const TSongState& want, const TSongState& got) {
  std::ostringstream out;
  for (size_t i = 0; i < want.Slots.size() && i < got.Slots.size(); ++i) {
    const TSlotState &a = want.Slots[i], &b = got.Slots[i];
    if (a == b) continue;
    out << "slot " << i + 1 << ":";
    if (a.Type != b.Type) out << " type " << a.Type << " -> " << b.Type;
    if (a.Name != b.Name) out << " name '" << a.Name << "' -> '" << b.Name << "'";
    if (a.Settings != b.Settings) out << " settings";
    if (a.Events.size() != b.Events.size()) out << " events " << a.Events.size() << " -> " << b.Events.size();
    else if (a.Events != b.Events) out << " event data (times, values or audio samples)";
    out << "\n";
  }
  if (want.Mixer != got.Mixer) {
    out << "mixer table:";
    // Each differing entry once: its field and track slot.
    static constexpr std::pair<size_t, const char*> kFields[] = {
        {0, "volume"},     {96, "pan"},       {192, "send 1"},         {288, "send 3"},
        {384, "send 4"},   {480, "send 2"},   {576, "aux bus"},        {768, "generated mark"},
        {816, "generated track info"}};
    int shown = 0;
    for (size_t i = 0; i < want.Mixer.size() && i < got.Mixer.size() && shown < 8; ++i) {
      if (want.Mixer[i] == got.Mixer[i]) continue;
      size_t f = 0;
      while (f + 1 < std::size(kFields) && kFields[f + 1].first <= i) ++f;
      out << " " << kFields[f].second << " @" << i - kFields[f].first << " " << int(uint8_t(want.Mixer[i])) << " -> "
          << int(uint8_t(got.Mixer[i]));
      ++shown;
    }
    out << "\n";
  }
  if (want.Settings != got.Settings) {
    out << "song settings:";
    int shown = 0;
    for (size_t i = 0; i < want.Settings.size() && i < got.Settings.size() && shown < 8; ++i)
      if (want.Settings[i] != got.Settings[i]) {
        out << " byte " << i << " " << int(uint8_t(want.Settings[i])) << " -> " << int(uint8_t(got.Settings[i]));
        ++shown;
      }
    out << "\n";
  }
  if (want.Generation != got.Generation) out << "generation settings\n";
  return out.str();
}

}  // namespace vx::test
