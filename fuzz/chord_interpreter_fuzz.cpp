// Feeds arbitrary bytes to the chord interpreter as a song's MIDI data, with
// the default settings and with every resolution and slash setting the
// dialog offers (the first bytes choose them).
#include <cstddef>
#include <cstdint>

#include "chords/interpreter/chord_interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  vx::TCAM cam = vx::ChordWizardDefaults();
  vx::TInterpretRequest request;
  request.Preset = 9;
  request.ShowDialog = false;
  if (size > 2 && data[0] == 0xA5) {
    cam.CAMResolutionType = data[1] % 6;
    cam.CAMSettingsSlashAllowed = data[2] % 3;
    cam.CAMUseAllChannels = data[1] & 0x80;
    data += 3;
    size -= 3;
  }
  request.Settings = &cam;
  const vx::TInterpretResult r = vx::InterpretChordsFromMidi(data, static_cast<int32_t>(size), request);
  if (r.Result == 1 && (r.BeatCount < 0 || r.BeatCount > vx::kInterpreterOutputWords)) __builtin_trap();
  return 0;
}
