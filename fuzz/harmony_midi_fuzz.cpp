// Fuzz target for the harmony engine's MIDI file reader: any byte string must
// parse or be refused without reading outside it, and a parsed file must play.
#include <cstddef>
#include <cstdint>

#include "harmony/midi_file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::rpl_MidiFile* file = vx::rpl_MidiParseBuffer(data, size);
  if (!file) return 0;
  vx::rpl_MidiFileInput* input = vx::rpl_MidiFileInputNew();
  const int32_t tracks = static_cast<int32_t>(file->Tracks.size());
  vx::rpl_MidiFileInputSetParsedFile(input, file);
  char label[64];
  for (int32_t t = 0; t < tracks && t < 4; ++t) vx::rpl_MidiFileInputGetTrackLabel(input, t, sizeof label, label);
  if (tracks > 0) {
    double notes[4] = {};
    int32_t velocities[4] = {}, channels[4] = {};
    const int32_t sources[4] = {0, tracks > 1 ? 1 : 0, 0, 0};
    vx::rpl_MidiFileInputSetOutputPointers(input, notes, velocities, channels);
    vx::rpl_MidiFileInputSetNumVoices(input, size % 2 ? 4 : 2);
    vx::rpl_MidiFileInputSetSourceParams(input, 0, size % 2 ? 1 : 2, sources);
    vx::rpl_MidiFileInputSetSampleTime(input, 0.05);  // long blocks reach far into the file quickly
    for (int block = 0; block < 200; ++block)
      if (vx::rpl_MidiFileInputProcess(input)) break;
  }
  vx::rpl_MidiFileInputFree(input);
  return 0;
}
