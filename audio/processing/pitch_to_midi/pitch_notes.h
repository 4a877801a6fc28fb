#pragma once
// Notes of a mono melody, found by aubio's note detection, and the result
// files of the pitch-to-MIDI program: 12-byte records (time, status, two
// data bytes, part, 16-bit duration, reserved), times in milliseconds from
// the start of the piece.
#include <cstdint>
#include <string>
#include <vector>

namespace vx::fx {

struct TPitchNote {
  int32_t StartMs = 0;
  int32_t DurationMs = 0;
  uint8_t Key = 0;
  uint8_t Velocity = 0;
};

// The notes of samples (mono, -1..1) at sampleRate.
std::vector<TPitchNote> DetectNotes(const std::vector<double>& samples, int32_t sampleRate);
// Writes the notes as note-on records (channel 1) to path, whole or not at all.
bool WritePitchResultFile(const std::string& path, const std::vector<TPitchNote>& notes);
// The group's result name: its output wave name with the last three
// characters replaced by "PQM".
std::string PitchResultName(const std::string& outputWave);

// Reads folder + "INPUT.TXT", writes one result file per group and folder +
// "OUTPUT.TXT"; the exit code, 0 on success.
int RunPitchToMidi(const std::string& folder);

}  // namespace vx::fx
