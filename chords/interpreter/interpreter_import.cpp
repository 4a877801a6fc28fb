// The interpreter's MIDI import: Standard MIDI File bytes to one time-ordered
// list of events at 120 ticks a beat in buffer 13, note-ons paired with their
// note-offs, and the beats-per-bar array. Every length is read whole and
// checked against the data, so broken data ends the import, never reads past
// the bytes it was given.
#include <algorithm>
#include <cstring>

#include "chords/interpreter/interpreter_work_area.h"

namespace vx {

namespace {

// ImportSong drives the import and needs its steps in order. Each track's events go one after
// another into the temporary buffer, where a note-off fills in the duration of the note it ends.
// The tracks are then merged by time into the import buffer and rescaled to beats, and
// BuildBeatsPerBar turns the meter events into bar lengths through BeatToBar, which counts in
// those beats. A broken header leaves an empty committed list, while damage inside a track keeps
// the events read up to that point. In analysis mode the key, tempo and meter found also go into
// Cam.
struct TReader {
  const uint8_t* Data = nullptr;
  int32_t Length = 0;
};

uint32_t Be32(const uint8_t* p) {
  // The bytes are widened before the shift, so a first byte of 0x80 or more does not run into the
  // sign bit of an int.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A variable-length number of at most four bytes; false when it runs past end.
bool ReadVarLen(const uint8_t* data, int32_t& pos, int32_t end, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= end) return false;
    const uint8_t b = data[pos++];
    // Each byte gives seven bits, the highest first: 0x81 0x48 is (1 << 7) + 72 = 200.
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return true;
}

// Beat groups of a numerator: 5 = 3 + 2, 6 = 4 + 2, 7 = 4 + 3, 9.. = fours and the rest.
std::vector<int> BeatGroups(int n) {
  if (n <= 4) return {n};
  if (n == 5) return {3, 2};
  if (n == 6) return {4, 2};
  if (n == 7) return {4, 3};
  // Eleven beats give 4, 4, 3, so no group is longer than four.
  std::vector<int> g(n / 4, 4);
  if (n % 4) g.push_back(n % 4);
  return g;
}

}  // namespace

int KeyNumberOfSignature(int s, bool minor) {
  // Indexed by signature + 8, with the flats on the left: no sharps gives 1, one sharp 8, three
  // flats 4.
  static const int byFifths[17] = {5, 12, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5, 12, 15, 13, 16};
  if (s < -8 || s > 8) return 0;
  const int major = byFifths[s + 8];
  if (!minor) return major;
  // When no minor key carries this signature, the major key is answered instead.
  for (int k = 34; k >= 18; --k)
    if (KeySignature(k) == s) return k;
  return major;
}

// Bars and beats count from 1. With four-beat bars, tick 600 lies 120 ticks into bar 2 and so is
// beat 2. A tick past the last bar in the array answers bar 1, beat 1.
void TInterpreter::BeatToBar(int32_t tick, int32_t& bar, int32_t& beat) const {
  int32_t start = 0;
  for (int b = 1; b < kBeatsPerBarSize; ++b) {
    const int32_t len = BeatsPerBar[b] * 120;
    if (tick < start + len) {
      bar = b;
      beat = (tick - start) / 120 + 1;
      return;
    }
    start += len;
  }
  bar = 1;
  beat = 1;
}

// Needs event times already at 120 ticks a beat. Every bar starts with the song's own numerator,
// and one that is 0 or above 4 becomes 4 in the settings as well.
void TInterpreter::BuildBeatsPerBar() {
  uint8_t& num = Cam.CAMMIDIFIleTimeSigNumerator;
  if (num == 0 || num > 4) num = 4;
  std::fill(std::begin(BeatsPerBar), std::end(BeatsPerBar), num);
  const TEventBuf14& b = Imported();
  for (uint16_t i = 0; i < b.CommittedCount; ++i) {
    const TEventRec14& r = b.At(i);
    if (r.Status != 254 || r.Data1 != 2) continue;
    const int n = r.Data2;
    const int d = r.Extra;
    if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) continue;
    if (n > 32) {
      Info("Unsupported Time Signature with numerator= " + std::to_string(n));
      continue;
    }
    if (n < 1) continue;
    int32_t bar = 1, beat = 1;
    // Bars are found with the meters applied so far, which works because the events are in time
    // order. A change inside a bar applies to that whole bar.
    BeatToBar(r.Time, bar, beat);
    const std::vector<int> groups = BeatGroups(n);
    size_t g = 0;
    for (int k = bar; k <= 2579 && k <= kBeatsPerBarSize; ++k) {
      // The groups repeat to the end of the song, so 7 gives bars of 4, 3, 4, 3 until a later
      // change overwrites them.
      BeatsPerBar[k] = static_cast<uint8_t>(groups[g]);
      g = (g + 1) % groups.size();
    }
  }
}

