#pragma once
// The harmony engine's own Standard MIDI File input: parses the file, builds
// the tempo map, times every event in milliseconds and plays the source tracks
// block by block into four note slots.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

constexpr int32_t RPL_MIDI_MAX_TRACKS = 256;
constexpr int32_t RPL_MIDI_MAX_EVENT_BYTES = 1023;
constexpr int32_t RPL_MIDI_MAX_VOICES = 4;
constexpr int32_t RPL_MIDI_MAX_SOURCES = 4;
// Files larger than this are refused before parsing (a harmony steering file is far smaller).
constexpr size_t RPL_MIDI_MAX_FILE_BYTES = 16u << 20;

struct rpl_MidiEvent {
  double Tick;
  double TimeMs;
  uint8_t Status;
  double Data1;
  double Data2;
  int32_t ExtraCount;
  int32_t ExtraOffset;  // into the track's byte pool
};

struct rpl_MidiTrack {
  std::vector<rpl_MidiEvent> Events;
  std::vector<uint8_t> Bytes;  // meta and sysex data of the events
};

struct rpl_TempoEntry {
  double Tick;
  double MicrosPerQuarter;
};

struct rpl_MidiFile {
  bool NoHeaderYet = true;
  int32_t Format = 0;
  int32_t HeaderTracks = 0;
  int32_t TimeMode = 0;  // 0 ticks per quarter, 1 SMPTE
  int32_t Division = 0;
  int32_t FrameCode = 0;
  int32_t TicksPerFrame = 0;
  std::vector<rpl_MidiTrack> Tracks;
  std::vector<rpl_TempoEntry> Tempo;
};

// Parses a whole file image; nullptr after reporting under "midRead (rpl_MidiFileInput)".
rpl_MidiFile* rpl_MidiParseBuffer(const uint8_t* data, size_t size);
rpl_MidiFile* rpl_MidiReadFile(const char* path);
void rpl_MidiFileFree(rpl_MidiFile* file);

struct rpl_MidiFileInput {
  double* Notes;
  int32_t* Velocities;
  int32_t* Channels;
  int32_t NumVoices;
  int32_t SourceMode;
  int32_t NumSources;
  int32_t Sources[RPL_MIDI_MAX_SOURCES];
  double SampleTime;  // seconds per block
  int32_t Cursors[RPL_MIDI_MAX_SOURCES];
  rpl_MidiFile* File;
  int64_t CallCount;
};

rpl_MidiFileInput* rpl_MidiFileInputNew();
void rpl_MidiFileInputFree(rpl_MidiFileInput* m);
int rpl_MidiFileInputInitDefinedParameters(rpl_MidiFileInput* m);
int rpl_MidiFileInputSetOutputPointers(rpl_MidiFileInput* m, double* notes, int32_t* velocities, int32_t* channels);
int rpl_MidiFileInputSetNumVoices(rpl_MidiFileInput* m, int32_t n);
int rpl_MidiFileInputSetSourceParams(rpl_MidiFileInput* m, int32_t mode, int32_t n, const int32_t* list);
int rpl_MidiFileInputSetSampleTime(rpl_MidiFileInput* m, double seconds);
int rpl_MidiFileInputSetFileName(rpl_MidiFileInput* m, const char* name);
// Takes an already parsed file (owned from then on); used by tests and by SetFileName.
int rpl_MidiFileInputSetParsedFile(rpl_MidiFileInput* m, rpl_MidiFile* file);
int rpl_MidiFileInputGetTrackLabel(const rpl_MidiFileInput* m, int32_t track, int32_t bufferSize, char* buffer);
int rpl_MidiFileInputProcess(rpl_MidiFileInput* m);

}  // namespace vx
