/*
 * Turns a Standard MIDI File image into per-track event lists timed in milliseconds, then replays
 * them block by block into note arrays owned by the caller. Parsing has a fixed order: chunks
 * become tracks, the tempo map is built from track 0, and only then are ticks converted to times.
 * The player owns one parsed file and keeps a cursor per source, so a Process call handles just
 * the events that came due since the previous one. The output pointers, a file and existing source
 * tracks must be in place before Process plays. A parse failure is reported and yields no file at
 * all.
 */
#include "harmony/midi_file_input.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "harmony/component_base.h"

namespace vx {

namespace {

const char* const kReadOp = "midRead (rpl_MidiFileInput)";

// A bounded reader over the file image: every read checks the bytes present.
struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t pos;
  // Relies on pos never passing size, so the subtraction cannot wrap. Comparing pos + n with size
  // instead could overflow for a huge chunk length.
  bool Has(size_t n) const { return n <= size - pos; }
  // Be32 and Be16 do no checking themselves; the caller must have asked Has for the bytes first.
  // ParseHeader covers its three Be16 reads with a single Has(6).
  uint32_t Be32() {
    uint32_t v = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16) | (uint32_t(data[pos + 2]) << 8) |
                 data[pos + 3];
    pos += 4;
    return v;
  }
  uint16_t Be16() {
    uint16_t v = static_cast<uint16_t>((data[pos] << 8) | data[pos + 1]);
    pos += 2;
    return v;
  }
};

int Fail(const char* message) { return rpl_ReportError(kReadOp, message); }

// Variable-length quantity of at most 4 bytes, read inside [pos, end).
bool ReadVlq(const uint8_t* d, size_t& pos, size_t end, uint32_t& value) {
  // Each byte adds its low 7 bits and a set top bit means another byte follows: 0x81 0x48 gives (1
  // << 7) | 0x48 = 200.
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= end) return false;
    const uint8_t b = d[pos++];
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  // Reached when the fourth byte still has its top bit set, so an accepted value is at most
  // 0x0FFFFFFF.
  return false;
}

// Entered with the cursor just past the "MThd" id. The length must be exactly 6 and only formats 0
// and 1 are accepted.
int ParseHeader(rpl_MidiFile* f, Cursor& c) {
  if (!c.Has(4)) return Fail("invalid MIDI file, bad header.");
  const uint32_t length = c.Be32();
  if (length != 6 || !c.Has(6)) return Fail("invalid MIDI file, bad header.");
  const uint16_t format = c.Be16();
  const uint16_t tracks = c.Be16();
  const uint16_t division = c.Be16();
  if (format > 1) return Fail("invalid MIDI file, bad header.");
  f->Format = format;
  f->HeaderTracks = tracks;
  // A set top bit selects SMPTE timing: the high byte is the negated frame rate and the low byte
  // the ticks per frame. 0xE728 gives frame code 25 (0xE7 is -25 as a signed byte) and 40 ticks
  // per frame, which is 1 ms per tick.
  if (division & 0x8000) {
    f->TimeMode = 1;
    f->FrameCode = -static_cast<int8_t>(division >> 8);
    f->TicksPerFrame = division & 0xFF;
    f->Division = -1;
    if (f->TicksPerFrame == 0 || (f->FrameCode != 24 && f->FrameCode != 25 && f->FrameCode != 29 && f->FrameCode != 30))
      return Fail("invalid MIDI file, bad header.");
  } else {
    f->TimeMode = 0;
    f->Division = division;
    // Zero is refused because TicksToTimes divides by Division.
    if (division == 0) return Fail("invalid MIDI file, bad header.");
  }
  f->NoHeaderYet = false;
  return 0;
}

