#pragma once
// Standard MIDI File tests: a fresh song (the song-file fixture), byte
// builders for hand-made files, and the song's events in a comparable form.
#include <string>
#include <vector>

#include "song/text_pool.h"
#include "songfiles/seq_events.h"
#include "songfiles/smf_reader.h"
#include "songfiles/smf_writer.h"
#include "tests/songfiles/seq_fixture.h"

namespace vx::test {

inline std::string MThd(uint16_t format, uint16_t tracks, uint16_t division) {
  return "MThd" + BE(6, 4) + BE(format, 2) + BE(tracks, 2) + BE(division, 2);
}
inline std::string MTrk(const std::string& events, bool endOfTrack = true) {
  const std::string body = events + (endOfTrack ? std::string("\0\xFF\x2F\0", 4) : std::string());
  return "MTrk" + BE(uint32_t(body.size()), 4) + body;
}
inline std::string Ch(uint32_t delta, uint8_t status, uint8_t b1, int b2 = -1) {
  std::string s = VLQ(delta) + char(status) + char(b1);
  if (b2 >= 0) s += char(b2);
  return s;
}
inline std::string MetaEv(uint32_t delta, uint8_t type, const std::string& data) {
  return VLQ(delta) + char(0xFF) + char(type) + VLQ(uint32_t(data.size())) + data;
}
inline std::string Tempo(uint32_t delta, uint32_t micros) { return MetaEv(delta, 0x51, BE(micros, 3)); }

// An event of a slot with its text or payload, for comparisons.
struct SongEv {
  uint8_t Type;
  int32_t Tick;
  uint8_t B, C;
  uint16_t Dur;  // notes only
  std::string Data;  // text, or the payload's bytes
  bool operator==(const SongEv&) const = default;
};
inline std::vector<SongEv> SongEvents(EvPntr head, EvPntr tail) {
  std::vector<SongEv> out;
  for (EvPntr e = head; e; e = e == tail ? nullptr : e->next) {
    SongEv v{e->EventType, e->TimeStamp, 0, 0, 0, {}};
    if (e->EventType == kTextEventType) {
      const char* t = GetPoolText(e->Dur);
      v.Data = t ? t : "";
    } else if (e->EventType == kSysexEventType) {
      std::vector<uint8_t> p;
      SeqEventPayload(e, p);
      v.Data.assign(p.begin(), p.end());
    } else {
      v.B = e->ByteB;
      v.C = e->ByteC;
      if ((e->EventType & 0xF0) == 0x90) v.Dur = e->Dur;
    }
    out.push_back(v);
  }
  return out;
}
inline std::vector<SongEv> SlotSongEvents(int slot) { return SongEvents(Song.TrackEventHeads[slot], Song.TrackEventTails[slot]); }

class SmfTest : public SeqTest {
 protected:
  // Writes the bytes as a file of the test's folder and reads it.
  std::string ReadBytes(const std::string& bytes, const std::string& name = "t.MID", bool karaoke = false,
                        bool scrap = false, bool import = false, bool drop = false) {
    const std::string path = dir_ + name;
    WriteFileBytes(path, bytes);
    std::string file = path;
    ReadMIDIFile(file, scrap, karaoke, import, drop);
    return file;
  }
  // Appends an event to a slot the way an editor would.
  EvPntr Add(int slot, uint8_t type, int32_t tick, uint8_t b, uint8_t c, uint16_t dur = 0) {
    return InsertEvent(slot, type, b, c, tick, dur, false);
  }
  EvPntr AddText(int slot, int32_t tick, const std::string& text) {
    EvPntr e = InsertEvent(slot, kTextEventType, 0, 0, tick, 0, false);
    std::string t = text;
    e->Dur = AddPoolText(t);
    return e;
  }
  EvPntr AddSysex(int slot, int32_t tick, const std::vector<uint8_t>& bytes) {
    EvPntr e = InsertEvent(slot, kSysexEventType, 0, 0, tick, 0, false);
    SeqSetPayload(e, bytes);
    return e;
  }
};

}  // namespace vx::test
