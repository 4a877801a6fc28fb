/*
 * Builds temporary wave file names from one shared counter, which taking a name raises and giving
 * one back lowers, so names must be returned in reverse order of taking.
 */
#include "audiowork/editing/temp_wave_files.h"

#include "platform/paths.h"
#include "song/event_payload.h"
#include "songfiles/song_file_names.h"

namespace vx {

void TempWaveFileNameOf(int32_t n, std::string& name) {
  name = AudioTempFolderPath() + "#" + std::to_string(n) + ".WAV";
}

std::string TempWaveFileNameOf(int32_t n) {
  std::string name;
  TempWaveFileNameOf(n, name);
  return name;
}

void NewTempWaveFileName(std::string& name) {
  ++TempWaveCounter;
  TempWaveFileNameOf(TempWaveCounter, name);
  NoteOwnTempFile(name);
}

std::string NewTempWaveFileName() {
  std::string name;
  NewTempWaveFileName(name);
  return name;
}

// Stops at -1, from which the next name is #0.WAV again.
void GiveBackTempWaveFileName() {
  if (TempWaveCounter >= 0) --TempWaveCounter;
}

}  // namespace vx