// Decodes one track chunk into events with absolute ticks. The track is built locally and appended
// only once every event has been read, so a malformed chunk adds nothing to Tracks.
int ParseTrack(rpl_MidiFile* f, Cursor& c) {
  if (static_cast<int32_t>(f->Tracks.size()) >= RPL_MIDI_MAX_TRACKS)
    return Fail("Too many tracks in MIDI file - increase MAX_TRACKS.");
  if (!c.Has(4)) return Fail("Invalid Track Chunk.");
  const uint32_t length = c.Be32();
  if (!c.Has(length)) return Fail("Invalid Track Chunk.");
  const uint8_t* d = c.data;
  size_t pos = c.pos;
  const size_t end = c.pos + length;
  // The chunk length alone decides where the next chunk starts; the event loop works on its own
  // pos and is held inside end.
  c.pos = end;
  rpl_MidiTrack track;
  double tick = 0;
  uint8_t running = 0;
  while (pos < end) {
    uint32_t delta;
    if (!ReadVlq(d, pos, end, delta)) return Fail("Invalid Track Chunk.");
    tick += delta;
    if (pos >= end) return Fail("Invalid Track Chunk.");
    uint8_t status = d[pos++];
    // Running status: a byte below 0x80 in the status position is the first data byte of an event
    // that reuses the last channel status. After 90 3C 40, the bytes 00 3E 40 mean delta 0 and
    // another note-on, for note 62.
    if (status < 0x80) {
      if (!running) return Fail("Invalid header, or invalid number of tracks found.");
      status = running;
      --pos;  // the byte is data
    }
    rpl_MidiEvent e{};
    e.Tick = tick;
    e.Status = status;
    if (status < 0xF0) {
      running = status;
      // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
      // messages two.
      const int need = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
      if (end - pos < static_cast<size_t>(need)) return Fail("Invalid Track Chunk.");
      e.Data1 = d[pos++] & 0x7F;
      e.Data2 = need == 2 ? (d[pos++] & 0x7F) : 0;
    } else if (status == 0xFF || status == 0xF0 || status == 0xF7) {
      // Meta and sysex events cancel running status, so the next event must bring its own status
      // byte.
      running = 0;
      uint32_t len;
      if (status == 0xFF) {
        if (pos >= end) return Fail("Ran out of data in the file!.");
        e.Data1 = d[pos++];
      }
      if (!ReadVlq(d, pos, end, len)) return Fail("Ran out of data in the file!.");
      if (len > end - pos) return Fail("Ran out of data in the file!.");
      if (len > static_cast<uint32_t>(RPL_MIDI_MAX_EVENT_BYTES))
        return Fail("Ran out of data space for event - increase constant in midutils.h!.");
      // The length lands in Data2 for a meta event, because Data1 already holds the meta type, and
      // in Data1 for sysex.
      if (status == 0xFF)
        e.Data2 = len;
      else
        e.Data1 = len;
      e.ExtraCount = static_cast<int32_t>(len);
      // An offset is stored rather than a pointer because Bytes may reallocate as later events
      // append to it.
      e.ExtraOffset = static_cast<int32_t>(track.Bytes.size());
      track.Bytes.insert(track.Bytes.end(), d + pos, d + pos + len);
      pos += len;
    } else if (status <= 0xF6) {
      return Fail("Found a System Common Event which should not be in a MIDI file.");
    } else {
      return Fail("Found a System Real Time Event which should not be in a MIDI file.");
    }
    track.Events.push_back(e);
  }
  f->Tracks.push_back(std::move(track));
  return 0;
}

// Collects the set-tempo events (meta 0x51) of track 0. Entry 0 sits at tick 0 with the MIDI
// default of 500,000 microseconds per quarter, 120 beats per minute, so the map is never empty.
void BuildTempoMap(rpl_MidiFile* f) {
  f->Tempo.assign(1, rpl_TempoEntry{0.0, 500000.0});
  if (f->Tracks.empty()) return;
  const rpl_MidiTrack& t = f->Tracks[0];
  for (const rpl_MidiEvent& e : t.Events) {
    if (e.Status != 0xFF || e.Data1 != 0x51 || e.ExtraCount < 3) continue;
    const uint8_t* b = t.Bytes.data() + e.ExtraOffset;
    const double tempo = (b[0] << 16) | (b[1] << 8) | b[2];
    if (tempo <= 0) continue;  // a zero tempo would stop time
    // Of several tempos on one tick the last wins, which keeps the ticks strictly rising. A tempo
    // at tick 0 replaces the default entry this way.
    if (f->Tempo.back().Tick == e.Tick)
      f->Tempo.back().MicrosPerQuarter = tempo;
    else
      f->Tempo.push_back({e.Tick, tempo});
  }
}

