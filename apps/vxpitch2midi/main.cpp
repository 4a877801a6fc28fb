// The pitch-to-MIDI program: "vxpitch2midi <folder>" reads the request
// "INPUT.TXT" of the folder, writes a ".PQM" note file beside each group's
// output name and answers in the folder's "OUTPUT.TXT".
#include <string>

#include "audio/processing/pitch_to_midi/pitch_notes.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string folder = argv[1];
  if (folder.empty()) return 2;
  if (folder.back() != '/') folder += '/';
  return vx::fx::RunPitchToMidi(folder);
}
