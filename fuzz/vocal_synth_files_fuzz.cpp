// Arbitrary bytes as the vocal-synth program's files: its request and the
// MusicXML melody it sings (the notes read, their lengths and syllables).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"

#include "harmony/vocal_synth/vocal_synth.h"

using namespace vx::vocal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vx_fuzz::FuzzHome() + "vocal.txt";
  if (!vx_fuzz::WriteFuzzFile(path, data, size)) return 0;
  std::string error;
  TVocalRequest request;
  if (ReadVocalRequest(path, request, error)) (void)VoiceNameFor(request.Language, request.Vocalist);
  std::vector<TSungNote> notes;
  if (ReadSungMelody(path, notes, error))
    for (const TSungNote& n : notes)
      if (!(n.Length >= 0) || n.Pitch < 0 || n.Pitch > 127) __builtin_trap();
  return 0;
}