// Needs the finished tempo map. Each track is walked once, adding up the time of completed tempo
// segments in sum. With Division 480, 500,000 microseconds at the start and 250,000 from tick 960,
// an event at tick 1440 gets 1000 + 480 * 0.5208 = 1250 ms.
void TicksToTimes(rpl_MidiFile* f) {
  for (rpl_MidiTrack& t : f->Tracks) {
    if (f->TimeMode == 1) {
      const double fps = f->FrameCode == 29 ? 29.97 : f->FrameCode;
      const double msPerTick = 1000.0 / (fps * f->TicksPerFrame);
      for (rpl_MidiEvent& e : t.Events) e.TimeMs = e.Tick * msPerTick;
      continue;
    }
    double b = f->Tempo[0].MicrosPerQuarter * 0.001 / f->Division;
    double sum = 0, lastTick = 0;
    size_t next = 1;
    for (rpl_MidiEvent& e : t.Events) {
      if (e.Tick <= 0) {
        e.TimeMs = 0;
        continue;
      }
      // The position in the map only moves forward, which works because ticks never fall within a
      // track.
      while (next < f->Tempo.size() && f->Tempo[next].Tick <= e.Tick) {
        sum += b * (f->Tempo[next].Tick - lastTick);
        lastTick = f->Tempo[next].Tick;
        b = f->Tempo[next].MicrosPerQuarter * 0.001 / f->Division;
        ++next;
      }
      e.TimeMs = sum + b * (e.Tick - lastTick);
    }
  }
}

}  // namespace

// Returns a file the caller must release with rpl_MidiFileFree, or nullptr. The unique_ptr frees
// the partial file on every early return and when a vector allocation throws.
rpl_MidiFile* rpl_MidiParseBuffer(const uint8_t* data, size_t size) {
  std::unique_ptr<rpl_MidiFile> f(new (std::nothrow) rpl_MidiFile());
  if (!f) {
    Fail("Unable to allocate space for the midi structure.");
    return nullptr;
  }
  try {
    // Null data counts as an empty image and fails the first size check, so it is never
    // dereferenced.
    Cursor c{data, data ? size : 0, 0};
    if (!c.Has(4)) {
      Fail("Invalid header chunk.");
      return nullptr;
    }
    while (c.pos < c.size) {
      if (!c.Has(4)) {
        // A chunk id that cannot be read ends the file.
        if (!f->NoHeaderYet && static_cast<int32_t>(f->Tracks.size()) == f->HeaderTracks) break;
        Fail("Invalid header, or invalid number of tracks found.");
        return nullptr;
      }
      const uint8_t* id = c.data + c.pos;
      c.pos += 4;
      if (std::memcmp(id, "MThd", 4) == 0) {
        if (ParseHeader(f.get(), c)) return nullptr;
      } else if (std::memcmp(id, "MTrk", 4) == 0) {
        if (ParseTrack(f.get(), c)) return nullptr;
      } else {
        uint32_t length = 0;
        // The comma expression reads the length only once four bytes are known to be there.
        // Unknown chunks are skipped by that length; one that does not fit ends the file quietly
        // if the header's track count is already met, and is an error otherwise.
        const bool skippable = c.Has(4) && (length = c.Be32(), c.Has(length));
        if (!skippable) {
          if (!f->NoHeaderYet && static_cast<int32_t>(f->Tracks.size()) == f->HeaderTracks) break;
          Fail("Invalid header, or invalid number of tracks found.");
          return nullptr;
        }
        c.pos += length;
      }
      // Up to four leftover bytes are ignored, as they could hold no more than a chunk id.
      if (c.size - c.pos <= 4) break;
    }
    if (f->NoHeaderYet) {
      Fail("Never found a header chunk.");
      return nullptr;
    }
    if (static_cast<int32_t>(f->Tracks.size()) != f->HeaderTracks) {
      Fail("Mismatch between number of header tracks and number of tracks in file.");
      return nullptr;
    }
    BuildTempoMap(f.get());
    TicksToTimes(f.get());
  } catch (const std::bad_alloc&) {
    Fail("Unable to allocate space for the midi track structure.");
    return nullptr;
  }
  return f.release();
}