// Mode 1 is the analysis pass, the only one that writes key, tempo, meter and bar range from the
// file into Cam. Each early return still commits the emptied buffer, so later code finds no events
// from an earlier song.
void TInterpreter::ImportSong(const uint8_t* data, int32_t length, int mode) {
  TEventBuf14& target = Buf(kImportBuffer);
  TEventBuf14& temp = Buf(kReaderBuffer);
  target.ResetCommitted();
  target.Reset();
  temp.Reset();
  ReaderError.clear();
  FirstDroppedTick = -1;
  if (!Cam.CAMImportChords) {
    target.Commit();
    return;
  }
  const bool analysis = mode == 1;
  if (!data || length < 14 || length > kMaxInterpreterMidiBytes || std::memcmp(data, "MThd", 4) != 0) {
    ReaderError = length > kMaxInterpreterMidiBytes ? "MIDI data too long" : "Not a Midi File";
    target.Commit();
    return;
  }
  const uint32_t headerLen = Be32(data + 4);
  const int tracks = std::min<int>((data[10] << 8) | data[11], 32);
  const int division = (data[12] << 8) | data[13];
  // The top bit of the division marks SMPTE time, which has no ticks per quarter note. A zero is
  // refused because the scaling divides by it.
  if (headerLen < 6 || headerLen > uint32_t(length) - 8 || division == 0 || (division & 0x8000)) {
    ReaderError = "Not a Midi File";
    target.Commit();
    return;
  }
  const int32_t rangeStart = 0;
  const int64_t rangeEnd = int64_t(1000) * 4 * division;

  // Per track: its events' place in the temporary buffer.
  std::vector<int32_t> base(tracks, 0), count(tracks, 0);
  // Starts behind the stated header length, so a header longer than six bytes is skipped
  // correctly.
  int32_t pos = 8 + int32_t(headerLen);
  int32_t stored = 0;
  int formatLevel = 0;
  bool keySeen = false, tempoSeen = false, meterSeen = false;
  // Each track's first key signature: a transposing part's track may carry its
  // written key, so when the tracks disagree the key most of them give is used.
  std::vector<uint8_t> trackKeys;
  for (int t = 0; t < tracks; ++t) {
    bool trackKeySeen = false;
    // The next track chunk; other chunk kinds are passed over.
    int32_t dataStart = -1, dataEnd = -1;
    while (pos + 8 <= length) {
      const uint32_t len = Be32(data + pos + 4);
      const bool isTrack = std::memcmp(data + pos, "MTrk", 4) == 0;
      // The unsigned comparison also catches lengths of 2^31 and more, which would turn negative
      // as int32_t.
      if (len > uint32_t(length - pos - 8)) {
        ReaderError = "Not a Midi File";
        if (isTrack) {  // a cut-off last track: read what is there
          dataStart = pos + 8;
          dataEnd = length;
          pos = length;
        } else {
          pos = length;
        }
        break;
      }
      pos += 8 + int32_t(len);
      if (isTrack) {
        dataStart = pos - int32_t(len);
        dataEnd = pos;
        break;
      }
    }
    if (dataStart < 0) break;
    base[t] = stored;
    int32_t p = dataStart;
    int64_t tick = 0;
    uint8_t running = 0;
    // Two slots per channel and note: the temporary-buffer index of a sounding note.
    std::vector<int32_t> slots(16 * 128 * 2, -1);
    // Returns the event's index, or -1 when it lies beyond 4000 quarter notes or the buffer is
    // full. Tracks are stored one after another, so a later track can lose earlier music; that is
    // why the smallest dropped tick is kept, in 120ths of a quarter note.
    auto store = [&](TEventRec14 r, int64_t at) -> int32_t {
      if (at < rangeStart || at > rangeEnd) return -1;
      if (stored >= kMaxImportEvents) {
        if (ReaderError.empty()) ReaderError = "Too many events";
        const int32_t scaled = static_cast<int32_t>(at * 120 / division);
        if (FirstDroppedTick < 0 || scaled < FirstDroppedTick) FirstDroppedTick = scaled;
        return -1;
      }
      r.Time = static_cast<int32_t>(at);
      const int32_t idx = stored;
      temp.Put(r, static_cast<uint16_t>(idx));
      ++stored;
      ++count[t];
      return idx;
    };
    // Any read that would pass the end of the track leaves the loop, and the events stored so far
    // are kept.
    while (p < dataEnd) {
      uint32_t delta = 0;
      if (!ReadVarLen(data, p, dataEnd, delta)) break;
      tick += delta;
      if (p >= dataEnd) break;
      uint8_t status = data[p];
      if (status == 0xFF) {
        if (p + 2 > dataEnd) break;
        const uint8_t type = data[p + 1];
        p += 2;
        uint32_t len = 0;
        if (!ReadVarLen(data, p, dataEnd, len) || len > uint32_t(dataEnd - p)) break;
        const uint8_t* m = data + p;
        p += int32_t(len);
        if (type == 0x2F) break;
        if (type == 0x59 && len == 2) {
          if (analysis && (!keySeen || !trackKeySeen)) {
            bool minor = m[1] != 0;
            if (formatLevel == 1) minor = !minor;
            const auto key = static_cast<uint8_t>(KeyNumberOfSignature(int8_t(m[0]), minor));
            // The file's first key signature is used for now; the vote after the track loop may
            // replace it.
            if (!keySeen) Cam.CAMMIDIFIleKeyNum = key;
            if (!trackKeySeen) trackKeys.push_back(key);
            keySeen = trackKeySeen = true;
          }
        } else if (type == 0x51 && len >= 3) {
          const uint32_t us = (uint32_t(m[0]) << 16) | (uint32_t(m[1]) << 8) | m[2];
          // Microseconds per quarter note to beats per minute: 500000 gives 120, and 0 also falls
          // back to 120.
          const int32_t bpm = us ? static_cast<int32_t>(60000000u / us) : 120;
          if (analysis && !tempoSeen) {
            Cam.CAMMIDIFIleTempo = bpm;
            tempoSeen = true;
          }
          // Tempo and meter changes are stored among the music as status 254 and told apart by
          // Data1: 1 for tempo, 2 for meter.
          TEventRec14 r;
          r.Status = 254;
          r.Data1 = 1;
          r.Duration = static_cast<uint16_t>(std::clamp(bpm, 0, 65535));
          store(r, tick);
        } else if (type == 0x58 && len >= 2) {
          // The file stores the denominator as a power of two, so 3 means 8. An exponent of 8 or
          // more does not fit in a byte and becomes 0, which the later passes over the events
          // ignore.
          const uint8_t den = m[1] < 8 ? static_cast<uint8_t>(1u << m[1]) : 0;
          if (analysis && !meterSeen) {
            Cam.CAMMIDIFIleTimeSigNumerator = m[0];
            Cam.CAMMIDIFIleTimeSigDenominator = den;
            meterSeen = true;
          }
          TEventRec14 r;
          r.Status = 254;
          r.Data1 = 2;
          r.Data2 = m[0];
          r.Extra = den;
          store(r, tick);
        } else if (type == 0x7F && len >= 6 && m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0x6A && m[4] == 0 &&
                   m[5] == 2) {
          const int32_t extra = int32_t(len) - 6;
          formatLevel = extra > 16 ? 3 : extra > 6 ? 2 : 1;
          if (analysis && len >= 9) {
            const int b7 = m[6], b8 = m[7];
            // With b8 = 5 and b7 = 1 the start bar is 5 + 1 - 2 = 4; a ninth byte of 40 then gives
            // 40 - 4 - 2 = 34 bars.
            Cam.CAMHNStartBar = b8 > 3 ? b8 + (b7 == 1 ? 1 : 0) - 2 : 1;
            if (len >= 10) {
              const int n = m[8] - Cam.CAMHNStartBar - 2;
              if (n > 0 && n < 256) Cam.CAMHNNumBars = n;
            }
          }
        }
        // The running status survives a meta event, so data bytes that follow continue the last
        // channel message.
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        ++p;
        uint32_t len = 0;
        if (!ReadVarLen(data, p, dataEnd, len) || len > uint32_t(dataEnd - p)) break;
        p += int32_t(len);
        continue;
      }
      if (status & 0x80) {
        if (status >= 0xF1) {  // system common / real time in a file: nothing to read
          ++p;
          continue;
        }
        running = status;
        ++p;
      } else if (!running) {
        break;  // data without a status
      }
      status = running;
      // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
      // messages two.
      const int nData = (status & 0xE0) == 0xC0 ? 1 : 2;
      if (p + nData > dataEnd) break;
      const uint8_t d1 = data[p] & 0x7F;
      const uint8_t d2 = nData == 2 ? data[p + 1] & 0x7F : 0;
      p += nData;
      const int ch = status & 0x0F;
      const int kind = status & 0xF0;
      if (kind == 0x90 && d2 > 0) {
        TEventRec14 r;
        r.Status = status;
        r.Data1 = d1;
        r.Data2 = d2;
        const int32_t idx = store(r, tick);
        if (idx >= 0) {
          // Two slots let the same note sound twice at once on a channel. A third overlapping one
          // is stored but gets no slot, so no note-off will set its duration.
          int32_t* s = &slots[(ch * 128 + d1) * 2];
          if (s[0] < 0) s[0] = idx;
          else if (s[1] < 0) s[1] = idx;
        }
      } else if (kind == 0x80 || kind == 0x90) {
        // A note-on with velocity 0 also lands here and ends a note. The older of two sounding
        // notes is closed first and the other moves up to the first slot.
        int32_t* s = &slots[(ch * 128 + d1) * 2];
        const int which = s[0] >= 0 ? 0 : (s[1] >= 0 ? 1 : -1);
        if (which >= 0) {
          TEventRec14 r;
          temp.Get(r, static_cast<uint16_t>(s[which]));
          const int64_t dur = tick - r.Time;
          // A length above 60000 file ticks is treated as a lost note-off and set to 0; it would
          // also come close to the limit of the 16-bit field.
          r.Duration = dur < 0 || dur > 60000 ? 0 : static_cast<uint16_t>(dur);
          temp.Put(r, static_cast<uint16_t>(s[which]));
          if (which == 0) {
            s[0] = s[1];
            s[1] = -1;
          } else {
            s[1] = -1;
          }
        }
      } else {
        TEventRec14 r;
        r.Status = status;
        r.Data1 = d1;
        r.Data2 = d2;
        store(r, tick);
      }
    }
  }
  if (trackKeys.size() > 1) {
    int bestCount = 0;
    for (uint8_t k : trackKeys) {
      const int n = int(std::count(trackKeys.begin(), trackKeys.end(), k));
      // Only a strictly higher count replaces the choice, so a tie goes to the key that appears in
      // the earlier track.
      if (n > bestCount) {
        bestCount = n;
        Cam.CAMMIDIFIleKeyNum = k;
      }
    }
  }

  // Merge the tracks by time (a tie goes to the lower track).
  std::vector<int32_t> next(tracks, 0);
  for (;;) {
    int best = -1;
    int32_t bestTime = 0;
    for (int t = 0; t < tracks; ++t) {
      if (next[t] >= count[t]) continue;
      // Ticks never decrease within a track, so comparing each track's next event is enough to
      // keep the whole list in order.
      const int32_t time = temp.At(static_cast<uint16_t>(base[t] + next[t])).Time;
      if (best < 0 || time < bestTime) {
        best = t;
        bestTime = time;
      }
    }
    if (best < 0) break;
    target.Append(temp.At(static_cast<uint16_t>(base[best] + next[best])));
    ++next[best];
  }
  // The commit must come before the scaling, which loops over the committed events.
  target.Commit();
  temp.ResetCommitted();

  // To 120 ticks a quarter, then to 120 ticks a beat of the denominator.
  auto scaleAll = [&](auto f) {
    for (uint16_t i = 0; i < target.CommittedCount; ++i) {
      TEventRec14 r;
      target.Get(r, i);
      f(r);
      target.Put(r, i);
    }
  };
  if (division != 120) {
    scaleAll([&](TEventRec14& r) {
      // At 480 ticks a quarter note, tick 960 becomes 240. The 64-bit product keeps late ticks
      // from overflowing.
      r.Time = std::max<int32_t>(0, static_cast<int32_t>(int64_t(r.Time) * 120 / division));
      r.Duration = static_cast<uint16_t>(int64_t(r.Duration) * 120 / division);
    });
  }
  auto factorOf = [&](int den) -> double {
    switch (den) {
      case 1: return 0.25;
      case 2: return 0.5;
      // An eighth note is 60 ticks at this stage, so doubling makes it a full beat of 120.
      case 4: return 1;
      case 8: return 2;
      case 16:
      case 32: return 4;
      default:
        Info("Unsupported Denominator of time sig = " + std::to_string(den));
        return 1;
    }
  };
  int den = Cam.CAMMIDIFIleTimeSigDenominator;
  double factor = factorOf(den);
  // The last change of denominator, in old and in new ticks. Scaling from there keeps earlier
  // music in place: after a change from 4 to 8 at tick 480, tick 540 becomes (540 - 480) * 2 + 480
  // = 600.
  int32_t segTick = 0, segScaled = 0;
  for (uint16_t i = 0; i < target.CommittedCount; ++i) {
    TEventRec14 r;
    target.Get(r, i);
    const int32_t scaled = static_cast<int32_t>((r.Time - segTick) * factor) + segScaled;
    // The meter event's own time was scaled with the old factor above, so the new one applies only
    // to the time after it.
    if (r.Status == 254 && r.Data1 == 2 && r.Extra != den && r.Extra != 0) {
      segTick = r.Time;
      segScaled = scaled;
      den = r.Extra;
      factor = factorOf(den);
    }
    r.Time = scaled;
    // The cap keeps a lengthened note within the 16-bit duration.
    r.Duration = static_cast<uint16_t>(std::min(60000.0, r.Duration * factor));
    target.Put(r, i);
  }
  if (FirstDroppedTick >= 0 && Cam.CAMMIDIFIleTimeSigDenominator != 4)
    FirstDroppedTick = static_cast<int32_t>(FirstDroppedTick * factorOf(Cam.CAMMIDIFIleTimeSigDenominator));
  // Comes last, because bars can be counted only once the times are in beats of 120 ticks.
  BuildBeatsPerBar();
}

}  // namespace vx