rpl_MidiFile* rpl_MidiReadFile(const char* path) {
  FILE* fp = path ? std::fopen(path, "rb") : nullptr;
  if (!fp) {
    Fail("Requested MIDI file could not be opened");
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  // Stays -1 if the seek fails, so the size check below rejects that case as well as a failing
  // ftell.
  long size = -1;
  if (std::fseek(fp, 0, SEEK_END) == 0) size = std::ftell(fp);
  std::rewind(fp);
  if (size < 0 || static_cast<unsigned long>(size) > RPL_MIDI_MAX_FILE_BYTES) {
    std::fclose(fp);
    Fail("MIDI File read failed.");
    return nullptr;
  }
  bytes.resize(static_cast<size_t>(size));
  const size_t got = size > 0 ? std::fread(bytes.data(), 1, bytes.size(), fp) : 0;
  std::fclose(fp);
  if (got != bytes.size()) {
    Fail("MIDI File read failed.");
    return nullptr;
  }
  return rpl_MidiParseBuffer(bytes.data(), bytes.size());
}

void rpl_MidiFileFree(rpl_MidiFile* file) { delete file; }

rpl_MidiFileInput* rpl_MidiFileInputNew() {
  rpl_MidiFileInput* m = rpl_AllocRecord<rpl_MidiFileInput>();
  if (!m) {
    rpl_ReportError("rpl_MidiFileInputNew", "Error allocating memory for rpl_MidiFileInput component structure.");
    return nullptr;
  }
  if (rpl_MidiFileInputInitDefinedParameters(m)) {
    rpl_ReportError("rpl_MidiFileInputNew", "Error setting up defined parameters!");
    delete m;
    return nullptr;
  }
  return m;
}

void rpl_MidiFileInputFree(rpl_MidiFileInput* m) {
  if (!m) return;
  rpl_MidiFileFree(m->File);
  delete m;
}

int rpl_MidiFileInputInitDefinedParameters(rpl_MidiFileInput* m) {
  if (!m) return rpl_ReportNullDefaults("rpl_MidiFileInputInitDefinedParameters");
  m->NumVoices = 1;
  m->NumSources = 1;
  m->SampleTime = 32.0 / 44100.0;
  return 0;
}

// The arrays stay the caller's and need NumVoices entries each. Process also reads notes and
// velocities back as its record of what is sounding, so they must keep their contents between
// calls.
int rpl_MidiFileInputSetOutputPointers(rpl_MidiFileInput* m, double* notes, int32_t* velocities, int32_t* channels) {
  if (m) {
    m->Notes = notes;
    m->Velocities = velocities;
    m->Channels = channels;
  }
  return 0;
}

int rpl_MidiFileInputSetNumVoices(rpl_MidiFileInput* m, int32_t n) {
  const char* op = "rpl_MidiFileInputSetNumVoices";
  int bad = 0;
  if (n <= 0)
    bad = rpl_ReportError(op, "Number of output voices must be  > 0.");
  else if (n > RPL_MIDI_MAX_VOICES)
    bad = rpl_ReportError(op, "You have exceeded the number of currently supported voices - change #define!.");
  if (!m || bad) return rpl_SetOutcome(m, bad);
  m->NumVoices = n;
  return 0;
}

// Copies the list and rewinds the cursors. Whether the tracks exist is checked in Process, since
// the file may be set later.
int rpl_MidiFileInputSetSourceParams(rpl_MidiFileInput* m, int32_t mode, int32_t n, const int32_t* list) {
  const char* op = "rpl_MidiFileInputSetSourceParams";
  int bad = 0;
  if (n <= 0)
    bad = rpl_ReportError(op, "Number of source tracks or channels must be  > 0.");
  else if (n > RPL_MIDI_MAX_SOURCES)
    bad = rpl_ReportError(op, "You have exceeded the number of currently supported sources - change #define!.");
  else if (!list)
    bad = rpl_ReportError(op, "Source tracks or channels pointer cannot be NULL.");
  if (!m || bad) return rpl_SetOutcome(m, bad);
  m->SourceMode = mode;
  m->NumSources = n;
  for (int32_t i = 0; i < n; ++i) {
    m->Sources[i] = list[i];
    m->Cursors[i] = 0;
  }
  return 0;
}

int rpl_MidiFileInputSetSampleTime(rpl_MidiFileInput* m, double seconds) {
  int bad = seconds <= 0 ? rpl_ReportError("rpl_MidiFileInputSetSampleTime", "Sample Time must be  > 0.") : 0;
  if (!m || bad) return rpl_SetOutcome(m, bad);
  m->SampleTime = seconds;
  return 0;
}

// Takes ownership of file even when m is null, in which case it is freed at once. The cursors go
// back to 0 because they index the events of the file just released.
int rpl_MidiFileInputSetParsedFile(rpl_MidiFileInput* m, rpl_MidiFile* file) {
  if (!m) {
    rpl_MidiFileFree(file);
    return 0;
  }
  rpl_MidiFileFree(m->File);
  m->File = file;
  for (int32_t& c : m->Cursors) c = 0;
  return 0;
}

int rpl_MidiFileInputSetFileName(rpl_MidiFileInput* m, const char* name) {
  const char* op = "rpl_MidiFileInputSetFileName";
  int bad = (!name || !*name) ? rpl_ReportError(op, "Invalid or empty MIDI file name.") : 0;
  if (!m || bad) return rpl_SetOutcome(m, bad);
  // Parsing comes before the swap, so a file that cannot be read leaves the current one in place.
  rpl_MidiFile* file = rpl_MidiReadFile(name);
  if (!file) return rpl_ReportError(op, "Unable to parse MIDI file.");
  return rpl_MidiFileInputSetParsedFile(m, file);
}

// Copies the first track name event (meta type 3), cut to bufferSize - 1 bytes and terminated: a
// 12-byte name in an 8-byte buffer keeps 7. A track without a name gives an empty string.
int rpl_MidiFileInputGetTrackLabel(const rpl_MidiFileInput* m, int32_t track, int32_t bufferSize, char* buffer) {
  const char* op = "rpl_MidiFileInputGetTrackLabel";
  if (!m || !m->File)
    return rpl_ReportError(op, "You can't get the track label before you set up the component and MIDI file name.");
  if (track < 0 || track >= static_cast<int32_t>(m->File->Tracks.size()))
    return rpl_ReportError(op, "Requested track label for non-existant track.");
  if (!buffer || bufferSize <= 0) return 0;
  buffer[0] = 0;
  const rpl_MidiTrack& t = m->File->Tracks[track];
  for (const rpl_MidiEvent& e : t.Events) {
    if (e.Status != 0xFF || e.Data1 != 3) continue;
    const int32_t n = e.ExtraCount < bufferSize - 1 ? e.ExtraCount : bufferSize - 1;
    if (n > 0) std::memcpy(buffer, t.Bytes.data() + e.ExtraOffset, static_cast<size_t>(n));
    buffer[n] = 0;
    break;
  }
  return 0;
}

int rpl_MidiFileInputProcess(rpl_MidiFileInput* m) {
  const char* op = "rpl_MidiFileInputProcess";
  // Time is counted in calls, and a call that ends in an error counts too.
  const int64_t calls = m->CallCount++;
  if (m->SourceMode == 1) return rpl_ReportError(op, "Channel mode not yet supported.");
  if (calls == 0 && m->NumSources != 1 && m->NumSources != m->NumVoices)
    return rpl_ReportError(op, "Number of sources must be one or equal to the number of voices!");
  if (!m->File || !m->Notes || !m->Velocities || !m->Channels)
    return rpl_ReportError(op, "MIDI file or output pointers not set.");
  for (int32_t s = 0; s < m->NumSources; ++s)
    if (m->Sources[s] < 0 || m->Sources[s] >= static_cast<int32_t>(m->File->Tracks.size()))
      return rpl_ReportError(op, "Source track does not exist in the MIDI file.");
  // Events are played 15 ms after their file time. At the default block length an event at 0 ms
  // comes out when calls is 21, where t first reaches zero: 21 * 0.7256 - 15 = 0.24.
  const double t = calls * m->SampleTime * 1000.0 - 15.0;
  auto isNoteOff = [](const rpl_MidiEvent& e) {
    const uint8_t kind = e.Status & 0xF0;
    // A note-on with velocity 0 is a release by MIDI convention.
    return kind == 0x80 || (kind == 0x90 && e.Data2 == 0);
  };
  // One track per voice: a new note replaces the sounding one, and a release counts only if it
  // names the current note. After on 60, on 62, off 60, note 62 keeps sounding.
  if (m->NumSources == m->NumVoices) {
    for (int32_t i = 0; i < m->NumVoices; ++i) {
      const rpl_MidiTrack& track = m->File->Tracks[m->Sources[i]];
      int32_t& cur = m->Cursors[i];
      for (; cur < static_cast<int32_t>(track.Events.size()) && track.Events[cur].TimeMs <= t; ++cur) {
        const rpl_MidiEvent& e = track.Events[cur];
        if ((e.Status & 0xF0) == 0x90 && e.Data2 > 0) {
          m->Notes[i] = e.Data1;
          m->Velocities[i] = static_cast<int32_t>(e.Data2);
          m->Channels[i] = (e.Status & 0x0F) + 1;
        } else if (isNoteOff(e) && e.Data1 == m->Notes[i]) {
          m->Notes[i] = 0;
          m->Velocities[i] = 0;
        }
      }
    }
    return 0;
  }
  // One track feeds all voices, with velocity 0 marking a free slot. A chord 60, 64, 67 fills
  // slots 0 to 2; releasing 64 frees slot 1 for the next note. A note that finds no free slot is
  // dropped.
  const rpl_MidiTrack& track = m->File->Tracks[m->Sources[0]];
  int32_t& cur = m->Cursors[0];
  for (; cur < static_cast<int32_t>(track.Events.size()) && track.Events[cur].TimeMs <= t; ++cur) {
    const rpl_MidiEvent& e = track.Events[cur];
    if ((e.Status & 0xF0) == 0x90 && e.Data2 > 0) {
      for (int32_t i = 0; i < m->NumVoices; ++i)
        if (m->Velocities[i] == 0) {
          m->Notes[i] = e.Data1;
          m->Velocities[i] = static_cast<int32_t>(e.Data2);
          m->Channels[i] = (e.Status & 0x0F) + 1;
          break;
        }
    } else if (isNoteOff(e)) {
      // Frees one slot per release, so a note held twice needs two releases.
      for (int32_t i = 0; i < m->NumVoices; ++i)
        if (m->Velocities[i] != 0 && m->Notes[i] == e.Data1) {
          m->Velocities[i] = 0;
          m->Notes[i] = 0;
          m->Channels[i] = (e.Status & 0x0F) + 1;
          break;
        }
    }
  }
  return 0;
}

}  // namespace vx
